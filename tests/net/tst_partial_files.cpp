// The partial file and its note cannot be turned against the user: a link planted under their
// names is never followed, one download of a file runs at a time in any process, bytes that
// changed since they were written are not continued, long names fit, and a download whose
// program was killed resumes on the next click.

#include "app/net/download.h"
#include "tests/support/download_run.h"
#include "tests/support/fake_github_server.h"
#include "tests/support/working_dir.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QtTest>

#include <cstdio>

#ifndef Q_OS_WIN
#include <QDirIterator>

#include <unistd.h>
#endif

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
using korvane::test::WorkingDirectory;

namespace {

// The ETag, quotes included. Routes use the same value on the first attempt and on the resume, so
// the validator recorded in the note matches.
const QByteArray kTag = "\"v1\"";

// Expects only a size and no digest, so nothing but the partial's note can tell whether bytes kept
// from an earlier attempt are right.
net::ExpectedFile sizeOf(const QByteArray &body)
{
    net::ExpectedFile expected;
    expected.size = body.size();
    return expected;
}

// Lower-case hex, the form written into forged notes and into ExpectedFile::sha256Hex.
QByteArray sha256(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

// Path of the hidden partial for name inside Downloads, computed as the download code computes it.
// The note sits beside it with .json appended.
QString partialOf(const QString &name)
{
    return net::PartialDownload::partialPathFor(QStringLiteral("Downloads"), name);
}

// What the partial's note vouches for, 0 without a note.
qint64 vouchedBytes(const QString &name)
{
    // A missing or unreadable note parses to an empty object, so the lookup falls back to 0. The
    // count is stored as a JSON number and converted to qint64.
    const QByteArray note = WorkingDirectory::readFile(partialOf(name) + ".json");
    return qint64(QJsonDocument::fromJson(note).object().value("hashed").toDouble(0));
}

// A first attempt that the server cuts off after sent bytes, leaving a partial and its note.
void leavePartial(FakeGitHubServer &server, const QString &name, qint64 sent)
{
    // The ETag header is added so the note records a validator that a later resumable route can
    // match.
    FakeResponse cut = FakeResponse::cutShort(payload(), sent);
    cut.headers.append(qMakePair(QByteArray("ETag"), kTag));
    server.route("/" + name, cut);
    const Run first = run(
        request(Technique::BlockingStream, server.baseUrl() + "/" + name, name, sizeOf(payload())));
    // The attempt must fail and leave exactly the first sent bytes, with a note vouching for all
    // of them. The tests that continue from here rely on that state.
    QCOMPARE(first.result.status, TransferStatus::Failed);
    QCOMPARE(WorkingDirectory::readFile(partialOf(name)), payload().left(int(sent)));
    QCOMPARE(vouchedBytes(name), sent);
}

// The same test program, as a second Korvane downloading into the same folder:
//   --child-download WORKDIR URL NAME SIZE
int childDownload(int argc, char *argv[])
{
    // argv[1] is the flag. The working folder, URL, file name and expected size follow it and are
    // read by index below.
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // Switching folder first makes the relative Downloads path land in the parent test's working
    // folder.
    QDir::setCurrent(args.value(2));
    net::globalInit();
    net::DownloadRequest r;
    r.technique = Technique::AsyncChunked;
    r.url = args.value(3);
    r.folder = QStringLiteral("Downloads");
    r.fileName = args.value(4);
    r.expected.size = args.value(5).toLongLong();
    net::DownloadJob job(r);
    int status = 1;
    // Each event is printed as one line with a fixed prefix (started, restarted or error), which
    // runAsNobody and startChild parse from stdout.
    QObject::connect(&job, &net::DownloadJob::restartedFromZero, [](const QString &reason) {
        std::printf("restarted %s\n", qPrintable(reason));
    });
    QObject::connect(&job, &net::DownloadJob::finished, [&](const net::TransferResult &result) {
        std::printf("error %s\n", qPrintable(result.error));
        // The exit code is 0 only for Completed, and the parent reads success from it.
        status = result.status == TransferStatus::Completed ? 0 : 1;
        app.quit();
    });
    // start() returns the byte count the download resumes from, and it is printed as started.
    // Flushing at once lets the parent's read see the line while the event loop runs.
    std::printf("started %lld\n", static_cast<long long>(job.start()));
    std::fflush(stdout);
    app.exec();
    return status;
}

#ifdef Q_OS_LINUX
// Root writes read-only files: the download runs in a child as an ordinary user, who owns
// the working folder.
Run runAsNobody(const FakeGitHubServer &server, const QString &name)
{
    constexpr uid_t nobody = 65534;
    ::chown(QFile::encodeName(QDir::currentPath()).constData(), nobody, nobody);
    QDirIterator files(QDir::currentPath(), QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                       QDirIterator::Subdirectories);
    while (files.hasNext())
        ::lchown(QFile::encodeName(files.next()).constData(), nobody, nobody);
    QProcess child;
    // setpriv sets the real and effective ids and drops extra groups before starting this same
    // binary in child mode.
    child.start(QStringLiteral("setpriv"),
                {"--reuid=65534", "--regid=65534", "--clear-groups",
                 QCoreApplication::applicationFilePath(), "--child-download", QDir::currentPath(),
                 server.baseUrl() + "/" + name, name, QString::number(payload().size())});
    Run out;
    // If the child has not exited after 20 s, the Run is returned untouched.
    if (!child.waitForFinished(20000))
        return out;
    for (const QString &line : QString::fromLocal8Bit(child.readAllStandardOutput()).split('\n')) {
        if (line.startsWith("started "))
            out.resumed = line.mid(8).toLongLong();
        else if (line.startsWith("restarted "))
            out.restarted << line.mid(10);
        else if (line.startsWith("error "))
            out.result.error = line.mid(6);
    }
    // Completed is set only from a normal exit with code 0, which childDownload gives only for a
    // completed transfer.
    if (child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0)
        out.result.status = TransferStatus::Completed;
    return out;
}
#endif

// Starts the child download and waits until its note vouches for some bytes.
bool startChild(QProcess &child, const FakeGitHubServer &server, const QString &name)
{
    // The child's stderr shows in the test log, while stdout is kept for the started line.
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(),
                {"--child-download", QDir::currentPath(), server.baseUrl() + "/" + name, name,
                 QString::number(payload().size())});
    // Waits up to 10 s for the first line, which must be the started report.
    if (!child.waitForReadyRead(10000) || !child.readLine().startsWith("started"))
        return false;
    QElapsedTimer clock;
    clock.start();
    // Polls the note every 20 ms until it vouches for at least 20000 bytes. It gives up after 10 s
    // or once the child has stopped, so on success the child is mid-transfer with a note on disk.
    while (vouchedBytes(name) < 20000) {
        if (clock.elapsed() > 10000 || child.state() != QProcess::Running)
            return false;
        QTest::qWait(20);
    }
    return true;
}

} // namespace

class PartialFilesTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { net::globalInit(); }

    // Each row plants something under the partial's or the note's name, and each must end in a
    // fresh download from byte 0 that leaves the target untouched.
    void linkUnderTheseNamesIsNeverFollowed_data()
    {
        QTest::addColumn<QString>("planted"); // what a pupil put there
        QTest::addColumn<bool>("ranges");     // the server answers ranges with 206
        // With a note that vouches for the target's bytes, a resume would append to it.
        QTest::newRow("partial a link, with its note, 206") << "partial link and note" << true;
        QTest::newRow("partial a link, 200") << "partial link" << false;
        QTest::newRow("note a link") << "note link" << true;
        QTest::newRow("partial a second name of a file") << "hard link" << true;
    }

    void linkUnderTheseNamesIsNeverFollowed()
    {
#ifdef Q_OS_WIN
        QSKIP("planting links needs rights the tests do not have on Windows");
#else
        QFETCH(QString, planted);
        QFETCH(bool, ranges);
        WorkingDirectory dir;
        FakeGitHubServer server;
        server.pointEndpointsHere();
        const QByteArray body = payload();
        server.route("/a.zip",
                     ranges ? FakeResponse::resumable(body, kTag) : FakeResponse::bytes(body));
        QDir().mkpath("Downloads");
        // The victim holds the body's first 500 bytes, and the forged note claims exactly those
        // with their digest. Judged by content alone, a resume at 500 would look valid.
        const QByteArray victimBytes = body.left(500);
        WorkingDirectory::writeFile("outside/victim", victimBytes);
        const QString victim = QDir::current().absoluteFilePath("outside/victim");
        const QString partial = partialOf("a.zip");
        const QString note = partial + ".json";
        QJsonObject vouching{{"url", server.baseUrl() + "/a.zip"},
                             {"etag", QString::fromLatin1(kTag)},
                             {"size", double(body.size())},
                             {"hashed", 500.0},
                             {"sha256", QString::fromLatin1(sha256(victimBytes))}};
        // Symbolic links are made with QFile::link. The hard link row uses POSIX link, giving the
        // partial's name to the victim's own file.
        if (planted == "partial link and note" || planted == "partial link")
            QVERIFY(QFile::link(victim, partial));
        if (planted == "partial link and note")
            WorkingDirectory::writeFile(note, QJsonDocument(vouching).toJson());
        if (planted == "note link")
            QVERIFY(QFile::link(victim, note));
        if (planted == "hard link") {
            QVERIFY(::link(QFile::encodeName(victim).constData(),
                           QFile::encodeName(partial).constData()) == 0);
            WorkingDirectory::writeFile(note, QJsonDocument(vouching).toJson());
        }

        const Run done = run(
            request(Technique::BlockingStream, server.baseUrl() + "/a.zip", "a.zip", sizeOf(body)));

        // The download completes from byte 0: the victim keeps its bytes and stays a regular file,
        // the destination is a real file with the whole body, and the planted names are gone from
        // Downloads.
        QCOMPARE(done.result.status, TransferStatus::Completed);
        QCOMPARE(done.resumed, qint64(0));
        QCOMPARE(WorkingDirectory::readFile("outside/victim"), victimBytes);
        QVERIFY(!QFileInfo("outside/victim").isSymLink());
        const QFileInfo destination("Downloads/a.zip");
        QVERIFY(destination.isFile() && !destination.isSymLink());
        QCOMPARE(WorkingDirectory::readFile("Downloads/a.zip"), body);
        QCOMPARE(folderEntries("Downloads"), QStringList{"a.zip"});
        // The final request asks for the whole file, never a range taken from the planted note.
        QVERIFY(!server.requests().last().headers.contains("range"));
#endif
    }

    void secondDownloadOfOneFileFailsAtOnceInAnyProcess()
    {
        // Another Korvane, with its own working folder, downloads the same file into the
        // same folder.
        WorkingDirectory dir;
        FakeGitHubServer server;
        server.pointEndpointsHere();
        const QByteArray body = payload();
        server.route("/a.zip", FakeResponse::resumableDrip(body, kTag, 2000, 40));
        QDir().mkpath("Downloads");
        QProcess other;
        // The child is mid-transfer when the in-process download starts. The request count is
        // taken now so any request the second download sends would show up.
        QVERIFY(startChild(other, server, "a.zip"));
        const int asked = server.requestCount();

        const Run second = run(
            request(Technique::BlockingStream, server.baseUrl() + "/a.zip", "a.zip", sizeOf(body)));

        QCOMPARE(second.result.status, TransferStatus::Failed);
        QVERIFY2(second.result.error.endsWith("is being downloaded already"),
                 qPrintable(second.result.error));
        // At once: without a request of its own.
        QCOMPARE(server.requestCount(), asked);
        // The first one goes on undisturbed and ends with the file it verified.
        QVERIFY(other.waitForFinished(20000));
        // Exit code 0 means the child's transfer completed. The destination holds the whole body,
        // and nothing else is left behind.
        QCOMPARE(other.exitCode(), 0);
        QCOMPARE(WorkingDirectory::readFile("Downloads/a.zip"), body);
        QCOMPARE(folderEntries("Downloads"), QStringList{"a.zip"});
    }

    void killedDownloadResumesOnTheNextClick()
    {
        WorkingDirectory dir;
        FakeGitHubServer server;
        server.pointEndpointsHere();
        const QByteArray body = payload();
        server.route("/a.zip", FakeResponse::resumableDrip(body, kTag, 2000, 40));
        QDir().mkpath("Downloads");
        QProcess killed;
        QVERIFY(startChild(killed, server, "a.zip"));

        // kill() ends the child at once, leaving the partial and its note as they were at that
        // moment, with no chance to clean up.
        killed.kill();
        QVERIFY(killed.waitForFinished(5000));
        const qint64 vouched = vouchedBytes("a.zip");
        QVERIFY(vouched >= 20000);
        // The slow route is swapped for an ordinary resumable one with the same tag. This time a
        // digest is expected, so the joined file is checked as a whole.
        server.route("/a.zip", FakeResponse::resumable(body, kTag));
        net::ExpectedFile expected = sizeOf(body);
        expected.sha256Hex = sha256(body);
        const Run next =
            run(request(Technique::AsyncChunked, server.baseUrl() + "/a.zip", "a.zip", expected));

        // The lock the killed program held is gone with it.
        QCOMPARE(next.result.status, TransferStatus::Completed);
        // The download resumes exactly where the note ended, with no restart. With vouched at
        // 24000, the header would read bytes=24000-.
        QCOMPARE(next.resumed, vouched);
        QVERIFY(next.restarted.isEmpty());
        QCOMPARE(server.requests().last().headers.value("range"),
                 "bytes=" + QByteArray::number(vouched) + '-');
        QCOMPARE(WorkingDirectory::readFile("Downloads/a.zip"), body);
        QCOMPARE(folderEntries("Downloads"), QStringList{"a.zip"});
    }

    void partialThatDoesNotHoldStartsFromZero_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("reason");
        // Each row is a way a partial stops matching its note, paired with the words its restart
        // reason must contain.
        QTest::newRow("a byte changed") << "changed"
                                        << "changed since it was written";
        QTest::newRow("shorter than its note") << "shorter"
                                               << "its note vouches for 40000";
        QTest::newRow("read-only") << "read-only"
                                   << "cannot be written";
    }

    void partialThatDoesNotHoldStartsFromZero()
    {
        QFETCH(QString, fault);
        QFETCH(QString, reason);
        WorkingDirectory dir;
        FakeGitHubServer server;
        server.pointEndpointsHere();
        QDir().mkpath("Downloads");
        // Leaves a partial of 40000 bytes with a note vouching for all of them.
        leavePartial(server, "a.zip", 40000);
        const QString partial = partialOf("a.zip");
        QByteArray bytes = WorkingDirectory::readFile(partial);
        // changed alters one byte inside the vouched range, shorter cuts the file to 30000 of the
        // 40000 vouched bytes, and read-only removes write permission.
        if (fault == "changed") {
            bytes[1000] = '!';
            WorkingDirectory::writeFile(partial, bytes);
        } else if (fault == "shorter") {
            WorkingDirectory::writeFile(partial, bytes.left(30000));
        } else {
            QVERIFY(QFile::setPermissions(partial, QFile::ReadOwner | QFile::ReadUser));
        }
        QFile probe(partial);
        // If the read-only file still opens for writing, as it does for root, this process cannot
        // see the fault.
        const bool writesReadOnlyFiles = fault == "read-only" && probe.open(QIODevice::ReadWrite);
        probe.close();
        const QByteArray body = payload();
        server.route("/a.zip", FakeResponse::resumable(body, kTag));

        // No digest in the release: only the note can tell the partial went wrong.
        Run done;
        // On Linux the download reruns as an unprivileged user in a child process. Other systems
        // skip the row.
        if (writesReadOnlyFiles) {
#ifdef Q_OS_LINUX
            done = runAsNobody(server, "a.zip");
#else
            QSKIP("this system lets the tests write read-only files");
#endif
        } else {
            done = run(request(Technique::BlockingStream, server.baseUrl() + "/a.zip", "a.zip",
                               sizeOf(body)));
        }

        QCOMPARE(done.resumed, qint64(40000)); // what the note vouched for at the click
        // There must be exactly one restart, whose reason names the fault. The last request has no
        // range, so the whole file came from byte 0.
        QCOMPARE(done.restarted.size(), 1);
        QVERIFY2(done.restarted[0].contains(reason), qPrintable(done.restarted[0]));
        QCOMPARE(done.result.status, TransferStatus::Completed);
        QVERIFY(!server.requests().last().headers.contains("range"));
        QCOMPARE(WorkingDirectory::readFile("Downloads/a.zip"), body);
        QCOMPARE(folderEntries("Downloads"), QStringList{"a.zip"});
    }

    void longNamesDownloadAndResume_data()
    {
        QTest::addColumn<QString>("name");
        // Total lengths of 241, 242 and 255 characters: length minus four n's, plus .zip.
        for (const int length : {241, 242, 255}) {
            const QString name = QString(length - 4, QLatin1Char('n')) + QStringLiteral(".zip");
            QTest::newRow(qPrintable(QStringLiteral("%1 characters").arg(length))) << name;
        }
    }

    void longNamesDownloadAndResume()
    {
        QFETCH(QString, name);
        WorkingDirectory dir;
        FakeGitHubServer server;
        server.pointEndpointsHere();
        QDir().mkpath("Downloads");
        // leavePartial must work for these names too, creating the partial and note before a
        // 40000-byte resume.
        leavePartial(server, name, 40000);
        // A readable start, a short hash, and room for the note and the lock.
        const QString partialName = QFileInfo(partialOf(name)).fileName();
        // The partial name keeps a dot and the first 100 characters, stays within 243 UTF-8 bytes,
        // and changes when only the tail of the name changes. For the 255-character name, that
        // leaves at least 12 bytes for suffixes such as .json before reaching 255.
        QVERIFY(partialName.startsWith("." + name.left(100)));
        QVERIFY(partialName.toUtf8().size() <= 243);
        QVERIFY(partialOf(name + "x") != partialOf(name));
        const QByteArray body = payload();
        server.route("/" + name, FakeResponse::resumable(body, kTag));

        const Run done = run(
            request(Technique::AsyncChunked, server.baseUrl() + "/" + name, name, sizeOf(body)));

        QCOMPARE(done.result.status, TransferStatus::Completed);
        QCOMPARE(done.resumed, qint64(40000));
        QCOMPARE(WorkingDirectory::readFile("Downloads/" + name), body);
        QCOMPARE(folderEntries("Downloads"), QStringList{name});
    }

    void nameTheDiskCannotHoldFailsClearly()
    {
        WorkingDirectory dir;
        FakeGitHubServer server;
        server.pointEndpointsHere();
        QDir().mkpath("Downloads");
#ifdef Q_OS_WIN
        // Windows counts characters: any name GitHub allows fits.
        const QString name = QString(256, QLatin1Char('n')) + QStringLiteral(".zip");
#else
        // 200 Chinese characters: 604 bytes in UTF-8.
        const QString name = QString(200, QChar(0x4E2D)) + QStringLiteral(".zip");
#endif

        // No expected file is given. The name alone must be rejected before any request, so /x.zip
        // needs no route.
        const Run done = run(request(Technique::AsyncChunked, server.baseUrl() + "/x.zip", name));

        QCOMPARE(done.result.status, TransferStatus::Failed);
#ifdef Q_OS_WIN
        // On Windows, 256 characters plus .zip make 260. Elsewhere each of the 200 characters
        // takes three UTF-8 bytes, and 600 + 4 = 604.
        QVERIFY2(done.result.error.contains("260 characters, at most 255"),
                 qPrintable(done.result.error));
#else
        QVERIFY2(done.result.error.contains("604 bytes, at most 255"),
                 qPrintable(done.result.error));
#endif
        QVERIFY(done.result.error.startsWith("the file name is too long for this disk"));
        // Nothing is requested and nothing is created in Downloads.
        QCOMPARE(server.requestCount(), 0);
        QVERIFY(folderEntries("Downloads").isEmpty());
    }

    void validatorOfAnEditedNoteNeverAddsAHeaderLine()
    {
        WorkingDirectory dir;
        FakeGitHubServer server;
        server.pointEndpointsHere();
        QDir().mkpath("Downloads");
        // Leaves a 20000-byte partial whose note is then rewritten with a CR LF inside its ETag.
        leavePartial(server, QStringLiteral("asset.zip"), 20000);
        // The note edited by hand (or by a pupil): its tag carries a line of its own.
        const QString notePath = partialOf(QStringLiteral("asset.zip")) + ".json";
        QJsonObject note = QJsonDocument::fromJson(WorkingDirectory::readFile(notePath)).object();
        note.insert(QStringLiteral("etag"), QStringLiteral("\"kv1\"\r\nX-Injected: 1"));
        WorkingDirectory::writeFile(notePath, QJsonDocument(note).toJson());
        server.route("/asset.zip", FakeResponse::resumable(payload(), kTag));

        run(request(Technique::BlockingStream, server.baseUrl() + "/asset.zip",
                    QStringLiteral("asset.zip"), sizeOf(payload())));

        // No request may carry the injected line, whatever the downloader did with the odd
        // validator, and the download still ends with the full payload.
        for (const auto &asked : server.requests())
            QVERIFY(!asked.headers.contains("x-injected"));
        QCOMPARE(WorkingDirectory::readFile("Downloads/asset.zip"), payload());
    }
};

int main(int argc, char *argv[])
{
    // Child mode is chosen before any QCoreApplication exists, since childDownload builds its own.
    if (argc > 1 && qstrcmp(argv[1], "--child-download") == 0)
        return childDownload(argc, argv);
    QCoreApplication app(argc, argv);
    PartialFilesTest test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_partial_files.moc"
