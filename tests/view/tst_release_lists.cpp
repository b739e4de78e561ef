// The tag and asset lists of a software page: what they show for a cache file, what they
// store in the settings file, and in which order.

#include "app/common/catalogue.h"
#include "app/common/settings_store.h"
#include "app/view/program_font.h"
#include "app/view/software_page.h"
#include "kit/buttons.h"
#include "kit/combo_box.h"
#include "kit/progress_bar.h"
#include "tests/support/catalogue_fixture.h"
#include "tests/support/page_test.h"
#include "tests/support/working_dir.h"

#include <QAccessible>
#include <QFile>
#include <QtTest>

#include <functional>
#include <memory>

using namespace korvane;
using korvane::test::entries;
using korvane::test::entry;
using korvane::test::LogCapture;
using korvane::test::WorkingDirectory;

// Registers the role enum with the meta-type system so QTest data columns and QFETCH can carry it.
Q_DECLARE_METATYPE(QAccessible::Role)

namespace {

using ControlOf = std::function<QWidget *(const SoftwarePage::Controls &)>;

// Reads one key from the settings section named by the entry's software_name_download_second, so
// tests see exactly what the page wrote.
QString stored(const char *key)
{
    return read_setting_text(settingsPath(), entry().software_name_download_second,
                             QString::fromLatin1(key));
}

// Writes one key into the same section that stored reads, converting the value with toStd first.
void store(const char *key, const QString &value)
{
    modify_setting(settingsPath(), entry().software_name_download_second, QString::fromLatin1(key),
                   toStd(value));
}

// Puts bytes at the path the page reads its release list from; tests call it before building the
// page, and again to change what the next fill reads.
void writeCache(const QByteArray &bytes)
{
    WorkingDirectory::writeFile(entry().releaseCachePath(), bytes);
}

// Two releases in newest-first order: v2.0 carries two assets, so choosing index 1 in the asset
// list selects app-2.0.exe, while v1.0 carries one.
const QByteArray twoReleases = R"([
  {"tag_name": "v2.0", "assets": [{"name": "app-2.0.zip"}, {"name": "app-2.0.exe"}]},
  {"tag_name": "v1.0", "assets": [{"name": "app-1.0.zip"}]}
])";

} // namespace

// std::function is not a Qt meta-type by default; this registration lets it be a data column.
Q_DECLARE_METATYPE(ControlOf)

class ReleaseListsTest : public QObject
{
    Q_OBJECT

private slots:
    // A WorkingDirectory lives only while the font is installed; load_custom_font must then return
    // the same family, and m_family keeps it so later tests can check each control's font against
    // it.
    void initTestCase()
    {
        // The program registers its font once a process: from here on every page has it.
        const WorkingDirectory dir;
        m_family = WorkingDirectory::installProgramFont();
        QVERIFY2(!m_family.isEmpty(), "DejaVu Serif is missing: scripts/install-deps installs it");
        QCOMPARE(load_custom_font(), m_family);
    }
    // Runs before every test function and before each data row, so each row starts with a new
    // working directory and an empty log capture.
    void init()
    {
        m_dir = std::make_unique<WorkingDirectory>();
        m_log = std::make_unique<LogCapture>();
    }
    void cleanup()
    {
        // Releases the two in the reverse of the order init created them.
        m_log.reset();
        m_dir.reset();
    }

    void listsShowTheCacheAndStoreOnlyTheFirstAsset_data();
    void listsShowTheCacheAndStoreOnlyTheFirstAsset();
    void choosingATagStoresItBeforeTheAssetListRefills();
    void choosingAnAssetStoresItAndClearingStoresNothing();
    void listsAndRefreshButtonCarryTheirTextsAndSizes();
    void cacheBeyondTheLimitsReadsAsNoReleases_data();
    void cacheBeyondTheLimitsReadsAsNoReleases();
    void screenReaderHearsEveryControl_data();
    void screenReaderHearsEveryControl();

private:
    // The page gets the fixture entry and no parent, so the unique_ptr alone owns it. It is
    // destroyed when the test function returns, before cleanup resets the working directory.
    std::unique_ptr<SoftwarePage> buildPage()
    {
        return std::make_unique<SoftwarePage>(entry(), nullptr);
    }

    // Recreated by init for every test and row, and released by cleanup.
    std::unique_ptr<WorkingDirectory> m_dir;
    std::unique_ptr<LogCapture> m_log;
    // Font family returned by installProgramFont in initTestCase, compared against control fonts.
    QString m_family;
};

