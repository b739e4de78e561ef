#include "app/common/config.h"
#include "app/common/settings_store.h"
#include "app/view/setting_widget.h"
#include "kit/buttons.h"
#include "kit/info_bar.h"
#include "kit/setting_cards.h"
#include "kit/theme.h"
#include "tests/support/working_dir.h"

#include <QFile>
#include <QRadioButton>
#include <QtTest>

using namespace korvane;
using korvane::test::LogCapture;
using korvane::test::WorkingDirectory;

namespace {

QStringList texts(const fluent::OptionsSettingCard *card)
{
    QStringList out;
    for (const QRadioButton *button : card->radioButtons())
        out << button->text();
    return out;
}

QList<fluent::InfoBar *> bars(const QWidget *page)
{
    return page->findChildren<fluent::InfoBar *>();
}

Json storedConfig()
{
    return parseJson(WorkingDirectory::readFile(configPath()));
}

} // namespace

class SettingPageTest : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_dir = std::make_unique<WorkingDirectory>();
        configure(); // records Update/version as the number 0 on this first start
        m_log = std::make_unique<LogCapture>();
        m_page = std::make_unique<setting_Widget>();
        m_page->resize(900, 700);
        m_page->show();
    }
    void cleanup()
    {
        m_page.reset();
        m_log.reset();
        fluent::setTheme(fluent::Theme::Light);
        m_dir.reset();
    }

    void cardsOfferTheirChoicesInOrder()
    {
        QCOMPARE(texts(m_page->themeCard), QStringList({"浅色", "深色", "跟随系统设置"}));
        QCOMPARE(texts(m_page->zoomCard),
                 QStringList({"100%", "125%", "150%", "175%", "200%", "使用系统设置"}));
        QCOMPARE(texts(m_page->updatemannerCard), QStringList({"稳定通道", "测试通道"}));
        QCOMPARE(texts(m_page->updatesourceCard),
                 QStringList({"github", "github(ghproxy)-已被墙", "github(ghp)-已被墙",
                              "github(ghgo)-已被墙", "github(ghfast)", "github(gh-proxy)"}));
        QCOMPARE(m_page->updatesourceCard->content(), QString());
        QVERIFY(m_page->themeCard->radioButtons().at(2)->isChecked()); // follows the system
        QVERIFY(m_page->zoomCard->radioButtons().at(5)->isChecked());
        QVERIFY(m_page->updatesourceCard->radioButtons().at(4)->isChecked());
        QCOMPARE(m_page->micaCard->isEnabled(), isWin11());
        QVERIFY(m_page->aboutupdateCard->content().endsWith(QStringLiteral("0")));
        QCOMPARE(m_page->aboutupdateCard->button()->text(), QStringLiteral("检查更新"));
    }

    void zoomChangeIsStoredAndAnnouncedForTheNextStart()
    {
        m_page->zoomCard->radioButtons().at(1)->click();
        QCOMPARE(cfg->dpiScale->value().toDouble(), 1.25);
        QCOMPARE(storedConfig()["Window"]["DpiScale"], Json(1.25));
        const QList<fluent::InfoBar *> shown = bars(m_page.get());
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0]->title(), QStringLiteral("更新成功"));
        QCOMPARE(shown[0]->content(), QStringLiteral("设置在重启后生效"));
        QCOMPARE(shown[0]->severity(), fluent::Severity::Success);
        QCOMPARE(shown[0]->duration(), 1500);
        QVERIFY(m_log->lines().isEmpty());
    }

    void darkThemeAppliesAtOnceWithoutNotice()
    {
        QVERIFY(!fluent::isDarkTheme() || fluent::theme() == fluent::Theme::Auto);
        m_page->themeCard->radioButtons().at(1)->click();
        QVERIFY(fluent::isDarkTheme());
        QCOMPARE(fluent::theme(), fluent::Theme::Dark);
        QCOMPARE(storedConfig()["Personalize"]["ThemeMode"], Json("Dark"));
        QVERIFY(bars(m_page.get()).isEmpty());
    }

    void mirrorChoiceIsStored()
    {
        m_page->updatesourceCard->radioButtons().last()->click();
        QCOMPARE(storedConfig()["Update"]["source"], Json("github(gh-proxy)"));
    }

    void checkForUpdatesReportsTheRecordedVersion_data()
    {
        QTest::addColumn<QByteArray>("version");
        QTest::addColumn<QString>("shown");
        QTest::newRow("text") << QByteArray("\"1.3.1.0\"") << "1.3.1.0";
        QTest::newRow("number zero") << QByteArray("0") << "0";
    }
    void checkForUpdatesReportsTheRecordedVersion()
    {
        QFETCH(QByteArray, version);
        QFETCH(QString, shown);
        WorkingDirectory::writeFile(settingsPath(), "{\"Update\": {\"version\": " + version + "}}");
        m_page->aboutupdateCard->button()->click();
        const QString text =
            QStringLiteral("当前版本读取成功, 当前版本号为: %1, 当前版已暂停自动更新服务(功能), "
                           "请前往 Korvane 关于页 下载最新版本 ✨")
                .arg(shown);
        QCOMPARE(m_log->entries(), QStringList({"INFO | " + text}));
        const QList<fluent::InfoBar *> shownBars = bars(m_page.get());
        QCOMPARE(shownBars.size(), 1);
        QCOMPARE(shownBars[0]->severity(), fluent::Severity::Success);
        QCOMPARE(shownBars[0]->title(), QStringLiteral("当前版本读取成功"));
        QCOMPARE(shownBars[0]->content(), text);
        QCOMPARE(shownBars[0]->position(), fluent::InfoBarPosition::Top);
        QCOMPARE(shownBars[0]->duration(), 20000);
    }

    void checkForUpdatesWithoutARecordedVersionShowsTheError_data()
    {
        QTest::addColumn<QByteArray>("settings"); // empty: the file is removed
        QTest::newRow("file removed") << QByteArray();
        QTest::newRow("section gone") << QByteArray(R"({"version": "1.3.1.0"})");
        QTest::newRow("member gone") << QByteArray(R"({"Update": {}})");
    }
    void checkForUpdatesWithoutARecordedVersionShowsTheError()
    {
        QFETCH(QByteArray, settings);
        QFile::remove(settingsPath());
        if (!settings.isEmpty())
            WorkingDirectory::writeFile(settingsPath(), settings);
        m_page->aboutupdateCard->button()->click();
        const QString text =
            QStringLiteral("无法读取当前版本号, 当前版已暂停自动更新服务(功能), 请前往 Korvane "
                           "关于页 下载最新版本 ✨");
        QCOMPARE(
            m_log->entries(),
            QStringList({"ERROR | " + text, "ERROR | 无法读取当前版本号, 详情请查看日志文件 ✨"}));
        const QList<fluent::InfoBar *> shownBars = bars(m_page.get());
        QCOMPARE(shownBars.size(), 1);
        QCOMPARE(shownBars[0]->severity(), fluent::Severity::Error);
        QCOMPARE(shownBars[0]->title(), QStringLiteral("无法读取当前版本号"));
        QCOMPARE(shownBars[0]->content(), text);
        QCOMPARE(shownBars[0]->position(), fluent::InfoBarPosition::BottomRight);
        QCOMPARE(shownBars[0]->duration(), 20000);
    }

private:
    std::unique_ptr<WorkingDirectory> m_dir;
    std::unique_ptr<LogCapture> m_log;
    std::unique_ptr<setting_Widget> m_page;
};

QTEST_MAIN(SettingPageTest)
#include "tst_setting_page.moc"
