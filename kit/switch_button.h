#pragma once

#include <QAbstractButton>

class QVariantAnimation;

namespace fluent {

// Toggle switch 40 x 20 (knob 12 px, 14 on hover); a checkable button. Off: stroked pill
// with a knob in secondary text colour; on: accent pill with the knob on the right. The
// knob slides between the two.
class SwitchButton : public QAbstractButton
{
    Q_OBJECT
public:
    explicit SwitchButton(QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool hitButton(const QPoint &pos) const override;

private:
    QVariantAnimation *m_slide;
};

} // namespace fluent