// Each row is one cache content, plus an optional stored tag, with the lists, stored asset name
// and fill log line expected after building the page.
void ReleaseListsTest::listsShowTheCacheAndStoreOnlyTheFirstAsset_data()
{
    QTest::addColumn<QByteArray>("cache");  // empty: no file
    QTest::addColumn<QString>("storedTag"); // empty: the start default
    QTest::addColumn<QStringList>("tags");
    QTest::addColumn<QStringList>("assets");
    QTest::addColumn<QString>("storedName");
    QTest::addColumn<QStringList>("log");

    // The placeholder that stands for a list with nothing to show and for any tag or name that
    // cannot be read.
    const QStringList unknown{QStringLiteral("Unknown")};
    // The name stored by an earlier run survives every fill that finds no assets.
    const QString earlier = QStringLiteral("earlier.zip");

    QTest::newRow("no cache file")
        << QByteArray() << QString() << unknown << unknown << earlier << QStringList();
    QTest::newRow("invalid json") << QByteArray("[{\"tag_name\": ") << QString() << unknown
                                  << unknown << earlier << QStringList();
    QTest::newRow("object, not an array") << QByteArray(R"({"tag_name": "v1"})") << QString()
                                          << unknown << unknown << earlier << QStringList();
    QTest::newRow("empty array") << QByteArray("[]") << QString() << unknown << unknown << earlier
                                 << QStringList();
    QTest::newRow("three assets")
        << QByteArray(R"([{"tag_name": "v3", "assets": [{"name": "a.zip"}, {"name": "b.exe"},
                          {"name": "c.7z"}]}, {"tag_name": "v2", "assets": []}])")
        << QString() << QStringList{"v3", "v2"} << QStringList{"a.zip", "b.exe", "c.7z"}
        << QStringLiteral("a.zip")
        << QStringList{QStringLiteral(
               "INFO | 当前选择的版本为 v3, 自动选择 ['a.zip', 'b.exe', 'c.7z'] 版本")};
    QTest::newRow("empty assets") << QByteArray(R"([{"tag_name": "v2", "assets": []}])")
                                  << QString() << QStringList{"v2"} << unknown << earlier
                                  << QStringList();
    QTest::newRow("assets missing") << QByteArray(R"([{"tag_name": "v2"}])") << QString()
                                    << QStringList{"v2"} << unknown << earlier << QStringList();
    // The stored tag v9 names no release, so the asset list gets only the placeholder while the
    // tag list still shows both tags.
    QTest::newRow("stored tag carried by no release")
        << twoReleases << QStringLiteral("v9") << QStringList{"v2.0", "v1.0"} << unknown << earlier
        << QStringList();
    // Both tags are listed, but only the first release's assets appear: first.zip, never
    // second.zip.
    QTest::newRow("duplicate tags use the first release")
        << QByteArray(R"([{"tag_name": "v1", "assets": [{"name": "first.zip"}]},
                          {"tag_name": "v1", "assets": [{"name": "second.zip"}]}])")
        << QString() << QStringList{"v1", "v1"} << QStringList{"first.zip"}
        << QStringLiteral("first.zip")
        << QStringList{QStringLiteral("INFO | 当前选择的版本为 v1, 自动选择 ['first.zip'] 版本")};
    // Each unreadable element still takes a slot: a string, an object without tag_name and a
    // numeric tag give three Unknown tags. The stored tag v1 selects the fourth release, whose 42
    // and nameless object become Unknown, so the stored name is Unknown, the first asset.
    QTest::newRow("elements that are not objects, members missing")
        << QByteArray(R"(["stray", {"assets": []}, {"tag_name": 7},
                          {"tag_name": "v1", "assets": [42, {"size": 1}, {"name": "ok.zip"}]}])")
        << QStringLiteral("v1") << QStringList{"Unknown", "Unknown", "Unknown", "v1"}
        << QStringList{"Unknown", "Unknown", "ok.zip"} << QStringLiteral("Unknown")
        << QStringList{QStringLiteral(
               "INFO | 当前选择的版本为 v1, 自动选择 ['Unknown', 'Unknown', 'ok.zip'] 版本")};
}

