/*
 * Drives the settings page the way a user would, with a fresh working directory for every test.
 * init writes the first-start configuration, starts capturing the log and shows a 900×700 page;
 * cleanup undoes these steps and restores the global theme and high-contrast state. Most tests
 * click a card's choice or button, then check three results: the value in cfg, the JSON saved to
 * the config file, and the info bars and log lines the click produced. The remaining tests read
 * each control through its accessibility interface, walk the page with Tab, and sample scroll-bar
 * pixels under each theme.
 */
#include "app/common/config.h"
#include "app/common/school_share.h"
#include "app/common/settings_store.h"
#include "app/view/setting_widget.h"
#include "kit/buttons.h"
#include "kit/info_bar.h"
#include "kit/setting_cards.h"
#include "kit/theme.h"
#include "tests/support/working_dir.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QDir>
#include <QFile>
#include <QLayout>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QtTest>

#include <functional>

using namespace korvane;
using korvane::test::LogCapture;
using korvane::test::WorkingDirectory;

// Picks one control of the page.
using ControlOf = std::function<QWidget *(setting_Widget *page)>;
// Registers the selector type so data-driven rows can carry it in a QTest column. The `_data`
// function runs before init, so a row cannot hold a widget pointer; it holds a function that finds
// the control on the live page.
Q_DECLARE_METATYPE(ControlOf)
Q_DECLARE_METATYPE(QAccessible::Role)

namespace {

// Returns the card's radio-button labels in the order radioButtons() gives them, so comparing
// against a list checks both which choices exist and their order.
QStringList texts(const fluent::OptionsSettingCard *card)
{
    QStringList out;
    for (const QRadioButton *button : card->radioButtons())
        out << button->text();
    return out;
}

// findChildren searches all descendants, so a bar shown anywhere under the page is counted; an
// empty list means the action raised no notice.
QList<fluent::InfoBar *> bars(const QWidget *page)
{
    return page->findChildren<fluent::InfoBar *>();
}

// Reads the config back from the file on disk rather than from cfg, so a passing check proves the
// change was written out and not only held in memory.
Json storedConfig()
{
    return parseJson(WorkingDirectory::readFile(configPath()));
}

} // namespace

class SettingPageTest : public QObject
{
    Q_OBJECT

private slots:
    // QtTest calls init before, and cleanup after, every test function and every data row, so each
    // row gets a new page.
    void init()
    {
        // The directory is made before configure() writes its first-start settings, and cleanup
        // releases it only after the page and log capture are gone.
        m_dir = std::make_unique<WorkingDirectory>();
        configure(); // records Update/version as the number 0 on this first start
        // The capture starts before the page is built, so any line logged during construction is
        // also recorded.
        m_log = std::make_unique<LogCapture>();
        m_page = std::make_unique<setting_Widget>();
        // The tab-order and scroll-bar tests resize this to a shorter height so that later cards
        // fall below the visible area.
        m_page->resize(900, 700);
        m_page->show();
    }
    void cleanup()
    {
        // Teardown runs in the reverse of init's order: page first, then the log capture, and the
        // working directory last.
        m_page.reset();
        m_log.reset();
        // Theme and high contrast are process-wide, so they are put back here. Otherwise a dark or
        // high-contrast test would leak into the next test, whose precondition expects a non-dark
        // start.
        fluent::forceHighContrast(std::nullopt);
        fluent::setTheme(fluent::Theme::Light);
        m_dir.reset();
    }

