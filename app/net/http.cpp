/*
 * Runs one GET into memory through a libcurl handle held by detail::Transfer, and keeps the
 * process-wide default time-out that transfers may draw on. fetch initialises libcurl once,
 * applies limits and the stop flag, and collects the body through appendToBody under a size cap.
 * Afterwards it fills FetchResult from the handle: a successful perform with a status is an answer
 * with its body, and anything else carries only an error and the flags that explain it.
 */
#include "app/net/http.h"

#include "app/net/transfer.h"
#include "korvane_version.h"

#include <curl/curl.h>

#include <mutex>
#include <utility>

namespace korvane::net {
namespace {

// Milliseconds of the default time-out; negative while there is none.
std::atomic<long long> g_defaultTimeoutMs{-1};

// Shared with appendToBody through CURLOPT_WRITEDATA; the flags tell fetch which of the callback's
// own refusals ended the transfer.
struct Answer
{
    QByteArray body;
    int maxBytes = 0;
    bool tooLarge = false;
    bool outOfMemory = false;
};

size_t appendToBody(char *data, size_t size, size_t count, void *context)
{
    // No exception may leave this C callback: any trouble aborts the transfer instead.
    // Compressed answers are taken, so the cap counts the bytes after decoding.
    auto *answer = static_cast<Answer *>(context);
    const size_t length = size * count;
    // Returning less than the offered length makes libcurl stop with a write error. Since body
    // never grows past maxBytes the subtraction stays non-negative: with maxBytes 100 and 90 bytes
    // held, a 20-byte chunk is refused.
    if (length > static_cast<size_t>(answer->maxBytes - answer->body.size())) {
        answer->tooLarge = true;
        return 0;
    }
    try {
        answer->body.append(data, static_cast<int>(length));
    } catch (...) {
        answer->outOfMemory = true;
        return 0;
    }
    return length;
}

} // namespace

void globalInit()
{
    static std::once_flag once;
    // call_once keeps threads that call at the same moment from initialising libcurl twice.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

void setDefaultTimeout(std::optional<Millis> timeout)
{
    // -1 stands for no time-out, so defaultTimeout maps every negative value back to nullopt.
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
    return QByteArrayLiteral("Korvane/" KORVANE_VERSION " (+https://github.com/Korvane/Korvane)");
}

FetchResult fetch(const QString &url, const Limits &limits, const FetchOptions &options)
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
    if (options.stop)
        transfer.setStopFlag(options.stop);
    Answer answer;
    answer.maxBytes = options.maxBytes;
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &appendToBody);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &answer);
    // An empty string makes libcurl offer every encoding it supports and decode the answer before
    // the write callback sees it.
    curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "");
    transfer.setRequestHeaders(options.headers);

    const CURLcode code = curl_easy_perform(h);
    result.status = transfer.responseCode();
    result.headers = transfer.headers();
    result.proxy = transfer.proxy();
    if (code == CURLE_OK) {
        // A perform that succeeds without any status code still counts as no answer.
        result.answered = result.status > 0;
        if (!result.answered)
            result.error = QStringLiteral("no HTTP answer");
        result.body = std::move(answer.body);
        return result;
    }
    // A cut-short body is no answer either: its content cannot be trusted.
    result.tooLarge = answer.tooLarge;
    result.stopped = transfer.stopped(code);
    // The cap is shown in whole MiB: the default 64 << 20 shows as 64.
    if (answer.tooLarge)
        result.error = QStringLiteral("answer larger than %1 MiB").arg(answer.maxBytes >> 20);
    else if (answer.outOfMemory)
        result.error = QStringLiteral("not enough memory for the answer");
    else
        result.error = transfer.describeFailure(code);
    result.timedOut = transfer.timedOut(code);
    return result;
}

} // namespace korvane::net
