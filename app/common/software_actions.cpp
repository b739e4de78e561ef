#include "app/common/software_actions.h"

#include "app/common/api_allowance.h"
#include "app/common/download_choices.h"
#include "app/common/logging.h"
#include "app/common/release_list.h"
#include "app/common/settings_store.h"
#include "app/net/background.h"
#include "app/net/endpoints.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <chrono>

namespace korvane {
namespace {

QString asyncLabel()
{
    return mannerLabel(net::Technique::AsyncChunked);
}

// What the release cache announces for the asset of the tag; fields it does not list stay
// unknown and are not checked.
net::ExpectedFile announcedFile(const Json &releases, const QString &tag, const QString &asset)
{
    net::ExpectedFile expected;
    if (!releases.is_array())
        return expected;
    const std::string tagText = toStd(tag);
    const std::string assetText = toStd(asset);
    for (const Json &release : releases) {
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

// When GitHub's allowance of calls comes back, by the answer's own header fields: the
// seconds of Retry-After, else the epoch seconds of X-RateLimit-Reset. Invalid when
// neither says.
QDateTime allowanceReturns(const QMap<QByteArray, QByteArray> &headers)
{
    bool ok = false;
    const qint64 after = headers.value("retry-after").trimmed().toLongLong(&ok);
    if (ok && after >= 0)
        return QDateTime::currentDateTime().addSecs(after);
    const qint64 reset = headers.value("x-ratelimit-reset").trimmed().toLongLong(&ok);
    if (ok && reset > 0)
        return QDateTime::fromSecsSinceEpoch(reset).toLocalTime();
    return QDateTime();
}

bool allowanceSpent(long status, const QMap<QByteArray, QByteArray> &headers)
{
    return (status == 403 || status == 429) &&
           (headers.value("x-ratelimit-remaining").trimmed() == "0" ||
            headers.contains("retry-after"));
}

} // namespace

// What a refresh found, handed from the worker to the GUI thread.
struct SoftwareActions::RefreshOutcome
{
    enum class Kind { Saved, Unchanged, NoAnswer, Status, NotAList, NotSaved };
    Kind kind = Kind::NoAnswer;
    net::FetchResult fetched; // body dropped once parsed
    Json releases;            // Saved: the list just written; Unchanged: the cache's
    QString reason;           // NoAnswer, NotAList, NotSaved
};

namespace {

// The validators of the answer the cache holds, kept beside it: the cache file itself
// stays exactly the answer.
struct CacheValidators
{
    QByteArray etag;
    QByteArray lastModified;
    QByteArray sha256; // of the cache file's bytes when they were written
};

QString validatorsPath(const QString &cachePath)
{
    QString path = cachePath;
    path.chop(5); // ".json"
    return path + QStringLiteral(".validators.json");
}

CacheValidators readValidators(const QString &cachePath)
{
    CacheValidators validators;
    QFile file(validatorsPath(cachePath));
    if (file.size() > 64 * 1024 || !file.open(QIODevice::ReadOnly))
        return validators;
    const Json note = parseJson(file.readAll());
    if (!note.is_object())
        return validators;
    const auto text = [&note](const char *key) {
        const auto it = note.find(key);
        return it != note.end() && it->is_string()
                   ? QByteArray::fromStdString(it->get<std::string>())
                   : QByteArray();
    };
    validators.etag = text("etag");
    validators.lastModified = text("last_modified");
    validators.sha256 = text("sha256");
    return validators;
}

void writeValidators(const QString &cachePath, const QMap<QByteArray, QByteArray> &headers,
                     const QByteArray &cacheBytes)
{
    const QByteArray etag = headers.value("etag");
    const QByteArray lastModified = headers.value("last-modified");
    if (etag.isEmpty() && lastModified.isEmpty()) {
        QFile::remove(validatorsPath(cachePath));
        return;
    }
    Json note = Json::object();
    note["etag"] = etag.toStdString();
    note["last_modified"] = lastModified.toStdString();
    note["sha256"] =
        QCryptographicHash::hash(cacheBytes, QCryptographicHash::Sha256).toHex().toStdString();
    // Without it the next refresh only asks without conditions.
    if (!writeJsonFile(validatorsPath(cachePath), note).isEmpty())
        QFile::remove(validatorsPath(cachePath));
}

// Runs on a worker: the GET (conditional while the cache is exactly what the last answer
// wrote), the parse and the cache write.
SoftwareActions::RefreshOutcome fetchReleaseList(const QString &url, const net::Limits &limits,
                                                 const QString &cachePath,
                                                 const QByteArray &authorization,
                                                 const std::atomic<bool> &stop)
{
    using Outcome = SoftwareActions::RefreshOutcome;
    Outcome outcome;
    net::FetchOptions options;
    options.maxBytes = ReleaseListLimits::maxAnswerBytes + 1;
    options.stop = &stop;
    if (!authorization.isEmpty())
        options.headers.append(qMakePair(QByteArray("Authorization"), authorization));

    QByteArray cached;
    const CacheValidators validators = readValidators(cachePath);
    if (!validators.sha256.isEmpty()) {
        QFile cache(cachePath);
        if (cache.size() <= ReleaseListLimits::maxCacheFileBytes && cache.open(QIODevice::ReadOnly))
            cached = cache.readAll();
    }
    const bool conditional =
        !cached.isEmpty() &&
        QCryptographicHash::hash(cached, QCryptographicHash::Sha256).toHex() == validators.sha256;
    if (conditional) {
        if (!validators.etag.isEmpty())
            options.headers.append(qMakePair(QByteArray("If-None-Match"), validators.etag));
        if (!validators.lastModified.isEmpty())
            options.headers.append(
                qMakePair(QByteArray("If-Modified-Since"), validators.lastModified));
    }

    outcome.fetched = net::fetch(url, limits, options);
    net::FetchResult &fetched = outcome.fetched;
    if (fetched.tooLarge) {
        outcome.kind = Outcome::Kind::NotAList;
        outcome.reason = QStringLiteral("answer larger than %1 MiB")
                             .arg(ReleaseListLimits::maxAnswerBytes >> 20);
        return outcome;
    }
    if (!fetched.answered) {
        outcome.reason = fetched.error;
        return outcome;
    }
    if (fetched.status == 304 && conditional) {
        // The list has not changed: the cache stays as it is, the lists are refilled from it.
        outcome.releases = parseReleaseList(cached, &outcome.reason);
        outcome.kind =
            outcome.releases.is_discarded() ? Outcome::Kind::NotAList : Outcome::Kind::Unchanged;
        return outcome;
    }
    if (fetched.status != 200) {
        outcome.kind = Outcome::Kind::Status;
        return outcome;
    }
    // Parsed completely before the cache file is touched.
    outcome.releases = parseReleaseList(fetched.body, &outcome.reason);
    fetched.body.clear();
    if (outcome.releases.is_discarded()) {
        outcome.kind = Outcome::Kind::NotAList;
        return outcome;
    }
    QDir().mkpath(releasesFolder());
    const QByteArray bytes = formatJson(outcome.releases);
    outcome.reason = writeFileAtomically(cachePath, bytes);
    if (!outcome.reason.isEmpty()) {
        outcome.kind = Outcome::Kind::NotSaved;
        return outcome;
    }
    writeValidators(cachePath, fetched.headers, bytes);
    outcome.kind = Outcome::Kind::Saved;
    return outcome;
}

} // namespace

net::Limits SoftwareActions::defaultRefreshLimits()
{
    using namespace std::chrono_literals;
    net::Limits limits;
    limits.connect = 15s;
    limits.total = 60s;
    return limits;
}

SoftwareActions::SoftwareActions(const SoftwareEntry &entry, ActionNotices &notices,
                                 QObject *parent)
    : QObject(parent), m_entry(entry), m_notices(notices),
      m_logName(("app.view." + entry.page_name).toUtf8()), m_log(m_logName.constData()),
      m_refreshLimits(defaultRefreshLimits())
{
}

SoftwareActions::~SoftwareActions()
{
    // Children stop and wait for their transfers; nothing is reported any more.
    if (m_download)
        m_download->disconnect(this);
    delete m_download;
    delete m_refresh;
}

void SoftwareActions::noteProxy(const QString &proxy)
{
    static bool named = false;
    if (proxy.isEmpty() || named)
        return;
    named = true;
    KLOG_INFO(lc, QStringLiteral("使用代理服务器: %1").arg(proxy));
}

void SoftwareActions::setActivity(Activity activity)
{
    if (m_activity == activity)
        return;
    m_activity = activity;
    emit activityChanged(activity);
}

net::DownloadProgress SoftwareActions::downloadProgress() const
{
    return m_download ? m_download->progress() : net::DownloadProgress();
}

void SoftwareActions::cancel()
{
    if (m_download)
        m_download->cancel();
}

void SoftwareActions::download_latest_version(const QString &version_name_names)
{
    if (busy())
        return;
    const QString &section = m_entry.software_name_download_second;

    const QString tag =
        read_setting_text(settingsPath(), section, QStringLiteral("download_version"));
    if (tag == unknownText()) {
        KLOG_ERROR(lc, QStringLiteral("无法读取版本号"));
        m_notices.showTeachingTip_download_latest_version_stop_version();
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
            m_notices.showTeachingTip_download_latest_version_open_download_folder_no();
        } else if (created.problem == FolderProblem::Other) {
            KLOG_ERROR(lc, QStringLiteral("打开下载路径失败: %1").arg(created.description));
            m_notices.showTeachingTip_download_latest_version_open_download_folder_no();
        }
    }

    const QString download_manner_combo_box_value =
        read_setting_text(settingsPath(), section, QStringLiteral("download_manner"));
    if (download_manner_combo_box_value == unknownText()) {
        KLOG_ERROR(lc, QStringLiteral("下载方式设置不正确"));
        m_notices.showTeachingTip_download_latest_version_stop_download();
        return;
    }

    // Only a file of the chosen release: a name stored for an earlier release must not be
    // asked for under the new tag.
    const Json releases = read_release_cache(m_entry.releaseCachePath());
    if (!assetNamesOf(releases, tag).contains(version_name_names)) {
        KLOG_ERROR(lc, QStringLiteral("下载失败: %1 is not a file of release %2")
                           .arg(version_name_names, tag));
        m_notices.showTeachingTip_download_latest_version_stop_download();
        return;
    }

    const DownloadManner *manner = findManner(download_manner_combo_box_value);
    if (!manner) {
        KLOG_WARNING(lc, QStringLiteral("未知下载方式：%1 回退到 %2")
                             .arg(download_manner_combo_box_value, asyncLabel()));
        m_notices.showTeachingTip_download_latest_version_info_download_manner_not_found();
    }
    const net::ExpectedFile announced = announcedFile(releases, tag, version_name_names);
    if (!manner || manner->technique == net::Technique::AsyncChunked) {
        async_download(download_url, folder.path, version_name_names, announced);
        return;
    }
    startTransfer(manner->technique, download_url, folder.path, version_name_names, announced,
                  KLOG_ORIGIN);
}

void SoftwareActions::async_download(const QString &download_url, const QString &download_path,
                                     const QString &version_name_names,
                                     const std::optional<net::ExpectedFile> &announced)
{
    net::ExpectedFile expected;
    if (announced) {
        expected = *announced;
    } else {
        const QString tag = read_setting_text(settingsPath(), m_entry.software_name_download_second,
                                              QStringLiteral("download_version"));
        expected =
            announcedFile(read_release_cache(m_entry.releaseCachePath()), tag, version_name_names);
    }
    startTransfer(net::Technique::AsyncChunked, download_url, download_path, version_name_names,
                  expected, KLOG_ORIGIN);
}

void SoftwareActions::startTransfer(net::Technique technique, const QString &url,
                                    const QString &folder, const QString &fileName,
                                    const net::ExpectedFile &expected, const LogOrigin &origin)
{
    net::DownloadRequest request;
    request.technique = technique;
    request.url = url;
    request.folder = folder;
    request.fileName = fileName;
    request.expected = expected;
    request.limits = m_techniqueLimits;

    auto *job = new net::DownloadJob(request, this);
    m_download = job;
    m_timeOutReported = false;
    connect(job, &net::DownloadJob::waitExpired, this, [this, url, origin] {
        // The retrieval goes on; its end is reported again when it comes.
        m_timeOutReported = true;
        logAs(lc(), QtCriticalMsg, origin, QStringLiteral("下载超时: %1").arg(url));
        m_notices.showTeachingTip_download_latest_version_info_download_timeout();
    });
    connect(job, &net::DownloadJob::finished, this,
            [this, job, url, origin](const net::TransferResult &result) {
                job->deleteLater();
                noteProxy(result.proxy);
                reportTransfer(result, url, origin);
                setActivity(Activity::Idle);
            });
    setActivity(Activity::Downloading);
    if (const qint64 resumed = job->start(); resumed > 0)
        logAs(lc(), QtInfoMsg, origin, QStringLiteral("继续下载: 已有 %1 字节").arg(resumed));
}

void SoftwareActions::reportTransfer(const net::TransferResult &result, const QString &url,
                                     const LogOrigin &origin)
{
    switch (result.status) {
    case net::TransferStatus::Completed:
        logAs(lc(), QtInfoMsg, origin, QStringLiteral("下载已完成: %1").arg(url));
        m_notices.showTeachingTip_download_latest_version_info_download();
        return;
    case net::TransferStatus::Cancelled:
        logAs(lc(), QtInfoMsg, origin, QStringLiteral("下载已取消: %1").arg(url));
        m_notices.showTeachingTip_download_latest_version_cancelled();
        return;
    case net::TransferStatus::TimedOut:
        // A time-out already reported at the end of the wait is not reported twice.
        if (!m_timeOutReported) {
            logAs(lc(), QtCriticalMsg, origin, QStringLiteral("下载超时: %1").arg(url));
            m_notices.showTeachingTip_download_latest_version_info_download_timeout();
            return;
        }
        break;
    case net::TransferStatus::Failed:
        break;
    }
    logAs(lc(), QtCriticalMsg, origin, QStringLiteral("下载失败: %1").arg(result.error));
    m_notices.showTeachingTip_download_latest_version_stop_download();
}

void SoftwareActions::refresh_latest_version()
{
    if (busy())
        return;
    const QString url = net::releasesUrl(m_entry.software_name_download_first,
                                         m_entry.software_name_download_second);
    const net::Limits limits = m_refreshLimits;
    const QString cachePath = m_entry.releaseCachePath();
    QByteArray authorization;
    const QString token = qEnvironmentVariable("GITHUB_TOKEN").trimmed();
    if (!token.isEmpty() && net::mayCarryToken(url))
        authorization = "Bearer " + token.toUtf8();

    // The GET, the parse and the cache write run off this thread; only the refill and the
    // report come back to it.
    auto *work = new net::BackgroundWork(this);
    m_refresh = work;
    setActivity(Activity::Refreshing);
    const LogOrigin origin = KLOG_ORIGIN;
    work->run<RefreshOutcome>(
        [url, limits, cachePath, authorization](const std::atomic<bool> &stop) {
            return fetchReleaseList(url, limits, cachePath, authorization, stop);
        },
        [this, work, origin](RefreshOutcome outcome) {
            work->deleteLater();
            ApiAllowance::instance()->take(outcome.fetched.headers);
            noteProxy(outcome.fetched.proxy);
            reportRefresh(outcome, origin);
            setActivity(Activity::Idle);
        });
}

void SoftwareActions::reportRefresh(const RefreshOutcome &outcome, const LogOrigin &origin)
{
    using Kind = RefreshOutcome::Kind;
    const QString &repo = m_entry.software_name_download_second;
    if (outcome.kind == Kind::Saved || outcome.kind == Kind::Unchanged) {
        // The tip, the refill (which stores the first release and its first file), then
        // the refresh's own line.
        m_notices.showTeachingTip_refresh_latest_version();
        m_notices.refillReleaseLists(outcome.releases);
        logAs(lc(), QtInfoMsg, origin,
              QStringLiteral("已成功刷新下载源, 可以下载最新版本的 %1 ✨").arg(repo));
        return;
    }

    const net::FetchResult &fetched = outcome.fetched;
    QString cause;
    switch (outcome.kind) {
    case Kind::Saved:
    case Kind::Unchanged:
        break;
    case Kind::NoAnswer:
        logAs(lc(), QtCriticalMsg, origin,
              QStringLiteral("无法获取版本数据: %1").arg(outcome.reason));
        cause = fetched.timedOut ? QStringLiteral("连接 GitHub 超时, 请检查网络后再试 ✨")
                                 : QStringLiteral("无法连接到 GitHub, 请检查网络后再试 ✨");
        break;
    case Kind::Status: {
        const long status = fetched.status;
        logAs(lc(), QtCriticalMsg, origin, QStringLiteral("无法获取版本数据: %1").arg(status));
        if (allowanceSpent(status, fetched.headers)) {
            const QDateTime back = allowanceReturns(fetched.headers);
            cause = back.isValid()
                        ? QStringLiteral("GitHub 本小时的访问次数已用完, %1 后可以再次刷新 ✨")
                              .arg(back.toString(QStringLiteral("HH:mm")))
                        : QStringLiteral("GitHub 本小时的访问次数已用完, 请稍后再刷新 ✨");
        } else if (status == 401) {
            cause = QStringLiteral("GitHub 令牌无效, 请检查 GITHUB_TOKEN 的设置 ✨");
        } else if (status == 404) {
            cause = QStringLiteral("GitHub 上找不到 %1/%2 项目 ✨")
                        .arg(m_entry.software_name_download_first, repo);
        } else if (status >= 500) {
            cause = QStringLiteral("GitHub 暂时出现故障 (HTTP %1), 请稍后再试 ✨").arg(status);
        } else {
            cause = QStringLiteral("GitHub 拒绝了这次刷新 (HTTP %1), 请稍后再试 ✨").arg(status);
        }
        break;
    }
    case Kind::NotAList:
        logAs(lc(), QtCriticalMsg, origin,
              QStringLiteral("解析版本数据失败: %1").arg(outcome.reason));
        cause = QStringLiteral("收到的内容不是版本列表, 可能被网络代理或登录页面拦截了 ✨");
        break;
    case Kind::NotSaved:
        logAs(lc(), QtCriticalMsg, origin,
              QStringLiteral("写入版本缓存失败: %1").arg(outcome.reason));
        cause = QStringLiteral("无法保存版本列表: %1 ✨").arg(outcome.reason);
        break;
    }
    m_notices.showTeachingTip_refresh_latest_version_failed(cause);
}

} // namespace korvane