    void cardsOfferTheirChoicesInOrder()
    {
        // Each card's labels must match in count and in order, not just as a set.
        QCOMPARE(texts(m_page->themeCard), QStringList({"浅色", "深色", "跟随系统设置"}));
        QCOMPARE(texts(m_page->zoomCard),
                 QStringList({"100%", "125%", "150%", "175%", "200%", "使用系统设置"}));
        QCOMPARE(texts(m_page->updatemannerCard), QStringList({"稳定通道", "测试通道"}));
        QCOMPARE(texts(m_page->updatesourceCard),
                 QStringList({"github", "github(ghproxy)-已被墙", "github(ghp)-已被墙",
                              "github(ghgo)-已被墙", "github(ghfast)", "github(gh-proxy)"}));
        // The mirror card is built with empty content text, unlike the other cards, which have a
        // description line.
        QCOMPARE(m_page->updatesourceCard->content(), QString());
        // First-start defaults, counted from zero: theme index 2 (follow system), zoom index 5
        // (system setting), mirror index 4 (the fifth label, "github(ghfast)").
        QVERIFY(m_page->themeCard->radioButtons().at(2)->isChecked()); // follows the system
        QVERIFY(m_page->zoomCard->radioButtons().at(5)->isChecked());
        QVERIFY(m_page->updatesourceCard->radioButtons().at(4)->isChecked());
        // The acrylic switch card is enabled only when isWin11() holds, so this result differs
        // between hosts.
        QCOMPARE(m_page->micaCard->isEnabled(), isWin11());
        // The version line ends in "0" because init's configure() recorded Update/version as the
        // number 0.
        QVERIFY(m_page->aboutupdateCard->content().endsWith(QStringLiteral("0")));
        QCOMPARE(m_page->aboutupdateCard->button()->text(), QStringLiteral("检查更新"));
    }

    void schoolShareIsShownOnlyWhenSetAndOffersNoChoice()
    {
        // With no share configured, the page builds no card at all, leaving a null pointer rather
        // than a hidden card.
        QCOMPARE(m_page->schoolShareCard, nullptr);
        SchoolShare share;
        share.folder = QStringLiteral("//server/korvane");
        share.setBy = QStringLiteral("KORVANE_SHARE");
        share.maxAgeMinutes = 15;
        // The share is set before a separate page is constructed, because the card is decided at
        // construction. It is cleared right after, so the process-wide current share does not
        // reach later tests.
        SchoolShare::setCurrent(share);
        setting_Widget page;
        SchoolShare::setCurrent(SchoolShare());

        QVERIFY(page.schoolShareCard);
        QCOMPARE(page.schoolShareCard->title(), QStringLiteral("学校共享文件夹"));
        // The content is the folder in native separators, then who set it, then the minutes from
        // maxAgeMinutes (15 here).
        QCOMPARE(page.schoolShareCard->content(),
                 QDir::toNativeSeparators(share.folder) +
                     QStringLiteral(" · 由 KORVANE_SHARE 设置 · 共享的版本列表 15 分钟内有效"));
        // Between the update mirror and the version, with nothing to press or type.
        auto *column = page.schoolShareCard->parentWidget()->layout();
        // The card must sit directly after the mirror card in the same column layout.
        QCOMPARE(column->indexOf(page.schoolShareCard), column->indexOf(page.updatesourceCard) + 1);
        // The card is read-only: it has no buttons and takes no focus, so Tab skips over it.
        QVERIFY(page.schoolShareCard->findChildren<QAbstractButton *>().isEmpty());
        QCOMPARE(page.schoolShareCard->focusPolicy(), Qt::NoFocus);
    }

