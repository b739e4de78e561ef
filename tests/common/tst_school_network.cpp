// A school's network: a forward proxy the system names, a GitHub token an administrator
// gives, and refreshes that ask only for what changed. Runs the actions of a page without
// a window, against a fake GitHub on 127.0.0.1 and a real proxy (tinyproxy) beside it.

#include "app/common/catalogue.h"
#include "app/common/json.h"
#include "app/common/log_sink.h"
#include "app/common/settings_store.h"
#include "app/common/software_actions.h"
#include "app/net/endpoints.h"
#include "app/net/system_proxy.h"
#include "tests/support/actions_test.h"
#include "tests/support/catalogue_fixture.h"
#include "tests/support/fake_github_server.h"
#include "tests/support/working_dir.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QtTest>

#include <memory>

using namespace korvane;
using korvane::test::assetTarget;
using korvane::test::entry;
using korvane::test::FakeGitHubServer;
using korvane::test::FakeResponse;
using korvane::test::LogCapture;
using korvane::test::RecordedOutcomes;
using korvane::test::releasesTarget;
using korvane::test::runAndWait;
using korvane::test::WorkingDirectory;

namespace {

const QByteArray releases = R"([{"tag_name":"v1.0","assets":[{"name":"kv.zip"}]}])";
const QByteArray token = "ghp_classroomSecret0123456789";
const QString refreshedTip =
    QStringLiteral("刷新成功: 已成功刷新下载源, 可以下载最新版本的 ClassIsland ✨");

const char *const proxyVariables[] = {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy",
                                      "ALL_PROXY",  "no_proxy",    "NO_PROXY"};

void store(const char *key, const QString &value)
{
    modify_setting(settingsPath(), entry().software_name_download_second, QString::fromLatin1(key),
                   toStd(value));
}

#ifdef Q_OS_WIN
const char *const noProxyHere = "the forward proxy of these tests, tinyproxy, is a Linux program";
#else
const char *const noProxyHere = "tinyproxy is not installed (scripts/install-deps installs it)";
#endif

// tinyproxy on a free port of 127.0.0.1, logging every request it forwards.
class ForwardProxy
{
public:
    ForwardProxy()
    {
        const QString program = QStandardPaths::findExecutable(QStringLiteral("tinyproxy"));
        if (program.isEmpty())
            return;
        m_port = FakeGitHubServer::refusingPort();
        m_log = QDir::current().absoluteFilePath(QStringLiteral("tinyproxy.log"));
        const QString config = QDir::current().absoluteFilePath(QStringLiteral("tinyproxy.conf"));
        WorkingDirectory::writeFile(config, QStringLiteral("Port %1\nListen 127.0.0.1\nTimeout 30\n"
                                                           "LogFile \"%2\"\nLogLevel Info\n"
                                                           "MaxClients 20\nAllow 127.0.0.1\n")
                                                .arg(m_port)
                                                .arg(m_log)
                                                .toUtf8());
        m_process.start(program, {QStringLiteral("-d"), QStringLiteral("-c"), config});
        if (!m_process.waitForStarted(5000))
            return;
        // Ready once it takes connections.
        for (int i = 0; i < 100 && !m_ready; ++i) {
            QTcpSocket probe;
            probe.connectToHost(QHostAddress::LocalHost, m_port);
            m_ready = probe.waitForConnected(100);
            if (!m_ready)
                QTest::qWait(50);
        }
    }
    ~ForwardProxy()
    {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
    bool isReady() const { return m_ready; }
    quint16 port() const { return m_port; }
    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_port); }
    // The request lines it forwarded: "GET http://127.0.0.1:4242/a HTTP/1.1".
    QStringList requests() const
    {
        QStringList out;
        const QString text = QString::fromUtf8(WorkingDirectory::readFile(m_log));
        for (const QString &line : text.split(QLatin1Char('\n'))) {
            const int at = line.indexOf(QStringLiteral("): "));
            if (line.contains(QStringLiteral("Request (file descriptor")) && at > 0)
                out << line.mid(at + 3).trimmed();
        }
        return out;
    }

private:
    QProcess m_process;
    quint16 m_port = 0;
    QString m_log;
    bool m_ready = false;
};

} // namespace

class SchoolNetworkTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void everyRequestGoesThroughTheProxyThatIsNamedOnce();
    void noProxyBypassesTheProxy();
    void environmentProxyIsReadAsCurlReadsIt_data();
    void environmentProxyIsReadAsCurlReadsIt();

    void tokenGoesToTheApiAndNowhereElse();
    void tokenMayGoOnlyToTheApiOverHttpsOrOnThisComputer_data();
    void tokenMayGoOnlyToTheApiOverHttpsOrOnThisComputer();
    void rejectedTokenIsNamed();

    void tokenNeverCrossesAProxyInClearText();
    void proxyThatRefusesIsNamed_data();
    void proxyThatRefusesIsNamed();
    void downloadThatAProxyRefusesNamesIt();

    void unchangedListIsTakenFromTheCache();
    void validatorThatWouldAddAHeaderLineIsNeverSent();
    void changedOrMissingCacheIsAskedForWhole_data();
    void changedOrMissingCacheIsAskedForWhole();

private:
    // A refresh, a download from GitHub and one through a mirror: every kind of request.
    void refreshThenDownloadDirectAndThroughAMirror()
    {
        m_server->route(assetTarget, FakeResponse::bytes("asset"));
        m_server->route("/ghfast/" + m_server->baseUrl().toUtf8() + assetTarget,
                        FakeResponse::bytes("asset"));
        makeActions();
        QVERIFY(runAndWait(*m_actions, [&] { m_actions->refresh_latest_version(); }));
        QVERIFY(runAndWait(*m_actions,
                           [&] { m_actions->download_latest_version(m_actions->readChoices()); }));
        store("source", QStringLiteral("github(ghfast)"));
        QVERIFY(runAndWait(*m_actions,
                           [&] { m_actions->download_latest_version(m_actions->readChoices()); }));
    }

    void makeActions()
    {
        WorkingDirectory::writeFile(entry().releaseCachePath(), releases);
        write_start_defaults(entry());
        store("download_version_name", QStringLiteral("kv.zip"));
        m_actions = std::make_unique<SoftwareActions>(entry());
        m_notices = std::make_unique<RecordedOutcomes>(*m_actions);
        m_log->clear();
    }

    std::unique_ptr<WorkingDirectory> m_dir;
    std::unique_ptr<LogCapture> m_log;
    std::unique_ptr<FakeGitHubServer> m_server;
    std::unique_ptr<SoftwareActions> m_actions;
    std::unique_ptr<RecordedOutcomes> m_notices;
};

void SchoolNetworkTest::init()
{
    for (const char *name : proxyVariables)
        qunsetenv(name);
    qunsetenv("GITHUB_TOKEN");
    m_dir = std::make_unique<WorkingDirectory>();
    m_log = std::make_unique<LogCapture>();
    m_server = std::make_unique<FakeGitHubServer>();
    m_server->pointEndpointsHere();
}

void SchoolNetworkTest::cleanup()
{
    m_notices.reset();
    m_actions.reset();
    m_server.reset();
    m_log.reset();
    m_dir.reset();
    for (const char *name : proxyVariables)
        qunsetenv(name);
    qunsetenv("GITHUB_TOKEN");
}

void SchoolNetworkTest::everyRequestGoesThroughTheProxyThatIsNamedOnce()
{
    ForwardProxy proxy;
    if (!proxy.isReady())
        QSKIP(noProxyHere);
    // Credentials in the variable are the proxy's business, never the log's.
    qputenv("http_proxy",
            QStringLiteral("http://teacher:pa55@127.0.0.1:%1").arg(proxy.port()).toUtf8());
    m_server->route(releasesTarget, FakeResponse::json(releases));
    refreshThenDownloadDirectAndThroughAMirror();

    const QString base = m_server->baseUrl();
    QCOMPARE(proxy.requests(), (QStringList{"GET " + base + releasesTarget + " HTTP/1.1",
                                            "GET " + base + assetTarget + " HTTP/1.1",
                                            "GET " + m_server->ghfastBase() + "/" + base +
                                                assetTarget + " HTTP/1.1"}));
    QCOMPARE(m_server->requestCount(), 3);
    const QStringList named =
        m_log->entries().filter(QStringLiteral("使用代理服务器"), Qt::CaseSensitive);
    QCOMPARE(named,
             QStringList{QStringLiteral("INFO | 使用代理服务器: 127.0.0.1:%1").arg(proxy.port())});
    QVERIFY(!WorkingDirectory::readFile(LogSink::currentFilePath()).contains("pa55"));
}

