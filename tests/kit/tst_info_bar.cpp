/*
 * Checks where InfoBar places itself inside its parent and how bars share that space. A Top bar is
 * centred horizontally and a BottomRight bar hugs the right edge, both within a 24-pixel margin;
 * bars at one position stack without overlap and close the gap when one goes, while the two
 * positions never collide. Bars refit to a resized parent, wrapping long content when narrow, and
 * a bar with a 100 ms duration closes and deletes itself while -1 keeps it. Each test builds a
 * shown Parent, creates bars through bar() or the factory methods, and checks geometry with
 * verifyPlaced.
 */
#include "kit/info_bar.h"

#include <QAbstractButton>
#include <QPointer>
#include <QSignalSpy>
#include <QtTest>

using fluent::InfoBar;
using fluent::InfoBarPosition;

namespace {

// Gap every bar keeps from its parent's edges.
constexpr int margin = 24;

struct Parent
{
    // Shows the window and waits until it is exposed, so bar geometry is checked on a window
    // actually on screen.
    explicit Parent(const QSize &size = QSize(800, 500))
    {
        widget.resize(size);
        widget.show();
        QVERIFY(QTest::qWaitForWindowExposed(&widget));
    }
    QWidget widget;
};

// Builds a closable success bar; duration -1 keeps it until closed, and empty content falls back
// to a fixed text.
InfoBar *bar(InfoBarPosition position, QWidget *parent, const QString &content = QString(),
             int duration = -1)
{
    return InfoBar::success(QStringLiteral("当前版本读取成功"),
                            content.isEmpty() ? QStringLiteral("设置在重启后生效") : content,
                            Qt::Horizontal, true, duration, position, parent);
}

// Where a bar of that position must stand in its parent.
void verifyPlaced(InfoBar *bar, InfoBarPosition position)
{
    const QRect r = bar->geometry();
    // The parent's rect inset by the margin on every side.
    const QRect inside = bar->parentWidget()->rect().adjusted(margin, margin, -margin, -margin);
    QVERIFY2(
        inside.contains(r),
        qPrintable(
            QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height())));
    if (position == InfoBarPosition::Top) {
        // Top bars are centred: the left gap equals the right gap within a pixel, e.g. a 400-wide
        // bar at x 200 in an 800-wide parent has right 599 and 800 - 1 - 599 = 200 on the right.
        QVERIFY(qAbs(r.left() - (bar->parentWidget()->width() - 1 - r.right())) <= 1);
    } else {
        // Bottom-right bars end right at the margin: in an 800-wide parent right() is 775.
        QCOMPARE(r.right(), inside.right());
    }
}

} // namespace

class InfoBarTest : public QObject
{
    Q_OBJECT

private slots:
    void barsStandAtTheirPlaceAndStackWithoutOverlap_data();
    void barsStandAtTheirPlaceAndStackWithoutOverlap();
    void barFollowsParentResizeAndWrapsLongContent();
    void closesItselfAfterItsDuration();
    void negativeDurationKeepsBarUntilClosed();
};

void InfoBarTest::barsStandAtTheirPlaceAndStackWithoutOverlap_data()
{
    QTest::addColumn<int>("position");
    QTest::newRow("top") << int(InfoBarPosition::Top);
    QTest::newRow("bottom right") << int(InfoBarPosition::BottomRight);
}

