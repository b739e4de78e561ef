// The program itself, started as users start it: from another folder, twice, twice at the
// same moment, after a crash. Each run is a copy of the built program in a folder of its
// own, on the offscreen platform.

#include "app/common/json.h"
#include "app/common/settings_store.h"
#include "korvane_version.h"
#include "tests/support/working_dir.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QProcess>
#include <QTcpServer>
#include <QtTest>

#include <memory>

#ifdef Q_OS_WIN
#include <qt_windows.h>
#endif

using namespace korvane;
using korvane::test::WorkingDirectory;

namespace {

// Every page logs this line once it is built; counting it in the log tells when a started program
// has all its pages.
const QString pageBuilt = QStringLiteral("已成功加载 README.png 文件");

// A copy of the program with its app/resource, as a school unpacks it, and a folder
// elsewhere to start it from.
class Installation
{
public:
    // Copies the resources, moves app into the program folder, copies the built executable beside
    // it and makes an empty folder to start it from.
    Installation()
    {
        m_root.copyResources();
        QDir(m_root.path()).mkpath(folder());
        // The rename puts app next to where the executable is copied, so the program finds
        // app/resource beside itself.
        QDir(m_root.path()).rename("app", folder() + "/app");
        QFile::copy(QStringLiteral(KORVANE_PROGRAM), program());
        // Adds owner execute permission to the copy so it can be started where the bit is checked.
        QFile::setPermissions(program(), QFile::permissions(program()) | QFile::ExeOwner);
        QDir().mkpath(elsewhere());
    }

    // With a Chinese name: file names pass through every layer as UTF-16 or UTF-8.
    QString folder() const { return m_root.filePath(QStringLiteral("课堂 Korvane")); }
    QString elsewhere() const { return m_root.filePath(QStringLiteral("elsewhere")); }
    QString program() const
    {
        return folder() + QStringLiteral("/") +
               QFileInfo(QStringLiteral(KORVANE_PROGRAM)).fileName();
    }
    // Passed to the program as XDG_DATA_HOME, so any user-folder fallback stays inside the test's
    // temporary tree.
    QString userFolder() const { return m_root.filePath(QStringLiteral("user data")); }

    // Joins every .log file under the program folder's logs folder, in the order QDirIterator
    // yields them.
    QString log() const
    {
        QString text;
        QDirIterator it(folder() + QStringLiteral("/logs"), {QStringLiteral("*.log")}, QDir::Files);
        while (it.hasNext())
            text += QString::fromUtf8(WorkingDirectory::readFile(it.next()));
        return text;
    }
    int pagesBuilt() const { return log().count(pageBuilt); }
    Json settings() const
    {
        return read_json(folder() + QStringLiteral("/app/Settings/Settings.json"));
    }

    // A start of the program from the folder, with the arguments; ended when it goes.
    std::unique_ptr<QProcess> start(const QString &from, const QStringList &arguments = {}) const
    {
        // The process is returned unstarted-or-running as QProcess leaves it; the caller owns it
        // and ends it with end().
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // Nothing here goes to the network; should anything try, it is refused at once.
        const QString nowhere = QStringLiteral("http://127.0.0.1:%1").arg(unusedPort());
        // All four endpoint variables point at the same unused local port.
        for (const char *name : {"KORVANE_GITHUB_API", "KORVANE_GITHUB_WEB",
                                 "KORVANE_MIRROR_GHFAST", "KORVANE_MIRROR_GH_PROXY"})
            environment.insert(QString::fromLatin1(name), nowhere);
        environment.insert(QStringLiteral("XDG_DATA_HOME"), userFolder());
        process->setProcessEnvironment(environment);
        process->setWorkingDirectory(from);
        // The program's standard error goes to the test's own, so its messages show in the test
        // output; standard output is thrown away.
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process->setStandardOutputFile(QProcess::nullDevice());
        process->start(program(), arguments);
        return process;
    }

    // Waits until the log says that count pages were built, while the process runs.
    bool waitForPages(const QProcess &process, int count = 10) const
    {
        // Polls every 100 ms for at most 90 s; the page count is checked before the process state,
        // so pages logged just before an exit still count.
        const QDeadlineTimer deadline(90000);
        while (!deadline.hasExpired()) {
            if (pagesBuilt() >= count)
                return true;
            if (process.state() == QProcess::NotRunning)
                return false;
            // qWait keeps the test's event loop running while the program works.
            QTest::qWait(100);
        }
        return false;
    }

private:
    // Listening on port 0 lets the system pick a free port; the probe closes when it goes out of
    // scope, so nothing listens there afterwards and connections are refused.
    static quint16 unusedPort()
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost);
        return probe.serverPort();
    }

    WorkingDirectory m_root;
};

// Kills rather than closes the program, so it leaves behind what a crash would, then waits up to
// 10 s for it to go.
void end(QProcess &process)
{
    process.kill();
    process.waitForFinished(10000);
}

