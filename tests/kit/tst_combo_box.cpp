/*
 * Checks the kit's ComboBox: when its choiceChanged signal fires, how its popup looks and sits,
 * how wide it asks to be, and how it treats wheel and drag input. choiceChanged must fire once for
 * each real change of current entry, carrying that entry's text. It must not fire for a move to no
 * entry, or for an index shift that keeps the same entry. Most tests start from the placeholder
 * box that emptyList makes. The popup tests show a window first and read pixels or geometry from
 * the panel, the view's parent widget.
 */
#include "kit/combo_box.h"
#include "kit/overlay_painter.h"
#include "kit/theme.h"

#include <QAbstractItemView>
#include <QScrollArea>
#include <QScrollBar>
#include <QScroller>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QtTest>

#include <functional>

using fluent::ComboBox;

// Registers the fill function type so it can be a data column.
Q_DECLARE_METATYPE(std::function<void(ComboBox *)>)

namespace {

using Fill = std::function<void(ComboBox *)>;

// A box as the program builds its lists: a placeholder, no entries yet.
std::unique_ptr<ComboBox> emptyList()
{
    // Made without a parent, so the unique_ptr deletes it at the end of each test.
    auto box = std::make_unique<ComboBox>();
    box->setPlaceholderText(QStringLiteral("选择版本"));
    return box;
}

} // namespace

class TestComboBox : public QObject
{
    Q_OBJECT

private slots:
    void fillingAnEmptyBoxMakesItsFirstEntryCurrent_data();
    void fillingAnEmptyBoxMakesItsFirstEntryCurrent();
    void clearShowsPlaceholderAndEmitsNoChoice();
    void refillAfterClearEmitsTheFirstEntryOnce();
    void onlyRealChangesEmitAChoice();
    void insertingAboveTheCurrentEntryIsNoChange();
    void choosingFromThePopupWithTheKeyboardEmitsOnce();
    void popupPanelStaysOpaqueInsideATransparentPageArea();
    void sizeHintFitsLongestEntryWithinMaximumWidth();
    void wheelOverAClosedListChangesNothing();
    void popupIsWideEnoughForEntriesTheBoxElides();
    void dragInAnOpenListScrollsItAndChoosesNothing();
};

// Five ways to put entries into an empty box. Every one must make v2 current and announce it once.
void TestComboBox::fillingAnEmptyBoxMakesItsFirstEntryCurrent_data()
{
    QTest::addColumn<Fill>("fill");
    QTest::newRow("addItems") << Fill([](ComboBox *b) { b->addItems({"v2", "v1"}); });
    QTest::newRow("addItem one by one") << Fill([](ComboBox *b) {
        b->addItem("v2");
        b->addItem("v1");
    });
    QTest::newRow("insertItems at the front") << Fill([](ComboBox *b) {
        b->insertItems(0, {"v2", "v1"});
    });
    QTest::newRow("model rows appended") << Fill([](ComboBox *b) {
        auto *model = qobject_cast<QStandardItemModel *>(b->model());
        model->appendRow(new QStandardItem("v2"));
        model->appendRow(new QStandardItem("v1"));
    });
    // The box's model is swapped before filling, so the box must follow the new model's rows.
    QTest::newRow("a new model, then filled") << Fill([](ComboBox *b) {
        auto *model = new QStandardItemModel(b);
        b->setModel(model);
        model->appendRow(new QStandardItem("v2"));
        model->appendRow(new QStandardItem("v1"));
    });
}

void TestComboBox::fillingAnEmptyBoxMakesItsFirstEntryCurrent()
{
    QFETCH(Fill, fill);
    auto box = emptyList();
    QSignalSpy choices(box.get(), &ComboBox::choiceChanged);
    fill(box.get());
    QCOMPARE(box->currentIndex(), 0);
    QCOMPARE(box->currentText(), QStringLiteral("v2"));
    // Two entries are added, yet there is one choice, because the second entry changes no current
    // entry.
    QCOMPARE(choices.count(), 1);
    QCOMPARE(choices.first().first().toString(), QStringLiteral("v2"));
}

