/*
 * Exercises OptionsSettingCard, SwitchSettingCard and PrimaryPushSettingCard, the first two bound
 * to items of a TestConfig stored as JSON at a relative path. Tests that touch the file create a
 * WorkingDirectory first, optionally write the file, load it and build a card bound to one item.
 * They then act on the card with real mouse or key input and read back the item, the JSON on disk
 * through stored, and the spied signals. The option card is checked in both directions: a choice
 * made on it sets and saves the item, and a value set on the config elsewhere moves its checked
 * radio without reporting a choice.
 */
#include "kit/buttons.h"
#include "kit/setting_cards.h"
#include "tests/support/test_config.h"
#include "tests/support/working_dir.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QRadioButton>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QtTest>

using korvane::test::TestConfig;
using korvane::test::WorkingDirectory;

namespace {

// Relative path, passed as is to the WorkingDirectory file helpers and to TestConfig::load.
const QString path = QStringLiteral("./app/Settings/config.json");
// One label per option of the scale item, in the order the card shows its radios; index 3 is the
// choice stored as the string "Auto".
const QStringList scaleTexts = {QStringLiteral("100%"), QStringLiteral("125%"),
                                QStringLiteral("150%"), QStringLiteral("使用系统设置")};

QJsonValue stored(const QString &group, const QString &key)
{
    // Reads the file afresh on each call and looks up group, then key; a missing file, group or
    // key gives an undefined JSON value instead of an error.
    return QJsonDocument::fromJson(WorkingDirectory::readFile(path))
        .object()
        .value(group)
        .toObject()
        .value(key);
}

// Clicks whatever is drawn at pos of the card, as the pointer would.
void clickAt(QWidget *card, const QPoint &pos)
{
    // Falls back to the card itself when no child is drawn at pos, and converts pos into that
    // widget's coordinates before clicking.
    QWidget *under = card->childAt(pos);
    if (!under)
        under = card;
    QTest::mouseClick(under, Qt::LeftButton, {}, under->mapFrom(card, pos));
}

// A page column holding one card, as the settings page lays them out.
struct Column
{
    // Puts the card at the top of a 600 by 500 window with a stretch below it, leaving room for
    // the card to grow when opened.
    explicit Column(QWidget *card)
    {
        auto *layout = new QVBoxLayout(&window);
        layout->addWidget(card);
        layout->addStretch(1);
        window.resize(600, 500);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
    }
    QWidget window;
};

int checkedIndex(const fluent::OptionsSettingCard &card)
{
    // Index of the first checked radio, or -1 when none is checked.
    const QList<QRadioButton *> radios = card.radioButtons();
    for (int i = 0; i < radios.size(); ++i) {
        if (radios.at(i)->isChecked())
            return i;
    }
    return -1;
}

} // namespace

class SettingCardsTest : public QObject
{
    Q_OBJECT

private slots:
    void optionCardShowsCurrentValue_data();
    void optionCardShowsCurrentValue();
    void choosingARadioSetsTheItemAndSavesTheFile();
    void optionCardFollowsChangesMadeElsewhere();
    void headerClickTogglesTheChoices();
    void switchCardTogglesItsItem();
    void disabledSwitchCardCannotBeToggled();
    void pushCardReemitsClicks();
};

void SettingCardsTest::optionCardShowsCurrentValue_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("checked");
    // No file: the item's default selects the last option.
    QTest::newRow("default") << QByteArray() << 3;
    // A stored 1.25 selects the second option.
    QTest::newRow("stored 1.25") << QByteArray(R"({"Window": {"DpiScale": 1.25}})") << 1;
    // A stored 1.0 still matches the first option, "100%".
    QTest::newRow("stored 1 as 1.0") << QByteArray(R"({"Window": {"DpiScale": 1.0}})") << 0;
}

