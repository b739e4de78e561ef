// `korvane --sync`, the IT teacher's command: the built program started as a scheduled task
// starts it, without a display, against the fake GitHub on 127.0.0.1, filling a shared
// folder beside it.

#include "app/common/json.h"
#include "tests/support/fake_github_server.h"
#include "tests/support/working_dir.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QProcess>
#include <QtTest>

#include <memory>

using namespace korvane;
using korvane::test::FakeGitHubServer;
using korvane::test::FakeResponse;
using korvane::test::WorkingDirectory;

namespace {

// Fixed payloads whose sizes, 40000 and 30000, match the "size" fields in the release listings.
// This lets a test predict the byte count and digest of each synced file.
const QByteArray installer = QByteArray(40000, 'i');
const QByteArray archive = QByteArray(30000, 'a');

// Returns the lowercase hex digest, the form used after "sha256:" in the listing and at the start
// of a .sha256 file.
QByteArray sha256(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

// ClassIsland lists its digests, Class-Widgets does not; each has a file of another system
// beside its Windows one, and an older release.
void serveReleases(FakeGitHubServer &server)
{
    // The first project's Windows zip carries a "sha256:" digest computed from `archive`, so the
    // download can be checked against it.
    server.route("/repos/ClassIsland/ClassIsland/releases",
                 FakeResponse::json(R"([{"tag_name":"v2.0","assets":[
                     {"name":"ClassIsland-win64.zip","size":30000,"digest":"sha256:)" +
                                    sha256(archive) + R"("},
                     {"name":"ClassIsland-linux.tar.gz","size":5}]},
                     {"tag_name":"v1.0","assets":[{"name":"old.zip","size":1}]}])"));
    // The newest entry here is a prerelease, yet the test expects v3.0 to be fetched, so
    // prereleases are passed over.
    server.route("/repos/Class-Widgets/Class-Widgets/releases",
                 FakeResponse::json(R"([{"tag_name":"v3.1","prerelease":true,"assets":[
                     {"name":"ClassWidgets-beta.exe","size":1}]},
                     {"tag_name":"v3.0","assets":[{"name":"ClassWidgets-Setup.exe","size":40000},
                     {"name":"ClassWidgets-macos.zip","size":3}]}])"));
    // Only the files a run may download are routed. This makes the first run's four requests two
    // listings plus two downloads.
    server.route("/ClassIsland/ClassIsland/releases/download/v2.0/ClassIsland-win64.zip",
                 FakeResponse::bytes(archive));
    server.route("/ClassIsland/ClassIsland/releases/download/v2.0/ClassIsland-linux.tar.gz",
                 FakeResponse::bytes("linux"));
    server.route("/Class-Widgets/Class-Widgets/releases/download/v3.0/ClassWidgets-Setup.exe",
                 FakeResponse::bytes(installer));
}

// Holds a child process's result. exitCode stays -1 on a timeout or crash; events holds one parsed
// JSON value per non-empty stdout line.
struct Run
{
    int exitCode = -1;
    QList<Json> events;
    QString standardError;
    QByteArray standardOutput;
};

// A copy of the program with its app/resource, in a folder of its own, and a share beside.
class Installation
{
public:
    // Copies resources into a temporary root, then moves app under program/ so it sits beside the
    // copied binary. The owner-execute bit is set on the copy.
    Installation()
    {
        m_root.copyResources();
        QDir(m_root.path()).mkpath(QStringLiteral("program"));
        QDir(m_root.path()).rename(QStringLiteral("app"), QStringLiteral("program/app"));
        QFile::copy(QStringLiteral(KORVANE_PROGRAM), program());
        QFile::setPermissions(program(), QFile::permissions(program()) | QFile::ExeOwner);
        // The share is a sibling of program/, outside the folder snapshot() walks, so writes into
        // the share do not change the snapshot.
        QDir(m_root.path()).mkpath(QStringLiteral("课堂共享"));
    }
    QString folder() const { return m_root.filePath(QStringLiteral("program")); }
    QString share() const { return m_root.filePath(QStringLiteral("课堂共享")); }
    QString program() const
    {
        return folder() + QLatin1Char('/') + QFileInfo(QStringLiteral(KORVANE_PROGRAM)).fileName();
    }

    // Every file of the program's folder with its size and time: what a run wrote there.
    QStringList snapshot() const
    {
        QStringList files;
        // Hidden and system files are included as well, so no written file escapes the listing.
        // Times are in milliseconds, so a rewrite with identical bytes still changes the entry.
        QDirIterator it(folder(), QDir::Files | QDir::Hidden | QDir::System,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            it.next();
            files << QStringLiteral("%1 %2 %3")
                         .arg(QDir(folder()).relativeFilePath(it.filePath()))
                         .arg(it.fileInfo().size())
                         .arg(it.fileInfo().lastModified().toMSecsSinceEpoch());
        }
        // Sorting makes two snapshots comparable whatever order the iterator visits files in.
        files.sort();
        return files;
    }

