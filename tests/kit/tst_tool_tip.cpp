/*
 * Checks the kit's tooltip installed by setToolTip(widget, text, duration, delay). The filter is a
 * ToolTipFilter child of the widget. After the delay it shows a separate tooltip window centred
 * just above the widget, and it hides that window after the duration or on leave, press or hide.
 * It flips the panel below the widget when there is no room above, and it is reused, along with
 * its window, when the tooltip is set again. init builds a fresh window with one button for each
 * test and cleanup deletes it, so no tooltip state carries over. Hover is simulated by sending an
 * Enter event straight to the button.
 */
#include "kit/buttons.h"
#include "kit/overlay_painter.h"
#include "kit/tool_tip.h"

#include <QHelpEvent>
#include <QScreen>
#include <QtTest>

using namespace fluent;

namespace {

// The visible panel of a tooltip window, in global coordinates (the window is larger by
// its shadow).
QRect panelOf(const QWidget *tip)
{
    // Shrinks the window by OverlayShadow on every side. With a shadow of 10, a window at (90,
    // 150) sized 120×40 gives a panel at (100, 160) sized 100×20.
    return tip->geometry().adjusted(OverlayShadow, OverlayShadow, -OverlayShadow, -OverlayShadow);
}

QRect globalRect(const QWidget *widget)
{
    return QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size());
}

} // namespace

class TestToolTip : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void showsAboveAfterTheDelayAndHidesAfterItsDuration_data();
    void showsAboveAfterTheDelayAndHidesAfterItsDuration();
    void hidesOnLeavePressOrHideAndStaysWhileHoveredWithoutDuration_data();
    void hidesOnLeavePressOrHideAndStaysWhileHoveredWithoutDuration();
    void staysOnScreenNearTheTopEdge();
    void oneFilterAndOneWindowPerWidget();

private:
    void hover();
    QWidget *m_window = nullptr;
    PushButton *m_button = nullptr;
};

void TestToolTip::init()
{
    m_window = new QWidget;
    m_window->resize(400, 200);
    m_window->move(100, 200);
    m_button = new PushButton("下载", m_window);
    m_button->setGeometry(150, 80, 100, 32);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
}

void TestToolTip::cleanup()
{
    delete m_window;
    m_window = nullptr;
}

void TestToolTip::hover()
{
    // A bare Enter event, with no real pointer movement, is enough to start the filter's delay.
    QEvent enter(QEvent::Enter);
    QCoreApplication::sendEvent(m_button, &enter);
}

void TestToolTip::showsAboveAfterTheDelayAndHidesAfterItsDuration_data()
{
    QTest::addColumn<bool>("byToolTipEvent");
    QTest::newRow("pointer enters") << false;
    QTest::newRow("plain tooltip event") << true;
}

void TestToolTip::showsAboveAfterTheDelayAndHidesAfterItsDuration()
{
    QFETCH(bool, byToolTipEvent);
    // Duration 400 ms and delay 100 ms. Both an Enter event and a ToolTip help event must start
    // the same delayed show.
    setToolTip(m_button, "点击即可下载 ✨", 400, 100);
    auto *filter = m_button->findChild<ToolTipFilter *>();
    QVERIFY(filter);

    if (byToolTipEvent) {
        const QPoint at = m_button->rect().center();
        QHelpEvent help(QEvent::ToolTip, at, m_button->mapToGlobal(at));
        // Swallowed: the plain tooltip never shows.
        QVERIFY(QCoreApplication::sendEvent(m_button, &help));
    } else {
        hover();
    }
    // Not before the delay ...
    QVERIFY(!filter->toolTipWindow() || !filter->toolTipWindow()->isVisible());
    // ... then shown, centred above the button.
    QTRY_VERIFY(filter->toolTipWindow() && filter->toolTipWindow()->isVisible());
    const QRect panel = panelOf(filter->toolTipWindow());
    const QRect button = globalRect(m_button);
    QVERIFY2(panel.bottom() < button.top(), "the panel stands above the button");
    // The panel must stand at most 8 pixels above the button and be centred on it within one
    // pixel.
    QVERIFY(button.top() - panel.bottom() <= 8);
    QVERIFY(qAbs(panel.center().x() - button.center().x()) <= 1);
    // And gone after its duration.
    QTRY_VERIFY(!filter->toolTipWindow()->isVisible());
}

