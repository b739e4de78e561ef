// The refresh button of a software page against a fake GitHub API on 127.0.0.1.

#include "app/common/catalogue.h"
#include "app/common/settings_store.h"
#include "app/net/endpoints.h"
#include "app/view/software_page.h"
#include "kit/buttons.h"
#include "kit/combo_box.h"
#include "kit/teaching_tip.h"
#include "tests/support/fake_github_server.h"
#include "tests/support/working_dir.h"

#include <QDir>
#include <QTcpServer>
#include <QtTest>

#include <chrono>
#include <memory>

using namespace korvane;
using namespace std::chrono_literals;
using korvane::test::FakeGitHubServer;
using korvane::test::FakeResponse;
using korvane::test::LogCapture;
using korvane::test::WorkingDirectory;

namespace {

const SoftwareEntry &entry()
{
    return catalogue().front();
}

const QByteArray releasesTarget = "/repos/ClassIsland/ClassIsland/releases";

QStringList entries(const QComboBox *box)
{
    QStringList out;
    for (int i = 0; i < box->count(); ++i)
        out << box->itemText(i);
    return out;
}

QString stored(const char *key)
{
    return read_setting_text(settingsPath(), entry().software_name_download_second,
                             QString::fromLatin1(key));
}

QByteArray cacheBytes()
{
    return WorkingDirectory::readFile(entry().releaseCachePath());
}

// The page's own lines, as "LEVEL | message", without the README picture's.
QStringList refreshLines(const LogCapture &log)
{
    QStringList out;
    for (const QString &line : log.entries()) {
        if (!line.contains(QStringLiteral("README.png")))
            out << line;
    }
    return out;
}

const QString tipLine = QStringLiteral("INFO | 已成功刷新下载源, 可以下载最新版本的 ClassIsland ✨");

// Three releases as one compact line; the cache must hold them in the program's format.
const QByteArray threeReleases =
    R"([{"tag_name":"v3.0","name":"三号","assets":[{"name":"kv-3.0.zip","size":10},)"
    R"({"name":"kv-3.0.exe","label":null}],"body":"## 新功能\r\n- 更快"},)"
    R"({"tag_name":"v2.0","assets":[],"body":null},{"tag_name":"v1.0","id":1}])";

const QByteArray threeReleasesCache = "[\r\n"
                                      "    {\r\n"
                                      "        \"tag_name\": \"v3.0\",\r\n"
                                      "        \"name\": \"三号\",\r\n"
                                      "        \"assets\": [\r\n"
                                      "            {\r\n"
                                      "                \"name\": \"kv-3.0.zip\",\r\n"
                                      "                \"size\": 10\r\n"
                                      "            },\r\n"
                                      "            {\r\n"
                                      "                \"name\": \"kv-3.0.exe\",\r\n"
                                      "                \"label\": null\r\n"
                                      "            }\r\n"
                                      "        ],\r\n"
                                      "        \"body\": \"## 新功能\\r\\n- 更快\"\r\n"
                                      "    },\r\n"
                                      "    {\r\n"
                                      "        \"tag_name\": \"v2.0\",\r\n"
                                      "        \"assets\": [],\r\n"
                                      "        \"body\": null\r\n"
                                      "    },\r\n"
                                      "    {\r\n"
                                      "        \"tag_name\": \"v1.0\",\r\n"
                                      "        \"id\": 1\r\n"
                                      "    }\r\n"
                                      "]";

// A cache as an earlier refresh left it.
const QByteArray earlierCache =
    "[\r\n    {\r\n        \"tag_name\": \"v0.9\",\r\n        \"assets\": [\r\n            {\r\n"
    "                \"name\": \"old.zip\"\r\n            }\r\n        ]\r\n    }\r\n]";

} // namespace

class RefreshTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void refreshRewritesCacheAndChoosesTheFirstRelease();
    void refreshWithEmptyListStoresUnknownForBothKeys();
    void choiceAfterRefreshReadsTheCacheFromDisk();
    void failedRefreshKeepsCacheSettingsAndLists_data();
    void failedRefreshKeepsCacheSettingsAndLists();
    void refreshThatCannotWriteTheCacheKeepsTheLists();
    void refreshFollowsRedirectToAnotherHost();
    void realGitHubAnswerRoundTripsThroughTheCache();
    void refreshGivesUpAfterFifteenSecondsToConnectAndSixtyInAll();

