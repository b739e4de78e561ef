// Every file the program writes, on a disk that fills up: the old file stays byte for byte,
// the failure is logged at ERROR and nothing reports success.

#include "app/common/catalogue.h"
#include "app/common/config.h"
#include "app/common/download_choices.h"
#include "app/common/settings_store.h"
#include "app/common/startup.h"
#include "app/view/software_page.h"
#include "kit/buttons.h"
#include "kit/combo_box.h"
#include "kit/teaching_tip.h"
#include "tests/support/catalogue_fixture.h"
#include "tests/support/fake_github_server.h"
#include "tests/support/full_disk.h"
#include "tests/support/page_test.h"
#include "tests/support/working_dir.h"

#include <QtTest>

#include <chrono>
#include <memory>

using namespace korvane;
using korvane::test::assetTarget;
using korvane::test::entry;
using korvane::test::releasesTarget;
using namespace std::chrono_literals;
using korvane::test::FakeGitHubServer;
using korvane::test::FakeResponse;
using korvane::test::FullDisk;
using korvane::test::LogCapture;
using korvane::test::WorkingDirectory;

namespace {

// Release list seeded into the release cache before any page is built; its one asset name, kv.zip,
// is the file the download rows later check under Downloads.
const QByteArray releases = R"([{"tag_name":"v1.0","assets":[{"name":"kv.zip"}]}])";
// The standard message for a full device. Requiring it in the first ERROR line, and in the cache
// row's tip, shows that the system's own reason is passed through rather than a generic failure
// text.
const QString noSpace = QStringLiteral("No space left on device");

// Smaller than Qt's write buffer: a buffered file takes all of it without a system call.
QByteArray asset()
{
    // It differs from the 8192 'o' bytes already stored at Downloads/kv.zip in both length and
    // content, so the final comparison catches a whole overwrite as well as a partial one.
    return QByteArray(8000, 'a');
}

} // namespace

// Two data-driven checks run against a size-limited mount. One covers writes made on their own or
// from a button. The other covers choices in the software page's combo boxes that must be stored.
class FullDiskTest : public QObject
{
    Q_OBJECT

private slots:
    void writeOnAFullDiskKeepsTheOldFile_data();
    void writeOnAFullDiskKeepsTheOldFile();
    void choiceThatCannotBeStoredIsTakenBack_data();
    void choiceThatCannotBeStoredIsTakenBack();
};

// Each row gives what to write, a download technique (empty except on download rows) and the bytes
// FullDisk::fill leaves free. Download rows come from downloadManners(), one per manner, so each
// manner it returns is tested.
void FullDiskTest::writeOnAFullDiskKeepsTheOldFile_data()
{
    QTest::addColumn<QString>("what");
    QTest::addColumn<QString>("technique");
    QTest::addColumn<qint64>("leave"); // bytes left free
    QTest::newRow("settings file") << "settings" << QString() << qint64(0);
    QTest::newRow("configuration file") << "configuration" << QString() << qint64(0);
    QTest::newRow("release cache") << "cache" << QString() << qint64(0);
    // The write stops part-way, and the system says why only when asked again.
    QTest::newRow("release cache, disk nearly full") << "cache" << QString() << qint64(8192);
    for (const DownloadManner &manner : downloadManners()) {
        const QString label = QString::fromUtf8(manner.label);
        QTest::newRow(qPrintable("download, " + label)) << "download" << label << qint64(0);
    }
}