// Top-level members of a whole settings file after a start, in order.
QStringList wholeFileMembers()
{
    // The order matters: members() returns keys in file order and the tests compare the lists with
    // QCOMPARE.
    return {"Update",
            "software_author",
            "software_name",
            "version",
            "Start_detection",
            "Korvane",
            "ClassIsland",
            "Class-Widgets",
            "ZongziTEK-Blackboard-Sticker",
            "ElectronClassSchedule",
            "Sticky-attention",
            "dsz-exam-showboard",
            "Inkeys",
            "Ink-Canvas",
            "Ris_ClassTool"};
}

// Returns the top-level keys in the order the Json iterates them, or an empty list when the root
// is not an object.
QStringList members(const Json &root)
{
    QStringList keys;
    if (root.is_object()) {
        for (auto it = root.begin(); it != root.end(); ++it)
            keys << QString::fromStdString(it.key());
    }
    return keys;
}

} // namespace

class ProgramStartTest : public QObject
{
    Q_OBJECT

private slots:
    void startedFromAnotherFolderWorksInItsOwn();
    void secondStartBringsTheFirstForwardAndEnds();
    void lockOfAKilledProgramDoesNotBlockTheNextStart();
    void twoStartsAtOnceLeaveOneProgramAndAWholeSettingsFile_data();
    void twoStartsAtOnceLeaveOneProgramAndAWholeSettingsFile();
    void executableCarriesIconVersionAndManifest();
};

void ProgramStartTest::startedFromAnotherFolderWorksInItsOwn()
{
    Installation installed;
    // Started with its working directory in the empty folder, not the program's own.
    const auto korvane = installed.start(installed.elsewhere());
    QVERIFY(installed.waitForPages(*korvane));
    end(*korvane);

    const QString log = installed.log();
    // The switch to the program folder is logged exactly once, with the canonical path in native
    // separators.
    QCOMPARE(log.count(QStringLiteral("已切换到程序所在的文件夹: ") +
                       QDir::toNativeSeparators(QDir(installed.folder()).canonicalPath())),
             1);
    // No missing-file line appears; the log is printed when this fails.
    QVERIFY2(!log.contains(QStringLiteral("未找到")), qPrintable(log));
    QCOMPARE(members(installed.settings()), wholeFileMembers());
    QVERIFY(QDir(installed.folder()).exists("app/resource/releases"));
    // The start folder stays empty, hidden entries included: the program wrote nothing where it
    // was started.
    QCOMPARE(QDir(installed.elsewhere())
                 .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList());
}

void ProgramStartTest::secondStartBringsTheFirstForwardAndEnds()
{
    Installation installed;
    const auto first = installed.start(installed.folder());
    QVERIFY(installed.waitForPages(*first));

    // The second start comes from the other folder with arguments; it must end by itself within 60
    // s with a normal exit and code 0.
    const auto second = installed.start(installed.elsewhere(), {"--from", "课堂"});
    QVERIFY(second->waitForFinished(60000));
    QCOMPARE(second->exitStatus(), QProcess::NormalExit);
    QCOMPARE(second->exitCode(), 0);

    // Polled for up to 10 s, since the running program logs the hand-over, with the second start's
    // arguments, after the second has gone.
    QTRY_COMPARE_WITH_TIMEOUT(installed.log().count(QStringLiteral(
                                  "Korvane 再次启动 (参数: --from 课堂), 已切换到正在运行的窗口")),
                              1, 10000);
    QCOMPARE(first->state(), QProcess::Running);
    QCOMPARE(installed.pagesBuilt(), 10); // the second built nothing and logged nothing
    QCOMPARE(members(installed.settings()), wholeFileMembers());
    end(*first);
}

void ProgramStartTest::lockOfAKilledProgramDoesNotBlockTheNextStart()
{
    Installation installed;
    const auto crashed = installed.start(installed.folder());
    QVERIFY(installed.waitForPages(*crashed));
    end(*crashed);
    // The kill leaves the lock file in place, the state a crashed program leaves.
    QVERIFY(QFile::exists(installed.folder() + QStringLiteral("/app/Settings/korvane.lock")));

    const auto next = installed.start(installed.folder());
    // 20, because both runs log to the same files: 10 pages from the killed run plus 10 from this
    // one.
    QVERIFY(installed.waitForPages(*next, 20));
    QCOMPARE(next->state(), QProcess::Running);
    end(*next);
}

void ProgramStartTest::twoStartsAtOnceLeaveOneProgramAndAWholeSettingsFile_data()
{
    // The race goes either way; a few rounds give each start the chance to win it.
    QTest::addColumn<int>("round");
    // Three rows; the round value only labels each row.
    for (int round = 1; round <= 3; ++round)
        QTest::addRow("round %d", round) << round;
}

