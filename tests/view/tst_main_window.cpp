/*
 * Tests the main window: navigation layout, tab order, per-page logging, quitting, the start-up
 * pause, placement arithmetic, placement on a real X screen and bringing the window forward on a
 * later start. Most tests build Window directly in a scratch directory after configure().
 * initTestCase sets the start-up pause to 0, and tests that change it reset it to 0. The
 * real-screen rows run this same executable again: main sees --probe-window and runs probeWindow
 * instead of the tests. probeOnXvfb starts every probe in one xvfb-run shell, parses their
 * "placed" lines and caches them for all rows.
 */
#include "app/common/config.h"
#include "app/common/startup.h"
#include "app/view/changelog_viewer.h"
#include "app/view/home_widget.h"
#include "app/view/main_window.h"
#include "app/view/setting_widget.h"
#include "app/view/software_page.h"
#include "kit/buttons.h"
#include "tests/support/working_dir.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QProcess>
#include <QScreen>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTimer>
#include <QtTest>

using namespace korvane;
using korvane::test::LogCapture;
using korvane::test::WorkingDirectory;

namespace {

// The screens and zooms the real-screen test looks at.
const QSize kFullHd(1920, 1080);
// Used both as a probe screen and, as its text "1366x768", as an Xvfb screen size.
const QSize kSmall(1366, 768);
// Each probe builds the whole window (a second or two): the placement table above covers
// the arithmetic, these the extremes on real screens.
const QList<QPair<QSize, QString>> kProbes = {
    {kFullHd, "Auto"}, {kFullHd, "1.5"}, {kFullHd, "2"}, {kSmall, "1"}, {kSmall, "2"}};

// Gives "1920x1080" for kFullHd. This one text is the Xvfb screen spec, the probe's argument and
// the first half of each answer's key.
QString sizeText(const QSize &size)
{
    return QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
}

// Runs this program as the window probe (below) for every screen and zoom of kProbes, on
// one fresh Xvfb with a screen of each size; gives each probe's answer, split into words,
// keyed by "{width}x{height} {zoom}".
QHash<QString, QStringList> probeOnXvfb(const QString &xvfbRun)
{
    // Static, so only the first real-screen row starts Xvfb and later rows reuse the result. A
    // failed run is cached too, because the stderr entry below makes answers non-empty.
    static QHash<QString, QStringList> answers;
    if (!answers.isEmpty())
        return answers;
    QStringList screens;
    QString loop;
    // Screens are deduplicated, so kProbes yields two screens, 0 for 1920x1080 and 1 for 1366x768.
    // ${DISPLAY%%.*} strips any ".N" screen suffix before appending the probe's own, and "$0" is
    // this executable, passed after the script.
    for (const auto &probe : kProbes) {
        if (!screens.contains(sizeText(probe.first)))
            screens << sizeText(probe.first);
        loop += QStringLiteral("DISPLAY=${DISPLAY%%.*}.%1 \"$0\" --probe-window %2 %3; ")
                    .arg(screens.indexOf(sizeText(probe.first)))
                    .arg(probe.second, sizeText(probe.first));
    }
    // 96 dpi for every screen, and a black root window (-br), which the probe's pixel scan relies
    // on. Each screen is added as -screen i WIDTHxHEIGHTx24.
    QString server = QStringLiteral("-dpi 96 -br -nolisten tcp");
    for (int i = 0; i < screens.size(); ++i)
        server += QStringLiteral(" -screen %1 %2x24").arg(i).arg(screens[i]);

    QProcess xvfb;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Forces the X platform for the probes, whatever platform the test run itself uses.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    xvfb.setProcessEnvironment(env);
    // xvfb-run -a picks a free display number, and -s passes the server arguments built above.
    xvfb.start(xvfbRun, {QStringLiteral("-a"), QStringLiteral("-s"), server, QStringLiteral("sh"),
                         QStringLiteral("-c"), loop, QCoreApplication::applicationFilePath()});
    // The whole set of probes gets two minutes; after that Xvfb is killed and only the lines
    // already printed count.
    if (!xvfb.waitForFinished(120000))
        xvfb.kill();
    const QStringList lines = QString::fromUtf8(xvfb.readAllStandardOutput()).split('\n');
    for (const QString &line : lines) {
        // A probe prints "placed WxH zoom x y w h minW minH out". That becomes the key "WxH zoom"
        // with the seven numbers as its value.
        const QStringList words = line.split(' ', Qt::SkipEmptyParts);
        if (words.size() >= 3 && words[0] == QLatin1String("placed"))
            answers.insert(words[1] + ' ' + words[2], words.mid(3));
    }
    // With no answers at all, Xvfb's stderr is stored under the empty key, and the test prints it
    // as its failure message.
    if (answers.isEmpty())
        answers.insert(QString(), {QString::fromUtf8(xvfb.readAllStandardError())});
    return answers;
}

// The probe: the start-up steps up to the window, as the program takes them, with the zoom
// stored as the Settings page would store it. Prints where the window's pixels stand on
// the screen (read back from the X server), its minimum size and how many navigation rows
// could not be brought into view.
int probeWindow(int argc, char *argv[], const QString &zoom, const QString &screenSize)
{
    WorkingDirectory dir;
    dir.copyResources();
    // "Auto" is stored as a JSON string and numbers are stored bare. For example, "1.5" writes
    // {"Window": {"DpiScale": 1.5}}.
    const QString stored = zoom == QLatin1String("Auto") ? QStringLiteral("\"Auto\"") : zoom;
    WorkingDirectory::writeFile(QStringLiteral("app/Settings/config.json"),
                                "{\"Window\": {\"DpiScale\": " + stored.toUtf8() + "}}");
    configure();
    preparePages();
    applyInterfaceZoom();
    QApplication app(argc, argv);
    Window::setStartupPause(0);
    Window window;
    // Returning 1 prints no "placed" line, so the row fails with Xvfb's stderr as its message.
    if (!QTest::qWaitForWindowExposed(&window) ||
        !QTest::qWaitFor([&] { return window.splashScreen.isNull(); }))
        return 1;
    // A short wait gives the last paint time to reach the X server before the grab.
    QTest::qWait(100);

    // The root window as the X server holds it: black but for the window.
    const QImage shot =
        window.screen()->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
    // The extremes start inverted. If no pixel is lit they stay that way, and the printed
    // rectangle cannot match any expected row.
    int left = shot.width(), top = shot.height(), right = -1, bottom = -1;
    for (int y = 0; y < shot.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(shot.constScanLine(y));
        for (int x = 0; x < shot.width(); ++x) {
            // Only pixels clearly brighter than the black root count as the window.
            if (qGray(line[x]) > 32) {
                left = qMin(left, x);
                right = qMax(right, x);
                top = qMin(top, y);
                bottom = qMax(bottom, y);
            }
        }
    }
    // Both corners are inclusive, so a lit span from x 360 to 1559 gives a width of 1200.
    const QRect lit(QPoint(left, top), QPoint(right, bottom));

    // A row can be reached when it stands in the window, or in a scrolling zone whose
    // visible part stands in the window and holds a whole row.
    int outOfReach = 0;
    const QRect inWindow = window.rect();
    fluent::NavigationPanel *panel = window.navigationPanel();
    for (fluent::NavigationZone zone : {fluent::NavigationZone::Top, fluent::NavigationZone::Scroll,
                                        fluent::NavigationZone::Bottom}) {
        for (const QString &key : panel->zoneLayout(zone)) {
            QWidget *row = panel->itemWidget(key);
            if (!row)
                continue;
            QRect place(row->mapTo(&window, QPoint(0, 0)), row->size());
            // Each scroll area up to the window replaces place with its viewport. A viewport
            // shorter than the row cannot show a whole row, so the row counts as unreachable.
            for (QWidget *up = row->parentWidget(); up != &window; up = up->parentWidget()) {
                if (auto *area = qobject_cast<QAbstractScrollArea *>(up)) {
                    QWidget *view = area->viewport();
                    place = QRect(view->mapTo(&window, QPoint(0, 0)), view->size());
                    if (view->height() < row->height())
                        place = QRect();
                }
            }
            // A row counts only when its whole rectangle lies inside the window; partly clipped
            // rows are out of reach.
            if (place.isEmpty() || !inWindow.contains(place))
                ++outOfReach;
        }
    }
    // Exactly seven numbers follow the zoom, which the real-screen test requires.
    printf("placed %s %s %d %d %d %d %d %d %d\n", qPrintable(screenSize), qPrintable(zoom), lit.x(),
           lit.y(), lit.width(), lit.height(), window.minimumWidth(), window.minimumHeight(),
           outOfReach);
    return 0;
}

} // namespace

