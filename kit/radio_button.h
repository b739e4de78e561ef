#pragma once

#include <QRadioButton>

namespace fluent {

// Radio button drawn by the kit: a 20 px circle with a 1 px stroke, filled with the accent
// and a dot in the text-on-accent colour when checked (the dot grows under the pointer),
// and its text in body type to the right. Still a QRadioButton to the rest of the system.
class RadioButton : public QRadioButton
{
    Q_OBJECT
public:
    explicit RadioButton(QWidget *parent = nullptr);
    explicit RadioButton(const QString &text, QWidget *parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &pos) const override;

private:
};

} // namespace fluent
