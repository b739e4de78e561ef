// Downloads of a software page against a fake GitHub web host and mirrors on 127.0.0.1.

#include "app/common/catalogue.h"
#include "app/common/download_choices.h"
#include "app/common/folder_opener.h"
#include "app/common/settings_store.h"
#include "app/net/endpoints.h"
#include "app/view/software_page.h"
#include "kit/buttons.h"
#include "kit/combo_box.h"
#include "kit/progress_bar.h"
#include "kit/teaching_tip.h"
#include "tests/support/catalogue_fixture.h"
#include "tests/support/child_processes.h"
#include "tests/support/fake_github_server.h"
#include "tests/support/page_test.h"
#include "tests/support/working_dir.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QtTest>

#include <chrono>
#include <memory>

using namespace korvane;
using korvane::test::assetTarget;
using korvane::test::entry;
using namespace std::chrono_literals;
using korvane::net::Technique;
using korvane::test::clickAndWait;
using korvane::test::entries;
using korvane::test::FakeGitHubServer;
using korvane::test::FakeResponse;
using korvane::test::LogCapture;
using korvane::test::WorkingDirectory;

// Registers Technique with Qt's meta-type system so it can serve as a QTest data column in
// addColumn<Technique> and be read back with QFETCH.
Q_DECLARE_METATYPE(korvane::net::Technique)

namespace {

// Names the settings section that holds this entry's choices; stored() and store() read and write
// single keys under it.
const QString &section()
{
    return entry().software_name_download_second;
}

// Placed at the destination before a transfer, so a test can show that a failed, cancelled or
// abandoned download leaves the earlier file untouched byte for byte.
const QByteArray oldContent = "the file of an earlier download";

// Builds a 50 000-byte body from the digits '0' to '9' repeated. Byte 9 is '9' and byte 10 is '0'
// again, so any misplaced or repeated range shows up when the file is compared. Its size matches
// the "size":50000 that several release caches list.
QByteArray payload()
{
    QByteArray bytes;
    // Fixed at 50 000 bytes, which the page shows as 48.8 KB, because 50000 / 1024 = 48.83.
    for (int i = 0; i < 50000; ++i)
        bytes.append(char('0' + i % 10));
    return bytes;
}

// Builds the cached release list as JSON. Release v1.0 holds kv.zip and otherAsset, and release
// v0.9 holds old.zip. assetExtra is spliced straight after kv.zip's name, so it must begin with a
// comma: passing `,"size":50000` gives {"name":"kv.zip","size":50000}.
QByteArray releaseCache(const QByteArray &assetExtra = QByteArray(),
                        const QByteArray &otherAsset = "kv.exe")
{
    return R"([{"tag_name":"v1.0","assets":[{"name":"kv.zip")" + assetExtra + R"(},{"name":")" +
           otherAsset + R"("}]},{"tag_name":"v0.9","assets":[{"name":"old.zip"}]}])";
}

// Reads one key of the entry's section from the settings file as text, for checks on what the page
// stored.
QString stored(const char *key)
{
    return read_setting_text(settingsPath(), section(), QString::fromLatin1(key));
}

// Writes one key of the entry's section, as a user's earlier choice would have. Tests call it
// after buildPage, so the page reads the value when the button is clicked, not when it is built.
void store(const char *key, const QString &value)
{
    modify_setting(settingsPath(), section(), QString::fromLatin1(key), toStd(value));
}

// A drive label whose drive is not there. Without drive letters any will do; on Windows
// the last of D: to Z: that names no drive (Wine has only C: and Z:), or none.
QString absentDriveLabel()
{
#ifdef Q_OS_WIN
    // Collects the upper-case first letter of each existing drive root, such as "C" for C:/.
    QStringList roots;
    for (const QFileInfo &drive : QDir::drives())
        roots << drive.absolutePath().left(1).toUpper();
    // Scans from Z: down to D:, so the first letter not in use is the highest absent one. With
    // only C: and Z: present, Z: is skipped and "Y:/Downloads" is returned.
    for (char letter = 'Z'; letter >= 'D'; --letter) {
        if (!roots.contains(QString(QChar(letter))))
            return QStringLiteral("%1:/Downloads").arg(QChar(letter));
    }
    // An empty label means every letter from D: to Z: is taken; callers skip their test on that.
    return QString();
#else
    // Outside Windows there are no drive letters, so this fixed label stands for a drive that is
    // not there.
    return QStringLiteral("Q:/Downloads");
#endif
}

// The start line the page logs on every click of the download button; every download test expects
// it first.
const QString startLine = QStringLiteral("INFO | 已成功启动下载最新版本的 ClassIsland ✨");
// The line logged with the failure tip. Tests compare it as the last page line whenever a download
// fails.
const QString failureTipLine = QStringLiteral("ERROR | 下载失败, 详情请查看日志文件 ✨");
// The line logged with the completion tip. With a single source it is the third page line, after
// the start line and the completion line.
const QString completionTipLine = QStringLiteral("INFO | 下载完成, 请到下载目录查看 ✨");
// The line logged with the time-out tip, which is a separate report from an ordinary failure.
const QString timeoutTipLine = QStringLiteral("ERROR | 下载超时, 详情请查看日志文件 ✨");

// A snapshot of one teaching tip. The test checks which widget a tip points at, how severe it is
// and how long it stays up, because the page reports each outcome on a particular button.
struct TipFacts
{
    QString title;
    fluent::Severity severity;
    QWidget *target;
    int duration;
};

} // namespace

// Each private slot runs as one test between init() and cleanup(). A slot ending in _data supplies
// the rows for the slot of the same name.
class DownloadsTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void widgetsOfferTheTablesWithTheirLooks();
    void choosingAnEntryStoresItAtOnce_data();
    void choosingAnEntryStoresItAtOnce();
    void choiceRowWrapsAndNothingScrollsSideways_data();
    void choiceRowWrapsAndNothingScrollsSideways();
    void workingControlsComeIntoViewWhenADownloadStarts();
    void keyboardFocusStaysWithTheDownload_data();
    void keyboardFocusStaysWithTheDownload();

    void outcomesAreReportedByTheirRoutineOnTheDownloadButton_data();
    void outcomesAreReportedByTheirRoutineOnTheDownloadButton();
    void progressSpeaksInUnitsOnly_data();
    void progressSpeaksInUnitsOnly();
    void resumedDownloadCountsOnlyThisRunsBytesAsSpeed();
    void pageStaysLiveAndShowsProgressWhileItDownloads();
    void cancelKeepsThePartialAndTheNextClickResumes();
    void pooledRetrievalReportsATimeOutOnlyForAPause_data();
    void pooledRetrievalReportsATimeOutOnlyForAPause();
    void quittingMidDownloadKeepsThePartial();
    void otherPagesDownloadAtTheSameTime();
    void assetOfAnotherReleaseIsNeverAskedFor();
    void sourceDecidesTheAddress_data();
    void sourceDecidesTheAddress();
    void locationDecidesTheFolder_data();
    void locationDecidesTheFolder();
    void missingDriveReportsFolderThenTransferFailure();
    void unknownTagStopsBeforeFolderAndNetwork();
    void absentTechniqueMakesTheFolderButNoRequest();
    void unknownTechniqueFallsBackToAsyncChunked();
    void unsafeAssetNameWritesNothing_data();
    void unsafeAssetNameWritesNothing();
    void cachedSizeAndDigestAreChecked_data();
    void cachedSizeAndDigestAreChecked();

    void openFolderCreatesAndShowsIt_data();
    void openFolderCreatesAndShowsIt();
    void openFolderReportsFailures_data();
    void openFolderReportsFailures();
#ifdef Q_OS_WIN
    void driveLabelsAreTheRootsOfRealDrives_data();
    void driveLabelsAreTheRootsOfRealDrives();
    void shellOpenActionGetsTheFolder();
#endif

