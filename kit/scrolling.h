#pragma once

class QAbstractScrollArea;
class QScrollArea;

namespace fluent {

// For a scroll area that is only a window onto its content: neither it nor its viewport
// takes keyboard focus (a focus stop that shows nothing), and a control inside it that gets
// focus from the keyboard is scrolled into view.
void keepFocusInView(QScrollArea *area);

// Kinetic scrolling by finger and by dragging with the left mouse button: a touch gesture on
// the area and a left-button gesture on its viewport (QScroller takes one gesture per
// object).
void grabScrollGestures(QAbstractScrollArea *area);

} // namespace fluent
