/*
 * Builds the program's network bases from built-in defaults, an optional mirror table file and
 * environment variables, and formats the addresses other code requests from them. readMirrorTable
 * parses and checks the file, collecting a warning for each part it rejects while the defaults for
 * that part stand; readEndpoints lays the environment over the table and turns the fallback list
 * into labelled mirrors. instance holds the result, current hands it out and reload replaces it,
 * and every URL builder and mayCarryToken read current at each call, so they follow a reload.
 */
#include "app/net/endpoints.h"

#include "app/common/paths.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <QUrl>

namespace korvane::net {
namespace {

constexpr const char *kDefaultGhfast = "https://ghfast.top";
constexpr const char *kDefaultGhProxy = "https://gh-proxy.com";
const QString kGhfastKey = QStringLiteral("github(ghfast)");
const QString kGhProxyKey = QStringLiteral("github(gh-proxy)");
const QString kFallbackKey = QStringLiteral("fallback");
// A file over this size is reported as damaged before anything is read from it.
constexpr qint64 kMaxTableBytes = 64 * 1024;

// Strips every trailing slash, so a base ending in "//" loses both and later joins with exactly
// one slash.
QString withoutTrailingSlashes(QString value)
{
    while (value.endsWith(QLatin1Char('/')))
        value.chop(1);
    return value;
}

QString fromEnvironment(const char *name, const QString &fallback)
{
    // A variable that is unset, empty or only spaces falls back; the chosen value is stripped of
    // trailing slashes either way.
    const QString value = qEnvironmentVariable(name).trimmed();
    return withoutTrailingSlashes(value.isEmpty() ? fallback : value);
}

bool isLoopbackHost(const QString &host)
{
    // QHostAddress accepts only address literals, so a host name other than localhost is never
    // resolved here and never counts as loopback.
    return host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0 ||
           QHostAddress(host).isLoopback();
}

// A base a mirror table may name: https, or http to this computer (a school's cache on the
// same machine, the tests); a host; nothing that would be sent elsewhere or shown in a log
// (credentials) or that cannot carry an address behind it (query, fragment).
bool isSafeBase(const QString &value)
{
    if (value.size() > 2048)
        return false;
    // Strict parsing rejects addresses Qt would otherwise repair; a missing host, any user info, a
    // query or a fragment then rejects the base.
    const QUrl url(value, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty() || url.hasQuery() ||
        url.hasFragment())
        return false;
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("https") ||
           (scheme == QLatin1String("http") && isLoopbackHost(url.host()));
}

QString labelOf(const QString &base)
{
    const QUrl url(base);
    const QString host = url.host();
    // A base with host h on port 8080 gives the label "h:8080"; without a port the label is the
    // host alone.
    return url.port() > 0 ? QStringLiteral("%1:%2").arg(host).arg(url.port()) : host;
}

// What ./app/Settings/mirrors.json gives; members it cannot take keep their defaults.
struct MirrorTable
{
    QString ghfast = QString::fromLatin1(kDefaultGhfast);
    QString ghProxy = QString::fromLatin1(kDefaultGhProxy);
    QStringList fallback;
    QStringList warnings;
};

MirrorTable readMirrorTable(const QString &path)
{
    MirrorTable table;
    const QString shown = QDir::toNativeSeparators(path);
    QFile file(path);
    // A missing file is not a problem: the defaults come back with no warning.
    if (!file.exists())
        return table;
    const auto damaged = [&](const QString &why) {
        table.warnings
            << QStringLiteral("镜像表 %1 已损坏 (%2), 使用默认的镜像地址").arg(shown, why);
    };
    if (!file.open(QIODevice::ReadOnly)) {
        table.warnings << QStringLiteral("镜像表 %1 无法读取: %2, 使用默认的镜像地址")
                              .arg(shown, file.errorString());
        return table;
    }
    if (file.size() > kMaxTableBytes) {
        damaged(QStringLiteral("大于 64 KiB"));
        return table;
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError) {
        damaged(QStringLiteral("不是有效的 JSON: %1").arg(error.errorString()));
        return table;
    }
    if (!document.isObject()) {
        damaged(QStringLiteral("不是一个 JSON 对象"));
        return table;
    }
    const QJsonObject object = document.object();
    // Replaces *into only with a string that passes isSafeBase after trimming and slash stripping;
    // otherwise the warning names the rejected value and the default *into still holds. An absent
    // key changes nothing and warns of nothing.
    const auto base = [&](const QString &key, QString *into) {
        if (!object.contains(key))
            return;
        const QJsonValue value = object.value(key);
        const QString text = withoutTrailingSlashes(value.toString().trimmed());
        if (value.isString() && isSafeBase(text)) {
            *into = text;
            return;
        }
        table.warnings << QStringLiteral("镜像表 %1 中的 \"%2\" 不是可用的地址 (只接受 https, "
                                         "或本机的 http): %3, 使用默认的 %4")
                              .arg(shown, key,
                                   value.isString() ? value.toString() : QStringLiteral("不是文本"),
                                   *into);
    };
    base(kGhfastKey, &table.ghfast);
    base(kGhProxyKey, &table.ghProxy);
    if (object.contains(kFallbackKey)) {
        const QJsonValue value = object.value(kFallbackKey);
        if (!value.isArray()) {
            table.warnings << QStringLiteral("镜像表 %1 中的 \"%2\" 不是地址列表, 已忽略")
                                  .arg(shown, kFallbackKey);
        } else {
            const QJsonArray list = value.toArray();
            // Each entry is judged on its own: a rejected one is reported by its 1-based position
            // and skipped, and the accepted ones keep their order.
            for (int i = 0; i < list.size(); ++i) {
                const QString text = withoutTrailingSlashes(list[i].toString().trimmed());
                if (list[i].isString() && isSafeBase(text)) {
                    table.fallback << text;
                    continue;
                }
                table.warnings << QStringLiteral("镜像表 %1 中的 \"%2\" 第 %3 项不是可用的地址 "
                                                 "(只接受 https, 或本机的 http): %4, 已忽略")
                                      .arg(shown, kFallbackKey)
                                      .arg(i + 1)
                                      .arg(list[i].isString() ? list[i].toString()
                                                              : QStringLiteral("不是文本"));
            }
        }
    }
    // Unknown members only warn; they never make the whole table count as damaged.
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        if (it.key() != kGhfastKey && it.key() != kGhProxyKey && it.key() != kFallbackKey)
            table.warnings << QStringLiteral("镜像表 %1 中的 \"%2\" 不是已知的成员, 已忽略")
                                  .arg(shown, it.key());
    }
    return table;
}

Endpoints readEndpoints(QStringList *warnings)
{
    MirrorTable table = readMirrorTable(mirrorTablePath());
    if (warnings)
        *warnings = table.warnings;
    // The environment overrides the API, web and both named mirror bases; the fallback list comes
    // only from the table and never passes through the environment.
    Endpoints endpoints{
        fromEnvironment("KORVANE_GITHUB_API", QStringLiteral("https://api.github.com")),
        fromEnvironment("KORVANE_GITHUB_WEB", QStringLiteral("https://github.com")),
        fromEnvironment("KORVANE_MIRROR_GHFAST", table.ghfast),
        fromEnvironment("KORVANE_MIRROR_GH_PROXY", table.ghProxy),
        {}};
    // Seeding with the two named mirror bases drops fallback entries equal to either of them, and
    // later copies of an earlier fallback entry.
    QStringList seen{endpoints.mirrorGhfast, endpoints.mirrorGhProxy};
    QStringList labels;
    for (const QString &base : table.fallback) {
        if (seen.contains(base))
            continue;
        seen << base;
        // Two mirrors on one host are told apart by their path.
        QString label = labelOf(base);
        // Bases on host h with paths /a and /b give the labels "h" and "h/b": only a label already
        // taken gets the path.
        if (labels.contains(label))
            label += QUrl(base).path();
        labels << label;
        endpoints.fallbackMirrors.append(FallbackMirror{label, base});
    }
    return endpoints;
}

Endpoints &instance()
{
    // Read on the first call; warnings from this first read are dropped, and reload is what
    // returns them.
    static Endpoints endpoints = readEndpoints(nullptr);
    return endpoints;
}

// A path segment that cannot change the path's shape.
QString segment(const QString &text)
{
    // Percent-encoding turns '/' into %2F, so the text stays one segment; "." and ".." come
    // through encoding unchanged, so their dots become %2E to keep them from naming the current or
    // parent folder.
    QByteArray encoded = QUrl::toPercentEncoding(text);
    if (encoded == "." || encoded == "..")
        encoded.replace('.', "%2E");
    return QString::fromLatin1(encoded);
}

} // namespace

