#pragma once

#include <QColor>
#include <QIcon>
#include <QRectF>

class QPainter;

namespace fluent {

// Line icons drawn by the kit, tinted with the theme's text colour when painted.
enum class FluentIcon {
    Home,
    Setting,
    Info,
    Brush,
    Zoom,
    Transparent,
    CloudDownload,
    Globe,
    Folder,
    // used inside the kit
    ChevronDown,
    Close,
    Menu,
    Accept,    // check mark (success)
    Cancel,    // cross (error)
    Important, // exclamation mark (warning)
};

// An icon that follows the theme (repaints in the new text colour after a switch);
// a valid color fixes the tint.
QIcon icon(FluentIcon which, const QColor &color = QColor());

void drawIcon(QPainter *painter, FluentIcon which, const QRectF &rect, const QColor &color);

} // namespace fluent
