// PooledRetrieve of a large file: its parts come over several connections at once into the
// one partial, and everything one connection promises holds for them: the file is exact and
// verified, a part that breaks is asked for again, a stop or a killed program continues every
// part, a server that sends whole files only is used with one connection, a file that
// changes on the server starts over cleanly, and a source that fails hands every part on.

#include "app/net/download.h"
#include "tests/support/download_run.h"
#include "tests/support/fake_github_server.h"
#include "tests/support/working_dir.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QtTest>

#include <cstdio>

using namespace korvane;
using korvane::net::Technique;
using korvane::net::TransferStatus;
using korvane::test::FakeGitHubServer;
using korvane::test::FakeResponse;
using korvane::test::folderEntries;
using korvane::test::run;
using korvane::test::Run;
using korvane::test::WorkingDirectory;

namespace {

const QByteArray kTag = "\"v1\"";
constexpr int kSize = 1 << 20;
// Small enough for a test's files to come in parts.
constexpr qint64 kSplitFrom = 64 * 1024;

// Bytes that differ all along, so a part written at the wrong offset shows.
QByteArray body(quint32 seed = 1)
{
    // Qt::Uninitialized skips zeroing the buffer, because fillRange below overwrites every byte of
    // it.
    QByteArray bytes(kSize, Qt::Uninitialized);
    // A fixed seed makes the bytes reproducible, so the body(1) routed on the server equals the
    // body(1) the test compares against. body(2) gives a different file of the same size for the
    // change and two-download tests.
    QRandomGenerator generator(seed);
    // 1048576 / 4 = 262144 random quint32 words cover the buffer exactly, because kSize is a
    // multiple of 4.
    generator.fillRange(reinterpret_cast<quint32 *>(bytes.data()), kSize / 4);
    return bytes;
}

QByteArray sha256(const QByteArray &bytes)
{
    // Hex text is the form in which releaseOf hands the digest to ExpectedFile::sha256Hex.
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

// With withDigest false, sha256Hex is left unset, so the job can judge the file only by its size
// and the server's validator.
net::ExpectedFile releaseOf(const QByteArray &bytes, bool withDigest = true)
{
    net::ExpectedFile expected;
    expected.size = bytes.size();
    if (withDigest)
        expected.sha256Hex = sha256(bytes);
    return expected;
}

net::TechniqueLimits limits()
{
    // Starting from shortLimits keeps every other limit short. Lowering pooledSplitFrom to 64 KiB
    // makes the 1 MiB body large enough to be split.
    net::TechniqueLimits limits = test::shortLimits();
    limits.pooledSplitFrom = kSplitFrom;
    // Whatever their pace: the test's files are small.
    limits.pooledSplitWorth = std::chrono::milliseconds(0);
    return limits;
}

// Every test builds its request here, so all of them share the lowered split limits; the file name
// defaults to asset.zip.
net::DownloadRequest pooled(const QString &url, const net::ExpectedFile &expected,
                            const QString &name = QStringLiteral("asset.zip"))
{
    return test::request(Technique::PooledRetrieve, url, name, expected, limits());
}

// Each connection at about 400 KB/s: the parts overlap in time.
FakeResponse slowParts(const QByteArray &bytes, const QByteArray &etag = kTag)
{
    // The server answers ranged requests with this tag as ETag. Passing an empty QByteArray gives
    // a file without a validator, as two data rows do.
    return FakeResponse::resumableDrip(bytes, etag, 8192, 20);
}

QString partialOf(const QString &name)
{
    // The note sits beside the partial under the same path plus ".json", which is the file
    // notedSpans reads.
    return net::PartialDownload::partialPathFor(QStringLiteral("Downloads"), name);
}

// The spans the partial's note vouches for: [from, to) each.
QList<QPair<qint64, qint64>> notedSpans(const QString &name)
{
    // If the note is missing or not valid JSON, fromJson yields an empty object and the list stays
    // empty. That lets the killed-child test poll this function until the note appears.
    const QJsonObject note =
        QJsonDocument::fromJson(WorkingDirectory::readFile(partialOf(name) + ".json")).object();
    QList<QPair<qint64, qint64>> spans;
    // The "hashed" prefix counts as the span [0, prefix). JSON numbers arrive as doubles, and an
    // absent or zero prefix adds nothing.
    if (const qint64 prefix = qint64(note.value("hashed").toDouble(0)); prefix > 0)
        spans.append({0, prefix});
    for (const QJsonValue &range : note.value("ranges").toArray())
        spans.append({qint64(range.toObject().value("from").toDouble()),
                      qint64(range.toObject().value("to").toDouble())});
    return spans;
}

// Adds the span lengths. For example, [0, 100) and [500, 700) give 100 + 200 = 300 bytes.
qint64 vouched(const QList<QPair<qint64, qint64>> &spans)
{
    qint64 sum = 0;
    for (const auto &span : spans)
        sum += span.second - span.first;
    return sum;
}

// The first byte each ranged request asked for.
QList<qint64> rangeStarts(const QList<test::RecordedRequest> &requests)
{
    QList<qint64> starts;
    for (const auto &request : requests) {
        // Header names are looked up in lower case, as the recorder stores them.
        const QByteArray range = request.headers.value("range");
        // Requests without a ranged header are skipped. For "bytes=524288-1048575" the '-' is at
        // index 12, so mid(6, 6) yields 524288.
        if (range.startsWith("bytes="))
            starts << range.mid(6, range.indexOf('-') - 6).toLongLong();
    }
    return starts;
}

// The same test program as another Korvane, killed in the middle of its download:
//   --child-download WORKDIR URL SIZE
int childDownload(int argc, char *argv[])
{
    // Runs in a separate process started by killedDownloadResumesEveryPart. The arguments are 1
    // the flag, 2 the working directory, 3 the URL and 4 the expected size.
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // Changing into the parent's working directory makes the relative Downloads path, and so the
    // partial and its note, the same ones the parent later resumes.
    QDir::setCurrent(args.value(2));
    net::globalInit();
    // Only the size is given here, while the parent's resuming run also passes the digest.
    net::ExpectedFile expected;
    expected.size = args.value(4).toLongLong();
    net::DownloadJob job(pooled(args.value(3), expected));
    QObject::connect(&job, &net::DownloadJob::finished, &app, &QCoreApplication::quit);
    // The parent waits for this line before polling the note. Without the flush, a piped stdout
    // could hold it back until the child exits.
    std::printf("started %lld\n", static_cast<long long>(job.start()));
    std::fflush(stdout);
    return app.exec();
}

} // namespace

// Registering the type lets QTest data columns carry FakeResponse values.
Q_DECLARE_METATYPE(korvane::test::FakeResponse)

class SegmentedDownloadTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { net::globalInit(); }
    // Clearing the recorded source speeds before each test keeps one test's measurements from
    // steering another's split decisions.
    void init() { net::source_speeds::clear(); }

