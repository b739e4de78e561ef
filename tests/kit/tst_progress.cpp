/*
 * Checks how ProgressBar and ProgressRing paint and behave by rendering them with grab() and
 * reading pixels. The checks cover how much of the bar or ring is painted in the theme accent for
 * a value, and how busy mode (range 0..0) drives a QVariantAnimation child that runs only while
 * the control is shown. Further tests cover repaints after small value steps, colours per theme
 * and when disabled, what assistive technology reads, and how PushButton shows a ring while busy.
 * indicatorColumns scans one row of a bar image and ringColourAt samples a point on the ring's
 * stroke. init resets the theme to light before each test because one test switches it to dark.
 */
#include "kit/buttons.h"
#include "kit/progress_bar.h"
#include "kit/progress_ring.h"
#include "kit/theme.h"
#include "tests/support/paint_counter.h"

#include <QAccessible>
#include <QVariantAnimation>
#include <QtMath>
#include <QtTest>

using korvane::test::PaintCounter;

using namespace fluent;

namespace {

// Row values for the data-driven tests, stored in an int column.
enum Kind { Bar, Ring };

// Builds either control as a QProgressBar: the bar 200 px wide and as tall as its size hint, the
// ring at its own square size hint.
QProgressBar *make(int kind, QWidget *parent = nullptr)
{
    if (kind == Bar) {
        auto *bar = new ProgressBar(parent);
        bar->resize(200, bar->sizeHint().height());
        return bar;
    }
    auto *ring = new ProgressRing(parent);
    ring->resize(ring->sizeHint());
    return ring;
}

void addKindRows()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("bar") << int(Bar);
    QTest::newRow("ring") << int(Ring);
}

// The clock behind the busy animation.
QVariantAnimation *busyLoop(QProgressBar *control)
{
    // Looks up the busy animation among the control's children by type.
    return control->findChild<QVariantAnimation *>();
}

bool isRunning(QProgressBar *control)
{
    return busyLoop(control)->state() == QAbstractAnimation::Running;
}

// Renders a hidden control at a given point of its busy loop.
QImage frame(QProgressBar *control, qreal phase)
{
    // Seeks the loop to phase times its duration and renders; for a 1000 ms loop, for example,
    // phase 0.25 seeks to 250 ms. setCurrentTime works on a stopped animation, so a hidden control
    // can be sampled.
    busyLoop(control)->setCurrentTime(qRound(phase * busyLoop(control)->duration()));
    return control->grab().toImage();
}

bool near(const QColor &a, const QColor &b, int tolerance = 24)
{
    // Closeness per channel with alpha ignored: red, green and blue may each differ by up to
    // tolerance, 24 by default, which absorbs antialiasing at edges.
    return qAbs(a.red() - b.red()) <= tolerance && qAbs(a.green() - b.green()) <= tolerance &&
           qAbs(a.blue() - b.blue()) <= tolerance;
}

// First and last column of the bar's indicator painted in colour, on the indicator's top row
// (the 1 px rail runs through its middle). (-1, -1) when there is none.
QPair<int, int> indicatorColumns(const QImage &image, const QColor &colour)
{
    // For an image 9 px high, (9 - 3) / 2 is 3, one row above the middle row 4.
    const int row = (image.height() - 3) / 2;
    int first = -1;
    int last = -1;
    // Scans the whole row; first is the leftmost matching column and last the rightmost, so gaps
    // between them go unnoticed.
    for (int x = 0; x < image.width(); ++x) {
        if (near(image.pixelColor(x, row), colour)) {
            if (first < 0)
                first = x;
            last = x;
        }
    }
    return {first, last};
}

// The colour on the ring's stroke at a clock angle (degrees clockwise from twelve).
QColor ringColourAt(const QImage &image, qreal clockDegrees)
{
    const qreal side = image.width();
    // Radius to the middle of the stroke, taking the stroke width as 3/28 of the side: for a 28 px
    // ring the stroke is 3 px and the radius is 14 - 1.5 = 12.5.
    const qreal radius = side / 2 - side * 3.0 / 28 / 2;
    const qreal a = qDegreesToRadians(clockDegrees);
    // Sine for x and minus cosine for y because y grows downward, so 0 degrees points straight up;
    // the -0.5 turns a point coordinate into the pixel that contains it.
    return image.pixelColor(qRound(side / 2 + radius * qSin(a) - 0.5),
                            qRound(side / 2 - radius * qCos(a) - 0.5));
}

} // namespace