    Run run(const QStringList &arguments) const
    {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // As a scheduled task runs it: no platform asked for, and on Linux no display.
        environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
#ifndef Q_OS_WIN
        // Without these, a non-Windows child would find the test's display and not show that
        // --sync needs none.
        environment.remove(QStringLiteral("DISPLAY"));
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
#endif
        // Per-user data is redirected into the temporary root, away from the real home folder.
        environment.insert(QStringLiteral("XDG_DATA_HOME"),
                           m_root.filePath(QStringLiteral("user")));
        process.setProcessEnvironment(environment);
        process.setWorkingDirectory(folder());
        process.start(program(), arguments);
        Run run;
        // The child gets 60 s. On timeout it is killed and an empty Run is returned, whose
        // exitCode of -1 fails every caller's check.
        if (!process.waitForFinished(60000)) {
            process.kill();
            process.waitForFinished();
            return run;
        }
        // A crash also yields -1, so it can never be taken for a clean 0.
        run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        run.standardOutput = process.readAllStandardOutput();
        run.standardError = QString::fromUtf8(process.readAllStandardError());
        // Each non-empty stdout line is parsed as one JSON event; blank lines are skipped.
        for (const QByteArray &line : run.standardOutput.split('\n')) {
            if (!line.trimmed().isEmpty())
                run.events << parseJson(line);
        }
        return run;
    }

private:
    WorkingDirectory m_root;
};

// "event project tag asset" of each event, what identifies it.
QStringList kinds(const QList<Json> &events)
{
    // Joins the values of event, project, tag, asset and from, in that order, skipping absent
    // keys. For example, {"event":"up-to-date","project":"P","tag":"v3.0","asset":"a.exe"} gives
    // "up-to-date P v3.0 a.exe", and a finished event stays "finished". Each present value must be
    // a string.
    QStringList out;
    for (const Json &event : events) {
        QStringList parts;
        for (const char *key : {"event", "project", "tag", "asset", "from"}) {
            if (event.is_object() && event.contains(key))
                parts << QString::fromStdString(event[key].get<std::string>());
        }
        out << parts.join(QLatin1Char(' '));
    }
    return out;
}

} // namespace

class SyncCommandTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void syncFillsTheShareOnceAndWritesNothingElse_data();
    void syncFillsTheShareOnceAndWritesNothingElse();
    void exitStatusSaysWhatHappened_data();
    void exitStatusSaysWhatHappened();

private:
    std::unique_ptr<FakeGitHubServer> m_server;
};

void SyncCommandTest::init()
{
    // The child inherits this environment, so both variables are cleared. Each row then decides
    // the share and token only through its arguments or school.json.
    qunsetenv("KORVANE_SHARE");
    qunsetenv("GITHUB_TOKEN");
    // A new server per test keeps requestCount() scoped to that test.
    m_server = std::make_unique<FakeGitHubServer>();
    m_server->pointEndpointsHere(); // the child inherits the bases
    serveReleases(*m_server);
}

void SyncCommandTest::cleanup()
{
    m_server.reset();
}

void SyncCommandTest::syncFillsTheShareOnceAndWritesNothingElse_data()
{
    // In the "--share" row the path comes from the command line. In the other row, school.json
    // supplies the share and a pattern that picks the .tar.gz over the zip.
    QTest::addColumn<bool>("schoolFile"); // the share and a pattern from school.json
    QTest::newRow("--share") << false;
    QTest::newRow("school.json") << true;
}

