/*
 * Drives a NavigationWindow through its public calls and checks what results: how addSubInterface
 * places each page's row into the top, scrolling or bottom zone and into the stacked widget, which
 * page is current after clicks, switchTo or Enter, how the pane folds to a narrow strip or floats
 * over the pages depending on window width and the menu button, how a SplashScreen child covers
 * the window until finish(), and the order in which Tab visits the rows. Every test builds its own
 * window, so no state passes between them. Rows are addressed by the object name of their page,
 * which the panel reports as the row's key.
 */
#include "kit/icons.h"
#include "kit/navigation_window.h"

#include <QAbstractScrollArea>
#include <QPointer>
#include <QStackedWidget>
#include <QtTest>

using namespace fluent;

namespace {

// Makes an empty page whose object name becomes its navigation key; an empty name is passed
// through unchanged so the refusal test can use it.
QWidget *page(const QString &name, QWidget *parent)
{
    auto *widget = new QWidget(parent);
    widget->setObjectName(name);
    return widget;
}

// The program's arrangement in small: a top item, two scrolling groups, two bottom items.
void populate(NavigationWindow &window)
{
    // Each zone gets its rows in call order; separators show up in zoneLayout as "|", and every
    // page also lands in the stacked widget, six in all here.
    window.addSubInterface(page("Home-Interface", &window), icon(FluentIcon::Home), "主页",
                           NavigationZone::Top);
    window.addSeparator(NavigationZone::Top);
    window.addSubInterface(page("a_software", &window), QIcon(), "A", NavigationZone::Scroll);
    window.addSubInterface(page("b_software", &window), QIcon(), "B", NavigationZone::Scroll);
    window.addSeparator(NavigationZone::Scroll);
    window.addSubInterface(page("c_software", &window), QIcon(), "考试看板 C",
                           NavigationZone::Scroll);
    window.addSeparator(NavigationZone::Bottom);
    window.addSubInterface(page("settingInterface", &window), icon(FluentIcon::Setting), "设置",
                           NavigationZone::Bottom);
    window.addSubInterface(page("aboutInterface", &window), icon(FluentIcon::Info), "关于",
                           NavigationZone::Bottom);
}

} // namespace

// Each private slot is a test case run by QTEST_MAIN in declaration order; a slot ending in _data
// feeds rows to the slot of the same name without that suffix.
class TestNavigation : public QObject
{
    Q_OBJECT

private slots:
    void zonesKeepRegistrationOrderWithSeparators();
    void firstPageAddedIsShown();
    void clickingAnItemSwitchesThePage();
    void emptyOrDuplicateKeyIsRefused_data();
    void emptyOrDuplicateKeyIsRefused();
    void paneIsCompactBelowTheWidthThreshold();
    void menuButtonFoldsAWidePaneAndFloatsANarrowOne();
    void splashCoversTheWindowUntilFinished();
    void tabWalksTheRowsAsShownAndScrollsThemIntoView();
};

void TestNavigation::zonesKeepRegistrationOrderWithSeparators()
{
    NavigationWindow window;
    populate(window);
    NavigationPanel *panel = window.navigationPanel();
    // zoneLayout lists keys per zone in insertion order, with "|" where a separator was added, so
    // the Scroll zone shows the separator between B and C exactly where populate put it.
    QCOMPARE(panel->zoneLayout(NavigationZone::Top), QStringList({"Home-Interface", "|"}));
    QCOMPARE(panel->zoneLayout(NavigationZone::Scroll),
             QStringList({"a_software", "b_software", "|", "c_software"}));
    QCOMPARE(panel->zoneLayout(NavigationZone::Bottom),
             QStringList({"|", "settingInterface", "aboutInterface"}));
    QCOMPARE(panel->itemText("c_software"), QStringLiteral("考试看板 C"));
    // Six pages were added; separators add nothing to the stack.
    QCOMPARE(window.stackedWidget()->count(), 6);
    // The row carries its display text as its accessible name, not its key.
    QCOMPARE(panel->itemWidget("aboutInterface")->accessibleName(), QStringLiteral("关于"));
}

void TestNavigation::firstPageAddedIsShown()
{
    NavigationWindow window;
    populate(window);
    // No switchTo call was made: the first page added becomes current, and the panel's current key
    // agrees.
    QCOMPARE(window.currentPage()->objectName(), QStringLiteral("Home-Interface"));
    QCOMPARE(window.navigationPanel()->currentKey(), QStringLiteral("Home-Interface"));
}

void TestNavigation::clickingAnItemSwitchesThePage()
{
    NavigationWindow window;
    populate(window);
    // Clicks need real, visible rows, so the window is shown at a width that keeps the pane
    // expanded and is waited on until exposed.
    window.resize(1200, 800);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    NavigationPanel *panel = window.navigationPanel();
    // Visits a scrolling row, a bottom row and then the top row, so each click changes the current
    // page.
    for (const QString key : {"c_software", "aboutInterface", "Home-Interface"}) {
        QWidget *item = panel->itemWidget(key);
        QVERIFY(item && item->isVisible());
        QTest::mouseClick(item, Qt::LeftButton);
        // Both the page shown and the highlighted row must follow the click.
        QCOMPARE(window.currentPage()->objectName(), key);
        QCOMPARE(panel->currentKey(), key);
        QVERIFY(window.currentPage()->isVisible());
    }
    // switchTo selects the item as well.
    window.switchTo(window.findChild<QWidget *>("b_software"));
    QCOMPARE(panel->currentKey(), QStringLiteral("b_software"));
}

