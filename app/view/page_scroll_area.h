#pragma once

class QScrollArea;
class QWidget;

namespace korvane {

// The scroll area of every page: borderless and transparent, content resizing with it,
// kinetic scrolling when dragged with the left mouse button, slim scroll bars in the
// theme's colours. Neither it nor its viewport takes focus; a control tabbed to inside it
// is scrolled into view.
QScrollArea *createPageScrollArea(QWidget *parent);

} // namespace korvane