class ProgressTest : public QObject
{
    Q_OBJECT

private slots:
    // setTheme changes what tokens() returns for later tests too, so each test starts from light.
    void init() { setTheme(Theme::Light); }

    void barIndicatorCoversTheValue_data();
    void barIndicatorCoversTheValue();
    void ringArcCoversTheValue_data();
    void ringArcCoversTheValue();
    void busyModeFollowsTheRangeAndRunsOnlyWhileShown_data();
    void busyModeFollowsTheRangeAndRunsOnlyWhileShown();
    void busySegmentCrossesTheRailWithoutTurningBack();
    void smallValueStepRepaintsAShownControl_data();
    void smallValueStepRepaintsAShownControl();
    void paintsInTheAccentOfTheThemeAndGreyWhenDisabled_data();
    void paintsInTheAccentOfTheThemeAndGreyWhenDisabled();
    void readsAsAProgressBarToAssistiveTechnology_data();
    void readsAsAProgressBarToAssistiveTechnology();
    void busyButtonTurnsARingBesideItsText();
};

void ProgressTest::barIndicatorCoversTheValue_data()
{
    QTest::addColumn<int>("minimum");
    QTest::addColumn<int>("maximum");
    QTest::addColumn<int>("value"); // below the minimum: never set (QProgressBar's reset state)
    QTest::addColumn<bool>("inverted");
    QTest::addColumn<qreal>("fraction");
    QTest::newRow("never set") << 0 << 100 << -1 << false << 0.0;
    QTest::newRow("0 %") << 0 << 100 << 0 << false << 0.0;
    QTest::newRow("50 %") << 0 << 100 << 50 << false << 0.5;
    QTest::newRow("100 %") << 0 << 100 << 100 << false << 1.0;
    QTest::newRow("range not from 0") << 10 << 30 << 20 << false << 0.5;
    // A zero-width range other than 0..0 is not busy mode and paints no indicator.
    QTest::newRow("empty range not 0..0") << 5 << 5 << 5 << false << 0.0;
    // Inverted, 25 % fills from the right: columns 150 to 199.
    QTest::newRow("inverted 25 %") << 0 << 100 << 25 << true << 0.25;
}

void ProgressTest::barIndicatorCoversTheValue()
{
    QFETCH(int, minimum);
    QFETCH(int, maximum);
    QFETCH(int, value);
    QFETCH(bool, inverted);
    QFETCH(qreal, fraction);

    ProgressBar bar;
    bar.resize(200, bar.sizeHint().height());
    bar.setRange(minimum, maximum);
    // A value of -1 is never set, which leaves the bar in its reset state.
    if (value >= minimum)
        bar.setValue(value);
    bar.setInvertedAppearance(inverted);
    // None of these ranges is 0..0, so none may turn busy.
    QVERIFY(!bar.isIndeterminate());

    const QPair<int, int> columns = indicatorColumns(bar.grab().toImage(), tokens().accent);
    // An empty indicator means no accent pixel at all on the scanned row.
    if (fraction == 0) {
        QCOMPARE(columns.first, -1);
        return;
    }
    // 50 % of 200 px gives a length of 100: columns 0 to 99, or 100 to 199 when inverted.
    const int length = qRound(200 * fraction);
    // The rounded ends blend into the background over a pixel or two.
    const int expectedFirst = inverted ? 200 - length : 0;
    const int expectedLast = inverted ? 199 : length - 1;
    // Two pixels of tolerance at each end.
    QVERIFY2(qAbs(columns.first - expectedFirst) <= 2, qPrintable(QString::number(columns.first)));
    QVERIFY2(qAbs(columns.second - expectedLast) <= 2, qPrintable(QString::number(columns.second)));
}

void ProgressTest::ringArcCoversTheValue_data()
{
    QTest::addColumn<int>("diameter");
    QTest::addColumn<int>("value");
    // Accent or not at half past one, half past four, half past seven and half past ten.
    QTest::addColumn<QString>("accentAt");
    // One character per sample angle: 'x' where the accent arc is, '-' where only the track shows.
    QTest::newRow("0 %") << 28 << 0 << "----";
    // 30 % reaches 108 degrees, past 45 but short of 135.
    QTest::newRow("30 %") << 28 << 30 << "x---";
    QTest::newRow("50 %") << 28 << 50 << "xx--";
    // 80 % reaches 288 degrees, past 225 but short of 315, here on the smallest diameter.
    QTest::newRow("80 %, 16 px") << 16 << 80 << "xxx-";
    QTest::newRow("100 %, 32 px") << 32 << 100 << "xxxx";
}

