/*
 * Draws a QRadioButton itself: a 20 px circle at the left, centred vertically, filled with the
 * accent and a dot when checked and outlined when not, the text after it, and a rounded focus ring
 * round the whole widget under keyboard focus. The size hint is built from the circle, the gap and
 * the text width, and the whole widget rectangle counts as the button. Colours are read from
 * tokens() on every paint, so a theme change only needs the repaint the constructor connects.
 */
#include "kit/radio_button.h"

#include "kit/control_painter.h"
#include "kit/theme.h"

#include <QApplication>
#include <QPainter>

namespace fluent {
namespace {

constexpr int circle = 20;
constexpr int textGap = 8;
constexpr int minHeight = 32;

} // namespace

RadioButton::RadioButton(QWidget *parent) : RadioButton(QString(), parent) {}

RadioButton::RadioButton(const QString &text, QWidget *parent) : QRadioButton(text, parent)
{
    // Only the pixel size changes, so the family and other settings still come from the
    // application font.
    QFont body = QApplication::font();
    body.setPixelSize(14);
    setFont(body);
    setCursor(Qt::PointingHandCursor);
    // Hover attribute makes entering and leaving the widget repaint it, which the hover colours
    // and dot size rely on.
    setAttribute(Qt::WA_Hover);
    // Focus by keyboard only, so the focus ring marks keyboard use and not every click.
    setFocusPolicy(Qt::TabFocus);
    connect(ThemeNotifier::instance(), &ThemeNotifier::changed, this,
            QOverload<>::of(&QWidget::update));
}

QSize RadioButton::sizeHint() const
{
    // The trailing 2 px is the 1 px the circle sits in from the left plus 1 on the right; with
    // text 30 px wide: 20 + 8 + 30 + 2 = 60 wide, and at least 32 high.
    const int textWidth = text().isEmpty() ? 0 : textGap + fontMetrics().horizontalAdvance(text());
    return QSize(circle + textWidth + 2, qMax(minHeight, fontMetrics().height()));
}

QSize RadioButton::minimumSizeHint() const
{
    // Layouts may not squeeze the button below its full text.
    return sizeHint();
}

bool RadioButton::hitButton(const QPoint &pos) const
{
    // Clicks on the text and the gap toggle it too, not just the circle.
    return rect().contains(pos);
}

void RadioButton::paintEvent(QPaintEvent *)
{
    const Tokens &t = tokens();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool enabled = isEnabled();
    const QRectF ring(1, (height() - circle) / 2.0, circle, circle);
    const QPointF centre = ring.center();

    if (isChecked()) {
        QColor fill = t.accent;
        // Disabled wins over pressed, and pressed over hover.
        if (!enabled)
            fill = t.textDisabled;
        else if (isDown())
            fill = t.accentPressed;
        else if (underMouse())
            fill = t.accentHover;
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawEllipse(ring);
        // Dot: 8 px, 10 under the pointer, 6 while pressed.
        qreal dot = 8;
        if (enabled && isDown())
            dot = 6;
        else if (enabled && underMouse())
            dot = 10;
        painter.setBrush(t.textOnAccent);
        painter.drawEllipse(centre, dot / 2, dot / 2);
    } else {
        painter.setPen(QPen(enabled ? t.textSecondary : t.textDisabled, 1));
        QColor fill = t.controlFill;
        if (enabled && isDown())
            fill = t.controlFillPressed;
        else if (enabled && underMouse())
            fill = t.controlFillHover;
        painter.setBrush(fill);
        // Half-pixel inset keeps the 1 px stroke on whole pixels inside the 20 px circle.
        painter.drawEllipse(ring.adjusted(0.5, 0.5, -0.5, -0.5));
        // While pressed, an unchecked button already shows a 10 px dot.
        if (enabled && isDown()) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(t.textSecondary);
            painter.drawEllipse(centre, 5, 5);
        }
    }

    if (!text().isEmpty()) {
        painter.setPen(enabled ? t.textPrimary : t.textDisabled);
        // Text starts textGap past the circle's right edge: 21 + 8 = 29.
        const QRect textRect(int(ring.right()) + textGap, 0, width() - int(ring.right()) - textGap,
                             height());
        painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter, text());
    }

    if (hasKeyboardFocus(this)) {
        painter.setPen(QPen(t.focusStroke, 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    }
}

} // namespace fluent
