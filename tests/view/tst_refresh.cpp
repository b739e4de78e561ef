// The refresh button of a software page against a fake GitHub API on 127.0.0.1.

#include "app/common/catalogue.h"
#include "app/common/settings_store.h"
#include "app/net/endpoints.h"
#include "app/view/software_page.h"
#include "kit/buttons.h"
#include "kit/combo_box.h"
#include "kit/teaching_tip.h"
#include "tests/support/catalogue_fixture.h"
#include "tests/support/curl_features.h"
#include "tests/support/fake_github_server.h"
#include "tests/support/page_test.h"
#include "tests/support/working_dir.h"

#include <QDateTime>
#include <QDir>
#include <QTcpServer>
#include <QtTest>

#include <chrono>
#include <memory>

using namespace korvane;
using korvane::test::entry;
using korvane::test::releasesTarget;
using namespace std::chrono_literals;
using korvane::test::clickAndWait;
using korvane::test::entries;
using korvane::test::FakeGitHubServer;
using korvane::test::FakeResponse;
using korvane::test::LogCapture;
using korvane::test::WorkingDirectory;

namespace {

// Reads one key of the entry's section, named by software_name_download_second, from the settings
// file on disk.
QString stored(const char *key)
{
    return read_setting_text(settingsPath(), entry().software_name_download_second,
                             QString::fromLatin1(key));
}

QByteArray cacheBytes()
{
    return WorkingDirectory::readFile(entry().releaseCachePath());
}

QStringList refreshLines(const LogCapture &log)
{
    return korvane::test::pageLines(log);
}

// X-RateLimit-Reset of a spent allowance: an hour from now, as GitHub would say.
const qint64 resetEpoch = QDateTime::currentSecsSinceEpoch() / 60 * 60 + 3600;

// The success line the tip logs; a successful refresh logs it twice, once for the tip and once for
// the refresh itself.
const QString tipLine = QStringLiteral("INFO | 已成功刷新下载源, 可以下载最新版本的 ClassIsland ✨");

// Three releases as one compact line; the cache must hold them in the program's format.
const QByteArray threeReleases =
    R"([{"tag_name":"v3.0","name":"三号","assets":[{"name":"kv-3.0.zip","size":10},)"
    R"({"name":"kv-3.0.exe","label":null}],"body":"## 新功能\r\n- 更快"},)"
    R"({"tag_name":"v2.0","assets":[],"body":null},{"tag_name":"v1.0","id":1}])";

// The program's cache format: four-space indents, CRLF line ends, no final newline, non-ASCII text
// kept as UTF-8, and members in the order the answer gave them, the body's CRLF kept as escapes.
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
    void answersBeyondTheLimitsOfARealListAreRefused_data();
    void answersBeyondTheLimitsOfARealListAreRefused();
    void listsAndButtonsWaitWhileTheRefreshRuns();
    void refreshButtonTellsWhatIsLeftOfTheAllowance();
    void refreshThatCannotWriteTheCacheKeepsTheLists();
    void refreshFollowsRedirectToAnotherHost();
    void realGitHubAnswerRoundTripsThroughTheCache();

private:
    // Writes the start defaults before building the page, caps connect and total time at 2 s so a
    // stalled server fails quickly, and clears the log so only the click's lines are counted.
    void buildPage()
    {
        write_start_defaults(entry());
        m_page = std::make_unique<SoftwarePage>(entry(), nullptr);
        net::Limits limits;
        limits.connect = 2s;
        limits.total = 2s;
        m_page->actions()->setRefreshLimits(limits);
        m_log->clear();
    }

    std::unique_ptr<WorkingDirectory> m_dir;
    std::unique_ptr<LogCapture> m_log;
    std::unique_ptr<FakeGitHubServer> m_server;
    std::unique_ptr<SoftwarePage> m_page;
};

// Each test gets its own working directory, log capture and fake server, with the endpoints
// pointed at that server.
void RefreshTest::init()
{
    m_dir = std::make_unique<WorkingDirectory>();
    m_log = std::make_unique<LogCapture>();
    m_server = std::make_unique<FakeGitHubServer>();
    m_server->pointEndpointsHere();
}