private:
    void buildPage()
    {
        write_start_defaults(entry());
        m_page = std::make_unique<SoftwarePage>(entry(), nullptr);
        net::Limits limits;
        limits.connect = 2s;
        limits.total = 2s;
        m_page->setRefreshLimits(limits);
        m_log->clear();
    }

    std::unique_ptr<WorkingDirectory> m_dir;
    std::unique_ptr<LogCapture> m_log;
    std::unique_ptr<FakeGitHubServer> m_server;
    std::unique_ptr<SoftwarePage> m_page;
};

void RefreshTest::init()
{
    m_dir = std::make_unique<WorkingDirectory>();
    m_log = std::make_unique<LogCapture>();
    m_server = std::make_unique<FakeGitHubServer>();
    m_server->pointEndpointsHere();
}

void RefreshTest::cleanup()
{
    m_page.reset();
    m_server.reset();
    m_log.reset();
    m_dir.reset();
}

void RefreshTest::refreshRewritesCacheAndChoosesTheFirstRelease()
{
    WorkingDirectory::writeFile(entry().releaseCachePath(), earlierCache);
    buildPage();
    QCOMPARE(entries(m_page->version_combo_box), QStringList{"v0.9"});
    m_server->route(releasesTarget, FakeResponse::json(threeReleases));

    m_page->refresh_button->click();

    QCOMPARE(cacheBytes(), threeReleasesCache);
    QCOMPARE(entries(m_page->version_combo_box), (QStringList{"v3.0", "v2.0", "v1.0"}));
    QCOMPARE(entries(m_page->version_name_combo_box), (QStringList{"kv-3.0.zip", "kv-3.0.exe"}));
    QCOMPARE(m_page->version_combo_box->currentText(), QStringLiteral("v3.0"));
    QCOMPARE(m_page->version_name_combo_box->currentText(), QStringLiteral("kv-3.0.zip"));
    QCOMPARE(stored("download_version"), QStringLiteral("v3.0"));
    QCOMPARE(stored("download_version_name"), QStringLiteral("kv-3.0.zip"));

    // The tip's line before the GET, the asset fill's, then the refresh's own.
    QCOMPARE(refreshLines(*m_log),
             (QStringList{tipLine,
                          QStringLiteral("INFO | 当前选择的版本为 v3.0, 自动选择 ['kv-3.0.zip', "
                                         "'kv-3.0.exe'] 版本"),
                          tipLine}));
    const QStringList raw = m_log->lines();
    QVERIFY(raw.first().contains(QStringLiteral(":showTeachingTip_refresh_latest_version:")));
    QVERIFY(raw.last().contains(QStringLiteral(":refresh_latest_version:")));

    const auto tips = m_page->findChildren<fluent::TeachingTip *>();
    QCOMPARE(tips.size(), 1);
    QCOMPARE(tips.first()->title(), QStringLiteral("刷新成功"));
    QCOMPARE(tips.first()->content(),
             QStringLiteral("已成功刷新下载源, 可以下载最新版本的 ClassIsland ✨"));
    QCOMPARE(tips.first()->severity(), fluent::Severity::Success);
    QCOMPARE(tips.first()->duration(), 5000);
    QCOMPARE(tips.first()->target(), static_cast<QWidget *>(m_page->refresh_button));

    // One plain GET: a User-Agent and nothing that could carry credentials.
    const auto requests = m_server->requests();
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests.first().method, QByteArray("GET"));
    QCOMPARE(requests.first().path, releasesTarget);
    QVERIFY(!requests.first().headers.value("user-agent").isEmpty());
    QVERIFY(!requests.first().headers.contains("authorization"));
    QVERIFY(!requests.first().headers.contains("cookie"));
}

