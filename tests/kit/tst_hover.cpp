// Every control of the kit shows the pointer over it: its look changes as the pointer
// enters and goes back when it leaves.

#include "kit/buttons.h"
#include "kit/close_button.h"
#include "kit/combo_box.h"
#include "kit/navigation_item.h"
#include "kit/radio_button.h"
#include "kit/switch_button.h"
#include "tests/support/paint_counter.h"

#include <QtTest>

#include <functional>
#include <memory>

using korvane::test::PaintCounter;

using WidgetMaker = std::function<QWidget *(QWidget *parent)>;
// Registers the maker type so a std::function can be stored in a test data column.
Q_DECLARE_METATYPE(WidgetMaker)

class HoverTest : public QObject
{
    Q_OBJECT

private slots:
    // One row per kind of control; each maker builds its control as a child of the window it is
    // given.
    void controlRepaintsAsThePointerEntersAndLeaves_data()
    {
        QTest::addColumn<WidgetMaker>("make");
        QTest::newRow("push button") << WidgetMaker(
            [](QWidget *parent) { return new fluent::PushButton(QStringLiteral("下载"), parent); });
        QTest::newRow("combo box") << WidgetMaker([](QWidget *parent) {
            auto *box = new fluent::ComboBox(parent);
            box->addItems({QStringLiteral("github"), QStringLiteral("github(ghfast)")});
            return box;
        });
        QTest::newRow("navigation item") << WidgetMaker([](QWidget *parent) {
            return new fluent::NavigationItem(QIcon(), QStringLiteral("主页"), parent);
        });
        QTest::newRow("close button") << WidgetMaker(
            [](QWidget *parent) { return new fluent::CloseButton(QSize(38, 38), parent); });
        QTest::newRow("radio button") << WidgetMaker([](QWidget *parent) {
            return new fluent::RadioButton(QStringLiteral("深色"), parent);
        });
        QTest::newRow("switch") << WidgetMaker(
            [](QWidget *parent) { return new fluent::SwitchButton(parent); });
    }

    void controlRepaintsAsThePointerEntersAndLeaves()
    {
        QFETCH(WidgetMaker, make);
        QWidget window;
        window.resize(300, 120);
        QWidget *control = make(&window);
        control->move(40, 40);
        // The control has no layout to size it, so it is given its own size hint.
        control->resize(control->sizeHint());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Parks the pointer away from the control and waits briefly before taking the resting
        // image that both checks compare against.
        QTest::mouseMove(&window, QPoint(5, 5));
        QTest::qWait(50);
        const QImage away = control->grab().toImage();
        PaintCounter counter;
        // Installed only after the resting image is grabbed, so the paint count covers the hover
        // alone.
        control->installEventFilter(&counter);

        // Entering repaints it, in a look of its own.
        QTest::mouseMove(control, control->rect().center());
        // QTRY_ polls until the synthetic move is delivered before checking the hover state and
        // the repaint.
        QTRY_VERIFY(control->underMouse());
        QTRY_VERIFY(counter.paints > 0);
        QVERIFY(control->grab().toImage() != away);

        // Leaving repaints it as it was.
        const int before = counter.paints;
        QTest::mouseMove(&window, QPoint(5, 5));
        QTRY_VERIFY(!control->underMouse());
        QTRY_VERIFY(counter.paints > before);
        // The image must match the resting one pixel for pixel, not merely differ from the hovered
        // one.
        QCOMPARE(control->grab().toImage(), away);
    }
};

QTEST_MAIN(HoverTest)
#include "tst_hover.moc"