private:
    // Writes the release cache and the start defaults before the page is built, so the page's
    // lists come from them. The log is cleared afterwards so that pageLines() holds only what the
    // test's own actions cause. Passing an empty cache leaves the version "Unknown".
    void buildPage(const QByteArray &cache = releaseCache())
    {
        WorkingDirectory::writeFile(entry().releaseCachePath(), cache);
        write_start_defaults(entry());
        m_page = std::make_unique<SoftwarePage>(entry(), nullptr);
        m_log->clear();
    }

    // Returns the page's captured log lines, as "LEVEL | message", through the shared support
    // helper.
    QStringList pageLines() const
    {
        return korvane::test::pageLines(*m_log);
    }

    // Gathers every teaching tip under the page. Tests take the last entry as the most recent tip
    // and compare the whole list against the titles expected in order.
    QList<TipFacts> tips() const
    {
        QList<TipFacts> out;
        for (fluent::TeachingTip *tip : m_page->findChildren<fluent::TeachingTip *>()) {
            out.append({tip->title(), tip->severity(), tip->target(), tip->duration()});
        }
        return out;
    }

    // Titles of the tips from tips(), in the same order, for comparing a whole sequence at once.
    QStringList tipTitles() const
    {
        QStringList out;
        for (const TipFacts &tip : tips())
            out << tip.title;
        return out;
    }

    // The asset's target at GitHub and at each mirror, in the order they are tried.
    QList<QByteArray> sourceTargets() const
    {
        // The first target is the plain GitHub path. Each mirror path is its prefix followed by
        // the whole direct URL, scheme included: "/ghfast/" + baseUrl + assetTarget. The order is
        // the order in which the page falls back.
        const QByteArray direct = m_server->baseUrl().toUtf8() + assetTarget;
        return {assetTarget, "/ghfast/" + direct, "/gh-proxy/" + direct};
    }

    // The full direct address as the page logs it in its "done" and "cancelled" lines.
    QString directUrl() const
    {
        return m_server->baseUrl() + QString::fromLatin1(assetTarget);
    }

    // Owns the temporary working directory. Relative paths such as "Downloads" resolve inside it,
    // and it is reset last in cleanup() once everything using it is gone.
    std::unique_ptr<WorkingDirectory> m_dir;
    // Captures the program's log lines; pageLines() and the raw lines() are read from it.
    std::unique_ptr<LogCapture> m_log;
    // The local fake GitHub host. Targets without a route answer "HTTP 404: Not Found", and the
    // fake counts and records every request.
    std::unique_ptr<FakeGitHubServer> m_server;
    // The page under test, rebuilt by buildPage() in each test and destroyed in cleanup() before
    // the server.
    std::unique_ptr<SoftwarePage> m_page;
    // HOME and USERPROFILE as they were before init(), restored in cleanup().
    QByteArray m_home;
    QByteArray m_profile;
    // Every folder handed to the fake folder opener, in order; empty means the page never tried to
    // open one.
    QStringList m_opened;
    // The result the fake opener returns, so a test can make the shell refuse.
    bool m_openerSucceeds = true;
};

// Sets up a fresh sandbox per test. The working directory comes first, so the redirected home can
// live inside it.
void DownloadsTest::init()
{
    m_dir = std::make_unique<WorkingDirectory>();
    // Home-based folders land inside the test's own directory.
    m_home = qgetenv("HOME");
    // USERPROFILE is redirected as well as HOME, so home-based locations land under the test
    // directory whichever variable is consulted.
    m_profile = qgetenv("USERPROFILE");
    QDir().mkpath(m_dir->filePath("home"));
    qputenv("HOME", QFile::encodeName(m_dir->filePath("home")));
    // USERPROFILE gets native separators, as Windows paths use them.
    qputenv("USERPROFILE", QFile::encodeName(QDir::toNativeSeparators(m_dir->filePath("home"))));
    m_log = std::make_unique<LogCapture>();
    m_server = std::make_unique<FakeGitHubServer>();
    // Points the program's network endpoints at the fake server, so no request leaves 127.0.0.1.
    m_server->pointEndpointsHere();
    // Each test starts with sources this run has not measured: list order.
    net::source_speeds::clear();
    m_opened.clear();
    m_openerSucceeds = true;
    // Replaces the real shell with a recorder. The lambda captures this, which is why cleanup()
    // removes it before anything else.
    setFolderOpener([this](const QString &folder) {
        m_opened << folder;
        return m_openerSucceeds;
    });
}

// Tears down in a deliberate order. The opener goes first because it captures this. The page goes
// before the server so that no transfer is left talking to a server that is gone. The environment
// is restored before the directory is deleted.
void DownloadsTest::cleanup()
{
    setFolderOpener(nullptr);
    m_page.reset();
    m_server.reset();
    m_log.reset();
    qputenv("HOME", m_home);
    qputenv("USERPROFILE", m_profile);
    m_dir.reset();
    // Clears any process-wide default timeout, so a value set during one test cannot shorten the
    // next.
    net::setDefaultTimeout(std::nullopt);
}

// Checks the look of the three choice lists and two buttons, and that building the page neither
// stores nor logs anything.
void DownloadsTest::widgetsOfferTheTablesWithTheirLooks()
{
    buildPage();
    struct List
    {
        fluent::ComboBox *box;
        QString placeholder;
        QString tooltip;
        int duration;
        int count;
    };
    // The counts are 6 sources, 26 locations and 4 techniques. The location count is 3 named
    // places plus D: to Z:, which is 23 drive letters at indexes 3 to 25.
    const List lists[] = {
        {m_page->controls().source_combo_box, "选择一个下载源", "选择一个下载源 ✨", 1500, 6},
        {m_page->controls().download_combo_box, "选择一个下载目录", "选择一个当前软件的下载目录 ✨",
         2000, 26},
        {m_page->controls().download_manner_combo_box, "选择一个下载方式", "选择一个下载方式 ✨",
         1500, 4},
    };
    for (const List &list : lists) {
        QVERIFY(list.box);
        QCOMPARE(list.box->placeholderText(), list.placeholder);
        QCOMPARE(list.box->count(), list.count);
        QCOMPARE(list.box->currentIndex(), 0);
        QCOMPARE(list.box->maximumWidth(), 350);
        QCOMPARE(list.box->toolTip(), list.tooltip);
        QCOMPARE(list.box->toolTipDuration(), list.duration);
        QCOMPARE(list.box->font().pointSize(), 14);
    }
    QCOMPARE(entries(m_page->controls().source_combo_box), sourceLabels());
    QCOMPARE(entries(m_page->controls().download_combo_box), locationLabels());
    QCOMPARE(entries(m_page->controls().download_manner_combo_box), mannerLabels());
    // Index 3 is the first drive entry, D:, and the last entry is Z:, which is what the count of
    // 26 implies.
    QCOMPARE(entries(m_page->controls().download_combo_box).at(3), QStringLiteral("D:/Downloads"));
    QCOMPARE(entries(m_page->controls().download_combo_box).last(), QStringLiteral("Z:/Downloads"));
    const QStringList manners = mannerLabels();
    QVERIFY(manners[0].startsWith(QStringLiteral("异步下载(")));
    QVERIFY(manners[1].startsWith(QStringLiteral("多线程(")));
    QVERIFY(manners[2].startsWith(QStringLiteral("单线程(")));
    QVERIFY(manners[3].startsWith(QStringLiteral("单线程(")));
    // Entries 2 and 3 share a prefix yet must remain distinct labels, since the stored value is
    // the label text itself.
    QVERIFY(manners[2] != manners[3]);
    // Building the page stored nothing through the lists' change handling.
    QCOMPARE(stored("source"), QStringLiteral("github"));
    QCOMPARE(stored("download"), QStringLiteral("[软件根目录/Downloads]"));
    QCOMPARE(stored("download_manner"), manners[0]);

    struct Button
    {
        fluent::PushButton *button;
        QString text;
        QString objectName;
        QString tooltip;
    };
    const Button buttons[] = {
        {m_page->controls().download_button, "下载当前选择版本", "downloadButton",
         "点击即可下载最新版的 ClassIsland ✨"},
        {m_page->controls().open_download_folder_button, "打开下载文件夹",
         "openDownloadFolderButton", "点击即可打开下载文件夹 ✨"},
    };
    for (const Button &b : buttons) {
        QVERIFY(b.button);
        QCOMPARE(b.button->text(), b.text);
        QCOMPARE(b.button->objectName(), b.objectName);
        QCOMPARE(b.button->minimumWidth(), 150);
        QCOMPARE(b.button->toolTip(), b.tooltip);
        QCOMPARE(b.button->toolTipDuration(), 1500);
        QCOMPARE(b.button->font().pointSize(), 14);
    }
    // Building the page logs nothing: buildPage() cleared the log after construction, and no later
    // line may appear.
    QVERIFY(pageLines().isEmpty());
}

// Each row names a list, its settings key and an index other than the default 0. Index 25 is the
// last location, Z:/Downloads, and index 3 is the last technique.
void DownloadsTest::choosingAnEntryStoresItAtOnce_data()
{
    QTest::addColumn<QString>("list");
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("index");

    QTest::newRow("source") << "source"
                            << "source" << 4;
    QTest::newRow("location") << "download"
                              << "download" << 25;
    QTest::newRow("technique") << "manner"
                               << "download_manner" << 3;
}

