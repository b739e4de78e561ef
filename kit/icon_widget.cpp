/*
 * Paints one kit icon filling the widget's fixed square. It picks the colour from the enabled
 * state at each paint, and repaints whenever the theme notifier reports a change.
 */
#include "kit/icon_widget.h"

#include "kit/theme.h"

#include <QPainter>

namespace fluent {

IconWidget::IconWidget(FluentIcon icon, int size, QWidget *parent) : QWidget(parent), m_icon(icon)
{
    setFixedSize(size, size);
    // Clicks pass through to whatever lies underneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(ThemeNotifier::instance(), &ThemeNotifier::changed, this,
            QOverload<>::of(&QWidget::update));
}

void IconWidget::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    drawIcon(&painter, m_icon, QRectF(rect()),
             isEnabled() ? tokens().textPrimary : tokens().textDisabled);
}

} // namespace fluent