void SchoolNetworkTest::noProxyBypassesTheProxy()
{
    ForwardProxy proxy;
    if (!proxy.isReady())
        QSKIP(noProxyHere);
    qputenv("http_proxy", proxy.base().toUtf8());
    qputenv("no_proxy", "localhost,127.0.0.1");
    m_server->route(releasesTarget, FakeResponse::json(releases));
    m_server->route(assetTarget, FakeResponse::bytes("asset"));
    makeActions();

    QVERIFY(runAndWait(*m_actions, [&] { m_actions->refresh_latest_version(); }));
    QVERIFY(runAndWait(*m_actions,
                       [&] { m_actions->download_latest_version(m_actions->readChoices()); }));

    QCOMPARE(m_server->requestCount(), 2);
    QVERIFY(proxy.requests().isEmpty());
    QVERIFY(m_log->entries().filter(QStringLiteral("使用代理服务器")).isEmpty());
}

void SchoolNetworkTest::environmentProxyIsReadAsCurlReadsIt_data()
{
    QTest::addColumn<QStringList>("variables"); // name=value
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("proxy");

    const QString api = QStringLiteral("https://api.github.com/repos/o/r/releases");
    QTest::newRow("none") << QStringList() << api << QString();
    QTest::newRow("https_proxy") << QStringList{"https_proxy=http://proxy.school:3128"} << api
                                 << "proxy.school:3128";
    QTest::newRow("HTTPS_PROXY") << QStringList{"HTTPS_PROXY=proxy.school:8080"} << api
                                 << "proxy.school:8080";
    QTest::newRow("http_proxy is not for https")
        << QStringList{"http_proxy=http://proxy.school:3128"} << api << QString();
#ifdef Q_OS_WIN
    // Names in Windows' environment ignore case: HTTP_PROXY is http_proxy, for curl too.
    QTest::newRow("HTTP_PROXY is http_proxy")
        << QStringList{"HTTP_PROXY=http://proxy.school:3128"} << "http://example.com/a"
        << "proxy.school:3128";
#else
    QTest::newRow("HTTP_PROXY is not read") << QStringList{"HTTP_PROXY=http://proxy.school:3128"}
                                            << "http://example.com/a" << QString();
#endif
    QTest::newRow("all_proxy, default port")
        << QStringList{"all_proxy=socks5://proxy.school"} << api << "proxy.school:1080";
    QTest::newRow("credentials are not shown")
        << QStringList{"https_proxy=http://teacher:secret@proxy.school:3128"} << api
        << "proxy.school:3128";
    QTest::newRow("no_proxy names the host")
        << QStringList{"https_proxy=proxy.school:3128", "no_proxy=api.github.com"} << api
        << QString();
    QTest::newRow("no_proxy names the domain")
        << QStringList{"https_proxy=proxy.school:3128", "no_proxy=.github.com"} << api << QString();
    QTest::newRow("no_proxy names another domain")
        << QStringList{"https_proxy=proxy.school:3128", "no_proxy=hub.com"} << api
        << "proxy.school:3128";
    QTest::newRow("no_proxy is *")
        << QStringList{"https_proxy=proxy.school:3128", "NO_PROXY=*"} << api << QString();
    QTest::newRow("no_proxy names a network")
        << QStringList{"http_proxy=proxy.school:3128", "no_proxy=10.0.0.0/8"}
        << "http://10.1.2.3/mirror/x" << QString();
}

void SchoolNetworkTest::environmentProxyIsReadAsCurlReadsIt()
{
    QFETCH(QStringList, variables);
    QFETCH(QString, url);
    QFETCH(QString, proxy);
    for (const QString &variable : variables) {
        const int equals = variable.indexOf(QLatin1Char('='));
        qputenv(variable.left(equals).toLatin1().constData(), variable.mid(equals + 1).toUtf8());
    }
    QCOMPARE(net::environmentProxyFor(url), proxy);
#ifndef Q_OS_WIN
    // Elsewhere than on Windows the system's proxy is the environment's.
    QCOMPARE(net::systemProxyFor(url).shownAs, proxy);
    QVERIFY(net::systemProxyFor(url).forCurl.isEmpty());
#endif
}