// Everything that must exist is written while the disk still has room: the folders, the seeded
// cache, the old file under test and, for downloads, the stored technique. Only then is the mount
// filled and the log cleared, so only lines from the failed write are checked.
void FullDiskTest::writeOnAFullDiskKeepsTheOldFile()
{
    QFETCH(QString, what);
    QFETCH(QString, technique);
    QFETCH(qint64, leave);

    WorkingDirectory dir;
    LogCapture log; // ./logs stays on the roomy disk
    FakeGitHubServer server;
    server.pointEndpointsHere();
    // Download rows fill Downloads and all other rows fill app, where the expected error lines
    // place the settings and configuration files under ./app/Settings.
    FullDisk disk(what == "download" ? QStringLiteral("Downloads") : QStringLiteral("app"));
    // If the size-limited folder cannot be mounted here, the row is skipped with the reason
    // instead of failing.
    if (!disk.isMounted())
        QSKIP(qPrintable(disk.problem()));

    configure();
    createWorkingFolders();
    recordGlobalFacts();
    WorkingDirectory::writeFile(entry().releaseCachePath(), releases);
    preparePages();
    // This stores a configuration file while there is room. The configuration row then has an old
    // file holding 1.5, which its later set to 2 must leave untouched.
    cfg->set(cfg->dpiScale, 1.5);
    std::unique_ptr<SoftwarePage> page;
    QString file;
    if (what == "settings") {
        file = settingsPath();
    } else if (what == "configuration") {
        file = configPath();
    } else if (what == "cache") {
        file = entry().releaseCachePath();
        // Larger than what the disk keeps free.
        server.route(releasesTarget, FakeResponse::json(R"([{"tag_name":"v2.0","body":")" +
                                                        QByteArray(64 * 1024, 'n') + R"("}])"));
        // The page is built before the fill, so whatever it reads or writes while it is built
        // still succeeds.
        page = std::make_unique<SoftwarePage>(entry(), nullptr);
    } else {
        file = QStringLiteral("Downloads/kv.zip");
        WorkingDirectory::writeFile(file, QByteArray(8192, 'o'));
        // No length: the disk fills up while the body is written, not before it starts.
        FakeResponse unannounced = FakeResponse::bytes(asset());
        unannounced.announceLength = false;
        server.route(assetTarget, unannounced);
        // The row's technique is stored before the page is built, so the download that the click
        // starts uses that manner.
        modify_setting(settingsPath(), entry().software_name_download_second,
                       QStringLiteral("download_manner"), toStd(technique));
        page = std::make_unique<SoftwarePage>(entry(), nullptr);
    }
    const QByteArray before = WorkingDirectory::readFile(file);
    // If before were empty, a write that truncated the file would still compare equal at the end.
    QVERIFY(!before.isEmpty());
    // Leaves 0 bytes free, or 8192 on the nearly-full row. There a cache body of more than 64 KiB
    // gets partly written, so the failure shows up only as a short write.
    disk.fill(leave);
    // Setup lines are dropped, so the first ERROR line found below must come from the failed write
    // itself.
    log.clear();

    QString errorStart;
    if (what == "settings") {
        modify_setting(settingsPath(), entry().software_name_download_second,
                       QStringLiteral("source"), "github(ghfast)");
        errorStart = QStringLiteral("ERROR | 写入设置文件 ./app/Settings/Settings.json 失败: ");
    } else if (what == "configuration") {
        cfg->set(cfg->dpiScale, 2);
        errorStart = QStringLiteral("ERROR | 写入配置文件 ./app/Settings/config.json 失败: ");
    } else if (what == "cache") {
        page->controls().refresh_button->click();
        errorStart = QStringLiteral("ERROR | 写入版本缓存失败: ");
    } else {
        page->controls().download_button->click();
        errorStart = QStringLiteral("ERROR | 下载失败: ");
    }

    const auto errorLines = [&log] {
        return log.entries().filter(QRegularExpression(QStringLiteral("^ERROR")));
    };
    // Refresh and download finish asynchronously, so the log is polled for up to 10 seconds until
    // an ERROR line appears.
    QTRY_VERIFY_WITH_TIMEOUT(!errorLines().isEmpty(), 10000);
    const QStringList lines = log.entries();
    const QStringList errors = errorLines();
    // The first ERROR line must be the detailed write failure. For downloads, a summary line
    // follows it, checked below as the last line.
    QVERIFY2(errors.first().startsWith(errorStart), qPrintable(errors.first()));
    QVERIFY2(errors.first().contains(noSpace), qPrintable(errors.first()));
    QCOMPARE(WorkingDirectory::readFile(file), before);
    // A page exists only on the cache and download rows.
    if (page) {
        // No success line from the action and no success tip.
        for (const QString &line : lines) {
            // Neither of the two success phrases may appear on any captured line.
            QVERIFY2(!line.contains(QStringLiteral("下载已完成")) &&
                         !line.contains(QStringLiteral("下载完成")),
                     qPrintable(line));
        }
        if (what == "cache") {
            // The tip names the system's reason too.
            const auto tips = page->findChildren<fluent::TeachingTip *>();
            QCOMPARE(tips.size(), 1);
            // section(": ", 1) keeps everything after the first ": ". For example, "ERROR |
            // 写入版本缓存失败: No space left on device" yields "No space left on device", so the tip must
            // repeat the logged reason word for word.
            QCOMPARE(tips.first()->content(),
                     QStringLiteral("无法保存版本列表: %1 ✨").arg(errors.first().section(": ", 1)));
            QVERIFY2(tips.first()->content().contains(noSpace),
                     qPrintable(tips.first()->content()));
        }
        if (what == "download") {
            QCOMPARE(lines.last(), QStringLiteral("ERROR | 下载失败, 详情请查看日志文件 ✨"));
            // Only the old kv.zip may remain, with no leftover partial or temporary file beside
            // it.
            QCOMPARE(QDir("Downloads").entryList(QDir::Files | QDir::NoDotAndDotDot),
                     QStringList{"kv.zip"});
        }
    }
}