    void zoomChangeIsStoredAndAnnouncedForTheNextStart()
    {
        // Index 1 is the "125%" choice.
        m_page->zoomCard->radioButtons().at(1)->click();
        QCOMPARE(cfg->dpiScale->value().toDouble(), 1.25);
        // The value is saved as a JSON number under Window/DpiScale.
        QCOMPARE(storedConfig()["Window"]["DpiScale"], Json(1.25));
        const QList<fluent::InfoBar *> shown = bars(m_page.get());
        // Exactly one bar appears: a success notice lasting 1500 ms saying the change applies
        // after restart. The empty log shows a zoom change writes no log line.
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0]->title(), QStringLiteral("更新成功"));
        QCOMPARE(shown[0]->content(), QStringLiteral("设置在重启后生效"));
        QCOMPARE(shown[0]->severity(), fluent::Severity::Success);
        QCOMPARE(shown[0]->duration(), 1500);
        QVERIFY(m_log->lines().isEmpty());
    }

    void darkThemeAppliesAtOnceWithoutNotice()
    {
        // Precondition: the page does not start dark unless the theme is Auto and the system
        // itself is dark.
        QVERIFY(!fluent::isDarkTheme() || fluent::theme() == fluent::Theme::Auto);
        // Index 1 is the dark choice; it takes effect immediately and is saved as the string
        // "Dark".
        m_page->themeCard->radioButtons().at(1)->click();
        QVERIFY(fluent::isDarkTheme());
        QCOMPARE(fluent::theme(), fluent::Theme::Dark);
        QCOMPARE(storedConfig()["Personalize"]["ThemeMode"], Json("Dark"));
        // Because the theme applies at once, no restart notice is shown, unlike a zoom change.
        QVERIFY(bars(m_page.get()).isEmpty());
    }

    void mirrorChoiceIsStored()
    {
        // The last mirror choice is saved as exactly its button label.
        m_page->updatesourceCard->radioButtons().last()->click();
        QCOMPARE(storedConfig()["Update"]["source"], Json("github(gh-proxy)"));
    }

    void checkForUpdatesReportsTheRecordedVersion_data()
    {
        QTest::addColumn<QByteArray>("version");
        QTest::addColumn<QString>("shown");
        // The stored version may be a JSON string or the number 0 that configure() writes; both
        // must appear as plain text, without quotes.
        QTest::newRow("text") << QByteArray("\"1.3.1.0\"") << "1.3.1.0";
        QTest::newRow("number zero") << QByteArray("0") << "0";
    }
    void checkForUpdatesReportsTheRecordedVersion()
    {
        QFETCH(QByteArray, version);
        QFETCH(QString, shown);
        // The settings file is replaced after the page was built, so passing proves the button
        // reads the version when clicked, not when the page was constructed.
        WorkingDirectory::writeFile(settingsPath(), "{\"Update\": {\"version\": " + version + "}}");
        m_page->aboutupdateCard->button()->click();
        const QString text =
            QStringLiteral("当前版本读取成功, 当前版本号为: %1, 当前版已暂停自动更新服务(功能), "
                           "请前往 Korvane 关于页 下载最新版本 ✨")
                .arg(shown);
        // Exactly one log line, with the "INFO | " prefix and the same text the bar shows.
        QCOMPARE(m_log->entries(), QStringList({"INFO | " + text}));
        const QList<fluent::InfoBar *> shownBars = bars(m_page.get());
        QCOMPARE(shownBars.size(), 1);
        QCOMPARE(shownBars[0]->severity(), fluent::Severity::Success);
        QCOMPARE(shownBars[0]->title(), QStringLiteral("当前版本读取成功"));
        QCOMPARE(shownBars[0]->content(), text);
        // Success notices appear at the top and stay for 20000 ms.
        QCOMPARE(shownBars[0]->position(), fluent::InfoBarPosition::Top);
        QCOMPARE(shownBars[0]->duration(), 20000);
    }

    void checkForUpdatesWithoutARecordedVersionShowsTheError_data()
    {
        // An empty cell is the row where the file is deleted and nothing is written back.
        QTest::addColumn<QByteArray>("settings"); // empty: the file is removed
        QTest::newRow("file removed") << QByteArray();
        // The version sits at the top level instead of under Update, so it does not count as
        // recorded.
        QTest::newRow("section gone") << QByteArray(R"({"version": "1.3.1.0"})");
        QTest::newRow("member gone") << QByteArray(R"({"Update": {}})");
    }
    void checkForUpdatesWithoutARecordedVersionShowsTheError()
    {
        QFETCH(QByteArray, settings);
        // The file is always deleted first, so the empty row leaves no settings file, and the
        // other rows replace it whole.
        QFile::remove(settingsPath());
        if (!settings.isEmpty())
            WorkingDirectory::writeFile(settingsPath(), settings);
        m_page->aboutupdateCard->button()->click();
        const QString text =
            QStringLiteral("无法读取当前版本号, 当前版已暂停自动更新服务(功能), 请前往 Korvane "
                           "关于页 下载最新版本 ✨");
        // Two ERROR lines are logged: the full message, then a shorter one pointing to the log
        // file. Only one bar appears.
        QCOMPARE(
            m_log->entries(),
            QStringList({"ERROR | " + text, "ERROR | 无法读取当前版本号, 详情请查看日志文件 ✨"}));
        const QList<fluent::InfoBar *> shownBars = bars(m_page.get());
        QCOMPARE(shownBars.size(), 1);
        QCOMPARE(shownBars[0]->severity(), fluent::Severity::Error);
        QCOMPARE(shownBars[0]->title(), QStringLiteral("无法读取当前版本号"));
        QCOMPARE(shownBars[0]->content(), text);
        // The error bar appears at the bottom right rather than the top, and also lasts 20000 ms.
        QCOMPARE(shownBars[0]->position(), fluent::InfoBarPosition::BottomRight);
        QCOMPARE(shownBars[0]->duration(), 20000);
    }

    void screenReaderHearsEveryControl_data()
    {
        QTest::addColumn<ControlOf>("control");
        QTest::addColumn<QAccessible::Role>("role");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("value");
        // Takes a pointer to an options-card member, so one helper builds the header selector for
        // every options card; the member is read from the page only when the test runs.
        const auto header = [](fluent::OptionsSettingCard *setting_Widget::*card) {
            return ControlOf([card](setting_Widget *page) { return (page->*card)->header(); });
        };
        // An options card's header reads as a button: its title is the name, its description the
        // description, and the current choice's label the value.
        QTest::newRow("theme") << header(&setting_Widget::themeCard) << QAccessible::Button
                               << "应用主题"
                               << "调整你的应用外观"
                               << "跟随系统设置";
        // A single choice exposes only its label, with empty description and value.
        QTest::newRow("a theme choice") << ControlOf([](setting_Widget *page) -> QWidget * {
            return page->themeCard->radioButtons().at(1);
        }) << QAccessible::RadioButton << "深色"
                                        << QString() << QString();
        QTest::newRow("zoom") << header(&setting_Widget::zoomCard) << QAccessible::Button
                              << "界面缩放"
                              << "更改界面和字体的大小"
                              << "使用系统设置";
        QTest::newRow("acrylic") << ControlOf([](setting_Widget *page) -> QWidget * {
            return page->micaCard->switchButton();
        }) << QAccessible::CheckBox
                                 << "启用亚克力效果"
                                 << "亚克力效果的视觉体验更好，但是可能导致窗口卡顿" << QString();
        QTest::newRow("update channel")
            << header(&setting_Widget::updatemannerCard) << QAccessible::Button << "更新通道"
            << "控制应用的更新目标版本"
            << "稳定通道";
        // The mirror card has no description, matching its empty content; its value is the default
        // mirror label.
        QTest::newRow("update mirror")
            << header(&setting_Widget::updatesourceCard) << QAccessible::Button << "更新镜像源"
            << QString() << "github(ghfast)";
        // The check-for-updates button takes setting_Widget::versionLine() as its description.
        QTest::newRow("check for updates") << ControlOf([](setting_Widget *page) -> QWidget * {
            return page->aboutupdateCard->button();
        }) << QAccessible::Button << "检查更新"
                                           << setting_Widget::versionLine() << QString();
    }
    void screenReaderHearsEveryControl()
    {
        QFETCH(ControlOf, control);
        QFETCH(QAccessible::Role, role);
        QFETCH(QString, name);
        QFETCH(QString, description);
        QFETCH(QString, value);
        // The selector runs against this test's page, which is built in init; the QVERIFY stops
        // the test before a null interface is used.
        QAccessibleInterface *face = QAccessible::queryAccessibleInterface(control(m_page.get()));
        QVERIFY(face);
        QCOMPARE(face->role(), role);
        QCOMPARE(face->text(QAccessible::Name), name);
        QCOMPARE(face->text(QAccessible::Description), description);
        QCOMPARE(face->text(QAccessible::Value), value);
    }

    // Tab goes down the column as it is drawn, stops only where it shows, and brings each
    // stop into view; the scroll area itself is no stop.
    void tabWalksTheCardsTopToBottomAndShowsEveryStop()
    {
        // At 420 pixels tall, the last cards start below the visible area, so each stop must be
        // scrolled into view.
        m_page->resize(900, 420); // the last cards below the fold
        m_page->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_page.get()));
        // The zoom card is expanded first, and the walk waits until its last choice has height and
        // the opening animation has run. This keeps card positions from shifting during the walk.
        m_page->zoomCard->setExpanded(true);
        QTRY_VERIFY(m_page->zoomCard->radioButtons().last()->height() > 0);
        QTest::qWait(400); // the card has finished opening

        // The choices are one stop, on the current one (the arrow keys move among them).
        QList<QWidget *> expected = {m_page->themeCard->header(), m_page->zoomCard->header(),
                                     m_page->zoomCard->radioButtons().last()};
        // The acrylic switch is a stop only when its card is enabled, which depends on isWin11().
        if (m_page->micaCard->isEnabled())
            expected << m_page->micaCard->switchButton();
        expected << m_page->updatemannerCard->header() << m_page->updatesourceCard->header()
                 << m_page->aboutupdateCard->button();

        const auto *area = m_page->findChild<QScrollArea *>();
        // Focus starts at the first expected stop with a tab reason; each later stop comes from a
        // real Tab key press.
        expected.first()->setFocus(Qt::TabFocusReason);
        QList<QWidget *> visited;
        int lastTop = -1;
        // The loop ends after as many stops as expected; an extra or skipped stop shows in the
        // final comparison.
        while (visited.size() < expected.size()) {
            QWidget *focus = QApplication::focusWidget();
            QVERIFY(focus && m_page->isAncestorOf(focus));
            visited << focus;
            // The focused widget's rectangle is mapped into viewport coordinates and must fit
            // wholly inside the visible viewport.
            const QRect inView(focus->mapTo(area->viewport(), QPoint(0, 0)), focus->size());
            QVERIFY2(area->viewport()->rect().contains(inView), focus->metaObject()->className());
            // The top edge in the column widget's coordinates must rise strictly with each stop,
            // proving top-to-bottom order with no repeats.
            const int top = focus->mapTo(area->widget(), QPoint(0, 0)).y(); // in the column
            QVERIFY(top > lastTop);
            lastTop = top;

            // Grabs the widget with keyboard-focus drawing off, then on; the two images must
            // differ, so every stop shows a visible focus mark when reached by keyboard.
            m_page->setAttribute(Qt::WA_KeyboardFocusChange, false);
            const QImage clicked = focus->grab().toImage();
            m_page->setAttribute(Qt::WA_KeyboardFocusChange, true);
            QVERIFY2(focus->grab().toImage() != clicked, focus->metaObject()->className());
            QTest::keyClick(focus, Qt::Key_Tab);
        }
        QCOMPARE(visited, expected);
    }

    void scrollBarTrackFollowsTheTheme_data()
    {
        QTest::addColumn<fluent::Theme>("theme");
        QTest::addColumn<bool>("highContrast");
        QTest::addColumn<QColor>("track");
        // The expected pixel colour of the track behind the handle in the light and dark themes.
        QTest::newRow("light") << fluent::Theme::Light << false << QColor(0xE5, 0xDD, 0xF8);
        QTest::newRow("dark") << fluent::Theme::Dark << false << QColor(0x2E, 0x2A, 0x3D);
        // The system's own window colour, whatever theme was chosen.
        QTest::newRow("high contrast") << fluent::Theme::Dark << true << QColor();
    }
    void scrollBarTrackFollowsTheTheme()
    {
        QFETCH(fluent::Theme, theme);
        QFETCH(bool, highContrast);
        QFETCH(QColor, track);
        if (highContrast)
            track = fluent::systemPalette().color(QPalette::Window);
        fluent::forceHighContrast(highContrast);
        // 300 pixels is short enough that the vertical scroll bar must appear.
        m_page->resize(900, 300);
        fluent::setTheme(theme);
        QScrollBar *bar = m_page->findChild<QScrollArea *>()->verticalScrollBar();
        // Waits until the bar is shown, since the layout updates asynchronously after the resize.
        QTRY_VERIFY(bar->isVisible());
        const QImage image = bar->grab().toImage();
        // Below the handle, which starts at the top.
        QCOMPARE(image.pixelColor(image.width() / 2, image.height() - 2), track);
    }

private:
    // Held by unique_ptr so init and cleanup control exactly when each is created and destroyed in
    // every test.
    std::unique_ptr<WorkingDirectory> m_dir;
    std::unique_ptr<LogCapture> m_log;
    std::unique_ptr<setting_Widget> m_page;
};

QTEST_MAIN(SettingPageTest)
#include "tst_setting_page.moc"
