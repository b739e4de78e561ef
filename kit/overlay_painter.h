#pragma once

#include <QRectF>

class QPainter;

namespace fluent {

// Kit-internal: how far a floating surface (drop-down list, tooltip) extends its
// translucent window beyond the visible panel to draw its soft shadow.
constexpr int OverlayShadow = 8;

// Paints the soft shadow around panel, then the panel itself: overlay background,
// 1 px overlay stroke, radius 8.
void paintOverlay(QPainter *painter, const QRectF &panel);

} // namespace fluent
