#include "kit/overlay_painter.h"

#include "kit/theme.h"

#include <QPainter>

namespace fluent {

void paintOverlay(QPainter *painter, const QRectF &panel)
{
    constexpr qreal Radius = 8.0;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);

    // Shadow: nested rounded rectangles, fainter outwards, a little lower than the panel.
    const int peak = isDarkTheme() ? 26 : 9;
    for (int i = OverlayShadow; i >= 1; --i) {
        const qreal f = 1.0 - qreal(i) / (OverlayShadow + 1);
        painter->setBrush(QColor(0, 0, 0, qRound(peak * f * f)));
        const QRectF r = panel.adjusted(-i, -i + 2, i, i + 2);
        painter->drawRoundedRect(r, Radius + i, Radius + i);
    }

    const Tokens &t = tokens();
    painter->setBrush(t.overlayBackground); // opaque: hides the shadow under the panel
    painter->drawRoundedRect(panel, Radius, Radius);
    painter->setBrush(Qt::NoBrush);
    painter->setPen(QPen(t.overlayStroke, 1.0));
    painter->drawRoundedRect(panel.adjusted(0.5, 0.5, -0.5, -0.5), Radius - 0.5, Radius - 0.5);
    painter->restore();
}

} // namespace fluent