// list picks the combo box to change, and key is the setting that box's value is stored under.
void FullDiskTest::choiceThatCannotBeStoredIsTakenBack_data()
{
    QTest::addColumn<QString>("list");
    QTest::addColumn<QString>("key");
    QTest::newRow("source") << "source"
                            << "source";
    QTest::newRow("tag") << "tag"
                         << "download_version";
    QTest::newRow("asset") << "asset"
                           << "download_version_name";
    QTest::newRow("folder") << "folder"
                            << "download";
    QTest::newRow("technique") << "technique"
                               << "download_manner";
}

void FullDiskTest::choiceThatCannotBeStoredIsTakenBack()
{
    QFETCH(QString, list);
    QFETCH(QString, key);
    WorkingDirectory dir;
    LogCapture log;
    // Only the settings folder is filled, so the release cache written just below, outside
    // app/Settings, still has room.
    FullDisk disk(QStringLiteral("app/Settings"));
    if (!disk.isMounted())
        QSKIP(qPrintable(disk.problem()));
    // Two tags, and two assets under v2.0, give the tag and asset boxes an entry at index 1 for
    // setCurrentIndex to pick.
    WorkingDirectory::writeFile(
        entry().releaseCachePath(),
        R"([{"tag_name":"v2.0","assets":[{"name":"a.zip"},{"name":"b.zip"}]},{"tag_name":"v1.0"}])");
    // Stored defaults must exist before the page is built, so that stored and before below hold
    // real values.
    write_start_defaults(entry());
    SoftwarePage page(entry(), nullptr);
    fluent::ComboBox *box = list == "source"   ? page.controls().source_combo_box
                            : list == "tag"    ? page.controls().version_combo_box
                            : list == "asset"  ? page.controls().version_name_combo_box
                            : list == "folder" ? page.controls().download_combo_box
                                               : page.controls().download_manner_combo_box;
    const QByteArray before = WorkingDirectory::readFile(settingsPath());
    const QString stored =
        read_setting_text(settingsPath(), entry().software_name_download_second, key);
    // Picking another tag would normally refill the asset list, so the list is captured to show
    // that a choice taken back changes nothing.
    const QStringList assetsBefore = test::entries(page.controls().version_name_combo_box);
    disk.fill();
    log.clear();

    // Choosing index 1 makes the page try to store the new value, which fails on the full folder.
    box->setCurrentIndex(1);

    // The list shows what the download will use: the stored value, stored once only.
    QCOMPARE(box->currentText(), stored);
    QCOMPARE(WorkingDirectory::readFile(settingsPath()), before);
    QCOMPARE(test::entries(page.controls().version_name_combo_box), assetsBefore);
    const QStringList lines = test::pageLines(log);
    // Exactly two page lines: the detailed settings-file failure, then the summary shown to the
    // user.
    QCOMPARE(lines.size(), 2);
    QVERIFY2(lines[0].startsWith(QStringLiteral("ERROR | 写入设置文件 ")), qPrintable(lines[0]));
    QCOMPARE(lines[1], QStringLiteral("ERROR | 无法保存选择, 详情请查看日志文件 ✨"));
    const auto tips = page.findChildren<fluent::TeachingTip *>();
    QCOMPARE(tips.size(), 1);
    // The tip points at the box that was changed, marks an error and closes after 2000 ms.
    QCOMPARE(tips.first()->target(), static_cast<QWidget *>(box));
    QCOMPARE(tips.first()->severity(), fluent::Severity::Error);
    QCOMPARE(tips.first()->duration(), 2000);
}

QTEST_MAIN(FullDiskTest)
#include "tst_full_disk.moc"
