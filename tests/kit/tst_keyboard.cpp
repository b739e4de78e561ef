// A keyboard user reaches and works every control of the kit: Enter and Space press its
// buttons, and a control that has keyboard focus shows it.

#include "kit/buttons.h"
#include "kit/combo_box.h"
#include "kit/navigation_item.h"
#include "kit/radio_button.h"
#include "kit/switch_button.h"

#include <QtTest>

#include <functional>

using WidgetMaker = std::function<QWidget *(QWidget *parent)>;
Q_DECLARE_METATYPE(WidgetMaker)

namespace {

void addButtonRows()
{
    QTest::newRow("push button") << WidgetMaker(
        [](QWidget *parent) { return new fluent::PushButton(QStringLiteral("下载"), parent); });
    QTest::newRow("accent button") << WidgetMaker([](QWidget *parent) {
        return new fluent::PrimaryPushButton(QStringLiteral("检查更新"), parent);
    });
    QTest::newRow("navigation item") << WidgetMaker([](QWidget *parent) {
        return new fluent::NavigationItem(QIcon(), QStringLiteral("主页"), parent);
    });
    QTest::newRow("switch") << WidgetMaker(
        [](QWidget *parent) { return new fluent::SwitchButton(parent); });
}

// A small window, shown and active, holding one control that has keyboard focus.
struct Stage
{
    explicit Stage(const WidgetMaker &make)
    {
        window.resize(300, 120);
        control = make(&window);
        control->move(40, 40);
        control->resize(control->sizeHint());
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        control->setFocus(Qt::TabFocusReason);
    }
    QWidget window;
    QWidget *control = nullptr;
};

} // namespace

class KeyboardTest : public QObject
{
    Q_OBJECT

private slots:
    void enterReturnAndSpacePressAButtonOnce_data()
    {
        QTest::addColumn<WidgetMaker>("make");
        addButtonRows();
    }
    void enterReturnAndSpacePressAButtonOnce()
    {
        QFETCH(WidgetMaker, make);
        Stage stage(make);
        auto *button = qobject_cast<QAbstractButton *>(stage.control);
        QVERIFY(button && button->hasFocus());
        QSignalSpy clicks(button, &QAbstractButton::clicked);

        QTest::keyClick(button, Qt::Key_Return);
        QCOMPARE(clicks.count(), 1);
        QTest::keyClick(button, Qt::Key_Enter, Qt::KeypadModifier);
        QCOMPARE(clicks.count(), 2);
        QTest::keyClick(button, Qt::Key_Space);
        QCOMPARE(clicks.count(), 3);

        // A held key repeats its press: still one click.
        QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QString(), true);
        QApplication::sendEvent(button, &repeat);
        QCOMPARE(clicks.count(), 3);
        // Ctrl+Enter is somebody's shortcut, not a press.
        QTest::keyClick(button, Qt::Key_Return, Qt::ControlModifier);
        QCOMPARE(clicks.count(), 3);
    }

    // Tab's focus is drawn: a focus stop that looks like every other state is invisible.
    void keyboardFocusIsDrawn_data()
    {
        QTest::addColumn<WidgetMaker>("make");
        addButtonRows();
        QTest::newRow("combo box") << WidgetMaker([](QWidget *parent) {
            auto *box = new fluent::ComboBox(parent);
            box->addItems({QStringLiteral("github"), QStringLiteral("github(ghfast)")});
            return box;
        });
        QTest::newRow("radio button") << WidgetMaker([](QWidget *parent) {
            return new fluent::RadioButton(QStringLiteral("深色"), parent);
        });
    }
    void keyboardFocusIsDrawn()
    {
        QFETCH(WidgetMaker, make);
        Stage stage(make);
        QVERIFY(stage.control->hasFocus());
        stage.window.setAttribute(Qt::WA_KeyboardFocusChange, false); // as after a click
        const QImage clicked = stage.control->grab().toImage();
        stage.window.setAttribute(Qt::WA_KeyboardFocusChange, true); // as after Tab
        const QImage tabbed = stage.control->grab().toImage();
        QVERIFY(tabbed != clicked);
        stage.control->clearFocus();
        QCOMPARE(stage.control->grab().toImage(), clicked);
    }
};

QTEST_MAIN(KeyboardTest)
#include "tst_keyboard.moc"