void DownloadsTest::choosingAnEntryStoresItAtOnce()
{
    QFETCH(QString, list);
    QFETCH(QString, key);
    QFETCH(int, index);
    buildPage();
    // Any list name other than "source" or "download" selects the technique list.
    fluent::ComboBox *box = list == "source"     ? m_page->controls().source_combo_box
                            : list == "download" ? m_page->controls().download_combo_box
                                                 : m_page->controls().download_manner_combo_box;

    // The check runs right after this call with no event loop turn, so the page must write the
    // setting synchronously on the index change.
    box->setCurrentIndex(index);

    const QString chosen = box->itemText(index);
    QCOMPARE(read_setting_text(settingsPath(), section(), key), chosen);

    // Clearing a list stores nothing.
    box->clear();
    // After clear() the current index becomes -1. The stored value must still be the entry chosen
    // a moment ago.
    QCOMPARE(read_setting_text(settingsPath(), section(), key), chosen);
}

// Four widths times three zooms give 12 rows, named for example "800 px at 150 %".
void DownloadsTest::choiceRowWrapsAndNothingScrollsSideways_data()
{
    QTest::addColumn<int>("windowWidth"); // device pixels
    QTest::addColumn<double>("zoom");
    for (const int width : {800, 1000, 1200, 1600}) {
        for (const double zoom : {1.0, 1.5, 2.0})
            QTest::addRow("%d px at %d %%", width, int(zoom * 100)) << width << zoom;
    }
}

void DownloadsTest::choiceRowWrapsAndNothingScrollsSideways()
{
    QFETCH(int, windowWidth);
    QFETCH(double, zoom);
    // A zoom scales every length alike: the page lays out as an unzoomed one of the width
    // the window has in its own pixels, never below the window's 600 px minimum, beside the
    // navigation pane (compact below 1008 px).
    const int window = qMax(600, int(windowWidth / zoom));
    // Worked cases: 800 px at 200 % gives 400, clamped to 600, and the page is 600 − 48 = 552
    // wide. 1600 px at 100 % stays 1600, not compact, so the page is 1600 − 320 = 1280 wide. 1200
    // px at 150 % gives 800, and the page is 752 wide.
    const int pageWidth = window - (window < 1008 ? 48 : 320);
    // The height follows the same scaling from 800 device pixels with a floor of 384, minus 40:
    // 360 at 200 %, 760 at 100 %.
    const int pageHeight = qMax(384, int(800 / zoom)) - 40;
    // A long asset name makes the file-name list hold a wide entry, which puts the 350-pixel cap
    // and the wrapping to the test.
    buildPage(releaseCache(QByteArray(), "ClassIsland_x64_full.zip"));
    store("download", QStringLiteral("C:/Users/[自动获取]/Downloads"));
    m_page->resize(pageWidth, pageHeight);
    m_page->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_page.get()));
    const SoftwarePage::Controls &c = m_page->controls();
    // Moves two lists off their first entry so that their shown text is not the default.
    c.download_combo_box->setCurrentIndex(2);
    c.download_manner_combo_box->setCurrentIndex(3);

    // Layout settles over event-loop turns, so the test waits until the horizontal scroll range is
    // zero, meaning nothing is wider than the viewport.
    QTRY_COMPARE(c.scroll_area->horizontalScrollBar()->maximum(), 0);
    const QRect viewport(QPoint(0, 0), c.scroll_area->viewport()->size());
    for (QComboBox *list : {static_cast<QComboBox *>(c.source_combo_box),
                            static_cast<QComboBox *>(c.version_combo_box),
                            static_cast<QComboBox *>(c.version_name_combo_box),
                            static_cast<QComboBox *>(c.download_combo_box),
                            static_cast<QComboBox *>(c.download_manner_combo_box)}) {
        // The chosen entry shows whole, at most 350 px, and the list stands wholly across
        // the page's width.
        QCOMPARE(list->width(), qMin(350, list->sizeHint().width()));
        // The list must be wide enough for the advance of its current text in its own font; the
        // text itself is the failure message.
        QVERIFY2(list->width() >= QFontMetrics(list->font()).horizontalAdvance(list->currentText()),
                 qPrintable(list->currentText()));
        const QRect shown(list->mapTo(c.scroll_area->viewport(), QPoint()), list->size());
        // QRect::right() is left + width − 1, so right() < viewport width means the last pixel
        // column is still inside the viewport.
        QVERIFY2(shown.left() >= 0 && shown.right() < viewport.width(),
                 qPrintable(list->currentText()));
    }
}

// The drip sends 5000-byte pieces 150 ms apart, so the 10 pieces take about 1.5 s, long enough to
// check scrolling while the transfer runs.
void DownloadsTest::workingControlsComeIntoViewWhenADownloadStarts()
{
    const QByteArray body = payload();
    m_server->route(assetTarget, FakeResponse::drip(body, 5000, 150));
    buildPage(releaseCache(R"(,"size":50000)"));
    // A short page, as at 150 % on a 768-px screen: the button row starts below the fold.
    m_page->resize(700, 300);
    m_page->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_page.get()));
    const SoftwarePage::Controls &c = m_page->controls();
    // Starts from the top of the scroll area. With a 300-pixel-high page, the download button row
    // then lies below the fold.
    c.scroll_area->verticalScrollBar()->setValue(0);
    // A widget counts as in view only if its whole rectangle, mapped into viewport coordinates,
    // lies inside the visible viewport.
    const auto inView = [&c](QWidget *widget) {
        const QRect shown(widget->mapTo(c.scroll_area->viewport(), QPoint()), widget->size());
        return QRect(QPoint(), c.scroll_area->viewport()->size()).contains(shown);
    };
    // Checks the precondition that the download button starts out of view; without it, the later
    // checks would prove nothing.
    QVERIFY(!inView(c.download_button));

    c.download_button->click();

    // Covers the button row, the progress panel and the cancel button. All must be wholly visible
    // once the download starts; scrolling may take event-loop turns, hence QTRY.
    for (QWidget *widget :
         {static_cast<QWidget *>(c.readme_button), static_cast<QWidget *>(c.download_button),
          static_cast<QWidget *>(c.refresh_button), c.download_progress_panel,
          static_cast<QWidget *>(c.cancel_download_button)})
        QTRY_VERIFY2(inView(widget), widget->metaObject()->className());
    // Lets the transfer finish, waiting up to 10 s, before the test ends.
    QTRY_VERIFY_WITH_TIMEOUT(!m_page->actions()->busy(), 10000);
}

void DownloadsTest::keyboardFocusStaysWithTheDownload_data()
{
    QTest::addColumn<bool>("cancelled");
    QTest::newRow("cancelled") << true;
    QTest::newRow("completed") << false;
}

// With 500 ms between the ten 5000-byte pieces, the transfer lasts about 5 s, so the cancel key
// lands mid-download. With 50 ms it completes on its own in about half a second.
void DownloadsTest::keyboardFocusStaysWithTheDownload()
{
    QFETCH(bool, cancelled);
    const QByteArray body = payload();
    FakeResponse slow = FakeResponse::drip(body, 5000, cancelled ? 500 : 50);
    m_server->route(assetTarget, slow);
    buildPage();
    m_page->show();
    // Keyboard focus only follows setFocus and key clicks once the window is active.
    QVERIFY(QTest::qWaitForWindowActive(m_page.get()));
    const SoftwarePage::Controls &c = m_page->controls();
    c.download_button->setFocus(Qt::TabFocusReason);

    // Starts the download from the keyboard rather than with a mouse click.
    QTest::keyClick(c.download_button, Qt::Key_Return);

    // While it runs, 取消 is where the keyboard is. (The window's own focus: on the offscreen
    // platform every tip that comes up takes the activation.)
    QTRY_VERIFY(m_page->actions()->busy());
    // Checks the page's focus widget rather than the application's, for the reason the comment
    // above gives.
    QCOMPARE(m_page->focusWidget(), static_cast<QWidget *>(c.cancel_download_button));
    if (cancelled)
        QTest::keyClick(c.cancel_download_button, Qt::Key_Space);
    QTRY_VERIFY_WITH_TIMEOUT(!m_page->actions()->busy(), 10000);
    // Focus goes back to the download button whether the transfer was cancelled or completed.
    QCOMPARE(m_page->focusWidget(), static_cast<QWidget *>(c.download_button));
}

void DownloadsTest::outcomesAreReportedByTheirRoutineOnTheDownloadButton_data()
{
    QTest::addColumn<Technique>("technique");
    QTest::addColumn<QString>("scenario");
    QTest::addColumn<QString>("outcome"); // completed, failed or timed out
    // The sources column counts how many of the three sources are tried. With 3, the line checks
    // expect two fallback warnings and a closing summary.
    QTest::addColumn<int>("sources");     // tried, each answering alike

    // Every technique against every outcome is the network layer's table; here what only the
    // page does: which routine logs, which tip on which button, in which order.
    QTest::newRow("async completed") << Technique::AsyncChunked << "success"
                                     << "completed" << 1;
    // Without a validator what came cannot be continued: nothing to hand to another source.
    QTest::newRow("async, out of time") << Technique::AsyncChunked << "stall"
                                        << "failed" << 1;
    QTest::newRow("pooled completed") << Technique::PooledRetrieve << "success"
                                      << "completed" << 1;
    // No route is registered for "not found", so all three targets answer 404 and the page tries
    // each source in turn.
    QTest::newRow("retrieve not found") << Technique::BlockingRetrieve << "not found"
                                        << "failed" << 3;
    QTest::newRow("stream timed out") << Technique::BlockingStream << "stall"
                                      << "timed out" << 3;
}

