#include "app/net/transfer.h"

#include "app/net/endpoints.h"
#include "app/net/system_proxy.h"

// The data-wait clock starts in the pre-request callback.
static_assert(LIBCURL_VERSION_NUM >= 0x075000, "libcurl 7.80 or later is needed");

namespace korvane::net::detail {
namespace {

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
    // Through the proxy the system names for the address; curl copies the string.
    const ProxyChoice proxy = systemProxyFor(url);
    if (!proxy.forCurl.isEmpty())
        curl_easy_setopt(h, CURLOPT_PROXY, proxy.forCurl.constData());
    m_proxy = proxy.shownAs;
    curl_easy_setopt(h, CURLOPT_NETRC, static_cast<long>(CURL_NETRC_IGNORED));
    curl_easy_setopt(h, CURLOPT_UNRESTRICTED_AUTH, 0L);
    // Status lines give the reasons; every header line is a sign of life.
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &Transfer::onHeader);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, this);
}

void Transfer::applyLimits(const Limits &limits)
{
    CURL *h = m_handle.get();
    const Limits effective = effectiveLimits(limits);
    if (effective.connect.count() > 0)
        curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS,
                         static_cast<long>(effective.connect.count()));
    if (effective.dataWait.count() > 0) {
        // Not curl's low-speed limit: that one averages, and a slow but live transfer is
        // no stall. The clock starts now and is reset by every header line and every body
        // byte.
        m_dataWait = effective.dataWait;
        m_lastActivity = Clock::now();
        curl_easy_setopt(h, CURLOPT_PREREQFUNCTION, &Transfer::onConnected);
        curl_easy_setopt(h, CURLOPT_PREREQDATA, this);
        watchProgress();
    }
    if (effective.total.count() > 0)
        curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(effective.total.count()));
}

void Transfer::setLastActivity(Clock::time_point when)
{
    m_lastActivity = when;
}

void Transfer::setStallHandler(std::function<bool()> handler)
{
    m_stallHandler = std::move(handler);
}

void Transfer::setStopFlag(const std::atomic<bool> *stop)
{
    m_stop = stop;
    watchProgress();
}

void Transfer::setRequestHeaders(const QList<QPair<QByteArray, QByteArray>> &fields)
{
    curl_slist *list = nullptr;
    for (const auto &field : fields) {
        // A value that could start a line of its own never goes out, wherever it came from
        // (a validator in a hand-edited note, say): the request goes without it.
        if (!isSafeHeaderValue(field.second))
            continue;
        const QByteArray line = field.first + ": " + field.second;
        curl_slist *longer = curl_slist_append(list, line.constData());
        if (!longer)
            break;
        list = longer;
    }
    curl_easy_setopt(m_handle.get(), CURLOPT_HTTPHEADER, list);
    m_requestHeaders.reset(list);
}

void Transfer::watchProgress()
{
    // curl calls it after every read and about once a second while nothing arrives.
    CURL *h = m_handle.get();
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &Transfer::onProgress);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, this);
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
}

bool Transfer::stallEnds()
{
    if (m_stallTolerated)
        return false;
    if (m_stallHandler && !m_stallHandler()) {
        m_stallTolerated = true;
        return false;
    }
    m_stalled = true;
    return true;
}

void Transfer::noteActivity()
{
    if (m_dataWait.count() <= 0 || m_stalled)
        return;
    const Clock::time_point now = Clock::now();
    // Bytes that come only after the limit ended a wait that was already too long.
    if (now - m_lastActivity >= m_dataWait && stallEnds())
        return;
    m_lastActivity = now;
    m_stallTolerated = false;
}

int Transfer::onConnected(void *self, char *, char *, int, int)
{
    // Called for every request, redirects included, once its connection is ready: curl
    // counts the bytes of each request from zero.
    static_cast<Transfer *>(self)->m_received = 0;
    return CURL_PREREQFUNC_OK;
}