    void partsComeOverSeveralConnections_data()
    {
        QTest::addColumn<FakeResponse>("file");
        QTest::addColumn<bool>("redirected"); // the release's address redirects to the file
        QTest::addColumn<bool>("withDigest"); // the release lists the file's digest
        QTest::addColumn<int>("fewest");      // connections open at once, at the peak
        QTest::addColumn<int>("most");
        QTest::addColumn<int>("expired"); // time-out reports

        const QByteArray bytes = body();
        // Builds a ranged file whose first `answers` answers carry the given fault after `before`
        // bytes, with a 2500 ms pause as the fault's timing.
        const auto faulty = [&](FakeResponse::Mode fault, int answers, qint64 before) {
            FakeResponse file = slowParts(bytes);
            file.faultyAnswers = answers;
            file.fault = fault;
            file.sendBeforeStall = before;
            file.pauseMs = 2500;
            return file;
        };
        // A plain drip without range support, so every request gets the whole file in one 200
        // answer. The ETag gives it a validator, yet it must still be fetched over a single
        // connection.
        FakeResponse whole = FakeResponse::drip(bytes, 65536, 20);
        whole.headers.append(qMakePair(QByteArray("ETag"), kTag));

        // Rows that split expect between 2 and 8 connections open at the peak. Rows that must not
        // split expect exactly 1.
        QTest::newRow("parts, verified by digest")
            << slowParts(bytes) << false << true << 2 << 8 << 0;
        QTest::newRow("parts, validator without digest")
            << slowParts(bytes) << false << false << 2 << 8 << 0;
        QTest::newRow("parts without a validator, digest")
            << slowParts(bytes, QByteArray()) << false << true << 2 << 8 << 0;
        // Nothing could tell parts of two versions apart: the file in one answer.
        QTest::newRow("parts without a validator or digest")
            << slowParts(bytes, QByteArray()) << false << false << 1 << 1 << 0;
        QTest::newRow("ranges ignored (200)") << whole << false << true << 1 << 1 << 0;
        QTest::newRow("a part cut mid-body")
            << faulty(FakeResponse::Mode::CutShort, 2, 20000) << false << true << 2 << 8 << 0;
        QTest::newRow("a part reset mid-body")
            << faulty(FakeResponse::Mode::ResetMidBody, 2, 20000) << false << true << 2 << 8 << 0;
        // Its part goes to a new connection: the others never fall silent.
        QTest::newRow("a part falls silent")
            << faulty(FakeResponse::Mode::StallMidBody, 2, 20000) << false << true << 2 << 8 << 0;
        // All 8 answers stall past the wait, and the row expects exactly one time-out report in
        // the run.
        QTest::newRow("every part pauses beyond the wait")
            << faulty(FakeResponse::Mode::Drip, 8, 20000) << false << true << 2 << 8 << 1;
        QTest::newRow("redirected") << slowParts(bytes) << true << true << 2 << 8 << 0;
    }

