#pragma once

#include <QByteArray>
#include <QString>

namespace korvane::net {

// The proxy the system names for an address.
struct ProxyChoice
{
    // What curl is told (CURLOPT_PROXY); empty: curl decides by itself, from the
    // https_proxy/http_proxy/no_proxy variables as it always does.
    QByteArray forCurl;
    // "host:port" of the proxy in use, never credentials; empty when the address is
    // reached directly.
    QString shownAs;
};

// On Windows the Internet settings (a fixed proxy, a PAC script or auto-detection, as
// WinHTTP resolves them for this address); elsewhere the variables curl reads. May take
// a while on Windows (a PAC script is fetched): call it off the GUI thread.
ProxyChoice systemProxyFor(const QString &url);

// The proxy the environment names for url the way curl reads it (scheme_proxy, then
// all_proxy, minus no_proxy), as "host:port"; empty for none. The twin of the Windows
// lookup on every system.
QString environmentProxyFor(const QString &url);

} // namespace korvane::net