// Destroyed in reverse order of creation, the page first, so it goes while the server, log and
// folder it uses still exist.
void RefreshTest::cleanup()
{
    m_page.reset();
    m_server.reset();
    m_log.reset();
    m_dir.reset();
}

void RefreshTest::refreshRewritesCacheAndChoosesTheFirstRelease()
{
    // The earlier cache is written before the page is built, so the page fills its lists from it.
    WorkingDirectory::writeFile(entry().releaseCachePath(), earlierCache);
    buildPage();
    QCOMPARE(entries(m_page->controls().version_combo_box), QStringList{"v0.9"});
    m_server->route(releasesTarget, FakeResponse::json(threeReleases));

    QVERIFY(clickAndWait(*m_page, m_page->controls().refresh_button));

    QCOMPARE(cacheBytes(), threeReleasesCache);
    // The versions appear in the answer's order and the first one is chosen, with the first of its
    // assets.
    QCOMPARE(entries(m_page->controls().version_combo_box), (QStringList{"v3.0", "v2.0", "v1.0"}));
    QCOMPARE(entries(m_page->controls().version_name_combo_box),
             (QStringList{"kv-3.0.zip", "kv-3.0.exe"}));
    QCOMPARE(m_page->controls().version_combo_box->currentText(), QStringLiteral("v3.0"));
    QCOMPARE(m_page->controls().version_name_combo_box->currentText(),
             QStringLiteral("kv-3.0.zip"));
    QCOMPARE(stored("download_version"), QStringLiteral("v3.0"));
    QCOMPARE(stored("download_version_name"), QStringLiteral("kv-3.0.zip"));

    // Once the answer is in: the tip's line, the asset fill's, then the refresh's own.
    QCOMPARE(refreshLines(*m_log),
             (QStringList{tipLine,
                          QStringLiteral("INFO | 当前选择的版本为 v3.0, 自动选择 ['kv-3.0.zip', "
                                         "'kv-3.0.exe'] 版本"),
                          tipLine}));
    const QStringList raw = m_log->lines();
    // The first raw line comes from the tip's function, the last from the refresh's own.
    QVERIFY(raw.first().contains(QStringLiteral(":showTeachingTip_refresh_latest_version:")));
    QVERIFY(raw.last().contains(QStringLiteral(":refresh_latest_version:")));

    const auto tips = m_page->findChildren<fluent::TeachingTip *>();
    QCOMPARE(tips.size(), 1);
    QCOMPARE(tips.first()->title(), QStringLiteral("刷新成功"));
    QCOMPARE(tips.first()->content(),
             QStringLiteral("已成功刷新下载源, 可以下载最新版本的 ClassIsland ✨"));
    QCOMPARE(tips.first()->severity(), fluent::Severity::Success);
    QCOMPARE(tips.first()->duration(), 5000);
    // The tip points at the refresh button and shows for 5000 ms.
    QCOMPARE(tips.first()->target(), static_cast<QWidget *>(m_page->controls().refresh_button));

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
    // Before the refresh, the earlier cache's asset is the stored choice.
    QCOMPARE(stored("download_version_name"), QStringLiteral("old.zip"));
    m_server->route(releasesTarget, FakeResponse::json("[]"));

    QVERIFY(clickAndWait(*m_page, m_page->controls().refresh_button));

    // An empty list is cached as the two bytes [], with no line ends.
    QCOMPARE(cacheBytes(), QByteArray("[]"));
    QCOMPARE(entries(m_page->controls().version_combo_box), QStringList{"Unknown"});
    QCOMPARE(entries(m_page->controls().version_name_combo_box), QStringList{"Unknown"});
    QCOMPARE(stored("download_version"), QStringLiteral("Unknown"));
    QCOMPARE(stored("download_version_name"), QStringLiteral("Unknown"));
    // With no versions there is no asset-fill line, only the two success lines.
    QCOMPARE(refreshLines(*m_log), (QStringList{tipLine, tipLine}));
}