void ProgressTest::ringArcCoversTheValue()
{
    QFETCH(int, diameter);
    QFETCH(int, value);
    QFETCH(QString, accentAt);

    ProgressRing ring;
    ring.setDiameter(diameter);
    // setDiameter alone sets the size hint to a square of that side.
    QCOMPARE(ring.sizeHint(), QSize(diameter, diameter));
    ring.resize(ring.sizeHint());
    ring.setValue(value);
    const QImage image = ring.grab().toImage();

    QString seen;
    for (int i = 0; i < 4; ++i) {
        // Samples at 45, 135, 225 and 315 degrees clockwise from twelve.
        const QColor colour = ringColourAt(image, 45 + 90 * i);
        // The thin stroke of a small ring is all edge: blended, but still blue, not grey.
        seen += colour.hsvSaturation() > 80 ? QLatin1Char('x') : QLatin1Char('-');
        // Where there is no arc, the track shows.
        if (seen.back() == QLatin1Char('-'))
            QVERIFY(colour != tokens().windowBackground);
    }
    QCOMPARE(seen, accentAt);
}

void ProgressTest::busyModeFollowsTheRangeAndRunsOnlyWhileShown_data()
{
    addKindRows();
}

void ProgressTest::busyModeFollowsTheRangeAndRunsOnlyWhileShown()
{
    QFETCH(int, kind);
    QWidget window;
    window.resize(240, 60);
    QProgressBar *control = make(kind, &window);
    const auto indeterminate = [&] {
        // ProgressBar and ProgressRing each declare their own isIndeterminate, so the lambda casts
        // to whichever type the row made.
        return kind == Bar ? static_cast<ProgressBar *>(control)->isIndeterminate()
                           : static_cast<ProgressRing *>(control)->isIndeterminate();
    };

    // Busy before it is ever shown, painted while hidden: no ticking.
    control->setRange(0, 0);
    QVERIFY(indeterminate());
    // grab() paints without showing the widget; that paint must not start the loop.
    control->grab();
    QVERIFY(!isRunning(control));

    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Showing a busy control starts the loop at once.
    QVERIFY(isRunning(control));

    control->setRange(0, 100);
    QVERIFY(!indeterminate());
    // Leaving busy mode may stop the loop only later, so the check polls.
    QTRY_VERIFY(!isRunning(control));

    control->setRange(0, 0);
    QTRY_VERIFY(isRunning(control));

    // Hiding the window or the control itself stops the loop; showing the window again restarts it
    // at once.
    window.hide();
    QVERIFY(!isRunning(control));
    window.show();
    QVERIFY(isRunning(control));
    control->hide();
    QVERIFY(!isRunning(control));
}

void ProgressTest::busySegmentCrossesTheRailWithoutTurningBack()
{
    ProgressBar bar;
    bar.resize(200, bar.sizeHint().height());
    // 200 px wide, so scanned columns map directly onto rail pixels.
    bar.setRange(0, 0);

    // The loop starts and ends with (almost) nothing on the rail, so it repeats without a jump.
    for (qreal phase : {0.0, 0.999}) {
        const QPair<int, int> columns = indicatorColumns(frame(&bar, phase), tokens().accent);
        // Nothing at all, or a run of at most four columns (-1 minus -1 also passes).
        QVERIFY2(columns.second - columns.first <= 3, qPrintable(QString::number(phase)));
    }

    int lastFirst = 0;
    int lastLast = 0;
    int longest = 0;
    // 39 evenly spaced frames strictly inside the loop; frames with no accent are skipped and keep
    // the last positions.
    for (int step = 1; step < 40; ++step) {
        const qreal phase = step / 40.0;
        const QPair<int, int> columns = indicatorColumns(frame(&bar, phase), tokens().accent);
        if (columns.first < 0)
            continue;
        // Both ends may only stay or move right, so a segment that slides back fails here.
        QVERIFY2(columns.first >= lastFirst && columns.second >= lastLast,
                 qPrintable(QString::number(phase)));
        lastFirst = columns.first;
        lastLast = columns.second;
        longest = qMax(longest, columns.second - columns.first + 1);
    }
    QVERIFY(lastLast >= 197); // reached the right end (its rounded corner blends)
    // At its longest the segment spans more than a fifth and less than four fifths of the 200 px
    // rail.
    QVERIFY(longest > 40 && longest < 160);
}

void ProgressTest::smallValueStepRepaintsAShownControl_data()
{
    addKindRows();
}