void TestNavigation::emptyOrDuplicateKeyIsRefused_data()
{
    QTest::addColumn<QString>("key");
    // A page with no object name has no key and must be refused.
    QTest::newRow("empty object name") << QString();
    // A key populate already used; the existing row must keep its text "A" afterwards.
    QTest::newRow("key already used") << QStringLiteral("a_software");
}

void TestNavigation::emptyOrDuplicateKeyIsRefused()
{
    QFETCH(QString, key);
    NavigationWindow window;
    populate(window);
    // The refusal must log a warning matching this pattern; QTest fails the test if an expected
    // message never arrives.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("page refused"));
    window.addSubInterface(page(key, &window), QIcon(), "X", NavigationZone::Scroll);
    QCOMPARE(window.navigationPanel()->zoneLayout(NavigationZone::Scroll),
             QStringList({"a_software", "b_software", "|", "c_software"}));
    QCOMPARE(window.navigationPanel()->itemText("a_software"), QStringLiteral("A"));
    // Still six: a refused page is not added to the stack either.
    QCOMPARE(window.stackedWidget()->count(), 6);
}

void TestNavigation::paneIsCompactBelowTheWidthThreshold()
{
    NavigationWindow window;
    populate(window);
    NavigationPanel *panel = window.navigationPanel();
    window.resize(1200, 800);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(!panel->isCompact());
    // The expanded pane is 320 px wide; its rows show their text, so they carry no tooltip.
    QCOMPARE(panel->width(), 320);
    QVERIFY(panel->itemWidget("a_software")->toolTip().isEmpty());

    // One pixel under CompactThreshold folds the pane to a 48 px strip, and the pages start right
    // after it, at x 48.
    window.resize(NavigationWindow::CompactThreshold - 1, 800);
    QVERIFY(panel->isCompact());
    QCOMPARE(panel->width(), 48);
    QCOMPARE(window.stackedWidget()->x(), 48);
    // Icons only: the text becomes the tooltip.
    QCOMPARE(panel->itemWidget("a_software")->toolTip(), QStringLiteral("A"));

    // At exactly the threshold the pane is expanded again: a width equal to CompactThreshold
    // counts as wide.
    window.resize(NavigationWindow::CompactThreshold, 800);
    QVERIFY(!panel->isCompact());
    QCOMPARE(window.stackedWidget()->x(), 320);
}

void TestNavigation::menuButtonFoldsAWidePaneAndFloatsANarrowOne()
{
    NavigationWindow window;
    populate(window);
    NavigationPanel *panel = window.navigationPanel();
    window.resize(1200, 800);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    // At 1200 px the menu button folds and unfolds the pane, and the stack's x moves between 48
    // and 320 with it.
    QTest::mouseClick(panel->menuButton(), Qt::LeftButton);
    QVERIFY(panel->isCompact());
    QCOMPARE(window.stackedWidget()->x(), 48);
    QTest::mouseClick(panel->menuButton(), Qt::LeftButton);
    QVERIFY(!panel->isCompact());
    panel->setCompact(true); // from code: the window follows as well
    QCOMPARE(window.stackedWidget()->x(), 48);
    panel->setCompact(false);
    QCOMPARE(window.stackedWidget()->x(), 320);

    // Narrow: opening the pane lays it over the pages, which stay where they are; choosing
    // a page folds it again.
    window.resize(800, 600);
    // Resizing to 800 px is enough to fold the pane, so CompactThreshold is above 800.
    QVERIFY(panel->isCompact());
    QTest::mouseClick(panel->menuButton(), Qt::LeftButton);
    QVERIFY(!panel->isCompact());
    // Opened while narrow, the pane is at full width but the stack stays at x 48: the pane lies
    // over the page instead of pushing it aside.
    QVERIFY(panel->width() >= 320);
    QCOMPARE(window.stackedWidget()->x(), 48);
    QWidget *hit = window.childAt(200, 300); // over a page: the floating pane is on top
    // childAt may return a row or another child inside the pane, hence the ancestor check.
    QVERIFY(hit == panel || panel->isAncestorOf(hit));
    QTest::mouseClick(panel->itemWidget("b_software"), Qt::LeftButton);
    QCOMPARE(window.currentPage()->objectName(), QStringLiteral("b_software"));
    QVERIFY(panel->isCompact());

    // So does a press on the page beside it.
    QTest::mouseClick(panel->menuButton(), Qt::LeftButton);
    QVERIFY(!panel->isCompact());
    // A press at x 600, right of a 320 px pane, lands on the page; it folds the pane and leaves
    // the current page unchanged.
    QTest::mouseClick(window.currentPage(), Qt::LeftButton, {}, QPoint(600, 300));
    QVERIFY(panel->isCompact());
    QCOMPARE(window.currentPage()->objectName(), QStringLiteral("b_software"));
}

