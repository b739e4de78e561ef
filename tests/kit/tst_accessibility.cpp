// What a screen reader learns from the kit's controls: role, name, description and value,
// and an alert for every notice, which takes no focus.

#include "kit/accessibility.h"
#include "kit/buttons.h"
#include "kit/combo_box.h"
#include "kit/info_bar.h"
#include "kit/navigation_item.h"
#include "kit/progress_bar.h"
#include "kit/setting_cards.h"
#include "kit/teaching_tip.h"
#include "tests/support/test_config.h"

#include <QAccessible>
#include <QtTest>

#include <functional>

using korvane::test::TestConfig;

// Makes the control to ask about (inside parent) and returns it.
using WidgetMaker = std::function<QWidget *(QWidget *parent)>;
// Lets a maker function travel as a test data column, and the role enum needs the same to be one.
Q_DECLARE_METATYPE(WidgetMaker)
Q_DECLARE_METATYPE(QAccessible::Role)

namespace {

// One config serves every row. It is made on first use and kept until exit, since the cards are
// given its address and its items.
TestConfig &config()
{
    static TestConfig c;
    return c;
}

// A list with a placeholder and two tags. Filling an empty box makes its first entry current, so
// the list's value is v2.0.0.
QWidget *tagList(QWidget *parent)
{
    auto *box = new fluent::ComboBox(parent);
    box->setPlaceholderText(QStringLiteral("选择一个版本"));
    box->addItems({QStringLiteral("v2.0.0"), QStringLiteral("v1.9.3")});
    return box;
}

// The bar is always named, so the rows that use it test only value text and range.
QWidget *progressBar(QWidget *parent, int minimum, int maximum, int value)
{
    auto *bar = new fluent::ProgressBar(parent);
    bar->setRange(minimum, maximum);
    bar->setValue(value);
    bar->setAccessibleName(QStringLiteral("下载进度"));
    return bar;
}

// Every accessibility event the application raises, while the test runs.
QList<QPair<QObject *, QAccessible::Event>> &events()
{
    // Filled by recordEvent. The notice test clears it once its window is shown.
    static QList<QPair<QObject *, QAccessible::Event>> list;
    return list;
}

void recordEvent(QAccessibleEvent *event)
{
    events().append({event->object(), event->type()});
}

} // namespace

class AccessibilityTest : public QObject
{
    Q_OBJECT

private slots:
    // recordEvent takes the place of Qt's update handler for the whole run, and it is removed
    // after the last test.
    void initTestCase()
    {
        // As with a screen reader running, where the platform has accessibility.
        QAccessible::installUpdateHandler(recordEvent);
        QAccessible::setActive(true);
    }
    void cleanupTestCase() { QAccessible::installUpdateHandler(nullptr); }

    void controlsSayWhatTheyAre_data()
    {
        QTest::addColumn<WidgetMaker>("make");
        QTest::addColumn<QAccessible::Role>("role");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("value");

        // setAccessibleText sets the name and description, and the value is still the current
        // entry.
        QTest::newRow("list named for its purpose") << WidgetMaker([](QWidget *parent) {
            QWidget *box = tagList(parent);
            fluent::setAccessibleText(box, QStringLiteral("版本"),
                                      QStringLiteral("要下载的发布版本"));
            return box;
        }) << QAccessible::ComboBox << "版本"
                                                    << "要下载的发布版本"
                                                    << "v2.0.0";
        // Without a name a list still says something: its entry, as Qt does on Linux.
        QTest::newRow("list without a name")
            << WidgetMaker(tagList) << QAccessible::ComboBox << "v2.0.0" << QString() << "v2.0.0";
        // 53 of 0 to 1000 is 5.3 percent, read out as 5%: the value text is the whole percentage,
        // not the raw count.
        QTest::newRow("progress counted per mille")
            << WidgetMaker([](QWidget *parent) { return progressBar(parent, 0, 1000, 53); })
            << QAccessible::ProgressBar << "下载进度" << QString() << "5%";
        // 1000 of 1000 reads 100%.
        QTest::newRow("progress at its end")
            << WidgetMaker([](QWidget *parent) { return progressBar(parent, 0, 1000, 1000); })
            << QAccessible::ProgressBar << "下载进度" << QString() << "100%";
        // A range of 0 to 0 is a busy bar with no amount, so it has no value text.
        QTest::newRow("busy progress")
            << WidgetMaker([](QWidget *parent) { return progressBar(parent, 0, 0, 0); })
            << QAccessible::ProgressBar << "下载进度" << QString() << QString();
        QTest::newRow("push button") << WidgetMaker([](QWidget *parent) {
            return new fluent::PushButton(QStringLiteral("下载"), parent);
        }) << QAccessible::Button << "下载"
                                     << QString() << QString();
        QTest::newRow("navigation row") << WidgetMaker([](QWidget *parent) {
            return new fluent::NavigationItem(QIcon(), QStringLiteral("主页"), parent);
        }) << QAccessible::Button << "主页"
                                        << QString() << QString();
        // The header is what a screen reader meets. Its value names the option the config item
        // currently holds, here the second of the three.
        QTest::newRow("card that opens") << WidgetMaker([](QWidget *parent) {
            auto *card = new fluent::OptionsSettingCard(
                &config(), config().source, fluent::FluentIcon::Globe, QStringLiteral("更新镜像源"),
                QStringLiteral("下载更新的地址"),
                {QStringLiteral("直连"), QStringLiteral("镜像"), QStringLiteral("镜像 2")}, parent);
            return card->header();
        }) << QAccessible::Button << "更新镜像源"
                                         << "下载更新的地址"
                                         << "镜像";
        // The switch, not the card, carries the card's title and content as name and description,
        // and it reports itself as a check box.
        QTest::newRow("card that toggles") << WidgetMaker([](QWidget *parent) {
            auto *card = new fluent::SwitchSettingCard(
                fluent::FluentIcon::Transparent, QStringLiteral("启用亚克力效果"),
                QStringLiteral("窗口背景半透明"), &config(), config().flag, parent);
            return card->switchButton();
        }) << QAccessible::CheckBox << "启用亚克力效果"
                                           << "窗口背景半透明" << QString();
        // The button keeps its own text as its name and takes the card's content as its
        // description.
        QTest::newRow("card with a button") << WidgetMaker([](QWidget *parent) {
            auto *card = new fluent::PrimaryPushSettingCard(
                QStringLiteral("检查更新"), fluent::FluentIcon::Info, QStringLiteral("关于"),
                QStringLiteral("当前版本 1.3.1.0"), parent);
            return card->button();
        }) << QAccessible::Button << "检查更新"
                                            << "当前版本 1.3.1.0" << QString();
    }
    void controlsSayWhatTheyAre()
    {
        QFETCH(WidgetMaker, make);
        QFETCH(QAccessible::Role, role);
        QFETCH(QString, name);
        QFETCH(QString, description);
        QFETCH(QString, value);
        // Owns the control through its parent, so each row's widgets go with it.
        QWidget window;
        QWidget *control = make(&window);
        QAccessibleInterface *face = QAccessible::queryAccessibleInterface(control);
        QVERIFY(face);
        QCOMPARE(face->role(), role);
        QCOMPARE(face->text(QAccessible::Name), name);
        QCOMPARE(face->text(QAccessible::Description), description);
        QCOMPARE(face->text(QAccessible::Value), value);
    }

