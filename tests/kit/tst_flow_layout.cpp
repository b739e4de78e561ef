/*
 * Checks how FlowLayout places widgets: it packs them left to right into lines that wrap when the
 * room runs out, centres each line across the room and each item within its line's height, narrows
 * an item wider than the room but never below its minimum width, and skips hidden items. Box is a
 * widget whose size hint can be wider than its minimum, so the layout's choice between the two
 * shows in the geometries. Each table row gives a host width, the height heightForWidth must
 * report and each box's geometry after activation.
 */
#include "kit/flow_layout.h"

#include <QtTest>

using fluent::FlowLayout;

namespace {

// A control that asks for a width but can be narrowed, as a list that may elide its text.
class Box : public QWidget
{
public:
    Box(const QSize &hint, int minimumWidth, QWidget *parent) : QWidget(parent), m_hint(hint)
    {
        setMinimumSize(minimumWidth, hint.height());
    }
    QSize sizeHint() const override { return m_hint; }

private:
    QSize m_hint;
};

// Five controls of the widths of a choice row, the third taller, and how narrow each may
// become.
const QVector<QSize> hints = {{120, 32}, {200, 32}, {80, 40}, {150, 32}, {300, 32}};
// Paired by index with hints: box i may narrow to minimumWidths[i]; only the first and third have
// a minimum equal to their hint.
const QVector<int> minimumWidths = {120, 100, 80, 100, 100};

} // namespace

class FlowLayoutTest : public QObject
{
    Q_OBJECT

private slots:
    void itemsWrapIntoCentredLines_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<QVector<QRect>>("geometries");
        QTest::addColumn<int>("height");
        // Spacing 10 across, 6 between lines, margins 5; the room is width - 10.
        QTest::newRow("one line, centred") << 1000
                                           << QVector<QRect>{{55, 9, 120, 32},
                                                             {185, 9, 200, 32},
                                                             {395, 5, 80, 40},
                                                             {485, 9, 150, 32},
                                                             {645, 9, 300, 32}}
                                           << 50;
        QTest::newRow("exactly full") << 900
                                      << QVector<QRect>{{5, 9, 120, 32},
                                                        {135, 9, 200, 32},
                                                        {345, 5, 80, 40},
                                                        {435, 9, 150, 32},
                                                        {595, 9, 300, 32}}
                                      << 50;
        // Room 590: the first four take 580, so the 300 wraps and sits alone, centred at 5 + 145 =
        // 150, on a line starting at 5 + 40 + 6 = 51.
        QTest::newRow("last one wraps") << 600
                                        << QVector<QRect>{{10, 9, 120, 32},
                                                          {140, 9, 200, 32},
                                                          {350, 5, 80, 40},
                                                          {440, 9, 150, 32},
                                                          {150, 51, 300, 32}}
                                        << 88;
        // Room 400: 120 and 200 make 330 and adding 80 would need 420; the second line holds 80
        // and 150 (240, offset 80), and the 150 box is centred in that 40-high line at 43 + 4 =
        // 47.
        QTest::newRow("three lines") << 410
                                     << QVector<QRect>{{40, 5, 120, 32},
                                                       {170, 5, 200, 32},
                                                       {85, 43, 80, 40},
                                                       {175, 47, 150, 32},
                                                       {55, 89, 300, 32}}
                                     << 126;
        // Narrower than the widest: it gets the whole width, never less than its minimum.
        QTest::newRow("narrower than an item") << 250
                                               << QVector<QRect>{{65, 5, 120, 32},
                                                                 {25, 43, 200, 32},
                                                                 {5, 81, 80, 40},
                                                                 {95, 85, 150, 32},
                                                                 {5, 127, 240, 32}}
                                               << 164;
        // Room 100 is below the first box's minimum of 120, so it keeps 120 at the margin instead
        // of a negative offset; the others shrink to their minimum 100, and only the 80 box is
        // centred, at 5 + 10 = 15.
        QTest::newRow("below a minimum") << 110
                                         << QVector<QRect>{{5, 5, 120, 32},
                                                           {5, 43, 100, 32},
                                                           {15, 81, 80, 40},
                                                           {5, 127, 100, 32},
                                                           {5, 165, 100, 32}}
                                         << 202;
    }
    void itemsWrapIntoCentredLines()
    {
        QFETCH(int, width);
        QFETCH(QVector<QRect>, geometries);
        QFETCH(int, height);

        QWidget host;
        auto *layout = new FlowLayout(&host);
        layout->setContentsMargins(5, 5, 5, 5);
        layout->setHorizontalSpacing(10);
        layout->setVerticalSpacing(6);
        // The host may be narrower than the layout's minimum, as a page can be.
        layout->setSizeConstraint(QLayout::SetNoConstraint);
        QVector<QWidget *> boxes;
        for (int i = 0; i < hints.size(); ++i) {
            boxes << new Box(hints[i], minimumWidths[i], &host);
            layout->addWidget(boxes.last());
        }
        // Asked before any geometry is set, so the height must follow from the width alone.
        QCOMPARE(layout->heightForWidth(width), height);
        host.resize(width, height);
        host.show();
        layout->activate();
        for (int i = 0; i < boxes.size(); ++i)
            QCOMPARE(boxes[i]->geometry(), geometries[i]);

        // Neither value depends on the width: the hint is one line of all hints, 890 + 10 = 900 by
        // 50, and the minimum width is the widest minimum, 120, plus the margins.
        QCOMPARE(layout->sizeHint(), QSize(900, 50));
        QCOMPARE(layout->minimumSize().width(), 130);
    }

    void hiddenItemTakesNoRoom()
    {
        QWidget host;
        auto *layout = new FlowLayout(&host);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(10); // both ways
        auto *a = new Box(QSize(100, 30), 100, &host);
        auto *b = new Box(QSize(100, 30), 100, &host);
        auto *c = new Box(QSize(100, 30), 100, &host);
        for (QWidget *w : {a, b, c})
            layout->addWidget(w);
        // With no margins and spacing 10, a and b take 210 and c would need 320, so 250 gives two
        // lines; hiding b lets a and c share one line, centred with (250 - 210) / 2 = 20 on each
        // side.
        QCOMPARE(layout->lineCountForWidth(250), 2);
        b->hide();
        QCOMPARE(layout->lineCountForWidth(250), 1);
        QCOMPARE(layout->heightForWidth(250), 30);
        host.resize(250, 30);
        host.show();
        layout->activate();
        QCOMPARE(a->geometry(), QRect(20, 0, 100, 30));
        QCOMPARE(c->geometry(), QRect(130, 0, 100, 30));
    }
};

QTEST_MAIN(FlowLayoutTest)
#include "tst_flow_layout.moc"
