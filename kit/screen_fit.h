#pragma once

#include <QRect>
#include <QSize>

class QWidget;

namespace fluent {

// The available area (without task bars) of the screen a widget is on: its window's
// screen, or the primary screen for a window not placed yet; empty without any screen.
QRect availableScreenArea(const QWidget *widget);

// What a window's title bar and borders add to its size: known once it has been shown,
// none before.
QSize windowFrame(const QWidget *window);

// wanted, shrunk in each direction where it and frame do not fit into area (at 200 % a
// 768-px screen has 364 px of room): a window of that size stands wholly on the screen,
// title bar included.
QSize fitSize(const QSize &wanted, const QSize &area, const QSize &frame = QSize(0, 0));

// wanted fitted into the available area of the screen widget's window is on, with that
// window's frame.
QSize fitToScreen(const QWidget *widget, const QSize &wanted);

} // namespace fluent
