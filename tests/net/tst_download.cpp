/*
 * Drives the download job against a local fake HTTP server for every transfer technique. It checks
 * what each outcome leaves behind: status and error text, the target file, any hidden partial
 * file, the requests sent and the connections left open. Tests work with relative paths inside a
 * WorkingDirectory, usually with a Downloads folder that already holds a file of kOld bytes, so a
 * failure can be seen to leave that file alone. The run helper executes one DownloadRequest and
 * returns its result along with counts such as expired waits and resumed bytes. Its optional
 * callback acts on the job while the transfer runs, for instance to cancel it.
 */
#include "app/net/download.h"
#include "app/net/transfer.h"
#include "tests/support/download_run.h"
#include "tests/support/fake_github_server.h"
#include "tests/support/full_disk.h"
#include "tests/support/working_dir.h"

#include <QCryptographicHash>
#include <QDir>
#include <QSignalSpy>
#include <QTcpServer>
#include <QtTest>

using namespace korvane;
using korvane::net::Technique;
using korvane::net::TransferStatus;
using korvane::test::FakeGitHubServer;
using korvane::test::FakeResponse;
using korvane::test::folderEntries;
using korvane::test::kOld;
using korvane::test::payload;
using korvane::test::request;
using korvane::test::run;
using korvane::test::Run;
using korvane::test::shortLimits;
using korvane::test::techniques;
using korvane::test::WorkingDirectory;

namespace {

// What the server does with the download's request.
enum class Answer {
    File,
    EmptyBody,
    // The asked path answers with a redirect to another path that serves the file; the redirect's
    // own body must not reach the file.
    Redirected,
    // A 302 status whose response names no place to go.
    RedirectWithoutTarget,
    NotFound,
    Refused, // nothing listens
    // The body is cut off after its first 5000 bytes, which must fail with a "remaining" error.
    CutShort,
    StallBeforeHeaders,
    // The first 5000 bytes of body arrive, then nothing more.
    StallMidBody,
};

} // namespace

// Metatypes so these types can sit in QTest data columns.
Q_DECLARE_METATYPE(Answer)
Q_DECLARE_METATYPE(korvane::test::FakeResponse)
Q_DECLARE_METATYPE(korvane::net::TransferStatus)

class DownloadTest : public QObject
{
    Q_OBJECT

private slots:
    // Network set-up runs once, before any test.
    void initTestCase() { net::globalInit(); }

    void downloadReportsEveryOutcome_data()
    {
        QTest::addColumn<Technique>("technique");
        QTest::addColumn<Answer>("answer");
        QTest::addColumn<TransferStatus>("expected");
        QTest::addColumn<QString>("errorPart");

        // Every technique gets the same nine scenarios, each row named by technique then scenario.
        for (const auto &[name, technique] : techniques()) {
            // Only AsyncChunked has no time-out report: its limit running out is a failure.
            // PooledRetrieve reports its time-out when its wait runs out and goes on; a
            // stalled one runs until it is cancelled.
            const TransferStatus stalled =
                technique == Technique::AsyncChunked     ? TransferStatus::Failed
                : technique == Technique::PooledRetrieve ? TransferStatus::Cancelled
                                                         : TransferStatus::TimedOut;
            // Adds the named row with technique and answer and returns its address, so each call
            // site streams the expected status and error part through *row(...).
            const auto row = [&](const char *scenario, Answer answer) {
                return &(QTest::newRow(QByteArray(name).append(' ').append(scenario))
                         << technique << answer);
            };
            *row("success", Answer::File) << TransferStatus::Completed << QString();
            *row("empty body", Answer::EmptyBody) << TransferStatus::Completed << QString();
            *row("redirected", Answer::Redirected) << TransferStatus::Completed << QString();
            *row("not found", Answer::NotFound)
                << TransferStatus::Failed << QStringLiteral("HTTP 404: Not Found");
            *row("redirect without a target", Answer::RedirectWithoutTarget)
                << TransferStatus::Failed << QStringLiteral("HTTP 302: Found");
            *row("refused", Answer::Refused) << TransferStatus::Failed << QStringLiteral("onnect");
            *row("cut short", Answer::CutShort)
                << TransferStatus::Failed << QStringLiteral("remaining");
            *row("stall before headers", Answer::StallBeforeHeaders) << stalled << QString();
            *row("stall mid body", Answer::StallMidBody) << stalled << QString();
        }
    }

