#pragma once

#include <QIcon>
#include <QStringList>
#include <QWidget>

namespace fluent {

enum class NavigationZone { Top, Scroll, Bottom };

class NavigationWindow;

// The side pane of a NavigationWindow: a menu button and the top zone, a scrolling
// middle zone and a bottom zone, each holding items (keyed by their page's object name)
// and separators. 320 px wide when open, 48 px compact (icons only, texts as tooltips).
class NavigationPanel : public QWidget
{
    Q_OBJECT
public:
    static constexpr int ExpandedWidth = 320;
    static constexpr int CompactWidth = 48;

    explicit NavigationPanel(QWidget *parent = nullptr);
    ~NavigationPanel() override;

    // Keys (object names) of the items of a zone, in order; separators as "|".
    QStringList zoneLayout(NavigationZone zone) const;
    QString itemText(const QString &key) const;
    QString currentKey() const;
    bool isCompact() const;
    void setCompact(bool compact);

    // The row of an item (null for an unknown key) and the menu button, for tests and
    // accessibility tools.
    QWidget *itemWidget(const QString &key) const;
    QWidget *menuButton() const;

signals:
    void itemClicked(const QString &key);
    // The menu button was pressed (the window decides what opening means).
    void menuToggled();
    void compactChanged(bool compact);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    friend class NavigationWindow;
    bool addItem(const QString &key, const QIcon &icon, const QString &text, NavigationZone zone);
    void addSeparator(NavigationZone zone);
    void setCurrentKey(const QString &key);
    // Drawn as a floating surface over the pages (narrow window, pane opened).
    void setOverlay(bool overlay);
    void restyle();

    class Private;
    Private *d;
};

} // namespace fluent