void DownloadsTest::outcomesAreReportedByTheirRoutineOnTheDownloadButton()
{
    QFETCH(Technique, technique);
    QFETCH(QString, scenario);
    QFETCH(QString, outcome);
    QFETCH(int, sources);

    const QByteArray body = payload();
    const QList<QByteArray> targets = sourceTargets();
    // Routes every source alike: a full body for "success", and for "stall" a body that stops
    // part-way, after 5000 bytes by the look of the argument.
    for (const QByteArray &target : targets) {
        if (scenario == "success")
            m_server->route(target, FakeResponse::bytes(body));
        else if (scenario == "stall")
            m_server->route(target, FakeResponse::stallMidBody(body, 5000));
    }
    buildPage();
    // Shortens the limits to 1.5 s for the async total and 1 s for stream connect and data wait,
    // so a stalled body ends the test in seconds.
    if (scenario == "stall") {
        net::TechniqueLimits limits;
        limits.asyncTotal = 1500ms;
        limits.streamConnect = limits.streamDataWait = 1s;
        m_page->actions()->setTechniqueLimits(limits);
    }
    // Stores the technique's list label, which is how a user's choice reaches the page.
    store("download_manner", mannerLabel(technique));
    // A file already at the destination, so failed outcomes can be shown to leave it untouched.
    WorkingDirectory::writeFile("Downloads/kv.zip", oldContent);

    // Clicks the download button and waits for the page to finish, through the shared support
    // helper.
    QVERIFY(clickAndWait(*m_page, m_page->controls().download_button));

    // The start, a line for each source given up, the outcome, the sources' reasons when
    // all failed, the tip.
    const QStringList lines = pageLines();
    // With one source: start, outcome and tip, 3 lines. With three sources: start, two fallback
    // warnings, outcome, the all-failed summary and the tip, 3 + 3 = 6 lines.
    QCOMPARE(lines.size(), sources == 1 ? 3 : 3 + sources);
    QCOMPARE(lines.first(), startLine);
    const QStringList labels{"github", "github(ghfast)", "github(gh-proxy)"};
    // Line i names source i−1 as given up and ends by switching to source i. For i = 1 that is
    // github, switching to github(ghfast).
    for (int i = 1; i < sources; ++i) {
        QVERIFY2(lines[i].startsWith(
                     QStringLiteral("WARNING | 下载源 %1 下载失败: ").arg(labels[i - 1])),
                 qPrintable(lines[i]));
        QVERIFY2(lines[i].endsWith(QStringLiteral(", 改用 ") + labels[i]), qPrintable(lines[i]));
    }
    // The outcome line carries the address of the last source tried. With three sources that is
    // the gh-proxy target, with the direct URL behind its prefix.
    const QString url = m_server->baseUrl() + QString::fromLatin1(targets[sources - 1]);
    const QString result = lines[sources];
    QStringList titles{QStringLiteral("下载启动成功")};
    if (outcome == "completed") {
        QCOMPARE(result, QStringLiteral("INFO | 下载已完成: ") + url);
        QCOMPARE(lines.last(), completionTipLine);
        QCOMPARE(WorkingDirectory::readFile("Downloads/kv.zip"), body);
        titles << QStringLiteral("下载完成");
    } else if (outcome == "timed out") {
        QCOMPARE(result, QStringLiteral("ERROR | 下载超时: ") + url);
        QCOMPARE(lines.last(), timeoutTipLine);
        titles << QStringLiteral("下载超时");
    } else {
        QVERIFY2(result.startsWith(QStringLiteral("ERROR | 下载失败: ")), qPrintable(result));
        QCOMPARE(lines.last(), failureTipLine);
        titles << QStringLiteral("下载失败");
    }
    // After the outcome comes one summary line that starts with github and contains every label
    // followed by " (", giving each source's reason.
    if (sources > 1) {
        QVERIFY2(
            lines[sources + 1].startsWith(QStringLiteral("ERROR | 所有下载源都下载失败: github (")),
            qPrintable(lines[sources + 1]));
        for (const QString &label : labels)
            QVERIFY(lines[sources + 1].contains(label + QStringLiteral(" (")));
    }
    // The start tip may have closed by itself while several sources were tried.
    QCOMPARE(tipTitles().last(), titles.last());
    // With a single source nothing can have closed early, so the tip list must be exactly the
    // start tip followed by the outcome tip.
    if (sources == 1)
        QCOMPARE(tipTitles(), titles);
    // Every tip, whatever the outcome, points at the download button and stays up for 2000 ms.
    for (const TipFacts &tip : tips()) {
        QCOMPARE(tip.target, static_cast<QWidget *>(m_page->controls().download_button));
        QCOMPARE(tip.duration, 2000);
    }
    // The outcome is logged by the routine that started the transfer.
    const QString origin = technique == Technique::AsyncChunked
                               ? QStringLiteral(":async_download:")
                               : QStringLiteral(":download_latest_version:");
    // Raw lines carry the logging routine's name, which page lines omit. The line just before the
    // final tip must name the routine that ran the transfer: async_download for AsyncChunked,
    // download_latest_version for the others.
    const QStringList raw = m_log->lines();
    QVERIFY2(raw[raw.size() - 2].contains(origin), qPrintable(raw[raw.size() - 2]));
    if (outcome != "completed")
        QCOMPARE(WorkingDirectory::readFile("Downloads/kv.zip"), oldContent);
    // The technique limits set above must not leave a process-wide default timeout behind once the
    // download is over.
    QCOMPARE(net::defaultTimeout(), std::optional<net::Millis>());
}

void DownloadsTest::progressSpeaksInUnitsOnly_data()
{
    QTest::addColumn<qint64>("received");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<double>("speed");
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("text");
    // 125829120 bytes is 120 × 1048576, shown as "120.0 MB". A speed of −1 means none measured
    // yet, so the speed part is left out, while a measured 0 still appears as "0 B/s".
    QTest::newRow("nothing yet") << qint64(0) << qint64(125829120) << -1.0 << "github"
                                 << "0 B / 120.0 MB · 经由 github";
    QTest::newRow("nothing for a while")
        << qint64(0) << qint64(125829120) << 0.0 << "github(ghfast)"
        << "0 B / 120.0 MB · 0 B/s · 经由 github(ghfast)";
    // 12897484 / 1048576 = 12.3 MB and 2202009.6 / 1048576 = 2.1 MB/s. The remaining (104857600 −
    // 12897484) / 2202009.6 = 41.8 s is shown as 00:42.
    QTest::newRow("part-way") << qint64(12897484) << qint64(104857600) << 2202009.6 << "github"
                              << "12.3 MB / 100.0 MB · 2.1 MB/s · 剩余 00:42 · 经由 github";
    // A total of −1 means the size is unknown, so there is no total and no time left. An empty
    // source name drops the "via" part.
    QTest::newRow("size unknown") << qint64(1536) << qint64(-1) << 512.0 << QString()
                                  << "1.5 KB · 512 B/s";
    // 4 GiB at 1 MiB/s is 4096 s, which is 3600 + 8 × 60 + 16, shown with hours as 1:08:16.
    QTest::newRow("over an hour left")
        << qint64(0) << qint64(4) * 1024 * 1024 * 1024 << 1048576.0 << "mirror.school.example"
        << "0 B / 4.0 GB · 1.0 MB/s · 剩余 1:08:16 · 经由 mirror.school.example";
}

void DownloadsTest::progressSpeaksInUnitsOnly()
{
    QFETCH(qint64, received);
    QFETCH(qint64, total);
    QFETCH(double, speed);
    QFETCH(QString, source);
    QFETCH(QString, text);
    // progressText() is static, so the formatting is tested without a page or any network.
    QCOMPARE(SoftwarePage::progressText(received, total, speed, source), text);
}

