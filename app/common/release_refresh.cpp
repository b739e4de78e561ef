/*
 * Refreshes one project's release list from GitHub on a worker thread, and turns a refresh that
 * failed into a log line and a tip. fetchReleaseList reads the validators file kept beside the
 * cache. It sends If-None-Match and If-Modified-Since only while the cache's SHA-256 equals the
 * one recorded at write time. On a 304 it reparses the cache; on a 200 it parses the answer,
 * writes the cache and only then the validators. refreshFailureText chooses its messages from the
 * outcome's kind, the HTTP status and the rate-limit header fields, and a proxy refusal takes
 * precedence over all of them.
 */
#include "app/common/release_refresh.h"

#include "app/common/api_allowance.h"
#include "app/common/json.h"
#include "app/common/paths.h"
#include "app/common/release_cache.h"
#include "app/net/endpoints.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>

namespace korvane {
namespace {

// When GitHub's allowance of calls comes back, by the answer's own header fields: the
// seconds of Retry-After, else the epoch seconds of X-RateLimit-Reset. Invalid when
// neither says a plausible time.
QDateTime allowanceReturns(const QMap<QByteArray, QByteArray> &headers, const QDateTime &now)
{
    // The keys are looked up in lower case. A Retry-After field wins whenever it is present, even
    // when its value is unusable: there is no fallback to X-RateLimit-Reset then.
    if (headers.contains("retry-after"))
        return allowanceRetryTime(headers.value("retry-after"), now);
    return allowanceResetTime(headers.value("x-ratelimit-reset"), now);
}

bool allowanceSpent(long status, const QMap<QByteArray, QByteArray> &headers)
{
    // Only 403 and 429 with a spent allowance count. A 403 with x-ratelimit-remaining "5" and no
    // Retry-After falls through to the other tips.
    return (status == 403 || status == 429) &&
           (headers.value("x-ratelimit-remaining").trimmed() == "0" ||
            headers.contains("retry-after"));
}

// The validators of the answer the cache holds, kept beside it: the cache file itself
// stays exactly the answer.
struct CacheValidators
{
    QByteArray etag;
    QByteArray lastModified;
    // Hex text, compared with the toHex output of the cache's hash.
    QByteArray sha256; // of the cache file's bytes when they were written
};

// A validator goes back to GitHub in a header field: one that could carry a line of its
// own (a hand-edited file, a hostile answer) is dropped, with a warning.
QByteArray safeValidator(const QByteArray &value, const QString &name, QStringList *warnings)
{
    if (net::isSafeHeaderValue(value))
        return value;
    *warnings << QStringLiteral("版本缓存的校验信息 %1 含有不允许的字符或过长, 已忽略").arg(name);
    return QByteArray();
}

CacheValidators readValidators(const QString &cachePath, QStringList *warnings)
{
    CacheValidators validators;
    QFile file(releaseValidatorsPath(cachePath));
    // The size is checked before anything is read. A missing file fails to open and leaves every
    // validator empty, which makes the refresh unconditional.
    if (file.size() > 64 * 1024 || !file.open(QIODevice::ReadOnly))
        return validators;
    const Json note = parseJson(file.readAll());
    if (!note.is_object())
        return validators;
    // A missing key, or one that is not a string, reads as an empty value.
    const auto text = [&note](const char *key) {
        const auto it = note.find(key);
        return it != note.end() && it->is_string()
                   ? QByteArray::fromStdString(it->get<std::string>())
                   : QByteArray();
    };
    validators.etag = safeValidator(text("etag"), QStringLiteral("etag"), warnings);
    validators.lastModified =
        safeValidator(text("last_modified"), QStringLiteral("last_modified"), warnings);
    // Not filtered like the two above: it never goes into a header and is only compared locally.
    validators.sha256 = text("sha256");
    return validators;
}

void writeValidators(const QString &cachePath, const QMap<QByteArray, QByteArray> &headers,
                     const QByteArray &cacheBytes, QStringList *warnings)
{
    const auto safe = [&headers, warnings](const QByteArray &field, const char *name) {
        const QByteArray value = headers.value(field);
        if (net::isSafeHeaderValue(value))
            return value;
        *warnings << QStringLiteral("GitHub 答复的 %1 含有不允许的字符或过长, 未保存")
                         .arg(QLatin1String(name));
        return QByteArray();
    };
    const QByteArray etag = safe("etag", "ETag");
    const QByteArray lastModified = safe("last-modified", "Last-Modified");
    // With nothing to send next time, any earlier validators file is removed instead of being left
    // beside a cache it no longer describes.
    if (etag.isEmpty() && lastModified.isEmpty()) {
        QFile::remove(releaseValidatorsPath(cachePath));
        return;
    }
    Json note = Json::object();
    note["etag"] = etag.toStdString();
    note["last_modified"] = lastModified.toStdString();
    // The hash covers exactly the bytes just written. A hand-edited or replaced cache then no
    // longer matches, and the next refresh is unconditional.
    note["sha256"] =
        QCryptographicHash::hash(cacheBytes, QCryptographicHash::Sha256).toHex().toStdString();
    // Without it the next refresh only asks without conditions.
    if (!writeJsonFile(releaseValidatorsPath(cachePath), note).isEmpty())
        QFile::remove(releaseValidatorsPath(cachePath));
}

} // namespace

QString releaseValidatorsPath(const QString &cachePath)
{
    QString path = cachePath;
    // cachePath is expected to end in ".json": "x/abc_releases.json" gives
    // "x/abc_releases.validators.json".
    path.chop(5); // ".json"
    return path + QStringLiteral(".validators.json");
}

RefreshOutcome fetchReleaseList(const QString &url, const net::Limits &limits,
                                const QString &cachePath, const QByteArray &authorization,
                                const std::atomic<bool> &stop)
{
    using Outcome = RefreshOutcome;
    Outcome outcome;
    net::FetchOptions options;
    // One byte above the limit. An answer of that size passes the fetch and is then refused by
    // parseReleaseList, which judges the size too.
    options.maxBytes = ReleaseListLimits::maxAnswerBytes + 1;
    options.stop = &stop;
    options.authorization = authorization;

    QByteArray cached;
    const CacheValidators validators = readValidators(cachePath, &outcome.warnings);
    // The cache is read only when a hash is recorded, since without one the request cannot be
    // conditional; the size bound matches the one read_release_cache applies.
    if (!validators.sha256.isEmpty()) {
        QFile cache(cachePath);
        if (cache.size() <= ReleaseListLimits::maxCacheFileBytes && cache.open(QIODevice::ReadOnly))
            cached = cache.readAll();
    }
    // An empty or unreadable cache is never conditional.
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
    // Checked before answered, so an oversized answer is reported as NotAList with its own reason.
    if (fetched.tooLarge) {
        outcome.kind = Outcome::Kind::NotAList;
        outcome.reason = QStringLiteral("answer larger than %1 MiB")
                             .arg(ReleaseListLimits::maxAnswerBytes >> 20);
        return outcome;
    }
    // kind keeps its default, NoAnswer.
    if (!fetched.answered) {
        outcome.reason = fetched.error;
        return outcome;
    }
    // A 304 to an unconditional request is not taken as unchanged; it falls through to the Status
    // case. If the cache no longer parses as a list, the result is NotAList with the reason.
    if (fetched.status == 304 && conditional) {
        // The list has not changed: the cache stays as it is, the lists are refilled from it.
        Json releases = parseReleaseList(cached, &outcome.reason);
        outcome.kind = releases.is_discarded() ? Outcome::Kind::NotAList : Outcome::Kind::Unchanged;
        outcome.releases = ReleaseList::fromJson(std::move(releases));
        return outcome;
    }
    // Any status other than 200 reaches here, including a 304 to an unconditional request.
    if (fetched.status != 200) {
        outcome.kind = Outcome::Kind::Status;
        return outcome;
    }
    // Parsed completely before the cache file is touched.
    Json releases = parseReleaseList(fetched.body, &outcome.reason);
    // Frees the answer's memory before formatJson builds a second, indented copy.
    fetched.body.clear();
    if (releases.is_discarded()) {
        outcome.kind = Outcome::Kind::NotAList;
        return outcome;
    }
    // The result of mkpath is not checked; a folder that could not be made shows up as the write's
    // error.
    QDir().mkpath(QFileInfo(cachePath).path());
    // The cache holds this reformatted JSON, not the raw answer, and the validators' hash is taken
    // over these bytes.
    const QByteArray bytes = formatJson(releases);
    outcome.reason = writeFileAtomically(cachePath, bytes);
    if (!outcome.reason.isEmpty()) {
        outcome.kind = Outcome::Kind::NotSaved;
        return outcome;
    }
    // Runs only after the cache was written. A validators problem only adds a warning; the kind is
    // still Saved.
    writeValidators(cachePath, fetched.headers, bytes, &outcome.warnings);
    outcome.releases = ReleaseList::fromJson(std::move(releases));
    outcome.kind = Outcome::Kind::Saved;
    return outcome;
}

QByteArray tokenAuthorization(const QString &url, QString *warning)
{
    const QByteArray token = qgetenv("GITHUB_TOKEN").trimmed();
    // No token at all, or a URL that must not carry one, gives no Authorization value and no
    // warning.
    if (token.isEmpty() || !net::mayCarryToken(url))
        return QByteArray();
    const QByteArray authorization = "Bearer " + token;
    // The whole "Bearer " value is checked, so a token with a line break in it is left out.
    if (net::isSafeHeaderValue(authorization))
        return authorization;
    *warning = QStringLiteral("GITHUB_TOKEN 含有不允许的字符或过长, 本次刷新不带令牌");
    return QByteArray();
}

RefreshFailureText refreshFailureText(const RefreshOutcome &outcome, const SoftwareEntry &entry,
                                      const QDateTime &now)
{
    using Kind = RefreshOutcome::Kind;
    const net::FetchResult &fetched = outcome.fetched;
    RefreshFailureText text;
    // Checked first, because with a proxy refusal the status is not GitHub's own.
    if (fetched.proxyStatus != 0) {
        // Not GitHub's answer: the school's proxy would not pass the request.
        text.logLine = QStringLiteral("无法获取版本数据: 代理服务器 %1 拒绝了请求 (HTTP %2)")
                           .arg(fetched.proxy)
                           .arg(fetched.proxyStatus);
        text.tip = QStringLiteral("代理服务器 %1 拒绝了请求 (HTTP %2), 请检查代理设置 ✨")
                       .arg(fetched.proxy)
                       .arg(fetched.proxyStatus);
        return text;
    }
    switch (outcome.kind) {
    // A successful refresh leaves both texts empty.
    case Kind::Saved:
    case Kind::Unchanged:
        break;
    case Kind::NoAnswer:
        text.logLine = QStringLiteral("无法获取版本数据: %1").arg(outcome.reason);
        text.tip = fetched.timedOut ? QStringLiteral("连接 GitHub 超时, 请检查网络后再试 ✨")
                                    : QStringLiteral("无法连接到 GitHub, 请检查网络后再试 ✨");
        break;
    case Kind::Status: {
        const long status = fetched.status;
        text.logLine = QStringLiteral("无法获取版本数据: %1").arg(status);
        // The rate-limit test comes before the 401, 404 and 5xx tests, so a 403 or 429 with a
        // spent allowance always gets the allowance tip.
        if (allowanceSpent(status, fetched.headers)) {
            const QDateTime back = allowanceReturns(fetched.headers, now);
            text.tip = back.isValid()
                           ? QStringLiteral("GitHub 本小时的访问次数已用完, %1 后可以再次刷新 ✨")
                                 .arg(back.toString(QStringLiteral("HH:mm")))
                           : QStringLiteral("GitHub 本小时的访问次数已用完, 请稍后再刷新 ✨");
        } else if (status == 401 && fetched.authorizationSent) {
            text.tip = QStringLiteral("GitHub 令牌无效, 请检查 GITHUB_TOKEN 的设置 ✨");
        } else if (status == 404) {
            text.tip =
                QStringLiteral("GitHub 上找不到 %1/%2 项目 ✨")
                    .arg(entry.software_name_download_first, entry.software_name_download_second);
        } else if (status >= 500) {
            text.tip = QStringLiteral("GitHub 暂时出现故障 (HTTP %1), 请稍后再试 ✨").arg(status);
        } else {
            text.tip = QStringLiteral("GitHub 拒绝了这次刷新 (HTTP %1), 请稍后再试 ✨").arg(status);
        }
        break;
    }
    case Kind::NotAList:
        text.logLine = QStringLiteral("解析版本数据失败: %1").arg(outcome.reason);
        text.tip = QStringLiteral("收到的内容不是版本列表, 可能被网络代理或登录页面拦截了 ✨");
        break;
    case Kind::NotSaved:
        text.logLine = QStringLiteral("写入版本缓存失败: %1").arg(outcome.reason);
        text.tip = QStringLiteral("无法保存版本列表: %1 ✨").arg(outcome.reason);
        break;
    }
    return text;
}

} // namespace korvane
