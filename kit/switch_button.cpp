/*
 * A checkable on/off toggle drawn as a 40×20 pill centred in the widget. Each toggled() signal
 * starts m_slide running from 0 to 1 or back, and paintEvent places the knob by the animation's
 * value while it runs and by isChecked() otherwise. On, the pill fills with the accent; off, it is
 * outlined; the knob grows under the pointer and stretches while pressed. Enter keys go to
 * clickOnEnter before the base key handling, and the whole widget rectangle counts as the button.
 */
#include "kit/switch_button.h"

#include "kit/control_painter.h"
#include "kit/key_activation.h"
#include "kit/theme.h"

#include <QPainter>
#include <QVariantAnimation>

namespace fluent {
namespace {

constexpr int trackWidth = 40;
constexpr int trackHeight = 20;

} // namespace

SwitchButton::SwitchButton(QWidget *parent)
    : QAbstractButton(parent), m_slide(new QVariantAnimation(this))
{
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    // Hover attribute repaints on enter and leave, needed for the hover fill and knob size.
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Focus by keyboard only, so the focus ring marks keyboard use and not every click.
    setFocusPolicy(Qt::TabFocus);

    m_slide->setDuration(167);
    m_slide->setEasingCurve(QEasingCurve::OutCubic);
    // Each animation step repaints, moving the knob a frame at a time.
    connect(m_slide, &QVariantAnimation::valueChanged, this, QOverload<>::of(&QWidget::update));
    // Only a change seen through toggled() slides; a silent setChecked just jumps.
    connect(this, &QAbstractButton::toggled, this, [this](bool on) {
        // Each toggle restarts the slide from the opposite end of the track.
        m_slide->stop();
        m_slide->setStartValue(on ? 0.0 : 1.0);
        m_slide->setEndValue(on ? 1.0 : 0.0);
        m_slide->start();
    });
    connect(ThemeNotifier::instance(), &ThemeNotifier::changed, this,
            QOverload<>::of(&QWidget::update));
}

// 44×24: 2 px on each side of the pill.
QSize SwitchButton::sizeHint() const
{
    // Room around the pill for the keyboard focus ring.
    return QSize(trackWidth + 4, trackHeight + 4);
}

void SwitchButton::keyPressEvent(QKeyEvent *event)
{
    // When clickOnEnter reports the key handled, the base class never sees it.
    if (!clickOnEnter(this, event))
        QAbstractButton::keyPressEvent(event);
}

bool SwitchButton::hitButton(const QPoint &pos) const
{
    return rect().contains(pos);
}

void SwitchButton::paintEvent(QPaintEvent *)
{
    const Tokens &t = tokens();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);

    const QRectF track = QRectF((width() - trackWidth) / 2.0, (height() - trackHeight) / 2.0,
                                trackWidth, trackHeight);
    const bool on = isChecked();
    const bool enabled = isEnabled();
    // 0 puts the knob at the left end, 1 at the right; mid-slide it is the animation's eased
    // value.
    const qreal pos = m_slide->state() == QAbstractAnimation::Running
                          ? m_slide->currentValue().toReal()
                          : (on ? 1.0 : 0.0);

    if (on) {
        QColor fill = t.accent;
        if (!enabled)
            fill = t.textDisabled;
        else if (isDown())
            fill = t.accentPressed;
        else if (underMouse())
            fill = t.accentHover;
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(track, trackHeight / 2.0, trackHeight / 2.0);
    } else {
        painter.setPen(QPen(enabled ? t.textSecondary : t.textDisabled, 1));
        // Off, pressed and hover share one fill; only the knob shows the press.
        painter.setBrush(enabled && (underMouse() || isDown()) ? t.controlFillHover
                                                               : t.controlFill);
        painter.drawRoundedRect(track.adjusted(0.5, 0.5, -0.5, -0.5), trackHeight / 2.0 - 0.5,
                                trackHeight / 2.0 - 0.5);
    }

    // Knob: 12 px, 14 under the pointer, stretched sideways while pressed.
    const qreal knob = enabled && (underMouse() || isDown()) ? 14 : 12;
    // Pressed: knob 14 high and 17 wide, inset 3; in a 44 px widget the track spans 2..42, so left
    // is 5, right is 42 - 3 - 17 = 22, and pos 0.5 puts the knob at 13.5.
    const qreal knobWidth = enabled && isDown() ? knob + 3 : knob;
    const qreal inset = (trackHeight - knob) / 2.0;
    const qreal left = track.left() + inset;
    const qreal right = track.right() - inset - knobWidth;
    const QRectF knobRect(left + (right - left) * pos, track.top() + inset, knobWidth, knob);
    QColor knobColor;
    // On, the knob takes the text-on-accent colour against the fill; off, the outline colour.
    if (on)
        knobColor = t.textOnAccent;
    else
        knobColor = enabled ? t.textSecondary : t.textDisabled;
    painter.setPen(Qt::NoPen);
    painter.setBrush(knobColor);
    painter.drawRoundedRect(knobRect, knob / 2.0, knob / 2.0);

    if (hasKeyboardFocus(this)) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(t.focusStroke, 1));
        // Ring sits 2.5 px outside the track with the radius grown by the same amount, so it stays
        // concentric with the pill.
        painter.drawRoundedRect(track.adjusted(-2.5, -2.5, 2.5, 2.5), trackHeight / 2.0 + 2.5,
                                trackHeight / 2.0 + 2.5);
    }
}

} // namespace fluent
