/*
 * Keeps one table row per Notice with its tip's title, content, anchor, severity, duration and
 * whether it is logged. noticeText looks a row up, noticeContent fills the content's %1
 * placeholder, and logNotice writes a shown tip's content at a level taken from the severity. The
 * log line names the row's routine string and line as its origin.
 */
#include "app/common/notice.h"

#include "app/common/logging.h"

namespace korvane {
namespace {

using N = Notice;
using A = NoticeAnchor;
using S = fluent::Severity;

// Each __LINE__ is the line of its own row in this file, and logNotice reports it with the routine
// string as the log line's origin.
const NoticeText kNotices[] = {
    {N::DownloadStarted, "showTeachingTip_download_latest_version", __LINE__, A::Download,
     S::Success, "下载启动成功", "已成功启动下载最新版本的 %1 ✨", 2000, true},
    {N::NoTag, "showTeachingTip_download_latest_version_stop_version", __LINE__, A::Download,
     S::Error, "下载失败", "下载失败, 无法读取版本号, 详情请查看日志文件 ✨", 2000, true},
    {N::DownloadFailed, "showTeachingTip_download_latest_version_stop_download", __LINE__,
     A::Download, S::Error, "下载失败", "下载失败, 详情请查看日志文件 ✨", 2000, true},
    {N::DownloadTimedOut, "showTeachingTip_download_latest_version_info_download_timeout", __LINE__,
     A::Download, S::Error, "下载超时", "下载超时, 详情请查看日志文件 ✨", 2000, true},
    {N::UnknownTechnique, "showTeachingTip_download_latest_version_info_download_manner_not_found",
     __LINE__, A::Download, S::Error, "下载方式未知",
     "下载方式未知, 回退到 %1, 详情请查看日志文件 ✨", 2000, true},
    {N::DownloadCompleted, "showTeachingTip_download_latest_version_info_download", __LINE__,
     A::Download, S::Success, "下载完成", "下载完成, 请到下载目录查看 ✨", 2000, true},
    {N::FolderOpened, "showTeachingTip_download_latest_version_open_download_folder_yes", __LINE__,
     A::OpenFolder, S::Success, "打开下载目录成功", "打开下载目录成功, 请到下载目录查看 ✨", 2000,
     true},
    {N::FolderFailed, "showTeachingTip_download_latest_version_open_download_folder_no", __LINE__,
     A::OpenFolder, S::Error, "打开下载目录失败", "打开下载目录失败, 详情请查看日志文件 ✨", 2000,
     false},
    {N::DownloadCancelled, "showTeachingTip_download_latest_version_cancelled", __LINE__,
     A::Download, S::Warning, "下载已取消", "下载已取消, 再次点击下载可继续 ✨", 2000, true},
    {N::RefreshSucceeded, "showTeachingTip_refresh_latest_version", __LINE__, A::Refresh,
     S::Success, "刷新成功", "已成功刷新下载源, 可以下载最新版本的 %1 ✨", 5000, true},
    {N::RefreshFailed, "showTeachingTip_refresh_latest_version_failed", __LINE__, A::Refresh,
     S::Error, "刷新失败", "%1", 5000, true},
};

} // namespace

const NoticeText &noticeText(Notice notice)
{
    for (const NoticeText &text : kNotices) {
        if (text.notice == notice)
            return text;
    }
    // Every Notice enumerator has a row, so the loop returns before this point; a new enumerator
    // needs a row here too.
    Q_UNREACHABLE();
}

QString noticeContent(Notice notice, const QString &argument, const QString &repository)
{
    QString content = QString::fromUtf8(noticeText(notice).content);
    // Only contents holding %1 take an argument. A null argument falls back to the repository
    // name, while an empty but non-null one is put in as empty. For example, RefreshFailed's
    // content "%1" becomes the argument itself.
    if (content.contains(QLatin1String("%1")))
        content = content.arg(argument.isNull() ? repository : argument);
    return content;
}

void logNotice(const QLoggingCategory &category, Notice notice, const QString &content)
{
    const NoticeText &text = noticeText(notice);
    // Rows with logged set to false report failures that have already logged their own line, so
    // logging them here would write it twice.
    if (!text.logged)
        return;
    // Success maps to info and Warning to warning; any other severity, which is Error in this
    // table, maps to critical, which LogSink writes as ERROR.
    const QtMsgType level = text.severity == fluent::Severity::Success   ? QtInfoMsg
                            : text.severity == fluent::Severity::Warning ? QtWarningMsg
                                                                         : QtCriticalMsg;
    logAs(category, level, LogOrigin{text.routine, text.line}, content);
}

} // namespace korvane