    void downloadReportsEveryOutcome()
    {
        QFETCH(Technique, technique);
        QFETCH(Answer, answer);
        QFETCH(TransferStatus, expected);
        QFETCH(QString, errorPart);

        WorkingDirectory dir;
        FakeGitHubServer server;
        server.pointEndpointsHere();
        const QByteArray body = payload();
        QByteArray expectedContent = body;
        QString url = server.baseUrl() + QStringLiteral("/asset.zip");
        switch (answer) {
        case Answer::File:
            server.route("/asset.zip", FakeResponse::bytes(body));
            break;
        case Answer::EmptyBody:
            server.route("/asset.zip", FakeResponse::bytes(QByteArray()));
            expectedContent.clear();
            break;
        case Answer::Redirected: {
            FakeResponse redirect = FakeResponse::redirect(server.baseUrl() + "/real.zip");
            redirect.body = "redirect body must not land in the file";
            server.route("/asset.zip", redirect);
            server.route("/real.zip", FakeResponse::bytes(body));
            break;
        }
        case Answer::RedirectWithoutTarget:
            // A redirect status with no target must fail instead of saving the body as the file.
            server.route("/asset.zip", FakeResponse::bytes("moved, but not saying where", 302));
            break;
        case Answer::NotFound:
            // Nothing is routed here, so the server's 404 answers the request.
            break; // unrouted
        case Answer::Refused:
            // A local port where nothing listens, so the connection is refused.
            url = QStringLiteral("http://127.0.0.1:%1/asset.zip")
                      .arg(FakeGitHubServer::refusingPort());
            break;
        case Answer::CutShort:
            server.route("/asset.zip", FakeResponse::cutShort(body, 5000));
            break;
        case Answer::StallBeforeHeaders:
            server.route("/asset.zip", FakeResponse::stallBeforeHeaders());
            break;
        case Answer::StallMidBody:
            server.route("/asset.zip", FakeResponse::stallMidBody(body, 5000));
            break;
        }
        QDir().mkpath("Downloads");
        // This old file must survive every failure untouched and be replaced only on success.
        WorkingDirectory::writeFile("Downloads/asset.zip", kOld);

        // Only the stalls need the short limits: a busy machine must not turn a quick
        // answer into a time-out.
        const bool stalls = answer == Answer::StallBeforeHeaders || answer == Answer::StallMidBody;
        const net::TechniqueLimits limits = stalls ? shortLimits() : net::TechniqueLimits();
        const Run done =
            run(request(technique, url, QStringLiteral("asset.zip"), net::ExpectedFile(), limits),
                [&](net::DownloadJob &job) {
                    // Only in the stalled PooledRetrieve rows: wait up to 5 s for the wait-expired
                    // report, then cancel, since that technique would keep waiting otherwise.
                    if (expected == TransferStatus::Cancelled) {
                        QSignalSpy expired(&job, &net::DownloadJob::waitExpired);
                        QVERIFY(expired.wait(5000));
                        job.cancel();
                    }
                });
        const net::TransferResult &result = done.result;

        QCOMPARE(result.status, expected);
        QVERIFY2(result.error.contains(errorPart), qPrintable(result.error));
        // The wait-expired report comes exactly once in the cancelled rows and never in the
        // others.
        QCOMPARE(done.waitExpired, expected == TransferStatus::Cancelled ? 1 : 0);
        // After the run no default time-out is left set.
        QCOMPARE(net::defaultTimeout(), std::optional<net::Millis>());
        if (expected == TransferStatus::Completed) {
            QVERIFY(result.error.isEmpty());
            QCOMPARE(WorkingDirectory::readFile("Downloads/asset.zip"), expectedContent);
            QCOMPARE(result.bytes, qint64(expectedContent.size()));
        } else {
            QVERIFY(!result.error.isEmpty());
            // Without an ETag or a date from the server nothing can be resumed: no partial.
            QCOMPARE(folderEntries("Downloads"), QStringList{"asset.zip"});
            QCOMPARE(WorkingDirectory::readFile("Downloads/asset.zip"), kOld);
        }
        // Nothing keeps talking to the server once the download has given up.
        QTRY_COMPARE_WITH_TIMEOUT(server.openConnections(), 0, 5000);
    }

    void cancelDoesNotWaitForTheServerAndKeepsThePartial_data() { test::addTechniqueRows(); }

