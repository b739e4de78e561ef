#include "app/net/transfer.h"

#include "app/net/endpoints.h"

namespace korvane::net::detail {
namespace {

long wholeSecondsAtLeastOne(Millis duration)
{
    const long long ms = duration.count();
    return static_cast<long>(ms <= 1000 ? 1 : (ms + 999) / 1000);
}

// Reason phrases for answers that carry none (HTTP/2 has no reason phrase).
const char *standardReason(long status)
{
    switch (status) {
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 408:
        return "Request Timeout";
    case 410:
        return "Gone";
    case 429:
        return "Too Many Requests";
    case 500:
        return "Internal Server Error";
    case 502:
        return "Bad Gateway";
    case 503:
        return "Service Unavailable";
    case 504:
        return "Gateway Timeout";
    default:
        return "";
    }
}

} // namespace

Limits effectiveLimits(const Limits &limits)
{
    Limits effective = limits;
    if (limits.obeyDefaultTimeout) {
        if (const std::optional<Millis> fallback = defaultTimeout()) {
            if (effective.connect.count() == 0)
                effective.connect = *fallback;
            if (effective.dataWait.count() == 0)
                effective.dataWait = *fallback;
        }
    }
    return effective;
}

Transfer::Transfer(const QString &url) : m_handle(curl_easy_init())
{
    CURL *h = m_handle.get();
    if (!h)
        return;
    // https only, unless a base was pointed at plain http. curl copies string options.
    const QByteArray protocols = Endpoints::current().redirectProtocols().toLatin1();

    curl_easy_setopt(h, CURLOPT_URL, url.toUtf8().constData());
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, m_error);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, protocols.constData());
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, protocols.constData());
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
#ifdef _WIN32
    curl_easy_setopt(h, CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_NATIVE_CA));
#endif
    curl_easy_setopt(h, CURLOPT_USERAGENT, userAgent().constData());
    curl_easy_setopt(h, CURLOPT_NETRC, static_cast<long>(CURL_NETRC_IGNORED));
    curl_easy_setopt(h, CURLOPT_UNRESTRICTED_AUTH, 0L);
}

void Transfer::applyLimits(const Limits &limits)
{
    CURL *h = m_handle.get();
    const Limits effective = effectiveLimits(limits);
    if (effective.connect.count() > 0)
        curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS,
                         static_cast<long>(effective.connect.count()));
    if (effective.dataWait.count() > 0) {
        // Less than one byte in the whole window is a stall; this also covers the wait
        // for the status line, which curl counts as part of the transfer.
        curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, wholeSecondsAtLeastOne(effective.dataWait));
    }
    if (effective.total.count() > 0)
        curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(effective.total.count()));
}

void Transfer::recordStatusLines()
{
    curl_easy_setopt(m_handle.get(), CURLOPT_HEADERFUNCTION, &Transfer::onHeader);
    curl_easy_setopt(m_handle.get(), CURLOPT_HEADERDATA, this);
}

size_t Transfer::onHeader(char *data, size_t size, size_t count, void *self)
{
    const size_t length = size * count;
    try {
        const QByteArray line = QByteArray::fromRawData(data, static_cast<int>(length)).trimmed();
        if (line.startsWith("HTTP/")) {
            // "HTTP/1.1 404 Not Found": everything after the code is the reason.
            const int firstSpace = line.indexOf(' ');
            const int secondSpace = firstSpace < 0 ? -1 : line.indexOf(' ', firstSpace + 1);
            static_cast<Transfer *>(self)->m_reason =
                secondSpace < 0 ? QByteArray() : line.mid(secondSpace + 1).trimmed();
        }
    } catch (...) {
        return 0; // out of memory: no exception may leave a C callback
    }
    return length;
}

long Transfer::responseCode() const
{
    long code = 0;
    curl_easy_getinfo(m_handle.get(), CURLINFO_RESPONSE_CODE, &code);
    return code;
}

QString Transfer::describeFailure(CURLcode code) const
{
    if (m_error[0] != '\0')
        return QString::fromLocal8Bit(m_error).trimmed();
    return QString::fromLatin1(curl_easy_strerror(code));
}

QString Transfer::describeStatus(long status) const
{
    QString reason = QString::fromLatin1(m_reason);
    if (reason.isEmpty())
        reason = QString::fromLatin1(standardReason(status));
    if (reason.isEmpty())
        return QStringLiteral("HTTP %1").arg(status);
    return QStringLiteral("HTTP %1: %2").arg(status).arg(reason);
}

} // namespace korvane::net::detail