    // UI Automation reads a range from the value interface: 0 to 100, not per mille.
    void progressValueIsThePercentageShown()
    {
        QWidget window;
        // 537 per mille is 53.7 percent. The value interface reports it as 53, within a range of 0
        // to 100.
        QWidget *bar = progressBar(&window, 0, 1000, 537);
        QAccessibleValueInterface *range =
            QAccessible::queryAccessibleInterface(bar)->valueInterface();
        QVERIFY(range);
        QCOMPARE(range->currentValue().toInt(), 53);
        QCOMPARE(range->minimumValue().toInt(), 0);
        QCOMPARE(range->maximumValue().toInt(), 100);
    }

    // Pressing the header through its action interface opens the card, and the header's state
    // flips from collapsed to expanded. The card itself reports as a group.
    void cardOpensFromItsAccessibleAction()
    {
        QWidget window;
        // Four options on the scale item, with the card starting closed.
        auto *card = new fluent::OptionsSettingCard(
            &config(), config().scale, fluent::FluentIcon::Zoom, QStringLiteral("界面缩放"),
            QString(), {"100%", "125%", "150%", "使用系统设置"}, &window);
        QAccessibleInterface *header = QAccessible::queryAccessibleInterface(card->header());
        QVERIFY(header->state().collapsed && header->state().expandable);
        header->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QVERIFY(card->isExpanded());
        QVERIFY(header->state().expanded);
        QCOMPARE(QAccessible::queryAccessibleInterface(card)->role(), QAccessible::Grouping);
    }

    void noticesAlertAScreenReader_data()
    {
        QTest::addColumn<bool>("tip");
        QTest::newRow("teaching tip") << true;
        QTest::newRow("info bar") << false;
    }
    void noticesAlertAScreenReader()
    {
        QFETCH(bool, tip);
        QWidget window;
        // Shown at a fixed size with the button placed inside it, so the notice has a real target
        // and window to be placed against.
        window.resize(600, 400);
        auto *target = new fluent::PushButton(QStringLiteral("刷新"), &window);
        target->move(250, 300);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Showing the window raises events of its own, and clearing here leaves only what the
        // notice raises.
        events().clear();
        // Each announcement carries the notice widget, its title and its text, in that order.
        QSignalSpy announced(fluent::Announcements::instance(), &fluent::Announcements::announced);

        const QString title = QStringLiteral("刷新失败");
        const QString text = QStringLiteral("无法连接到 GitHub ✨");
        QWidget *notice = nullptr;
        if (tip)
            notice = fluent::TeachingTip::create(target, title, text, fluent::Severity::Error, true,
                                                 5000, fluent::TailPosition::Bottom, &window);
        else
            notice = fluent::InfoBar::error(title, text, Qt::Horizontal, true, 5000,
                                            fluent::InfoBarPosition::Top, &window);
        // Creating the notice announces it exactly once.
        QCOMPARE(announced.count(), 1);
        QCOMPARE(announced[0][0].value<QWidget *>(), notice);
        QCOMPARE(announced[0][1].toString(), title);
        QCOMPARE(announced[0][2].toString(), text);
        // Qt passes the alert on only where a platform has accessibility (not offscreen).
        if (QAccessible::isActive())
            QVERIFY(events().contains({notice, QAccessible::Alert}));
        // On any platform the notice reads as an alert message, with the title as its name and the
        // text as its description.
        QAccessibleInterface *face = QAccessible::queryAccessibleInterface(notice);
        QCOMPARE(face->role(), QAccessible::AlertMessage);
        QCOMPARE(face->text(QAccessible::Name), title);
        QCOMPARE(face->text(QAccessible::Description), text);
    }
};

// QTEST_MAIN makes a full application object, which widgets need.
QTEST_MAIN(AccessibilityTest)
#include "tst_accessibility.moc"