    void cancelDoesNotWaitForTheServerAndKeepsThePartial()
    {
        // Once 30 000 bytes have arrived the job is cancelled. The old file must stay, and the
        // received bytes stay in a hidden partial whose name starts with a dot.
        QFETCH(Technique, technique);
        WorkingDirectory dir;
        FakeGitHubServer server;
        server.pointEndpointsHere();
        // Stalled for good after 30 000 bytes: a cancel that waited for the server would end
        // as the limits' time-out, not as cancelled.
        FakeResponse stalled = FakeResponse::stallMidBody(payload(), 30000);
        // The ETag makes the received bytes resumable, which is why a partial is kept on cancel.
        stalled.headers.append(qMakePair(QByteArray("ETag"), QByteArray("\"v1\"")));
        server.route("/asset.zip", stalled);
        QDir().mkpath("Downloads");
        WorkingDirectory::writeFile("Downloads/asset.zip", kOld);
        net::TechniqueLimits limits = shortLimits();
        // Every limit is raised to 30 s, so within the test's waits only the cancel can end the
        // run.
        limits.asyncTotal = limits.streamDataWait = limits.blockingDefault =
            std::chrono::seconds(30);
        limits.pooledWait = std::chrono::seconds(30);

        const Run done = run(request(technique, server.baseUrl() + "/asset.zip",
                                     QStringLiteral("asset.zip"), net::ExpectedFile(), limits),
                             [&](net::DownloadJob &job) {
                                 QTRY_VERIFY_WITH_TIMEOUT(job.progress().received >= 30000, 5000);
                                 job.cancel();
                             });

        QCOMPARE(done.result.status, TransferStatus::Cancelled);
        QCOMPARE(WorkingDirectory::readFile("Downloads/asset.zip"), kOld);
        const QString partial = net::PartialDownload::partialPathFor("Downloads", "asset.zip");
        // The partial holds exactly the first 30 000 bytes of the body.
        QCOMPARE(WorkingDirectory::readFile(partial), payload().left(30000));
        QVERIFY(QFileInfo(partial).fileName().startsWith('.'));
    }

    void resumeAsksForTheRestOnly_data()
    {
        QTest::addColumn<Technique>("technique");
        QTest::addColumn<QString>("server"); // how the server answers the second request

        for (const auto &[name, technique] : techniques())
            QTest::newRow(QByteArray(name) + ", 206") << technique << "same file";
        QTest::newRow("stream, changed ETag") << Technique::BlockingStream << "changed";
        QTest::newRow("async, range ignored") << Technique::AsyncChunked << "no ranges";
        QTest::newRow("retrieve, 416") << Technique::BlockingRetrieve << "416";
    }

    void resumeAsksForTheRestOnly()
    {
        QFETCH(Technique, technique);
        QFETCH(QString, server);
        WorkingDirectory dir;
        FakeGitHubServer fake;
        fake.pointEndpointsHere();
        const QByteArray body = payload();
        QByteArray finalBody = body;
        // The first run is cut after 40 000 bytes and fails; the file has no ETag-less fallback
        // here, so a partial stays for the second run.
        FakeResponse cut = FakeResponse::cutShort(body, 40000);
        cut.headers.append(qMakePair(QByteArray("ETag"), QByteArray("\"v1\"")));
        fake.route("/asset.zip", cut);
        QDir().mkpath("Downloads");
        net::ExpectedFile expected;
        // The expected SHA-256 ties the finished file to the right body.
        expected.sha256Hex = QCryptographicHash::hash(body, QCryptographicHash::Sha256).toHex();
        const QString url = fake.baseUrl() + "/asset.zip";

        const Run first = run(request(technique, url, "asset.zip", expected));
        QCOMPARE(first.result.status, TransferStatus::Failed);
        // A failed first run leaves no target file, only the partial.
        QVERIFY(!QFile::exists("Downloads/asset.zip"));

        if (server == "same file") {
            fake.route("/asset.zip", FakeResponse::resumable(body, "\"v1\""));
        } else if (server == "changed") {
            // Under a new tag the finished file must be the new body, all 'n' bytes, and the
            // expected digest follows it.
            finalBody = QByteArray(body.size(), 'n');
            expected.sha256Hex =
                QCryptographicHash::hash(finalBody, QCryptographicHash::Sha256).toHex();
            fake.route("/asset.zip", FakeResponse::resumable(finalBody, "\"v2\""));
        } else if (server == "no ranges") {
            fake.route("/asset.zip", FakeResponse::bytes(body));
        } else {
            // The file shrank under the same tag: the part asked for lies past its end.
            finalBody = body.left(30000);
            expected.sha256Hex =
                QCryptographicHash::hash(finalBody, QCryptographicHash::Sha256).toHex();
            fake.route("/asset.zip", FakeResponse::resumable(finalBody, "\"v1\""));
        }
        // Requests before this count belong to the first run, so mid(before) keeps only the second
        // run's.
        const int before = fake.requestCount();
        const Run second = run(request(technique, url, "asset.zip", expected));

        QCOMPARE(second.result.status, TransferStatus::Completed);
        QCOMPARE(WorkingDirectory::readFile("Downloads/asset.zip"), finalBody);
        QCOMPARE(folderEntries("Downloads"), QStringList{"asset.zip"});
        const auto asked = fake.requests().mid(before);
        // The second run asks for the rest from byte 40 000, only if the tag is still "v1".
        QCOMPARE(asked.first().headers.value("range"), QByteArray("bytes=40000-"));
        QCOMPARE(asked.first().headers.value("if-range"), QByteArray("\"v1\""));
        // resumed reports 40 000 in every row: the bytes the partial held when the second run
        // began.
        QCOMPARE(second.resumed, qint64(40000));
        // A 416 asks again, for the whole file.
        QCOMPARE(asked.size(), server == "416" ? 2 : 1);
        if (server == "416")
            QVERIFY(!asked.last().headers.contains("range"));
    }

