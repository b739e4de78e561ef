#include "app/view/changelog_viewer.h"

#include "app/common/json.h"
#include "app/common/logging.h"
#include "app/common/paths.h"
#include "app/common/release_notes.h"
#include "app/view/software_page.h"
#include "kit/buttons.h"
#include "kit/screen_fit.h"
#include "kit/theme.h"

#include <QAbstractTextDocumentLayout>
#include <QAccessible>
#include <QDesktopServices>
#include <QFont>
#include <QIcon>
#include <QKeyEvent>
#include <QLoggingCategory>
#include <QPainter>
#include <QPointer>
#include <QScroller>
#include <QTextDocument>
#include <QTextObjectInterface>
#include <QTextOption>
#include <QUrl>
#include <QVBoxLayout>

#include <memory>

Q_LOGGING_CATEGORY(lcReadme, "app.view.readme_current")

namespace korvane {
namespace {

// QTextDocument falls back to reading local files itself when its owner gives nothing for
// a resource, so the notes get a document that loads nothing at all.
class NotesDocument : public QTextDocument
{
public:
    using QTextDocument::QTextDocument;

protected:
    QVariant loadResource(int type, const QUrl &name) override
    {
        Q_UNUSED(type)
        Q_UNUSED(name)
        return QVariant();
    }
};

// Qt's own image handler reads a picture straight from the disk when the document gives
// none; this one stands in for every image of the notes and reads nothing.
class InertImageHandler : public QObject, public QTextObjectInterface
{
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)
public:
    using QObject::QObject;

    QSizeF intrinsicSize(QTextDocument *, int, const QTextFormat &) override
    {
        return QSizeF(16, 16);
    }
    void drawObject(QPainter *painter, const QRectF &rect, QTextDocument *, int,
                    const QTextFormat &) override
    {
        painter->save();
        painter->setPen(QPen(painter->pen().color(), 1, Qt::DotLine));
        painter->drawRect(rect.adjusted(1.5, 1.5, -1.5, -1.5));
        painter->restore();
    }
};

} // namespace

CustomTextBrowser::CustomTextBrowser(QWidget *parent) : QTextBrowser(parent), parent_window(parent)
{
    setNotesDocument(new NotesDocument);
    // The area handles every link itself, so activating one never replaces the notes.
    setOpenLinks(false);
    connect(this, &QTextBrowser::anchorClicked, this, &CustomTextBrowser::openLink);
    // The pointer or a search may select elsewhere: the description follows.
    connect(this, &QTextEdit::selectionChanged, this, &CustomTextBrowser::describeLink);
}

void CustomTextBrowser::setNotesDocument(QTextDocument *notes)
{
    // The text area deletes a document of its own when it gets another; one it was given
    // (parented to this area) is deleted here.
    const QPointer<QTextDocument> previous = document();
    notes->setParent(this);
    // The layout comes into being here, after the content. It lays the document out at
    // once unless the page size is null, and Qt's image handler would then read the
    // pictures from the disk: the inert handler takes its place first. The view sets the
    // page size that it needs.
    notes->setPageSize(QSizeF(0, 0));
    notes->documentLayout()->registerHandler(QTextFormat::ImageObject,
                                             new InertImageHandler(notes));
    setDocument(notes);
    if (previous && previous != notes && previous->parent() == this)
        delete previous;
}

QVariant CustomTextBrowser::loadResource(int type, const QUrl &name)
{
    Q_UNUSED(type)
    Q_UNUSED(name)
    // Images and style sheets named by downloaded notes are never fetched or read.
    return QVariant();
}

void CustomTextBrowser::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        if (parent_window)
            parent_window->close();
        event->accept();
        return;
    }
    QTextBrowser::keyPressEvent(event);
}

bool CustomTextBrowser::focusNextPrevChild(bool next)
{
    // Tab walks the links (Enter opens the one reached); a screen reader hears which.
    const bool handled = QTextBrowser::focusNextPrevChild(next);
    describeLink();
    return handled;
}

void CustomTextBrowser::describeLink()
{
    // Tab selects the next link: what is selected then is the link the keyboard is on.
    const QTextCursor cursor = textCursor();
    const QTextCharFormat format = cursor.charFormat();
    const QString description =
        cursor.hasSelection() && format.isAnchor()
            ? QStringLiteral("链接: %1 (%2)").arg(cursor.selectedText(), format.anchorHref())
            : QString();
    if (description == accessibleDescription())
        return;
    setAccessibleDescription(description);
    QAccessibleEvent event(this, QAccessible::DescriptionChanged);
    QAccessible::updateAccessibility(&event);
}

void CustomTextBrowser::openLink(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        QDesktopServices::openUrl(url);
}