class MainWindowTest : public QObject
{
    Q_OBJECT

private slots:
    // With no pause, building a Window does not wait before returning.
    void initTestCase() { Window::setStartupPause(0); }

    void navigationHoldsTheTwelvePagesInTheirZones()
    {
        WorkingDirectory dir;
        dir.copyResources();
        configure();
        Window window;
        fluent::NavigationPanel *panel = window.navigationPanel();
        // "|" entries in the zone layouts are separators, not pages.
        QCOMPARE(panel->zoneLayout(fluent::NavigationZone::Top),
                 QStringList({"Home-Interface", "|"}));
        QCOMPARE(
            panel->zoneLayout(fluent::NavigationZone::Scroll),
            QStringList({"ClassIsland_software", "Class_Widgets_software", "ZongziTEK_software",
                         "ElectronClassSchedule_software", "|", "Sticky_attention_software",
                         "dsz_exam_showboard", "|", "Inkeys_software", "Ink_Canvas_software", "|",
                         "Ris_ClassTool_software"}));
        QCOMPARE(panel->zoneLayout(fluent::NavigationZone::Bottom),
                 QStringList({"|", "settingInterface", "aboutInterface"}));
        QCOMPARE(panel->itemText("Sticky_attention_software"),
                 QStringLiteral("作业看板 Sticky attention"));
        QCOMPARE(panel->itemText("Home-Interface"), QStringLiteral("主页"));
        QCOMPARE(panel->itemText("settingInterface"), QStringLiteral("设置"));
        QCOMPARE(panel->itemText("aboutInterface"), QStringLiteral("关于"));
        QCOMPARE(window.currentPage(), static_cast<QWidget *>(window.homeInterface));
        // Twelve stacked pages: home, nine software pages, settings and about.
        QCOMPARE(window.stackedWidget()->count(), 12);
        QCOMPARE(window.aboutInterface->entry().software_name_download_second,
                 QStringLiteral("Korvane"));
        QCOMPARE(window.windowTitle(), QStringLiteral("Korvane"));
        QCOMPARE(window.minimumSize(), QSize(600, 400));
        QVERIFY(window.isVisible());
        // The splash screen fades out asynchronously, so its pointer is polled until it is
        // cleared.
        QTRY_VERIFY(window.splashScreen.isNull()); // faded out and gone
    }

