#include "app/net/download.h"
#include "app/net/transfer.h"
#include "tests/support/fake_github_server.h"
#include "tests/support/working_dir.h"

#include <QCryptographicHash>
#include <QDir>
#include <QTcpServer>
#include <QtTest>

#include <algorithm>
#include <atomic>
#include <thread>

#ifdef Q_OS_LINUX
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace korvane;
using korvane::net::Technique;
using korvane::net::TransferStatus;
using korvane::test::FakeGitHubServer;
using korvane::test::FakeResponse;
using korvane::test::WorkingDirectory;

Q_DECLARE_METATYPE(korvane::test::FakeResponse)
Q_DECLARE_METATYPE(korvane::net::Technique)
Q_DECLARE_METATYPE(korvane::net::TransferStatus)

namespace {

const QByteArray kOld = "old content that must survive";

QByteArray payload()
{
    QByteArray bytes;
    for (int i = 0; i < 100000; ++i)
        bytes.append(char('a' + i % 26));
    return bytes;
}

net::TechniqueLimits shortLimits()
{
    net::TechniqueLimits limits;
    limits.asyncTotal = std::chrono::milliseconds(1500);
    limits.pooledWait = std::chrono::milliseconds(1500);
    limits.blockingDefault = std::chrono::seconds(1);
    limits.streamConnect = std::chrono::seconds(1);
    limits.streamDataWait = std::chrono::seconds(1);
    return limits;
}

quint16 refusingPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

#ifdef Q_OS_LINUX
// Size of the file that this process holds open in folder (the temporary file of a
// download, named or not), or -1 when there is none.
qint64 openFileSizeIn(const QString &folder)
{
    const QString prefix = QFileInfo(folder).canonicalFilePath() + QLatin1Char('/');
    const QDir descriptors(QStringLiteral("/proc/self/fd"));
    for (const QString &name : descriptors.entryList(QDir::AllEntries | QDir::System)) {
        const QByteArray link = QFile::encodeName(descriptors.filePath(name));
        char target[4096];
        const ssize_t length = ::readlink(link.constData(), target, sizeof target - 1);
        if (length <= 0 || !QString::fromLocal8Bit(target, int(length)).startsWith(prefix))
            continue;
        struct stat info
        {
        };
        if (::stat(link.constData(), &info) == 0)
            return info.st_size;
    }
    return -1;
}
#endif

QStringList folderEntries(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
}

const QList<QPair<const char *, Technique>> &techniques()
{
    static const QList<QPair<const char *, Technique>> list{
        {"async", Technique::AsyncChunked},
        {"pooled", Technique::PooledRetrieve},
        {"retrieve", Technique::BlockingRetrieve},
        {"stream", Technique::BlockingStream},
    };
    return list;
}

} // namespace

class DownloadTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { net::globalInit(); }

    void downloadReportsEveryOutcome_data()
    {
        QTest::addColumn<Technique>("technique");
        QTest::addColumn<QString>("scenario");
        QTest::addColumn<TransferStatus>("expected");
        QTest::addColumn<QString>("errorPart");

        const QByteArray body = payload();
        for (const auto &[name, technique] : techniques()) {
            // Only AsyncChunked has no time-out report: its limit running out is a failure.
            const TransferStatus stalled = technique == Technique::AsyncChunked
                                               ? TransferStatus::Failed
                                               : TransferStatus::TimedOut;
            const auto row = [&](const char *scenario) {
                return &(QTest::newRow(QByteArray(name).append(' ').append(scenario))
                         << technique << QString::fromLatin1(scenario));
            };
            *row("success") << TransferStatus::Completed << QString();
            *row("empty body") << TransferStatus::Completed << QString();
            *row("redirected") << TransferStatus::Completed << QString();
            *row("not found") << TransferStatus::Failed << QStringLiteral("HTTP 404: Not Found");
            *row("redirect without a target")
                << TransferStatus::Failed << QStringLiteral("HTTP 302: Found");
            *row("refused") << TransferStatus::Failed << QStringLiteral("onnect");
            *row("cut short") << TransferStatus::Failed << QStringLiteral("remaining");
            *row("stall before headers") << stalled << QString();
            *row("stall mid body") << stalled << QString();
        }
    }

    void downloadReportsEveryOutcome()
    {
        QFETCH(Technique, technique);
        QFETCH(QString, scenario);
        QFETCH(TransferStatus, expected);
        QFETCH(QString, errorPart);

        WorkingDirectory dir;
        FakeGitHubServer server;
        server.pointEndpointsHere();
        const QByteArray body = payload();
        QByteArray expectedContent = body;
        QString url = server.baseUrl() + QStringLiteral("/asset.zip");
        if (scenario == QLatin1String("success")) {
            server.route("/asset.zip", FakeResponse::bytes(body));
        } else if (scenario == QLatin1String("empty body")) {
            server.route("/asset.zip", FakeResponse::bytes(QByteArray()));
            expectedContent.clear();
        } else if (scenario == QLatin1String("redirected")) {
            FakeResponse redirect = FakeResponse::redirect(server.baseUrl() + "/real.zip");
            redirect.body = "redirect body must not land in the file";
            server.route("/asset.zip", redirect);
            server.route("/real.zip", FakeResponse::bytes(body));
        } else if (scenario == QLatin1String("redirect without a target")) {
            server.route("/asset.zip", FakeResponse::bytes("moved, but not saying where", 302));
        } else if (scenario == QLatin1String("not found")) {
            // unrouted
        } else if (scenario == QLatin1String("refused")) {
            url = QStringLiteral("http://127.0.0.1:%1/asset.zip").arg(refusingPort());
        } else if (scenario == QLatin1String("cut short")) {
            server.route("/asset.zip", FakeResponse::cutShort(body, 5000));
        } else if (scenario == QLatin1String("stall before headers")) {
            server.route("/asset.zip", FakeResponse::stallBeforeHeaders());
        } else if (scenario == QLatin1String("stall mid body")) {
            server.route("/asset.zip", FakeResponse::stallMidBody(body, 5000));
        }
        QDir().mkpath("Downloads");
        WorkingDirectory::writeFile("Downloads/asset.zip", kOld);

        const net::TransferResult result = net::download(technique, url, "Downloads", "asset.zip",
                                                         net::ExpectedFile(), shortLimits());

        QCOMPARE(result.status, expected);
        QVERIFY2(result.error.contains(errorPart), qPrintable(result.error));
        QCOMPARE(net::defaultTimeout(), std::optional<net::Millis>());
        if (expected == TransferStatus::Completed) {
            QVERIFY(result.error.isEmpty());
            QCOMPARE(WorkingDirectory::readFile("Downloads/asset.zip"), expectedContent);
            QCOMPARE(result.bytes, qint64(expectedContent.size()));
        } else {
            QVERIFY(!result.error.isEmpty());
            // A stopped pooled worker cleans up after the click has returned.
            QTRY_COMPARE_WITH_TIMEOUT(folderEntries("Downloads"), QStringList{"asset.zip"}, 5000);
            QCOMPARE(WorkingDirectory::readFile("Downloads/asset.zip"), kOld);
        }
        // Nothing keeps talking to the server once the download has given up.
        QTRY_COMPARE_WITH_TIMEOUT(server.openConnections(), 0, 5000);
    }

    void errorStatusCreatesNoFile_data()
    {
        QTest::addColumn<Technique>("technique");
        for (const auto &[name, technique] : techniques())
            QTest::newRow(name) << technique;
    }

    void errorStatusCreatesNoFile()
    {
        QFETCH(Technique, technique);
        WorkingDirectory dir;
        FakeGitHubServer server;
        server.pointEndpointsHere();
        server.route("/gone.zip", FakeResponse::bytes("gone", 410));
        QDir().mkpath("Downloads");

        const net::TransferResult result =
            net::download(technique, server.baseUrl() + "/gone.zip", "Downloads", "gone.zip",
                          net::ExpectedFile(), shortLimits());

        QCOMPARE(result.status, TransferStatus::Failed);
        QCOMPARE(result.httpStatus, 410L);
        QCOMPARE(result.error, QStringLiteral("HTTP 410: Status"));
        QTRY_VERIFY(folderEntries("Downloads").isEmpty());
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
        QTest::newRow("async digest mismatch")
            << Technique::AsyncChunked << qint64(body.size()) << bad
            << QStringLiteral("SHA-256 mismatch: expected %1, got %2")
                   .arg(QString(bad), QString(good));
        QTest::newRow("pooled size mismatch")
            << Technique::PooledRetrieve << qint64(body.size() + 1) << good
            << QStringLiteral("size mismatch: expected %1 bytes, got %2 bytes")
                   .arg(body.size() + 1)
                   .arg(body.size());
        QTest::newRow("retrieve digest mismatch") << Technique::BlockingRetrieve << qint64(-1)
                                                  << bad << QStringLiteral("SHA-256 mismatch");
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
        server.route("/a.zip", FakeResponse::bytes(payload()));
        server.pointEndpointsHere();
        QDir().mkpath("Downloads");

        net::ExpectedFile expected;
        expected.size = size;
        expected.sha256Hex = digest;
        const net::TransferResult result = net::download(
            technique, server.baseUrl() + "/a.zip", "Downloads", "a.zip", expected, shortLimits());

        if (errorPart.isEmpty()) {
            QCOMPARE(result.status, TransferStatus::Completed);
            QCOMPARE(WorkingDirectory::readFile("Downloads/a.zip"), payload());
        } else {
            QCOMPARE(result.status, TransferStatus::Failed);
            QVERIFY2(result.error.contains(errorPart), qPrintable(result.error));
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
        QCOMPARE(curl_multi_add_handle(other, transfer.handle()), CURLM_OK);

        QString error;
        const CURLcode code = net::detail::performMulti(multi, transfer.handle(), &error);

        QVERIFY(code != CURLE_OK);
        QVERIFY(!error.isEmpty());
        curl_multi_remove_handle(other, transfer.handle());
        curl_multi_cleanup(multi);
        curl_multi_cleanup(other);
        QCOMPARE(server.requestCount(), 0);
    }

    void pooledTimeOutLeavesTheDestinationUntouched()
    {
        // The retrieval ends just after the click gave up: the time-out that was reported
        // stays true, and the file of an earlier download stays as it was.
        WorkingDirectory dir;
        FakeGitHubServer server;
        server.pointEndpointsHere();
        server.route("/asset.zip", FakeResponse::bytes(payload()));
        QDir().mkpath("Downloads");
        WorkingDirectory::writeFile("Downloads/asset.zip", kOld);
        auto reached = std::make_shared<std::atomic<bool>>(false);
        auto release = std::make_shared<std::atomic<bool>>(false);
        auto settled = std::make_shared<std::atomic<bool>>(false);
        net::detail::setPooledHook([reached, release, settled](net::detail::PooledMoment moment) {
            if (moment == net::detail::PooledMoment::FileSettled) {
                settled->store(true);
                return;
            }
            reached->store(true);
            while (!release->load())
                QThread::msleep(5);
        });
        net::TechniqueLimits limits = shortLimits();
        limits.pooledWait = std::chrono::seconds(1);

        const net::TransferResult result =
            net::download(Technique::PooledRetrieve, server.baseUrl() + "/asset.zip", "Downloads",
                          "asset.zip", net::ExpectedFile(), limits);
        net::detail::setPooledHook(nullptr);

        QCOMPARE(result.status, TransferStatus::TimedOut);
        QTRY_VERIFY_WITH_TIMEOUT(reached->load(), 5000);
        release->store(true);
        QTRY_VERIFY_WITH_TIMEOUT(settled->load(), 5000);
        QCOMPARE(folderEntries("Downloads"), QStringList{"asset.zip"});
        QCOMPARE(WorkingDirectory::readFile("Downloads/asset.zip"), kOld);
    }

    void piecesGoToTheFileAsTheyArrive_data()
    {
        QTest::addColumn<Technique>("technique");
        QTest::newRow("async") << Technique::AsyncChunked;
        QTest::newRow("stream") << Technique::BlockingStream;
    }

    void piecesGoToTheFileAsTheyArrive()
    {
#ifndef Q_OS_LINUX
        QSKIP("watches the temporary file through /proc");
#else
        // The body stalls part-way: what has arrived by then is in the file, short of at
        // most one file buffer, not gathered in memory.
        QFETCH(Technique, technique);
        WorkingDirectory dir;
        FakeGitHubServer server;
        server.pointEndpointsHere();
        const qint64 sent = 60000;
        server.route("/asset.zip", FakeResponse::stallMidBody(payload(), sent));
        QDir().mkpath("Downloads");
        std::atomic<bool> watching{true};
        std::atomic<qint64> largest{-1};
        std::thread watcher([&] {
            while (watching.load()) {
                largest.store(std::max(largest.load(), openFileSizeIn("Downloads")));
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        });

        const net::TransferResult result =
            net::download(technique, server.baseUrl() + "/asset.zip", "Downloads", "asset.zip",
                          net::ExpectedFile(), shortLimits());
        watching.store(false);
        watcher.join();

        QVERIFY(result.status != TransferStatus::Completed);
        QVERIFY2(largest.load() >= sent - 16384, qPrintable(QString::number(largest.load())));
        QVERIFY(folderEntries("Downloads").isEmpty());
#endif
    }

    void fileNameMustBeOnePlainName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("plain");

        QTest::newRow("ordinary") << "Korvane-1.3.1.0-x64.zip" << true;
        QTest::newRow("chinese") << QStringLiteral("安装包 v2.exe") << true;
        QTest::newRow("double dot inside") << "a..b.zip" << true;
        QTest::newRow("device-like prefix") << "CONSOLE.zip" << true;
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
    }

    void fileNameMustBeOnePlainName()
    {
        QFETCH(QString, name);
        QFETCH(bool, plain);
        QCOMPARE(net::fileNameProblem(name).isEmpty(), plain);
    }

    void unsafeNameWritesNothingAndSendsNothing_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("traversal") << "../x";
        QTest::newRow("backslash") << "a\\b";
        QTest::newRow("device") << "CON";
    }

    void unsafeNameWritesNothingAndSendsNothing()
    {
        QFETCH(QString, name);
        WorkingDirectory dir;
        FakeGitHubServer server;
        server.pointEndpointsHere();
        server.route("/x", FakeResponse::bytes("evil"));
        QDir().mkpath("Downloads/sub");

        for (const auto &[label, technique] : techniques()) {
            const net::TransferResult result =
                net::download(technique, server.baseUrl() + "/x", "Downloads/sub", name,
                              net::ExpectedFile(), shortLimits());
            QCOMPARE(result.status, TransferStatus::Failed);
            QVERIFY2(result.error.startsWith("not a plain file name: "), qPrintable(result.error));
        }
        QCOMPARE(server.requestCount(), 0);
        QCOMPARE(QDir("Downloads").entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 QStringList{"sub"});
        QVERIFY(folderEntries("Downloads/sub").isEmpty());
        QVERIFY(!QFile::exists("x"));
    }

    void missingFolderFailsBeforeAnyRequest()
    {
        WorkingDirectory dir;
        FakeGitHubServer server;
        server.route("/a.zip", FakeResponse::bytes("data"));

        const net::TransferResult result =
            net::download(Technique::BlockingStream, server.baseUrl() + "/a.zip", "Q:/Downloads",
                          "a.zip", net::ExpectedFile(), shortLimits());

        QCOMPARE(result.status, TransferStatus::Failed);
        QVERIFY2(result.error.startsWith("download folder does not exist"),
                 qPrintable(result.error));
        QCOMPARE(server.requestCount(), 0);
    }

    void slowDripIsNoStall_data()
    {
        QTest::addColumn<Technique>("technique");
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("chunk");
        QTest::addColumn<int>("intervalMs");

        for (const Technique technique : {Technique::BlockingRetrieve, Technique::BlockingStream}) {
            const QByteArray name =
                technique == Technique::BlockingRetrieve ? "retrieve" : "stream";
            // Longer in all than the limit, but never pausing for long.
            QTest::newRow(name + ", steady drip") << technique << 100 << 5 << 200;
            // Slower than a byte a second, yet every wait is half the limit.
            QTest::newRow(name + ", a byte every 1.5 s") << technique << 3 << 1 << 1500;
        }
    }

    void slowDripIsNoStall()
    {
        // The limit is on every single wait for data, neither on the whole transfer nor on
        // an average speed.
        QFETCH(Technique, technique);
        QFETCH(int, size);
        QFETCH(int, chunk);
        QFETCH(int, intervalMs);
        WorkingDirectory dir;
        FakeGitHubServer server;
        server.pointEndpointsHere();
        const QByteArray body(size, 'd');
        server.route("/slow.zip", FakeResponse::drip(body, chunk, intervalMs));
        QDir().mkpath("Downloads");
        // Three seconds per wait: a busy machine may delay a drip, not by seconds.
        net::TechniqueLimits limits = shortLimits();
        limits.blockingDefault = std::chrono::seconds(3);
        limits.streamDataWait = std::chrono::seconds(3);

        const net::TransferResult result =
            net::download(technique, server.baseUrl() + "/slow.zip", "Downloads", "slow.zip",
                          net::ExpectedFile(), limits);

        QCOMPARE(result.status, TransferStatus::Completed);
        QCOMPARE(WorkingDirectory::readFile("Downloads/slow.zip"), body);
    }

    void realLimitsAreSixtySeconds_data()
    {
        QTest::addColumn<qint64>("limit");
        const net::TechniqueLimits limits;
        QTest::newRow("async total") << qint64(limits.asyncTotal.count());
        QTest::newRow("pooled wait") << qint64(limits.pooledWait.count());
        QTest::newRow("retrieve default") << qint64(limits.blockingDefault.count());
        QTest::newRow("stream connect") << qint64(limits.streamConnect.count());
        QTest::newRow("stream data wait") << qint64(limits.streamDataWait.count());
    }

    void realLimitsAreSixtySeconds()
    {
        QFETCH(qint64, limit);
        QCOMPARE(limit, qint64(60000));
    }
};

QTEST_GUILESS_MAIN(DownloadTest)
#include "tst_download.moc"
