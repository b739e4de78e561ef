/*
 * Sizes windows to fit a screen: availableScreenArea finds the room, windowFrame measures the
 * decorations, and fitSize shrinks the wanted size. fitToScreen chains all three and returns
 * wanted untouched when no screen area is known.
 */
#include "kit/screen_fit.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace fluent {

QRect availableScreenArea(const QWidget *widget)
{
    const QScreen *screen = widget ? widget->window()->screen() : nullptr;
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

QSize windowFrame(const QWidget *window)
{
    if (!window || !window->isWindow() || !window->isVisible())
        return QSize(0, 0);
    // Clamped at zero so a frame smaller than its client area never adds negative room.
    return (window->frameGeometry().size() - window->geometry().size()).expandedTo(QSize(0, 0));
}

QSize fitSize(const QSize &wanted, const QSize &area, const QSize &frame)
{
    // Room is at least 1×1 even when the frame is larger than the area; area 1366×728 with frame
    // 16×39 leaves 1350×689, so 1400×600 becomes 1350×600.
    const QSize room = (area - frame).expandedTo(QSize(1, 1));
    return wanted.boundedTo(room);
}

QSize fitToScreen(const QWidget *widget, const QSize &wanted)
{
    const QRect area = availableScreenArea(widget);
    if (area.isEmpty())
        return wanted;
    return fitSize(wanted, area.size(), windowFrame(widget ? widget->window() : nullptr));
}

} // namespace fluent
