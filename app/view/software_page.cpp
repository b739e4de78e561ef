#include "app/view/software_page.h"

#include "app/common/download_choices.h"
#include "app/common/logging.h"
#include "app/common/release_list.h"
#include "app/common/settings_store.h"
#include "app/view/page_scroll_area.h"
#include "app/view/program_font.h"
#include "kit/buttons.h"
#include "kit/combo_box.h"
#include "kit/subtitle_label.h"
#include "kit/teaching_tip.h"
#include "kit/tool_tip.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpacerItem>
#include <QUrl>
#include <QVBoxLayout>

namespace korvane {
namespace {

// The five lists of the choice row, in the order they are created, each with the key it
// stores its choice under.
struct ChoiceList
{
    fluent::ComboBox *SoftwarePage::*member;
    const char *placeholder;
    const char *toolTip;
    int toolTipMs;
    const char *key;
};

const ChoiceList kChoiceLists[] = {
    {&SoftwarePage::source_combo_box, "选择一个下载源", "选择一个下载源 ✨", 1500, "source"},
    {&SoftwarePage::version_combo_box, "选择一个版本", "选择一个你需要下载的版本 ✨", 1500,
     "download_version"},
    {&SoftwarePage::version_name_combo_box, "选择一个软件版本", "选择一个你需要下载的版本 ✨", 1500,
     "download_version_name"},
    {&SoftwarePage::download_combo_box, "选择一个下载目录", "选择一个当前软件的下载目录 ✨", 2000,
     "download"},
    {&SoftwarePage::download_manner_combo_box, "选择一个下载方式", "选择一个下载方式 ✨", 1500,
     "download_manner"},
};

QSpacerItem *verticalSpacer20()
{
    return new QSpacerItem(20, 20, QSizePolicy::Minimum, QSizePolicy::Maximum);
}

QHBoxLayout *centredRow(std::initializer_list<QWidget *> widgets)
{
    auto *row = new QHBoxLayout;
    row->addStretch();
    for (QWidget *widget : widgets)
        row->addWidget(widget);
    row->addStretch();
    return row;
}

// The tips of the page's actions: where, how, what, and at which level the content is
// logged (none: the failure it reports has logged its own line).
enum class Anchor { Download, OpenFolder, Refresh };
struct NoticeText
{
    SoftwarePage::Notice notice;
    Anchor anchor;
    fluent::Severity severity;
    const char *title;
    const char *content; // %1: the argument of showNotice
    int durationMs;
    bool logged;
};

using N = SoftwarePage::Notice;
using S = fluent::Severity;
const NoticeText kNotices[] = {
    {N::DownloadStarted, Anchor::Download, S::Success, "下载启动成功",
     "已成功启动下载最新版本的 %1 ✨", 2000, true},
    {N::NoTag, Anchor::Download, S::Error, "下载失败",
     "下载失败, 无法读取版本号, 详情请查看日志文件 ✨", 2000, true},
    {N::DownloadFailed, Anchor::Download, S::Error, "下载失败", "下载失败, 详情请查看日志文件 ✨",
     2000, true},
    {N::DownloadTimedOut, Anchor::Download, S::Error, "下载超时", "下载超时, 详情请查看日志文件 ✨",
     2000, true},
    {N::UnknownTechnique, Anchor::Download, S::Error, "下载方式未知",
     "下载方式未知, 回退到 %1, 详情请查看日志文件 ✨", 2000, true},
    {N::DownloadCompleted, Anchor::Download, S::Success, "下载完成", "下载完成, 请到下载目录查看 ✨",
     2000, true},
    {N::FolderOpened, Anchor::OpenFolder, S::Success, "打开下载目录成功",
     "打开下载目录成功, 请到下载目录查看 ✨", 2000, true},
    {N::FolderFailed, Anchor::OpenFolder, S::Error, "打开下载目录失败",
     "打开下载目录失败, 详情请查看日志文件 ✨", 2000, false},
    {N::DownloadCancelled, Anchor::Download, S::Warning, "下载已取消",
     "下载已取消, 再次点击下载可继续 ✨", 2000, true},
    {N::RefreshSucceeded, Anchor::Refresh, S::Success, "刷新成功",
     "已成功刷新下载源, 可以下载最新版本的 %1 ✨", 5000, true},
    {N::RefreshFailed, Anchor::Refresh, S::Error, "刷新失败", "%1", 5000, true},
};

} // namespace

SoftwarePage::SoftwarePage(const SoftwareEntry &entry, QWidget *parent)
    : QFrame(parent), m_entry(entry), m_logName(("app.view." + entry.page_name).toUtf8()),
      m_log(m_logName.constData())
{
    m_actions = new SoftwareActions(m_entry, *this, this);
    connect(m_actions, &SoftwareActions::activityChanged, this, &SoftwarePage::onActivityChanged);

    scroll_area = createPageScrollArea(this);

    inner_frame = new QFrame(scroll_area);
    inner_layout = new QVBoxLayout(inner_frame);
    inner_layout->setAlignment(Qt::AlignCenter);

    icon_label = new QLabel(inner_frame);
    icon_label->setAlignment(Qt::AlignCenter);
    const QPixmap icon(m_entry.software_icon);
    if (!icon.isNull())
        icon_label->setPixmap(icon.scaled(200, 200, Qt::KeepAspectRatio, Qt::SmoothTransformation));

    author_label = new fluent::SubtitleLabel(
        QStringLiteral("作者\n%1").arg(m_entry.software_author), inner_frame);
    author_label->setAlignment(Qt::AlignCenter);
    author_label->setWordWrap(true);
    author_label->setFont(programFont(18));

    description_label = new fluent::SubtitleLabel(m_entry.software_info, inner_frame);
    description_label->setAlignment(Qt::AlignCenter);
    description_label->setWordWrap(true);
    description_label->setFont(programFont(18));

    GitHub_project_button = new fluent::PushButton(QStringLiteral("Github 项目主页"), inner_frame);
    GitHub_project_button->setObjectName(QStringLiteral("downloadButton"));
    fluent::setToolTip(GitHub_project_button,
                       QStringLiteral("点击即可打开 Github 上的 %1 项目主页 ✨")
                           .arg(m_entry.software_name_download_second),
                       2000);
    GitHub_project_button->setFont(programFont(14));
    GitHub_project_button->setMinimumWidth(350);
    connect(GitHub_project_button, &QAbstractButton::clicked, this, [this] {
        QDesktopServices::openUrl(QUrl(m_entry.software_github(), QUrl::TolerantMode));
    });

    author_Bilibili_button = new fluent::PushButton(QStringLiteral("Bilibili 主页"), inner_frame);
    author_Bilibili_button->setObjectName(QStringLiteral("authorBilibilibutton"));
    fluent::setToolTip(author_Bilibili_button, QStringLiteral("点击即可打开作者的 Bilibili 主页 ✨"),
                       1500);
    author_Bilibili_button->setFont(programFont(14));
    author_Bilibili_button->setMinimumWidth(350);
    connect(author_Bilibili_button, &QAbstractButton::clicked, this, [this] {
        QDesktopServices::openUrl(QUrl(m_entry.software_bilibili, QUrl::TolerantMode));
    });

    createChoiceLists();

    createReadmeButton();
    createDownloadButton();
    createRefreshButton();
    createOpenDownloadFolderButton();
    createDownloadProgressPanel();

    image_label = new QLabel(inner_frame);
    image_label->setAlignment(Qt::AlignCenter);
    load_image_content(image_label);

    GitHub_project_and_author_Bilibili_button_layout =
        centredRow({GitHub_project_button, author_Bilibili_button});
    source_combo_box_layout =
        centredRow({source_combo_box, version_combo_box, version_name_combo_box, download_combo_box,
                    download_manner_combo_box});
    // Each list keeps its natural width (at most its 350 px): a row wider than the page
    // makes the page scroll sideways rather than cut the chosen folder or technique short.
    for (QComboBox *list :
         {static_cast<QComboBox *>(source_combo_box), static_cast<QComboBox *>(version_combo_box),
          static_cast<QComboBox *>(version_name_combo_box),
          static_cast<QComboBox *>(download_combo_box),
          static_cast<QComboBox *>(download_manner_combo_box)}) {
        list->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        list->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    }
    button_layout =
        centredRow({readme_button, download_button, open_download_folder_button, refresh_button});

    inner_layout->addWidget(icon_label);
    inner_layout->addItem(verticalSpacer20());
    // The texts wrap at a reading width that fits the page of a 1200 px window, whatever
    // the width of the widest row.
    for (QLabel *text :
         {static_cast<QLabel *>(author_label), static_cast<QLabel *>(description_label)})
        text->setMaximumWidth(760);
    inner_layout->addLayout(centredRow({author_label}));
    inner_layout->addLayout(centredRow({description_label}));
    inner_layout->addItem(verticalSpacer20());
    inner_layout->addLayout(GitHub_project_and_author_Bilibili_button_layout);
    inner_layout->addItem(verticalSpacer20());
    inner_layout->addLayout(source_combo_box_layout);
    inner_layout->addLayout(button_layout);
    inner_layout->addWidget(download_progress_panel, 0, Qt::AlignHCenter);
    inner_layout->addItem(verticalSpacer20());
    inner_layout->addWidget(image_label);

    scroll_area->setWidget(inner_frame);
    // The column stands in the middle of the page: when the page is narrower than its widest
    // row, it opens at the middle too, with both ends of that row a scroll away.
    QScrollBar *sideways = scroll_area->horizontalScrollBar();
    connect(sideways, &QScrollBar::rangeChanged, sideways,
            [sideways](int minimum, int maximum) { sideways->setValue((minimum + maximum) / 2); });
    main_layout = new QVBoxLayout(this);
    main_layout->addWidget(scroll_area);
}

SoftwarePage::~SoftwarePage()
{
    // A running transfer stops before the widgets its outcome would touch go.
    delete m_actions;
    m_actions = nullptr;
}

QFont SoftwarePage::programFont(int pointSize) const
{
    return korvane::programFont(pointSize);
}

void SoftwarePage::load_image_content(QLabel *label)
{
    const QPixmap picture(m_entry.readmePicturePath());
    if (picture.isNull()) {
        label->setText(QStringLiteral("README.png 文件未找到"));
        KLOG_ERROR(lc, QStringLiteral("README.png 文件未找到"));
        return;
    }
    label->setPixmap(picture);
    KLOG_INFO(lc, QStringLiteral("已成功加载 README.png 文件"));
}

void SoftwarePage::createChoiceLists()
{
    for (const ChoiceList &row : kChoiceLists) {
        auto *list = new fluent::ComboBox(inner_frame);
        this->*row.member = list;
        list->setPlaceholderText(QString::fromUtf8(row.placeholder));
        list->setMaximumWidth(350);
        fluent::setToolTip(list, QString::fromUtf8(row.toolTip), row.toolTipMs);
        list->setFont(programFont(14));

        // Filled before their change handling exists, so the first fill stores nothing
        // through it (the asset fill stores its first file itself).
        const QString key = QString::fromLatin1(row.key);
        if (list == source_combo_box)
            list->addItems(sourceLabels());
        else if (list == version_combo_box)
            version_combo_box_update(read_release_cache(m_entry.releaseCachePath()));
        else if (list == version_name_combo_box)
            version_name_combo_box_update(read_release_cache(m_entry.releaseCachePath()));
        else if (list == download_combo_box)
            list->addItems(locationLabels());
        else
            list->addItems(mannerLabels());

        if (list == version_combo_box) {
            m_tagChoice =
                connect(list, &fluent::ComboBox::choiceChanged, this, [this](const QString &text) {
                    onTagChosen(text, read_release_cache(m_entry.releaseCachePath()));
                });
        } else {
            connect(list, &fluent::ComboBox::choiceChanged, this,
                    [this, list, key](const QString &text) { storeChoice(list, key, text); });
        }
    }
}

void SoftwarePage::showNotice(Notice notice, const LogOrigin &origin, const QString &argument)
{
    for (const NoticeText &text : kNotices) {
        if (text.notice != notice)
            continue;
        QString content = QString::fromUtf8(text.content);
        if (content.contains(QLatin1String("%1")))
            content =
                content.arg(argument.isNull() ? m_entry.software_name_download_second : argument);
        QWidget *anchor = text.anchor == Anchor::Download     ? download_button
                          : text.anchor == Anchor::OpenFolder ? open_download_folder_button
                                                              : refresh_button;
        showTip(anchor, text.severity, QString::fromUtf8(text.title), content, text.durationMs);
        if (text.logged) {
            const QtMsgType level = text.severity == S::Success   ? QtInfoMsg
                                    : text.severity == S::Warning ? QtWarningMsg
                                                                  : QtCriticalMsg;
            logAs(lc(), level, origin, content);
        }
        return;
    }
}

bool SoftwarePage::storeChoice(fluent::ComboBox *list, const QString &key, const QString &text)
{
    if (m_revertingChoice)
        return false;
    const QString &section = m_entry.software_name_download_second;
    if (modify_setting(settingsPath(), section, key, toStd(text)))
        return true;
    // The list must not show what the download would not use.
    const QString content = QStringLiteral("无法保存选择, 详情请查看日志文件 ✨");
    showTip(list, fluent::Severity::Error, QStringLiteral("保存失败"), content, 2000);
    KLOG_ERROR(lc, content);
    m_revertingChoice = true;
    list->setCurrentIndex(list->findText(read_setting_text(settingsPath(), section, key)));
    m_revertingChoice = false;
    return false;
}

fluent::TeachingTip *SoftwarePage::showTip(QWidget *anchor, fluent::Severity severity,
                                           const QString &title, const QString &content,
                                           int duration)
{
    return fluent::TeachingTip::create(anchor, title, content, severity, /*isClosable=*/true,
                                       duration, fluent::TailPosition::Bottom, this);
}

} // namespace korvane