void SettingCardsTest::optionCardShowsCurrentValue()
{
    QFETCH(QByteArray, file);
    QFETCH(int, checked);
    WorkingDirectory dir;
    // A null array means nothing is written, so the config loads without a file.
    if (!file.isNull())
        WorkingDirectory::writeFile(path, file);
    TestConfig config;
    config.load(path);

    fluent::OptionsSettingCard card(&config, config.scale, fluent::FluentIcon::Zoom,
                                    QStringLiteral("界面缩放"),
                                    QStringLiteral("更改界面和字体的大小"), scaleTexts);
    QCOMPARE(card.radioButtons().size(), scaleTexts.size());
    for (int i = 0; i < scaleTexts.size(); ++i)
        QCOMPARE(card.radioButtons().at(i)->text(), scaleTexts.at(i));
    QCOMPARE(checkedIndex(card), checked);
    QCOMPARE(card.currentText(), scaleTexts.at(checked));
    QVERIFY(!card.isExpanded());
    // The closed card must be at least 68 px tall by one of its two size hints.
    QVERIFY(card.minimumSizeHint().height() >= 68 || card.sizeHint().height() >= 68);
}

void SettingCardsTest::choosingARadioSetsTheItemAndSavesTheFile()
{
    WorkingDirectory dir;
    TestConfig config;
    config.load(path);
    auto *card = new fluent::OptionsSettingCard(&config, config.scale, fluent::FluentIcon::Zoom,
                                                QStringLiteral("界面缩放"), QString(), scaleTexts);
    Column column(card);
    // The radios may take several events to appear once the card opens, hence the polled wait for
    // a visible radio with a height.
    card->setExpanded(true);
    QRadioButton *radio125 = card->radioButtons().at(1);
    QTRY_VERIFY(radio125->isVisible() && radio125->height() > 0);
    QSignalSpy changed(card, &fluent::OptionsSettingCard::optionChanged);
    // Changing the scale also asks for a restart, once per real change.
    QSignalSpy restart(&config, &fluent::ConfigBase::restartRequired);

    QTest::mouseClick(radio125, Qt::LeftButton);

    // The click updates the item and the file at once: the JSON is read right after, without
    // waiting.
    QCOMPARE(config.scale->value(), QVariant(1.25));
    QCOMPARE(stored("Window", "DpiScale"), QJsonValue(1.25));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(0), QVariant(1.25));
    QCOMPARE(restart.count(), 1);
    QCOMPARE(checkedIndex(*card), 1);
    QCOMPARE(card->currentText(), QStringLiteral("125%"));

    // Choosing the current one again stores and signals nothing.
    QTest::mouseClick(radio125, Qt::LeftButton);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(restart.count(), 1);

    // click() bypasses the pointer; the last option is stored as the string "Auto" instead of a
    // number.
    card->radioButtons().at(3)->click();
    QCOMPARE(stored("Window", "DpiScale"), QJsonValue(QStringLiteral("Auto")));
    QCOMPARE(changed.count(), 2);
}

void SettingCardsTest::optionCardFollowsChangesMadeElsewhere()
{
    WorkingDirectory dir;
    TestConfig config;
    config.load(path);
    fluent::OptionsSettingCard card(&config, config.scale, fluent::FluentIcon::Zoom,
                                    QStringLiteral("界面缩放"), QString(), scaleTexts);
    QSignalSpy changed(&card, &fluent::OptionsSettingCard::optionChanged);

    // Sets the item directly on the config, as other code would.
    config.set(config.scale, 1.5);

    QCOMPARE(checkedIndex(card), 2);
    QCOMPARE(card.currentText(), QStringLiteral("150%"));
    QCOMPARE(changed.count(), 0); // not the card's own choice
}

