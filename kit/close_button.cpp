/*
 * A fixed-size button that never takes focus and paints its own subtle fill and a 12 px close
 * cross in the current theme's colours. It repaints whenever ThemeNotifier reports a change.
 */
#include "kit/close_button.h"

#include "kit/icons.h"
#include "kit/theme.h"

#include <QPainter>

namespace fluent {

CloseButton::CloseButton(const QSize &size, QWidget *parent) : QAbstractButton(parent), m_size(size)
{
    setFixedSize(size);
    // Qt repaints a hover widget as the pointer enters and leaves; underMouse() says which.
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::ArrowCursor);
    setAccessibleName(tr("Close"));
    // Colours are read from tokens() at paint time, so a theme change only needs a repaint.
    connect(ThemeNotifier::instance(), &ThemeNotifier::changed, this,
            QOverload<>::of(&QWidget::update));
}

QSize CloseButton::sizeHint() const
{
    return m_size;
}

void CloseButton::paintEvent(QPaintEvent *)
{
    const Tokens &t = tokens();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (isDown() || underMouse()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(isDown() ? t.subtlePressed : t.subtleHover);
        // The fill is inset 2 px on every side, so it stays clear of the widget's edge.
        painter.drawRoundedRect(QRectF(rect()).adjusted(2, 2, -2, -2), 4, 4);
    }
    // The cross is centred: in a 32 by 32 button its box starts at 10,10.
    const QRectF glyph(QPointF(width() / 2.0 - 6, height() / 2.0 - 6), QSizeF(12, 12));
    drawIcon(&painter, FluentIcon::Close, glyph,
             isEnabled() ? (isDown() ? t.textSecondary : t.textPrimary) : t.textDisabled);
}

} // namespace fluent
