/*
 * Draws the kit's line icons as painter paths on a 16-unit grid, and wraps them for QIcon.
 * iconPath builds each icon's stroked outline and iconFill its few solid parts. drawIcon maps the
 * grid onto a rectangle, strokes the outline, then fills the solid parts in the same colour.
 * FluentIconEngine lets this drawing back a QIcon, reading its colour from the theme at each paint
 * unless a fixed colour was given.
 */
#include "kit/icons.h"

#include "kit/theme.h"

#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QtMath>

namespace fluent {
namespace {

// Every icon is drawn on a 16 x 16 grid with a 1.5 unit stroke; the painter scales the
// grid to the requested rectangle, so the shapes stay sharp at any size and pixel ratio.
constexpr qreal Grid = 16.0;
constexpr qreal Stroke = 1.5;

QPainterPath circle(qreal cx, qreal cy, qreal r)
{
    QPainterPath path;
    path.addEllipse(QPointF(cx, cy), r, r);
    return path;
}

// Open path through the points in order; an empty list gives an empty path. Callers join several
// with addPath, which keeps each one a separate stroke.
QPainterPath polyline(std::initializer_list<QPointF> points)
{
    QPainterPath path;
    bool first = true;
    for (const QPointF &point : points) {
        if (first)
            path.moveTo(point);
        else
            path.lineTo(point);
        first = false;
    }
    return path;
}

QPainterPath homePath()
{
    QPainterPath path = polyline({{1.75, 7.5}, {8, 2}, {14.25, 7.5}});
    path.addPath(polyline({{3.5, 6.25}, {3.5, 13.75}, {12.5, 13.75}, {12.5, 6.25}}));
    path.addPath(polyline({{6.5, 13.75}, {6.5, 9.75}, {9.5, 9.75}, {9.5, 13.75}}));
    return path;
}

QPainterPath gearPath()
{
    // Eight teeth: each tooth is a trapezoid between the inner and the outer radius.
    const int teeth = 8;
    const qreal inner = 5.0, outer = 6.75;
    QPainterPath path;
    for (int i = 0; i < teeth; ++i) {
        // Tooth i is centred on a = i * 45 degrees. Its base spans a ± 17 on the inner radius and
        // its top a ± 9 on the outer one, so tooth 1 uses 28, 36, 54 and 62 degrees.
        const qreal a = i * 360.0 / teeth;
        const qreal angles[] = {a - 17, a - 9, a + 9, a + 17};
        const qreal radii[] = {inner, outer, outer, inner};
        for (int k = 0; k < 4; ++k) {
            const qreal rad = qDegreesToRadians(angles[k]);
            const QPointF point(8 + radii[k] * qCos(rad), 8 + radii[k] * qSin(rad));
            // The eight teeth form one continuous outline. Only the very first point starts the
            // path; every later point, including the straight step from one tooth's base to the
            // next, is a line.
            if (i == 0 && k == 0)
                path.moveTo(point);
            else
                path.lineTo(point);
        }
    }
    // Joins tooth 7's last point at 332 degrees back to the start at -17, that is 343 degrees.
    path.closeSubpath();
    // The hub hole, as a separate circle inside the outline.
    path.addPath(circle(8, 8, 2.1));
    return path;
}

QPainterPath infoPath()
{
    QPainterPath path = circle(8, 8, 6.5);
    // Only the stem is stroked; the dot above it is a filled circle from iconFill.
    path.addPath(polyline({{8, 7.25}, {8, 11.5}}));
    return path;
}

QPainterPath brushPath()
{
    // Handle from the top right, ferrule, and the bristles ending in a tip at the bottom left.
    QPainterPath path = polyline({{13.75, 2.25}, {8.25, 7.75}});
    QPainterPath head;
    head.moveTo(8.9, 8.4);
    head.lineTo(7.6, 7.1);
    head.cubicTo(5.6, 7.1, 4.6, 8.4, 4.4, 10.2);
    head.cubicTo(4.2, 11.9, 3.4, 13.0, 2.0, 14.0);
    head.cubicTo(5.2, 14.2, 8.9, 13.2, 8.9, 8.4);
    head.closeSubpath();
    path.addPath(head);
    return path;
}

QPainterPath zoomPath()
{
    // Lens, then the handle from its lower right, then the plus sign centred on the lens at 6.75.
    QPainterPath path = circle(6.75, 6.75, 4.75);
    path.addPath(polyline({{10.25, 10.25}, {14.25, 14.25}}));
    path.addPath(polyline({{4.75, 6.75}, {8.75, 6.75}}));
    path.addPath(polyline({{6.75, 4.75}, {6.75, 8.75}}));
    return path;
}

QPainterPath transparentPath()
{
    QPainterPath path;
    // Two 8.5-unit squares offset by 3.5 units. They overlap from 5.5 to 10.5 on both axes, which
    // is the square iconFill tints.
    path.addRoundedRect(QRectF(2, 2, 8.5, 8.5), 1.75, 1.75);
    path.addRoundedRect(QRectF(5.5, 5.5, 8.5, 8.5), 1.75, 1.75);
    return path;
}

QPainterPath cloudPath()
{
    // Cloud outline open at the bottom centre where the arrow leaves it.
    QPainterPath path;
    path.moveTo(6.0, 11.5);
    path.lineTo(4.5, 11.5);
    // arcTo angles are in degrees with 0 at three o'clock, and a negative sweep runs clockwise.
    // The three arcs trace the left, top and right lobes.
    path.arcTo(QRectF(1.5, 6.5, 5.5, 5.0), 270, -180);
    path.arcTo(QRectF(4.25, 2.25, 7.5, 7.5), 170, -145);
    path.arcTo(QRectF(9.0, 5.75, 5.5, 5.75), 80, -170);
    // Stops at x = 10, leaving the gap from 6 to 10 that the arrow shaft passes through.
    path.lineTo(10.0, 11.5);
    path.addPath(polyline({{8, 7.5}, {8, 14.25}}));
    path.addPath(polyline({{5.75, 12.0}, {8, 14.25}, {10.25, 12.0}}));
    return path;
}

QPainterPath globePath()
{
    QPainterPath path = circle(8, 8, 6.5);
    path.addEllipse(QPointF(8, 8), 2.75, 6.5);
    path.addPath(polyline({{1.5, 8}, {14.5, 8}}));
    path.addPath(polyline({{2.75, 4.75}, {13.25, 4.75}}));
    path.addPath(polyline({{2.75, 11.25}, {13.25, 11.25}}));
    return path;
}

QPainterPath folderPath()
{
    // A folder with its tab at the top left and the line of its front flap.
    QPainterPath path = polyline(
        {{1.75, 3.25}, {6.0, 3.25}, {7.5, 4.75}, {14.25, 4.75}, {14.25, 12.75}, {1.75, 12.75}});
    path.closeSubpath();
    path.addPath(polyline({{1.75, 6.75}, {14.25, 6.75}}));
    return path;
}

// Returns the stroked part of each icon. A value outside the switch falls through to an empty
// path, for which drawIcon strokes nothing.
QPainterPath iconPath(FluentIcon which)
{
    switch (which) {
    case FluentIcon::Home:
        return homePath();
    case FluentIcon::Setting:
        return gearPath();
    case FluentIcon::Info:
        return infoPath();
    case FluentIcon::Brush:
        return brushPath();
    case FluentIcon::Zoom:
        return zoomPath();
    case FluentIcon::Transparent:
        return transparentPath();
    case FluentIcon::CloudDownload:
        return cloudPath();
    case FluentIcon::Globe:
        return globePath();
    case FluentIcon::Folder:
        return folderPath();
    case FluentIcon::ChevronDown:
        return polyline({{3.5, 6}, {8, 10.5}, {12.5, 6}});
    case FluentIcon::Close: {
        QPainterPath path = polyline({{3.5, 3.5}, {12.5, 12.5}});
        path.addPath(polyline({{12.5, 3.5}, {3.5, 12.5}}));
        return path;
    }
    case FluentIcon::Menu: {
        QPainterPath path = polyline({{2, 3.75}, {14, 3.75}});
        path.addPath(polyline({{2, 8}, {14, 8}}));
        path.addPath(polyline({{2, 12.25}, {14, 12.25}}));
        return path;
    }
    case FluentIcon::Accept:
        return polyline({{2.75, 8.5}, {6.25, 12}, {13.25, 4.5}});
    case FluentIcon::Important:
        return polyline({{8, 2.75}, {8, 9.25}});
    case FluentIcon::Cancel: {
        QPainterPath path = polyline({{4.5, 4.5}, {11.5, 11.5}});
        path.addPath(polyline({{11.5, 4.5}, {4.5, 11.5}}));
        return path;
    }
    }
    return {};
}

// Parts that are filled rather than stroked.
QPainterPath iconFill(FluentIcon which)
{
    QPainterPath path;
    switch (which) {
    case FluentIcon::Info:
        path.addEllipse(QPointF(8, 4.9), 0.95, 0.95);
        break;
    case FluentIcon::Important:
        path.addEllipse(QPointF(8, 12.75), 1.1, 1.1);
        break;
    case FluentIcon::Transparent:
        // The overlap of the two squares, half tinted.
        path.addRect(QRectF(5.5, 5.5, 5.0, 5.0));
        break;
    default:
        break;
    }
    return path;
}

// QIcon backend that draws the icon fresh at each requested size, instead of scaling a bitmap.
class FluentIconEngine : public QIconEngine
{
public:
    FluentIconEngine(FluentIcon which, const QColor &color) : m_which(which), m_color(color) {}

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State) override
    {
        // An invalid m_color means follow the theme, with the token read at paint time. Disabled
        // mode uses the disabled text token, or the fixed colour at 40% of its alpha. Active and
        // Selected modes paint like Normal.
        QColor color = m_color.isValid() ? m_color : tokens().textPrimary;
        if (mode == QIcon::Disabled) {
            color = m_color.isValid() ? m_color : tokens().textDisabled;
            if (m_color.isValid())
                color.setAlphaF(color.alphaF() * 0.4);
        }
        // Keep the icon square and centred in whatever rectangle it is given.
        const qreal side = qMin(rect.width(), rect.height());
        // For example, a 40 x 24 rectangle gives side 24 and a square offset 8 px to the right.
        const QRectF square(rect.x() + (rect.width() - side) / 2.0,
                            rect.y() + (rect.height() - side) / 2.0, side, side);
        drawIcon(painter, m_which, square, color);
    }

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        // QIcon has already multiplied size by the device pixel ratio.
        QPixmap pixmap(size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paint(&painter, QRect(QPoint(0, 0), size), mode, state);
        return pixmap;
    }