    void pooledRetrievalReportsNoTimeOutWhileItReceives()
    {
        // The body takes longer than the wait, but no pause reaches it.
        WorkingDirectory dir;
        FakeGitHubServer server;
        server.pointEndpointsHere();
        const QByteArray body = payload();
        // The body arrives in a steady drip that takes longer overall than the 1 s wait.
        server.route("/asset.zip", FakeResponse::drip(body, 20000, 300));
        QDir().mkpath("Downloads");
        net::TechniqueLimits limits = shortLimits();
        limits.pooledWait = std::chrono::milliseconds(1000);
        net::ExpectedFile expected;
        expected.size = body.size();

        const Run done = run(request(Technique::PooledRetrieve, server.baseUrl() + "/asset.zip",
                                     "asset.zip", expected, limits));

        // No wait-expired report, and the transfer completes.
        QCOMPARE(done.waitExpired, 0);
        QCOMPARE(done.result.status, TransferStatus::Completed);
        QCOMPARE(WorkingDirectory::readFile("Downloads/asset.zip"), body);
    }

    void pooledRetrievalReportsAPauseAndGoesOn()
    {
        // The one source falls silent for longer than the wait: the time-out is reported,
        // and the retrieval goes on when bytes come again.
        WorkingDirectory dir;
        FakeGitHubServer server;
        server.pointEndpointsHere();
        const QByteArray body = payload();
        server.route("/asset.zip", FakeResponse::dripWithPause(body, 20000, 100, 40000, 1500));
        QDir().mkpath("Downloads");
        net::TechniqueLimits limits = shortLimits();
        // With a 700 ms wait, the one pause in the drip must be reported exactly once, and the
        // transfer must still complete with the whole body.
        limits.pooledWait = std::chrono::milliseconds(700);

        const Run done = run(request(Technique::PooledRetrieve, server.baseUrl() + "/asset.zip",
                                     "asset.zip", net::ExpectedFile(), limits));

        QCOMPARE(done.waitExpired, 1);
        QCOMPARE(done.result.status, TransferStatus::Completed);
        QCOMPARE(WorkingDirectory::readFile("Downloads/asset.zip"), body);
    }

    void moreThanPromisedStopsTheTransfer_data()
    {
        QTest::addColumn<Technique>("technique");
        QTest::addColumn<QString>("promise");
        // For every technique, an endless body against the release's size. One more row gives a
        // BlockingStream response whose length is larger than the release.
        for (const auto &[name, technique] : techniques()) {
            QTest::newRow(QByteArray(name) + ", endless body, size of the release")
                << technique << "release";
        }
        QTest::newRow("stream, longer body than its length")
            << Technique::BlockingStream << "length";
    }

