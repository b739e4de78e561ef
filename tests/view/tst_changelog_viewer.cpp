// The release-notes window: what it shows for the stored tag and the cache, when it does
// not open, how it closes, and which links leave it.

#include "app/common/catalogue.h"
#include "app/common/settings_store.h"
#include "app/view/changelog_viewer.h"
#include "app/view/program_font.h"
#include "app/view/software_page.h"
#include "kit/buttons.h"
#include "kit/teaching_tip.h"
#include "kit/theme.h"
#include "tests/support/catalogue_fixture.h"
#include "tests/support/working_dir.h"

#include <QApplication>
#include <QDesktopServices>
#include <QPointer>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextList>
#include <QVBoxLayout>
#include <QtTest>

#include <memory>

using namespace korvane;
using korvane::test::entry;
using korvane::test::LogCapture;
using korvane::test::WorkingDirectory;

namespace {

// Writes the version choice straight into the settings file under the entry's section, the same
// key the viewer's title and lookup follow.
void storeTag(const QString &tag)
{
    modify_setting(settingsPath(), entry().software_name_download_second,
                   QStringLiteral("download_version"), toStd(tag));
}

void writeCache(const QByteArray &bytes)
{
    // Writes the release cache where the entry keeps it, creating parent folders.
    WorkingDirectory::writeFile(entry().releaseCachePath(), bytes);
}

// A one-release cache whose notes are the given Markdown.
QByteArray cacheWithNotes(const QString &markdown)
{
    // Always tagged v1.0, so tests pair it with storeTag("v1.0").
    Json release = Json::object();
    release["tag_name"] = "v1.0";
    release["body"] = toStd(markdown);
    return formatJson(Json::array({release}));
}

// The viewer has no parent, so it can only be found among the top-level widgets, by its object
// name.
QList<QWidget *> viewers()
{
    QList<QWidget *> out;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == QLatin1String("ChangelogViewer"))
            out << widget;
    }
    return out;
}

// Walks every block and fragment, puts a cursor in the middle of the first fragment linking to
// href and returns the centre of its rectangle in viewport coordinates, where mouse clicks land.
// (-1, -1) means no such link, which callers check through x().
QPoint anchorPoint(CustomTextBrowser *browser, const QString &href)
{
    QTextDocument *document = browser->document();
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (fragment.charFormat().anchorHref() != href)
                continue;
            QTextCursor cursor(document);
            cursor.setPosition(fragment.position() + fragment.length() / 2);
            return browser->cursorRect(cursor).center();
        }
    }
    return QPoint(-1, -1);
}

} // namespace

// Stands in for the system's browser and file handlers.
class LinkRecorder : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    // Invoked by name: setUrlHandler is given "open", so it must stay a slot of that name.
    void open(const QUrl &url) { opened << url; }
};

class ChangelogViewerTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The program registers its font once a process: from here on every page has it.
        const WorkingDirectory dir;
        // The font is copied into the temporary directory while it is current; once
        // load_custom_font() has registered it, the directory may go.
        m_family = WorkingDirectory::installProgramFont();
        QVERIFY2(!m_family.isEmpty(), "DejaVu Serif is missing: scripts/install-deps installs it");
        QCOMPARE(load_custom_font(), m_family);
    }
    void init();
    void cleanup();

    void readmeButtonCarriesItsTextsAndSizes();
    void firstClickShowsTheStoredTagsNotesInAFixedTopWindow();
    void notesComeFromTheFirstReleaseWithTheStoredTag_data();
    void notesComeFromTheFirstReleaseWithTheStoredTag();
    void unknownTagShowsTheErrorTipAndNoWindow();
    void unusableCacheLogsTheErrorAndShowsNoWindow_data();
    void unusableCacheLogsTheErrorAndShowsNoWindow();
    void everyClickOpensAnIndependentWindow();
    void windowComesToTheFrontWithTheKeyboardInTheNotes();
    void linksTakeTheColourOfTheTheme();
    void escapeClosesTheWindowOnlyFromTheText();
    void onlyWebLinksLeaveTheViewer();
    void notesNeverLoadImages();
    void longWordWrapsInsideTheWindow();
    void notesOpenInBoundedTime_data();
    void notesOpenInBoundedTime();

