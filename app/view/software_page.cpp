#include "app/view/software_page.h"

#include "app/common/download_choices.h"
#include "app/common/logging.h"
#include "app/view/page_scroll_area.h"
#include "app/view/program_font.h"
#include "kit/accessibility.h"
#include "kit/buttons.h"
#include "kit/combo_box.h"
#include "kit/flow_layout.h"
#include "kit/subtitle_label.h"
#include "kit/teaching_tip.h"
#include "kit/tool_tip.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QScrollArea>
#include <QSpacerItem>
#include <QUrl>
#include <QVBoxLayout>

namespace korvane {
namespace {

// The five lists of the choice row, in the order they are created, with what a screen
// reader says of each: its purpose, and what choosing in it does.
struct ChoiceList
{
    fluent::ComboBox *SoftwarePage::Controls::*member;
    Choice choice;
    const char *placeholder;
    const char *toolTip;
    int toolTipMs;
    const char *accessibleName;
    const char *accessibleDescription;
};

const ChoiceList kChoiceLists[] = {
    {&SoftwarePage::Controls::source_combo_box, Choice::Source, "选择一个下载源",
     "选择一个下载源 ✨", 1500, "下载源", "从 GitHub 还是从镜像下载"},
    {&SoftwarePage::Controls::version_combo_box, Choice::Tag, "选择一个版本",
     "选择一个你需要下载的版本 ✨", 1500, "版本", "要下载的版本, 文件列表随之更新"},
    {&SoftwarePage::Controls::version_name_combo_box, Choice::Asset, "选择一个软件版本",
     "选择一个你需要下载的版本 ✨", 1500, "文件", "这个版本中要下载的文件"},
    {&SoftwarePage::Controls::download_combo_box, Choice::Location, "选择一个下载目录",
     "选择一个当前软件的下载目录 ✨", 2000, "下载位置", "下载的文件保存到哪个文件夹"},
    {&SoftwarePage::Controls::download_manner_combo_box, Choice::Manner, "选择一个下载方式",
     "选择一个下载方式 ✨", 1500, "下载方式", "用哪种方式传输文件"},
};

// A picture that shrinks with the page, keeping its proportions, and never grows beyond
// its own size: a narrow window or a large zoom never scrolls the page sideways for it.
class FittingPicture : public QLabel
{
public:
    using QLabel::QLabel;

    void setPicture(const QPixmap &picture)
    {
        m_picture = picture;
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        QSizePolicy policy = sizePolicy();
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
        updateGeometry();
        update();
    }
    bool hasPicture() const { return !m_picture.isNull(); }

