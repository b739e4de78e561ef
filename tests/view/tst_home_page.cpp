/*
 * Checks the home page in a scratch working directory. load_pixmap must scale an icon of any shape
 * to fit a 128-pixel square, reporting no error. Home_Widget is built twice: without resources,
 * where it logs one missing-icon error and still lays out its separators, title and text blocks,
 * and with copied resources, where the icon shows at 128 by 128 and nothing is logged.
 */
#include "app/view/home_widget.h"
#include "kit/subtitle_label.h"
#include "tests/support/working_dir.h"

#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QtTest>

using namespace korvane;
using korvane::test::LogCapture;
using korvane::test::WorkingDirectory;

class HomePageTest : public QObject
{
    Q_OBJECT

private slots:
    // Scaling keeps the aspect ratio and fits the longer side to 128. For example, 256x128 is
    // halved to 128x64, 64x64 is enlarged to 128x128, and 100x400 is scaled by 0.32 to 32x128.
    void iconIsScaledToFitTheSquare_data()
    {
        QTest::addColumn<QSize>("source");
        QTest::addColumn<QSize>("shown");
        QTest::newRow("wide") << QSize(256, 128) << QSize(128, 64);
        QTest::newRow("small square") << QSize(64, 64) << QSize(128, 128);
        QTest::newRow("tall") << QSize(100, 400) << QSize(32, 128);
    }
    void iconIsScaledToFitTheSquare()
    {
        QFETCH(QSize, source);
        QFETCH(QSize, shown);
        WorkingDirectory dir;
        // The image is saved as icon.png inside the scratch directory, where load_pixmap reads it
        // back.
        QImage image(source, QImage::Format_ARGB32);
        image.fill(Qt::blue);
        QVERIFY(image.save("icon.png"));
        QString error;
        QCOMPARE(load_pixmap("icon.png", &error).size(), shown);
        QVERIFY(error.isEmpty());
    }

    // No copyResources here, so the icon file is absent and the page must cope without it.
    void pageWithoutIconStillHasItsColumnAndLogsOnce()
    {
        WorkingDirectory dir;
        LogCapture log;
        QWidget window;
        Home_Widget page(&window);
        QCOMPARE(page.objectName(), QStringLiteral("Home-Interface"));
        QVERIFY(page.icon->pixmap(Qt::ReturnByValue).isNull());
        // Exactly one entry is logged, naming the icon path the page looked for.
        QCOMPARE(log.entries(),
                 QStringList(
                     {"ERROR | 图标文件未找到或路径错误: ./app/resource/icon/Korvane_icon.png"}));
        int separators = 0;
        // Horizontal-line frames are counted, and there must be three.
        for (QFrame *frame : page.findChildren<QFrame *>())
            separators += frame->frameShape() == QFrame::HLine ? 1 : 0;
        QCOMPARE(separators, 3);
        QCOMPARE(page.title->text(), QStringLiteral("Korvane 软件"));
        QCOMPARE(page.title->font().pointSize(), 24);
        QCOMPARE(page.title->font().weight(), int(QFont::Bold));
        // No font file here: the application's default family at the asked size.
        QCOMPARE(page.title->font().family(), QGuiApplication::font().family());
        QCOMPARE(page.features->text().split('\n').size(), 3);
        QVERIFY(page.features->text().startsWith(QStringLiteral("1. ")));
        QCOMPARE(page.contribution->text(),
                 QStringLiteral(
                     "1. 欢迎各位开发者参与软件的开发。\n2. 欢迎各位用户参与软件的测试和反馈。\n"
                     "3. 欢迎各位开发者参与软件的优化和修复。"));
        QVERIFY(!page.introduction->wordWrap());
    }

    void pageWithIconShowsItAtMostSquare128()
    {
        WorkingDirectory dir;
        dir.copyResources();
        LogCapture log;
        Home_Widget page;
        QCOMPARE(page.icon->pixmap(Qt::ReturnByValue).size(), QSize(128, 128));
        // Not a single log line is allowed, so a found icon produces no error or warning.
        QVERIFY(log.lines().isEmpty());
    }
};

QTEST_MAIN(HomePageTest)
#include "tst_home_page.moc"