void ReleaseListsTest::listsShowTheCacheAndStoreOnlyTheFirstAsset()
{
    QFETCH(QByteArray, cache);
    QFETCH(QString, storedTag);
    QFETCH(QStringList, tags);
    QFETCH(QStringList, assets);
    QFETCH(QString, storedName);
    QFETCH(QStringList, log);

    // An empty cache in the row means no file is written at all, giving the no-cache-file case.
    if (!cache.isEmpty())
        writeCache(cache);
    write_start_defaults(entry());
    if (!storedTag.isEmpty())
        store("download_version", storedTag);
    // Preset so rows whose fill finds no assets can show that the old name is left alone.
    store("download_version_name", QStringLiteral("earlier.zip"));
    // Read after both stores, so any tag written while the page is built makes the comparison at
    // the end fail.
    const QString tagBefore = stored("download_version");
    // Drops lines logged during setup so only the page's own output is filtered below.
    m_log->clear();

    const auto page = buildPage();

    // The tag list is compared first, then the asset list derived from it.
    QCOMPARE(entries(page->controls().version_combo_box), tags);
    QCOMPARE(entries(page->controls().version_name_combo_box), assets);
    // A filled list shows its first entry.
    QCOMPARE(page->controls().version_combo_box->currentIndex(), 0);
    QCOMPARE(page->controls().version_name_combo_box->currentIndex(), 0);
    // Building the page stores no tag; only the asset fill stores its first name.
    QCOMPARE(stored("download_version"), tagBefore);
    QCOMPARE(stored("download_version_name"), storedName);

    // The fill's own line; other rows of the page log their own things.
    QStringList lines;
    // Keeps only lines holding the fill's marker text, because the page logs other things while it
    // is built.
    for (const QString &line : m_log->entries()) {
        if (line.contains(QStringLiteral("当前选择的版本为")))
            lines << line;
    }
    QCOMPARE(lines, log);
}

// Checks that choosing a tag stores that tag, and that the asset list is then refilled from a
// cache rewritten after the page was built.
void ReleaseListsTest::choosingATagStoresItBeforeTheAssetListRefills()
{
    writeCache(twoReleases);
    write_start_defaults(entry());
    const auto page = buildPage();
    QCOMPARE(entries(page->controls().version_name_combo_box),
             (QStringList{"app-2.0.zip", "app-2.0.exe"}));

    // Every fill reads the file afresh: a changed cache shows at the next choice.
    writeCache(R"([
      {"tag_name": "v2.0", "assets": [{"name": "app-2.0.zip"}]},
      {"tag_name": "v1.0", "assets": [{"name": "app-1.0.msi"}, {"name": "app-1.0.zip"}]}
    ])");
    m_log->clear();
    // Moving from index 0 to 1 emits the change, which stores v1.0 and refills the asset list from
    // the rewritten file: app-1.0.msi, app-1.0.zip.
    page->controls().version_combo_box->setCurrentIndex(1);

    QCOMPARE(stored("download_version"), QStringLiteral("v1.0"));
    QCOMPARE(entries(page->controls().version_name_combo_box),
             (QStringList{"app-1.0.msi", "app-1.0.zip"}));
    QCOMPARE(page->controls().version_name_combo_box->currentIndex(), 0);
    // The refill selects index 0, so its first asset is what gets stored.
    QCOMPARE(stored("download_version_name"), QStringLiteral("app-1.0.msi"));
    QVERIFY(m_log->entries().contains(QStringLiteral(
        "INFO | 当前选择的版本为 v1.0, 自动选择 ['app-1.0.msi', 'app-1.0.zip'] 版本")));

    // Choosing the entry that is already current runs nothing.
    m_log->clear();
    // QComboBox emits no index change when the index is already 1, so the page runs no fill and
    // logs nothing.
    page->controls().version_combo_box->setCurrentIndex(1);
    QCOMPARE(m_log->entries(), QStringList());
}

void ReleaseListsTest::choosingAnAssetStoresItAndClearingStoresNothing()
{
    writeCache(twoReleases);
    write_start_defaults(entry());
    const auto page = buildPage();

    // Choosing index 1 in the asset list of v2.0 stores app-2.0.exe and leaves the stored tag as
    // it was.
    page->controls().version_name_combo_box->setCurrentIndex(1);
    QCOMPARE(stored("download_version_name"), QStringLiteral("app-2.0.exe"));
    QCOMPARE(stored("download_version"), QStringLiteral("v2.0"));

    // The settings file is compared byte for byte, so any rewrite during clearing shows, even one
    // that writes the same values.
    const QByteArray settingsBefore = WorkingDirectory::readFile(settingsPath());
    // Clearing drives both lists to index -1; the page must treat that as no choice and write
    // nothing.
    page->controls().version_name_combo_box->clear();
    page->controls().version_combo_box->clear();
    QCOMPARE(WorkingDirectory::readFile(settingsPath()), settingsBefore);
    QCOMPARE(page->controls().version_combo_box->currentIndex(), -1);
}