private:
    QWidget *openViewer()
    {
        // Compares the top-level widgets before and after the click. The click has to open the
        // window synchronously, and nullptr means it opened none, which the error tests rely on.
        const auto before = viewers();
        m_page->controls().readme_button->click();
        const auto after = viewers();
        for (QWidget *widget : after) {
            if (!before.contains(widget))
                return widget;
        }
        return nullptr;
    }

    std::unique_ptr<WorkingDirectory> m_dir;
    std::unique_ptr<LogCapture> m_log;
    std::unique_ptr<SoftwarePage> m_page;
    QString m_family;
};

void ChangelogViewerTest::init()
{
    // The directory comes first so that the log and the settings go into it, and the log is open
    // before the page is built. Clearing afterwards hides the page's start-up lines, so each test
    // sees only its own.
    m_dir = std::make_unique<WorkingDirectory>();
    m_log = std::make_unique<LogCapture>();
    m_page = std::make_unique<SoftwarePage>(entry(), nullptr);
    m_log->clear();
}

void ChangelogViewerTest::cleanup()
{
    // Open viewers belong to no parent, so they are deleted here explicitly. The directory goes
    // last, after everything that writes relative paths, so the previous current directory returns
    // only then.
    qDeleteAll(viewers());
    m_page.reset();
    m_log.reset();
    m_dir.reset();
}

void ChangelogViewerTest::readmeButtonCarriesItsTextsAndSizes()
{
    QPushButton *button = m_page->controls().readme_button;
    // A plain push button, not the kit's primary style that the confirm button in the viewer uses.
    QVERIFY(!qobject_cast<fluent::PrimaryPushButton *>(button));
    QCOMPARE(button->text(), QStringLiteral("查看当前选择版本的更新日志"));
    QCOMPARE(button->objectName(), QStringLiteral("downloadButton"));
    QCOMPARE(button->minimumWidth(), 150);
    QCOMPARE(button->toolTip(), QStringLiteral("点击即可查看当前选择版本的 更新日志 ✨"));
    QCOMPARE(button->toolTipDuration(), 1500);
    QCOMPARE(button->font().family(), m_family);
    QCOMPARE(button->font().pointSize(), 14);
}

