#pragma once

#include <QColor>
#include <QRectF>

class QPainter;
class QWidget;

namespace fluent {

// Kit-internal: the rounded surface shared by buttons and combo boxes, so both look
// like one family of controls.
struct ControlLook
{
    bool accent = false;
    bool enabled = true;
    bool hovered = false;
    bool pressed = false;
    bool focusRing = false;
};

// Paints fill, stroke (slightly stronger at the bottom edge, as on the system's own
// controls) and the keyboard focus ring into rect.
void paintControlSurface(QPainter *painter, const QRectF &rect, const ControlLook &look);

// A settings card's surface: card background, 1 px card stroke, radius 4.
void paintCardSurface(QPainter *painter, const QRectF &rect);

// Text colour for content on that surface.
QColor controlTextColor(const ControlLook &look);

// True when the widget has focus that came from the keyboard (focus rings only then).
bool hasKeyboardFocus(const QWidget *widget);

} // namespace fluent
