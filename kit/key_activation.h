#pragma once

class QAbstractButton;
class QKeyEvent;

namespace fluent {

// Kit-internal: Enter and Return click a focused kit button as Space does. QAbstractButton
// knows only Space, and QPushButton takes Enter only as a dialog's default button, so a
// keyboard user pressing Enter on a page got nothing. Returns true when the event was used.
bool clickOnEnter(QAbstractButton *button, QKeyEvent *event);

} // namespace fluent