void TestNavigation::splashCoversTheWindowUntilFinished()
{
    NavigationWindow window;
    window.resize(1000, 700);
    // QPointer becomes null once the splash is deleted, which is how the test sees finish() remove
    // it.
    QPointer<SplashScreen> splash = new SplashScreen(icon(FluentIcon::Home), &window);
    // The default icon size is 96 px square; changing it must not change the splash's geometry.
    QCOMPARE(splash->iconSize(), QSize(96, 96));
    splash->setIconSize(QSize(256, 256));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Once shown, the splash fills the whole window rect.
    QCOMPARE(splash->geometry(), window.rect());

    // Pages built while it shows stay beneath it; it follows the window's size.
    populate(window);
    window.resize(1200, 800);
    QCOMPARE(splash->geometry(), window.rect());
    // The window's centre hits the splash itself, not a page added after it.
    QCOMPARE(window.childAt(600, 400), splash.data());

    splash->finish();
    // The splash is gone only some time after finish(), so the check polls instead of testing
    // once.
    QTRY_VERIFY(splash.isNull());
    // With the splash gone, some other child answers at the same point.
    QVERIFY(window.childAt(600, 400) != nullptr);
}

void TestNavigation::tabWalksTheRowsAsShownAndScrollsThemIntoView()
{
    // Added out of screen order; the window as short as 200 % zoom makes it on 768 px.
    NavigationWindow window;
    // Bottom first, then the scrolling rows, then the top row: the Tab order must follow the
    // screen, not the order of addSubInterface.
    window.addSubInterface(page("settingInterface", &window), QIcon(), "设置",
                           NavigationZone::Bottom);
    for (int i = 0; i < 9; ++i)
        window.addSubInterface(page(QStringLiteral("p%1_software").arg(i), &window), QIcon(),
                               QStringLiteral("P%1").arg(i), NavigationZone::Scroll);
    window.addSubInterface(page("Home-Interface", &window), QIcon(), "主页", NavigationZone::Top);
    window.resize(1100, 364);
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));

    NavigationPanel *panel = window.navigationPanel();
    // Expected stops: the menu button, the top row, the nine scrolling rows in order, then the
    // bottom row; "navigationMenuButton" is only the label this test uses for the menu button.
    QStringList expected = {"navigationMenuButton", "Home-Interface"};
    for (int i = 0; i < 9; ++i)
        expected << QStringLiteral("p%1_software").arg(i);
    expected << "settingInterface";

    // Focus starts on the menu button with a Tab reason, as if it had been reached by keyboard.
    panel->menuButton()->setFocus(Qt::TabFocusReason);
    QStringList visited;
    for (int i = 0; i < expected.size(); ++i) {
        QWidget *focus = QApplication::focusWidget();
        QVERIFY(focus);
        // No stop on the scroll area or its viewport: only rows, each fully on screen.
        QString key =
            focus == panel->menuButton() ? QStringLiteral("navigationMenuButton") : QString();
        // Maps the focused widget back to its key by asking the panel for each expected row; focus
        // on anything else leaves key empty and fails with its class name.
        for (const QString &candidate : expected)
            if (panel->itemWidget(candidate) == focus)
                key = candidate;
        QVERIFY2(!key.isEmpty(), focus->metaObject()->className());
        visited << key;
        // The row's rectangle in window coordinates must lie entirely inside the window.
        const QRect onWindow(focus->mapTo(&window, QPoint(0, 0)), focus->size());
        QVERIFY2(window.rect().contains(onWindow), qPrintable(key));
        // Walks up through every ancestor; for each scroll area the row must also lie entirely
        // inside that area's viewport, so a row half scrolled out fails.
        for (QWidget *up = focus->parentWidget(); up; up = up->parentWidget()) {
            if (auto *area = qobject_cast<QAbstractScrollArea *>(up)) {
                QWidget *viewport = area->viewport();
                const QRect inView(focus->mapTo(viewport, QPoint(0, 0)), focus->size());
                QVERIFY2(viewport->rect().contains(inView), qPrintable(key));
            }
        }
        // Tab moves focus to the next stop; after the last row the loop ends without checking
        // where focus went.
        QTest::keyClick(focus, Qt::Key_Tab);
    }
    // Same stops, same order, same count.
    QCOMPARE(visited, expected);

    // Enter on a row shows its page.
    QWidget *row = panel->itemWidget("p8_software");
    row->setFocus(Qt::TabFocusReason);
    // Return on a focused row works like a click.
    QTest::keyClick(row, Qt::Key_Return);
    QCOMPARE(window.currentPage()->objectName(), QStringLiteral("p8_software"));
}

QTEST_MAIN(TestNavigation)
#include "tst_navigation.moc"