void ReleaseListsTest::listsAndRefreshButtonCarryTheirTextsAndSizes()
{
    // No cache is written, so these properties are checked on lists that hold only the
    // placeholder.
    const auto page = buildPage();

    // Both controls are cast to their common QComboBox base so one loop checks them alike.
    for (QComboBox *box : {static_cast<QComboBox *>(page->controls().version_combo_box),
                           static_cast<QComboBox *>(page->controls().version_name_combo_box)}) {
        QCOMPARE(box->maximumWidth(), 350);
        QCOMPARE(box->toolTip(), QStringLiteral("选择一个你需要下载的版本 ✨"));
        QCOMPARE(box->toolTipDuration(), 1500);
        QCOMPARE(box->font().family(), m_family);
        QCOMPARE(box->font().pointSize(), 14);
        // Both lists must sit directly in the inner frame, not in some nested widget.
        QCOMPARE(box->parentWidget(), page->controls().inner_frame);
    }
    QCOMPARE(page->controls().version_combo_box->placeholderText(), QStringLiteral("选择一个版本"));
    QCOMPARE(page->controls().version_name_combo_box->placeholderText(),
             QStringLiteral("选择一个软件版本"));

    QPushButton *refresh = page->controls().refresh_button;
    QCOMPARE(refresh->text(), QStringLiteral("刷新软件版本"));
    QCOMPARE(refresh->objectName(), QStringLiteral("refreshButton"));
    QCOMPARE(refresh->minimumWidth(), 150);
    QCOMPARE(refresh->toolTip(),
             QStringLiteral("点击即可刷新下载源(一天内不要多用,容易刷新不了-用的API) ✨"));
    QCOMPARE(refresh->toolTipDuration(), 2000);
    QCOMPARE(refresh->font().pointSize(), 14);
    QCOMPARE(refresh->font().family(), m_family);
}

void ReleaseListsTest::cacheBeyondTheLimitsReadsAsNoReleases_data()
{
    QTest::addColumn<QByteArray>("start");
    QTest::addColumn<qint64>("padding"); // blanks after the list, still valid JSON

    const QByteArray oneRelease = R"([{"tag_name":"v9","assets":[{"name":"a.zip"}]}])";
    // Valid JSON to the end: read and parsed, it would give v9; refused by its size before
    // it is read, it gives nothing.
    QTest::newRow("180 MB on disk") << oneRelease << qint64(180) * 1000 * 1000;
    // Builds 1001 releases, each with a tag and no assets, joined by commas.
    QByteArray many = "[";
    for (int i = 0; i < 1001; ++i)
        many += R"({"tag_name":"v)" + QByteArray::number(i) + R"("},)";
    // Removes the trailing comma left by the last element before the array is closed.
    many.chop(1);
    QTest::newRow("1 001 releases") << many + ']' << qint64(0);
    // A single release whose tag is 256 't' characters is expected to make the whole cache read as
    // no releases.
    QTest::newRow("a tag of 256 characters")
        << QByteArray(R"([{"tag_name":")" + QByteArray(256, 't') + R"("}])") << qint64(0);
}

void ReleaseListsTest::cacheBeyondTheLimitsReadsAsNoReleases()
{
    QFETCH(QByteArray, start);
    QFETCH(qint64, padding);
    writeCache(start);
    // Only the size row pads; the other rows leave the file as written.
    if (padding > 0) {
        QFile file(entry().releaseCachePath());
        QVERIFY(file.open(QIODevice::Append));
        // 1 048 576 blanks per write. For 180 000 000 bytes the loop writes 172 blocks, 180 355
        // 072 bytes, because it stops only once written reaches padding.
        const QByteArray blanks(1 << 20, ' ');
        for (qint64 written = 0; written < padding; written += blanks.size())
            QVERIFY(file.write(blanks) == blanks.size());
    }

    write_start_defaults(entry());
    const auto page = buildPage();

    // With no readable release the stored tag reads Unknown and both lists hold only the
    // placeholder.
    QCOMPARE(stored("download_version"), QStringLiteral("Unknown"));
    QCOMPARE(entries(page->controls().version_combo_box), QStringList{"Unknown"});
    QCOMPARE(entries(page->controls().version_name_combo_box), QStringList{"Unknown"});
    // Reached only when every comparison passes, since a failing QCOMPARE returns from the
    // function first.
    QFile::remove(entry().releaseCachePath());
}