    // Tab round the whole window, the Settings page shown: every stop is a control that
    // shows it has focus; none is a scroll area or its viewport.
    void everyFocusStopShowsItself()
    {
        WorkingDirectory dir;
        dir.copyResources();
        configure();
        Window window;
        window.switchTo(window.settingInterface);
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QTRY_VERIFY(window.splashScreen.isNull());

        QWidget *first = window.navigationPanel()->menuButton();
        first->setFocus(Qt::TabFocusReason);
        QStringList stops;
        // Forty steps caps the walk, in case tabbing never gets back to the first stop.
        for (int i = 0; i < 40; ++i) {
            QWidget *focus = QApplication::focusWidget();
            QVERIFY(focus);
            if (i > 0 && focus == first)
                break;
            const QString name =
                focus->metaObject()->className() + QStringLiteral(" ") + focus->accessibleName();
            stops << name;
            QVERIFY2(!qobject_cast<QAbstractScrollArea *>(focus), qPrintable(name));
            QVERIFY2(!qobject_cast<QAbstractScrollArea *>(focus->parentWidget()),
                     qPrintable(name)); // a viewport
            // The same widget is grabbed with the keyboard-focus flag off, then on. A stop shows
            // its focus only if the two images differ.
            window.setAttribute(Qt::WA_KeyboardFocusChange, false);
            const QImage clicked = focus->grab().toImage();
            window.setAttribute(Qt::WA_KeyboardFocusChange, true);
            QVERIFY2(focus->grab().toImage() != clicked, qPrintable(name));
            QTest::keyClick(focus, Qt::Key_Tab);
        }
        QCOMPARE(QApplication::focusWidget(), first); // went all the way round
        // More than 15 stops shows that tabbing walked the page's controls and not just the
        // navigation.
        QVERIFY(stops.size() > 15);
    }