void RefreshTest::choiceAfterRefreshReadsTheCacheFromDisk()
{
    buildPage();
    m_server->route(releasesTarget, FakeResponse::json(threeReleases));
    QVERIFY(clickAndWait(*m_page, m_page->controls().refresh_button));
    QCOMPARE(stored("download_version_name"), QStringLiteral("kv-3.0.zip"));

    // The refresh keeps nothing of the list: a later choice sees the file as it is now.
    WorkingDirectory::writeFile(entry().releaseCachePath(),
                                R"([{"tag_name": "v3.0"}, {"tag_name": "v2.0",
                                    "assets": [{"name": "kv-2.0-fixed.zip"}]}])");
    // Index 1 is v2.0; the choice must read the rewritten file, not a list kept from the refresh.
    m_page->controls().version_combo_box->setCurrentIndex(1);

    QCOMPARE(stored("download_version"), QStringLiteral("v2.0"));
    QCOMPARE(entries(m_page->controls().version_name_combo_box), QStringList{"kv-2.0-fixed.zip"});
    QCOMPARE(stored("download_version_name"), QStringLiteral("kv-2.0-fixed.zip"));
}

void RefreshTest::failedRefreshKeepsCacheSettingsAndLists_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("error"); // the whole line, or its start when it ends in "…"
    QTest::addColumn<QString>("tip");   // the cause the failure tip names

    // The reset time as local hours and minutes, as the spent-allowance tip shows it.
    const QString reset = QDateTime::fromSecsSinceEpoch(resetEpoch).toString("HH:mm");
    QTest::newRow("allowance spent, 403")
        << "403 spent" << QStringLiteral("ERROR | 无法获取版本数据: 403")
        << QStringLiteral("GitHub 本小时的访问次数已用完, %1 后可以再次刷新 ✨").arg(reset);
    QTest::newRow("too many requests, Retry-After")
        << "429"
        << QStringLiteral("ERROR | 无法获取版本数据: 429")
        // %1: two minutes after the answer, filled in when it has come.
        << QStringLiteral("GitHub 本小时的访问次数已用完, %1 后可以再次刷新 ✨");
    // A 403 without the rate-limit headers is treated as a plain refusal.
    QTest::newRow("forbidden") << "403" << QStringLiteral("ERROR | 无法获取版本数据: 403")
                               << QStringLiteral("GitHub 拒绝了这次刷新 (HTTP 403), 请稍后再试 ✨");
    QTest::newRow("not found") << "404" << QStringLiteral("ERROR | 无法获取版本数据: 404")
                               << QStringLiteral("GitHub 上找不到 ClassIsland/ClassIsland 项目 ✨");
    QTest::newRow("server error") << "500" << QStringLiteral("ERROR | 无法获取版本数据: 500")
                                  << QStringLiteral("GitHub 暂时出现故障 (HTTP 500), 请稍后再试 ✨");
    const QString notAList =
        QStringLiteral("收到的内容不是版本列表, 可能被网络代理或登录页面拦截了 ✨");
    // Parse failures log a line with a parser message, so only its start is compared.
    QTest::newRow("invalid json") << "invalid" << QStringLiteral("ERROR | 解析版本数据失败: …")
                                  << notAList;
    QTest::newRow("truncated json")
        << "truncated" << QStringLiteral("ERROR | 解析版本数据失败: …") << notAList;
    QTest::newRow("nested too deep")
        << "deep" << QStringLiteral("ERROR | 解析版本数据失败: …") << notAList;
    QTest::newRow("an object, not a list")
        << "object"
        << QStringLiteral("ERROR | 解析版本数据失败: the answer is a JSON object, not a list of "
                          "releases")
        << notAList;
    const QString noAnswer = QStringLiteral("无法连接到 GitHub, 请检查网络后再试 ✨");
    QTest::newRow("body cut short")
        << "cut" << QStringLiteral("ERROR | 无法获取版本数据: …") << noAnswer;
    QTest::newRow("connection refused")
        << "refused" << QStringLiteral("ERROR | 无法获取版本数据: …") << noAnswer;
    QTest::newRow("stalled server") << "stall" << QStringLiteral("ERROR | 无法获取版本数据: …")
                                    << QStringLiteral("连接 GitHub 超时, 请检查网络后再试 ✨");
}

