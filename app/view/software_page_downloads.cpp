// Downloads of a software page: the source, folder and technique lists, the download
// button with its eight tips, and the button that shows the download folder.

#include "app/common/download_choices.h"
#include "app/common/logging.h"
#include "app/common/settings_store.h"
#include "app/net/endpoints.h"
#include "app/view/folder_opener.h"
#include "app/view/software_page.h"
#include "kit/buttons.h"
#include "kit/combo_box.h"
#include "kit/tool_tip.h"

#include <QFileInfo>

namespace korvane {
namespace {

QString asyncLabel()
{
    return mannerLabel(net::Technique::AsyncChunked);
}

// What the release cache announces for the asset of the stored tag; fields it does not
// list stay unknown and are not checked.
net::ExpectedFile announcedFile(const SoftwareEntry &entry, const QString &tag,
                                const QString &asset)
{
    net::ExpectedFile expected;
    const Json cache = read_json(entry.releaseCachePath());
    if (!cache.is_array())
        return expected;
    const std::string tagText = toStd(tag);
    const std::string assetText = toStd(asset);
    for (const Json &release : cache) {
        if (!release.is_object() || release.value("tag_name", Json()) != Json(tagText))
            continue;
        const auto assets = release.find("assets");
        if (assets == release.end() || !assets->is_array())
            return expected;
        for (const Json &candidate : *assets) {
            if (!candidate.is_object() || candidate.value("name", Json()) != Json(assetText))
                continue;
            const auto size = candidate.find("size");
            if (size != candidate.end() && size->is_number_integer() && size->get<qint64>() >= 0)
                expected.size = size->get<qint64>();
            const auto digest = candidate.find("digest");
            if (digest != candidate.end() && digest->is_string()) {
                const QByteArray text = QByteArray::fromStdString(digest->get<std::string>());
                if (text.startsWith("sha256:"))
                    expected.sha256Hex = text.mid(7).toLower();
            }
            return expected;
        }
        return expected;
    }
    return expected;
}

} // namespace

void SoftwarePage::createSourceComboBox()
{
    const QString section = m_entry.software_name_download_second;
    source_combo_box = new fluent::ComboBox(inner_frame);
    source_combo_box->setPlaceholderText(QStringLiteral("选择一个下载源"));
    source_combo_box->addItems(sourceLabels());
    source_combo_box->setMaximumWidth(350);
    fluent::setToolTip(source_combo_box, QStringLiteral("选择一个下载源 ✨"), 1500);
    source_combo_box->setFont(programFont(14));
    connect(source_combo_box, &fluent::ComboBox::choiceChanged, this,
            [section](const QString &text) {
                modify_setting(settingsPath(), section, QStringLiteral("source"), toStd(text));
            });
}

void SoftwarePage::createDownloadComboBoxes()
{
    const QString section = m_entry.software_name_download_second;

    download_combo_box = new fluent::ComboBox(inner_frame);
    download_combo_box->setPlaceholderText(QStringLiteral("选择一个下载目录"));
    download_combo_box->addItems(locationLabels());
    download_combo_box->setMaximumWidth(350);
    fluent::setToolTip(download_combo_box, QStringLiteral("选择一个当前软件的下载目录 ✨"), 2000);
    download_combo_box->setFont(programFont(14));
    connect(download_combo_box, &fluent::ComboBox::choiceChanged, this,
            [section](const QString &text) {
                modify_setting(settingsPath(), section, QStringLiteral("download"), toStd(text));
            });

    download_manner_combo_box = new fluent::ComboBox(inner_frame);
    download_manner_combo_box->setPlaceholderText(QStringLiteral("选择一个下载方式"));
    download_manner_combo_box->addItems(mannerLabels());
    download_manner_combo_box->setMaximumWidth(350);
    fluent::setToolTip(download_manner_combo_box, QStringLiteral("选择一个下载方式 ✨"), 1500);
    download_manner_combo_box->setFont(programFont(14));
    connect(download_manner_combo_box, &fluent::ComboBox::choiceChanged, this,
            [section](const QString &text) {
                modify_setting(settingsPath(), section, QStringLiteral("download_manner"),
                               toStd(text));
            });
}

void SoftwarePage::createDownloadButton()
{
    download_button = new fluent::PushButton(QStringLiteral("下载当前选择版本"), inner_frame);
    download_button->setObjectName(QStringLiteral("downloadButton"));
    download_button->setMinimumWidth(150);
    fluent::setToolTip(
        download_button,
        QStringLiteral("点击即可下载最新版的 %1 ✨").arg(m_entry.software_name_download_second),
        1500);
    download_button->setFont(programFont(14));
    connect(download_button, &QAbstractButton::clicked, this, [this] {
        showTeachingTip_download_latest_version();
        download_latest_version(read_setting_text(settingsPath(),
                                                  m_entry.software_name_download_second,
                                                  QStringLiteral("download_version_name")));
    });
}

void SoftwarePage::createOpenDownloadFolderButton()
{
    open_download_folder_button =
        new fluent::PushButton(QStringLiteral("打开下载文件夹"), inner_frame);
    open_download_folder_button->setObjectName(QStringLiteral("openDownloadFolderButton"));
    open_download_folder_button->setMinimumWidth(150);
    fluent::setToolTip(open_download_folder_button, QStringLiteral("点击即可打开下载文件夹 ✨"),
                       1500);
    open_download_folder_button->setFont(programFont(14));
    connect(open_download_folder_button, &QAbstractButton::clicked, this,
            &SoftwarePage::open_download_folder);
}

void SoftwarePage::download_latest_version(const QString &version_name_names)
{
    const QString &section = m_entry.software_name_download_second;

    const QString tag =
        read_setting_text(settingsPath(), section, QStringLiteral("download_version"));
    if (tag == unknownText()) {
        KLOG_ERROR(lc, QStringLiteral("无法读取版本号"));
        showTeachingTip_download_latest_version_stop_version();
        return;
    }

    const QString source_combo_box_value =
        read_setting_text(settingsPath(), section, QStringLiteral("source"));
    const QString direct = net::directDownloadUrl(m_entry.software_name_download_first, section,
                                                  tag, version_name_names);
    QString download_url = direct;
    if (const DownloadSource *source = findSource(source_combo_box_value)) {
        switch (source->kind) {
        case SourceKind::Direct:
            break;
        case SourceKind::BlockedMirror:
            KLOG_WARNING(lc, QStringLiteral("下载源 %1 被阻止, 回退到默认的 github 源")
                                 .arg(source_combo_box_value));
            break;
        case SourceKind::Ghfast:
            download_url = net::mirroredUrl(net::Endpoints::current().mirrorGhfast, direct);
            break;
        case SourceKind::GhProxy:
            download_url = net::mirroredUrl(net::Endpoints::current().mirrorGhProxy, direct);
            break;
        }
    }

    const DownloadFolder folder = resolveDownloadFolder(
        read_setting_text(settingsPath(), section, QStringLiteral("download")));
    if (!QFileInfo(folder.path).isDir() || folder.driveMissing) {
        const FolderCreation created = createDownloadFolder(folder);
        if (created.problem == FolderProblem::Missing) {
            KLOG_ERROR(lc, QStringLiteral("下载路径不存在: %1").arg(created.description));
            showTeachingTip_download_latest_version_open_download_folder_no();
        } else if (created.problem == FolderProblem::Other) {
            KLOG_ERROR(lc, QStringLiteral("打开下载路径失败: %1").arg(created.description));
            showTeachingTip_download_latest_version_open_download_folder_no();
        }
    }

    const QString download_manner_combo_box_value =
        read_setting_text(settingsPath(), section, QStringLiteral("download_manner"));
    if (download_manner_combo_box_value == unknownText()) {
        KLOG_ERROR(lc, QStringLiteral("下载方式设置不正确"));
        showTeachingTip_download_latest_version_stop_download();
        return;
    }

    const DownloadManner *manner = findManner(download_manner_combo_box_value);
    if (!manner) {
        KLOG_WARNING(lc, QStringLiteral("未知下载方式：%1 回退到 %2")
                             .arg(download_manner_combo_box_value, asyncLabel()));
        showTeachingTip_download_latest_version_info_download_manner_not_found();
    }
    if (!manner || manner->technique == net::Technique::AsyncChunked) {
        async_download(download_url, folder.path, version_name_names);
        return;
    }

    const net::TransferResult result =
        net::download(manner->technique, download_url, folder.path, version_name_names,
                      announcedFile(m_entry, tag, version_name_names), m_techniqueLimits);
    switch (result.status) {
    case net::TransferStatus::Completed:
        KLOG_INFO(lc, QStringLiteral("下载已完成: %1").arg(download_url));
        showTeachingTip_download_latest_version_info_download();
        break;
    case net::TransferStatus::TimedOut:
        KLOG_ERROR(lc, QStringLiteral("下载超时: %1").arg(download_url));
        showTeachingTip_download_latest_version_info_download_timeout();
        break;
    case net::TransferStatus::Failed:
        KLOG_ERROR(lc, QStringLiteral("下载失败: %1").arg(result.error));
        showTeachingTip_download_latest_version_stop_download();
        break;
    }
}

void SoftwarePage::async_download(const QString &download_url, const QString &download_path,
                                  const QString &version_name_names)
{
    const QString tag = read_setting_text(settingsPath(), m_entry.software_name_download_second,
                                          QStringLiteral("download_version"));
    const net::TransferResult result =
        net::download(net::Technique::AsyncChunked, download_url, download_path, version_name_names,
                      announcedFile(m_entry, tag, version_name_names), m_techniqueLimits);
    // Running out of time is one more failure for this technique.
    if (result.status == net::TransferStatus::Completed) {
        KLOG_INFO(lc, QStringLiteral("下载已完成: %1").arg(download_url));
        showTeachingTip_download_latest_version_info_download();
    } else {
        KLOG_ERROR(lc, QStringLiteral("下载失败: %1").arg(result.error));
        showTeachingTip_download_latest_version_stop_download();
    }
}

void SoftwarePage::open_download_folder()
{
    const DownloadFolder folder = resolveDownloadFolder(read_setting_text(
        settingsPath(), m_entry.software_name_download_second, QStringLiteral("download")));
    const FolderCreation created = createDownloadFolder(folder);
    if (created.problem == FolderProblem::Missing) {
        KLOG_ERROR(lc, QStringLiteral("下载路径不存在: %1").arg(created.description));
        showTeachingTip_download_latest_version_open_download_folder_no();
    } else if (created.problem == FolderProblem::Other) {
        KLOG_ERROR(lc, QStringLiteral("打开下载路径失败: %1").arg(created.description));
        showTeachingTip_download_latest_version_open_download_folder_no();
    }

    if (folder.driveMissing || !QFileInfo(folder.path).isDir()) {
        const QString reason =
            folder.driveMissing ? QStringLiteral("drive %1 does not exist").arg(folder.path.left(2))
                                : QStringLiteral("no such folder");
        KLOG_ERROR(lc, QStringLiteral("下载路径不存在: %1: %2").arg(folder.path, reason));
        showTeachingTip_download_latest_version_open_download_folder_no();
        return;
    }
    if (!openFolderInFileManager(folder.path)) {
        KLOG_ERROR(lc, QStringLiteral("打开下载路径失败: %1: the file manager could not open it")
                           .arg(folder.path));
        showTeachingTip_download_latest_version_open_download_folder_no();
        return;
    }
    KLOG_INFO(lc, QStringLiteral("打开下载路径成功"));
    showTeachingTip_download_latest_version_open_download_folder_yes();
}

void SoftwarePage::showTeachingTip_download_latest_version()
{
    const QString content =
        QStringLiteral("已成功启动下载最新版本的 %1 ✨").arg(m_entry.software_name_download_second);
    showTip(download_button, fluent::Severity::Success, QStringLiteral("下载启动成功"), content,
            2000);
    KLOG_INFO(lc, content);
}

void SoftwarePage::showTeachingTip_download_latest_version_stop_version()
{
    const QString content = QStringLiteral("下载失败, 无法读取版本号, 详情请查看日志文件 ✨");
    showTip(download_button, fluent::Severity::Error, QStringLiteral("下载失败"), content, 2000);
    KLOG_ERROR(lc, content);
}

void SoftwarePage::showTeachingTip_download_latest_version_stop_download()
{
    const QString content = QStringLiteral("下载失败, 详情请查看日志文件 ✨");
    showTip(download_button, fluent::Severity::Error, QStringLiteral("下载失败"), content, 2000);
    KLOG_ERROR(lc, content);
}

void SoftwarePage::showTeachingTip_download_latest_version_info_download_timeout()
{
    const QString content = QStringLiteral("下载超时, 详情请查看日志文件 ✨");
    showTip(download_button, fluent::Severity::Error, QStringLiteral("下载超时"), content, 2000);
    KLOG_ERROR(lc, content);
}

void SoftwarePage::showTeachingTip_download_latest_version_info_download_manner_not_found()
{
    const QString content =
        QStringLiteral("下载方式未知, 回退到 %1, 详情请查看日志文件 ✨").arg(asyncLabel());
    showTip(download_button, fluent::Severity::Error, QStringLiteral("下载方式未知"), content,
            2000);
    KLOG_ERROR(lc, content);
}

void SoftwarePage::showTeachingTip_download_latest_version_info_download()
{
    const QString content = QStringLiteral("下载完成, 请到下载目录查看 ✨");
    showTip(download_button, fluent::Severity::Success, QStringLiteral("下载完成"), content, 2000);
    KLOG_INFO(lc, content);
}

void SoftwarePage::showTeachingTip_download_latest_version_open_download_folder_yes()
{
    const QString content = QStringLiteral("打开下载目录成功, 请到下载目录查看 ✨");
    showTip(open_download_folder_button, fluent::Severity::Success,
            QStringLiteral("打开下载目录成功"), content, 2000);
    KLOG_INFO(lc, content);
}

void SoftwarePage::showTeachingTip_download_latest_version_open_download_folder_no()
{
    // The only tip that adds no log line: the failure it reports has logged its own.
    showTip(open_download_folder_button, fluent::Severity::Error,
            QStringLiteral("打开下载目录失败"),
            QStringLiteral("打开下载目录失败, 详情请查看日志文件 ✨"), 2000);
}

} // namespace korvane
