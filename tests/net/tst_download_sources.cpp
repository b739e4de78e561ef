// A download that its source cannot deliver goes on at the next source, continuing what
// arrived where it can; trouble at home (a cancel, a full disk) ends it at once.

#include "app/common/download_choices.h"
#include "app/net/download.h"
#include "app/net/endpoints.h"
#include "tests/support/download_run.h"
#include "tests/support/fake_github_server.h"
#include "tests/support/full_disk.h"
#include "tests/support/working_dir.h"

#include <QCryptographicHash>
#include <QDir>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QtTest>

using namespace korvane;
using korvane::net::SourceCandidate;
using korvane::net::SourceFailure;
using korvane::net::Technique;
using korvane::net::TransferStatus;
using korvane::test::FakeGitHubServer;
using korvane::test::FakeResponse;
using korvane::test::folderEntries;
using korvane::test::payload;
using korvane::test::request;
using korvane::test::run;
using korvane::test::Run;
using korvane::test::shortLimits;
using korvane::test::WorkingDirectory;

// Drives download jobs against a local fake server whose routes stand for separate sources, and
// checks when a failing source hands the download to the next one and when the download simply
// ends. Each download test sets up a working directory and server, routes the first and second
// source paths, builds a DownloadRequest with its source list, and runs it through
// runRecordingSwitches. It then checks the result, the Downloads folder, the requests the server
// recorded (filtered by requestsTo) and the speeds recorded in source_speeds. The other tests
// cover source ordering, candidate building and the mirror table. Measured speeds and mirror
// environment variables are process-wide, so init and the mirror test reset them.
Q_DECLARE_METATYPE(korvane::test::FakeResponse)

namespace {

// A reset mid-body: Wine's sockets close in order instead, which is a cut-off all the same.
const QString kCutOff = QStringLiteral("reset or closed");

// Builds what the job judges the finished file by: the size always, and the SHA-256 hex only when
// withDigest is set. With withDigest false only the size is left to check, which is why the
// no-digest row expects If-Range when the download resumes.
net::ExpectedFile releaseOf(const QByteArray &body, bool withDigest = true)
{
    net::ExpectedFile expected;
    expected.size = body.size();
    if (withDigest)
        expected.sha256Hex = QCryptographicHash::hash(body, QCryptographicHash::Sha256).toHex();
    return expected;
}

// Works on a copy of the response and adds an ETag, the validator the job can send back as
// If-Range when it continues the part at another source.
FakeResponse withEtag(FakeResponse response, const QByteArray &etag)
{
    response.headers.append(qMakePair(QByteArray("ETag"), etag));
    return response;
}

// One sourceFailed signal as heard: the failed label, its reason, the label tried next, and what
// the job's progress named as source at that moment.
struct Switch
{
    QString label;
    QString reason;
    QString next;
    QString sourceInUse; // what the progress names when the switch is heard of
};

// run() with the switches recorded as the page hears of them.
Run runRecordingSwitches(const net::DownloadRequest &r, QList<Switch> *switches,
                         const std::function<void(net::DownloadJob &)> &whileRunning = {})
{
    // The connection is made inside run's setup callback, so every switch of this job lands in the
    // caller's list; whileRunning, when given, runs after it is connected.
    return run(r, [&](net::DownloadJob &job) {
        QObject::connect(
            &job, &net::DownloadJob::sourceFailed,
            [&job, switches](const QString &label, const QString &reason, const QString &next) {
                switches->append({label, reason, next, job.progress().source});
            });
        if (whileRunning)
            whileRunning(job);
    });
}

} // namespace

class DownloadSourcesTest : public QObject
{
    Q_OBJECT

private slots:
    // The token is set once for the whole suite, so the later check that no download request
    // carries an authorization header means something.
    void initTestCase()
    {
        net::globalInit();
        // A token in the environment goes to the API only, never with a download.
        qputenv("GITHUB_TOKEN", "secret-token");
    }
    // Measured speeds are shared across tests; the hand-over test checks fresh measurements and
    // the ordering test expects an empty table at its start.
    void init() { net::source_speeds::clear(); }