int Transfer::onProgress(void *self, curl_off_t, curl_off_t received, curl_off_t, curl_off_t)
{
    auto *transfer = static_cast<Transfer *>(self);
    if (transfer->m_stop && transfer->m_stop->load())
        return 1;
    if (transfer->m_dataWait.count() <= 0)
        return 0;
    if (received != transfer->m_received) {
        transfer->m_received = received;
        transfer->noteActivity();
    } else if (Clock::now() - transfer->m_lastActivity >= transfer->m_dataWait) {
        transfer->stallEnds();
    }
    return transfer->m_stalled ? 1 : 0;
}

size_t Transfer::onHeader(char *data, size_t size, size_t count, void *self)
{
    auto *transfer = static_cast<Transfer *>(self);
    const size_t length = size * count;
    transfer->noteActivity();
    if (transfer->m_stalled)
        return 0;
    try {
        const QByteArray line = QByteArray::fromRawData(data, static_cast<int>(length)).trimmed();
        if (line.startsWith("HTTP/")) {
            // "HTTP/1.1 404 Not Found": everything after the code is the reason. A new
            // status line starts a new answer (after a redirect or a 100 Continue).
            const int firstSpace = line.indexOf(' ');
            const int secondSpace = firstSpace < 0 ? -1 : line.indexOf(' ', firstSpace + 1);
            transfer->m_reason =
                secondSpace < 0 ? QByteArray() : line.mid(secondSpace + 1).trimmed();
            transfer->m_headers.clear();
        } else if (const int colon = line.indexOf(':'); colon > 0) {
            transfer->m_headers.insert(line.left(colon).trimmed().toLower(),
                                       line.mid(colon + 1).trimmed());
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

bool Transfer::timedOut(CURLcode code) const
{
    return code == CURLE_OPERATION_TIMEDOUT || (m_stalled && code != CURLE_OK && !stopped(code));
}

bool Transfer::stalled(CURLcode code) const
{
    if (code == CURLE_OK || stopped(code))
        return false;
    if (m_stalled)
        return true;
    // A limit of curl's own before any answer: not a byte arrived.
    return code == CURLE_OPERATION_TIMEDOUT && responseCode() == 0;
}

bool Transfer::connectionFailed(CURLcode code)
{
    switch (code) {
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_PARTIAL_FILE:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_TOO_MANY_REDIRECTS:
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_QUIC_CONNECT_ERROR:
        return true;
    default:
        return false;
    }
}

bool Transfer::stopped(CURLcode code) const
{
    return code == CURLE_ABORTED_BY_CALLBACK && m_stop && m_stop->load();
}

QString Transfer::describeFailure(CURLcode code) const
{
    if (m_stalled && timedOut(code))
        return QStringLiteral("Operation timed out: no data for %1 ms").arg(m_dataWait.count());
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

CURLcode performMulti(CURLM *multi, CURL *easy, QString *error)
{
    const CURLMcode added = curl_multi_add_handle(multi, easy);
    if (added != CURLM_OK) {
        *error = QStringLiteral("cannot start the transfer: %1")
                     .arg(QString::fromLatin1(curl_multi_strerror(added)));
        return CURLE_FAILED_INIT;
    }
    // A failure until curl itself reports how the transfer ended.
    CURLcode code = CURLE_FAILED_INIT;
    int running = 1;
    while (running > 0) {
        CURLMcode state = curl_multi_perform(multi, &running);
        if (state == CURLM_OK && running > 0)
            state = curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
        if (state != CURLM_OK) {
            *error = QString::fromLatin1(curl_multi_strerror(state));
            break;
        }
    }
    bool ended = false;
    int left = 0;
    while (CURLMsg *message = curl_multi_info_read(multi, &left)) {
        if (message->msg == CURLMSG_DONE && message->easy_handle == easy) {
            code = message->data.result;
            ended = true;
        }
    }
    const CURLMcode removed = curl_multi_remove_handle(multi, easy);
    if (error->isEmpty() && !ended)
        *error = QStringLiteral("the transfer ended without a result");
    if (error->isEmpty() && removed != CURLM_OK)
        *error = QString::fromLatin1(curl_multi_strerror(removed));
    if (!error->isEmpty() && code == CURLE_OK)
        code = CURLE_FAILED_INIT;
    return code;
}

} // namespace korvane::net::detail