    QSize sizeHint() const override
    {
        return hasPicture() ? m_picture.size() / m_picture.devicePixelRatioF() : QLabel::sizeHint();
    }
    QSize minimumSizeHint() const override
    {
        return hasPicture() ? QSize(0, 0) : QLabel::minimumSizeHint();
    }
    bool hasHeightForWidth() const override { return hasPicture() || QLabel::hasHeightForWidth(); }
    int heightForWidth(int width) const override
    {
        if (!hasPicture())
            return QLabel::heightForWidth(width);
        const QSize full = sizeHint();
        return full.width() <= width ? full.height() : full.height() * width / full.width();
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        if (!hasPicture()) {
            QLabel::paintEvent(event);
            return;
        }
        const QSize shown = sizeHint().scaled(sizeHint().boundedTo(size()), Qt::KeepAspectRatio);
        QRect target(QPoint(), shown);
        target.moveCenter(rect().center());
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawPixmap(target, m_picture);
    }

private:
    QPixmap m_picture;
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

// A row that wraps onto further centred lines where the page is too narrow for it.
fluent::FlowLayout *flowingRow(std::initializer_list<QWidget *> widgets)
{
    auto *row = new fluent::FlowLayout;
    row->setHorizontalSpacing(6);
    row->setVerticalSpacing(6);
    for (QWidget *widget : widgets)
        row->addWidget(widget);
    return row;
}

} // namespace

SoftwarePage::SoftwarePage(const SoftwareEntry &entry, QWidget *parent)
    : QFrame(parent), m_entry(entry), m_actions(new SoftwareActions(m_entry, this))
{
    connect(m_actions, &SoftwareActions::activityChanged, this, &SoftwarePage::onActivityChanged);
    connect(m_actions, &SoftwareActions::notice, this,
            [this](Notice notice, const QString &argument) { showNotice(notice, argument); });
    connect(m_actions, &SoftwareActions::releasesRefreshed, this,
            &SoftwarePage::refillReleaseLists);

    m_w.scroll_area = createPageScrollArea(this);
    m_w.inner_frame = new QFrame(m_w.scroll_area);

    m_icon = new QLabel(m_w.inner_frame);
    m_icon->setAlignment(Qt::AlignCenter);
    const QPixmap icon(m_entry.software_icon);
    if (!icon.isNull())
        m_icon->setPixmap(icon.scaled(200, 200, Qt::KeepAspectRatio, Qt::SmoothTransformation));

    m_author = new fluent::SubtitleLabel(QStringLiteral("作者\n%1").arg(m_entry.software_author),
                                         m_w.inner_frame);
    m_description = new fluent::SubtitleLabel(m_entry.software_info, m_w.inner_frame);
    for (QLabel *text : {m_author, m_description}) {
        text->setAlignment(Qt::AlignCenter);
        text->setWordWrap(true);
        text->setFont(programFont(18));
        // The texts wrap at a reading width that fits the page of a 1200 px window,
        // whatever the width of the widest row.
        text->setMaximumWidth(760);
    }

    m_w.GitHub_project_button =
        makeButton(QStringLiteral("Github 项目主页"), QStringLiteral("downloadButton"), 350,
                   QStringLiteral("点击即可打开 Github 上的 %1 项目主页 ✨")
                       .arg(m_entry.software_name_download_second),
                   2000);
    connect(m_w.GitHub_project_button, &QAbstractButton::clicked, this, [this] {
        QDesktopServices::openUrl(QUrl(m_entry.software_github(), QUrl::TolerantMode));
    });

    m_w.author_Bilibili_button =
        makeButton(QStringLiteral("Bilibili 主页"), QStringLiteral("authorBilibilibutton"), 350,
                   QStringLiteral("点击即可打开作者的 Bilibili 主页 ✨"), 1500);
    connect(m_w.author_Bilibili_button, &QAbstractButton::clicked, this, [this] {
        QDesktopServices::openUrl(QUrl(m_entry.software_bilibili, QUrl::TolerantMode));
    });

    // Building the page reads the stored choices once: the file list needs the tag.
    createChoiceLists(m_actions->readChoices());

    createReadmeButton();
    createDownloadButton();
    createRefreshButton();
    createOpenDownloadFolderButton();
    createDownloadProgressPanel();

    m_image = new FittingPicture(m_w.inner_frame);
    m_image->setAlignment(Qt::AlignCenter);
    load_image_content(m_image);

    layOut();
}

SoftwarePage::~SoftwarePage()
{
    // A running transfer stops before the widgets its outcome would touch go.
    delete m_actions;
    m_actions = nullptr;
}

void SoftwarePage::layOut()
{
    // Each list takes the width of its entries, at most its 350 px; a row too wide for the
    // page wraps, so no list is cut short and the page never scrolls sideways.
    for (const ChoiceList &row : kChoiceLists) {
        fluent::ComboBox *list = m_w.*row.member;
        list->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        list->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    }

    m_column = new QVBoxLayout(m_w.inner_frame);
    // The column stands in the middle of a page taller than it.
    m_column->addStretch();
    m_column->addWidget(m_icon);
    m_column->addItem(verticalSpacer20());
    m_column->addLayout(centredRow({m_author}));
    m_column->addLayout(centredRow({m_description}));
    m_column->addItem(verticalSpacer20());
    m_column->addLayout(flowingRow({m_w.GitHub_project_button, m_w.author_Bilibili_button}));
    m_column->addItem(verticalSpacer20());
    m_column->addLayout(
        flowingRow({m_w.source_combo_box, m_w.version_combo_box, m_w.version_name_combo_box,
                    m_w.download_combo_box, m_w.download_manner_combo_box}));
    m_buttonRow = flowingRow({m_w.readme_button, m_w.download_button,
                              m_w.open_download_folder_button, m_w.refresh_button});
    m_column->addLayout(m_buttonRow);
    // Centred, as wide as the button row (600 px) where the page has room.
    auto *progressRow = new QHBoxLayout;
    progressRow->addStretch(1);
    progressRow->addWidget(m_w.download_progress_panel, 100);
    progressRow->addStretch(1);
    m_column->addLayout(progressRow);
    m_column->addItem(verticalSpacer20());
    m_column->addWidget(m_image);
    m_column->addStretch();

    m_w.scroll_area->setWidget(m_w.inner_frame);
    auto *main_layout = new QVBoxLayout(this);
    main_layout->addWidget(m_w.scroll_area);
}

fluent::PushButton *SoftwarePage::makeButton(const QString &text, const QString &objectName,
                                             int minimumWidth, const QString &toolTip,
                                             int toolTipMs)
{
    auto *button = new fluent::PushButton(text, m_w.inner_frame);
    button->setObjectName(objectName);
    button->setMinimumWidth(minimumWidth);
    fluent::setToolTip(button, toolTip, toolTipMs);
    button->setFont(programFont(14));
    return button;
}

void SoftwarePage::load_image_content(QLabel *label)
{
    const QPixmap picture(m_entry.readmePicturePath());
    if (picture.isNull()) {
        label->setText(QStringLiteral("README.png 文件未找到"));
        KLOG_ERROR(lc, QStringLiteral("README.png 文件未找到"));
        return;
    }
    static_cast<FittingPicture *>(label)->setPicture(picture);
    KLOG_INFO(lc, QStringLiteral("已成功加载 README.png 文件"));
}

void SoftwarePage::createChoiceLists(const PageChoices &choices)
{
    const ReleaseList releases = m_actions->readReleases();
    for (const ChoiceList &row : kChoiceLists) {
        auto *list = new fluent::ComboBox(m_w.inner_frame);
        m_w.*row.member = list;
        list->setPlaceholderText(QString::fromUtf8(row.placeholder));
        list->setMaximumWidth(350);
        fluent::setToolTip(list, QString::fromUtf8(row.toolTip), row.toolTipMs);
        fluent::setAccessibleText(list, QString::fromUtf8(row.accessibleName),
                                  QString::fromUtf8(row.accessibleDescription));
        list->setFont(programFont(14));

        // Filled before their change handling exists, so the first fill stores nothing
        // through it (the file list stores its first file itself).
        switch (row.choice) {
        case Choice::Source:
            list->addItems(sourceLabels());
            break;
        case Choice::Tag:
            version_combo_box_update(releases);
            break;
        case Choice::Asset:
            version_name_combo_box_update(releases, choices.download_version);
            break;
        case Choice::Location:
            list->addItems(locationLabels());
            break;
        case Choice::Manner:
            list->addItems(mannerLabels());
            break;
        }

        if (row.choice == Choice::Tag) {
            // Every change reads the cache again: a refresh may have replaced it.
            m_tagChoice =
                connect(list, &fluent::ComboBox::choiceChanged, this, [this](const QString &text) {
                    onTagChosen(text, m_actions->readReleases());
                });
        } else {
            const Choice choice = row.choice;
            connect(list, &fluent::ComboBox::choiceChanged, this,
                    [this, list, choice](const QString &text) { storeChoice(list, choice, text); });
        }
    }
}

void SoftwarePage::showNotice(Notice notice, const QString &argument)
{
    const NoticeText &text = noticeText(notice);
    const QString content = noticeContent(notice, argument, m_entry.software_name_download_second);
    QWidget *anchor = text.anchor == NoticeAnchor::Download     ? m_w.download_button
                      : text.anchor == NoticeAnchor::OpenFolder ? m_w.open_download_folder_button
                                                                : m_w.refresh_button;
    showTip(anchor, text.severity, QString::fromUtf8(text.title), content, text.durationMs);
    logNotice(lc(), notice, content);
}

bool SoftwarePage::storeChoice(fluent::ComboBox *list, Choice choice, const QString &text)
{
    if (m_revertingChoice)
        return false;
    if (m_actions->storeChoice(choice, text))
        return true;
    // The list must not show what the download would not use.
    const QString content = QStringLiteral("无法保存选择, 详情请查看日志文件 ✨");
    showTip(list, fluent::Severity::Error, QStringLiteral("保存失败"), content, 2000);
    KLOG_ERROR(lc, content);
    m_revertingChoice = true;
    list->setCurrentIndex(list->findText(m_actions->readChoices()[choice]));
    m_revertingChoice = false;
    return false;
}

void SoftwarePage::hideEvent(QHideEvent *event)
{
    // A tip speaks of this page: it goes when another page is shown.
    for (fluent::TeachingTip *tip : findChildren<fluent::TeachingTip *>()) {
        tip->hide();
        tip->deleteLater();
    }
    QFrame::hideEvent(event);
}

fluent::TeachingTip *SoftwarePage::showTip(QWidget *anchor, fluent::Severity severity,
                                           const QString &title, const QString &content,
                                           int duration)
{
    return fluent::TeachingTip::create(anchor, title, content, severity, /*isClosable=*/true,
                                       duration, fluent::TailPosition::Bottom, this);
}

} // namespace korvane