void ChangelogViewerTest::firstClickShowsTheStoredTagsNotesInAFixedTopWindow()
{
    // The body uses CRLF line ends as GitHub sends them; the Markdown must still give a heading, a
    // list and a link.
    writeCache(R"json([{"tag_name": "v2.0",
        "body": "## 新功能\r\n\r\n- 第一项\r\n- 第二项\r\n\r\n详见 [说明](https://example.org/notes)"},
        {"tag_name": "v1.0", "body": "old"}])json");
    // With a cache present, the start defaults take the tag of its first release, v2.0, as the
    // stored choice.
    write_start_defaults(entry());
    m_log->clear();

    QWidget *viewer = openViewer();
    QVERIFY(viewer);
    QVERIFY(viewer->isVisible());
    QCOMPARE(viewer->windowTitle(), QStringLiteral("ClassIsland v2.0 更新日志"));
    // Size, minimum and maximum are all 800x600, so the window cannot be resized.
    QCOMPARE(viewer->size(), QSize(800, 600));
    QCOMPARE(viewer->minimumSize(), QSize(800, 600));
    QCOMPARE(viewer->maximumSize(), QSize(800, 600));
    QVERIFY(viewer->windowFlags() & Qt::WindowStaysOnTopHint);
    QVERIFY(viewer->isWindow());
    QCOMPARE(viewer->parentWidget(), nullptr);
    QCOMPARE(viewer->windowModality(), Qt::NonModal);
    QVERIFY(viewer->testAttribute(Qt::WA_DeleteOnClose));

    auto *browser = viewer->findChild<CustomTextBrowser *>();
    QVERIFY(browser);
    QCOMPARE(browser->parent_window, viewer);
    QVERIFY(browser->isReadOnly());
    QCOMPARE(browser->font().pointSize(), 11);
    // The notes use the application's default family, not the program font that the buttons carry.
    QCOMPARE(browser->font().family(), QFont().family());
    QCOMPARE(browser->document()->defaultFont().pointSize(), 11); // what the notes are drawn in
    const QTextOption option = browser->document()->defaultTextOption();
    QCOMPARE(option.wrapMode(), QTextOption::WrapAtWordBoundaryOrAnywhere);
    QCOMPARE(option.alignment(), Qt::AlignLeft);

    // Rendered as Markdown: a heading, a list of two items and a link.
    bool heading = false;
    int listItems = 0;
    for (QTextBlock block = browser->document()->begin(); block.isValid(); block = block.next()) {
        // "## " in the body must become a level-2 heading rather than literal text.
        heading |= block.blockFormat().headingLevel() == 2 && block.text() == "新功能";
        listItems += block.textList() ? 1 : 0;
    }
    QVERIFY(heading);
    QCOMPARE(listItems, 2);
    QVERIFY(anchorPoint(browser, QStringLiteral("https://example.org/notes")).x() >= 0);

    auto *confirm = viewer->findChild<fluent::PrimaryPushButton *>();
    QVERIFY(confirm);
    QCOMPARE(confirm->text(), QStringLiteral("看完馁 ( ￣▽￣) "));
    // Counted in UTF-16 units, this pins the spaces inside and after the text along with the
    // full-width characters.
    QCOMPARE(confirm->text().size(), 11);
    auto *layout = qobject_cast<QVBoxLayout *>(viewer->layout());
    QVERIFY(layout);
    QCOMPARE(layout->count(), 2);
    QCOMPARE(layout->itemAt(0)->widget(), browser);
    QCOMPARE(layout->itemAt(1)->widget(), confirm);

    QCOMPARE(m_log->entries(), (QStringList{QStringLiteral("INFO | 显示更新日志"),
                                            QStringLiteral("INFO | 当前选择的版本为 v2.0 的 "
                                                           "ClassIsland 更新日志")}));
    // Raw lines keep their source location, which must name the function that shows the dialog.
    for (const QString &line : m_log->lines())
        QVERIFY2(line.contains(QStringLiteral("app.view.readme_current:show_readme_dialog:")),
                 qPrintable(line));

    // The confirm button closes and destroys the window.
    const QPointer<QWidget> guard(viewer);
    QTest::mouseClick(confirm, Qt::LeftButton);
    // The window is destroyed later, through the event loop, so the check is retried until the
    // guard goes null.
    QTRY_VERIFY(guard.isNull());
}

void ChangelogViewerTest::notesComeFromTheFirstReleaseWithTheStoredTag_data()
{
    // An empty cache value means no file is written at all, so "cache deleted after the choice"
    // finds nothing on disk.
    QTest::addColumn<QByteArray>("cache"); // empty: no file
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("matched");

    // With two releases tagged v1 the first one wins, so "first" is shown, not "second".
    QTest::newRow("duplicate tags")
        << QByteArray(R"([{"tag_name": "v0"}, {"tag_name": "v1", "body": "first"},
                          {"tag_name": "v1", "body": "second"}])")
        << QStringLiteral("first") << true;
    // A null body counts as a match but shows empty text, while a missing body shows "Unknown".
    // Both log the second info line.
    QTest::newRow("body null") << QByteArray(R"([{"tag_name": "v1", "body": null}])") << QString()
                               << true;
    QTest::newRow("no body member")
        << QByteArray(R"([{"tag_name": "v1"}])") << QStringLiteral("Unknown") << true;
    // Unmatched cases still open a window with "Unknown", but only the first info line is logged.
    QTest::newRow("cache deleted after the choice")
        << QByteArray() << QStringLiteral("Unknown") << false;
    QTest::newRow("no release carries the tag")
        << QByteArray(R"([{"tag_name": "v2", "body": "other"}])") << QStringLiteral("Unknown")
        << false;
    QTest::newRow("cache not an array")
        << QByteArray(R"({"tag_name": "v1", "body": "x"})") << QStringLiteral("Unknown") << false;
    QTest::newRow("cache not json") << QByteArray("[{") << QStringLiteral("Unknown") << false;
}