void ProgressTest::smallValueStepRepaintsAShownControl()
{
    QFETCH(int, kind);
    QWidget window;
    window.resize(240, 60);
    QProgressBar *control = make(kind, &window);
    control->setValue(0);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    PaintCounter counter;
    control->installEventFilter(&counter);
    // The window has already been painted, so pending events bring no new paint, and any later
    // count comes from setValue.
    QCoreApplication::processEvents();
    QCOMPARE(counter.paints, 0);
    // One step of a hundred is less than a pixel of the ring: QProgressBar alone would skip it.
    control->setValue(1);
    // Polled because the repaint arrives through the event loop.
    QTRY_VERIFY(counter.paints > 0);
}

void ProgressTest::paintsInTheAccentOfTheThemeAndGreyWhenDisabled_data()
{
    addKindRows();
}

void ProgressTest::paintsInTheAccentOfTheThemeAndGreyWhenDisabled()
{
    QFETCH(int, kind);
    // QScopedPointer deletes the parentless control at the end of the test.
    QScopedPointer<QProgressBar> control(make(kind));
    control->setValue(100);
    const auto painted = [&] {
        const QImage image = control->grab().toImage();
        // The bar is sampled in its middle column on the scan row and the ring at three o'clock;
        // at value 100 both points are painted.
        return kind == Bar ? image.pixelColor(image.width() / 2, (image.height() - 3) / 2)
                           : ringColourAt(image, 90);
    };

    // Fixed colour values are expected in the light theme and then in the dark one.
    QCOMPARE(painted(), QColor("#0067C0"));
    setTheme(Theme::Dark);
    QCOMPARE(painted(), QColor("#4CC2FF"));

    control->setEnabled(false);
    // Disabled, the colour must be away from the accent and have zero HSL saturation, a pure grey.
    const QColor disabled = painted();
    QVERIFY(!near(disabled, tokens().accent));
    QCOMPARE(disabled.hslSaturation(), 0);
}

void ProgressTest::readsAsAProgressBarToAssistiveTechnology_data()
{
    addKindRows();
}

void ProgressTest::readsAsAProgressBarToAssistiveTechnology()
{
    QFETCH(int, kind);
    QScopedPointer<QProgressBar> control(make(kind));
    // Both controls must report the progress bar role together with this name and value.
    control->setAccessibleName(QStringLiteral("下载进度"));
    control->setValue(42);

    // queryAccessibleInterface returns null when no interface is available, hence the check before
    // use.
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(control.data());
    QVERIFY(accessible);
    QCOMPARE(accessible->role(), QAccessible::ProgressBar);
    QCOMPARE(accessible->text(QAccessible::Name), QStringLiteral("下载进度"));
    QVERIFY(accessible->valueInterface());
    QCOMPARE(accessible->valueInterface()->currentValue().toInt(), 42);
}

void ProgressTest::busyButtonTurnsARingBesideItsText()
{
    QWidget window;
    auto *button = new PushButton(QStringLiteral("正在刷新…"), &window);
    window.resize(300, 80);
    button->setGeometry(20, 20, 200, 32);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Width hint before busy: the baseline for both the busy width and the restored width.
    const int idleWidth = button->sizeHint().width();

    button->setBusy(true);

    // The ring takes the icon's place: the text moves aside, nothing overlaps.
    const auto rings = button->findChildren<ProgressRing *>();
    // setBusy creates exactly one ring child, which the test finds by type.
    QCOMPARE(rings.size(), 1);
    ProgressRing *ring = rings.first();
    QVERIFY(ring->isVisible());
    QVERIFY(ring->isIndeterminate());
    // Busy widens the hint by the icon width plus 8 px of spacing.
    QCOMPARE(button->sizeHint().width(), idleWidth + button->iconSize().width() + 8);
    // Where the text starts when ring, 8 px gap and text form one centred block: the block starts
    // at (width - (icon + 8 + text)) / 2 and the text icon + 8 further right, which simplifies to
    // this.
    const int textLeft = (button->width() + button->iconSize().width() + 8 -
                          button->fontMetrics().horizontalAdvance(button->text())) /
                         2;
    QVERIFY2(ring->geometry().right() < textLeft, qPrintable(QString::number(textLeft)));
    // The ring must also start no further left than x 11 inside the button.
    QVERIFY(ring->geometry().left() >= 11);

    button->setBusy(false);
    // Not busy any more: the ring is hidden and the hint returns to its idle width.
    QVERIFY(ring->isHidden());
    QCOMPARE(button->sizeHint().width(), idleWidth);
}

QTEST_MAIN(ProgressTest)
#include "tst_progress.moc"
