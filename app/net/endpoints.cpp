#include "app/net/endpoints.h"

#include <QByteArray>
#include <QHostAddress>
#include <QStringList>
#include <QUrl>

namespace korvane::net {
namespace {

QString fromEnvironment(const char *name, const char *fallback)
{
    QString value = qEnvironmentVariable(name).trimmed();
    if (value.isEmpty())
        value = QString::fromLatin1(fallback);
    while (value.endsWith(QLatin1Char('/')))
        value.chop(1);
    return value;
}

Endpoints readEnvironment()
{
    return Endpoints{fromEnvironment("KORVANE_GITHUB_API", "https://api.github.com"),
                     fromEnvironment("KORVANE_GITHUB_WEB", "https://github.com"),
                     fromEnvironment("KORVANE_MIRROR_GHFAST", "https://ghfast.top"),
                     fromEnvironment("KORVANE_MIRROR_GH_PROXY", "https://gh-proxy.com")};
}

Endpoints &instance()
{
    static Endpoints endpoints = readEnvironment();
    return endpoints;
}

// A path segment that cannot change the path's shape.
QString segment(const QString &text)
{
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

void Endpoints::reload()
{
    instance() = readEnvironment();
}

QString Endpoints::redirectProtocols() const
{
    QStringList schemes{QStringLiteral("https")};
    for (const QString &base : {githubApi, githubWeb, mirrorGhfast, mirrorGhProxy}) {
        const QString scheme = QUrl(base).scheme().toLower();
        if (!scheme.isEmpty() && !schemes.contains(scheme))
            schemes << scheme;
    }
    return schemes.join(QLatin1Char(','));
}

bool mayCarryToken(const QString &url)
{
    const QString &api = Endpoints::current().githubApi;
    if (!url.startsWith(api + QLatin1Char('/')))
        return false;
    const QUrl target(url);
    if (target.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0)
        return true;
    if (qEnvironmentVariable("KORVANE_GITHUB_API").trimmed().isEmpty())
        return false;
    const QString host = target.host().toLower();
    return host == QLatin1String("localhost") || QHostAddress(host).isLoopback();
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
    return mirrorBase + QLatin1Char('/') + directUrl;
}

} // namespace korvane::net