// Shows the speed counts only bytes received in this run. Counting the 40 000 bytes already on
// disk would report a far higher rate.
void DownloadsTest::resumedDownloadCountsOnlyThisRunsBytesAsSpeed()
{
    const QByteArray body = payload();
    buildPage(releaseCache(R"(,"size":50000)"));
    // A first attempt, cancelled once 40 000 bytes are on the disk.
    m_server->route(assetTarget, FakeResponse::resumableDrip(body, "\"kv1\"", 10000, 100));
    m_page->controls().download_button->click();
    // The first run is cancelled once at least 40 000 of the 50 000 bytes are on disk.
    QTRY_VERIFY_WITH_TIMEOUT(m_page->actions()->downloadProgress().received >= 40000, 5000);
    m_page->controls().cancel_download_button->click();
    QTRY_VERIFY_WITH_TIMEOUT(!m_page->actions()->busy(), 5000);

    // The rest trickles at about 3 KB/s.
    m_server->route(assetTarget, FakeResponse::resumableDrip(body, "\"kv1\"", 1000, 300));
    m_page->controls().download_button->click();
    QLabel *label = m_page->controls().download_progress_label;
    QTRY_VERIFY_WITH_TIMEOUT(label->text().contains(QStringLiteral("B/s")), 5000);

    // The speed of what this run brought, not of the bytes already on the disk.
    const QString speed = label->text().section(QStringLiteral(" · "), 1, 1);
    // The speed must be shown in B/s, or in KB/s below 10. chopped(5) strips " KB/s" to leave the
    // number.
    QVERIFY2(speed.endsWith(QStringLiteral(" B/s")) ||
                 (speed.endsWith(QStringLiteral(" KB/s")) && speed.chopped(5).toDouble() < 10),
             qPrintable(label->text()));
    // Ends the slow second run so that the test does not wait out the whole trickle.
    m_page->controls().cancel_download_button->click();
    QTRY_VERIFY_WITH_TIMEOUT(!m_page->actions()->busy(), 5000);
}

void DownloadsTest::pageStaysLiveAndShowsProgressWhileItDownloads()
{
    const QByteArray body = payload();
    m_server->route(assetTarget, FakeResponse::drip(body, 5000, 150));
    buildPage(releaseCache(R"(,"size":50000)"));
    // Raises the async total to 20 s so the roughly 1.5 s drip is never cut off by the limit.
    net::TechniqueLimits limits = m_page->actions()->techniqueLimits();
    limits.asyncTotal = std::chrono::seconds(20);
    m_page->actions()->setTechniqueLimits(limits);
    const QList<QWidget *> locked{
        m_page->controls().download_button,          m_page->controls().refresh_button,
        m_page->controls().source_combo_box,         m_page->controls().version_combo_box,
        m_page->controls().version_name_combo_box,   m_page->controls().download_combo_box,
        m_page->controls().download_manner_combo_box};
    // Counts firings of a 20 ms timer. They only happen while the event loop runs, so a count
    // above 40 shows the loop kept turning for at least 800 ms during the transfer.
    int ticks = 0;
    QTimer tick;
    connect(&tick, &QTimer::timeout, [&ticks] { ++ticks; });
    tick.start(20);

    m_page->controls().download_button->click();

    // The click returned at once, before the transfer ended.
    QVERIFY(m_page->actions()->busy());
    for (QWidget *control : locked)
        QVERIFY2(!control->isEnabled(), qPrintable(control->metaObject()->className()));
    // The readme and open-folder buttons, and cancel, stay usable while the choice controls and
    // the download button are locked.
    QVERIFY(m_page->controls().readme_button->isEnabled());
    QVERIFY(m_page->controls().open_download_folder_button->isEnabled());
    QVERIFY(!m_page->controls().download_progress_panel->isHidden());
    QVERIFY(m_page->controls().cancel_download_button->isEnabled());

    // Part-way: a determinate bar and the bytes so far of the size the release lists.
    QTRY_VERIFY_WITH_TIMEOUT(m_page->controls().download_progress_bar->value() >= 200, 5000);
    QVERIFY(m_page->controls().download_progress_bar->maximum() > 0);
    // The total shown is the release's listed 50 000 bytes, that is 48.8 KB, and the text ends
    // with the source in use.
    QVERIFY2(
        m_page->controls().download_progress_label->text().contains(QStringLiteral(" / 48.8 KB")) &&
            m_page->controls().download_progress_label->text().endsWith(
                QStringLiteral(" · 经由 github")),
        qPrintable(m_page->controls().download_progress_label->text()));

    QTRY_VERIFY_WITH_TIMEOUT(!m_page->actions()->busy(), 10000);
    QVERIFY(ticks > 40);
    for (QWidget *control : locked)
        QVERIFY(control->isEnabled());
    // The progress panel hides again and the locked controls return once the transfer ends.
    QVERIFY(m_page->controls().download_progress_panel->isHidden());
    QCOMPARE(pageLines().value(2), completionTipLine);
}

void DownloadsTest::cancelKeepsThePartialAndTheNextClickResumes()
{
    const QByteArray body = payload();
    // 10 000-byte pieces 300 ms apart, with an ETag, so the cancelled part can be resumed later.
    FakeResponse slow = FakeResponse::drip(body, 10000, 300);
    slow.headers.append(qMakePair(QByteArray("ETag"), QByteArray("\"kv1\"")));
    m_server->route(assetTarget, slow);
    buildPage();
    WorkingDirectory::writeFile("Downloads/kv.zip", oldContent);
    const QString url = directUrl();

    m_page->controls().download_button->click();
    QTRY_VERIFY_WITH_TIMEOUT(m_page->actions()->downloadProgress().received >= 10000, 5000);
    m_page->controls().cancel_download_button->click();
    QTRY_VERIFY_WITH_TIMEOUT(!m_page->actions()->busy(), 5000);

    QCOMPARE(pageLines(),
             (QStringList{startLine, QStringLiteral("INFO | 下载已取消: ") + url,
                          QStringLiteral("WARNING | 下载已取消, 再次点击下载可继续 ✨")}));
    const QList<TipFacts> shown = tips();
    QCOMPARE(shown.last().title, QStringLiteral("下载已取消"));
    QCOMPARE(shown.last().severity, fluent::Severity::Warning);
    QCOMPARE(shown.last().target, static_cast<QWidget *>(m_page->controls().download_button));
    QCOMPARE(shown.last().duration, 2000);
    // The destination still holds the old file. The bytes received sit in a separate partial file
    // whose path PartialDownload::partialPathFor gives.
    QCOMPARE(WorkingDirectory::readFile("Downloads/kv.zip"), oldContent);
    const QByteArray kept = WorkingDirectory::readFile(net::PartialDownload::partialPathFor(
        QStringLiteral("Downloads"), QStringLiteral("kv.zip")));
    QVERIFY(kept.size() >= 10000);

    // The next click asks for the rest only.
    m_server->route(assetTarget, FakeResponse::resumable(body, "\"kv1\""));
    m_log->clear();
    QVERIFY(clickAndWait(*m_page, m_page->controls().download_button));

    QCOMPARE(
        pageLines(),
        (QStringList{startLine, QStringLiteral("INFO | 继续下载: 已有 %1 字节").arg(kept.size()),
                     QStringLiteral("INFO | 下载已完成: ") + url, completionTipLine}));
    // The resume asks for everything from the partial's length onward. If 20 000 bytes were kept,
    // the header is "bytes=20000-".
    QCOMPARE(m_server->requests().last().headers.value("range"),
             "bytes=" + QByteArray::number(kept.size()) + '-');
    QCOMPARE(WorkingDirectory::readFile("Downloads/kv.zip"), body);
    // Hidden files are listed too, so a partial file left behind after completion would show up
    // here.
    QCOMPARE(QDir("Downloads").entryList(QDir::Files | QDir::Hidden), QStringList{"kv.zip"});
}

void DownloadsTest::pooledRetrievalReportsATimeOutOnlyForAPause_data()
{
    QTest::addColumn<bool>("pause");
    QTest::newRow("bytes keep coming") << false;
    QTest::newRow("a pause longer than the wait, at the last source") << true;
}

void DownloadsTest::pooledRetrievalReportsATimeOutOnlyForAPause()
{
    QFETCH(bool, pause);
    const QByteArray body = payload();
    const QList<QByteArray> targets = sourceTargets();
    // The steady drip leaves 300 ms between pieces, under the 500 ms wait.
    if (pause)
        m_server->route(targets.last(), FakeResponse::dripWithPause(body, 10000, 100, 20000, 1500));
    else
        m_server->route(targets.first(), FakeResponse::drip(body, 10000, 300));
    buildPage(releaseCache(R"(,"size":50000)"));
    store("download_manner", mannerLabel(Technique::PooledRetrieve));
    net::TechniqueLimits limits = m_page->actions()->techniqueLimits();
    // The pooled retrieval's wait is cut to 500 ms, which is longer than the steady drip's 300 ms
    // gaps and shorter than the 1500 ms pause.
    limits.pooledWait = std::chrono::milliseconds(500);
    m_page->actions()->setTechniqueLimits(limits);
    const QString url =
        m_server->baseUrl() + QString::fromLatin1(pause ? targets.last() : targets.first());

    QVERIFY(clickAndWait(*m_page, m_page->controls().download_button));

    QStringList expected{startLine};
    // After a pause longer than the wait, the expected lines hold a time-out report and then,
    // further on, the completion. The file still ends whole.
    if (pause) {
        expected
            << QStringLiteral(
                   "WARNING | 下载源 github 下载失败: HTTP 404: Not Found, 改用 github(ghfast)")
            << QStringLiteral("WARNING | 下载源 github(ghfast) 下载失败: HTTP 404: Not Found, 改用 "
                              "github(gh-proxy)")
            << QStringLiteral("ERROR | 下载超时: ") + url << timeoutTipLine;
    }
    expected << QStringLiteral("INFO | 下载已完成: ") + url << completionTipLine;
    QCOMPARE(pageLines(), expected);
    QCOMPARE(WorkingDirectory::readFile("Downloads/kv.zip"), body);
}