void TestComboBox::clearShowsPlaceholderAndEmitsNoChoice()
{
    auto box = emptyList();
    box->addItems({"a", "b"});
    // QOverload picks the int form of the overloaded signal.
    QSignalSpy indexes(box.get(), QOverload<int>::of(&QComboBox::currentIndexChanged));
    QSignalSpy choices(box.get(), &ComboBox::choiceChanged);
    box->clear();
    QCOMPARE(indexes.count(), 1); // Qt reports the -1 ...
    QCOMPARE(indexes.first().first().toInt(), -1);
    QCOMPARE(choices.count(), 0); // ... which is no choice
    QCOMPARE(box->currentIndex(), -1);
    QVERIFY(box->currentText().isEmpty());
}

// Entry 1 is current before clearing, and the refill's first entry must still be announced as a
// new choice.
void TestComboBox::refillAfterClearEmitsTheFirstEntryOnce()
{
    auto box = emptyList();
    box->addItems({"old1", "old2"});
    box->setCurrentIndex(1);
    QSignalSpy choices(box.get(), &ComboBox::choiceChanged);
    box->clear();
    box->addItems({"new1", "new2"});
    QCOMPARE(choices.count(), 1);
    QCOMPARE(choices.first().first().toString(), QStringLiteral("new1"));

    // A refill whose first entry has the same text as before is still a change of entry.
    choices.clear();
    box->clear();
    box->addItems({"new1"});
    QCOMPARE(choices.count(), 1);
}

void TestComboBox::onlyRealChangesEmitAChoice()
{
    auto box = emptyList();
    box->addItems({"a", "b", "c"});
    QSignalSpy choices(box.get(), &ComboBox::choiceChanged);
    box->setCurrentIndex(0); // already current
    QCOMPARE(choices.count(), 0);
    box->setCurrentIndex(2);
    // Setting the same index twice announces it only once.
    box->setCurrentIndex(2);
    QCOMPARE(choices.count(), 1);
    QCOMPARE(choices.first().first().toString(), QStringLiteral("c"));
    // Moving to no entry announces nothing.
    box->setCurrentIndex(-1);
    QCOMPARE(choices.count(), 1);
    box->setCurrentIndex(2); // back from none: a change again
    QCOMPARE(choices.count(), 2);
}

// Inserting at 0 moves the current entry from index 0 to 1. The entry itself is the same, so there
// is no choice.
void TestComboBox::insertingAboveTheCurrentEntryIsNoChange()
{
    auto box = emptyList();
    box->addItems({"b", "c"});
    QSignalSpy choices(box.get(), &ComboBox::choiceChanged);
    box->insertItem(0, "a");
    QCOMPARE(box->currentText(), QStringLiteral("b"));
    QCOMPARE(box->currentIndex(), 1);
    QCOMPARE(choices.count(), 0);
}

// The popup needs a shown window. Down, then Return in the list, picks b.
void TestComboBox::choosingFromThePopupWithTheKeyboardEmitsOnce()
{
    QWidget window;
    auto *box = new ComboBox(&window);
    box->setPlaceholderText("x");
    box->addItems({"a", "b", "c"});
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    QSignalSpy choices(box, &ComboBox::choiceChanged);
    QSignalSpy activated(box, QOverload<int>::of(&QComboBox::activated));
    box->showPopup();
    QTRY_VERIFY(box->view()->isVisible());
    QTest::keyClick(box->view(), Qt::Key_Down);
    QTest::keyClick(box->view(), Qt::Key_Return);
    QTRY_VERIFY(!box->view()->isVisible());
    QCOMPARE(box->currentText(), QStringLiteral("b"));
    // A keyboard choice raises activated once and choiceChanged once, not one of each per step.
    QCOMPARE(activated.count(), 1);
    QCOMPARE(choices.count(), 1);
    QCOMPARE(choices.first().first().toString(), QStringLiteral("b"));
}