void SchoolNetworkTest::tokenGoesToTheApiAndNowhereElse()
{
    qputenv("GITHUB_TOKEN", token);
    // The API moved: its answer sends the refresh to another host.
    FakeGitHubServer other;
    other.route(QByteArray("/moved/releases"), FakeResponse::json(releases));
    m_server->route(releasesTarget,
                    FakeResponse::redirect(
                        QStringLiteral("http://localhost:%1/moved/releases").arg(other.port())));
    refreshThenDownloadDirectAndThroughAMirror();

    const auto asked = m_server->requests();
    QCOMPARE(asked.size(), 3);
    QCOMPARE(asked[0].path, releasesTarget);
    QCOMPARE(asked[0].headers.value("authorization"), "Bearer " + token);
    QVERIFY(!asked[1].headers.contains("authorization")); // the download
    QVERIFY(!asked[2].headers.contains("authorization")); // the mirror
    QCOMPARE(other.requestCount(), 1);
    QVERIFY(!other.requests().first().headers.contains("authorization"));
    QCOMPARE(m_notices->shown.first(), refreshedTip);
    QVERIFY(!WorkingDirectory::readFile(LogSink::currentFilePath()).contains(token));
    QVERIFY(!WorkingDirectory::readFile(settingsPath()).contains(token));
}

void SchoolNetworkTest::tokenMayGoOnlyToTheApiOverHttpsOrOnThisComputer_data()
{
    QTest::addColumn<QString>("apiBase"); // empty: GitHub's own
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("allowed");

    QTest::newRow("GitHub's API") << QString() << "https://api.github.com/repos/o/r/releases"
                                  << true;
    QTest::newRow("a host that only begins like it")
        << QString() << "https://api.github.com.example.net/repos/o/r/releases" << false;
    QTest::newRow("the web host") << QString() << "https://github.com/o/r/releases" << false;
    QTest::newRow("a mirror") << QString() << "https://ghfast.top/https://api.github.com/repos/o/r"
                              << false;
    QTest::newRow("a base on this computer") << "http://127.0.0.1:8080"
                                             << "http://127.0.0.1:8080/repos/o/r/releases" << true;
    QTest::newRow("localhost") << "http://localhost:8080"
                               << "http://localhost:8080/repos/o/r/releases" << true;
    QTest::newRow("plain http elsewhere")
        << "http://cache.school.example"
        << "http://cache.school.example/repos/o/r/releases" << false;
    QTest::newRow("a school cache over https") << "https://cache.school.example"
                                               << "https://cache.school.example/repos/o/r" << true;
}

void SchoolNetworkTest::tokenMayGoOnlyToTheApiOverHttpsOrOnThisComputer()
{
    QFETCH(QString, apiBase);
    QFETCH(QString, url);
    QFETCH(bool, allowed);
    qputenv("KORVANE_GITHUB_API", apiBase.toUtf8());
    net::Endpoints::reload();
    QCOMPARE(net::mayCarryToken(url), allowed);
}

void SchoolNetworkTest::rejectedTokenIsNamed()
{
    qputenv("GITHUB_TOKEN", token);
    m_server->route(releasesTarget, FakeResponse::json(R"({"message":"Bad credentials"})", 401));
    makeActions();

    QVERIFY(runAndWait(*m_actions, [&] { m_actions->refresh_latest_version(); }));

    QCOMPARE(m_log->entries(), QStringList{QStringLiteral("ERROR | 无法获取版本数据: 401")});
    QCOMPARE(m_notices->shown, QStringList{QStringLiteral(
                                   "刷新失败: GitHub 令牌无效, 请检查 GITHUB_TOKEN 的设置 ✨")});
}