    void partsComeOverSeveralConnections()
    {
        QFETCH(FakeResponse, file);
        QFETCH(bool, redirected);
        QFETCH(bool, withDigest);
        QFETCH(int, fewest);
        QFETCH(int, most);
        QFETCH(int, expired);
        WorkingDirectory dir;
        FakeGitHubServer server;
        // The fake server stands in for the release endpoints, so every request in the test lands
        // on it.
        server.pointEndpointsHere();
        const QByteArray bytes = body();
        QString path = "/asset.zip";
        if (redirected) {
            // The release address only redirects, and the file itself is routed at the redirect
            // target.
            server.route(path, FakeResponse::redirect(server.baseUrl() + "/real/asset.zip"));
            path = "/real/asset.zip";
        }
        server.route(path, file);
        QDir().mkpath("Downloads");
        // An older file already stands at the destination. The checks below show it is replaced
        // whole and that no partial or note is left beside it.
        WorkingDirectory::writeFile("Downloads/asset.zip", test::kOld);

        qint64 total = -1;
        // The callback reads the job's total, which must already equal kSize for a split download.
        const Run done = run(pooled(server.baseUrl() + "/asset.zip", releaseOf(bytes, withDigest)),
                             [&](net::DownloadJob &job) { total = job.progress().total; });

        QVERIFY2(done.result.status == TransferStatus::Completed, qPrintable(done.result.error));
        QVERIFY(WorkingDirectory::readFile("Downloads/asset.zip") == bytes);
        QCOMPARE(folderEntries("Downloads"), QStringList{"asset.zip"});
        QCOMPARE(done.result.bytes, qint64(kSize));
        QCOMPARE(total, qint64(kSize));
        // The peak must fall inside the row's bounds. For "ranges ignored" this proves the 200
        // answer was not fetched again over more connections.
        QVERIFY2(server.peakConnections() >= fewest && server.peakConnections() <= most,
                 qPrintable(QString::number(server.peakConnections())));
        QCOMPARE(done.waitExpired, expired);
        const auto asked = server.requests();
        // With a single connection, the one request must be the whole download: no probes and no
        // repeats.
        if (most == 1)
            QCOMPARE(asked.size(), 1);
        if (redirected) {
            // Every part starts at the release's own address and follows its redirect.
            int atRelease = 0;
            int atTarget = 0;
            for (const auto &request : asked) {
                // Each comparison adds 0 or 1, so these count the requests made to each path.
                atRelease += request.path == "/asset.zip";
                atTarget += request.path == "/real/asset.zip";
            }
            // At least two parts started at the release address, and equal counts show that each
            // followed the redirect rather than going straight to the target.
            QVERIFY(atRelease >= 2);
            QCOMPARE(atTarget, atRelease);
        }
    }

