#pragma once

#include <QObject>
#include <QString>

class QWidget;

namespace fluent {

// Screen readers (UI Automation on Windows, AT-SPI elsewhere) see the kit through Qt's
// accessibility. The kit fills in what Qt's own interfaces leave out for its widgets: a
// list is named for its purpose and not by its current entry on every platform, a progress
// bar's value is the percentage it shows whatever its range, a settings card that opens is
// a button with its title, content and current choice, and notices are alert messages
// named by their title and described by their text. Kit widgets install this themselves;
// calling it again does nothing.
void installAccessibleInterfaces();

// The name and description a screen reader gives a control: what it is for ("版本") and
// what choosing in it does, in place of its current text or its tooltip.
void setAccessibleText(QWidget *widget, const QString &name, const QString &description);

// Has screen readers speak a notice that takes no focus (a teaching tip, an info bar): an
// alert event for widget, whose accessible name and description carry the title and text.
// Qt hands the event on only while an assistive technology is active.
void announce(QWidget *widget);

// Emits announced() for every notice the kit has announced, with what a screen reader was
// given to say, whether or not one is listening: for a program's own record, and for tests
// on platforms without accessibility (the offscreen one has none).
class Announcements : public QObject
{
    Q_OBJECT
public:
    static Announcements *instance();
signals:
    void announced(QWidget *notice, const QString &title, const QString &text);
};

} // namespace fluent