void ProgramStartTest::twoStartsAtOnceLeaveOneProgramAndAWholeSettingsFile()
{
    Installation installed;
    const auto one = installed.start(installed.folder());
    const auto other = installed.start(installed.folder());

    // One of them hands over and ends; the other builds its window.
    QVERIFY(one->waitForStarted(30000) && other->waitForStarted(30000));
    // Waits up to 90 s for one of the two to end.
    QTRY_VERIFY_WITH_TIMEOUT(
        one->state() == QProcess::NotRunning || other->state() == QProcess::NotRunning, 90000);
    // The one found not running is the ended one; the other is the program that must keep running.
    QProcess &ended = one->state() == QProcess::NotRunning ? *one : *other;
    QProcess &running = &ended == one.get() ? *other : *one;
    QCOMPARE(ended.exitCode(), 0);
    QVERIFY(installed.waitForPages(running));
    // Half a second more after all pages are built, so a program that ends late is still caught by
    // the state check.
    QTest::qWait(500);
    QCOMPARE(running.state(), QProcess::Running);
    // Ten pages in the log in all: only one of the two built its window.
    QCOMPARE(installed.pagesBuilt(), 10);
    // Exactly one hand-over line across both runs.
    QCOMPARE(installed.log().count(QStringLiteral("Korvane 再次启动")), 1);
    QCOMPARE(members(installed.settings()), wholeFileMembers());
    end(running);
}

void ProgramStartTest::executableCarriesIconVersionAndManifest()
{
#ifdef Q_OS_WIN
    const std::wstring path =
        QDir::toNativeSeparators(QStringLiteral(KORVANE_PROGRAM)).toStdWString();

    // Version information, as Explorer's Details tab reads it.
    DWORD handle = 0;
    // A size of 0 means the executable carries no version resource.
    const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &handle);
    QVERIFY(size > 0);
    QByteArray info(static_cast<int>(size), '\0');
    QVERIFY(GetFileVersionInfoW(path.c_str(), 0, size, info.data()));
    // Looks up a string value in the version resource's string table; a failed lookup or an empty
    // value gives an empty QString, and trailing padding is trimmed.
    const auto text = [&info](const wchar_t *name) {
        void *value = nullptr;
        UINT length = 0;
        const std::wstring query = std::wstring(L"\\StringFileInfo\\080404b0\\") + name;
        if (!VerQueryValueW(info.data(), query.c_str(), &value, &length) || length == 0)
            return QString();
        return QString::fromWCharArray(static_cast<const wchar_t *>(value)).trimmed();
    };
    QCOMPARE(text(L"FileVersion"), QStringLiteral(KORVANE_VERSION));
    QCOMPARE(text(L"ProductVersion"), QStringLiteral(KORVANE_VERSION));
    QCOMPARE(text(L"ProductName"), QStringLiteral("Korvane"));
    QCOMPARE(text(L"OriginalFilename"), QStringLiteral("korvane.exe"));
    VS_FIXEDFILEINFO *fixed = nullptr;
    UINT fixedSize = 0;
    QVERIFY(VerQueryValueW(info.data(), L"\\", reinterpret_cast<void **>(&fixed), &fixedSize));
    // The fixed version is four 16-bit numbers, high and low word of the MS part then of the LS
    // part, joined with dots; it must equal KORVANE_VERSION.
    const QString numbers = QStringLiteral("%1.%2.%3.%4")
                                .arg(HIWORD(fixed->dwFileVersionMS))
                                .arg(LOWORD(fixed->dwFileVersionMS))
                                .arg(HIWORD(fixed->dwFileVersionLS))
                                .arg(LOWORD(fixed->dwFileVersionLS));
    QCOMPARE(numbers, QStringLiteral(KORVANE_VERSION));

    // The icon under the name Qt asks for, and the manifest Windows reads at start.
    const HMODULE module = LoadLibraryExW(
        path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    QVERIFY(module);
    const auto groupIcon = MAKEINTRESOURCEW(14); // RT_GROUP_ICON, RT_MANIFEST: no wide forms
    const auto manifestType = MAKEINTRESOURCEW(24);
    // The icon group must be under the name IDI_ICON1.
    QVERIFY(FindResourceW(module, L"IDI_ICON1", groupIcon));
    const HICON icon =
        static_cast<HICON>(LoadImageW(module, L"IDI_ICON1", IMAGE_ICON, 256, 256, 0));
    QVERIFY(icon);
    DestroyIcon(icon);
    // The manifest is looked up under resource ID 1.
    const HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(1), manifestType);
    QVERIFY(found);
    // The manifest bytes are copied into a QByteArray before FreeLibrary, since the resource
    // memory belongs to the loaded module.
    const QByteArray manifest(static_cast<const char *>(LockResource(LoadResource(module, found))),
                              static_cast<int>(SizeofResource(module, found)));
    FreeLibrary(module);
    // Each piece must appear in the manifest text; the last one joins KORVANE_VERSION into the
    // literal at compile time, and a failure names the missing piece.
    for (const char *part :
         {"level=\"asInvoker\"", ">PerMonitorV2, PerMonitor<", ">true/pm<", ">UTF-8<",
          "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}", "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}",
          "version=\"" KORVANE_VERSION "\""})
        QVERIFY2(manifest.contains(part), part);
#else
    QSKIP("korvane.exe only");
#endif
}

QTEST_GUILESS_MAIN(ProgramStartTest)
#include "tst_program_start.moc"