void SchoolNetworkTest::tokenNeverCrossesAProxyInClearText()
{
    ForwardProxy proxy;
    if (!proxy.isReady())
        QSKIP(noProxyHere);
    // The API base is plain http on this computer, but the proxy sits between.
    qputenv("http_proxy", proxy.base().toUtf8());
    qputenv("GITHUB_TOKEN", token);
    m_server->route(releasesTarget, FakeResponse::json(releases));
    makeActions();

    QVERIFY(runAndWait(*m_actions, [&] { m_actions->refresh_latest_version(); }));
    QVERIFY(runAndWait(*m_actions, [&] { m_actions->refresh_latest_version(); }));

    QCOMPARE(proxy.requests().size(), 2);
    for (const auto &request : m_server->requests())
        QVERIFY(!request.headers.contains("authorization"));
    QVERIFY(!WorkingDirectory::readFile(QDir::current().absoluteFilePath("tinyproxy.log"))
                 .contains(token));
    // Said once, and the refresh itself went on.
    const QStringList said = m_log->entries().filter(QStringLiteral("未发送 GitHub 令牌"));
    QCOMPARE(said, QStringList{QStringLiteral("WARNING | 未发送 GitHub 令牌: API 地址不是 https, "
                                              "令牌会经由代理服务器 127.0.0.1:%1 明文传输")
                                   .arg(proxy.port())});
    QCOMPARE(m_notices->shown, (QStringList{refreshedTip, "refill", refreshedTip, "refill"}));
}

void SchoolNetworkTest::proxyThatRefusesIsNamed_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("withToken");
    QTest::newRow("407, no token") << 407 << false;
    QTest::newRow("407, a token set") << 407 << true;
    QTest::newRow("401, no token") << 401 << false;
}

void SchoolNetworkTest::proxyThatRefusesIsNamed()
{
    QFETCH(int, status);
    QFETCH(bool, withToken);
    // A proxy that answers for the server: the fake server in its place.
    FakeGitHubServer proxy;
    proxy.route(m_server->baseUrl().toUtf8() + releasesTarget,
                FakeResponse::json(R"({"message": "log in first"})", status));
    qputenv("http_proxy", proxy.baseUrl().toUtf8());
    if (withToken)
        qputenv("GITHUB_TOKEN", token);
    makeActions();

    QVERIFY(runAndWait(*m_actions, [&] { m_actions->refresh_latest_version(); }));

    QCOMPARE(proxy.requestCount(), 1);
    QCOMPARE(m_server->requestCount(), 0);
    const QString named = QStringLiteral("代理服务器 127.0.0.1:%1 拒绝了请求 (HTTP %2)")
                              .arg(proxy.port())
                              .arg(status);
    QCOMPARE(m_log->entries().filter(QRegularExpression("^ERROR")),
             QStringList{QStringLiteral("ERROR | 无法获取版本数据: ") + named});
    QCOMPARE(m_notices->shown, QStringList{QStringLiteral("刷新失败: ") + named +
                                           QStringLiteral(", 请检查代理设置 ✨")});
}

void SchoolNetworkTest::downloadThatAProxyRefusesNamesIt()
{
    FakeGitHubServer proxy;
    proxy.route(m_server->baseUrl().toUtf8() + assetTarget,
                FakeResponse::bytes("Proxy Authentication Required", 407));
    qputenv("http_proxy", proxy.baseUrl().toUtf8());
    makeActions();

    QVERIFY(runAndWait(*m_actions,
                       [&] { m_actions->download_latest_version(m_actions->readChoices()); }));

    // The proxy stands before every source: none is tried in its place.
    QCOMPARE(m_log->entries().filter(QRegularExpression("^(ERROR|WARNING)")),
             QStringList{QStringLiteral("ERROR | 下载失败: 代理服务器 127.0.0.1:%1 拒绝了请求 "
                                        "(HTTP 407), 请检查代理设置")
                             .arg(proxy.port())});
    QCOMPARE(m_server->requestCount(), 0);
}