void SettingCardsTest::headerClickTogglesTheChoices()
{
    WorkingDirectory dir;
    TestConfig config;
    auto *card = new fluent::OptionsSettingCard(&config, config.scale, fluent::FluentIcon::Zoom,
                                                QStringLiteral("界面缩放"), QString(), scaleTexts);
    Column column(card);
    // Height while closed, used both for the click row and for the final closing check.
    const int closedHeight = card->height();
    QVERIFY(closedHeight >= 68);
    QVERIFY(!card->radioButtons().first()->isVisible());

    // On the title, then on the chevron at the right.
    clickAt(card, QPoint(80, closedHeight / 2));
    QVERIFY(card->isExpanded());
    // Polled until the last radio's bottom lies inside its parent, meaning the card has grown far
    // enough to show it.
    QTRY_VERIFY(card->radioButtons().last()->geometry().bottom() <
                card->radioButtons().last()->parentWidget()->height());
    QVERIFY(card->radioButtons().last()->isVisible());
    // The choices stand indented under the title.
    const QRadioButton *first = card->radioButtons().first();
    // The first radio sits at least 48 px in from the card's left edge and below the closed
    // header.
    QVERIFY(first->mapTo(card, QPoint(0, 0)).x() >= 48);
    QVERIFY(first->mapTo(card, QPoint(0, 0)).y() >= closedHeight);

    // 30 px in from the right edge on the header row closes the card, and its height must return
    // exactly to the closed value.
    clickAt(card, QPoint(card->width() - 30, closedHeight / 2));
    QVERIFY(!card->isExpanded());
    QTRY_COMPARE(card->height(), closedHeight);
    QTRY_VERIFY(!card->radioButtons().first()->isVisible());
}

void SettingCardsTest::switchCardTogglesItsItem()
{
    WorkingDirectory dir;
    TestConfig config;
    config.load(path);
    fluent::SwitchSettingCard card(fluent::FluentIcon::Transparent,
                                   QStringLiteral("启用亚克力效果"), QString(), &config,
                                   config.flag);
    card.show();
    QVERIFY(QTest::qWaitForWindowExposed(&card));
    fluent::SwitchButton *toggle = card.switchButton();
    // The flag item starts unchecked.
    QVERIFY(!toggle->isChecked());
    QSignalSpy checked(&card, &fluent::SwitchSettingCard::checkedChanged);

    // Each click sets the item and saves it, so the file already holds the new value.
    QTest::mouseClick(toggle, Qt::LeftButton);
    QCOMPARE(config.flag->value(), QVariant(true));
    QCOMPARE(stored("Window", "Flag"), QJsonValue(true));
    QCOMPARE(checked.count(), 1);

    QTest::mouseClick(toggle, Qt::LeftButton);
    QCOMPARE(config.flag->value(), QVariant(false));
    QCOMPARE(stored("Window", "Flag"), QJsonValue(false));

    config.set(config.flag, true); // from elsewhere
    // The switch follows a change made on the config.
    QVERIFY(toggle->isChecked());
}

void SettingCardsTest::disabledSwitchCardCannotBeToggled()
{
    WorkingDirectory dir;
    TestConfig config;
    config.load(path);
    fluent::SwitchSettingCard card(fluent::FluentIcon::Transparent,
                                   QStringLiteral("启用亚克力效果"), QStringLiteral("说明"),
                                   &config, config.flag);
    card.show();
    QVERIFY(QTest::qWaitForWindowExposed(&card));
    card.setEnabled(false);
    // Disabling the card disables its switch as well.
    QVERIFY(!card.switchButton()->isEnabled());

    // Neither a click nor Space may toggle a disabled switch.
    QTest::mouseClick(card.switchButton(), Qt::LeftButton);
    QTest::keyClick(card.switchButton(), Qt::Key_Space);

    QVERIFY(!card.switchButton()->isChecked());
    QCOMPARE(config.flag->value(), QVariant(false));
    // Nothing changed, so the config file was never written.
    QVERIFY(!QFile::exists(path));
}

void SettingCardsTest::pushCardReemitsClicks()
{
    fluent::PrimaryPushSettingCard card(QStringLiteral("检查更新"), fluent::FluentIcon::Info,
                                        QStringLiteral("关于"), QStringLiteral("当前版本 0"));
    card.show();
    QVERIFY(QTest::qWaitForWindowExposed(&card));
    // The card passes on each click of its button as its own clicked signal.
    QSignalSpy clicked(&card, &fluent::PrimaryPushSettingCard::clicked);
    QCOMPARE(card.button()->text(), QStringLiteral("检查更新"));

    QTest::mouseClick(card.button(), Qt::LeftButton);
    QTest::mouseClick(card.button(), Qt::LeftButton);
    QCOMPARE(clicked.count(), 2);
    QTest::mouseClick(&card, Qt::LeftButton); // the card itself is not the button
    QCOMPARE(clicked.count(), 2);
}

QTEST_MAIN(SettingCardsTest)
#include "tst_setting_cards.moc"
