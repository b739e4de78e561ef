/*
 * Checks the teaching tip popup: where it stands beside a target button, which way its tail
 * points, that it closes after its duration or from its close button, that it stays when the
 * duration is negative, and that it lives as a child of its parent window. Each test builds a
 * Page, which is a frameless window moved so that its button sits at a chosen screen point. It
 * then creates tips through TeachingTip::create and inspects them through grabbed images, signal
 * spies and QPointer watches. All placement checks are in global coordinates against the primary
 * screen's available geometry.
 */
#include "kit/teaching_tip.h"

#include <QAbstractButton>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QtTest>

using fluent::Severity;
using fluent::TailPosition;
using fluent::TeachingTip;

namespace {

// A window with one button, placed so that the button's top-left corner lands at a given
// point of the screen.
struct Page
{
    // The window is moved back by the button's offset inside it, so the button's global top-left
    // equals buttonAt. For example, buttonAt (500, 300) and the button at (20, 10) put the window
    // at (480, 290). Because the window is frameless, no frame shifts that point.
    explicit Page(const QPoint &buttonAt)
    {
        window.setWindowFlags(Qt::FramelessWindowHint);
        window.resize(160, 60);
        button = new QPushButton(QStringLiteral("下载"), &window);
        button->setGeometry(20, 10, 120, 32);
        window.move(buttonAt - button->pos());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
    }
    // The button's rectangle in global coordinates: the area the tail must touch and the bubble
    // must stay clear of.
    QRect target() const { return QRect(button->mapToGlobal(QPoint(0, 0)), button->size()); }

    QWidget window;
    QPushButton *button = nullptr;
};

QRect screenRect()
{
    // Available geometry leaves out areas the desktop reserves, so this is the area the tip is
    // expected to fit inside.
    return QGuiApplication::primaryScreen()->availableGeometry();
}

// Whether the tip has painted something solid at a global point.
bool paintedAt(TeachingTip *tip, const QPoint &global)
{
    const QImage image = tip->grab().toImage();
    // The grab is in device pixels, so the local point is scaled by the ratio. At ratio 2, local
    // (10, 5) reads pixel (20, 10).
    const QPoint local = tip->mapFromGlobal(global) * image.devicePixelRatio();
    // Points outside the grabbed image count as unpainted. Only nearly opaque pixels (alpha above
    // 200) count, so faint or partly transparent edges do not.
    return image.rect().contains(local) && qAlpha(image.pixel(local)) > 200;
}

} // namespace

class TeachingTipTest : public QObject
{
    Q_OBJECT

private slots:
    void tipStandsBesideTargetWithTailPointingAtIt_data();
    void tipStandsBesideTargetWithTailPointingAtIt();
    void closesItselfAfterItsDuration();
    void negativeDurationKeepsTipUntilClosed();
    void closeButtonClosesTip();
    void severalTipsBelongToTheirParent();
};

// Each row places the button, asks for a tail position and gives the one the tip should end up
// with. The enum travels as int so it fits a plain column.
void TeachingTipTest::tipStandsBesideTargetWithTailPointingAtIt_data()
{
    QTest::addColumn<QPoint>("buttonAt");
    QTest::addColumn<int>("wanted");
    QTest::addColumn<int>("expected");

    const QRect screen = screenRect();
    const int bottom = int(TailPosition::Bottom);
    const int top = int(TailPosition::Top);
    // A Bottom tail points down from a bubble above the target. With the target mid-screen there
    // is room, so the request is kept.
    QTest::newRow("room above") << screen.center() << bottom << bottom;
    // A target flush with the screen top leaves no room above, so a requested Bottom tail flips to
    // Top and the bubble goes below.
    QTest::newRow("target at the top of the screen")
        << QPoint(screen.center().x(), screen.top()) << bottom << top;
    QTest::newRow("target at the left edge")
        << QPoint(screen.left(), screen.center().y()) << bottom << bottom;
    // right() + 1 - 120 puts the 120-pixel-wide button's right edge on the screen's right edge.
    // The tail keeps its side, and the bubble must still fit horizontally.
    QTest::newRow("target at the right edge")
        << QPoint(screen.right() + 1 - 120, screen.center().y()) << bottom << bottom;
    QTest::newRow("below when asked") << screen.center() << top << top;
    // screen.bottom() + 1 - 32 puts the 32-pixel-tall button's bottom on the screen's bottom edge,
    // so a bubble below cannot fit and flips above.
    QTest::newRow("above when no room below")
        << QPoint(screen.center().x(), screen.bottom() + 1 - 32) << top << bottom;
}