    void moreThanPromisedStopsTheTransfer()
    {
        QFETCH(Technique, technique);
        QFETCH(QString, promise);
        WorkingDirectory dir;
        FakeGitHubServer server;
        server.pointEndpointsHere();
        QDir().mkpath("Downloads");
        WorkingDirectory::writeFile("Downloads/asset.zip", kOld);
        net::ExpectedFile expected;
        if (promise == "release") {
            // An endless body that repeats 16 KiB of 'e'. Even with an ETag, running past the size
            // leaves nothing to resume.
            FakeResponse endless = FakeResponse::endless(QByteArray(16384, 'e'));
            endless.headers.append(qMakePair(QByteArray("ETag"), QByteArray("\"v1\"")));
            server.route("/asset.zip", endless);
            // 300 000 bytes is the release's size. Going past it must fail with that number in the
            // error, keep kOld and leave no partial.
            expected.size = 300000;
        } else {
            // The length says more than the release: refused at the headers.
            FakeResponse longer = FakeResponse::bytes(QByteArray(400000, 'l'));
            server.route("/asset.zip", longer);
            expected.size = 300000;
        }

        const Run done = run(request(technique, server.baseUrl() + "/asset.zip", "asset.zip",
                                     expected, shortLimits()));

        QCOMPARE(done.result.status, TransferStatus::Failed);
        QVERIFY2(done.result.error.contains("300000 bytes"), qPrintable(done.result.error));
        // No more than the promised 300 000 bytes may be counted as received.
        QVERIFY(done.result.bytes <= 300000);
        QCOMPARE(WorkingDirectory::readFile("Downloads/asset.zip"), kOld);
        // Nothing of it can be resumed.
        QCOMPARE(folderEntries("Downloads"), QStringList{"asset.zip"});
    }

    void fileLargerThanTheFreeSpaceFailsBeforeItBegins()
    {
        WorkingDirectory dir;
        test::FullDisk disk(QStringLiteral("Downloads"), 512);
        // Without the small full volume the test is skipped, with the reason as the message.
        if (!disk.isMounted())
            QSKIP(qPrintable(disk.problem()));
        FakeGitHubServer server;
        server.pointEndpointsHere();
        // 2 << 20 is 2 097 152 bytes, the 2.0 MiB named in the expected error.
        server.route("/asset.zip", FakeResponse::bytes(QByteArray(2 << 20, 'b')));
        net::ExpectedFile expected;
        expected.size = 2 << 20;

        const Run done = run(request(Technique::BlockingStream, server.baseUrl() + "/asset.zip",
                                     "asset.zip", expected));

        QCOMPARE(done.result.status, TransferStatus::Failed);
        QVERIFY2(done.result.error.startsWith("not enough free space: 2.0 MiB needed, "),
                 qPrintable(done.result.error));
        // The space check comes before any request.
        QCOMPARE(server.requestCount(), 0);
    }

    void stalePartialsGoWhenTheirFolderIsUsed()
    {
        WorkingDirectory dir;
        FakeGitHubServer server;
        server.pointEndpointsHere();
        server.route("/asset.zip", FakeResponse::bytes("new"));
        QDir().mkpath("Downloads");
        const QString old = net::PartialDownload::partialPathFor("Downloads", "old.zip");
        const QString recent = net::PartialDownload::partialPathFor("Downloads", "recent.zip");
        WorkingDirectory::writeFile(old, "old");
        WorkingDirectory::writeFile(recent, "recent");
        QFile aged(old);
        QVERIFY(aged.open(QIODevice::ReadWrite));
        // The old partial is dated eight days back; the recent one keeps the current time.
        QVERIFY(aged.setFileTime(QDateTime::currentDateTime().addDays(-8),
                                 QFileDevice::FileModificationTime));
        aged.close();

        // Any download into the folder must remove the aged partial and keep the recent one.
        QCOMPARE(
            run(request(Technique::AsyncChunked, server.baseUrl() + "/asset.zip")).result.status,
            TransferStatus::Completed);

        QVERIFY(!QFile::exists(old));
        QVERIFY(QFile::exists(recent));
    }

    void errorStatusCreatesNoFile_data() { test::addTechniqueRows(); }

    void errorStatusCreatesNoFile()
    {
        QFETCH(Technique, technique);
        WorkingDirectory dir;
        FakeGitHubServer server;
        server.pointEndpointsHere();
        server.route("/gone.zip", FakeResponse::bytes("gone", 410));
        QDir().mkpath("Downloads");

        const net::TransferResult result =
            run(request(technique, server.baseUrl() + "/gone.zip", "gone.zip")).result;

        QCOMPARE(result.status, TransferStatus::Failed);
        QCOMPARE(result.httpStatus, 410L);
        // The error names the status code and the reason the fake server sends with it.
        QCOMPARE(result.error, QStringLiteral("HTTP 410: Status"));
        // A refused status leaves Downloads empty, with no partial.
        QVERIFY(folderEntries("Downloads").isEmpty());
    }

