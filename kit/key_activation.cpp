#include "kit/key_activation.h"

#include <QAbstractButton>
#include <QKeyEvent>

namespace fluent {

bool clickOnEnter(QAbstractButton *button, QKeyEvent *event)
{
    if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter)
        return false;
    // Shortcuts such as Ctrl+Enter belong to whoever defined them.
    if (event->modifiers() & ~Qt::KeypadModifier)
        return false;
    event->accept();
    // Holding the key down clicks once, not at the keyboard's repeat rate.
    if (!event->isAutoRepeat())
        button->click();
    return true;
}

} // namespace fluent