void RefreshTest::failedRefreshKeepsCacheSettingsAndLists()
{
    QFETCH(QString, answer);
    QFETCH(QString, error);
    QFETCH(QString, tip);

    WorkingDirectory::writeFile(entry().releaseCachePath(), earlierCache);
    buildPage();
    if (answer == QLatin1String("invalid")) {
        m_server->route(releasesTarget, FakeResponse::json("<html>rate limited</html>"));
    } else if (answer == QLatin1String("truncated")) {
        // The first 60 bytes of the three releases: valid JSON cut off midway.
        m_server->route(releasesTarget, FakeResponse::json(threeReleases.left(60)));
    } else if (answer == QLatin1String("deep")) {
        // Valid JSON that would exhaust the stack when written back.
        m_server->route(releasesTarget,
                        FakeResponse::json(QByteArray(100000, '[') + QByteArray(100000, ']')));
    } else if (answer == QLatin1String("object")) {
        // A proxy's or a captive portal's error object.
        m_server->route(releasesTarget, FakeResponse::json(R"({"message": "log in first"})"));
    } else if (answer == QLatin1String("cut")) {
        // The server sends the body cut short after 40 bytes, a transfer failure rather than a
        // parse failure.
        m_server->route(releasesTarget, FakeResponse::cutShort(threeReleases, 40));
    } else if (answer == QLatin1String("stall")) {
        m_server->route(releasesTarget, FakeResponse::stallBeforeHeaders());
    } else if (answer == QLatin1String("refused")) {
        // A port where nothing listens; Endpoints::reload makes the program read the variable
        // again.
        qputenv("KORVANE_GITHUB_API", QByteArray("http://127.0.0.1:") +
                                          QByteArray::number(FakeGitHubServer::refusingPort()));
        net::Endpoints::reload();
    } else if (answer == QLatin1String("403 spent")) {
        FakeResponse spent = FakeResponse::json(R"({"message": "API rate limit exceeded"})", 403);
        // Remaining 0 with a reset time is what turns this 403 into the spent-allowance case.
        spent.headers.append(qMakePair(QByteArray("X-RateLimit-Remaining"), QByteArray("0")));
        spent.headers.append(
            qMakePair(QByteArray("X-RateLimit-Reset"), QByteArray(QByteArray::number(resetEpoch))));
        m_server->route(releasesTarget, spent);
    } else if (answer == QLatin1String("429")) {
        FakeResponse slow = FakeResponse::json(R"({"message": "slow down"})", 429);
        slow.headers.append(qMakePair(QByteArray("Retry-After"), QByteArray("120")));
        m_server->route(releasesTarget, slow);
    } else {
        // Any other row's answer is the HTTP status code itself.
        m_server->route(releasesTarget, FakeResponse::json(R"({"message": "no"})", answer.toInt()));
    }
    // A byte copy of the settings taken before the click; a failed refresh must leave the file
    // exactly as it was.
    const QByteArray settingsBefore = WorkingDirectory::readFile(settingsPath());
    // Taken before the click for the 429 row, whose tip names a time two minutes after the answer.
    const QDateTime clicked = QDateTime::currentDateTime();

    QVERIFY(clickAndWait(*m_page, m_page->controls().refresh_button));

    // The refresh's own line, then the failure tip's, which names the cause.
    const QStringList lines = refreshLines(*m_log);
    if (tip.contains(QLatin1String("%1"))) {
        // The minute may turn while the answer comes: either side of it is right.
        const QString before = tip.arg(clicked.addSecs(120).toString("HH:mm"));
        const QString after = tip.arg(QDateTime::currentDateTime().addSecs(120).toString("HH:mm"));
        // The logged tip is matched against the time taken after the answer, otherwise the one
        // from the click; e.g. a click at 10:59:59 and an answer at 11:00:01 give 11:01 or 11:02,
        // and both are right.
        tip = lines.value(1) == QStringLiteral("ERROR | ") + after ? after : before;
    }
    QCOMPARE(lines.size(), 2);
    // A row ending in U+2026 compares only the start of the line.
    if (error.endsWith(QChar(0x2026))) {
        QVERIFY2(lines.first().startsWith(error.chopped(1)), qPrintable(lines.first()));
        // The line must run longer than the prefix plus three more characters, so a description
        // really follows it.
        QVERIFY2(lines.first().size() > error.size() + 2, "the failure carries a description");
    } else {
        QCOMPARE(lines.first(), error);
    }
    QCOMPARE(lines.last(), QStringLiteral("ERROR | ") + tip);
    const auto tips = m_page->findChildren<fluent::TeachingTip *>();
    QCOMPARE(tips.size(), 1);
    QCOMPARE(tips.first()->title(), QStringLiteral("刷新失败"));
    QCOMPARE(tips.first()->content(), tip);
    QCOMPARE(tips.first()->severity(), fluent::Severity::Error);
    QCOMPARE(tips.first()->duration(), 5000);
    QCOMPARE(tips.first()->target(), static_cast<QWidget *>(m_page->controls().refresh_button));

    // Cache, settings and both lists are unchanged after the failure.
    QCOMPARE(cacheBytes(), earlierCache);
    QCOMPARE(WorkingDirectory::readFile(settingsPath()), settingsBefore);
    QCOMPARE(entries(m_page->controls().version_combo_box), QStringList{"v0.9"});
    QCOMPARE(entries(m_page->controls().version_name_combo_box), QStringList{"old.zip"});
    // Only the cache file is in the releases folder: the failed refresh left no other file behind.
    QCOMPARE(QDir(QStringLiteral("app/resource/releases")).entryList(QDir::Files),
             QStringList{QStringLiteral("ClassIsland_releases.json")});
}

