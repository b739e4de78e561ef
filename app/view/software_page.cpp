#include "app/view/software_page.h"

#include "app/common/logging.h"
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

    createSourceComboBox();
    createVersionComboBoxes();
    createDownloadComboBoxes();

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
