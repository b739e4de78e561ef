/*
 * Lays out a side navigation pane and a stacked page area in one window, and keeps the pane's
 * compact or open state in step with the window's width. Pages are stored in a hash keyed by
 * object name; the panel's items use the same keys, so an item click finds its page there. Every
 * state change (menu button, fold from outside, resize, item click, press outside a floating pane)
 * ends in relayout(). relayout() is the one place that turns the width, the user's wide-window
 * choice and the overlay flag into the pane's form, geometry and stacking order. While the pane
 * floats, an application-wide event filter watches for presses elsewhere.
 */
#include "kit/navigation_window.h"

#include "kit/overlay_painter.h"
#include "kit/theme.h"

#include <QApplication>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QStackedWidget>

namespace fluent {

class NavigationWindow::Private
{
public:
    NavigationPanel *panel = nullptr;
    QStackedWidget *stack = nullptr;
    QHash<QString, QWidget *> pages;
    bool userCompact = false; // the pane's state chosen with the menu button on a wide window
    bool narrow = false;
    bool overlayOpen = false; // narrow window, pane opened over the pages
    // Set around the panel's setCompact() call in relayout(), so the compactChanged handler
    // ignores the echo of the window's own change; without it the handler would overwrite
    // userCompact or overlayOpen with the value relayout() just derived from them.
    bool relayingOut = false;
};

NavigationWindow::NavigationWindow(QWidget *parent) : QWidget(parent), d(new Private)
{
    d->stack = new QStackedWidget(this);
    d->stack->setObjectName(QStringLiteral("navigationStack"));
    d->panel = new NavigationPanel(this);

    // A click on a floating pane both shows the page and folds the pane back; a key with no stored
    // page only folds it.
    connect(d->panel, &NavigationPanel::itemClicked, this, [this](const QString &key) {
        if (QWidget *page = d->pages.value(key))
            switchTo(page);
        if (d->overlayOpen) {
            d->overlayOpen = false;
            relayout();
        }
    });
    connect(d->panel, &NavigationPanel::menuToggled, this, &NavigationWindow::onMenuToggled);
    // The pane folded or opened from outside (NavigationPanel::setCompact): follow it.
    connect(d->panel, &NavigationPanel::compactChanged, this, [this](bool compact) {
        if (d->relayingOut)
            return;
        // On a narrow window an expanded pane can only mean an open overlay, so the state goes to
        // overlayOpen; on a wide window it is the user's lasting choice.
        if (d->narrow)
            d->overlayOpen = !compact;
        else
            d->userCompact = compact;
        relayout();
    });
    // Colours are read from tokens() at paint time, so a repaint is all a theme change needs.
    connect(ThemeNotifier::instance(), &ThemeNotifier::changed, this, [this] { update(); });
    // Sets the initial form from whatever width the widget has now.
    relayout();
}

NavigationWindow::~NavigationWindow()
{
    // Removing a filter that was never installed is ignored by Qt, so this is harmless when the
    // pane is not floating.
    qApp->removeEventFilter(this);
    delete d;
}

void NavigationWindow::addSubInterface(QWidget *page, const QIcon &icon, const QString &text,
                                       NavigationZone zone)
{
    if (!page)
        return;
    const QString key = page->objectName();
    // The panel's refusal counts too: a refused page is neither stored nor stacked, so the hash
    // and the panel's items stay matched.
    if (key.isEmpty() || d->pages.contains(key) || !d->panel->addItem(key, icon, text, zone)) {
        qWarning("NavigationWindow: page refused, its object name \"%s\" is empty or in use",
                 qUtf8Printable(key));
        return;
    }
    d->pages.insert(key, page);
    d->stack->addWidget(page);
    // Only the first accepted page becomes current; later ones wait for a click or switchTo().
    if (d->pages.size() == 1)
        switchTo(page);
}

void NavigationWindow::addSeparator(NavigationZone zone)
{
    d->panel->addSeparator(zone);
}

void NavigationWindow::switchTo(QWidget *page)
{
    // Reverse lookup in the hash; a page that was never added gets an empty key and is ignored.
    const QString key = d->pages.key(page);
    if (key.isEmpty())
        return;
    d->stack->setCurrentWidget(page);
    d->panel->setCurrentKey(key);
}

QStackedWidget *NavigationWindow::stackedWidget() const
{
    return d->stack;
}

NavigationPanel *NavigationWindow::navigationPanel() const
{
    return d->panel;
}

QWidget *NavigationWindow::currentPage() const
{
    return d->stack->currentWidget();
}

void NavigationWindow::onMenuToggled()
{
    if (d->narrow)
        d->overlayOpen = !d->overlayOpen;
    else
        d->userCompact = !d->userCompact;
    relayout();
}

void NavigationWindow::relayout()
{
    // With CompactThreshold 1008, a 1000 px window is narrow and a 1008 px one is not.
    d->narrow = width() < CompactThreshold;
    if (!d->narrow)
        d->overlayOpen = false;
    // Narrow: compact unless the overlay is open; wide: whatever the menu button last chose.
    const bool compact = d->narrow ? !d->overlayOpen : d->userCompact;
    d->relayingOut = true;
    d->panel->setCompact(compact);
    d->relayingOut = false;
    d->panel->setOverlay(d->overlayOpen);

    const int paneWidth = compact ? NavigationPanel::CompactWidth : NavigationPanel::ExpandedWidth;
    // A floating pane widens by OverlayShadow px to leave room for its shadow, e.g. 320 + 8 = 328
    // px.
    d->panel->setGeometry(0, 0, paneWidth + (d->overlayOpen ? OverlayShadow : 0), height());
    // While the pane floats, a press anywhere else in the window folds it.
    if (d->overlayOpen)
        qApp->installEventFilter(this);
    else
        qApp->removeEventFilter(this);
    // On a narrow window the pages always start at 48 px, so an open pane covers them. For
    // example, in a 900 px window the pages sit at x 48 with width 852 whether or not the pane is
    // open; on a wide, expanded window they start at 320.
    const int pagesLeft = d->narrow ? NavigationPanel::CompactWidth : paneWidth;
    // qMax keeps the width at zero rather than negative when the window is narrower than the pane.
    d->stack->setGeometry(pagesLeft, 0, qMax(0, width() - pagesLeft), height());
    // Reorder only these two, so whatever covers the window (a splash screen) stays on top.
    if (d->overlayOpen)
        d->stack->stackUnder(d->panel);
    else
        d->panel->stackUnder(d->stack);
    // Repaint, because the page layer in paintEvent follows the stack's geometry.
    update();
}

bool NavigationWindow::eventFilter(QObject *watched, QEvent *event)
{
    // The filter sees every object in the application, so the widget check must come before the
    // cast.
    if (d->overlayOpen && event->type() == QEvent::MouseButtonPress && watched->isWidgetType()) {
        auto *widget = static_cast<QWidget *>(watched);
        // Only presses in widgets whose top-level window is this widget and that lie outside the
        // pane close it.
        if (widget->window() == this && widget != d->panel && !d->panel->isAncestorOf(widget)) {
            d->overlayOpen = false;
            relayout();
        }
    }
    // The press is not consumed, so it still reaches the widget that was clicked.
    return QWidget::eventFilter(watched, event);
}

void NavigationWindow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    relayout();
}

void NavigationWindow::paintEvent(QPaintEvent *)
{
    const Tokens &t = tokens();
    QPainter painter(this);
    painter.fillRect(rect(), t.windowBackground);

    // The page area is a layer a shade off the window background, its top-left corner
    // rounded where it meets the pane (open to the right and bottom edges).
    const QRectF layer = QRectF(d->stack->geometry()).adjusted(0.5, 0.5, 9, 9);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(t.layerStroke, 1.0));
    painter.setBrush(t.layerBackground);
    // The 0.5 offset puts the 1 px stroke on pixel centres; extending 9 px, past the 8 px radius,
    // pushes the right and bottom corners out of view.
    painter.drawRoundedRect(layer, 8, 8);
}

} // namespace fluent