void RefreshTest::answersBeyondTheLimitsOfARealListAreRefused_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("compressed");
    QTest::addColumn<QString>("reason");

    // 60 MB of empty releases that travel as a small compressed answer.
    QByteArray many = "[";
    // 60 << 20 is 62914560 bytes; at three bytes per "{}," that is about 20.9 million empty
    // releases.
    many.reserve(60 << 20);
    while (many.size() < (60 << 20))
        many.append("{},", 3);
    many.append("{}]");
    // Refused with the 16 MiB reason, although only the small compressed body travels.
    QTest::newRow("20 million releases in 60 MB, compressed")
        << many << true << QStringLiteral("answer larger than 16 MiB");
    // 20 << 20 is 20971520 characters in a single tag, refused for the answer's size before any
    // name limit.
    QTest::newRow("a tag of 20 MB")
        << QByteArray(R"([{"tag_name":")" + QByteArray(20 << 20, 'v') + R"("}])") << false
        << QStringLiteral("answer larger than 16 MiB");
    // 256 copies of one CJK character, 3 UTF-8 bytes each (768 bytes); the reason counts 256
    // characters, so the limit counts characters, not bytes.
    QTest::newRow("a tag of 256 characters")
        << QByteArray(R"([{"tag_name":")" + QString(256, QChar(0x7248)).toUtf8() + R"("}])")
        << false << QStringLiteral("a name of 256 characters, more than 255");
    QByteArray releases = "[";
    // Tags v0 to v1000, 1001 releases; chop drops the trailing comma before the list is closed.
    for (int i = 0; i < 1001; ++i)
        releases.append(R"({"tag_name":"v)" + QByteArray::number(i) + R"("},)");
    releases.chop(1);
    releases.append(']');
    QTest::newRow("1 001 releases")
        << releases << false << QStringLiteral("more than 1000 releases");
    QByteArray assets = R"([{"tag_name":"v1","assets":[)";
    for (int i = 0; i < 1001; ++i)
        assets.append(R"({"name":"a"},)");
    assets.chop(1);
    assets.append("]}]");
    QTest::newRow("1 001 assets") << assets << false
                                  << QStringLiteral("more than 1000 assets in one release");
    // An ASCII asset name of 256 bytes, one over the 255 limit.
    QTest::newRow("an asset name of 256 characters")
        << QByteArray(R"([{"tag_name":"v1","assets":[{"name":")" + QByteArray(256, 'a') +
                      R"("}]}])")
        << false << QStringLiteral("a name of 256 characters, more than 255");
}