void ChangelogViewerTest::notesComeFromTheFirstReleaseWithTheStoredTag()
{
    QFETCH(QByteArray, cache);
    QFETCH(QString, text);
    QFETCH(bool, matched);

    // The tag is stored directly, so it stays v1 even when the cache is missing or broken.
    storeTag(QStringLiteral("v1"));
    if (!cache.isEmpty())
        writeCache(cache);

    QWidget *viewer = openViewer();
    QVERIFY(viewer);
    QCOMPARE(viewer->windowTitle(), QStringLiteral("ClassIsland v1 更新日志"));
    QCOMPARE(viewer->findChild<CustomTextBrowser *>()->toPlainText(), text);
    QStringList expected{QStringLiteral("INFO | 显示更新日志")};
    if (matched)
        expected << QStringLiteral("INFO | 当前选择的版本为 v1 的 ClassIsland 更新日志");
    QCOMPARE(m_log->entries(), expected);
}

void ChangelogViewerTest::unknownTagShowsTheErrorTipAndNoWindow()
{
    write_start_defaults(entry()); // no cache: the stored tag is "Unknown"
    m_log->clear();

    m_page->controls().readme_button->click();

    // The error path opens no window; a single error tip pointing at the readme button explains
    // instead.
    QCOMPARE(viewers(), QList<QWidget *>());
    const auto tips = m_page->findChildren<fluent::TeachingTip *>();
    QCOMPARE(tips.size(), 1);
    QCOMPARE(tips.first()->severity(), fluent::Severity::Error);
    QCOMPARE(tips.first()->title(), QStringLiteral("获取版本号失败"));
    QCOMPARE(
        tips.first()->content(),
        QStringLiteral("无法获取 ClassIsland 更新日志, 请 刷新软件版本, 详情请查看日志文件 ✨"));
    QCOMPARE(tips.first()->duration(), 2000);
    QCOMPARE(tips.first()->target(), static_cast<QWidget *>(m_page->controls().readme_button));
    QCOMPARE(m_log->entries(),
             (QStringList{QStringLiteral("INFO | 显示更新日志"),
                          QStringLiteral("ERROR | 下载失败, 无法读取 ClassIsland 版本号, "
                                         "详情请查看日志文件 ✨")}));
}

void ChangelogViewerTest::unusableCacheLogsTheErrorAndShowsNoWindow_data()
{
    QTest::addColumn<QByteArray>("cache");

    // The stray string sits before the v1 release, so the lookup reaches a non-object before it
    // can match.
    QTest::newRow("release that is not an object")
        << QByteArray(R"([{"tag_name": "v0"}, "stray", {"tag_name": "v1", "body": "x"}])");
    QTest::newRow("body is a number") << QByteArray(R"([{"tag_name": "v1", "body": 5}])");
    QTest::newRow("body is an object") << QByteArray(R"([{"tag_name": "v1", "body": {}}])");
}

void ChangelogViewerTest::unusableCacheLogsTheErrorAndShowsNoWindow()
{
    QFETCH(QByteArray, cache);
    storeTag(QStringLiteral("v1"));
    writeCache(cache);
    // The widget count taken here must come back unchanged, so nothing built for the window may be
    // left behind.
    const int widgetsBefore = QApplication::allWidgets().size();

    m_page->controls().readme_button->click();

    QCOMPARE(viewers(), QList<QWidget *>());
    // Nothing of the window is left behind.
    QCOMPARE(QApplication::allWidgets().size(), widgetsBefore);
    QVERIFY(m_page->findChildren<fluent::TeachingTip *>().isEmpty());
    const QStringList lines = m_log->entries();
    QVERIFY2(lines.last().startsWith(QStringLiteral("ERROR | 显示更新日志时发生错误: ")),
             qPrintable(lines.last()));
    // The error line has to carry some detail after its fixed prefix.
    QVERIFY(lines.last().size() > QStringLiteral("ERROR | 显示更新日志时发生错误: ").size());
}

