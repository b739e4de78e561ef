#pragma once

class QScrollArea;
class QWidget;

namespace korvane {

// The scroll area of every page: borderless and transparent, content resizing with it,
// kinetic scrolling when dragged with the left mouse button, slim scroll bars.
QScrollArea *createPageScrollArea(QWidget *parent);

} // namespace korvane