void RefreshTest::answersBeyondTheLimitsOfARealListAreRefused()
{
    QFETCH(QByteArray, body);
    QFETCH(bool, compressed);
    QFETCH(QString, reason);
    // A libcurl without zlib requests no compressed answers, so this row cannot be tested.
    if (compressed && !korvane::test::curlUnpacksCompressedAnswers())
        QSKIP("this libcurl has no zlib: it asks for no compressed answers");
    WorkingDirectory::writeFile(entry().releaseCachePath(), earlierCache);
    buildPage();
    FakeResponse answer = FakeResponse::json(body);
    if (compressed) {
        // zlib's stream without Qt's length prefix: the "deflate" content coding.
        answer.body = qCompress(body, 9).mid(4);
        answer.headers.append(qMakePair(QByteArray("Content-Encoding"), QByteArray("deflate")));
    }
    m_server->route(releasesTarget, answer);

    QVERIFY(clickAndWait(*m_page, m_page->controls().refresh_button));

    const QStringList lines = refreshLines(*m_log);
    // value(0) gives an empty string rather than failing when no line was logged.
    QCOMPARE(lines.value(0), QStringLiteral("ERROR | 解析版本数据失败: ") + reason);
    QCOMPARE(cacheBytes(), earlierCache);
    QCOMPARE(entries(m_page->controls().version_combo_box), QStringList{"v0.9"});
}

void RefreshTest::listsAndButtonsWaitWhileTheRefreshRuns()
{
    WorkingDirectory::writeFile(entry().releaseCachePath(), earlierCache);
    buildPage();
    // The answer arrives slowly, so the refresh is still running when the checks below are made.
    m_server->route(releasesTarget, FakeResponse::drip(threeReleases, 100, 100));
    const QList<QWidget *> controls{
        m_page->controls().download_button,          m_page->controls().refresh_button,
        m_page->controls().source_combo_box,         m_page->controls().version_combo_box,
        m_page->controls().version_name_combo_box,   m_page->controls().download_combo_box,
        m_page->controls().download_manner_combo_box};

    // A plain click, not clickAndWait: it returns while the refresh runs.
    m_page->controls().refresh_button->click();

    // The click returned at once; the page says it is busy and takes no second action.
    QVERIFY(m_page->actions()->busy());
    QCOMPARE(m_page->controls().refresh_button->text(), QStringLiteral("正在刷新…"));
    QVERIFY(m_page->controls().refresh_button->isBusy());
    for (QWidget *control : controls)
        QVERIFY2(!control->isEnabled(), qPrintable(control->metaObject()->className()));
    // The README and download-folder buttons stay enabled while the refresh runs.
    QVERIFY(m_page->controls().readme_button->isEnabled());
    QVERIFY(m_page->controls().open_download_folder_button->isEnabled());
    // Nothing is logged before the answer is in.
    QVERIFY(refreshLines(*m_log).isEmpty());

    // Waits up to 10 s for the refresh to finish, then every control is enabled again.
    QTRY_VERIFY_WITH_TIMEOUT(!m_page->actions()->busy(), 10000);
    for (QWidget *control : controls)
        QVERIFY(control->isEnabled());
    QCOMPARE(m_page->controls().refresh_button->text(), QStringLiteral("刷新软件版本"));
    QVERIFY(!m_page->controls().refresh_button->isBusy());
    QCOMPARE(cacheBytes(), threeReleasesCache);
    // The server received exactly one request.
    QCOMPARE(m_server->requestCount(), 1);
}

void RefreshTest::refreshButtonTellsWhatIsLeftOfTheAllowance()
{
    buildPage();
    FakeResponse answer = FakeResponse::json(threeReleases);
    answer.headers.append(qMakePair(QByteArray("X-RateLimit-Remaining"), QByteArray("42")));
    answer.headers.append(
        qMakePair(QByteArray("X-RateLimit-Reset"), QByteArray::number(resetEpoch)));
    m_server->route(releasesTarget, answer);
    // Another page shows what this page's refresh learnt: the allowance is the school's.
    write_start_defaults(catalogue()[1]);
    SoftwarePage other(catalogue()[1], nullptr);

    QVERIFY(clickAndWait(*m_page, m_page->controls().refresh_button));

    const QString expected =
        QStringLiteral(
            "点击即可刷新下载源(一天内不要多用,容易刷新不了-用的API) ✨\n剩余 42 次, %1 重置")
            .arg(QDateTime::fromSecsSinceEpoch(resetEpoch).toString("HH:mm"));
    QCOMPARE(m_page->controls().refresh_button->toolTip(), expected);
    // The other page, not clicked, shows the same count and reset time.
    QCOMPARE(other.controls().refresh_button->toolTip(), expected);
}