const Endpoints &Endpoints::current()
{
    return instance();
}

QStringList Endpoints::reload()
{
    QStringList warnings;
    instance() = readEndpoints(&warnings);
    return warnings;
}

QString Endpoints::redirectProtocols() const
{
    QStringList schemes{QStringLiteral("https")};
    QStringList bases{githubApi, githubWeb, mirrorGhfast, mirrorGhProxy};
    for (const FallbackMirror &mirror : fallbackMirrors)
        bases << mirror.base;
    // Each scheme is lower-cased and added once, giving for example "https,http" when one base is
    // plain http on this computer.
    for (const QString &base : bases) {
        const QString scheme = QUrl(base).scheme().toLower();
        if (!scheme.isEmpty() && !schemes.contains(scheme))
            schemes << scheme;
    }
    return schemes.join(QLatin1Char(','));
}

bool mayCarryToken(const QString &url)
{
    const QString &api = Endpoints::current().githubApi;
    // The slash after the base keeps a host that merely starts with the API base's text from
    // passing the prefix test.
    if (!url.startsWith(api + QLatin1Char('/')))
        return false;
    const QUrl target(url);
    if (target.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0)
        return true;
    // Plain http is allowed only when KORVANE_GITHUB_API set the base and the target host is
    // loopback.
    if (qEnvironmentVariable("KORVANE_GITHUB_API").trimmed().isEmpty())
        return false;
    return isLoopbackHost(target.host());
}

QString releasesUrl(const QString &owner, const QString &repo)
{
    return QStringLiteral("%1/repos/%2/%3/releases")
        .arg(Endpoints::current().githubApi, segment(owner), segment(repo));
}

QString repositoryPageUrl(const QString &owner, const QString &repo)
{
    return QStringLiteral("%1/%2/%3").arg(Endpoints::current().githubWeb, owner, repo);
}

QString directDownloadUrl(const QString &owner, const QString &repo, const QString &tag,
                          const QString &asset)
{
    return QStringLiteral("%1/%2/%3/releases/download/%4/%5")
        .arg(Endpoints::current().githubWeb, segment(owner), segment(repo), segment(tag),
             segment(asset));
}

QString mirroredUrl(const QString &mirrorBase, const QString &directUrl)
{
    // No encoding is applied: the direct address, scheme included, follows the base after a single
    // slash.
    return mirrorBase + QLatin1Char('/') + directUrl;
}

} // namespace korvane::net