void TestComboBox::popupPanelStaysOpaqueInsideATransparentPageArea()
{
    // The pages' scroll areas make everything inside them transparent and borderless.
    QScrollArea area;
    area.setWidgetResizable(true);
    area.setStyleSheet("QScrollArea, QScrollArea > QWidget > QWidget { border: none;"
                       " background: transparent; }"
                       "QScrollBar:vertical { width: 8px; background: #E5DDF8; }");
    auto *content = new QWidget;
    auto *box = new ComboBox(content);
    (new QVBoxLayout(content))->addWidget(box);
    area.setWidget(content);
    for (int i = 0; i < 40; ++i)
        box->addItem(QString("entry %1").arg(i));
    area.resize(400, 300);
    area.show();
    QVERIFY(QTest::qWaitForWindowExposed(&area));

    // The popup widget has a shadow margin around the panel, which is why samples and widths below
    // allow for OverlayShadow.
    box->showPopup();
    QWidget *popup = box->view()->parentWidget();
    QTRY_VERIFY(popup->isVisible());
    const QImage image = popup->grab().toImage();
    // Left padding of the panel, halfway down: the overlay background, fully opaque.
    const QColor sample = image.pixelColor(fluent::OverlayShadow + 2, image.height() / 2);
    // An opaque sample equal to the overlay token shows that the page's transparent rule did not
    // reach the panel.
    QCOMPARE(sample.alpha(), 255);
    QCOMPARE(sample.rgb(), fluent::tokens().overlayBackground.rgb());
    // The list's own scroll bar is not the page's tinted one.
    const QImage bar = box->view()->verticalScrollBar()->grab().toImage();
    // The list opens at its top, so two pixels above the bottom the sample falls on the bar's
    // track.
    QVERIFY(bar.pixelColor(bar.width() / 2, bar.height() - 2) != QColor("#E5DDF8"));
    box->hidePopup();
}

// The hint grows with the longest entry but never past the maximum width. A 200-character entry
// with a 350 maximum gives exactly 350.
void TestComboBox::sizeHintFitsLongestEntryWithinMaximumWidth()
{
    auto box = emptyList();
    box->addItems({"short", "a much longer entry than the first"});
    QVERIFY(box->sizeHint().width() >
            box->fontMetrics().horizontalAdvance("a much longer entry than the first"));
    QVERIFY(box->sizeHint().height() >= 32);

    box->addItem(QString(200, QLatin1Char('w')));
    box->setMaximumWidth(350);
    QCOMPARE(box->sizeHint().width(), 350);
    QVERIFY(box->minimumSizeHint().width() <= box->sizeHint().width());
}