void TestToolTip::hidesOnLeavePressOrHideAndStaysWhileHoveredWithoutDuration_data()
{
    QTest::addColumn<QEvent::Type>("event");
    QTest::newRow("leave") << QEvent::Leave;
    QTest::newRow("press") << QEvent::MouseButtonPress;
    QTest::newRow("widget hidden") << QEvent::Hide;
}

void TestToolTip::hidesOnLeavePressOrHideAndStaysWhileHoveredWithoutDuration()
{
    QFETCH(QEvent::Type, event);
    // Duration -1 keeps the tip up while hovered. Each of leave, press and hide must then hide it
    // at once, checked without any wait.
    setToolTip(m_button, "打开下载文件夹", -1, 10);
    auto *filter = m_button->findChild<ToolTipFilter *>();
    hover();
    QTRY_VERIFY(filter->toolTipWindow() && filter->toolTipWindow()->isVisible());
    QTest::qWait(200); // no duration: it stays while the pointer rests
    QVERIFY(filter->toolTipWindow()->isVisible());

    if (event == QEvent::MouseButtonPress)
        QTest::mousePress(m_button, Qt::LeftButton);
    else if (event == QEvent::Hide)
        m_button->hide();
    else {
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(m_button, &leave);
    }
    QVERIFY(!filter->toolTipWindow()->isVisible());
}

void TestToolTip::staysOnScreenNearTheTopEdge()
{
    const QRect area = m_window->screen()->availableGeometry();
    // The window goes to the available area's corner and the button to the window's origin.
    // processEvents lets the move settle before positions are measured.
    m_window->move(area.topLeft());
    m_button->move(0, 0); // top-left corner of the screen: no room above, none to the left
    QCoreApplication::processEvents();
    // The text is far wider than the button, so a centred panel would pass the left screen edge
    // and must be shifted in.
    setToolTip(m_button, "一段比按钮宽得多的提示文字, 需要留在屏幕之内", 1000, 10);
    auto *filter = m_button->findChild<ToolTipFilter *>();
    hover();
    QTRY_VERIFY(filter->toolTipWindow() && filter->toolTipWindow()->isVisible());
    const QRect panel = panelOf(filter->toolTipWindow());
    QVERIFY2(area.contains(panel), "kept inside the screen");
    QVERIFY2(panel.top() > globalRect(m_button).bottom(), "flipped below the button");
}

void TestToolTip::oneFilterAndOneWindowPerWidget()
{
    // Setting twice keeps one filter, while the widget's own toolTip and toolTipDuration take the
    // latest values.
    setToolTip(m_button, "first", 1000, 10);
    setToolTip(m_button, "second", 1000, 10);
    QCOMPARE(m_button->findChildren<ToolTipFilter *>().size(), 1);
    QCOMPARE(m_button->toolTip(), QStringLiteral("second"));
    QCOMPARE(m_button->toolTipDuration(), 1000);

    auto *filter = m_button->findChild<ToolTipFilter *>();
    hover();
    QTRY_VERIFY(filter->toolTipWindow() && filter->toolTipWindow()->isVisible());
    // After leaving and hovering again, the same window object is shown, not a new one.
    QWidget *first = filter->toolTipWindow();
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(m_button, &leave);
    hover();
    QTRY_VERIFY(filter->toolTipWindow()->isVisible());
    QCOMPARE(filter->toolTipWindow(), first);
}

QTEST_MAIN(TestToolTip)
#include "tst_tool_tip.moc"