    void verificationAgainstTheCachedRelease_data()
    {
        QTest::addColumn<Technique>("technique");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<QByteArray>("digest");
        QTest::addColumn<QString>("errorPart");

        const QByteArray body = payload();
        const QByteArray good = QCryptographicHash::hash(body, QCryptographicHash::Sha256).toHex();
        const QByteArray bad =
            QCryptographicHash::hash("other", QCryptographicHash::Sha256).toHex();
        // The digest row's error names the expected digest first and the actual one second.
        QTest::newRow("async digest mismatch")
            << Technique::AsyncChunked << qint64(body.size()) << bad
            << QStringLiteral("SHA-256 mismatch: expected %1, got %2")
                   .arg(QString(bad), QString(good));
        QTest::newRow("pooled size mismatch")
            << Technique::PooledRetrieve << qint64(body.size() + 1) << good
            << QStringLiteral("size mismatch: expected %1 bytes, got %2 bytes")
                   .arg(body.size() + 1)
                   .arg(body.size());
        // Size -1 in this row, so only the digest mismatch is expected in the error.
        QTest::newRow("retrieve digest mismatch") << Technique::BlockingRetrieve << qint64(-1)
                                                  << bad << QStringLiteral("SHA-256 mismatch");
        // Upper-case hex must match the lower-case digest too.
        QTest::newRow("stream both match (upper-case hex)")
            << Technique::BlockingStream << qint64(body.size()) << good.toUpper() << QString();
    }

    void verificationAgainstTheCachedRelease()
    {
        QFETCH(Technique, technique);
        QFETCH(qint64, size);
        QFETCH(QByteArray, digest);
        QFETCH(QString, errorPart);
        WorkingDirectory dir;
        FakeGitHubServer server;
        server.pointEndpointsHere();
        server.route("/a.zip", FakeResponse::bytes(payload()));
        QDir().mkpath("Downloads");

        net::ExpectedFile expected;
        expected.size = size;
        expected.sha256Hex = digest;
        const net::TransferResult result =
            run(request(technique, server.baseUrl() + "/a.zip", "a.zip", expected)).result;

        if (errorPart.isEmpty()) {
            QCOMPARE(result.status, TransferStatus::Completed);
            QCOMPARE(WorkingDirectory::readFile("Downloads/a.zip"), payload());
        } else {
            QCOMPARE(result.status, TransferStatus::Failed);
            QVERIFY2(result.error.contains(errorPart), qPrintable(result.error));
            // A failed verification leaves nothing in Downloads.
            QVERIFY(folderEntries("Downloads").isEmpty());
        }
    }

    void asyncDriverTroubleIsNoSuccess()
    {
        // A handle that cannot join the driver never runs: that must not read as a
        // transfer that ended well.
        FakeGitHubServer server;
        server.pointEndpointsHere();
        server.route("/a.zip", FakeResponse::bytes("data"));
        net::detail::Transfer transfer(server.baseUrl() + "/a.zip");
        CURLM *other = curl_multi_init();
        CURLM *multi = curl_multi_init();
        // libcurl refuses to add an easy handle that already belongs to another multi handle, so
        // performMulti cannot start the transfer.
        QCOMPARE(curl_multi_add_handle(other, transfer.handle()), CURLM_OK);

        QString error;
        // The error code must not be CURLE_OK and the error text must be filled.
        const CURLcode code = net::detail::performMulti(multi, transfer.handle(), &error);

        QVERIFY(code != CURLE_OK);
        QVERIFY(!error.isEmpty());
        // Detach the handle before freeing both multi handles. The server must have seen no
        // request.
        curl_multi_remove_handle(other, transfer.handle());
        curl_multi_cleanup(multi);
        curl_multi_cleanup(other);
        QCOMPARE(server.requestCount(), 0);
    }