    void everyPageLogsUnderItsOwnNameOnce()
    {
        WorkingDirectory dir;
        dir.copyResources();
        configure();
        LogCapture log;
        Window window;
        const QStringList lines = log.lines();
        QStringList units;
        for (const QString &line : lines) {
            if (line.endsWith(QStringLiteral(" - 已成功加载 README.png 文件")))
                units << line.section(QStringLiteral(" | "), 2).section(QLatin1Char(':'), 0, 0);
        }
        // Each software page, the about page included, logs its README image once, in navigation
        // order, under its own unit.
        QCOMPARE(units,
                 QStringList({"app.view.ClassIsland_Widget", "app.view.Class_Widgets_Widget",
                              "app.view.ZongziTEK_Widget", "app.view.ElectronClassSchedule_Widget",
                              "app.view.Sticky_attention_Widget", "app.view.ExamAware_Widget",
                              "app.view.Inkeys_Widget", "app.view.Ink_Canvas_Widget",
                              "app.view.Ris_ClassTool_Widget", "app.view.Korvane_Widget"}));
    }

    void programLivesUntilTheLastReleaseNotesWindowCloses()
    {
        WorkingDirectory dir;
        dir.copyResources();
        // Release notes for Inkeys, so that the readme button opens a notes viewer titled with tag
        // v1.
        WorkingDirectory::writeFile("app/resource/releases/Inkeys_releases.json",
                                    "[{\"tag_name\": \"v1\", \"body\": \"Notes\"}]");
        configure();
        preparePages();
        Window window;
        QSignalSpy lastClosed(qApp, &QGuiApplication::lastWindowClosed);
        show_readme_dialog(window.Inkeys_software, window.Inkeys_software->controls().readme_button,
                           QStringLiteral("Inkeys"));
        QWidget *viewer = nullptr;
        for (QWidget *top : QApplication::topLevelWidgets()) {
            if (top->isVisible() && top->windowTitle() == QStringLiteral("Inkeys v1 更新日志"))
                viewer = top;
        }
        QVERIFY(viewer);
        // Closing only quits from inside the application's event loop, as in the program.
        int closedAfterMainWindow = -1;
        // Closing the main window first must not end the program, so the spy still counts 0 then.
        // Closing the viewer 50 ms later emits lastWindowClosed once, and exec returns 0.
        QTimer::singleShot(0, [&] {
            window.close();
            closedAfterMainWindow = lastClosed.count();
            QTimer::singleShot(50, viewer, &QWidget::close);
        });
        QTimer safetyNet;
        safetyNet.setSingleShot(true);
        // If the program never quits, exec ends after 10 seconds with code 1 and the comparison
        // fails.
        connect(&safetyNet, &QTimer::timeout, [] { QCoreApplication::exit(1); });
        safetyNet.start(10000);
        QCOMPARE(QCoreApplication::exec(), 0);
        QCOMPARE(closedAfterMainWindow, 0);
        QCOMPARE(lastClosed.count(), 1);
    }

    void windowClosedDuringTheStartupPauseEndsTheProgram()
    {
        WorkingDirectory dir;
        dir.copyResources();
        configure();
        preparePages();
        // A 300 ms pause, with the window closed 50 ms in, while runMainWindow is still pausing.
        Window::setStartupPause(300);
        QTimer::singleShot(50, [] {
            for (QWidget *top : QApplication::topLevelWidgets()) {
                if (qobject_cast<Window *>(top) && top->isVisible())
                    top->close();
            }
        });
        // Should the window come back, it is closed again after a while so the test ends.
        bool cameBack = false;
        QTimer safetyNet;
        safetyNet.setSingleShot(true);
        connect(&safetyNet, &QTimer::timeout, [&] {
            for (QWidget *top : QApplication::topLevelWidgets()) {
                if (qobject_cast<Window *>(top) && top->isVisible()) {
                    cameBack = true;
                    top->close();
                }
            }
        });
        safetyNet.start(2000);
        runMainWindow();
        Window::setStartupPause(0);
        QVERIFY(!cameBack);
        // Still active means runMainWindow returned before the 2-second net fired.
        QVERIFY(safetyNet.isActive()); // returned at once, not when the test closed it
    }