void ChangelogViewerTest::everyClickOpensAnIndependentWindow()
{
    writeCache(cacheWithNotes(QStringLiteral("notes")));
    storeTag(QStringLiteral("v1.0"));

    QPointer<QWidget> first = openViewer();
    QPointer<QWidget> second = openViewer();
    QVERIFY(first && second && first != second);

    // Closing the first window must leave the second open and visible: the windows share no state
    // that ties their lifetimes.
    first->findChild<fluent::PrimaryPushButton *>()->click();
    QTRY_VERIFY(first.isNull());
    QVERIFY(second);
    QVERIFY(second->isVisible());
}

void ChangelogViewerTest::windowComesToTheFrontWithTheKeyboardInTheNotes()
{
    writeCache(R"json([{"tag_name": "v2.0",
        "body": "先看 [说明](https://example.org/notes), 再看 [问题](https://example.org/issues)"}])json");
    write_start_defaults(entry());

    QWidget *viewer = openViewer();

    QVERIFY(QTest::qWaitForWindowActive(viewer));
    auto *browser = viewer->findChild<CustomTextBrowser *>();
    // The text browser, not the confirm button, holds the keyboard focus when the window opens.
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(browser));
    // Tab walks the links; a screen reader hears the one reached.
    QTest::keyClick(browser, Qt::Key_Tab);
    // Each Tab moves to the next link in document order and updates the accessible description
    // with its text and address.
    QCOMPARE(browser->accessibleDescription(),
             QStringLiteral("链接: 说明 (https://example.org/notes)"));
    QTest::keyClick(browser, Qt::Key_Tab);
    QCOMPARE(browser->accessibleDescription(),
             QStringLiteral("链接: 问题 (https://example.org/issues)"));
}

