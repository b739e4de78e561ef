/*
 * Paints the rounded surface, the card surface and the text colour that the kit's controls share,
 * taking every colour from the theme's tokens. When high contrast is on, it takes a separate path
 * that uses system colours only. paintControlSurface and controlTextColor read the same
 * ControlLook, so a caller builds one look per paint and passes it to both, keeping the surface
 * and its text in step. hasKeyboardFocus tells callers when to set focusRing.
 */
#include "kit/control_painter.h"

#include "kit/theme.h"

#include <QLinearGradient>
#include <QPainter>
#include <QWidget>

namespace fluent {
namespace {

// Corner radius of the control outline; the focus ring inside it uses Radius - 1.5.
constexpr qreal Radius = 4.0;

} // namespace

void paintControlSurface(QPainter *painter, const QRectF &rect, const ControlLook &look)
{
    const Tokens &t = tokens();
    const bool dark = isDarkTheme();
    // Inset by half a pixel so a 1 px pen centred on the edge covers whole pixels and stays inside
    // rect.
    const QRectF box = rect.adjusted(0.5, 0.5, -0.5, -0.5);

    if (isHighContrast()) {
        // The system's colours only, and a plain outline that turns to the highlight under
        // the pointer, as the system's own controls do.
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        // Hover and press count only while enabled. The outline then picks, in order: disabled
        // text colour, accent for an accent or active control, else the plain stroke.
        const bool active = look.enabled && (look.hovered || look.pressed);
        painter->setPen(QPen(!look.enabled           ? t.textDisabled
                             : look.accent || active ? t.accent
                                                     : t.controlStroke,
                             1.0));
        painter->setBrush(look.accent && look.enabled ? t.accent : t.controlFill);
        painter->drawRoundedRect(box, Radius, Radius);
        if (look.focusRing) {
            painter->setBrush(Qt::NoBrush);
            // On an accent fill the ring takes the text-on-accent colour so it contrasts with that
            // fill.
            painter->setPen(QPen(look.accent ? t.textOnAccent : t.focusStroke, 1.5));
            // The 1.5 px ring is centred 1.75 px in, so it covers 1.0 to 2.5 px inside box, half a
            // pixel clear of the outline's inner half pixel.
            painter->drawRoundedRect(box.adjusted(1.75, 1.75, -1.75, -1.75), Radius - 1.5,
                                     Radius - 1.5);
        }
        painter->restore();
        return;
    }

    QColor fill;
    QColor top;
    QColor edge;
    QColor bottom;
    if (look.accent) {
        if (!look.enabled)
            fill = dark ? QColor(255, 255, 255, 41) : QColor(0, 0, 0, 56);
        else
            fill = look.pressed ? t.accentPressed : look.hovered ? t.accentHover : t.accent;
        // An accent control gets a faint white top and sides; only the bottom colour depends on
        // the theme.
        top = edge = QColor(255, 255, 255, 20);
        bottom = dark ? QColor(0, 0, 0, 36) : QColor(0, 0, 0, 102);
    } else {
        fill = !look.enabled || look.pressed ? t.controlFillPressed
               : look.hovered                ? t.controlFillHover
                                             : t.controlFill;
        edge = t.controlStroke;
        top = dark ? QColor(255, 255, 255, 24) : edge;
        bottom = dark ? QColor(255, 255, 255, 12) : QColor(0, 0, 0, 41);
    }
    // A pressed or disabled control is flat: no darker bottom edge.
    if (look.pressed || !look.enabled)
        bottom = edge;

    QLinearGradient stroke(box.topLeft(), box.bottomLeft());
    stroke.setColorAt(0, top);
    // The stroke blends from top at 0 into edge, holds edge until 3 px above the bottom, then
    // blends into bottom. For a 32 px box that stop is 1 - 3/32 ≈ 0.906. qMax avoids dividing by
    // zero, and qBound keeps the stop within 0..1 for boxes under 3 px.
    stroke.setColorAt(qBound(0.0, 1 - 3.0 / qMax(1.0, box.height()), 1.0), edge);
    stroke.setColorAt(1, bottom);

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(QPen(QBrush(stroke), 1.0));
    painter->setBrush(fill);
    painter->drawRoundedRect(box, Radius, Radius);
    if (look.focusRing) {
        painter->setBrush(Qt::NoBrush);
        painter->setPen(QPen(t.focusStroke, 1.5));
        painter->drawRoundedRect(box.adjusted(1.75, 1.75, -1.75, -1.75), Radius - 1.5,
                                 Radius - 1.5);
    }
    painter->restore();
}

void paintCardSurface(QPainter *painter, const QRectF &rect)
{
    const Tokens &t = tokens();
    painter->setPen(QPen(t.cardStroke, 1));
    painter->setBrush(t.cardBackground);
    // Same half-pixel inset as the control surface. There is no save/restore here, so this pen and
    // brush stay set on painter afterwards.
    painter->drawRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
}

QColor controlTextColor(const ControlLook &look)
{
    const Tokens &t = tokens();
    if (isHighContrast()) {
        if (!look.enabled)
            return t.textDisabled;
        // High contrast uses the system's text colours only, with no dimming when pressed.
        return look.accent ? t.textOnAccent : t.textPrimary;
    }
    if (look.accent) {
        if (!look.enabled)
            return isDarkTheme() ? QColor(255, 255, 255, 135) : QColor(255, 255, 255);
        QColor color = t.textOnAccent;
        // Pressed accent text keeps its colour at 80% opacity.
        if (look.pressed)
            color.setAlphaF(0.8);
        return color;
    }
    if (!look.enabled)
        return t.textDisabled;
    return look.pressed ? t.textSecondary : t.textPrimary;
}

bool hasKeyboardFocus(const QWidget *widget)
{
    // Qt sets WA_KeyboardFocusChange on a window once focus has been moved there by keyboard, so a
    // widget focused by a click in a window never navigated by keyboard gets no ring.
    return widget->hasFocus() && widget->window()->testAttribute(Qt::WA_KeyboardFocusChange);
}

} // namespace fluent
