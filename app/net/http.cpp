#include "app/net/http.h"

#include "app/net/transfer.h"

#include <curl/curl.h>

#include <mutex>

namespace korvane::net {
namespace {

// Milliseconds of the default time-out; negative while there is none.
std::atomic<long long> g_defaultTimeoutMs{-1};

size_t appendToBody(char *data, size_t size, size_t count, void *body)
{
    const size_t length = size * count;
    static_cast<QByteArray *>(body)->append(data, static_cast<int>(length));
    return length;
}

} // namespace

void globalInit()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

void setDefaultTimeout(std::optional<Millis> timeout)
{
    g_defaultTimeoutMs.store(timeout ? timeout->count() : -1);
}

std::optional<Millis> defaultTimeout()
{
    const long long ms = g_defaultTimeoutMs.load();
    if (ms < 0)
        return std::nullopt;
    return Millis(ms);
}

QByteArray userAgent()
{
    return QByteArrayLiteral("Korvane/" KORVANE_VERSION_TEXT
                             " (+https://github.com/Korvane/Korvane)");
}

FetchResult fetch(const QString &url, const Limits &limits)
{
    globalInit();
    FetchResult result;
    detail::Transfer transfer(url);
    if (!transfer.isValid()) {
        result.error = QStringLiteral("cannot create an HTTP transfer");
        return result;
    }
    CURL *h = transfer.handle();
    transfer.applyLimits(limits);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &appendToBody);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &result.body);
    // Compressed answers are fine for bodies kept in memory.
    curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "");

    const CURLcode code = curl_easy_perform(h);
    result.status = transfer.responseCode();
    if (code == CURLE_OK) {
        result.answered = result.status > 0;
        if (!result.answered)
            result.error = QStringLiteral("no HTTP answer");
        return result;
    }
    // A cut-short body is no answer either: its content cannot be trusted.
    result.error = transfer.describeFailure(code);
    result.timedOut = code == CURLE_OPERATION_TIMEDOUT;
    result.body.clear();
    return result;
}

} // namespace korvane::net