// Generates main for this class; the moc include supplies the meta-object code for the Q_OBJECT
// class declared above, and the two methods after it still belong to that class.
QTEST_MAIN(ReleaseListsTest)
#include "tst_release_lists.moc"

void ReleaseListsTest::screenReaderHearsEveryControl_data()
{
    // Each row picks a control by a function of the page's Controls, since a row can be listed
    // before any page exists.
    QTest::addColumn<ControlOf>("control");
    QTest::addColumn<QAccessible::Role>("role");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("description");
    using C = SoftwarePage::Controls;
    // Takes a pointer to any Controls member and wraps it in a ControlOf that reads that member
    // from a given Controls; the member's widget pointer converts to QWidget* on return.
    const auto of = [](auto C::*member) {
        return ControlOf([member](const C &c) -> QWidget * { return c.*member; });
    };
    // A list is named for its purpose, never by its current value, and says what it holds.
    QTest::newRow("source") << of(&C::source_combo_box) << QAccessible::ComboBox << "下载源"
                            << "从 GitHub 还是从镜像下载";
    QTest::newRow("tag") << of(&C::version_combo_box) << QAccessible::ComboBox << "版本"
                         << "要下载的版本, 文件列表随之更新";
    QTest::newRow("file") << of(&C::version_name_combo_box) << QAccessible::ComboBox << "文件"
                          << "这个版本中要下载的文件";
    QTest::newRow("folder") << of(&C::download_combo_box) << QAccessible::ComboBox << "下载位置"
                            << "下载的文件保存到哪个文件夹";
    QTest::newRow("technique") << of(&C::download_manner_combo_box) << QAccessible::ComboBox
                               << "下载方式"
                               << "用哪种方式传输文件";
    // Buttons say their text, and their tip as the description.
    QTest::newRow("refresh") << of(&C::refresh_button) << QAccessible::Button << "刷新软件版本"
                             << "点击即可刷新下载源(一天内不要多用,容易刷新不了-用的API) ✨";
    // The entry's software name fills the project and download descriptions below.
    const QString name = entry().software_name_download_second;
    QTest::newRow("project") << of(&C::GitHub_project_button) << QAccessible::Button
                             << "Github 项目主页"
                             << QStringLiteral("点击即可打开 Github 上的 %1 项目主页 ✨").arg(name);
    QTest::newRow("author") << of(&C::author_Bilibili_button) << QAccessible::Button
                            << "Bilibili 主页"
                            << "点击即可打开作者的 Bilibili 主页 ✨";
    QTest::newRow("notes") << of(&C::readme_button) << QAccessible::Button
                           << "查看当前选择版本的更新日志"
                           << "点击即可查看当前选择版本的 更新日志 ✨";
    QTest::newRow("download") << of(&C::download_button) << QAccessible::Button
                              << "下载当前选择版本"
                              << QStringLiteral("点击即可下载最新版的 %1 ✨").arg(name);
    QTest::newRow("open folder") << of(&C::open_download_folder_button) << QAccessible::Button
                                 << "打开下载文件夹"
                                 << "点击即可打开下载文件夹 ✨";
    // A null QString means the description is not checked for this control; only its role and name
    // are.
    QTest::newRow("cancel") << of(&C::cancel_download_button) << QAccessible::Button << "取消"
                            << QString();
    QTest::newRow("progress") << of(&C::download_progress_bar) << QAccessible::ProgressBar
                              << "下载进度" << QString();
}

void ReleaseListsTest::screenReaderHearsEveryControl()
{
    QFETCH(ControlOf, control);
    QFETCH(QAccessible::Role, role);
    QFETCH(QString, name);
    QFETCH(QString, description);

    // Every row builds a new page, so each control is queried on a page in its start state.
    const auto page = buildPage();
    // Asks Qt's accessibility layer for the interface that a screen reader would use for this
    // control.
    QAccessibleInterface *spoken = QAccessible::queryAccessibleInterface(control(page->controls()));
    QVERIFY(spoken);
    QCOMPARE(spoken->role(), role);
    QCOMPARE(spoken->text(QAccessible::Name), name);
    // QString() is null, while an empty literal would not be, so only null rows skip the
    // description check.
    if (!description.isNull())
        QCOMPARE(spoken->text(QAccessible::Description), description);
}