void DownloadsTest::quittingMidDownloadKeepsThePartial()
{
    // The window goes (the program quits) while a pooled retrieval runs in the background.
    FakeResponse slow = FakeResponse::drip(payload(), 10000, 300);
    slow.headers.append(qMakePair(QByteArray("ETag"), QByteArray("\"kv1\"")));
    m_server->route(assetTarget, slow);
    buildPage();
    store("download_manner", mannerLabel(Technique::PooledRetrieve));
    WorkingDirectory::writeFile("Downloads/kv.zip", oldContent);
    m_page->controls().download_button->click();
    QTRY_VERIFY_WITH_TIMEOUT(m_page->actions()->downloadProgress().received >= 10000, 5000);
    // The log is cleared so that the check below sees only what destroying the page logs, which
    // must be nothing.
    m_log->clear();

    // Gone without waiting for the download: the destination is still the old file.
    m_page.reset();

    QVERIFY(pageLines().isEmpty());
    // Destroying the page mid-transfer must leave the old destination file and a partial holding
    // at least the 10 000 bytes already received.
    QCOMPARE(WorkingDirectory::readFile("Downloads/kv.zip"), oldContent);
    QVERIFY(WorkingDirectory::readFile(net::PartialDownload::partialPathFor(
                                           QStringLiteral("Downloads"), QStringLiteral("kv.zip")))
                .size() >= 10000);
}

void DownloadsTest::otherPagesDownloadAtTheSameTime()
{
    // While one page transfers, another page's buttons work and its download runs too.
    const QByteArray body = payload();
    // The first page's drip takes about a second, so it is still busy while the second page
    // downloads.
    m_server->route(assetTarget, FakeResponse::drip(body, 10000, 200));
    const SoftwareEntry &other = catalogue()[1];
    // The second entry's asset path is built from its two name parts plus the v1.0 kv.zip release
    // path.
    const QByteArray otherTarget = "/" + other.software_name_download_first.toUtf8() + "/" +
                                   other.software_name_download_second.toUtf8() +
                                   "/releases/download/v1.0/kv.zip";
    m_server->route(otherTarget, FakeResponse::bytes("the other asset"));
    buildPage();
    // The second entry gets the same release cache and defaults, but with the home location, so
    // its file cannot collide with the first page's Downloads/kv.zip.
    WorkingDirectory::writeFile(other.releaseCachePath(), releaseCache());
    write_start_defaults(other);
    modify_setting(settingsPath(), other.software_name_download_second, QStringLiteral("download"),
                   "C:/Users/[自动获取]/Downloads");
    SoftwarePage second(other, nullptr);

    m_page->controls().download_button->click();
    QVERIFY(m_page->actions()->busy());
    QVERIFY(second.controls().download_button->isEnabled());
    // The second page completes while the first is still busy, so pages do not share one download
    // lock.
    QVERIFY(clickAndWait(second, second.controls().download_button));

    QVERIFY(m_page->actions()->busy());
    QCOMPARE(WorkingDirectory::readFile(m_dir->filePath("home/Downloads/kv.zip")),
             QByteArray("the other asset"));
    QTRY_VERIFY_WITH_TIMEOUT(!m_page->actions()->busy(), 10000);
    QCOMPARE(WorkingDirectory::readFile("Downloads/kv.zip"), body);
}

void DownloadsTest::assetOfAnotherReleaseIsNeverAskedFor()
{
    // The first release lists no file: the list shows "Unknown" while the settings still
    // hold the file chosen under an earlier release.
    m_server->route("/ClassIsland/ClassIsland/releases/download/v2.0/old.zip",
                    FakeResponse::bytes("must not be fetched"));
    buildPage(
        R"([{"tag_name":"v2.0","assets":[]},{"tag_name":"v0.9","assets":[{"name":"old.zip"}]}])");
    store("download_version_name", QStringLiteral("old.zip"));
    // The newest release lists no assets, so the file-name list shows only "Unknown" while the
    // settings still name old.zip.
    QCOMPARE(entries(m_page->controls().version_name_combo_box), QStringList{"Unknown"});

    QVERIFY(clickAndWait(*m_page, m_page->controls().download_button));

    QCOMPARE(pageLines(),
             (QStringList{startLine,
                          QStringLiteral("ERROR | 下载失败: old.zip is not a file of release v2.0"),
                          failureTipLine}));
    // The stored name is checked against the chosen release before any request, so the v0.9 asset
    // is never fetched from the v2.0 path.
    QCOMPARE(m_server->requestCount(), 0);
    QVERIFY(QFileInfo("Downloads").isDir()); // the folder step ran, as it does before
    // Hidden files are included, so no partial was started either.
    QVERIFY(QDir("Downloads").entryList(QDir::Files | QDir::Hidden).isEmpty());
}

void DownloadsTest::sourceDecidesTheAddress_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<bool>("warns");

    // Rows with an empty prefix expect the plain GitHub path. The blocked mirrors fall back to it
    // with a warning; an unknown or absent value falls back silently.
    QTest::newRow("github") << "github" << QString() << false;
    QTest::newRow("ghproxy blocked") << "github(ghproxy)-已被墙" << QString() << true;
    QTest::newRow("ghp blocked") << "github(ghp)-已被墙" << QString() << true;
    QTest::newRow("ghgo blocked") << "github(ghgo)-已被墙" << QString() << true;
    QTest::newRow("ghfast") << "github(ghfast)"
                            << "/ghfast/" << false;
    QTest::newRow("gh-proxy") << "github(gh-proxy)"
                              << "/gh-proxy/" << false;
    QTest::newRow("unknown value") << "github(old)" << QString() << false;
    QTest::newRow("absent") << "Unknown" << QString() << false;
}

void DownloadsTest::sourceDecidesTheAddress()
{
    QFETCH(QString, source);
    QFETCH(QString, prefix);
    QFETCH(bool, warns);
    const QString direct = directUrl();
    // A mirror takes the whole direct address, scheme included, behind its base.
    const QString target = prefix.isEmpty() ? QString::fromLatin1(assetTarget) : prefix + direct;
    m_server->route(target, FakeResponse::bytes("asset"));
    buildPage();
    store("source", source);

    QVERIFY(clickAndWait(*m_page, m_page->controls().download_button));

    // Exactly one request, at the expected path, shows there was no trial of other sources first.
    QCOMPARE(m_server->requestCount(), 1);
    QCOMPARE(QString::fromUtf8(m_server->requests().first().path), target);
    QStringList expected{startLine};
    // Only the blocked mirrors log a warning line, which names the stored value.
    if (warns)
        expected
            << QStringLiteral("WARNING | 下载源 %1 被阻止, 回退到默认的 github 源").arg(source);
    expected << QStringLiteral("INFO | 下载已完成: ") + m_server->baseUrl() + target
             << completionTipLine;
    QCOMPARE(pageLines(), expected);
    QCOMPARE(WorkingDirectory::readFile("Downloads/kv.zip"), QByteArray("asset"));
}

void DownloadsTest::locationDecidesTheFolder_data()
{
    QTest::addColumn<QString>("location");
    // The expected folder is built from these parts, under the redirected home when underHome is
    // set, otherwise relative to the working directory.
    QTest::addColumn<QStringList>("parts"); // under the working directory
    QTest::addColumn<bool>("underHome");

    QTest::newRow("program folder")
        << "[软件根目录/Downloads]" << QStringList{"Downloads"} << false;
    QTest::newRow("desktop") << "[桌面/Downloads]" << QStringList{"Desktop", "Downloads"} << true;
    QTest::newRow("home") << "C:/Users/[自动获取]/Downloads" << QStringList{"Downloads"} << true;
    // A stored value that matches no entry, and an absent one, both fall back to the program
    // folder's Downloads.
    QTest::newRow("unknown value") << "E:\\Old" << QStringList{"Downloads"} << false;
    QTest::newRow("absent") << "Unknown" << QStringList{"Downloads"} << false;
}

