#pragma once

#include "app/net/http.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>

#include <curl/curl.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

namespace korvane::net::detail {

struct CurlEasyDeleter
{
    void operator()(CURL *handle) const { curl_easy_cleanup(handle); }
};

struct CurlListDeleter
{
    void operator()(curl_slist *list) const { curl_slist_free_all(list); }
};

// One easy handle with the options every request of the program shares: TLS verified
// against the system's certificates, at most 10 redirects and only to allowed schemes,
// our User-Agent, no signals, and never any credentials. The handle keeps its own error
// buffer and watches its own waits, so the object must not move while curl works on it.
class Transfer
{
public:
    using Clock = std::chrono::steady_clock;

    explicit Transfer(const QString &url);
    Transfer(const Transfer &) = delete;
    Transfer &operator=(const Transfer &) = delete;

    CURL *handle() const { return m_handle.get(); }
    bool isValid() const { return m_handle != nullptr; }

    // Connect time-out, data-wait limit and total limit, after the process-wide default
    // has filled what the limits leave open. The data-wait clock starts here: connecting
    // counts as waiting for data.
    void applyLimits(const Limits &limits);
    // Counts the data wait from an earlier moment (the last byte of a request this one
    // continues), so a pause cannot grow by starting a new request.
    void setLastActivity(Clock::time_point when);
    // Asked once per pause when the data wait runs out: true ends the transfer as a
    // time-out, false lets it wait on. Without a handler a pause ends it.
    void setStallHandler(std::function<bool()> handler);
    // The transfer ends soon after *stop turns true (within about a second).
    void setStopFlag(const std::atomic<bool> *stop);
    // Extra request header fields ("Name", "value"); replaces any set before. A field whose
    // value is not safe to send (isSafeHeaderValue) is left out.
    void setRequestHeaders(const QList<QPair<QByteArray, QByteArray>> &fields);

    // "host:port" of the proxy the transfer goes through, empty when direct.
    const QString &proxy() const { return m_proxy; }

    long responseCode() const;
    // Header fields of the last answer (the one after any redirects), names in lower case;
    // of a field sent twice, the last value.
    const QMap<QByteArray, QByteArray> &headers() const { return m_headers; }
    QByteArray header(const QByteArray &lowerCaseName) const
    {
        return m_headers.value(lowerCaseName);
    }
    // A run-out limit, curl's own or the data wait, is a time-out.
    bool timedOut(CURLcode code) const;
    // The data wait (or the connect time-out) ran out: no byte for too long. The total
    // limit alone is not a stall.
    bool stalled(CURLcode code) const;
    // The server could not be reached or the connection broke: refused, reset, name not
    // resolved, TLS failure, an answer that is no HTTP.
    static bool connectionFailed(CURLcode code);
    bool stopped(CURLcode code) const;
    QString describeFailure(CURLcode code) const;
    // "HTTP 404: Not Found", with the reason phrase the server sent where it sent one.
    QString describeStatus(long status) const;

private:
    void watchProgress();
    void noteActivity();
    // The data wait has run out; whether the transfer ends.
    bool stallEnds();
    static size_t onHeader(char *data, size_t size, size_t count, void *self);
    static int onConnected(void *self, char *, char *, int, int);
    static int onProgress(void *self, curl_off_t, curl_off_t received, curl_off_t, curl_off_t);

    // Declared before the handle: curl reads the list until the handle is gone.
    std::unique_ptr<curl_slist, CurlListDeleter> m_requestHeaders;
    std::unique_ptr<CURL, CurlEasyDeleter> m_handle;
    char m_error[CURL_ERROR_SIZE] = {};
    QByteArray m_reason;
    QString m_proxy;
    QMap<QByteArray, QByteArray> m_headers;
    const std::atomic<bool> *m_stop = nullptr;
    // Data wait: from the start, connecting included, no gap between two signs of life
    // (header or body bytes) may reach the limit. Only curl's thread touches these.
    Millis m_dataWait{0};
    std::function<bool()> m_stallHandler;
    bool m_stallTolerated = false;
    bool m_stalled = false;
    Clock::time_point m_lastActivity;
    curl_off_t m_received = 0;
};

// The limits a transfer really runs with: the default fills connect and data wait when
// the transfer obeys it and has none of its own.
Limits effectiveLimits(const Limits &limits);

// Drives easy through multi on this thread until it ends and returns curl's result for
// it. Anything that keeps the transfer from ending on its own (it cannot be added, a multi
// call fails, no end is reported) sets *error and returns a failure.
CURLcode performMulti(CURLM *multi, CURL *easy, QString *error);

} // namespace korvane::net::detail