void RefreshTest::refreshThatCannotWriteTheCacheKeepsTheLists()
{
    // A folder standing where the cache file belongs cannot be replaced by a file.
    QVERIFY(QDir().mkpath(entry().releaseCachePath()));
    buildPage();
    m_server->route(releasesTarget, FakeResponse::json(threeReleases));
    const QByteArray settingsBefore = WorkingDirectory::readFile(settingsPath());

    QVERIFY(clickAndWait(*m_page, m_page->controls().refresh_button));

    const QStringList lines = refreshLines(*m_log);
    QCOMPARE(lines.size(), 2);
    QVERIFY2(lines.first().startsWith(QStringLiteral("ERROR | 写入版本缓存失败: ")),
             qPrintable(lines.first()));
    // The system's reason, not a shrug.
    const QString reason = lines.first().mid(QStringLiteral("ERROR | 写入版本缓存失败: ").size());
    // The logged reason must be the system's message, neither empty nor "Unknown error".
    QVERIFY2(!reason.isEmpty() && !reason.contains(QStringLiteral("Unknown error")),
             qPrintable(reason));
    // The second line repeats the same reason inside the user-facing message.
    QCOMPARE(lines.last(), QStringLiteral("ERROR | 无法保存版本列表: %1 ✨").arg(reason));
    // The list stays Unknown, as it was when the page was built with no readable cache.
    QCOMPARE(entries(m_page->controls().version_combo_box), QStringList{"Unknown"});
    QCOMPARE(WorkingDirectory::readFile(settingsPath()), settingsBefore);
}

void RefreshTest::refreshFollowsRedirectToAnotherHost()
{
    // Another server, reached by another name and port.
    FakeGitHubServer other;
    // The second server answers only on the redirect's path.
    other.route(QByteArray("/moved/releases"), FakeResponse::json(threeReleases));
    m_server->route(releasesTarget,
                    FakeResponse::redirect(
                        QStringLiteral("http://localhost:%1/moved/releases").arg(other.port())));
    buildPage();

    QVERIFY(clickAndWait(*m_page, m_page->controls().refresh_button));

    QCOMPARE(other.requestCount(), 1);
    QCOMPARE(cacheBytes(), threeReleasesCache);
    QCOMPARE(stored("download_version"), QStringLiteral("v3.0"));
}

void RefreshTest::realGitHubAnswerRoundTripsThroughTheCache()
{
    const QByteArray answer = WorkingDirectory::readFile(
        WorkingDirectory::sourceFile("tests/fixtures/github_releases.json"));
    QVERIFY(!answer.isEmpty());
    m_server->route(releasesTarget, FakeResponse::json(answer));
    buildPage();

    QVERIFY(clickAndWait(*m_page, m_page->controls().refresh_button));

    const QByteArray cache = cacheBytes();
    // Both sides are parsed into Json; the comparison follows the inline note below.
    const Json expected = Json::parse(answer.constData(), answer.constData() + answer.size());
    const Json actual = Json::parse(cache.constData(), cache.constData() + cache.size());
    // ordered_json compares members in order: nothing added, dropped or moved.
    QVERIFY(actual == expected);
    QVERIFY(cache.contains("更新内容"));
    QVERIFY(!cache.contains("\\u"));
    QVERIFY(!cache.endsWith('\n'));
    // Every newline in the cache is part of a CRLF pair.
    QCOMPARE(cache.count('\n'), cache.count("\r\n"));

    // The tags in the fixture's order; the stored asset name is the one the program chose for the
    // first tag.
    QCOMPARE(entries(m_page->controls().version_combo_box),
             (QStringList{"1.5.0.2", "1.5.0.1-beta", "1.4.3.0"}));
    QCOMPARE(stored("download_version_name"),
             QStringLiteral("ClassIsland_app_windows_x64_full_folder.zip"));
}

QTEST_MAIN(RefreshTest)
#include "tst_refresh.moc"
