/*
 * Works out which proxy a transfer to an address goes through. On Windows the system's answer for
 * the address is taken, and its first entry with a host becomes both a curl proxy URL and a shown
 * "host:port". Elsewhere, or when Windows names no proxy, curl's setting stays empty and only the
 * shown text is worked out, from the environment variables curl reads. Reducing the value to host
 * and port keeps credentials out of that text.
 */
#include "app/net/system_proxy.h"

#include <QHostAddress>
#include <QList>
#include <QNetworkProxyFactory>
#include <QNetworkProxyQuery>
#include <QStringList>
#include <QUrl>

namespace korvane::net {
namespace {

// "user:secret@proxy:3128" or "http://proxy:3128" -> "proxy:3128".
QString hostAndPort(const QString &proxy, int defaultPort)
{
    const QUrl url = QUrl::fromUserInput(
        proxy.contains(QLatin1String("://")) ? proxy : QStringLiteral("http://") + proxy);
    if (url.host().isEmpty())
        return QString();
    const int port = url.port(defaultPort);
    // IPv6 hosts are bracketed so the port stays separable: "::1" with no port gives "[::1]:1080".
    const QString host = url.host().contains(QLatin1Char(':'))
                             ? QLatin1Char('[') + url.host() + QLatin1Char(']')
                             : url.host();
    return QStringLiteral("%1:%2").arg(host).arg(port);
}

QString variable(const char *name)
{
    return qEnvironmentVariable(name).trimmed();
}

// curl's no_proxy: "*", or names and addresses that match the host or a domain it is in.
bool bypassed(const QString &host)
{
    // The lower-case list wins; the upper-case one is read only when it is empty.
    QString list = variable("no_proxy");
    if (list.isEmpty())
        list = variable("NO_PROXY");
    const QString name = host.toLower();
    for (QString entry : list.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        entry = entry.trimmed().toLower();
        if (entry == QLatin1String("*"))
            return true;
        if (entry.startsWith(QLatin1Char('.')))
            entry.remove(0, 1);
        if (entry.isEmpty())
            continue;
        // Entries match on a dot boundary: "example.org" or ".example.org" matches
        // "dl.example.org" but not "badexample.org".
        if (name == entry || name.endsWith(QLatin1Char('.') + entry))
            return true;
        const QPair<QHostAddress, int> subnet = QHostAddress::parseSubnet(entry);
        const QHostAddress address(name);
        if (!address.isNull() && subnet.second >= 0 && address.isInSubnet(subnet))
            return true;
    }
    return false;
}

} // namespace

QString environmentProxyFor(const QString &url)
{
    const QUrl target(url);
    const QString scheme = target.scheme().toLower();
    if (scheme.isEmpty() || bypassed(target.host()))
        return QString();
    // curl takes http_proxy in lower case only (HTTP_PROXY may come from a CGI request).
    QString proxy = variable(QStringLiteral("%1_proxy").arg(scheme).toLatin1().constData());
    if (proxy.isEmpty() && scheme != QLatin1String("http"))
        proxy = variable(QStringLiteral("%1_PROXY").arg(scheme.toUpper()).toLatin1().constData());
    if (proxy.isEmpty())
        proxy = variable("all_proxy");
    if (proxy.isEmpty())
        proxy = variable("ALL_PROXY");
    return proxy.isEmpty() ? QString() : hostAndPort(proxy, 1080);
}

ProxyChoice systemProxyFor(const QString &url)
{
#ifdef Q_OS_WIN
    // WinHTTP's answer for this address: a fixed proxy, or one a PAC script or
    // auto-detection picks; the bypass list applied.
    const QList<QNetworkProxy> proxies =
        QNetworkProxyFactory::systemProxyForQuery(QNetworkProxyQuery(QUrl(url)));
    for (const QNetworkProxy &proxy : proxies) {
        // A direct answer ends the search, leaving curl to its own variables.
        if (proxy.type() == QNetworkProxy::NoProxy)
            break;
        if (proxy.hostName().isEmpty())
            continue;
        // A SOCKS5 proxy becomes "socks5h"; every other type is handed to curl as http.
        const char *scheme = proxy.type() == QNetworkProxy::Socks5Proxy ? "socks5h" : "http";
        const QString shown = QStringLiteral("%1:%2").arg(proxy.hostName()).arg(proxy.port());
        return ProxyChoice{QStringLiteral("%1://%2").arg(QLatin1String(scheme), shown).toUtf8(),
                           shown};
    }
    return ProxyChoice{QByteArray(), environmentProxyFor(url)};
#else
    return ProxyChoice{QByteArray(), environmentProxyFor(url)};
#endif
}

} // namespace korvane::net