    void windowFitsTheAvailableArea_data()
    {
        QTest::addColumn<QRect>("available");
        QTest::addColumn<QSize>("frame"); // what the title bar and borders add
        QTest::addColumn<QRect>("geometry");
        QTest::addColumn<QSize>("minimum");
        // Room enough: halved sizes, the area's own origin not added.
        QTest::newRow("1920 x 1080, taskbar below")
            << QRect(0, 0, 1920, 1040) << QSize(0, 0) << QRect(360, 120, 1200, 800)
            << QSize(600, 400);
        QTest::newRow("odd sizes") << QRect(0, 0, 1921, 1041) << QSize(16, 39)
                                   << QRect(360, 120, 1200, 800) << QSize(600, 400);
        QTest::newRow("1920 x 1080 at 125 %") << QRect(0, 0, 1536, 832) << QSize(0, 0)
                                              << QRect(168, 16, 1200, 800) << QSize(600, 400);
        // Too small: the window shrinks to the area and stays inside it, title bar included.
        QTest::newRow("1366 x 768, taskbar below")
            << QRect(0, 0, 1366, 728) << QSize(0, 0) << QRect(83, 0, 1200, 728) << QSize(600, 400);
        QTest::newRow("1366 x 768 with a title bar") << QRect(0, 0, 1366, 728) << QSize(16, 39)
                                                     << QRect(75, 0, 1200, 689) << QSize(600, 400);
        QTest::newRow("1920 x 1080 at 150 %")
            << QRect(0, 0, 1280, 680) << QSize(0, 0) << QRect(40, 0, 1200, 680) << QSize(600, 400);
        QTest::newRow("1366 x 768 at 150 %")
            << QRect(0, 0, 911, 485) << QSize(16, 39) << QRect(0, 0, 895, 446) << QSize(600, 400);
        QTest::newRow("1920 x 1080 at 200 %")
            << QRect(0, 0, 960, 520) << QSize(16, 39) << QRect(0, 0, 944, 481) << QSize(600, 400);
        // Even the minimum size gives way, or the window's bottom could never be seen.
        QTest::newRow("1366 x 768 at 200 %")
            << QRect(0, 0, 683, 364) << QSize(0, 0) << QRect(0, 0, 683, 364) << QSize(600, 364);
        QTest::newRow("1366 x 768 at 200 % with a title bar")
            << QRect(0, 0, 683, 364) << QSize(8, 20) << QRect(0, 0, 675, 344) << QSize(600, 344);
        QTest::newRow("taskbar on top") << QRect(0, 40, 1366, 728) << QSize(0, 0)
                                        << QRect(83, 40, 1200, 728) << QSize(600, 400);
        QTest::newRow("800 x 600")
            << QRect(0, 0, 800, 600) << QSize(0, 0) << QRect(0, 0, 800, 600) << QSize(600, 400);
        QTest::newRow("second screen on the left") << QRect(-1024, 0, 1024, 768) << QSize(0, 0)
                                                   << QRect(-1024, 0, 1024, 768) << QSize(600, 400);
        QTest::newRow("below the minimum size")
            << QRect(0, 0, 500, 300) << QSize(0, 0) << QRect(0, 0, 500, 300) << QSize(500, 300);
    }
    void windowFitsTheAvailableArea()
    {
        QFETCH(QRect, available);
        QFETCH(QSize, frame);
        QFETCH(QRect, geometry);
        QFETCH(QSize, minimum);
        // placement is computed without any window, from the available area, preferred size,
        // minimum and frame alone.
        const Window::Placement placed =
            Window::placement(available, QSize(1200, 800), QSize(600, 400), frame);
        QCOMPARE(placed.geometry, geometry);
        QCOMPARE(placed.minimum, minimum);
    }

    // The program itself on a real X server (Xvfb at 96 dpi, what Windows reports at 100 %,
    // no window manager), at every zoom the Settings page offers: where the window's pixels
    // really stand, its minimum size, and whether every navigation row can be reached.
    void windowStandsOnTheRealScreen_data()
    {
        QTest::addColumn<QSize>("screen");
        QTest::addColumn<QString>("zoom");
        QTest::addColumn<QRect>("pixels"); // on the screen, in device pixels
        QTest::addColumn<QSize>("minimum");
        QTest::newRow("1920 x 1080, zoom follows the system")
            << kFullHd << "Auto" << QRect(360, 140, 1200, 800) << QSize(600, 400);
        // At 150 %, 1200 logical pixels become 1800 device pixels, centred at (1920-1800)/2 = 60.
        // The 800-pixel height becomes 1200, which is clipped to the screen's 1080.
        QTest::newRow("1920 x 1080 at 150 %")
            << kFullHd << "1.5" << QRect(60, 0, 1800, 1080) << QSize(600, 400);
        QTest::newRow("1920 x 1080 at 200 %")
            << kFullHd << "2" << QRect(0, 0, 1920, 1080) << QSize(600, 400);
        QTest::newRow("1366 x 768 at 100 %")
            << kSmall << "1" << QRect(83, 0, 1200, 768) << QSize(600, 400);
        // At 200 % the 768-pixel screen is 384 logical pixels high, so the minimum height gives
        // way to 384.
        QTest::newRow("1366 x 768 at 200 %")
            << kSmall << "2" << QRect(0, 0, 1366, 768) << QSize(600, 384);
    }
    void windowStandsOnTheRealScreen()
    {
        QFETCH(QSize, screen);
        QFETCH(QString, zoom);
        QFETCH(QRect, pixels);
        QFETCH(QSize, minimum);
#ifdef Q_OS_WIN
        QSKIP("needs an X server");
#endif
        const QString xvfbRun = QStandardPaths::findExecutable(QStringLiteral("xvfb-run"));
        if (xvfbRun.isEmpty())
            QSKIP("xvfb-run is not installed");
        const QHash<QString, QStringList> answers = probeOnXvfb(xvfbRun);
        const QStringList placed = answers.value(sizeText(screen) + ' ' + zoom);
        // Anything other than seven numbers fails the row, with the cached stderr as the message.
        QVERIFY2(placed.size() == 7, qPrintable(answers.value(QString()).join(' ')));
        QCOMPARE(QRect(placed[0].toInt(), placed[1].toInt(), placed[2].toInt(), placed[3].toInt()),
                 pixels);
        QCOMPARE(QSize(placed[4].toInt(), placed[5].toInt()), minimum);
        QCOMPARE(placed[6], QStringLiteral("0")); // navigation rows out of reach
    }