void TeachingTipTest::tipStandsBesideTargetWithTailPointingAtIt()
{
    QFETCH(QPoint, buttonAt);
    QFETCH(int, wanted);
    QFETCH(int, expected);

    Page page(buttonAt);
    // Duration -1 keeps the tip open while the test inspects it. The tip is visible straight after
    // create returns.
    TeachingTip *tip = TeachingTip::create(
        page.button, QStringLiteral("正在下载"), QStringLiteral("下载开始了，请耐心等待 ✨"),
        Severity::Success, true, -1, TailPosition(wanted), &page.window);
    QVERIFY(tip->isVisible());
    QCOMPARE(int(tip->tailPosition()), expected);

    const QRect target = page.target();
    const QRect screen = screenRect();
    // For a button at x = 500 with width 120, centreX is 560. The tail tip touches the target's
    // top row when the bubble is above, or the row just under its bottom (bottom() + 1) when it is
    // below.
    const int centreX = target.left() + target.width() / 2;
    const QPoint expectedTip = expected == int(TailPosition::Bottom)
                                   ? QPoint(centreX, target.top())
                                   : QPoint(centreX, target.bottom() + 1);
    QCOMPARE(tip->tailTip(), expectedTip);

    // The bubble is painted on the right side of the target, inside the screen, and the
    // tail really is drawn next to the target's edge.
    const int towards = expected == int(TailPosition::Bottom) ? -3 : 3;
    // The point three pixels from the tail tip lies in the tail. QTRY waits because the tip fades
    // in and is not opaque at first. Twelve pixels to the side of that point must be empty, which
    // shows a narrow tail rather than a wide bubble edge there.
    QTRY_VERIFY(paintedAt(tip, expectedTip + QPoint(0, towards))); // once faded in
    QVERIFY(!paintedAt(tip, expectedTip + QPoint(12, towards)));
    // Eighteen pixels away from the target edge lies inside the bubble body, and that point must
    // be outside the target.
    const QPoint bubbleSide = expectedTip + QPoint(0, 6 * towards);
    QVERIFY(paintedAt(tip, bubbleSide));
    QVERIFY(!target.contains(bubbleSide));
    // far is the bubble's opposite edge, estimated as the tip height from the target edge less an
    // 8-pixel margin. It must still lie on screen.
    const int far = expected == int(TailPosition::Bottom) ? target.top() - tip->height() + 8
                                                          : target.bottom() + tip->height() - 8;
    QVERIFY(screen.top() <= far && far <= screen.bottom());

    // Horizontally on the screen: the first and last painted columns of the bubble.
    const int y = bubbleSide.y();
    // Scan inward from both window edges along the bubble's row to find the first and last opaque
    // columns, since the window can be wider than the painted bubble.
    int left = tip->geometry().left();
    while (!paintedAt(tip, QPoint(left, y)))
        ++left;
    int right = tip->geometry().right();
    while (!paintedAt(tip, QPoint(right, y)))
        --right;
    QVERIFY2(left >= screen.left() && right <= screen.right(),
             qPrintable(QStringLiteral("bubble %1..%2").arg(left).arg(right)));
    // The painted bubble row must be 320 to 336 pixels wide.
    QVERIFY(right - left + 1 >= 320 && right - left + 1 <= 336);
}