void RefreshTest::refreshWithEmptyListStoresUnknownForBothKeys()
{
    WorkingDirectory::writeFile(entry().releaseCachePath(), earlierCache);
    buildPage();
    QCOMPARE(stored("download_version_name"), QStringLiteral("old.zip"));
    m_server->route(releasesTarget, FakeResponse::json("[]"));

    m_page->refresh_button->click();

    QCOMPARE(cacheBytes(), QByteArray("[]"));
    QCOMPARE(entries(m_page->version_combo_box), QStringList{"Unknown"});
    QCOMPARE(entries(m_page->version_name_combo_box), QStringList{"Unknown"});
    QCOMPARE(stored("download_version"), QStringLiteral("Unknown"));
    QCOMPARE(stored("download_version_name"), QStringLiteral("Unknown"));
    QCOMPARE(refreshLines(*m_log), (QStringList{tipLine, tipLine}));
}

void RefreshTest::choiceAfterRefreshReadsTheCacheFromDisk()
{
    buildPage();
    m_server->route(releasesTarget, FakeResponse::json(threeReleases));
    m_page->refresh_button->click();
    QCOMPARE(stored("download_version_name"), QStringLiteral("kv-3.0.zip"));

    // The refresh keeps nothing of the list: a later choice sees the file as it is now.
    WorkingDirectory::writeFile(entry().releaseCachePath(),
                                R"([{"tag_name": "v3.0"}, {"tag_name": "v2.0",
                                    "assets": [{"name": "kv-2.0-fixed.zip"}]}])");
    m_page->version_combo_box->setCurrentIndex(1);

    QCOMPARE(stored("download_version"), QStringLiteral("v2.0"));
    QCOMPARE(entries(m_page->version_name_combo_box), QStringList{"kv-2.0-fixed.zip"});
    QCOMPARE(stored("download_version_name"), QStringLiteral("kv-2.0-fixed.zip"));
}

void RefreshTest::failedRefreshKeepsCacheSettingsAndLists_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("error"); // the whole line, or its start when it ends in "…"

    QTest::newRow("forbidden") << "403" << QStringLiteral("ERROR | 无法获取版本数据: 403");
    QTest::newRow("not found") << "404" << QStringLiteral("ERROR | 无法获取版本数据: 404");
    QTest::newRow("server error") << "500" << QStringLiteral("ERROR | 无法获取版本数据: 500");
    QTest::newRow("invalid json") << "invalid" << QStringLiteral("ERROR | 解析版本数据失败: …");
    QTest::newRow("truncated json") << "truncated" << QStringLiteral("ERROR | 解析版本数据失败: …");
    QTest::newRow("nested too deep") << "deep" << QStringLiteral("ERROR | 解析版本数据失败: …");
    QTest::newRow("body cut short") << "cut" << QStringLiteral("ERROR | 无法获取版本数据: …");
    QTest::newRow("connection refused")
        << "refused" << QStringLiteral("ERROR | 无法获取版本数据: …");
    QTest::newRow("stalled server") << "stall" << QStringLiteral("ERROR | 无法获取版本数据: …");
}

void RefreshTest::failedRefreshKeepsCacheSettingsAndLists()
{
    QFETCH(QString, answer);
    QFETCH(QString, error);

    WorkingDirectory::writeFile(entry().releaseCachePath(), earlierCache);
    buildPage();
    if (answer == QLatin1String("invalid")) {
        m_server->route(releasesTarget, FakeResponse::json("<html>rate limited</html>"));
    } else if (answer == QLatin1String("truncated")) {
        m_server->route(releasesTarget, FakeResponse::json(threeReleases.left(60)));
    } else if (answer == QLatin1String("deep")) {
        // Valid JSON that would exhaust the stack when written back.
        m_server->route(releasesTarget, FakeResponse::json(QByteArray(100000, '[') +
                                                           QByteArray(100000, ']')));
    } else if (answer == QLatin1String("cut")) {
        m_server->route(releasesTarget, FakeResponse::cutShort(threeReleases, 40));
    } else if (answer == QLatin1String("stall")) {
        m_server->route(releasesTarget, FakeResponse::stallBeforeHeaders());
    } else if (answer == QLatin1String("refused")) {
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        const quint16 port = closed.serverPort();
        closed.close();
        qputenv("KORVANE_GITHUB_API", QByteArray("http://127.0.0.1:") + QByteArray::number(port));
        net::Endpoints::reload();
    } else {
        m_server->route(releasesTarget, FakeResponse::json(R"({"message": "no"})", answer.toInt()));
    }
    const QByteArray settingsBefore = WorkingDirectory::readFile(settingsPath());

    m_page->refresh_button->click();

    const QStringList lines = refreshLines(*m_log);
    QCOMPARE(lines.size(), 2);
    QCOMPARE(lines.first(), tipLine);
    if (error.endsWith(QChar(0x2026))) {
        QVERIFY2(lines.last().startsWith(error.chopped(1)), qPrintable(lines.last()));
        QVERIFY2(lines.last().size() > error.size() + 2, "the failure carries a description");
    } else {
        QCOMPARE(lines.last(), error);
    }
    QCOMPARE(cacheBytes(), earlierCache);
    QCOMPARE(WorkingDirectory::readFile(settingsPath()), settingsBefore);
    QCOMPARE(entries(m_page->version_combo_box), QStringList{"v0.9"});
    QCOMPARE(entries(m_page->version_name_combo_box), QStringList{"old.zip"});
    QCOMPARE(QDir(QStringLiteral("app/resource/releases")).entryList(QDir::Files),
             QStringList{QStringLiteral("ClassIsland_releases.json")});
}

