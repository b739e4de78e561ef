#pragma once

#include "kit/navigation_panel.h"
#include "kit/splash_screen.h"

#include <QIcon>
#include <QWidget>

class QStackedWidget;

namespace fluent {

// A window with a side navigation pane (top zone, scrolling middle zone, bottom zone,
// separators; 320 px open, 48 px compact) and a stacked page area. A page's objectName()
// is its key in the navigation; the first page added is shown first. Below
// CompactThreshold px of width the pane folds to its compact form and, when opened with
// the menu button, floats over the pages instead of pushing them aside.
class NavigationWindow : public QWidget
{
    Q_OBJECT
public:
    static constexpr int CompactThreshold = 1008;

    explicit NavigationWindow(QWidget *parent = nullptr);
    ~NavigationWindow() override;

    // Pages with an empty or already used object name are refused (with a warning).
    void addSubInterface(QWidget *page, const QIcon &icon, const QString &text,
                         NavigationZone zone = NavigationZone::Top);
    void addSeparator(NavigationZone zone);
    void switchTo(QWidget *page);

    QStackedWidget *stackedWidget() const;
    NavigationPanel *navigationPanel() const;
    QWidget *currentPage() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void relayout();
    void onMenuToggled();

    class Private;
    Private *d;
};

} // namespace fluent