void TestComboBox::wheelOverAClosedListChangesNothing()
{
    auto box = emptyList();
    box->addItems({"a", "b", "c"});
    QSignalSpy choices(box.get(), &ComboBox::choiceChanged);
    const QPointF at(box->width() / 2.0, box->height() / 2.0);
    // One notch of the wheel downward (-120) over the closed box.
    QWheelEvent wheel(at, box->mapToGlobal(at.toPoint()), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(box.get(), &wheel);
    QVERIFY(!wheel.isAccepted()); // left to the page around it
    // The current entry stays a, and no choice is announced.
    QCOMPARE(box->currentIndex(), 0);
    QCOMPARE(choices.count(), 0);
}

// The box is 120 pixels wide, too narrow for the long name, but the panel must fit that name.
void TestComboBox::popupIsWideEnoughForEntriesTheBoxElides()
{
    QWidget window;
    auto *box = new ComboBox(&window);
    const QString longName = "ClassIsland_app_windows_x64_full_folder.zip";
    box->addItems({"app.zip", longName});
    box->setGeometry(10, 10, 120, 32);
    window.resize(800, 300);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    box->showPopup();
    QWidget *popup = box->view()->parentWidget();
    QTRY_VERIFY(popup->isVisible());
    // Panel width is the popup's width less the shadow margin on both sides.
    const int panel = popup->width() - 2 * fluent::OverlayShadow;
    QVERIFY(panel > box->fontMetrics().horizontalAdvance(longName));
    // Left edges line up; the panel starts just below the box.
    QCOMPARE(popup->x() + fluent::OverlayShadow, box->mapToGlobal(QPoint(0, 0)).x());
    // The popup's top plus its shadow is the panel's top, which must lie below the box's bottom
    // edge.
    QVERIFY(popup->y() + fluent::OverlayShadow > box->mapToGlobal(QPoint(0, box->height())).y());
    box->hidePopup();
}

void TestComboBox::dragInAnOpenListScrollsItAndChoosesNothing()
{
    // The 26 folders of a download list, the box high enough for the list to open below.
    QWidget window;
    auto *box = new ComboBox(&window);
    for (char letter = 'A'; letter <= 'Z'; ++letter)
        box->addItem(QStringLiteral("%1:/Downloads").arg(QLatin1Char(letter)));
    box->setGeometry(10, 10, 200, 32);
    window.resize(400, 500);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QSignalSpy choices(box, &ComboBox::choiceChanged);

    box->showPopup();
    QTRY_VERIFY(box->view()->isVisible());
    QWidget *list = box->view()->viewport();
    QScrollBar *bar = box->view()->verticalScrollBar();
    // Twenty-six entries overflow the list, so it can scroll.
    QVERIFY(bar->maximum() > 0);
    // A finger and a dragging pointer both scroll it.
    QVERIFY(QScroller::hasScroller(box->view()) && QScroller::hasScroller(list));
    QScroller *scroller = QScroller::scroller(list);

    // A finger put on an entry and drawn along the list, as on a whiteboard, then lifted
    // over another entry.
    const auto drag = [list](const QPoint &from, const QPoint &by) {
        QTest::mousePress(list, Qt::LeftButton, {}, from);
        // Twelve moves 16 ms apart, each a twelfth of the way, with the left button held. For a
        // drag by (0, -180), each step is 15 pixels.
        for (int step = 1; step <= 12; ++step) {
            QTest::qWait(16);
            const QPoint at = from + by * step / 12;
            QMouseEvent move(QEvent::MouseMove, at, list->mapToGlobal(at), Qt::NoButton,
                             Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(list, &move);
        }
        QTest::mouseRelease(list, Qt::LeftButton, {}, from + by);
        QTest::qWait(50);
    };

    // Upwards: the list moves with the finger and chooses nothing.
    drag(QPoint(list->width() / 2, list->height() - 20), QPoint(0, -180));
    // The list moved off its top, and the popup is still open.
    QVERIFY(bar->value() > 0);
    QVERIFY(box->view()->isVisible());
    // Each drag must end with the scroller idle before the next one starts.
    QTRY_COMPARE(scroller->state(), QScroller::Inactive);

    // Pulled down against the top the list cannot move: still no choice.
    bar->setValue(0);
    // From near the top, 120 pixels down in steps of 10.
    drag(QPoint(list->width() / 2, 40), QPoint(0, 120));
    QCOMPARE(bar->value(), 0);
    QVERIFY(box->view()->isVisible());
    QCOMPARE(box->currentIndex(), 0);
    QCOMPARE(choices.count(), 0);
    QTRY_COMPARE(scroller->state(), QScroller::Inactive);

    // A tap, even one that drifts a little, chooses what it touches.
    const QPoint tap(list->width() / 2, 100);
    const QModelIndex entry = box->view()->indexAt(tap);
    // The row is above 0, so choosing it differs from the current entry and counts as a change.
    QVERIFY(entry.isValid() && entry.row() > 0);
    // Six pixels over twelve steps, half a pixel each: small enough to count as a tap.
    drag(tap, QPoint(0, 6));
    QTRY_VERIFY(!box->view()->isVisible());
    QCOMPARE(box->currentIndex(), entry.row());
    // One choice over all three gestures, since the two scrolling drags added none.
    QCOMPARE(choices.count(), 1);
}

QTEST_MAIN(TestComboBox)
#include "tst_combo_box.moc"