ReleaseNotesWindow::ReleaseNotesWindow(const QString &title, const ReleaseNotesView &view)
    : QWidget(nullptr, Qt::Window), m_view(view)
{
    setObjectName(QStringLiteral("ChangelogViewer"));
    setWindowTitle(title);
    setWindowIcon(QIcon(programIconPath()));
    // 800 x 600 where the screen has room; on a small screen or at a large zoom, what fits,
    // so that the button and the window's own close button stay on the screen.
    setFixedSize(fluent::fitToScreen(this, QSize(800, 600)));
    setWindowFlags(Qt::Window | Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_DeleteOnClose);

    m_text = new CustomTextBrowser(this);
    m_text->setReadOnly(true);
    m_text->setAcceptRichText(true);
    QFont font;
    font.setPointSize(11);
    m_text->setFont(font);
    // A finger scrolls the notes; the mouse still selects and copies.
    QScroller::grabGesture(m_text->viewport(), QScroller::TouchGesture);
    showNotes();
    // Links take the colour of the theme they are built in: a new theme builds them again.
    connect(fluent::ThemeNotifier::instance(), &fluent::ThemeNotifier::changed, this,
            &ReleaseNotesWindow::showNotes);

    auto *confirm_button = new fluent::PrimaryPushButton(QStringLiteral("看完馁 ( ￣▽￣) "), this);
    connect(confirm_button, &QAbstractButton::clicked, this, [this] { close_readme_dialog(this); });

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_text);
    layout->addWidget(confirm_button);
}

void ReleaseNotesWindow::showNotes()
{
    // The lines that say how the notes are shown come first.
    QString text;
    if (m_view.cut)
        text += QStringLiteral("更新日志超过 1 MiB, 只显示了前 1 MiB ✨\n\n");
    if (!m_view.markdown)
        text +=
            QStringLiteral("更新日志的 Markdown 结构过于复杂, 为避免窗口卡住, 以纯文本显示 ✨\n\n");
    text += m_view.text;

    // The whole document is built before the text area sees it.
    auto notesDocument = std::make_unique<NotesDocument>();
    notesDocument->setDefaultFont(m_text->font());
    if (m_view.markdown)
        notesDocument->setMarkdown(text);
    else
        notesDocument->setPlainText(text);
    QTextOption option;
    option.setAlignment(Qt::AlignLeft);
    option.setWrapMode(m_view.breakAnywhere ? QTextOption::WrapAnywhere
                                            : QTextOption::WrapAtWordBoundaryOrAnywhere);
    notesDocument->setDefaultTextOption(option);
    m_text->setWordWrapMode(option.wrapMode());
    m_text->setNotesDocument(notesDocument.release());
}

void ReleaseNotesWindow::present()
{
    show();
    raise();
    activateWindow();
    m_text->setFocus(Qt::ActiveWindowFocusReason);
}

void show_readme_dialog(SoftwarePage *page, fluent::PushButton *readme_button,
                        const QString &software_name_download_second)
{
    try {
        const ChosenNotes chosen = releaseNotesFor(software_name_download_second);
        KLOG_INFO(lcReadme, QStringLiteral("显示更新日志"));
        if (chosen.tag == unknownText()) {
            page->showTip(
                readme_button, fluent::Severity::Error, QStringLiteral("获取版本号失败"),
                QStringLiteral("无法获取 %1 更新日志, 请 刷新软件版本, 详情请查看日志文件 ✨")
                    .arg(software_name_download_second),
                2000);
            KLOG_ERROR(lcReadme,
                       QStringLiteral("下载失败, 无法读取 %1 版本号, 详情请查看日志文件 ✨")
                           .arg(software_name_download_second));
            return;
        }
        if (chosen.found) {
            KLOG_INFO(lcReadme, QStringLiteral("当前选择的版本为 %1 的 %2 更新日志")
                                    .arg(chosen.tag, software_name_download_second));
        }
        if (!chosen.problem.isEmpty()) {
            KLOG_ERROR(lcReadme, QStringLiteral("显示更新日志时发生错误: %1").arg(chosen.problem));
            return;
        }
        // Measured before anything is built: a body may be too long or too intricate to be
        // laid out as Markdown while the window waits.
        auto *window = new ReleaseNotesWindow(
            QStringLiteral("%1 %2 更新日志").arg(software_name_download_second, chosen.tag),
            viewReleaseNotes(*chosen.body));
        window->present();
    } catch (const std::exception &e) {
        KLOG_ERROR(lcReadme,
                   QStringLiteral("显示更新日志时发生错误: %1").arg(QString::fromUtf8(e.what())));
    }
}

void close_readme_dialog(QWidget *readme_window)
{
    if (readme_window)
        readme_window->close();
}

} // namespace korvane

#include "changelog_viewer.moc"