void ChangelogViewerTest::linksTakeTheColourOfTheTheme()
{
    writeCache(R"json([{"tag_name": "v2.0", "body": "[说明](https://example.org/notes)"}])json");
    write_start_defaults(entry());
    fluent::setTheme(fluent::Theme::Light);
    QWidget *viewer = openViewer();
    auto *browser = viewer->findChild<CustomTextBrowser *>();
    // Returns the foreground of the first link fragment, or an invalid colour when there is no
    // link.
    const auto linkColour = [browser] {
        for (QTextBlock block = browser->document()->begin(); block.isValid();
             block = block.next()) {
            for (auto it = block.begin(); !it.atEnd(); ++it) {
                if (it.fragment().charFormat().isAnchor())
                    return it.fragment().charFormat().foreground().color();
            }
        }
        return QColor();
    };
    // In the light theme a link is drawn in the palette's Link colour.
    QCOMPARE(linkColour(), QApplication::palette().color(QPalette::Link));

    fluent::setTheme(fluent::Theme::Dark);
    const QColor dark = QApplication::palette().color(QPalette::Link);
    const QColor shown = linkColour();
    // The light theme is restored before the comparison, because a failing QCOMPARE returns at
    // once and would leave later tests in the dark theme.
    fluent::setTheme(fluent::Theme::Light);

    // The window was already open, so its links must follow the switch to the dark palette.
    QCOMPARE(shown, dark);
}

void ChangelogViewerTest::escapeClosesTheWindowOnlyFromTheText()
{
    writeCache(cacheWithNotes(QStringLiteral("notes")));
    storeTag(QStringLiteral("v1.0"));

    QPointer<QWidget> viewer = openViewer();
    QVERIFY(QTest::qWaitForWindowActive(viewer));
    auto *browser = viewer->findChild<CustomTextBrowser *>();
    QCOMPARE(QApplication::focusWidget(), browser);
    // Escape while the text has focus closes and destroys the window.
    QTest::keyClick(browser, Qt::Key_Escape);
    QTRY_VERIFY(viewer.isNull());

    QPointer<QWidget> other = openViewer();
    auto *confirm = other->findChild<fluent::PrimaryPushButton *>();
    confirm->setFocus();
    QTest::keyClick(confirm, Qt::Key_Escape);
    // Runs pending deferred deletions, so a close that Escape on the button had queued would
    // already have destroyed the window.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(other);
    QVERIFY(other->isVisible());

    // Other keys keep their usual meaning in the text.
    browser = other->findChild<CustomTextBrowser *>();
    // Ctrl+A still selects all the text, so only Escape is intercepted in the browser.
    QTest::keyClick(browser, Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(browser->textCursor().selectedText(), QStringLiteral("notes"));
    QVERIFY(other);
}

void ChangelogViewerTest::onlyWebLinksLeaveTheViewer()
{
    LinkRecorder recorder;
    // The empty scheme catches the relative link "other-notes.md". Any link handed to
    // QDesktopServices is recorded instead of opening a real program.
    const QStringList schemes{"http", "https", "file", "smb", "ms-settings", ""};
    for (const QString &scheme : schemes)
        QDesktopServices::setUrlHandler(scheme, &recorder, "open");

    writeCache(cacheWithNotes(QStringLiteral("[a](https://example.org/a)\n\n"
                                             "[b](http://example.org/b)\n\n"
                                             "[c](file:///etc/hosts)\n\n"
                                             "[d](smb://server/share/x.exe)\n\n"
                                             "[e](ms-settings:windowsupdate)\n\n"
                                             "[f](other-notes.md)")));
    storeTag(QStringLiteral("v1.0"));
    QPointer<QWidget> viewer = openViewer();
    // Exposed, so the text is laid out and anchorPoint() gives points that hit the links.
    QVERIFY(QTest::qWaitForWindowExposed(viewer));
    auto *browser = viewer->findChild<CustomTextBrowser *>();
    const QString before = browser->toHtml();

    for (const char *href :
         {"https://example.org/a", "http://example.org/b", "file:///etc/hosts",
          "smb://server/share/x.exe", "ms-settings:windowsupdate", "other-notes.md"}) {
        const QPoint point = anchorPoint(browser, QString::fromLatin1(href));
        QVERIFY2(point.x() >= 0, href);
        QTest::mouseClick(browser->viewport(), Qt::LeftButton, Qt::NoModifier, point);
    }

    // Handlers are removed before the checks, so a failure leaves none installed for later tests.
    for (const QString &scheme : schemes)
        QDesktopServices::unsetUrlHandler(scheme);
    // Only the http and https links reach the system handler; file, smb, settings and relative
    // links do not.
    QCOMPARE(recorder.opened,
             (QList<QUrl>{QUrl("https://example.org/a"), QUrl("http://example.org/b")}));
    QVERIFY(viewer);
    QVERIFY(viewer->isVisible());
    // The browser must not navigate: the document is unchanged and no source was set.
    QCOMPARE(browser->toHtml(), before);
    QVERIFY(browser->source().isEmpty());
}

void ChangelogViewerTest::notesNeverLoadImages()
{
    QImage picture(4, 4, QImage::Format_RGB32);
    picture.fill(Qt::red);
    // Saved inside the working directory, so the relative "pic.png" in the notes resolves to a
    // real file.
    QVERIFY(picture.save(m_dir->filePath("pic.png")));
    const QUrl local = QUrl::fromLocalFile(m_dir->filePath("pic.png"));

    writeCache(
        cacheWithNotes(QStringLiteral("![a](pic.png) ![b](%1) ![c](https://example.org/c.png)")
                           .arg(local.toString())));
    storeTag(QStringLiteral("v1.0"));
    QWidget *viewer = openViewer();
    QVERIFY(QTest::qWaitForWindowExposed(viewer));
    auto *browser = viewer->findChild<CustomTextBrowser *>();

    // A stock text browser reads the local file; ours reads nothing.
    QTextBrowser stock;
    // Shows that the file can be read by an ordinary QTextBrowser, so the refusals below come from
    // the viewer itself.
    QVERIFY(stock.loadResource(QTextDocument::ImageResource, local).isValid());
    for (const QUrl &url : {QUrl("pic.png"), local, QUrl("https://example.org/c.png")}) {
        QVERIFY(!browser->loadResource(QTextDocument::ImageResource, url).isValid());
        QVERIFY(!browser->document()->resource(QTextDocument::ImageResource, url).isValid());
    }
}

void ChangelogViewerTest::longWordWrapsInsideTheWindow()
{
    // A 600-character word and a 300-character URL tail, neither with a place to break.
    writeCache(cacheWithNotes(QStringLiteral("开头 ") + QString(600, QLatin1Char('w')) +
                              QStringLiteral(" https://example.org/") + QString(300, 'p')));
    storeTag(QStringLiteral("v1.0"));
    QWidget *viewer = openViewer();
    QVERIFY(QTest::qWaitForWindowExposed(viewer));
    auto *browser = viewer->findChild<CustomTextBrowser *>();

    QCOMPARE(viewer->width(), 800);
    QVERIFY(browser->document()->idealWidth() <= browser->viewport()->width());
    // The text wraps inside the viewport, so no horizontal scrolling is needed.
    QCOMPARE(browser->horizontalScrollBar()->maximum(), 0);
}

namespace {

QByteArray repeated(const QByteArray &piece, int times)
{
    QByteArray text;
    // Reserving piece.size() * times bytes up front avoids regrowing the buffer, which matters for
    // the multi-megabyte rows.
    text.reserve(piece.size() * times);
    for (int i = 0; i < times; ++i)
        text += piece;
    return text;
}

QByteArray ordinaryNotes(int size)
{
    QByteArray text;
    // Repeats a block shaped like real release notes (heading, list, bold, inline code, a link and
    // a fenced block) with a growing version number, then cuts the result to exactly size bytes.
    for (int i = 0; text.size() < size; ++i)
        text += "## v1." + QByteArray::number(i) +
                ".0 更新内容\n\n- 新增课表导入, 支持 **Excel** 与 `CSV` by @teacher in "
                "[#12](https://github.com/o/r/pull/12)\n- Fixed the timetable after sleep\n\n"
                "```\nwinget install ClassIsland\n```\n\n";
    return text.left(size);
}

// Each notice ends with one ✨, which the test counts to make sure each is shown once.
const QString cutLine = QStringLiteral("更新日志超过 1 MiB, 只显示了前 1 MiB ✨");
const QString plainLine =
    QStringLiteral("更新日志的 Markdown 结构过于复杂, 为避免窗口卡住, 以纯文本显示 ✨");

} // namespace

// Bodies that a server can send and that Qt takes minutes to lay out as Markdown: they are
// shown as plain text or cut, with a line that says so; lines of text without a place to
// break wrap anywhere. Ordinary notes of GitHub's full length stay Markdown.
void ChangelogViewerTest::notesOpenInBoundedTime_data()
{
    // lines lists the notices expected above the notes, in order; markdown tells whether the notes
    // are rendered; breakAnywhere whether wrapping may split words.
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QStringList>("lines"); // said above the notes
    QTest::addColumn<bool>("markdown");
    QTest::addColumn<bool>("breakAnywhere");

    // Rows of this kind hold pathological Markdown structure and are shown as plain text, with the
    // plain-text notice.
    QTest::newRow("*a x 2 500") << repeated("*a", 2500) << QStringList{plainLine} << false << false;
    QTest::newRow("*a x 5 000") << repeated("*a", 5000) << QStringList{plainLine} << false << false;
    QTest::newRow("62 000 nested list markers")
        << repeated("- ", 62000) + "x" << QStringList{plainLine} << false << false;
    QTest::newRow("list of 10 000 items")
        << repeated("- 修复了一个问题\n", 10000) << QStringList{plainLine} << false << false;
    QTest::newRow("table of 4 000 rows")
        << "|a|b|c|d|e|\n|-|-|-|-|-|\n" + repeated("|1|2|3|4|5|\n", 4000) << QStringList{plainLine}
        << false << false;
    QTest::newRow("1 000 small tables")
        << repeated("说明\n\n| a | b |\n|---|---|\n| 1 | 2 |\n\n", 1000) << QStringList{plainLine}
        << false << false;
    // 20 MB of ordinary notes is cut to 1 MiB but still rendered as Markdown.
    QTest::newRow("20 MB of notes")
        << ordinaryNotes(20 * 1000 * 1000) << QStringList{cutLine} << true << false;
    // Too large and too deeply structured at once: the cut notice comes first, then the plain-text
    // one.
    QTest::newRow("20 MB of list items") << repeated("- 修复了一个问题\n", 800000)
                                         << QStringList{cutLine, plainLine} << false << false;
    // 2 + 3n bytes: the 1 MiB mark falls on the last byte of a character.
    QTest::newRow("cut inside a character")
        << "xx" + repeated("更新日志", 100000) << QStringList{cutLine} << true << false;
    // A single unbreakable word needs no notice but switches the wrap mode to WrapAnywhere.
    QTest::newRow("one word of 125 000 characters")
        << QByteArray(125000, 'w') << QStringList() << true << true;
    // Ordinary notes of this length need no notice at all and keep word-boundary wrapping.
    QTest::newRow("ordinary notes of 125 000 characters")
        << ordinaryNotes(125000) << QStringList() << true << false;
}

void ChangelogViewerTest::notesOpenInBoundedTime()
{
    QFETCH(QByteArray, body);
    QFETCH(QStringList, lines);
    QFETCH(bool, markdown);
    QFETCH(bool, breakAnywhere);

    Json release = Json::object();
    release["tag_name"] = "v1.0";
    // Built directly rather than with cacheWithNotes(), because the body is bytes that may be many
    // megabytes long.
    release["body"] = body.toStdString();
    writeCache(formatJson(Json::array({release})));
    storeTag(QStringLiteral("v1.0"));

    QWidget *viewer = openViewer();
    QVERIFY(viewer);
    QTextDocument *document = viewer->findChild<CustomTextBrowser *>()->document();
    const QString shown = document->toPlainText();

    // The lines that say why come first, each once.
    QStringList said;
    bool heading = false;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        // The first non-empty blocks, as many as notices are expected, must be exactly those
        // notices.
        if (said.size() < lines.size() && !block.text().isEmpty())
            said << block.text();
        heading |= block.blockFormat().headingLevel() > 0;
    }
    QCOMPARE(said, lines);
    // The body itself contains no ✨, so the count shows that each notice appears only once.
    QCOMPARE(shown.count(QStringLiteral("✨")), lines.size());

    // Notices are separated from each other and from the notes by a blank line: two notices give
    // "cut\n\nplain\n\n".
    const QString head = lines.isEmpty() ? QString() : lines.join("\n\n") + "\n\n";
    const QString notes = QString::fromUtf8(body);
    if (lines.contains(cutLine)) {
        // 1 MiB of 3-byte characters is about 349 525 characters, so more than 300 000 shows that
        // most of the MiB is kept. The byte bound allows the notices on top, and the absence of a
        // replacement character shows the cut fell between characters.
        QVERIFY(shown.size() > 300000);
        QVERIFY(shown.toUtf8().size() <= 1024 * 1024 + head.toUtf8().size());
        QVERIFY(!shown.contains(QChar::ReplacementCharacter));
    }
    if (!markdown) {
        QVERIFY(shown.startsWith(head));
        // Plain text is the body verbatim after the notices: a prefix when it was cut, and of
        // equal length otherwise.
        QVERIFY(notes.startsWith(shown.mid(head.size())));
        if (!lines.contains(cutLine))
            QCOMPARE(shown.size() - head.size(), notes.size());
    } else {
        // Rendered: the headings of the notes are headings, not "##" text.
        QCOMPARE(heading, body.contains("## "));
        QVERIFY(!shown.contains(QStringLiteral("## ")));
    }
    QCOMPARE(document->defaultTextOption().wrapMode(),
             breakAnywhere ? QTextOption::WrapAnywhere : QTextOption::WrapAtWordBoundaryOrAnywhere);
    // Cutting or falling back to plain text logs nothing beyond the two usual info lines.
    QCOMPARE(m_log->entries(), (QStringList{QStringLiteral("INFO | 显示更新日志"),
                                            QStringLiteral("INFO | 当前选择的版本为 v1.0 的 "
                                                           "ClassIsland 更新日志")}));
}

// Creates a QApplication, which these widget tests need.
QTEST_MAIN(ChangelogViewerTest)
#include "tst_changelog_viewer.moc"