void DownloadsTest::locationDecidesTheFolder()
{
    QFETCH(QString, location);
    QFETCH(QStringList, parts);
    QFETCH(bool, underHome);
    m_server->route(assetTarget, FakeResponse::bytes("asset"));
    buildPage();
    store("download", location);

    // For example, on Windows the desktop row expects the home path in native form, then
    // "\Desktop\Downloads". The program-folder row expects just "Downloads".
    QString folder = underHome ? QDir::toNativeSeparators(m_dir->filePath("home")) : QString();
    for (const QString &part : parts)
        folder += (folder.isEmpty() ? QString() : QString(QDir::separator())) + part;
    QCOMPARE(resolveDownloadFolder(location).path, folder);
    // The folder must not exist before the click, so that its creation by the download is what
    // gets tested.
    QVERIFY(!QFileInfo::exists(folder));

    QVERIFY(clickAndWait(*m_page, m_page->controls().download_button));

    QCOMPARE(pageLines().value(2), completionTipLine);
    QCOMPARE(WorkingDirectory::readFile(folder + QDir::separator() + "kv.zip"),
             QByteArray("asset"));
    if (underHome)
        QVERIFY(folder.startsWith(QDir::toNativeSeparators(m_dir->filePath("home"))));
}

void DownloadsTest::missingDriveReportsFolderThenTransferFailure()
{
    const QString label = absentDriveLabel();
    // Skips when no letter from D: to Z: is free, since there would be no missing drive to choose.
    if (label.isEmpty())
        QSKIP("every letter from D: to Z: names a drive here");
    m_server->route(assetTarget, FakeResponse::bytes("asset"));
    buildPage();
    store("download", label);

    QVERIFY(clickAndWait(*m_page, m_page->controls().download_button));

    // With label "Y:/Downloads" the lines read "Y:/Downloads: drive Y: does not exist", then the
    // failure with the label in native form, "Y:\Downloads" on Windows.
    QCOMPARE(pageLines(),
             (QStringList{startLine,
                          QStringLiteral("ERROR | 下载路径不存在: %1: drive %2 does not exist")
                              .arg(label, label.left(2)),
                          QStringLiteral("ERROR | 下载失败: download folder does not exist: ") +
                              QDir::toNativeSeparators(label),
                          failureTipLine}));
    const QList<TipFacts> shown = tips();
    // Three tips in order: the start tip, the folder error on the open-folder button, and the
    // download failure.
    QCOMPARE(shown.size(), 3);
    QCOMPARE(shown[1].title, QStringLiteral("打开下载目录失败"));
    QCOMPARE(shown[1].severity, fluent::Severity::Error);
    QCOMPARE(shown[1].target,
             static_cast<QWidget *>(m_page->controls().open_download_folder_button));
    QCOMPARE(shown[2].title, QStringLiteral("下载失败"));
    // Never a relative folder named after the drive.
    QVERIFY(!QFileInfo::exists(label.left(2)));
    QCOMPARE(m_server->requestCount(), 0);
}

void DownloadsTest::unknownTagStopsBeforeFolderAndNetwork()
{
    // An empty cache leaves the version "Unknown", which must stop the download before the folder
    // step and before any request.
    buildPage(QByteArray());
    QCOMPARE(stored("download_version"), QStringLiteral("Unknown"));

    QVERIFY(clickAndWait(*m_page, m_page->controls().download_button));

    QCOMPARE(pageLines(), (QStringList{startLine, QStringLiteral("ERROR | 无法读取版本号"),
                                       QStringLiteral("ERROR | 下载失败, 无法读取版本号, "
                                                      "详情请查看日志文件 ✨")}));
    QCOMPARE(tipTitles(), (QStringList{"下载启动成功", "下载失败"}));
    // The folder step never ran: the program-folder default would otherwise have created
    // "Downloads".
    QVERIFY(!QFileInfo::exists("Downloads"));
    QCOMPARE(m_server->requestCount(), 0);
}

void DownloadsTest::absentTechniqueMakesTheFolderButNoRequest()
{
    m_server->route(assetTarget, FakeResponse::bytes("asset"));
    buildPage();
    // An absent technique is reported, but only after the folder step, which already made the
    // desktop folder under the redirected home.
    store("download_manner", unknownText());
    store("download", QStringLiteral("[桌面/Downloads]"));

    QVERIFY(clickAndWait(*m_page, m_page->controls().download_button));

    QCOMPARE(pageLines(), (QStringList{startLine, QStringLiteral("ERROR | 下载方式设置不正确"),
                                       failureTipLine}));
    QVERIFY(QFileInfo(m_dir->filePath("home/Desktop/Downloads")).isDir());
    QCOMPARE(m_server->requestCount(), 0);
}

void DownloadsTest::unknownTechniqueFallsBackToAsyncChunked()
{
    m_server->route(assetTarget, FakeResponse::bytes("asset"));
    buildPage();
    // A label no longer in the list falls back to the async technique with a warning and its own
    // tip, and the download still completes.
    store("download_manner", QStringLiteral("多线程(旧)"));
    const QString async = mannerLabel(Technique::AsyncChunked);

    QVERIFY(clickAndWait(*m_page, m_page->controls().download_button));

    QCOMPARE(pageLines(),
             (QStringList{startLine,
                          QStringLiteral("WARNING | 未知下载方式：多线程(旧) 回退到 ") + async,
                          QStringLiteral("ERROR | 下载方式未知, 回退到 ") + async +
                              QStringLiteral(", 详情请查看日志文件 ✨"),
                          QStringLiteral("INFO | 下载已完成: ") + directUrl(), completionTipLine}));
    QCOMPARE(tipTitles(), (QStringList{"下载启动成功", "下载方式未知", "下载完成"}));
    QVERIFY(m_log->lines()[3].contains(":async_download:"));
}

void DownloadsTest::unsafeAssetNameWritesNothing_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("reason");
    QTest::newRow("traversal") << "../x"
                               << "\"../x\" contains a path separator";
    QTest::newRow("backslash") << "a\\b"
                               << "\"a\\b\" contains a path separator";
    QTest::newRow("device") << "CON"
                            << "\"CON\" is a reserved device name";
    // The name carries U+202E, a right-to-left override, so its visible order differs from its
    // bytes.
    QTest::newRow("right-to-left override")
        << QStringLiteral("Setup\u202Egpj.exe")
        << "the file name contains an invisible formatting character (U+202E)";
}

void DownloadsTest::unsafeAssetNameWritesNothing()
{
    QFETCH(QString, name);
    QFETCH(QString, reason);
    // A hostile server's release lists it: it passes as a file of the release.
    buildPage(R"([{"tag_name":"v1.0","assets":[{"name":)" +
              QByteArray::fromStdString(Json(toStd(name)).dump()) + "}]}]");
    store("download_version_name", name);

    QVERIFY(clickAndWait(*m_page, m_page->controls().download_button));

    QCOMPARE(pageLines(),
             (QStringList{startLine,
                          QStringLiteral("ERROR | 下载失败: not a plain file name: ") + reason,
                          failureTipLine}));
    // Each unsafe name is refused before any request and before anything is written.
    QCOMPARE(m_server->requestCount(), 0);
    // entryList on a folder that does not exist is empty too, so this holds whether or not the
    // folder step created "Downloads".
    QVERIFY(QDir("Downloads")
                .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)
                .isEmpty());
    // "../x" taken relative to "Downloads" would land at "x" in the working directory; nothing may
    // appear there.
    QVERIFY(!QFileInfo::exists("x"));
}

void DownloadsTest::cachedSizeAndDigestAreChecked_data()
{
    QTest::addColumn<QByteArray>("assetExtra");
    QTest::addColumn<QString>("error");

    const QByteArray body = payload();
    // The good digest is SHA-256 of the payload in hex; the bad one is the digest of "x".
    const QByteArray good = QCryptographicHash::hash(body, QCryptographicHash::Sha256).toHex();
    const QByteArray bad = QCryptographicHash::hash("x", QCryptographicHash::Sha256).toHex();
    const QByteArray size = QByteArray::number(body.size());
    QTest::newRow("both match") << QByteArray(R"(,"size":)" + size + R"(,"digest":"sha256:)" +
                                              good + '"')
                                << QString();
    QTest::newRow("digest differs")
        << QByteArray(R"(,"size":)" + size + R"(,"digest":"sha256:)" + bad + '"')
        << QStringLiteral("SHA-256 mismatch: expected %1, got %2").arg(QString(bad), QString(good));
    // A listed size of 7 is contradicted by an answer that announces 50 000 bytes.
    QTest::newRow("size differs")
        << QByteArray(R"(,"size":7)")
        << QStringLiteral("the answer announces %1 bytes, more than the 7 bytes of the release")
               .arg(body.size());
    // Listing 60 000 while 50 000 arrive fails the length check once the body ends.
    QTest::newRow("shorter than listed")
        << QByteArray(R"(,"size":60000)")
        << QStringLiteral("size mismatch: expected 60000 bytes, got %1 bytes").arg(body.size());
}

