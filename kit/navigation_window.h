#pragma once

#include <QIcon>
#include <QWidget>

class QStackedWidget;

namespace fluent {

enum class NavigationZone { Top, Scroll, Bottom };

class NavigationPanel;

// A window with a side navigation pane (top zone, scrolling middle zone, bottom zone,
// separators; 320 px open, 48 px compact) and a stacked page area. A page's objectName()
// is its key in the navigation; the first page added is shown first.
class NavigationWindow : public QWidget
{
    Q_OBJECT
public:
    explicit NavigationWindow(QWidget *parent = nullptr);

    void addSubInterface(QWidget *page, const QIcon &icon, const QString &text,
                         NavigationZone zone = NavigationZone::Top);
    void addSeparator(NavigationZone zone);
    void switchTo(QWidget *page);

    QStackedWidget *stackedWidget() const;
    NavigationPanel *navigationPanel() const;
    QWidget *currentPage() const;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    class Private;
    Private *d;
};

// The pane itself; exposed for tests (items, separators, selection).
class NavigationPanel : public QWidget
{
    Q_OBJECT
public:
    explicit NavigationPanel(QWidget *parent = nullptr);
    // Keys (object names) of the items of a zone, in order; separators as "|".
    QStringList zoneLayout(NavigationZone zone) const;
    QString itemText(const QString &key) const;
    QString currentKey() const;
    bool isCompact() const;
    void setCompact(bool compact);

signals:
    void itemClicked(const QString &key);

private:
    friend class NavigationWindow;
    class Private;
    Private *d;
};

// Covers its parent window with the window background and the icon centred until
// finish(), then fades out.
class SplashScreen : public QWidget
{
    Q_OBJECT
public:
    SplashScreen(const QIcon &icon, QWidget *parent);
    void setIconSize(const QSize &size);
    QSize iconSize() const;
    void finish();

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QIcon m_icon;
    QSize m_iconSize;
};

} // namespace fluent