void InfoBarTest::barsStandAtTheirPlaceAndStackWithoutOverlap()
{
    QFETCH(int, position);
    const auto where = InfoBarPosition(position);
    Parent parent;
    auto *sibling = new QWidget(&parent.widget); // a later child must not cover the bar
    sibling->setGeometry(parent.widget.rect());
    sibling->show();

    InfoBar *first = bar(where, &parent.widget);
    QCOMPARE(first->parentWidget(), &parent.widget);
    QVERIFY(first->isVisible());
    // childAt must hit the bar or one of its children at its centre, showing it is raised above
    // the sibling created before it.
    QWidget *onTop = parent.widget.childAt(first->geometry().center());
    QVERIFY(onTop == first || first->isAncestorOf(onTop));
    QVERIFY(first->height() >= 48);
    verifyPlaced(first, where);
    // The first bar sits right at the margin: y 24 at the top, or bottom 475 in the 500-high
    // parent at the bottom right.
    if (where == InfoBarPosition::Top)
        QCOMPARE(first->y(), margin);
    else
        QCOMPARE(first->geometry().bottom(), parent.widget.height() - 1 - margin);

    InfoBar *second =
        InfoBar::error(QStringLiteral("无法读取当前版本号"), QStringLiteral("详情请查看日志文件"),
                       Qt::Horizontal, true, -1, where, &parent.widget);
    verifyPlaced(second, where);
    QVERIFY(!first->geometry().intersects(second->geometry()));
    // New bars go below the previous at the top, above it at the bottom right.
    if (where == InfoBarPosition::Top)
        QVERIFY(second->y() > first->geometry().bottom());
    else
        QVERIFY(second->geometry().bottom() < first->y());

    // A bar at the other place is not part of this stack.
    const auto other =
        where == InfoBarPosition::Top ? InfoBarPosition::BottomRight : InfoBarPosition::Top;
    InfoBar *elsewhere = bar(other, &parent.widget);
    QVERIFY(!elsewhere->geometry().intersects(first->geometry()));
    QVERIFY(!elsewhere->geometry().intersects(second->geometry()));

    // When the first goes, the second takes its place.
    const QRect firstPlace = first->geometry();
    QSignalSpy closed(first, &InfoBar::closed);
    QTest::mouseClick(first->closeButton(), Qt::LeftButton);
    // The close is awaited first, then the second bar's position is polled until it settles.
    QTRY_COMPARE(closed.count(), 1);
    if (where == InfoBarPosition::Top)
        QTRY_COMPARE(second->y(), firstPlace.y());
    else
        QTRY_COMPARE(second->geometry().bottom(), firstPlace.bottom());
    verifyPlaced(second, where);
}

void InfoBarTest::barFollowsParentResizeAndWrapsLongContent()
{
    Parent parent(QSize(1000, 600));
    const QString longText = QStringLiteral(
        "无法读取当前版本号, 当前版已暂停自动更新服务(功能), 请前往 Korvane 关于页 下载最新版本 ✨");
    InfoBar *top = bar(InfoBarPosition::Top, &parent.widget, longText);
    InfoBar *corner = bar(InfoBarPosition::BottomRight, &parent.widget, longText);
    // Height of the bar while its long text fits one line of the 1000-wide parent; later sizes are
    // compared with it.
    const int oneLine = top->height();
    QVERIFY(oneLine >= 48);

    parent.widget.resize(420, 500);
    // Narrowed to 420, the top bar fills the inside width, 420 - 48 = 372.
    QTRY_COMPARE(top->width(), 420 - 2 * margin);
    verifyPlaced(top, InfoBarPosition::Top);
    verifyPlaced(corner, InfoBarPosition::BottomRight);
    QVERIFY(top->height() > oneLine); // the content wrapped onto more lines
    QVERIFY(!top->geometry().intersects(corner->geometry()));

    parent.widget.resize(1200, 700);
    // Widening again restores the one-line height.
    QTRY_COMPARE(top->height(), oneLine);
    verifyPlaced(top, InfoBarPosition::Top);
    verifyPlaced(corner, InfoBarPosition::BottomRight);
    QVERIFY(top->width() < 1200 - 2 * margin); // fits its text, no wider
}

void InfoBarTest::closesItselfAfterItsDuration()
{
    Parent parent;
    // Created first, the short-lived bar takes the top place and the kept bar stacks below it.
    QPointer<InfoBar> shortBar = bar(InfoBarPosition::Top, &parent.widget, QString(), 100);
    QPointer<InfoBar> keptBar = bar(InfoBarPosition::Top, &parent.widget, QString(), -1);
    QSignalSpy closed(shortBar.data(), &InfoBar::closed);

    QTRY_COMPARE(closed.count(), 1);
    // After its 100 ms the bar is deleted, so the guarded pointer clears.
    QTRY_VERIFY(shortBar.isNull());
    QVERIFY(!keptBar.isNull());
    // The kept bar then moves up into the freed place at the margin.
    QTRY_COMPARE(keptBar->y(), margin);
}

void InfoBarTest::negativeDurationKeepsBarUntilClosed()
{
    Parent parent;
    QPointer<InfoBar> kept =
        InfoBar::error(QStringLiteral("标题"), QStringLiteral("内容"), Qt::Vertical, false, -1,
                       InfoBarPosition::BottomRight, &parent.widget);
    // With closable false there is no close button, so only the duration decides whether the bar
    // stays.
    QVERIFY(!kept->closeButton());
    // 400 ms is well past the 100 ms that closed the short bar in the test above.
    QTest::qWait(400);
    QVERIFY(!kept.isNull());
    QVERIFY(kept->isVisible());
}

QTEST_MAIN(InfoBarTest)
#include "tst_info_bar.moc"