    void fileNameMustBeOnePlainName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("plain");
        // Accepted: ordinary and non-ASCII names, inner double dots, and names that only start
        // like a device. Rejected: path parts, separators, drive prefixes, control characters, a
        // trailing dot or blank, reserved device names with or without an extension, and invisible
        // or direction-changing characters.
        QTest::newRow("ordinary") << "Korvane-1.3.1.0-x64.zip" << true;
        QTest::newRow("chinese") << QStringLiteral("安装包 v2.exe") << true;
        QTest::newRow("emoji") << QStringLiteral("安装包 ✨.exe") << true;
        QTest::newRow("double dot inside") << "a..b.zip" << true;
        QTest::newRow("device-like prefix") << "CONSOLE.zip" << true;
        // COM10 is allowed while com9 is not.
        QTest::newRow("com10") << "COM10.txt" << true;
        QTest::newRow("parent traversal") << "../x" << false;
        QTest::newRow("backslash") << "a\\b" << false;
        QTest::newRow("absolute") << "/etc/passwd" << false;
        QTest::newRow("drive") << "C:evil.exe" << false;
        QTest::newRow("parent") << ".." << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("control character") << "a\tb.zip" << false;
        QTest::newRow("trailing dot") << "setup.exe." << false;
        QTest::newRow("trailing blank") << "setup.exe " << false;
        QTest::newRow("device") << "CON" << false;
        QTest::newRow("device lower case with extension") << "nul.txt" << false;
        QTest::newRow("numbered device") << "LPT1.log" << false;
        QTest::newRow("com port") << "com9" << false;
        QTest::newRow("right-to-left override") << QStringLiteral("Setup\u202Egpj.exe") << false;
        QTest::newRow("zero-width space") << QStringLiteral("set\u200Bup.exe") << false;
        QTest::newRow("zero-width joiner") << QStringLiteral("setup\u200D.exe") << false;
        QTest::newRow("byte order mark") << QStringLiteral("\uFEFFsetup.exe") << false;
    }

    void fileNameMustBeOnePlainName()
    {
        QFETCH(QString, name);
        QFETCH(bool, plain);
        // fileNameProblem returns an empty string for a plain name and a description of the
        // problem otherwise.
        QCOMPARE(net::fileNameProblem(name).isEmpty(), plain);
    }

    void unsafeNameWritesNothingAndSendsNothing_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("traversal") << "../x";
        QTest::newRow("backslash") << "a\\b";
        QTest::newRow("device") << "CON";
        QTest::newRow("bidi override") << QStringLiteral("x\u202Egpj.exe");
    }

    void unsafeNameWritesNothingAndSendsNothing()
    {
        QFETCH(QString, name);
        WorkingDirectory dir;
        FakeGitHubServer server;
        server.pointEndpointsHere();
        server.route("/x", FakeResponse::bytes("evil"));
        QDir().mkpath("Downloads/sub");

        // Every technique must refuse the name with a "not a plain file name" error before writing
        // or sending anything.
        for (const auto &[label, technique] : techniques()) {
            net::DownloadRequest r = request(technique, server.baseUrl() + "/x", name);
            r.folder = QStringLiteral("Downloads/sub");
            const net::TransferResult result = run(r).result;
            QCOMPARE(result.status, TransferStatus::Failed);
            QVERIFY2(result.error.startsWith("not a plain file name: "), qPrintable(result.error));
        }
        // After all techniques, the server has seen no request.
        QCOMPARE(server.requestCount(), 0);
        // Downloads holds only sub, and no stray "x" exists in the working directory, so "../x"
        // wrote nowhere.
        QCOMPARE(QDir("Downloads").entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 QStringList{"sub"});
        QVERIFY(folderEntries("Downloads/sub").isEmpty());
        QVERIFY(!QFile::exists("x"));
    }

    void missingFolderFailsBeforeAnyRequest()
    {
        WorkingDirectory dir;
        FakeGitHubServer server;
        server.pointEndpointsHere();
        server.route("/a.zip", FakeResponse::bytes("data"));
        net::DownloadRequest r = request(Technique::BlockingStream, server.baseUrl() + "/a.zip");
        // A folder path on a drive letter expected to be missing; the run must fail on the folder
        // before any request.
        r.folder = QStringLiteral("Q:/Downloads");

        const net::TransferResult result = run(r).result;

        QCOMPARE(result.status, TransferStatus::Failed);
        QVERIFY2(result.error.startsWith("download folder does not exist"),
                 qPrintable(result.error));
        QCOMPARE(server.requestCount(), 0);
    }
};

QTEST_GUILESS_MAIN(DownloadTest)
#include "tst_download.moc"
