#pragma once

#include <QPushButton>

namespace fluent {

// Standard button: control fill, 1 px stroke, radius 4, padding 11,5,11,6.
class PushButton : public QPushButton
{
    Q_OBJECT
public:
    explicit PushButton(QWidget *parent = nullptr);
    explicit PushButton(const QString &text, QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    virtual bool isAccent() const { return false; }

private:
    void init();
};

// Accent button: accent fill, text on accent.
class PrimaryPushButton : public PushButton
{
    Q_OBJECT
public:
    using PushButton::PushButton;

protected:
    bool isAccent() const override { return true; }
};

} // namespace fluent