void DownloadsTest::cachedSizeAndDigestAreChecked()
{
    QFETCH(QByteArray, assetExtra);
    QFETCH(QString, error);
    // Every source sends the same file.
    for (const QByteArray &target : sourceTargets())
        m_server->route(target, FakeResponse::bytes(payload()));
    buildPage(releaseCache(assetExtra));
    // Uses the blocking stream technique, which, as in the outcome rows, tries the sources one
    // after another.
    store("download_manner", mannerLabel(Technique::BlockingStream));

    QVERIFY(clickAndWait(*m_page, m_page->controls().download_button));

    const QStringList lines = pageLines();
    if (error.isEmpty()) {
        QCOMPARE(lines.value(2), completionTipLine);
        QCOMPARE(WorkingDirectory::readFile("Downloads/kv.zip"), payload());
    } else {
        // A file that is not the release's may be another source's fault: each is tried.
        QCOMPARE(lines.value(1), QStringLiteral("WARNING | 下载源 github 下载失败: %1, 改用 "
                                                "github(ghfast)")
                                     .arg(error));
        QVERIFY2(lines.contains(QStringLiteral("ERROR | 下载失败: ") + error),
                 qPrintable(lines.join('\n')));
        // A file that fails its check is not kept, and no partial is left beside it.
        QVERIFY(QDir("Downloads").entryList(QDir::Files | QDir::Hidden).isEmpty());
    }
}

void DownloadsTest::openFolderCreatesAndShowsIt_data()
{
    QTest::addColumn<QString>("location");
    QTest::addColumn<bool>("existsBefore");
    QTest::newRow("program folder, new") << "[软件根目录/Downloads]" << false;
    QTest::newRow("program folder, existing") << "[软件根目录/Downloads]" << true;
    QTest::newRow("home, new") << "C:/Users/[自动获取]/Downloads" << false;
}

void DownloadsTest::openFolderCreatesAndShowsIt()
{
    QFETCH(QString, location);
    QFETCH(bool, existsBefore);
    buildPage();
    store("download", location);
    // Resolves the same folder the page will use, so the test can create it beforehand or check it
    // afterwards.
    const QString folder = resolveDownloadFolder(location).path;
    if (existsBefore)
        QVERIFY(QDir().mkpath(folder));

    // The click is handled synchronously, so the checks follow with no wait.
    m_page->controls().open_download_folder_button->click();

    // The folder exists after the click whether or not it did before, and the fake opener received
    // exactly that path.
    QVERIFY(QFileInfo(folder).isDir());
    QCOMPARE(m_opened, QStringList{folder});
    QCOMPARE(pageLines(),
             (QStringList{QStringLiteral("INFO | 打开下载路径成功"),
                          QStringLiteral("INFO | 打开下载目录成功, 请到下载目录查看 ✨")}));
    const QList<TipFacts> shown = tips();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0].title, QStringLiteral("打开下载目录成功"));
    QCOMPARE(shown[0].severity, fluent::Severity::Success);
    QCOMPARE(shown[0].target,
             static_cast<QWidget *>(m_page->controls().open_download_folder_button));
}

void DownloadsTest::openFolderReportsFailures_data()
{
    QTest::addColumn<QString>("scenario");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<int>("failedTips");

    // The fake opener returns false, so the folder exists but could not be shown.
    QTest::newRow("shell refuses")
        << "shell refuses"
        << QStringList{"ERROR | 打开下载路径失败: Downloads: the file manager could not open it"}
        << 1;
    // A folder that cannot be made is reported once.
    QTest::newRow("file in the way")
        << "file in the way" << QStringList{"ERROR | 打开下载路径失败: Downloads: "} << 1;
    // Runs during row setup; when no drive is absent the label is empty and the test itself skips
    // this row.
    const QString drive = absentDriveLabel();
    const QString line = QStringLiteral("ERROR | 下载路径不存在: %1: drive %2 does not exist")
                             .arg(drive, drive.left(2));
    QTest::newRow("missing drive") << "missing drive" << QStringList{line} << 1;
}

void DownloadsTest::openFolderReportsFailures()
{
    QFETCH(QString, scenario);
    QFETCH(QStringList, lines);
    QFETCH(int, failedTips);
    buildPage();
    if (scenario == "shell refuses")
        m_openerSucceeds = false;
    if (scenario == "file in the way")
        WorkingDirectory::writeFile("Downloads", "not a folder");
    if (scenario == "missing drive") {
        if (absentDriveLabel().isEmpty())
            QSKIP("every letter from D: to Z: names a drive here");
        store("download", absentDriveLabel());
    }

    m_page->controls().open_download_folder_button->click();

    // Causes from the system are worded by the system: compare up to them.
    const QStringList actual = pageLines();
    QCOMPARE(actual.size(), lines.size());
    for (int i = 0; i < lines.size(); ++i)
        QVERIFY2(actual[i].startsWith(lines[i]), qPrintable(actual[i]));
    // The opener is called only in the refusing case; the other cases stop before any folder is
    // shown.
    QCOMPARE(m_opened.size(), scenario == "shell refuses" ? 1 : 0);
    const QList<TipFacts> shown = tips();
    // A single failure tip, on the open-folder button, whatever the cause.
    QCOMPARE(shown.size(), failedTips);
    for (const TipFacts &tip : shown) {
        QCOMPARE(tip.title, QStringLiteral("打开下载目录失败"));
        QCOMPARE(tip.target,
                 static_cast<QWidget *>(m_page->controls().open_download_folder_button));
    }
}

#ifdef Q_OS_WIN
void DownloadsTest::driveLabelsAreTheRootsOfRealDrives_data()
{
    QTest::addColumn<QString>("label");
    QTest::addColumn<bool>("present");
    // Upper-case letters of the drives that exist, as in absentDriveLabel().
    QStringList letters;
    for (const QFileInfo &drive : QDir::drives())
        letters << drive.absolutePath().left(1).toUpper();
    // One row per drive-kind location, marked present when its letter names a real drive.
    for (const DownloadLocation &location : downloadLocations()) {
        if (location.kind == LocationKind::Drive)
            QTest::newRow(qPrintable(location.label))
                << location.label << letters.contains(location.label.left(1));
    }
}

void DownloadsTest::driveLabelsAreTheRootsOfRealDrives()
{
    QFETCH(QString, label);
    QFETCH(bool, present);
    const DownloadFolder folder = resolveDownloadFolder(label);
    // The resolved path is the label unchanged, and driveMissing mirrors whether the drive is
    // there.
    QCOMPARE(folder.path, label);
    QCOMPARE(folder.driveMissing, !present);
    if (present) {
        // At the drive's root, whatever the working directory on that drive.
        QVERIFY(QFileInfo(label.left(3)).isRoot());
        // The label resolves to an absolute path at the drive's root, never relative to that
        // drive's current directory.
        QCOMPARE(QFileInfo(folder.path).absoluteFilePath(), label);
        return;
    }
    // For a missing drive, creating the folder fails with the Missing problem and names the drive,
    // for example "drive Y: does not exist".
    const FolderCreation created = createDownloadFolder(folder);
    QCOMPARE(created.problem, FolderProblem::Missing);
    QCOMPARE(created.description,
             QStringLiteral("%1: drive %2 does not exist").arg(label, label.left(2)));
}

void DownloadsTest::shellOpenActionGetsTheFolder()
{
    // With no fake opener installed, the page opens the folder through the real shell.
    setFolderOpener(nullptr);
    buildPage();
    const QString folder = QDir::toNativeSeparators(m_dir->filePath("Downloads"));
    // Snapshots the running child processes, so that only those started by the click are found and
    // ended.
    const korvane::test::ChildProcesses children;

    m_page->controls().open_download_folder_button->click();

    QCOMPARE(pageLines().value(0), QStringLiteral("INFO | 打开下载路径成功"));
    // Wine's shell starts its file manager on the folder (ended here, so no window stays);
    // Windows may hand the folder to the Explorer that runs already.
    QStringList started;
    QElapsedTimer waited;
    waited.start();
    // Polls every 50 ms for up to 5 s, because the shell may start its file manager after the
    // click has returned.
    while (started.isEmpty() && waited.elapsed() < 5000) {
        QTest::qWait(50);
        started = children.endNewOnes();
    }
    if (started.isEmpty())
        QSKIP("the shell handed the folder to a file manager that was running already");
    QCOMPARE(started.size(), 1);
    // Exactly one process started, and its command line ends with the folder in native form,
    // quoted.
    QVERIFY2(started[0].endsWith(" \"" + folder + '"'), qPrintable(started[0]));
}
#endif

// Creates the application the widgets need and runs every slot of DownloadsTest. The .moc include
// supplies the meta-object code for a Q_OBJECT class defined in this file.
QTEST_MAIN(DownloadsTest)
#include "tst_downloads.moc"