    // The offscreen screen is 800 x 600: the window is put inside it, even after the user
    // moved and resized it during the pause.
    void visibleWindowIsPutInsideTheScreenAfterThePages()
    {
        WorkingDirectory dir;
        dir.copyResources();
        configure();
        // A 200 ms pause, with the window moved and resized 50 ms in, while it is already visible.
        Window::setStartupPause(200);
        QTimer::singleShot(50, [] {
            for (QWidget *top : QApplication::topLevelWidgets()) {
                if (qobject_cast<Window *>(top) && top->isVisible()) {
                    top->resize(700, 500);
                    top->move(30, 20);
                }
            }
        });
        Window window;
        Window::setStartupPause(0);
        const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
        QCOMPARE(available.size(), QSize(800, 600));
        QVERIFY(window.isVisible());
        QCOMPARE(window.frameGeometry(), available); // title bar and borders included
    }

    void laterStartBringsTheWindowForward_data()
    {
        QTest::addColumn<int>("before");
        QTest::addColumn<int>("after");
        QTest::newRow("behind others") << int(Qt::WindowNoState) << int(Qt::WindowNoState);
        // Minimised windows are restored, and one that was maximised before being minimised comes
        // back maximised.
        QTest::newRow("minimised") << int(Qt::WindowMinimized) << int(Qt::WindowNoState);
        QTest::newRow("minimised from maximised")
            << int(Qt::WindowMinimized | Qt::WindowMaximized) << int(Qt::WindowMaximized);
    }
    void laterStartBringsTheWindowForward()
    {
        QFETCH(int, before);
        QFETCH(int, after);
        WorkingDirectory dir;
        dir.copyResources();
        configure();
        LogCapture log;
        Window window;
        QWidget other;
        other.show();
        other.activateWindow();
        window.setWindowState(Qt::WindowStates(before));
        // The other window must really be active first; otherwise the later activation check would
        // prove nothing.
        QTRY_COMPARE(QApplication::activeWindow(), &other);

        // Handled as a second start with these arguments: the running window is restored, raised
        // and activated.
        answerLaterStart({"--from", "课堂"});

        QCOMPARE(int(window.windowState()), after);
        QVERIFY(window.isVisible());
        QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget *>(&window));
        QCOMPARE(
            log.entries().filter(QStringLiteral("再次启动")),
            QStringList("INFO | Korvane 再次启动 (参数: --from 课堂), 已切换到正在运行的窗口"));
    }
};

int main(int argc, char *argv[])
{
    // Probe mode is chosen before any QApplication exists, because probeWindow builds its own
    // after applying the zoom.
    if (argc > 3 && qstrcmp(argv[1], "--probe-window") == 0)
        return probeWindow(argc, argv, QString::fromLatin1(argv[2]), QString::fromLatin1(argv[3]));
    QApplication app(argc, argv);
    // Fixes font DPI at 96 for the test run itself, independent of the machine's screen.
    app.setAttribute(Qt::AA_Use96Dpi, true);
    MainWindowTest test;
    // Records this source's path so QtTest can locate test data next to it.
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_main_window.moc"
