#include "app/common/config.h"
#include "app/common/startup.h"
#include "app/view/changelog_viewer.h"
#include "app/view/home_widget.h"
#include "app/view/main_window.h"
#include "app/view/setting_widget.h"
#include "app/view/software_page.h"
#include "kit/buttons.h"
#include "tests/support/working_dir.h"

#include <QApplication>
#include <QScreen>
#include <QStackedWidget>
#include <QTimer>
#include <QtTest>

using namespace korvane;
using korvane::test::LogCapture;
using korvane::test::WorkingDirectory;

class MainWindowTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { Window::setStartupPause(0); }

    void navigationHoldsTheTwelvePagesInTheirZones()
    {
        WorkingDirectory dir;
        dir.copyResources();
        configure();
        Window window;
        fluent::NavigationPanel *panel = window.navigationPanel();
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
        QCOMPARE(window.stackedWidget()->count(), 12);
        QCOMPARE(window.aboutInterface->entry().software_name_download_second,
                 QStringLiteral("Korvane"));
        QCOMPARE(window.windowTitle(), QStringLiteral("Korvane"));
        QCOMPARE(window.minimumSize(), QSize(600, 400));
        QVERIFY(window.isVisible());
        QTRY_VERIFY(window.splashScreen.isNull()); // faded out and gone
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
        WorkingDirectory::writeFile("app/resource/releases/Inkeys_releases.json",
                                    "[{\"tag_name\": \"v1\", \"body\": \"Notes\"}]");
        configure();
        preparePages();
        Window window;
        QSignalSpy lastClosed(qApp, &QGuiApplication::lastWindowClosed);
        show_readme_dialog(window.Inkeys_software, window.Inkeys_software->readme_button,
                           QStringLiteral("Inkeys"));
        QWidget *viewer = nullptr;
        for (QWidget *top : QApplication::topLevelWidgets()) {
            if (top->isVisible() && top->windowTitle() == QStringLiteral("Inkeys v1 更新日志"))
                viewer = top;
        }
        QVERIFY(viewer);
        // Closing only quits from inside the application's event loop, as in the program.
        int closedAfterMainWindow = -1;
        QTimer::singleShot(0, [&] {
            window.close();
            closedAfterMainWindow = lastClosed.count();
            QTimer::singleShot(50, viewer, &QWidget::close);
        });
        QTimer safetyNet;
        safetyNet.setSingleShot(true);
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
        QVERIFY(safetyNet.isActive()); // returned at once, not when the test closed it
    }

    void windowFitsTheAvailableArea_data()
    {
        QTest::addColumn<QRect>("available");
        QTest::addColumn<QSize>("frame"); // what the title bar and borders add
        QTest::addColumn<QRect>("geometry");
        // Room enough: halved sizes, the area's own origin not added.
        QTest::newRow("1920 x 1080, taskbar below")
            << QRect(0, 0, 1920, 1040) << QSize(0, 0) << QRect(360, 120, 1200, 800);
        QTest::newRow("odd sizes")
            << QRect(0, 0, 1921, 1041) << QSize(16, 39) << QRect(360, 120, 1200, 800);
        // Too small: the window shrinks to the area and stays inside it, title bar included.
        QTest::newRow("1366 x 768, taskbar below")
            << QRect(0, 0, 1366, 728) << QSize(0, 0) << QRect(83, 0, 1200, 728);
        QTest::newRow("1366 x 768 with a title bar")
            << QRect(0, 0, 1366, 728) << QSize(16, 39) << QRect(75, 0, 1200, 689);
        QTest::newRow("1920 x 1080 at 150 %")
            << QRect(0, 0, 1280, 680) << QSize(0, 0) << QRect(40, 0, 1200, 680);
        QTest::newRow("taskbar on top")
            << QRect(0, 40, 1366, 728) << QSize(0, 0) << QRect(83, 40, 1200, 728);
        QTest::newRow("800 x 600") << QRect(0, 0, 800, 600) << QSize(0, 0) << QRect(0, 0, 800, 600);
        QTest::newRow("second screen on the left")
            << QRect(-1024, 0, 1024, 768) << QSize(0, 0) << QRect(-1024, 0, 1024, 768);
        QTest::newRow("below the minimum size")
            << QRect(0, 0, 500, 300) << QSize(0, 0) << QRect(0, 0, 600, 400);
    }
    void windowFitsTheAvailableArea()
    {
        QFETCH(QRect, available);
        QFETCH(QSize, frame);
        QFETCH(QRect, geometry);
        QCOMPARE(Window::placement(available, QSize(1200, 800), QSize(600, 400), frame), geometry);
    }

    // The offscreen screen is 800 x 600: the window is put inside it, even after the user
    // moved and resized it during the pause.
    void visibleWindowIsPutInsideTheScreenAfterThePages()
    {
        WorkingDirectory dir;
        dir.copyResources();
        configure();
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
        QTRY_COMPARE(QApplication::activeWindow(), &other);

        answerLaterStart({"--from", "课堂"});

        QCOMPARE(int(window.windowState()), after);
        QVERIFY(window.isVisible());
        QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget *>(&window));
        QCOMPARE(
            log.entries().filter(QStringLiteral("再次启动")),
            QStringList("INFO | Korvane 再次启动 (参数: --from 课堂), 已切换到正在运行的窗口"));
    }
};

QTEST_MAIN(MainWindowTest)
#include "tst_main_window.moc"
