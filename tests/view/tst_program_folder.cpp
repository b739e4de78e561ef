// A program whose folder cannot be written (Program Files for a standard user, a read-only
// share): its files go to the user's own folder, the window says so, and it works.

#include "app/common/config.h"
#include "app/common/log_sink.h"
#include "app/common/paths.h"
#include "app/common/startup.h"
#include "app/common/working_folder.h"
#include "app/view/main_window.h"
#include "app/view/software_page.h"
#include "kit/buttons.h"
#include "kit/info_bar.h"
#include "tests/support/catalogue_fixture.h"
#include "tests/support/fake_github_server.h"
#include "tests/support/page_test.h"
#include "tests/support/read_only_folder.h"
#include "tests/support/working_dir.h"

#include <QDir>
#include <QtTest>

using namespace korvane;
using korvane::test::assetTarget;
using korvane::test::clickAndWait;
using korvane::test::FakeGitHubServer;
using korvane::test::FakeResponse;
using korvane::test::LogCapture;
using korvane::test::ReadOnlyFolder;
using korvane::test::releasesTarget;
using korvane::test::WorkingDirectory;

class ProgramFolderTest : public QObject
{
    Q_OBJECT

private slots:
    // Sets the start-up pause to zero once for the whole run, so constructing the Window below
    // does not wait before the checks.
    void initTestCase() { Window::setStartupPause(0); }
    // Puts the resource root back to the current folder after each test, because the start-up
    // sequence below may point it at the user's folder.
    void cleanup() { setResourceRoot(QStringLiteral(".")); }

    void readOnlyFolderWorksFromTheUsersOwn();
};

void ProgramFolderTest::readOnlyFolderWorksFromTheUsersOwn()
{
    WorkingDirectory program;
    program.copyResources();
    QTemporaryDir home;
    // The user's folder does not exist yet; it is only a path handed to settleWorkingFolder as the
    // place to go when the program folder cannot be written.
    const QString user = QDir(home.path()).filePath("Korvane");
    ReadOnlyFolder locked(program.path());
    // When the folder could not be made read-only here, nothing below would be tested, so the test
    // is skipped with the reason ReadOnlyFolder gives.
    if (!locked.isReadOnly())
        QSKIP(qPrintable(locked.problem()));
    FakeGitHubServer server;
    server.pointEndpointsHere();
    server.route(releasesTarget,
                 FakeResponse::json(R"([{"tag_name":"v1.0","assets":[{"name":"kv.zip"}]}])"));
    // 20000 bytes of 'k', served as the asset; the downloaded file is compared with it byte for
    // byte at the end.
    const QByteArray asset(20000, 'k');
    server.route(assetTarget, FakeResponse::bytes(asset));

    // Start-up as the program runs it.
    LogSink::holdUntilOpen();
    // The calls follow the program's own start-up order: the working folder is settled first, so
    // that configure and createWorkingFolders write under the folder it chose.
    const WorkingFolder folder = settleWorkingFolder(program.path(), user);
    configure();
    createWorkingFolders();
    LogCapture log;
    recordGlobalFacts();
    preparePages();
    Window window;

    QCOMPARE(QDir::current().canonicalPath(), QDir(user).canonicalPath());
    // Exactly the two folders app and logs, in that order, and nothing else, are created in the
    // user's folder.
    QCOMPARE(QDir(user).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList({"app", "logs"}));
    QVERIFY(QFile::exists(QDir(user).filePath("app/Settings/Settings.json")));
    const QStringList said = log.entries();
    // The unwritable program folder is logged exactly once.
    QCOMPARE(said.filter(QStringLiteral("不可写")).size(), 1);
    // Each page logs this line when it is built, so a count of 10 means every page was built from
    // the user's folder.
    QCOMPARE(said.filter(QStringLiteral("已成功加载 README.png 文件")).size(), 10);

    const QList<fluent::InfoBar *> bars = window.findChildren<fluent::InfoBar *>();
    // Exactly one info bar, the one about the program folder; its content names the data folder in
    // native separators.
    QCOMPARE(bars.size(), 1);
    QCOMPARE(bars.first()->title(), QStringLiteral("程序文件夹不可写"));
    QCOMPARE(bars.first()->content(), "设置、版本列表、日志和下载保存在 " +
                                          QDir::toNativeSeparators(folder.dataFolder) + " ✨");
    QCOMPARE(bars.first()->severity(), fluent::Severity::Error);
    QVERIFY(bars.first()->isVisible());

    // Refresh and download both go through the fake server; their files must land under the user's
    // folder, not the locked program folder.
    SoftwarePage &page = *window.ClassIsland_software;
    QVERIFY(clickAndWait(page, page.controls().refresh_button));
    QVERIFY(QFile::exists(QDir(user).filePath("app/resource/releases/ClassIsland_releases.json")));
    QVERIFY(clickAndWait(page, page.controls().download_button));
    // Downloads is relative to the user's folder, which is now the working directory, and the file
    // must equal the served asset.
    QCOMPARE(WorkingDirectory::readFile(QDir(user).filePath("Downloads/kv.zip")), asset);
}

QTEST_MAIN(ProgramFolderTest)
#include "tst_program_folder.moc"