void RefreshTest::refreshThatCannotWriteTheCacheKeepsTheLists()
{
    // A folder standing where the cache file belongs cannot be replaced by a file.
    QVERIFY(QDir().mkpath(entry().releaseCachePath()));
    buildPage();
    m_server->route(releasesTarget, FakeResponse::json(threeReleases));
    const QByteArray settingsBefore = WorkingDirectory::readFile(settingsPath());

    m_page->refresh_button->click();

    const QStringList lines = refreshLines(*m_log);
    QCOMPARE(lines.size(), 2);
    QVERIFY2(lines.last().startsWith(QStringLiteral("ERROR | 写入版本缓存失败: ")),
             qPrintable(lines.last()));
    QCOMPARE(entries(m_page->version_combo_box), QStringList{"Unknown"});
    QCOMPARE(WorkingDirectory::readFile(settingsPath()), settingsBefore);
}

void RefreshTest::refreshFollowsRedirectToAnotherHost()
{
    // Another server, reached by another name and port.
    FakeGitHubServer other;
    other.route(QByteArray("/moved/releases"), FakeResponse::json(threeReleases));
    m_server->route(releasesTarget,
                    FakeResponse::redirect(
                        QStringLiteral("http://localhost:%1/moved/releases").arg(other.port())));
    buildPage();

    m_page->refresh_button->click();

    QCOMPARE(other.requestCount(), 1);
    QCOMPARE(cacheBytes(), threeReleasesCache);
    QCOMPARE(stored("download_version"), QStringLiteral("v3.0"));
}

void RefreshTest::realGitHubAnswerRoundTripsThroughTheCache()
{
    const QByteArray answer = WorkingDirectory::readFile(
        qEnvironmentVariable("KORVANE_SOURCE_DIR") + "/tests/fixtures/github_releases.json");
    QVERIFY(!answer.isEmpty());
    m_server->route(releasesTarget, FakeResponse::json(answer));
    buildPage();

    m_page->refresh_button->click();

    const QByteArray cache = cacheBytes();
    const Json expected = Json::parse(answer.constData(), answer.constData() + answer.size());
    const Json actual = Json::parse(cache.constData(), cache.constData() + cache.size());
    // ordered_json compares members in order: nothing added, dropped or moved.
    QVERIFY(actual == expected);
    QVERIFY(cache.contains("更新内容"));
    QVERIFY(!cache.contains("\\u"));
    QVERIFY(!cache.endsWith('\n'));
    QCOMPARE(cache.count('\n'), cache.count("\r\n"));

    QCOMPARE(entries(m_page->version_combo_box),
             (QStringList{"1.5.0.2", "1.5.0.1-beta", "1.4.3.0"}));
    QCOMPARE(stored("download_version_name"),
             QStringLiteral("ClassIsland_app_windows_x64_full_folder.zip"));
}

void RefreshTest::refreshGivesUpAfterFifteenSecondsToConnectAndSixtyInAll()
{
    const SoftwarePage page(entry(), nullptr);
    QCOMPARE(qint64(page.refreshLimits().connect.count()), qint64(15000));
    QCOMPARE(qint64(page.refreshLimits().total.count()), qint64(60000));
}

QTEST_MAIN(RefreshTest)
#include "tst_refresh.moc"