    QSize actualSize(const QSize &size, QIcon::Mode, QIcon::State) override { return size; }

    QIconEngine *clone() const override { return new FluentIconEngine(m_which, m_color); }

    QString key() const override { return QStringLiteral("fluent"); }

    void virtual_hook(int id, void *data) override
    {
        // Reports the icon as not null, so QIcon::isNull() is false and callers that skip null
        // icons still draw it.
        if (id == QIconEngine::IsNullHook) {
            *static_cast<bool *>(data) = false;
            return;
        }
        QIconEngine::virtual_hook(id, data);
    }

private:
    FluentIcon m_which;
    QColor m_color;
};

} // namespace

QIcon icon(FluentIcon which, const QColor &color)
{
    // QIcon takes ownership of the engine.
    return QIcon(new FluentIconEngine(which, color));
}

void drawIcon(QPainter *painter, FluentIcon which, const QRectF &rect, const QColor &color)
{
    if (!painter || rect.isEmpty())
        return;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->translate(rect.topLeft());
    // Maps the 16-unit grid onto rect. A 24 x 24 rectangle scales by 1.5, so the 1.5 pen becomes
    // 2.25 px; a non-square rectangle stretches the icon.
    painter->scale(rect.width() / Grid, rect.height() / Grid);

    QPen pen(color, Stroke, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter->setPen(pen);
    painter->setBrush(Qt::NoBrush);
    painter->drawPath(iconPath(which));

    const QPainterPath fill = iconFill(which);
    if (!fill.isEmpty()) {
        QColor fillColor = color;
        // The Transparent overlap is tinted at 35% of the colour's alpha, so both outlines stay
        // visible over it.
        if (which == FluentIcon::Transparent)
            fillColor.setAlphaF(color.alphaF() * 0.35);
        painter->setPen(Qt::NoPen);
        painter->setBrush(fillColor);
        painter->drawPath(fill);
    }
    painter->restore();
}

} // namespace fluent
