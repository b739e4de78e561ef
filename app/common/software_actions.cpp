/*
 * Carries out one catalogue page's download, refresh and folder actions, reporting each as log
 * lines written at the caller's origin, notices and activity changes. A download goes from
 * download_latest_version through planDownload to startDownload, which looks for the file in the
 * school share on a BackgroundWork. A usable file goes to copyFromShare; any other case goes
 * through downloadInstead to startTransfer and a net::DownloadJob, whose finished handler reports
 * and, when m_publishAfter is set, calls publishToShare. The share fields are reset by each
 * startDownload and read by the later steps of that same download; m_activity stays non-Idle from
 * a transfer's start until its handler sets Idle, which is what makes busy() refuse a second one.
 */
#include "app/common/software_actions.h"

#include "app/common/api_allowance.h"
#include "app/common/download_choices.h"
#include "app/common/download_plan.h"
#include "app/common/folder_opener.h"
#include "app/common/logging.h"
#include "app/common/release_cache.h"
#include "app/common/release_refresh.h"
#include "app/common/settings_store.h"
#include "app/common/share_files.h"
#include "app/common/share_refresh.h"
#include "app/net/background.h"
#include "app/net/endpoints.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <chrono>

namespace korvane {
namespace {

// A shared file that is not the release's: it is fetched from the Internet and replaced.
QString notTheReleasesFile(const QString &shownPath, const QString &problem)
{
    // %1 is the path as shown to the user and %2 the reason the share's copy was rejected; both
    // callers pass this to downloadInstead as its warning, with publishAfter true.
    return QStringLiteral("学校共享文件夹中的 %1 不是版本列表中的文件 (%2), 从网络下载")
        .arg(shownPath, problem);
}

} // namespace

// The default for every instance; setRefreshLimits replaces it for one instance.
net::Limits SoftwareActions::defaultRefreshLimits()
{
    using namespace std::chrono_literals;
    net::Limits limits;
    limits.connect = 15s;
    limits.total = 60s;
    return limits;
}

// m_logName is a member, declared before m_log, because QLoggingCategory keeps the name pointer it
// is given rather than a copy, so the bytes must outlive m_log.
SoftwareActions::SoftwareActions(const SoftwareEntry &entry, QObject *parent)
    : QObject(parent), m_entry(entry), m_logName(("app.view." + entry.page_name).toUtf8()),
      m_log(m_logName.constData()), m_refreshLimits(defaultRefreshLimits())
{
    // Registered so Notice and ReleaseList values can be carried by queued signal connections.
    qRegisterMetaType<korvane::Notice>();
    qRegisterMetaType<korvane::ReleaseList>();
}

SoftwareActions::~SoftwareActions()
{
    // Children stop and wait for their transfers; nothing is reported any more.
    if (m_download)
        m_download->disconnect(this);
    delete m_download;
    delete m_refresh;
    delete m_shareCopy;
    delete m_sharePublish;
}

PageChoices SoftwareActions::readChoices() const
{
    // The settings file holds one section per entry, keyed by software_name_download_second;
    // fromSettings picks that section out of the whole file.
    return PageChoices::fromSettings(read_json(settingsPath()),
                                     m_entry.software_name_download_second);
}

bool SoftwareActions::storeChoice(Choice choice, const QString &text) const
{
    // Writes the choice under choiceKey(choice) in the same section that readChoices reads.
    return modify_setting(settingsPath(), m_entry.software_name_download_second, choiceKey(choice),
                          toStd(text));
}

ReleaseList SoftwareActions::readReleases() const
{
    return read_release_cache(m_entry.releaseCachePath());
}

void SoftwareActions::noteProxy(const QString &proxy)
{
    // Static, so it is shared by every SoftwareActions: only the first page to use a proxy logs
    // it, once per process; an empty proxy does not use up that one line.
    static bool named = false;
    if (proxy.isEmpty() || named)
        return;
    named = true;
    KLOG_INFO(lc, QStringLiteral("使用代理服务器: %1").arg(proxy));
}

void SoftwareActions::setActivity(Activity activity)
{
    // activityChanged is emitted only on a real change, so repeated Idle calls stay silent.
    if (m_activity == activity)
        return;
    m_activity = activity;
    emit activityChanged(activity);
}

net::DownloadProgress SoftwareActions::downloadProgress() const
{
    // A running DownloadJob wins; during the share lookup or copy the atomic counters of
    // m_shareProgress are shown, with total set to the release's size by startDownload; both
    // QPointers go null once their work is deleted.
    if (m_download)
        return m_download->progress();
    if (m_shareCopy && m_shareProgress) {
        return net::DownloadProgress{m_shareProgress->done.load(), m_shareProgress->total.load(),
                                     shareSourceLabel()};
    }
    return net::DownloadProgress();
}

bool SoftwareActions::isSharing() const
{
    return m_sharePublish && m_sharePublish->isRunning();
}

QString SoftwareActions::shareSourceLabel()
{
    return QStringLiteral("学校共享文件夹");
}

void SoftwareActions::cancel()
{
    if (m_download)
        m_download->cancel();
    // The share lookup ignores its stop flag, so m_cancelled is what its handler checks;
    // requestStop reaches the copy's stop flag, which ends it as Cancelled.
    if (m_shareCopy) {
        m_cancelled = true;
        m_shareCopy->requestStop();
    }
}

bool SoftwareActions::createFolder(const DownloadFolder &folder, const LogOrigin &origin)
{
    const FolderCreation created = createDownloadFolder(folder);
    if (created.problem == FolderProblem::None)
        return true;
    // A missing path and any other failure get different lines; either way the notice carries no
    // argument.
    const QString line = created.problem == FolderProblem::Missing
                             ? QStringLiteral("下载路径不存在: %1")
                             : QStringLiteral("打开下载路径失败: %1");
    logAs(lc(), QtCriticalMsg, origin, line.arg(created.description));
    emit notice(Notice::FolderFailed, QString());
    return false;
}

void SoftwareActions::download_latest_version(const PageChoices &choices)
{
    if (busy())
        return;
    const DownloadPlan plan = planDownload(choices, readReleases(), m_entry);
    // The checks run in order and only noTag, noTechnique and notInRelease end the download; a
    // blocked source and an unknown technique are warned about and the plan goes on.
    if (plan.noTag) {
        KLOG_ERROR(lc, QStringLiteral("无法读取版本号"));
        emit notice(Notice::NoTag, QString());
        return;
    }
    if (!plan.blockedSource.isEmpty()) {
        KLOG_WARNING(
            lc, QStringLiteral("下载源 %1 被阻止, 回退到默认的 github 源").arg(plan.blockedSource));
    }
    // Made when it is not a directory or its drive is missing; createFolder logs and notifies any
    // failure itself, and the checks below still run.
    if (!QFileInfo(plan.folder.path).isDir() || plan.folder.driveMissing)
        createFolder(plan.folder, KLOG_ORIGIN);
    if (plan.noTechnique) {
        KLOG_ERROR(lc, QStringLiteral("下载方式设置不正确"));
        emit notice(Notice::DownloadFailed, QString());
        return;
    }
    if (plan.notInRelease) {
        KLOG_ERROR(lc, QStringLiteral("下载失败: %1 is not a file of release %2")
                           .arg(choices.download_version_name, choices.download_version));
        emit notice(Notice::DownloadFailed, QString());
        return;
    }
    if (!plan.unknownTechnique.isEmpty()) {
        const QString async = mannerLabel(net::Technique::AsyncChunked);
        KLOG_WARNING(
            lc, QStringLiteral("未知下载方式：%1 回退到 %2").arg(plan.unknownTechnique, async));
        emit notice(Notice::UnknownTechnique, async);
    }
    net::DownloadRequest request;
    request.technique = plan.technique;
    request.sources = plan.sources;
    request.url = plan.url;
    request.folder = plan.folder.path;
    request.fileName = choices.download_version_name;
    request.expected = plan.expected;
    // startDownload takes this path and clears it; when it is empty the share is skipped and the
    // file comes from the Internet.
    m_sharedPath =
        SchoolShare::current().filePath(m_entry.software_name_download_second,
                                        choices.download_version, choices.download_version_name);
    if (plan.technique == net::Technique::AsyncChunked) {
        // The AsyncChunked path enters through async_download, so its log lines carry that
        // method's origin instead of this one's.
        async_download(request);
        return;
    }
    startDownload(request, KLOG_ORIGIN);
}

void SoftwareActions::async_download(const net::DownloadRequest &request)
{
    startDownload(request, KLOG_ORIGIN);
}

void SoftwareActions::startDownload(const net::DownloadRequest &request, const LogOrigin &origin)
{
    // The file of this page's last download may be replaced now: it stays out of the share.
    if (m_sharePublish)
        m_sharePublish->requestStop();
    // The path is taken out of the member and every per-download flag is reset, so nothing from an
    // earlier download leaks into this one; the path is put back only when the share is used.
    const QString sharedPath = m_sharedPath;
    m_sharedPath.clear();
    m_publishAfter = false;
    m_replaceShared = false;
    m_shareWarned = false;
    m_cancelled = false;
    const SchoolShare &share = SchoolShare::current();
    // Without the release's size nothing tells a whole file in the share from a cut one.
    if (sharedPath.isEmpty() || request.expected.size < 0 || !QFileInfo(request.folder).isDir()) {
        startTransfer(request, origin);
        return;
    }

    // Looking at a share can take as long as the server takes to answer: off this thread.
    auto *work = new net::BackgroundWork(this);
    m_shareCopy = work;
    // A fresh counter per download, shared by pointer with the copy below, so the progress
    // continues on the same numbers from lookup to copy.
    m_shareProgress = std::make_shared<ShareProgress>();
    m_shareProgress->total.store(request.expected.size);
    m_sharedPath = sharedPath;
    setActivity(Activity::Downloading);
    const QString folder = share.folder;
    const net::ExpectedFile expected = request.expected;
    work->run<SharedFile>(
        [folder, sharedPath, expected](const std::atomic<bool> &) {
            return lookForSharedFile(folder, sharedPath, expected);
        },
        [this, work, request, origin](SharedFile shared) {
            work->deleteLater();
            // A cancel during the lookup cannot stop lookForSharedFile, so its result is dropped
            // here and the download ends as cancelled.
            if (m_cancelled) {
                logAs(lc(), QtInfoMsg, origin, QStringLiteral("下载已取消: %1").arg(request.url));
                emit notice(Notice::DownloadCancelled, QString());
                setActivity(Activity::Idle);
                return;
            }
            // Usable is copied; Absent fetches silently and publishes afterwards; Unreachable
            // warns and does not publish; Damaged warns, marks the share's file for replacing and
            // publishes.
            switch (shared.state) {
            case SharedFile::State::Usable:
                copyFromShare(request, shared, origin);
                return;
            case SharedFile::State::Absent:
                downloadInstead(request, QString(), true, origin);
                return;
            case SharedFile::State::Unreachable:
                downloadInstead(request,
                                QStringLiteral("学校共享文件夹 %1 无法访问, 从网络下载")
                                    .arg(QDir::toNativeSeparators(SchoolShare::current().folder)),
                                false, origin);
                return;
            case SharedFile::State::Damaged:
                m_replaceShared = true;
                downloadInstead(
                    request,
                    notTheReleasesFile(QDir::toNativeSeparators(shared.path), shared.problem), true,
                    origin);
                return;
            }
        });
}

void SoftwareActions::copyFromShare(const net::DownloadRequest &request, const SharedFile &shared,
                                    const LogOrigin &origin)
{
    const QString shown = QDir::toNativeSeparators(shared.path);
    logAs(lc(), QtInfoMsg, origin, QStringLiteral("从学校共享文件夹复制: %1").arg(shown));
    auto *work = new net::BackgroundWork(this);
    m_shareCopy = work;
    // Held as its own shared_ptr so the worker's reference stays valid even if a later download
    // replaces m_shareProgress.
    const std::shared_ptr<ShareProgress> progress = m_shareProgress;
    work->run<ShareCopy>(
        [shared, request, progress](const std::atomic<bool> &stop) {
            return korvane::copyFromShare(shared, request.folder, request.fileName, *progress,
                                          stop);
        },
        [this, work, request, shown, origin](ShareCopy copy) {
            work->deleteLater();
            using Result = ShareCopy::Result;
            // Copied and Cancelled end the download here; every other result falls back to the
            // Internet, and only Mismatch also replaces the share's file.
            switch (copy.result) {
            case Result::Copied:
                logAs(lc(), QtInfoMsg, origin, QStringLiteral("下载已完成: %1").arg(shown));
                emit notice(Notice::DownloadCompleted, QString());
                setActivity(Activity::Idle);
                return;
            case Result::Cancelled:
                logAs(lc(), QtInfoMsg, origin, QStringLiteral("下载已取消: %1").arg(shown));
                emit notice(Notice::DownloadCancelled, QString());
                setActivity(Activity::Idle);
                return;
            case Result::Busy:
                // The download of that file that runs already says so.
                downloadInstead(request, QString(), false, origin);
                return;
            case Result::Mismatch:
                m_replaceShared = true;
                downloadInstead(request, notTheReleasesFile(shown, copy.reason), true, origin);
                return;
            case Result::ShareFailed:
            case Result::Failed:
                downloadInstead(
                    request,
                    QStringLiteral("从学校共享文件夹复制失败: %1, 从网络下载").arg(copy.reason),
                    false, origin);
                return;
            }
        });
}

void SoftwareActions::downloadInstead(const net::DownloadRequest &request, const QString &warning,
                                      bool publishAfter, const LogOrigin &origin)
{
    if (!warning.isEmpty()) {
        logAs(lc(), QtWarningMsg, origin, warning);
        // Remembered so that publishToShare does not add a second line about the same share.
        m_shareWarned = true;
    }
    m_publishAfter = publishAfter;
    startTransfer(request, origin);
}

void SoftwareActions::publishToShare(const net::DownloadRequest &request, const LogOrigin &origin)
{
    // Copied now because the publish runs in the background while a later startDownload may reset
    // these members.
    const QString sharedPath = m_sharedPath;
    const bool replace = m_replaceShared;
    const bool warned = m_shareWarned;
    // Cleared so one completed transfer publishes once.
    m_publishAfter = false;
    auto *work = new net::BackgroundWork(this);
    m_sharePublish = work;
    const QString source = QDir(request.folder).filePath(request.fileName);
    const net::ExpectedFile expected = request.expected;
    work->run<SharePublish>(
        [source, sharedPath, expected, replace](const std::atomic<bool> &stop) {
            // A local counter: the progress of a publish is not shown anywhere.
            ShareProgress progress;
            return korvane::publishToShare(source, sharedPath, expected, replace, false, progress,
                                           stop);
        },
        [this, work, sharedPath, warned, origin](SharePublish published) {
            work->deleteLater();
            const QString shown = QDir::toNativeSeparators(sharedPath);
            if (published.result == SharePublish::Result::Published) {
                logAs(lc(), QtInfoMsg, origin,
                      QStringLiteral("已放入学校共享文件夹: %1").arg(shown));
            } else if (published.result == SharePublish::Result::Failed && !warned) {
                logAs(lc(), QtWarningMsg, origin,
                      QStringLiteral("无法放入学校共享文件夹: %1").arg(published.reason));
            }
        });
}

void SoftwareActions::startTransfer(net::DownloadRequest request, const LogOrigin &origin)
{
    // m_sharedPath is kept only for a transfer whose file will be published, since publishToShare
    // reads it.
    if (!m_publishAfter)
        m_sharedPath.clear();
    // The page's limits replace whatever limits the request carried.
    request.limits = m_techniqueLimits;
    auto *job = new net::DownloadJob(request, this);
    m_download = job;
    m_timeOutReported = false;
    connect(job, &net::DownloadJob::waitExpired, this, [this, job, origin] {
        // The retrieval goes on; its end is reported again when it comes.
        m_timeOutReported = true;
        // Starts from the request's URL and switches to the candidate whose label matches the
        // source now in use, so the line names the host actually waited on.
        QString url = job->request().url;
        for (const net::SourceCandidate &source : job->request().candidates()) {
            if (source.label == job->progress().source)
                url = source.url;
        }
        logAs(lc(), QtCriticalMsg, origin, QStringLiteral("下载超时: %1").arg(url));
        emit notice(Notice::DownloadTimedOut, QString());
    });
    connect(job, &net::DownloadJob::continued, this, [this, origin](qint64 bytesOnDisk) {
        logAs(lc(), QtInfoMsg, origin, QStringLiteral("继续下载: 已有 %1 字节").arg(bytesOnDisk));
    });
    connect(job, &net::DownloadJob::sourceFailed, this,
            [this, origin](const QString &label, const QString &reason, const QString &next) {
                logAs(lc(), QtWarningMsg, origin,
                      QStringLiteral("下载源 %1 下载失败: %2, 改用 %3").arg(label, reason, next));
            });
    connect(job, &net::DownloadJob::restartedFromZero, this, [this, origin](const QString &reason) {
        logAs(lc(), QtInfoMsg, origin,
              QStringLiteral("已下载的部分不能继续使用, 从头下载: %1").arg(reason));
    });
    connect(job, &net::DownloadJob::finished, this,
            [this, job, origin](const net::TransferResult &result) {
                // deleteLater leaves job valid through the rest of this handler, so job->request()
                // can still be passed to publishToShare below.
                job->deleteLater();
                // Decided from the result and m_publishAfter before the report and the Idle signal
                // go out.
                const bool publish =
                    result.status == net::TransferStatus::Completed && m_publishAfter;
                noteProxy(result.proxy);
                reportTransfer(result, origin);
                setActivity(Activity::Idle);
                if (publish)
                    publishToShare(job->request(), origin);
            });
    // Started before it is announced: the progress then counts from what is on the disk,
    // and the speed from the bytes of this run only.
    const qint64 resumed = job->start();
    setActivity(Activity::Downloading);
    if (resumed > 0)
        logAs(lc(), QtInfoMsg, origin, QStringLiteral("继续下载: 已有 %1 字节").arg(resumed));
}

namespace {

// Why a download failed, in the words of whoever refused it: a proxy that would not pass the
// request is named as the proxy, not taken for the download host.
QString failureReason(const net::TransferResult &result)
{
    // Zero means no proxy refused the request, and the transfer's own error text is returned
    // unchanged.
    long refused = 0;
    if (!result.proxy.isEmpty()) {
        // Plain http: the proxy answers in the server's place. Over TLS it answers the
        // tunnel's CONNECT, and curl says so.
        static const QRegularExpression tunnel(
            QStringLiteral("CONNECT tunnel failed, response (\\d+)"));
        const QRegularExpressionMatch match = tunnel.match(result.error);
        // A 407 status takes precedence over the message; for example, an error "CONNECT tunnel
        // failed, response 403" with a proxy set gives refused 403, and the same text with no
        // proxy is returned as it is.
        if (result.httpStatus == 407)
            refused = 407;
        else if (match.hasMatch())
            refused = match.captured(1).toLong();
    }
    if (refused == 0)
        return result.error;
    return QStringLiteral("代理服务器 %1 拒绝了请求 (HTTP %2), 请检查代理设置")
        .arg(result.proxy)
        .arg(refused);
}

} // namespace

void SoftwareActions::reportTransfer(const net::TransferResult &result, const LogOrigin &origin)
{
    // Completed and Cancelled return early, before the summary of source failures; a time-out not
    // yet reported gets its own line and DownloadTimedOut, while one already reported falls
    // through to a failure line with DownloadFailed.
    Notice outcome = Notice::DownloadFailed;
    switch (result.status) {
    case net::TransferStatus::Completed:
        logAs(lc(), QtInfoMsg, origin, QStringLiteral("下载已完成: %1").arg(result.url));
        emit notice(Notice::DownloadCompleted, QString());
        return;
    case net::TransferStatus::Cancelled:
        logAs(lc(), QtInfoMsg, origin, QStringLiteral("下载已取消: %1").arg(result.url));
        emit notice(Notice::DownloadCancelled, QString());
        return;
    case net::TransferStatus::TimedOut:
        // A time-out already reported at the end of the wait is not reported twice.
        if (!m_timeOutReported) {
            logAs(lc(), QtCriticalMsg, origin, QStringLiteral("下载超时: %1").arg(result.url));
            outcome = Notice::DownloadTimedOut;
            break;
        }
        [[fallthrough]];
    case net::TransferStatus::Failed:
        logAs(lc(), QtCriticalMsg, origin,
              QStringLiteral("下载失败: %1").arg(failureReason(result)));
        break;
    }
    // Every source was tried: each with what stopped it.
    if (result.sourceFailures.size() > 1) {
        logAs(lc(), QtCriticalMsg, origin,
              QStringLiteral("所有下载源都下载失败: %1")
                  .arg(net::describeSourceFailures(result.sourceFailures)));
    }
    emit notice(outcome, QString());
}

void SoftwareActions::open_download_folder()
{
    // createFolder returns true for a folder that already exists, so only a folder that cannot be
    // made stops here.
    const DownloadFolder folder = resolveDownloadFolder(readChoices().download);
    // A folder that could not be made is reported once, by its creation.
    if (!createFolder(folder, KLOG_ORIGIN))
        return;
    if (!openFolderInFileManager(folder.path)) {
        KLOG_ERROR(lc, QStringLiteral("打开下载路径失败: %1: the file manager could not open it")
                           .arg(folder.path));
        emit notice(Notice::FolderFailed, QString());
        return;
    }
    KLOG_INFO(lc, QStringLiteral("打开下载路径成功"));
    emit notice(Notice::FolderOpened, QString());
}

void SoftwareActions::refresh_latest_version()
{
    if (busy())
        return;
    const QString url = net::releasesUrl(m_entry.software_name_download_first,
                                         m_entry.software_name_download_second);
    QString tokenWarning;
    // The worker gets the ready header value; a warning about the token is logged here on this
    // thread.
    const QByteArray authorization = tokenAuthorization(url, &tokenWarning);
    if (!tokenWarning.isEmpty())
        KLOG_WARNING(lc, tokenWarning);

    // The GET, the parse and the cache write run off this thread; only the refill and the
    // report come back to it.
    auto *work = new net::BackgroundWork(this);
    m_refresh = work;
    setActivity(Activity::Refreshing);
    const LogOrigin origin = KLOG_ORIGIN;
    // Everything the worker needs is copied into the request, including the share and its timings,
    // so the worker reads no members.
    ShareRefreshRequest request;
    request.url = url;
    request.limits = m_refreshLimits;
    request.cachePath = m_entry.releaseCachePath();
    request.authorization = authorization;
    request.repo = m_entry.software_name_download_second;
    request.share = SchoolShare::current();
    request.timings = m_shareTimings;
    work->run<RefreshOutcome>(
        [request](const std::atomic<bool> &stop) { return refreshThroughShare(request, stop); },
        [this, work, origin](RefreshOutcome outcome) {
            work->deleteLater();
            // The response headers go to the shared ApiAllowance before the outcome is reported.
            ApiAllowance::instance()->take(outcome.fetched.headers);
            noteProxy(outcome.fetched.proxy);
            reportRefresh(outcome, origin);
            setActivity(Activity::Idle);
        });
}

void SoftwareActions::reportRefresh(const RefreshOutcome &outcome, const LogOrigin &origin)
{
    using Kind = RefreshOutcome::Kind;
    // The outcome's warnings are written first, before the success or failure line.
    for (const QString &warning : outcome.warnings)
        logAs(lc(), QtWarningMsg, origin, warning);
    if (outcome.fetched.authorizationWithheld) {
        // Static, so the withheld-token warning appears once per process, whichever page meets it
        // first.
        static bool said = false;
        if (!said) {
            said = true;
            logAs(lc(), QtWarningMsg, origin,
                  QStringLiteral("未发送 GitHub 令牌: API 地址不是 https, 令牌会经由代理服务器 %1 "
                                 "明文传输")
                      .arg(outcome.fetched.proxy));
        }
    }
    if (!outcome.fromShare.isEmpty()) {
        logAs(lc(), QtInfoMsg, origin,
              QStringLiteral("使用学校共享的版本列表: %1")
                  .arg(QDir::toNativeSeparators(outcome.fromShare)));
    }
    // Saved and Unchanged both count as success and refill the lists with outcome.releases.
    if (outcome.kind == Kind::Saved || outcome.kind == Kind::Unchanged) {
        // The tip, the refill (which stores the first release and its first file), then
        // the refresh's own line.
        emit notice(Notice::RefreshSucceeded, QString());
        emit releasesRefreshed(outcome.releases);
        logAs(lc(), QtInfoMsg, origin,
              QStringLiteral("已成功刷新下载源, 可以下载最新版本的 %1 ✨")
                  .arg(m_entry.software_name_download_second));
        return;
    }
    // The failure text is built with the current time; its log line is written and its tip becomes
    // the notice's argument.
    const RefreshFailureText text =
        refreshFailureText(outcome, m_entry, QDateTime::currentDateTime());
    logAs(lc(), QtCriticalMsg, origin, text.logLine);
    emit notice(Notice::RefreshFailed, text.tip);
}

} // namespace korvane