void SchoolNetworkTest::unchangedListIsTakenFromTheCache()
{
    FakeResponse first = FakeResponse::json(releases);
    first.headers.append(qMakePair(QByteArray("ETag"), QByteArray("W/\"e1\"")));
    first.headers.append(
        qMakePair(QByteArray("Last-Modified"), QByteArray("Tue, 15 Dec 2026 07:00:00 GMT")));
    m_server->route(releasesTarget, first);
    makeActions();
    QVERIFY(runAndWait(*m_actions, [&] { m_actions->refresh_latest_version(); }));
    const QByteArray cache = WorkingDirectory::readFile(entry().releaseCachePath());
    const QDateTime written = QFileInfo(entry().releaseCachePath()).lastModified();
    m_server->route(releasesTarget, FakeResponse::bytes(QByteArray(), 304));
    m_notices->shown.clear();
    m_log->clear();
    QTest::qWait(20);

    QVERIFY(runAndWait(*m_actions, [&] { m_actions->refresh_latest_version(); }));

    const auto asked = m_server->requests().last().headers;
    QCOMPARE(asked.value("if-none-match"), QByteArray("W/\"e1\""));
    QCOMPARE(asked.value("if-modified-since"), QByteArray("Tue, 15 Dec 2026 07:00:00 GMT"));
    // A success as any other: the tip, the lists refilled from the cache, the line.
    QCOMPARE(m_notices->shown, (QStringList{refreshedTip, "refill"}));
    QCOMPARE(m_notices->refilledWith.tags(), QStringList{"v1.0"});
    QCOMPARE(m_notices->refilledWith.assetNames("v1.0"), QStringList{"kv.zip"});
    QCOMPARE(m_log->entries(), QStringList{QStringLiteral(
                                   "INFO | 已成功刷新下载源, 可以下载最新版本的 ClassIsland ✨")});
    QCOMPARE(WorkingDirectory::readFile(entry().releaseCachePath()), cache);
    QCOMPARE(QFileInfo(entry().releaseCachePath()).lastModified(), written);
}

void SchoolNetworkTest::validatorThatWouldAddAHeaderLineIsNeverSent()
{
    // A validators file edited by hand (or written from a hostile answer) for the cache as
    // it is: its entity tag carries a line of its own.
    m_server->route(releasesTarget, FakeResponse::json(releases));
    makeActions();
    const QByteArray cache = formatJson(Json::parse(releases.toStdString()));
    WorkingDirectory::writeFile(entry().releaseCachePath(), cache);
    Json note = Json::object();
    note["etag"] = "\"e1\"\r\nX-Injected: 1";
    note["last_modified"] = "Tue, 15 Dec 2026 07:00:00 GMT";
    note["sha256"] =
        QCryptographicHash::hash(cache, QCryptographicHash::Sha256).toHex().toStdString();
    QString validators = entry().releaseCachePath();
    validators.replace(QStringLiteral(".json"), QStringLiteral(".validators.json"));
    WorkingDirectory::writeFile(validators, formatJson(note));

    QVERIFY(runAndWait(*m_actions, [&] { m_actions->refresh_latest_version(); }));

    const auto asked = m_server->requests().last().headers;
    QVERIFY(!asked.contains("x-injected"));
    QVERIFY(!asked.contains("if-none-match"));
    // The safe one still goes.
    QCOMPARE(asked.value("if-modified-since"), QByteArray("Tue, 15 Dec 2026 07:00:00 GMT"));
    QCOMPARE(m_log->entries().first(),
             QStringLiteral("WARNING | 版本缓存的校验信息 etag 含有不允许的字符或过长, 已忽略"));
    QCOMPARE(m_notices->shown.last(), QStringLiteral("refill"));
}

void SchoolNetworkTest::changedOrMissingCacheIsAskedForWhole_data()
{
    QTest::addColumn<QString>("change");
    QTest::newRow("cache edited") << "edited";
    QTest::newRow("cache deleted") << "deleted";
}

void SchoolNetworkTest::changedOrMissingCacheIsAskedForWhole()
{
    QFETCH(QString, change);
    FakeResponse answer = FakeResponse::json(releases);
    answer.headers.append(qMakePair(QByteArray("ETag"), QByteArray("\"e1\"")));
    m_server->route(releasesTarget, answer);
    makeActions();
    QVERIFY(runAndWait(*m_actions, [&] { m_actions->refresh_latest_version(); }));
    if (change == "edited")
        WorkingDirectory::writeFile(entry().releaseCachePath(), "[]");
    else
        QVERIFY(QFile::remove(entry().releaseCachePath()));

    QVERIFY(runAndWait(*m_actions, [&] { m_actions->refresh_latest_version(); }));

    const auto asked = m_server->requests().last().headers;
    QVERIFY(!asked.contains("if-none-match"));
    QVERIFY(!asked.contains("if-modified-since"));
    QCOMPARE(m_notices->shown.last(), QStringLiteral("refill"));
}

QTEST_GUILESS_MAIN(SchoolNetworkTest)
#include "tst_school_network.moc"