    void connectionAsFastAsTheLineKeepsTheFile()
    {
        // On a loopback the first connection brings the file long before a second would pay.
        WorkingDirectory dir;
        FakeGitHubServer server;
        server.pointEndpointsHere();
        const QByteArray bytes = body();
        server.route("/asset.zip", FakeResponse::resumable(bytes, kTag));
        QDir().mkpath("Downloads");
        net::DownloadRequest r = pooled(server.baseUrl() + "/asset.zip", releaseOf(bytes));
        // Restoring the default pooledSplitWorth lets the measured pace decide, unlike the zero
        // set in limits().
        r.limits.pooledSplitWorth = net::TechniqueLimits().pooledSplitWorth;

        const Run done = run(r);

        QVERIFY2(done.result.status == TransferStatus::Completed, qPrintable(done.result.error));
        QVERIFY(WorkingDirectory::readFile("Downloads/asset.zip") == bytes);
        // A single request asking for bytes=0-1048575, the whole file with its inclusive end at
        // kSize - 1, shows that no second connection was opened.
        QCOMPARE(server.requestCount(), 1);
        QCOMPARE(server.requests().first().headers.value("range"), QByteArray("bytes=0-1048575"));
    }

    void answersThatAreNotTheFileFailTheSource_data()
    {
        QTest::addColumn<QString>("scenario");
        QTest::addColumn<QString>("errorPart");
        // The server offers ranges of a file 4 bytes longer than the release promises, 1048580
        // bytes.
        QTest::newRow("parts of a larger file") << "larger"
                                                << "not the 1048576 bytes";
        // The first 64 KiB repeats without a stated end, so the answer never matches the promised
        // size.
        QTest::newRow("a whole file without end") << "endless"
                                                  << "the file has 1048576 bytes";
        // The right bytes, but labelled text/html.
        QTest::newRow("a web page") << "page"
                                    << "web page";
    }