void SyncCommandTest::syncFillsTheShareOnceAndWritesNothingElse()
{
    QFETCH(bool, schoolFile);
    Installation installed;
    QStringList arguments{"--sync", "--projects", "ClassIsland,class-widgets"};
    QString classIslandFile = QStringLiteral("ClassIsland-win64.zip");
    if (schoolFile) {
        Json settings = Json::object();
        settings["share"] = toStd(installed.share());
        settings["patterns"] = {{"ClassIsland", "*.tar.gz"}};
        // Written under program/app/Settings before the snapshot, so the file is part of `before`.
        WorkingDirectory::writeFile(installed.folder() + "/app/Settings/school.json",
                                    formatJson(settings));
        classIslandFile = QStringLiteral("ClassIsland-linux.tar.gz");
    } else {
        arguments << "--share" << QDir::toNativeSeparators(installed.share());
    }
    // Compared after the second run, this proves neither run wrote anything inside the program
    // folder.
    const QStringList before = installed.snapshot();

    const Run first = installed.run(arguments);

    QVERIFY2(first.exitCode == 0, qPrintable(first.standardError));
    // Listings come from GitHub ("github") on the first run; each project is refreshed, then
    // downloaded, with a single finished event last.
    QCOMPARE(kinds(first.events),
             (QStringList{"refreshed ClassIsland github",
                          "downloaded ClassIsland v2.0 " + classIslandFile,
                          "refreshed Class-Widgets github",
                          "downloaded Class-Widgets v3.0 ClassWidgets-Setup.exe", "finished"}));
    // Index 3 is the fourth event, the installer download.
    const Json &downloaded = first.events[3];
    QCOMPARE(downloaded["bytes"].get<qint64>(), qint64(installer.size()));
    QCOMPARE(QByteArray::fromStdString(downloaded["sha256"].get<std::string>()), sha256(installer));
    QCOMPARE(first.events.last()["failed"].get<int>(), 0);
    const QString files = installed.share() + "/files/";
    QCOMPARE(WorkingDirectory::readFile(files + "Class-Widgets/v3.0/ClassWidgets-Setup.exe"),
             installer);
    // The sidecar file holds the hex digest, two spaces, the file name and a newline.
    QCOMPARE(WorkingDirectory::readFile(files + "Class-Widgets/v3.0/ClassWidgets-Setup.exe.sha256"),
             sha256(installer) + "  ClassWidgets-Setup.exe\n");
    QVERIFY(QFile::exists(files + "ClassIsland/v2.0/" + classIslandFile));
    QVERIFY(QFile::exists(installed.share() + "/releases/ClassIsland_releases.json"));
    // No staging folder remains in the share once a run ends.
    QVERIFY(!QFile::exists(installed.share() + "/staging"));
    const int requests = m_server->requestCount();
    // Four requests: two release listings and two asset downloads.
    QCOMPARE(requests, 4);

    // Nothing new: nothing asked, nothing fetched.
    const Run second = installed.run(arguments);
    QVERIFY2(second.exitCode == 0, qPrintable(second.standardError));
    // On the second run, listings are read from the share ("share") and files found already
    // present, with no network use.
    QCOMPARE(kinds(second.events),
             (QStringList{"refreshed ClassIsland share",
                          "up-to-date ClassIsland v2.0 " + classIslandFile,
                          "refreshed Class-Widgets share",
                          "up-to-date Class-Widgets v3.0 ClassWidgets-Setup.exe", "finished"}));
    QCOMPARE(m_server->requestCount(), requests);
    QCOMPARE(installed.snapshot(), before);
}

void SyncCommandTest::exitStatusSaysWhatHappened_data()
{
    QTest::addColumn<QStringList>("arguments"); // SHARE: the share's path
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("said"); // on standard output for 0 and 1, on standard error for 2

    QTest::newRow("help") << QStringList{"--help"} << 0 << "--projects";
    // Exit 1 means the options were accepted but a project failed; the failure is reported as a
    // JSON event on stdout. The fake server has no route for this project.
    QTest::newRow("a project GitHub does not know")
        << QStringList{"--sync", "--projects", "Inkeys", "--share", "SHARE"} << 1
        << R"({"event":"failed","project":"Inkeys","reason":)";
    // Exit 2 marks a usage error: the reason and the usage line go to stderr, and nothing goes to
    // stdout.
    QTest::newRow("an unknown option")
        << QStringList{"--sync", "--fast"} << 2 << "usage: korvane --sync";
    QTest::newRow("an unknown project")
        << QStringList{"--sync", "--projects", "Paint", "--share", "SHARE"} << 2 << "Paint";
    QTest::newRow("no share") << QStringList{"--sync"} << 2 << "KORVANE_SHARE";
    // A relative share path is rejected.
    QTest::newRow("a share that is no path")
        << QStringList{"--sync", "--share", "share"} << 2 << "absolute path";
    QTest::newRow("an unknown source")
        << QStringList{"--sync", "--source", "ftp", "--share", "SHARE"} << 2 << "ftp";
    // A mirror choice marked as blocked is rejected, and the error names it without the suffix.
    QTest::newRow("a blocked source")
        << QStringList{"--sync", "--source", "github(ghgo)-已被墙", "--share", "SHARE"} << 2
        << "github(ghgo)";
    QTest::newRow("options without --sync")
        << QStringList{"--quiet", "--share", "SHARE"} << 2 << "--sync is missing";
}

void SyncCommandTest::exitStatusSaysWhatHappened()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, said);
    Installation installed;
    // Every "SHARE" placeholder in the arguments becomes the share's absolute path.
    arguments.replaceInStrings(QStringLiteral("SHARE"), installed.share());

    const Run run = installed.run(arguments);

    QCOMPARE(run.exitCode, exitCode);
    if (exitCode == 2) {
        QVERIFY2(run.standardError.contains(said), qPrintable(run.standardError));
        QVERIFY2(run.standardError.contains("usage: korvane --sync"),
                 qPrintable(run.standardError));
        QVERIFY(run.standardOutput.isEmpty());
    } else {
        QVERIFY2(run.standardOutput.contains(said.toUtf8()), run.standardOutput.constData());
    }
}

QTEST_GUILESS_MAIN(SyncCommandTest)
#include "tst_sync_command.moc"