    // Each row pairs one way the first source fails with part of the reason the switch must give
    // and the Range and If-Range values the second source must receive; an empty array expects no
    // value.
    void aSourceThatFailsHandsOverToTheNext_data()
    {
        QTest::addColumn<Technique>("technique");
        QTest::addColumn<FakeResponse>("first"); // how the first source answers
        QTest::addColumn<bool>("refused");       // nothing listens at the first source
        QTest::addColumn<bool>("withDigest");    // the release lists a digest besides the size
        QTest::addColumn<QString>("reason");     // part of the reason of the switch
        QTest::addColumn<QByteArray>("range");   // what the second source is asked for
        QTest::addColumn<QByteArray>("ifRange");

        const QByteArray body = payload();
        const QByteArray tag = "\"s1\"";
        const Technique async = Technique::AsyncChunked;
        // A status 200 answer that is a web page instead of the file, marked as HTML by its
        // Content-Type.
        FakeResponse page = FakeResponse::bytes("<!DOCTYPE html><html>今日流量已用完</html>");
        page.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("text/html")));
        // Same size as the body but one byte differs, so only the digest check can tell it apart.
        QByteArray altered = body;
        altered[5000] = '!';

        // Nothing arrives, so the second source is asked for the whole file; "onnect" matches the
        // reason whether or not "connect" is capitalised.
        QTest::newRow("refused") << async << FakeResponse() << true << true << "onnect"
                                 << QByteArray() << QByteArray();
        // What arrived before the trouble is continued; with the release's size and digest
        // to judge the file, whatever validator the next source has.
        QTest::newRow("reset mid-body")
            << async << withEtag(FakeResponse::resetMidBody(body, 30000), tag) << false << true
            << kCutOff << QByteArray("bytes=30000-") << QByteArray();
        // 30000 bytes arrive and then the source stays silent, so the kept part is continued from
        // byte 30000.
        QTest::newRow("no byte for the data wait")
            << async << withEtag(FakeResponse::stallMidBody(body, 30000), tag) << false << true
            << "no data" << QByteArray("bytes=30000-") << QByteArray();
        // The same stall under the pooled technique, which must keep the part and resume just as
        // the async one does.
        QTest::newRow("no byte for the data wait, pooled")
            << Technique::PooledRetrieve << withEtag(FakeResponse::stallMidBody(body, 30000), tag)
            << false << true << "no data" << QByteArray("bytes=30000-") << QByteArray();
        // Without a digest only the same validator lets the next source continue.
        QTest::newRow("reset mid-body, no digest")
            << async << withEtag(FakeResponse::resetMidBody(body, 30000), tag) << false << false
            << kCutOff << QByteArray("bytes=30000-") << tag;
        // Status answers keep no body, so no range follows; the reason is the code with its
        // standard phrase.
        QTest::newRow("403") << async << FakeResponse::bytes("no", 403) << false << true
                             << "HTTP 403: Forbidden" << QByteArray() << QByteArray();
        QTest::newRow("404") << async << FakeResponse::bytes("no", 404) << false << true
                             << "HTTP 404: Not Found" << QByteArray() << QByteArray();
        QTest::newRow("429") << Technique::BlockingStream << FakeResponse::bytes("no", 429) << false
                             << true << "HTTP 429: Too Many Requests" << QByteArray()
                             << QByteArray();
        QTest::newRow("503") << Technique::BlockingRetrieve << FakeResponse::bytes("no", 503)
                             << false << true << "HTTP 503: Service Unavailable" << QByteArray()
                             << QByteArray();
        QTest::newRow("HTML page with 200")
            << async << page << false << true << "web page" << QByteArray() << QByteArray();
        // No Content-Type and leading whitespace before the tag: the page must be recognised from
        // the body itself.
        QTest::newRow("HTML page with 200, no type")
            << Technique::PooledRetrieve << FakeResponse::bytes("\n <html><body>x</body></html>")
            << false << true << "web page" << QByteArray() << QByteArray();
        // A complete answer of only the first 50000 bytes; the size check rejects it and the
        // second source is asked for everything.
        QTest::newRow("size mismatch") << async << FakeResponse::bytes(body.left(50000)) << false
                                       << true << "size mismatch" << QByteArray() << QByteArray();
        QTest::newRow("digest mismatch")
            << Technique::BlockingStream << FakeResponse::bytes(altered) << false << true
            << "SHA-256 mismatch" << QByteArray() << QByteArray();
    }

    // Downloads/a.zip already holds the old contents, so the checks on the folder show that the
    // new file replaced it and that no partial file stays behind.
    void aSourceThatFailsHandsOverToTheNext()
    {
        QFETCH(Technique, technique);
        QFETCH(FakeResponse, first);
        QFETCH(bool, refused);
        QFETCH(bool, withDigest);
        QFETCH(QString, reason);
        QFETCH(QByteArray, range);
        QFETCH(QByteArray, ifRange);
        WorkingDirectory dir;
        FakeGitHubServer server;
        server.pointEndpointsHere();
        const QByteArray body = payload();
        server.route("/first/a.zip", first);
        server.route("/second/a.zip", FakeResponse::resumable(body, "\"s1\""));
        QDir().mkpath("Downloads");
        WorkingDirectory::writeFile("Downloads/a.zip", test::kOld);
        // The refused row points at a port where nothing listens, so the failure is in the
        // connection itself.
        const QString firstUrl = refused ? QStringLiteral("http://127.0.0.1:%1/first/a.zip")
                                               .arg(FakeGitHubServer::refusingPort())
                                         : server.baseUrl() + "/first/a.zip";
        const QString secondUrl = server.baseUrl() + "/second/a.zip";
        // Only a pause ends a request here, never the request limit.
        net::TechniqueLimits limits = shortLimits();
        limits.asyncTotal = std::chrono::seconds(20);
        net::DownloadRequest r =
            request(technique, QString(), "a.zip", releaseOf(body, withDigest), limits);
        // The third field marks a source as a mirror; here the first is not and the second is.
        r.sources = {{"first", firstUrl, false}, {"second", secondUrl, true}};

        QList<Switch> switches;
        const Run done = runRecordingSwitches(r, &switches);

        QCOMPARE(done.result.status, TransferStatus::Completed);
        QCOMPARE(WorkingDirectory::readFile("Downloads/a.zip"), body);
        QCOMPARE(folderEntries("Downloads"), QStringList{"a.zip"});
        QCOMPARE(done.result.source, QStringLiteral("second"));
        QCOMPARE(done.result.url, secondUrl);
        QCOMPARE(done.waitExpired, 0);
        QCOMPARE(switches.size(), 1);
        QCOMPARE(switches[0].label, QStringLiteral("first"));
        // A cut-off may be reported as a reset or as a close, so either word is accepted.
        QVERIFY2(reason == kCutOff ? switches[0].reason.contains(QRegularExpression("reset|closed"))
                                   : switches[0].reason.contains(reason),
                 qPrintable(switches[0].reason));
        QCOMPARE(switches[0].next, QStringLiteral("second"));
        // The progress already names the next source by the time the switch is heard of.
        QCOMPARE(switches[0].sourceInUse, QStringLiteral("second"));
        QCOMPARE(done.result.sourceFailures.size(), 1);
        // The result keeps the same reason the signal reported.
        QCOMPARE(done.result.sourceFailures[0].reason, switches[0].reason);

        const auto asked = server.requests();
        const RecordedRequestList atSecond = requestsTo(asked, "/second/a.zip");
        QCOMPARE(atSecond.size(), 1);
        // With a digest the resume is a plain Range; without one, If-Range carries the first
        // source's tag, which the second serves too.
        QCOMPARE(atSecond[0].headers.value("range"), range);
        QCOMPARE(atSecond[0].headers.value("if-range"), ifRange);
        // Checks every recorded request, at both paths, not only the ones to the second source.
        for (const auto &asked : server.requests())
            QVERIFY(!asked.headers.contains("authorization"));
        // This run's measurements put the working source before the one that failed.
        QCOMPARE(net::source_speeds::measured("first"), std::optional<double>(0));
        // The failed source is recorded as zero and the working one as a positive speed.
        QVERIFY(net::source_speeds::measured("second").value_or(0) > 0);
    }

    void partOfAnotherBuildIsFetchedOnceMoreFromZero()
    {
        // The first source had an older build under the release's name: the file continued
        // from its part fails the whole-file check, and the next source is asked once more,
        // for all of it.
        WorkingDirectory dir;
        FakeGitHubServer server;
        server.pointEndpointsHere();
        const QByteArray body = payload();
        // The change at 5000 lies inside the 30000 bytes the first source delivers, so the kept
        // part carries it; the ETags differ, yet with a digest the resume still goes ahead.
        QByteArray older = body;
        older[5000] = '#';
        server.route("/first/a.zip", withEtag(FakeResponse::resetMidBody(older, 30000), "\"s1\""));
        server.route("/second/a.zip", FakeResponse::resumable(body, "\"s2\""));
        QDir().mkpath("Downloads");
        net::DownloadRequest r =
            request(Technique::BlockingStream, QString(), "a.zip", releaseOf(body), shortLimits());
        r.sources = {{"first", server.baseUrl() + "/first/a.zip", false},
                     {"second", server.baseUrl() + "/second/a.zip", true}};

        QList<Switch> switches;
        const Run done = runRecordingSwitches(r, &switches);

        QCOMPARE(done.result.status, TransferStatus::Completed);
        QCOMPARE(WorkingDirectory::readFile("Downloads/a.zip"), body);
        const RecordedRequestList atSecond = requestsTo(server.requests(), "/second/a.zip");
        // Two requests: the resume from 30000, then, after the whole-file check fails, a request
        // without Range for all of it.
        QCOMPARE(atSecond.size(), 2);
        QCOMPARE(atSecond[0].headers.value("range"), QByteArray("bytes=30000-"));
        QVERIFY(!atSecond[1].headers.contains("range"));
        // Asking the same source again from zero is not reported as a switch.
        QCOMPARE(switches.size(), 1);
    }

    void everySourceFailingGivesOneResultWithEachReason()
    {
        WorkingDirectory dir;
        FakeGitHubServer server;
        server.pointEndpointsHere();
        // Only "b" has a route; "a" has none and gets a 404, and "c" points at the refusing port.
        server.route("/b/a.zip", FakeResponse::bytes("busy", 503));
        QDir().mkpath("Downloads");
        WorkingDirectory::writeFile("Downloads/a.zip", test::kOld);
        net::DownloadRequest r =
            request(Technique::AsyncChunked, QString(), "a.zip", releaseOf(payload()));
        r.sources = {
            {"a", server.baseUrl() + "/a/a.zip", false},
            {"b", server.baseUrl() + "/b/a.zip", true},
            {"c", QStringLiteral("http://127.0.0.1:%1/a.zip").arg(FakeGitHubServer::refusingPort()),
             true}};

        QList<Switch> switches;
        const Run done = runRecordingSwitches(r, &switches);

        QCOMPARE(done.result.status, TransferStatus::Failed);
        // A failed result names the last source tried.
        QCOMPARE(done.result.source, QStringLiteral("c"));
        const QList<SourceFailure> &failures = done.result.sourceFailures;
        QCOMPARE(failures.size(), 3);
        QCOMPARE(failures[0].label, QStringLiteral("a"));
        QCOMPARE(failures[0].reason, QStringLiteral("HTTP 404: Not Found"));
        QCOMPARE(failures[1].label, QStringLiteral("b"));
        QCOMPARE(failures[1].reason, QStringLiteral("HTTP 503: Service Unavailable"));
        QCOMPARE(failures[2].label, QStringLiteral("c"));
        // The last source's reason is the download's own error.
        QCOMPARE(failures[2].reason, done.result.error);
        // Failures are joined as "label (reason)", separated by "; ", in the order the sources
        // were tried.
        QCOMPARE(net::describeSourceFailures(failures),
                 QStringLiteral("a (HTTP 404: Not Found); b (HTTP 503: Service Unavailable); "
                                "c (%1)")
                     .arg(done.result.error));
        // Three failures give two switches, since the last one has no next source.
        QCOMPARE(switches.size(), 2);
        QCOMPARE(switches[1].label + " > " + switches[1].next, QStringLiteral("b > c"));
        // The old file is untouched and no partial file is left when every source fails.
        QCOMPARE(WorkingDirectory::readFile("Downloads/a.zip"), test::kOld);
        QCOMPARE(folderEntries("Downloads"), QStringList{"a.zip"});
    }

    void troubleAtHomeEndsTheDownloadAtOnce_data()
    {
        QTest::addColumn<QString>("trouble");
        QTest::newRow("cancel") << "cancel";
        QTest::newRow("disk full") << "disk full";
    }

    void troubleAtHomeEndsTheDownloadAtOnce()
    {
        QFETCH(QString, trouble);
        WorkingDirectory dir;
        std::unique_ptr<test::FullDisk> disk;
        if (trouble == "disk full") {
            // Skips the row, giving the reason, when the full disk cannot be set up here.
            disk = std::make_unique<test::FullDisk>(QStringLiteral("Downloads"), 256);
            if (!disk->isMounted())
                QSKIP(qPrintable(disk->problem()));
        }
        FakeGitHubServer server;
        server.pointEndpointsHere();
        // For cancel the body stalls after 30000 bytes so the job is mid-body when cancelled; for
        // disk full a body of 600 * 1024 bytes is sent, which the row expects to run out of space.
        FakeResponse first = trouble == "cancel" ? FakeResponse::stallMidBody(payload(), 30000)
                                                 : FakeResponse::bytes(QByteArray(600 * 1024, 'f'));
        first.announceLength = false; // no size to refuse it by before it is written
        server.route("/first/a.zip", withEtag(first, "\"s1\""));
        // A short body the second source would serve; the request count below shows whether it was
        // ever asked.
        server.route("/second/a.zip", FakeResponse::bytes("the file"));
        QDir().mkpath("Downloads");
        net::DownloadRequest r = request(Technique::AsyncChunked, QString(), "a.zip");
        r.sources = {{"first", server.baseUrl() + "/first/a.zip", false},
                     {"second", server.baseUrl() + "/second/a.zip", true}};

        QList<Switch> switches;
        const Run done = runRecordingSwitches(r, &switches, [&](net::DownloadJob &job) {
            if (trouble == "cancel") {
                // Waits up to 5000 ms until all 30000 bytes before the stall have arrived, then
                // cancels mid-body.
                QTRY_VERIFY_WITH_TIMEOUT(job.progress().received >= 30000, 5000);
                job.cancel();
            }
        });

        QCOMPARE(done.result.status,
                 trouble == "cancel" ? TransferStatus::Cancelled : TransferStatus::Failed);
        // The disk-full error carries the system's message.
        if (trouble == "disk full")
            QVERIFY2(done.result.error.contains("No space left"), qPrintable(done.result.error));
        // Neither trouble counts as a source failure: no switch, no failure list, and the second
        // source is never asked.
        QVERIFY(switches.isEmpty());
        QVERIFY(done.result.sourceFailures.isEmpty());
        QCOMPARE(requestsTo(server.requests(), "/second/a.zip").size(), 0);
    }

    // The chosen label goes first, the rest follow the order traced below: measured speeds fastest
    // first, then unmeasured in list order, then sources whose last record is a failure.
    void sourcesAreTriedChosenFirstThenFastest()
    {
        const QList<SourceCandidate> list{{"github", "g", false},
                                          {"m1", "1", true},
                                          {"m2", "2", true},
                                          {"m3", "3", true},
                                          {"m4", "4", true}};
        const auto labels = [](const QList<SourceCandidate> &sources) {
            QStringList out;
            for (const SourceCandidate &source : sources)
                out << source.label;
            return out;
        };
        // Nothing measured yet: the list's order, the chosen first.
        QCOMPARE(labels(net::orderSources(list, "m2")),
                 (QStringList{"m2", "github", "m1", "m3", "m4"}));
        // With the same last argument, m4's 3000 ranks above m3's 1000; m1 is unmeasured and
        // github recorded a failure.
        net::source_speeds::record("m3", 1000, 1);
        net::source_speeds::record("m4", 3000, 1);
        net::source_speeds::recordFailure("github");
        net::source_speeds::record("m2", 9000, 1);
        // m2 is both chosen and fastest; m4, m3, then unmeasured m1, then github last.
        QCOMPARE(labels(net::orderSources(list, "m2")),
                 (QStringList{"m2", "m4", "m3", "m1", "github"}));
        // A label that is not among them puts none first.
        QCOMPARE(labels(net::orderSources(list, "none")),
                 (QStringList{"m2", "m4", "m3", "m1", "github"}));
    }

    // The stored label decides the first candidate: a known mirror label stands, while a label
    // with the blocked marker or an unknown label falls back to github.
    void candidatesAreGitHubAndTheMirrorsNeverABlockedLabel_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("first");
        QTest::newRow("github") << "github"
                                << "github";
        QTest::newRow("ghfast") << "github(ghfast)"
                                << "github(ghfast)";
        QTest::newRow("blocked") << QStringLiteral("github(ghgo)-已被墙") << "github";
        QTest::newRow("unknown") << "Unknown"
                                 << "github";
    }

    void candidatesAreGitHubAndTheMirrorsNeverABlockedLabel()
    {
        QFETCH(QString, stored);
        QFETCH(QString, first);
        FakeGitHubServer server;
        server.pointEndpointsHere();
        const QString direct = net::directDownloadUrl("o", "r", "v1", "a.zip");

        // With the default endpoints pointed at the fake server, the candidates are github and the
        // two mirrors, three in all.
        const QList<SourceCandidate> candidates = downloadCandidates(stored, direct);

        QCOMPARE(candidates.size(), 3);
        QCOMPARE(candidates[0].label, first);
        for (const SourceCandidate &candidate : candidates) {
            QVERIFY(!candidate.label.contains(QStringLiteral("已被墙")));
            if (candidate.label == "github") {
                QCOMPARE(candidate.url, direct);
                QVERIFY(!candidate.mirror);
            } else {
                // A mirror's URL is its base, a slash, then the whole direct URL.
                const QString base = candidate.label == "github(ghfast)" ? server.ghfastBase()
                                                                         : server.ghProxyBase();
                QCOMPARE(candidate.url, base + '/' + direct);
                QVERIFY(candidate.mirror);
            }
        }
    }

    // Rows give a mirrors.json content and an override from the environment, and the endpoints and
    // warnings expected from them.
    void mirrorTableReplacesAndExtendsTheDefaults_data()
    {
        QTest::addColumn<QByteArray>("table");    // empty: no file
        QTest::addColumn<QString>("environment"); // KORVANE_MIRROR_GHFAST, empty: unset
        QTest::addColumn<QString>("ghfast");
        QTest::addColumn<QString>("ghProxy");
        QTest::addColumn<QStringList>("fallback"); // "label base" of each further mirror
        QTest::addColumn<QStringList>("warnings"); // a part of each warning, in order

        const QString ghfast = QStringLiteral("https://ghfast.top");
        const QString ghProxy = QStringLiteral("https://gh-proxy.com");
        QTest::newRow("no table") << QByteArray() << QString() << ghfast << ghProxy << QStringList()
                                  << QStringList();
        // A trailing slash on the moved mirror is dropped.
        QTest::newRow("a moved mirror")
            << QByteArray("{\"github(ghfast)\": \"https://ghfast.example.cn/\"}") << QString()
            << "https://ghfast.example.cn" << ghProxy << QStringList() << QStringList();
        // A fallback is labelled by host, with the port when given, and keeps its path in the
        // base; the entry equal to the default ghfast base is left out, so two remain.
        QTest::newRow("further mirrors")
            << QByteArray("{\"fallback\": [\"https://dl.example.edu.cn/gh\", "
                          "\"http://127.0.0.1:8081\", \"https://ghfast.top\"]}")
            << QString() << ghfast << ghProxy
            << QStringList{"dl.example.edu.cn https://dl.example.edu.cn/gh",
                           "127.0.0.1:8081 http://127.0.0.1:8081"}
            << QStringList();
        // Invalid JSON leaves every default in place with one warning.
        QTest::newRow("damaged") << QByteArray("{\"github(ghfast)\": \"https://a.example\",")
                                 << QString() << ghfast << ghProxy << QStringList()
                                 << QStringList{"mirrors.json 已损坏 (不是有效的 JSON"};
        QTest::newRow("not an object")
            << QByteArray("[\"https://a.example\"]") << QString() << ghfast << ghProxy
            << QStringList() << QStringList{"mirrors.json 已损坏 (不是一个 JSON 对象)"};
        // Non-local http, ftp and a URL with user info are each refused with a warning, fallback
        // items counted from 1; an unknown key is warned about and ignored, while the valid
        // members still apply.
        QTest::newRow("unsafe members")
            << QByteArray("{\"github(ghfast)\": \"https://ok.example\", \"github(gh-proxy)\": "
                          "\"http://proxy.example\", \"fallback\": [\"ftp://x.example\", "
                          "\"https://user:pw@h.example\", \"https://good.example\"], \"ghfast\": "
                          "\"https://typo.example\"}")
            << QString() << "https://ok.example" << ghProxy
            << QStringList{"good.example https://good.example"}
            << QStringList{"\"github(gh-proxy)\" 不是可用的地址 (只接受 https, 或本机的 http): "
                           "http://proxy.example, 使用默认的 https://gh-proxy.com",
                           "\"fallback\" 第 1 项", "\"fallback\" 第 2 项",
                           "\"ghfast\" 不是已知的成员"};
        // A local http address from the environment replaces the table's ghfast entry.
        QTest::newRow("the environment goes over the table")
            << QByteArray("{\"github(ghfast)\": \"https://ghfast.example.cn\"}")
            << "http://127.0.0.1:9/ghfast"
            << "http://127.0.0.1:9/ghfast" << ghProxy << QStringList() << QStringList();
    }

    void mirrorTableReplacesAndExtendsTheDefaults()
    {
        QFETCH(QByteArray, table);
        QFETCH(QString, environment);
        QFETCH(QString, ghfast);
        QFETCH(QString, ghProxy);
        QFETCH(QStringList, fallback);
        QFETCH(QStringList, warnings);
        WorkingDirectory dir;
        // Clears both variables so a value from an earlier row or run does not leak in.
        for (const char *name : {"KORVANE_MIRROR_GHFAST", "KORVANE_MIRROR_GH_PROXY"})
            qunsetenv(name);
        if (!environment.isEmpty())
            qputenv("KORVANE_MIRROR_GHFAST", environment.toUtf8());
        if (!table.isEmpty())
            WorkingDirectory::writeFile("app/Settings/mirrors.json", table);

        // reload returns the warnings raised while reading the table and the environment.
        const QStringList said = net::Endpoints::reload();

        const net::Endpoints &endpoints = net::Endpoints::current();
        QCOMPARE(endpoints.mirrorGhfast, ghfast);
        QCOMPARE(endpoints.mirrorGhProxy, ghProxy);
        QStringList further;
        for (const net::FallbackMirror &mirror : endpoints.fallbackMirrors)
            further << mirror.label + ' ' + mirror.base;
        QCOMPARE(further, fallback);
        QCOMPARE(said.size(), warnings.size());
        for (int i = 0; i < said.size(); ++i)
            QVERIFY2(said[i].contains(warnings[i]), qPrintable(said[i]));
        // The school's mirrors come after GitHub and the two of the list.
        const QString direct = net::directDownloadUrl("o", "r", "v1", "a.zip");
        const QList<SourceCandidate> candidates = downloadCandidates("github", direct);
        // The fallback mirrors follow github and the two known mirrors, in the table's order.
        QCOMPARE(candidates.size(), 3 + fallback.size());
        for (int i = 0; i < endpoints.fallbackMirrors.size(); ++i) {
            const SourceCandidate &candidate = candidates[3 + i];
            QCOMPARE(candidate.label, endpoints.fallbackMirrors[i].label);
            QCOMPARE(candidate.url, endpoints.fallbackMirrors[i].base + '/' + direct);
            QVERIFY(candidate.mirror);
        }
        // Only this variable may have been set by the row; removing it keeps later tests on the
        // table or defaults.
        qunsetenv("KORVANE_MIRROR_GHFAST");
    }

private:
    using RecordedRequestList = QList<test::RecordedRequest>;
    // Keeps the requests whose path matches exactly, in the order the server recorded them.
    static RecordedRequestList requestsTo(const RecordedRequestList &all, const QByteArray &path)
    {
        RecordedRequestList out;
        for (const test::RecordedRequest &request : all) {
            if (request.path == path)
                out << request;
        }
        return out;
    }
};

// Runs the suite with a core application and no GUI, which is all the network and event-loop code
// here needs.
QTEST_GUILESS_MAIN(DownloadSourcesTest)
#include "tst_download_sources.moc"
