/*
 * Builds the settings page: a title above a scroll area whose centred column holds setting cards,
 * each handed the shared cfg object and one of its fields, then an optional read-only card for the
 * school's shared folder and an about card. The page also listens to cfg, showing a short notice
 * when a change needs a restart and applying a new theme as soon as it is chosen. The
 * check-for-updates button only reads the recorded version and reports it in an info bar and the
 * log; nothing is downloaded from here.
 */
#include "app/view/setting_widget.h"

#include "app/common/config.h"
#include "app/common/download_choices.h"
#include "app/common/logging.h"
#include "app/common/school_share.h"
#include "app/view/page_scroll_area.h"
#include "app/view/program_font.h"
#include "kit/info_bar.h"
#include "kit/setting_cards.h"
#include "kit/subtitle_label.h"
#include "kit/theme.h"

#include <QDir>
#include <QScrollArea>
#include <QVBoxLayout>

Q_LOGGING_CATEGORY(lcSetting, "app.view.setting_Widget")

namespace korvane {

QString setting_Widget::versionLine()
{
    // The first arg fills %1 with YEAR; the second fills %2 and %3 with AUTHOR and VERSION, in
    // that order.
    return QStringLiteral("© 版权所有 %1, %2. 当前版本 %3").arg(YEAR).arg(AUTHOR, VERSION);
}

QString setting_Widget::schoolShareLine()
{
    const SchoolShare &share = SchoolShare::current();
    // The folder is shown with the platform's separators; the minutes go through their own arg so
    // the number is formatted as a number, not as text.
    return QStringLiteral("%1 · 由 %2 设置 · 共享的版本列表 %3 分钟内有效")
        .arg(QDir::toNativeSeparators(share.folder), share.setBy)
        .arg(share.maxAgeMinutes);
}

setting_Widget::setting_Widget(QWidget *parent) : QFrame(parent)
{
    using fluent::FluentIcon;

    QScrollArea *scrollArea = createPageScrollArea(this);
    // Has no parent until setWidget below hands it to the scroll area, which then owns it.
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setAlignment(Qt::AlignCenter | Qt::AlignTop);

    settingLabel = new fluent::SubtitleLabel(QStringLiteral("设置"), this);
    settingLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    settingLabel->setWordWrap(true);
    settingLabel->setFont(programFont(22));

    themeCard = new fluent::OptionsSettingCard(
        cfg, cfg->themeMode, FluentIcon::Brush, QStringLiteral("应用主题"),
        QStringLiteral("调整你的应用外观"),
        {QStringLiteral("浅色"), QStringLiteral("深色"), QStringLiteral("跟随系统设置")}, content);
    zoomCard = new fluent::OptionsSettingCard(
        cfg, cfg->dpiScale, FluentIcon::Zoom, QStringLiteral("界面缩放"),
        QStringLiteral("更改界面和字体的大小"),
        {QStringLiteral("100%"), QStringLiteral("125%"), QStringLiteral("150%"),
         QStringLiteral("175%"), QStringLiteral("200%"), QStringLiteral("使用系统设置")},
        content);
    micaCard = new fluent::SwitchSettingCard(
        FluentIcon::Transparent, QStringLiteral("启用亚克力效果"),
        QStringLiteral("亚克力效果的视觉体验更好，但是可能导致窗口卡顿"), cfg,
        cfg->enableAcrylicBackground, content);
    updatemannerCard = new fluent::OptionsSettingCard(
        cfg, cfg->updatemanner, FluentIcon::CloudDownload, QStringLiteral("更新通道"),
        QStringLiteral("控制应用的更新目标版本"), updateChannels(), content);
    // Each choice shows the value it stands for.
    updatesourceCard = new fluent::OptionsSettingCard(cfg, cfg->updatesource, FluentIcon::Globe,
                                                      QStringLiteral("更新镜像源"), QString(),
                                                      sourceLabels(), content);
    aboutupdateCard =
        new fluent::PrimaryPushSettingCard(QStringLiteral("检查更新"), FluentIcon::Info,
                                           QStringLiteral("关于"), versionLine(), content);
    connect(aboutupdateCard, &fluent::PrimaryPushSettingCard::clicked, this,
            &setting_Widget::update_manner_changed_off);

    column->addWidget(themeCard);
    column->addWidget(zoomCard);
    column->addWidget(micaCard);
    column->addWidget(updatemannerCard);
    column->addWidget(updatesourceCard);
    // Without a shared folder the card is never built, so schoolShareCard stays null and any later
    // use must check it.
    if (SchoolShare::current().isSet()) {
        // Shown, not chosen: the school sets it for every computer.
        schoolShareCard = new fluent::SettingCard(
            FluentIcon::Folder, QStringLiteral("学校共享文件夹"), schoolShareLine(), content);
        column->addWidget(schoolShareCard);
    }
    column->addWidget(aboutupdateCard);
    // Called after every card is added, so the scroll area takes the content with its whole column
    // in place.
    scrollArea->setWidget(content);

    auto *pageLayout = new QVBoxLayout(this);
    pageLayout->addWidget(settingLabel);
    pageLayout->addWidget(scrollArea);

    // On other systems the switch stays visible but greyed out, and its stored value is left as it
    // is.
    micaCard->setEnabled(isWin11());

    // A restart notice lasts 1.5 s at the top of this page.
    connect(cfg, &fluent::ConfigBase::restartRequired, this, &setting_Widget::showRestartNotice);
    connect(cfg, &fluent::ConfigBase::themeChanged, this,
            [](fluent::Theme theme) { fluent::setTheme(theme); });
}

void setting_Widget::showRestartNotice()
{
    fluent::InfoBar::success(QStringLiteral("更新成功"), QStringLiteral("设置在重启后生效"),
                             Qt::Horizontal, true, 1500, fluent::InfoBarPosition::Top, this);
}

void setting_Widget::update_manner_changed_off()
{
    const Json stored = recordedVersion();
    const QString release_name = jsonText(stored);
    // Only a stored string equal to unknownText() takes the error branch. Any other value,
    // including one that is not a string, reaches the success bar with whatever text jsonText
    // makes of it.
    if (stored.is_string() && release_name == unknownText()) {
        const QString text = QStringLiteral(
            "无法读取当前版本号, 当前版已暂停自动更新服务(功能), 请前往 Korvane 关于页 "
            "下载最新版本 ✨");
        KLOG_ERROR(lcSetting, text);
        // Shown for 20 s at the bottom right, so the long message can be read.
        fluent::InfoBar::error(QStringLiteral("无法读取当前版本号"), text, Qt::Horizontal, true,
                               20000, fluent::InfoBarPosition::BottomRight, this);
        KLOG_ERROR(lcSetting, QStringLiteral("无法读取当前版本号, 详情请查看日志文件 ✨"));
        return;
    }
    const QString text =
        QStringLiteral("当前版本读取成功, 当前版本号为: %1, 当前版已暂停自动更新服务(功能), "
                       "请前往 Korvane 关于页 下载最新版本 ✨")
            .arg(release_name);
    KLOG_INFO(lcSetting, text);
    // Both outcomes report that automatic updating is suspended; only the title, the position and
    // the log level differ.
    fluent::InfoBar::success(QStringLiteral("当前版本读取成功"), text, Qt::Horizontal, true, 20000,
                             fluent::InfoBarPosition::Top, this);
}

} // namespace korvane
