#pragma once

#include <QPushButton>

namespace fluent {

class ProgressRing;

// Standard button: control fill, 1 px stroke, radius 4, padding 11,5,11,6. While busy, a
// small turning ring stands in the icon's place, beside the text.
class PushButton : public QPushButton
{
    Q_OBJECT
public:
    explicit PushButton(QWidget *parent = nullptr);
    explicit PushButton(const QString &text, QWidget *parent = nullptr);
    QSize sizeHint() const override;

    void setBusy(bool busy);
    bool isBusy() const { return m_busy; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    virtual bool isAccent() const { return false; }

private:
    void init();
    // Where the icon (or the busy ring) and the text go.
    QRect iconRect() const;
    bool hasIconPlace() const { return m_busy || !icon().isNull(); }

    bool m_busy = false;
    ProgressRing *m_ring = nullptr;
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
