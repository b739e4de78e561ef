// The pace of a transfer: the event loop that started it keeps turning while it stalls, what
// arrives goes to the file as it arrives, a slow but steady sender is no stall, and a
// transfer that receives is never abandoned by a time limit.

#include "app/net/download.h"
#include "tests/support/download_run.h"
#include "tests/support/fake_github_server.h"
#include "tests/support/working_dir.h"

#include <QCryptographicHash>
#include <QDir>
#include <QtTest>

using namespace korvane;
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
using korvane::test::techniques;
using korvane::test::WorkingDirectory;

Q_DECLARE_METATYPE(korvane::net::TransferStatus)

class TransferPaceTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { net::globalInit(); }

    void eventLoopTurnsWhileATransferStalls_data() { test::addTechniqueRows(); }

    void eventLoopTurnsWhileATransferStalls()
    {
        // The thread that started the download keeps handling its events: a timer fires
        // all through a stall of more than a second.
        QFETCH(Technique, technique);
        WorkingDirectory dir;
        FakeGitHubServer server;
        server.pointEndpointsHere();
        server.route("/asset.zip", FakeResponse::stallMidBody(payload(), 5000));
        QDir().mkpath("Downloads");

        const Run done =
            run(request(technique, server.baseUrl() + "/asset.zip"), [&](net::DownloadJob &job) {
                QTest::qWait(1200);
                job.cancel();
            });

        QVERIFY2(done.ticks >= 30, qPrintable(QString::number(done.ticks)));
        QVERIFY(done.result.status != TransferStatus::Completed);
    }

    void piecesGoToTheFileAsTheyArrive_data()
    {
        QTest::addColumn<Technique>("technique");
        QTest::newRow("async") << Technique::AsyncChunked;
        QTest::newRow("stream") << Technique::BlockingStream;
    }

    void piecesGoToTheFileAsTheyArrive()
    {
        // The body stalls part-way: what has arrived by then is in the file, short of at
        // most one file buffer, not gathered in memory.
        QFETCH(Technique, technique);
        WorkingDirectory dir;
        FakeGitHubServer server;
        server.pointEndpointsHere();
        const qint64 sent = 60000;
        server.route("/asset.zip", FakeResponse::stallMidBody(payload(), sent));
        QDir().mkpath("Downloads");
        const QString partial = net::PartialDownload::partialPathFor("Downloads", "asset.zip");
        qint64 largest = -1;

        const Run done =
            run(request(technique, server.baseUrl() + "/asset.zip"), [&](net::DownloadJob &job) {
                QTRY_VERIFY_WITH_TIMEOUT(job.progress().received >= sent, 5000);
                QTest::qWait(200);
                largest = QFileInfo(partial).size();
            });

        QVERIFY(done.result.status != TransferStatus::Completed);
        QVERIFY2(largest >= sent - 16384, qPrintable(QString::number(largest)));
        QVERIFY(folderEntries("Downloads").isEmpty());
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

        const net::TransferResult result = run(request(technique, server.baseUrl() + "/slow.zip",
                                                       "slow.zip", net::ExpectedFile(), limits))
                                               .result;

        QCOMPARE(result.status, TransferStatus::Completed);
        QCOMPARE(WorkingDirectory::readFile("Downloads/slow.zip"), body);
    }

    void receivingAsyncDownloadContinuesPastItsRequestLimit()
    {
        // Each request may last asyncTotal; the body takes three times as long. Every
        // request the limit ends goes on from the bytes on disk, and the page hears of
        // each continuation once, with the bytes the next request starts from.
        WorkingDirectory dir;
        FakeGitHubServer server;
        server.pointEndpointsHere();
        const QByteArray body = payload();
        server.route("/big.zip", FakeResponse::resumableDrip(body, "\"v1\"", 4000, 60));
        QDir().mkpath("Downloads");
        net::TechniqueLimits limits = shortLimits();
        limits.asyncTotal = std::chrono::milliseconds(500);
        limits.asyncDataWait = std::chrono::seconds(3);
        net::ExpectedFile expected;
        expected.size = body.size();
        expected.sha256Hex = QCryptographicHash::hash(body, QCryptographicHash::Sha256).toHex();

        const Run done = run(request(Technique::AsyncChunked, server.baseUrl() + "/big.zip",
                                     "big.zip", expected, limits));

        QCOMPARE(done.result.status, TransferStatus::Completed);
        QCOMPARE(WorkingDirectory::readFile("Downloads/big.zip"), body);
        QCOMPARE(folderEntries("Downloads"), QStringList{"big.zip"});
        const auto asked = server.requests();
        QVERIFY2(done.continued.size() >= 2, qPrintable(QString::number(done.continued.size())));
        QCOMPARE(asked.size(), done.continued.size() + 1);
        QVERIFY(!asked.first().headers.contains("range"));
        for (int i = 0; i < done.continued.size(); ++i) {
            QCOMPARE(asked[i + 1].headers.value("range"),
                     "bytes=" + QByteArray::number(done.continued[i]) + '-');
            QCOMPARE(asked[i + 1].headers.value("if-range"), QByteArray("\"v1\""));
            if (i > 0)
                QVERIFY(done.continued[i] > done.continued[i - 1]);
        }
    }

    void asyncDownloadThatStopsGrowingEnds_data()
    {
        QTest::addColumn<QString>("server");
        // A continuation that gets the same first bytes again and again is no progress.
        QTest::newRow("same first bytes each time") << "repeats";
        QTest::newRow("silent after a part") << "stall";
    }

    void asyncDownloadThatStopsGrowingEnds()
    {
        QFETCH(QString, server);
        WorkingDirectory dir;
        FakeGitHubServer fake;
        fake.pointEndpointsHere();
        FakeResponse response = FakeResponse::stallMidBody(payload(), 5000);
        response.headers.append(qMakePair(QByteArray("ETag"), QByteArray("\"v1\"")));
        fake.route("/a.zip", response);
        QDir().mkpath("Downloads");
        net::TechniqueLimits limits = shortLimits();
        limits.asyncTotal = std::chrono::milliseconds(server == "repeats" ? 300 : 5000);
        limits.asyncDataWait = std::chrono::milliseconds(1000);

        const Run done = run(request(Technique::AsyncChunked, fake.baseUrl() + "/a.zip", "a.zip",
                                     net::ExpectedFile(), limits));

        QCOMPARE(done.result.status, TransferStatus::Failed);
        QVERIFY2(done.result.error.contains("data for 1000 ms"), qPrintable(done.result.error));
        // What arrived stays for the next click.
        QCOMPARE(
            WorkingDirectory::readFile(net::PartialDownload::partialPathFor("Downloads", "a.zip")),
            payload().left(5000));
    }
};

QTEST_GUILESS_MAIN(TransferPaceTest)
#include "tst_transfer_pace.moc"