    void answersThatAreNotTheFileFailTheSource()
    {
        QFETCH(QString, scenario);
        QFETCH(QString, errorPart);
        WorkingDirectory dir;
        FakeGitHubServer server;
        server.pointEndpointsHere();
        const QByteArray bytes = body();
        if (scenario == "larger") {
            server.route("/asset.zip", FakeResponse::resumable(bytes + "more", kTag));
        } else if (scenario == "endless") {
            FakeResponse endless = FakeResponse::endless(bytes.left(65536));
            endless.headers.append(qMakePair(QByteArray("ETag"), kTag));
            server.route("/asset.zip", endless);
        } else {
            FakeResponse page = FakeResponse::resumable(bytes, kTag);
            page.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("text/html")));
            server.route("/asset.zip", page);
        }
        QDir().mkpath("Downloads");
        WorkingDirectory::writeFile("Downloads/asset.zip", test::kOld);

        // Each scenario must fail the only source once, with its own error text.
        const Run done = run(pooled(server.baseUrl() + "/asset.zip", releaseOf(bytes)));

        QCOMPARE(done.result.status, TransferStatus::Failed);
        QVERIFY2(done.result.error.contains(errorPart), qPrintable(done.result.error));
        QCOMPARE(done.result.sourceFailures.size(), 1);
        // A failed source must leave the older file untouched and no partial or note in the
        // folder.
        QCOMPARE(WorkingDirectory::readFile("Downloads/asset.zip"), test::kOld);
        QCOMPARE(folderEntries("Downloads"), QStringList{"asset.zip"});
    }

    void cancelThenResumeContinuesEveryPart()
    {
        WorkingDirectory dir;
        FakeGitHubServer server;
        server.pointEndpointsHere();
        const QByteArray bytes = body();
        // 4096 bytes per step is slower than slowParts, so the cancel lands while several parts
        // are still running.
        server.route("/asset.zip", FakeResponse::resumableDrip(bytes, kTag, 4096, 20));
        QDir().mkpath("Downloads");
        const QString url = server.baseUrl() + "/asset.zip";

        const Run first = run(pooled(url, releaseOf(bytes)), [&](net::DownloadJob &job) {
            // Cancelling after a third of the file is received leaves parts in progress.
            QTRY_VERIFY_WITH_TIMEOUT(job.progress().received >= kSize / 3, 10000);
            job.cancel();
        });

        QCOMPARE(first.result.status, TransferStatus::Cancelled);
        // A cancel leaves nothing at the destination; what was fetched lives only in the partial
        // and its note.
        QVERIFY(!QFile::exists("Downloads/asset.zip"));
        const QList<QPair<qint64, qint64>> spans = notedSpans("asset.zip");
        // Two or more spans show that more than one part made progress before the cancel.
        QVERIFY2(spans.size() >= 2, qPrintable(QString::number(spans.size())));
        // The note must vouch for exactly the bytes the result reports.
        QCOMPARE(vouched(spans), first.result.bytes);

        // A fast server for the second run, so resuming does not wait on the drip.
        server.route("/asset.zip", FakeResponse::resumable(bytes, kTag));
        // Requests from this count on belong to the second run only.
        const int before = server.requestCount();
        const Run second = run(pooled(url, releaseOf(bytes)));

        QVERIFY2(second.result.status == TransferStatus::Completed,
                 qPrintable(second.result.error));
        // The resumed byte count equals what the note vouched for, and an empty restarted list
        // means no span was thrown away.
        QCOMPARE(second.resumed, vouched(spans));
        QVERIFY(second.restarted.isEmpty());
        QVERIFY(WorkingDirectory::readFile("Downloads/asset.zip") == bytes);
        QCOMPARE(folderEntries("Downloads"), QStringList{"asset.zip"});
        // Every span goes on from its end, under the tag its bytes came with.
        const auto asked = server.requests().mid(before);
        QList<qint64> continued;
        // Counts the ranged requests that begin exactly where a noted span ended.
        for (const qint64 start : rangeStarts(asked)) {
            for (const auto &span : spans) {
                if (start == span.second)
                    continued << start;
            }
        }
        QVERIFY2(continued.size() >= 2, qPrintable(QString::number(continued.size())));
        // The first request of the resumed run sends the first version's tag as If-Range.
        QCOMPARE(asked.first().headers.value("if-range"), kTag);
    }

    void killedDownloadResumesEveryPart()
    {
        WorkingDirectory dir;
        FakeGitHubServer server;
        server.pointEndpointsHere();
        const QByteArray bytes = body();
        // 2048 bytes per step slows the transfer further, leaving time to kill the child
        // mid-download.
        server.route("/asset.zip", FakeResponse::resumableDrip(bytes, kTag, 2048, 40));
        QDir().mkpath("Downloads");
        const QString url = server.baseUrl() + "/asset.zip";
        QProcess child;
        // The child's stderr is forwarded to the test output, while its stdout stays readable for
        // the "started" line.
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(),
                    {"--child-download", QDir::currentPath(), url, QString::number(kSize)});
        // Waits for the child's "started" line before the note is polled.
        QVERIFY(child.waitForReadyRead(10000));
        QVERIFY(child.readLine().startsWith("started"));
        // Polls until the note shows at least two spans vouching for at least 1048576 / 8 = 131072
        // bytes. The note is re-read on each try.
        QTRY_VERIFY_WITH_TIMEOUT(notedSpans("asset.zip").size() >= 2 &&
                                     vouched(notedSpans("asset.zip")) >= kSize / 8,
                                 10000);

        // The kill gives the child no chance to clean up, so the note as last written is what the
        // next run must trust.
        child.kill();
        QVERIFY(child.waitForFinished(5000));
        // The spans are read only after the child has exited, so the note can no longer change.
        const QList<QPair<qint64, qint64>> spans = notedSpans("asset.zip");
        server.route("/asset.zip", FakeResponse::resumable(bytes, kTag));
        const int before = server.requestCount();
        const Run next = run(pooled(url, releaseOf(bytes)));

        QVERIFY2(next.result.status == TransferStatus::Completed, qPrintable(next.result.error));
        QCOMPARE(next.resumed, vouched(spans));
        QVERIFY(next.restarted.isEmpty());
        QVERIFY(WorkingDirectory::readFile("Downloads/asset.zip") == bytes);
        QCOMPARE(folderEntries("Downloads"), QStringList{"asset.zip"});
        int pastZero = 0;
        // Ranged requests starting past 0 are parts continued from their spans; at least two must
        // exist.
        for (const qint64 start : rangeStarts(server.requests().mid(before)))
            pastZero += start > 0;
        QVERIFY2(pastZero >= 2, qPrintable(QString::number(pastZero)));
    }

    void fileThatChangesMidwayStartsOverCleanly()
    {
        // Every answer of the first version breaks off, so the parts keep asking; half-way
        // the server has another file under the name.
        WorkingDirectory dir;
        FakeGitHubServer server;
        server.pointEndpointsHere();
        const QByteArray older = body(1);
        const QByteArray newer = body(2);
        FakeResponse first = slowParts(older);
        // With so many faulty answers, every answer of the first version breaks off after 30000
        // bytes.
        first.faultyAnswers = 1000;
        first.sendBeforeStall = 30000;
        server.route("/asset.zip", first);
        QDir().mkpath("Downloads");

        // The job expects the newer file without a digest; its size equals the older one's because
        // both are kSize long.
        const Run done =
            run(pooled(server.baseUrl() + "/asset.zip", releaseOf(newer, false)),
                [&](net::DownloadJob &job) {
                    // After a quarter of the older file has arrived, the route switches to the
                    // newer file under tag "v2".
                    QTRY_VERIFY_WITH_TIMEOUT(job.progress().received >= kSize / 4, 10000);
                    server.route("/asset.zip", slowParts(newer, "\"v2\""));
                });

        QVERIFY2(done.result.status == TransferStatus::Completed, qPrintable(done.result.error));
        QVERIFY(WorkingDirectory::readFile("Downloads/asset.zip") == newer);
        QCOMPARE(folderEntries("Downloads"), QStringList{"asset.zip"});
        // The new version came in parts again, under its own tag.
        int underNewTag = 0;
        for (const auto &request : server.requests())
            underNewTag += request.headers.value("if-range") == "\"v2\"";
        QVERIFY(underNewTag >= 1);
    }

    void stalledSourceHandsEveryPartToTheNext()
    {
        WorkingDirectory dir;
        FakeGitHubServer server;
        server.pointEndpointsHere();
        const QByteArray bytes = body();
        FakeResponse silent = slowParts(bytes);
        // The first source stalls every one of its answers after 30000 bytes.
        silent.faultyAnswers = 1000;
        silent.fault = FakeResponse::Mode::StallMidBody;
        silent.sendBeforeStall = 30000;
        server.route("/first/asset.zip", silent);
        server.route("/second/asset.zip", FakeResponse::resumable(bytes, "\"s2\""));
        QDir().mkpath("Downloads");
        // The empty URL leaves the request's source list to say where the file comes from.
        net::DownloadRequest r = pooled(QString(), releaseOf(bytes));
        r.sources = {{"first", server.baseUrl() + "/first/asset.zip", false},
                     {"second", server.baseUrl() + "/second/asset.zip", true}};

        QStringList switches;
        const Run done = run(r, [&](net::DownloadJob &job) {
            // Records each source switch as "label: reason"; the third argument is ignored.
            QObject::connect(&job, &net::DownloadJob::sourceFailed,
                             [&](const QString &label, const QString &reason, const QString &) {
                                 switches << label + ": " + reason;
                             });
        });

        QVERIFY2(done.result.status == TransferStatus::Completed, qPrintable(done.result.error));
        QVERIFY(WorkingDirectory::readFile("Downloads/asset.zip") == bytes);
        QCOMPARE(done.result.source, QStringLiteral("second"));
        // Exactly one switch: the stall fails the first source, and the second never fails.
        QCOMPARE(switches.size(), 1);
        QVERIFY2(switches[0].contains("no data"), qPrintable(switches[0]));
        // The stall ends as a source failure, and the run counts no time-out reports.
        QCOMPARE(done.waitExpired, 0);
        QList<test::RecordedRequest> atSecond;
        for (const auto &request : server.requests()) {
            if (request.path == "/second/asset.zip")
                atSecond << request;
        }
        int pastZero = 0;
        // At least two ranged requests to the second source start past 0, so parts fetched from
        // the first source continue there instead of starting over.
        for (const qint64 start : rangeStarts(atSecond))
            pastZero += start > 0;
        QVERIFY2(pastZero >= 2, qPrintable(QString::number(pastZero)));
        // The release's digest judges parts of another source: no If-Range for them.
        QVERIFY(!atSecond.first().headers.contains("if-range"));
    }

    void twoDownloadsShareEightConnectionsToAHost()
    {
        WorkingDirectory dir;
        FakeGitHubServer server;
        server.pointEndpointsHere();
        const QByteArray one = body(1);
        const QByteArray two = body(2);
        server.route("/one.zip", slowParts(one));
        server.route("/two.zip", slowParts(two));
        QDir().mkpath("Downloads");
        // Both jobs are built directly rather than through run, so they run at the same time
        // against one host.
        net::DownloadJob first(pooled(server.baseUrl() + "/one.zip", releaseOf(one), "one.zip"));
        net::DownloadJob second(pooled(server.baseUrl() + "/two.zip", releaseOf(two), "two.zip"));
        QSignalSpy firstDone(&first, &net::DownloadJob::finished);
        QSignalSpy secondDone(&second, &net::DownloadJob::finished);

        first.start();
        second.start();

        // If the signal already fired, wait would block for another emission and return false, so
        // the spy's contents decide instead.
        QVERIFY(firstDone.wait(30000) || !firstDone.isEmpty());
        // The emptiness check comes first here, so an already finished job is not waited on.
        QVERIFY(!secondDone.isEmpty() || secondDone.wait(30000));
        // The first argument of finished carries the TransferResult.
        QCOMPARE(firstDone.first().first().value<net::TransferResult>().status,
                 TransferStatus::Completed);
        QCOMPARE(secondDone.first().first().value<net::TransferResult>().status,
                 TransferStatus::Completed);
        QVERIFY(WorkingDirectory::readFile("Downloads/one.zip") == one);
        QVERIFY(WorkingDirectory::readFile("Downloads/two.zip") == two);
        // More than 2 shows that at least one download split. At most 8 shows that both together
        // stayed within eight connections to the host.
        QVERIFY2(server.peakConnections() > 2 && server.peakConnections() <= 8,
                 qPrintable(QString::number(server.peakConnections())));
    }
};

int main(int argc, char *argv[])
{
    // The same binary serves as the killed child when started with this flag.
    if (argc > 1 && qstrcmp(argv[1], "--child-download") == 0)
        return childDownload(argc, argv);
    QCoreApplication app(argc, argv);
    SegmentedDownloadTest test;
    // Lets QTest resolve test data paths relative to this source file.
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_segmented_download.moc"