void TeachingTipTest::closesItselfAfterItsDuration()
{
    // A duration of 100 ms must end the tip by itself: it emits closed once and is then deleted,
    // which the QPointer shows by turning null.
    Page page(screenRect().center());
    QPointer<TeachingTip> tip =
        TeachingTip::create(page.button, QStringLiteral("下载失败"), QStringLiteral("网络错误"),
                            Severity::Error, true, 100, TailPosition::Bottom, &page.window);
    // The spy is attached before any event processing, so the closed emission cannot slip past it.
    QSignalSpy closed(tip.data(), &TeachingTip::closed);
    QVERIFY(tip->isVisible());

    QTRY_COMPARE(closed.count(), 1);
    QTRY_VERIFY(tip.isNull());
}

void TeachingTipTest::negativeDurationKeepsTipUntilClosed()
{
    Page page(screenRect().center());
    // With false the tip has no close button, and with duration -1 it must outlive half a second
    // unclosed and still visible.
    QPointer<TeachingTip> tip =
        TeachingTip::create(page.button, QStringLiteral("提示"), QStringLiteral("内容"),
                            Severity::Success, false, -1, TailPosition::Bottom, &page.window);
    QSignalSpy closed(tip.data(), &TeachingTip::closed);
    QVERIFY(!tip->closeButton());
    QTest::qWait(500);
    QVERIFY(!tip.isNull());
    QVERIFY(tip->isVisible());
    QCOMPARE(closed.count(), 0);
}

void TeachingTipTest::closeButtonClosesTip()
{
    Page page(screenRect().center());
    QPointer<TeachingTip> tip =
        TeachingTip::create(page.button, QStringLiteral("提示"), QStringLiteral("内容"),
                            Severity::Success, true, -1, TailPosition::Bottom, &page.window);
    QSignalSpy closed(tip.data(), &TeachingTip::closed);
    QVERIFY(tip->closeButton());

    // A real mouse click on the close button emits closed and then deletes the tip.
    QTest::mouseClick(tip->closeButton(), Qt::LeftButton);
    QTRY_COMPARE(closed.count(), 1);
    QTRY_VERIFY(tip.isNull());
}

void TeachingTipTest::severalTipsBelongToTheirParent()
{
    // Two tips on one target are both kept as children of the window. Each is still a top-level
    // window of its own and reports its target and severity.
    Page page(screenRect().center());

    auto *first =
        TeachingTip::create(page.button, QStringLiteral("一"), QStringLiteral("第一条"),
                            Severity::Success, true, -1, TailPosition::Bottom, &page.window);
    auto *second =
        TeachingTip::create(page.button, QStringLiteral("二"), QStringLiteral("第二条"),
                            Severity::Error, true, -1, TailPosition::Bottom, &page.window);
    QCOMPARE(page.window.findChildren<TeachingTip *>().size(), 2);
    QVERIFY(first->isVisible() && second->isVisible());
    QVERIFY(first->isWindow());
    QCOMPARE(first->target(), page.button);
    QCOMPARE(first->severity(), Severity::Success);
    QCOMPARE(second->severity(), Severity::Error);

    // The target may go first without harm; the tips go with their page.
    QPointer<TeachingTip> watch = first;
    // Deleting the target leaves the tip alive with a null target. The short wait lets any
    // deferred deletion run before the checks.
    delete page.button;
    QTest::qWait(20);
    QVERIFY(!watch.isNull());
    QVERIFY(!first->target());
    auto *owner = new QWidget;
    // A tip with no target and empty content is destroyed with its parent owner, as Qt deletes
    // children with their parent.
    auto *third = TeachingTip::create(nullptr, QStringLiteral("三"), QString(), Severity::Success,
                                      false, -1, TailPosition::Bottom, owner);
    QPointer<TeachingTip> thirdWatch = third;
    delete owner;
    QVERIFY(thirdWatch.isNull());
}

QTEST_MAIN(TeachingTipTest)
#include "tst_teaching_tip.moc"
