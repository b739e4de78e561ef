// Where the program works: its own folder whatever folder it was started from, and the
// user's own folder for what it writes when its folder cannot be written.

#include "app/common/log_sink.h"
#include "app/common/paths.h"
#include "app/common/startup.h"
#include "app/common/working_folder.h"
#include "tests/support/read_only_folder.h"
#include "tests/support/working_dir.h"

#include <QDir>
#include <QtTest>

#include <memory>

using namespace korvane;
using korvane::test::LogCapture;
using korvane::test::ReadOnlyFolder;
using korvane::test::WorkingDirectory;

// One data-driven test. Each row chooses the start folder, whether the shipped files sit beside
// the program and whether the program folder is read-only, and names the folder the program must
// then work in.
class WorkingFolderTest : public QObject
{
    Q_OBJECT

private slots:
    // Rows that lock the program folder move the resource root onto it. Setting it back to "."
    // after each row keeps later rows from inheriting that root.
    void cleanup() { setResourceRoot(QStringLiteral(".")); }

    void startFolderDecidesWhereFilesGo_data();
    void startFolderDecidesWhereFilesGo();
};

void WorkingFolderTest::startFolderDecidesWhereFilesGo_data()
{
    QTest::addColumn<bool>("startElsewhere");
    QTest::addColumn<bool>("resourcesBesideProgram");
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<QString>("workIn"); // program, elsewhere or user

    QTest::newRow("own folder") << false << true << false << "program";
    QTest::newRow("another folder") << true << true << false << "program";
    // Started elsewhere with nothing shipped beside the program, it stays in the folder it started
    // in.
    QTest::newRow("another folder, no resources beside the program")
        << true << false << false << "elsewhere";
    // A read-only program folder sends the work to the user folder whichever folder it was started
    // from.
    QTest::newRow("own folder, read-only") << false << true << true << "user";
    QTest::newRow("another folder, program's folder read-only") << true << true << true << "user";
}

void WorkingFolderTest::startFolderDecidesWhereFilesGo()
{
    QFETCH(bool, startElsewhere);
    QFETCH(bool, resourcesBesideProgram);
    QFETCH(bool, readOnly);
    QFETCH(QString, workIn);

    WorkingDirectory root;
    // The program folder's name has a space and non-ASCII text, so every path below goes through
    // both.
    const QString program = root.filePath("课堂 program");
    const QString elsewhere = root.filePath("elsewhere");
    const QString user = root.filePath("user/Korvane");
    QDir().mkpath(program);
    // As a folder of the user's own has: release lists, but none of the shipped files.
    QDir().mkpath(elsewhere + "/app/resource/releases");
    if (resourcesBesideProgram) {
        QDir::setCurrent(program);
        root.copyResources();
        // The app folder copied into root is moved inside the program folder, so the shipped files
        // are found only there.
        QDir(root.path()).rename("app", "课堂 program/app");
    }
    std::unique_ptr<ReadOnlyFolder> locked;
    // Where the folder cannot be locked, the row is skipped with the helper's reason instead of
    // failing.
    if (readOnly) {
        locked = std::make_unique<ReadOnlyFolder>(program);
        if (!locked->isReadOnly())
            QSKIP(qPrintable(locked->problem()));
    }
    QDir::setCurrent(startElsewhere ? elsewhere : program);

    // settleWorkingFolder logs before the log file exists. Holding those entries lets the
    // LogCapture below list them.
    LogSink::holdUntilOpen();
    const WorkingFolder folder = settleWorkingFolder(program, user);
    createWorkingFolders();
    LogCapture log;

    const QString expected = workIn == "program" ? program : workIn == "user" ? user : elsewhere;
    QCOMPARE(QDir::current().canonicalPath(), QDir(expected).canonicalPath());
    QCOMPARE(folder.dataFolder, QDir::currentPath());
    // A move happens only when the program started elsewhere and the shipped files sit beside it.
    QCOMPARE(folder.movedToExecutableFolder, startElsewhere && resourcesBesideProgram);
    QCOMPARE(folder.programFolderReadOnly, readOnly);
    QCOMPARE(currentWorkingFolder().dataFolder, folder.dataFolder);
    // What it writes hangs off the working folder, what it ships off the program's.
    QVERIFY(QDir(expected).exists("app/Settings"));
    QVERIFY(QDir(expected).exists("app/resource/releases"));
    QVERIFY(QDir(expected).exists("logs"));
    QCOMPARE(QFile::exists(programIconPath()), resourcesBesideProgram);
    QCOMPARE(QFile::exists(readmePicturePath("Inkeys")), resourcesBesideProgram);
    // With the program folder read-only, the working folder is the user's, so the resource root
    // points back at the program folder. Otherwise "." is already the working folder.
    QCOMPARE(QDir(resourceRoot()).canonicalPath(),
             QDir(readOnly ? program : QStringLiteral(".")).canonicalPath());

    QStringList said;
    if (folder.movedToExecutableFolder) {
        said << "INFO | 工作目录中没有 app/resource, 已切换到程序所在的文件夹: " +
                    QDir::toNativeSeparators(folder.programFolder);
    }
    if (readOnly) {
        said << "WARNING | 程序文件夹 " + QDir::toNativeSeparators(folder.programFolder) +
                    " 不可写, 设置、版本列表、日志和下载保存在 " +
                    QDir::toNativeSeparators(folder.dataFolder);
        QCOMPARE(readOnlyNoticeContent(folder), "设置、版本列表、日志和下载保存在 " +
                                                    QDir::toNativeSeparators(folder.dataFolder) +
                                                    " ✨");
    }
    // The whole log is compared, so a start in the program's own writable folder must log nothing
    // at all.
    QCOMPARE(log.entries(), said);
}

QTEST_GUILESS_MAIN(WorkingFolderTest)
#include "tst_working_folder.moc"
