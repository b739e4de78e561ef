#pragma once

#include "app/net/http.h"

#include <QByteArray>
#include <QString>

#include <curl/curl.h>

#include <memory>

namespace korvane::net::detail {

struct CurlEasyDeleter
{
    void operator()(CURL *handle) const { curl_easy_cleanup(handle); }
};

// One easy handle with the options every request of the program shares: TLS verified
// against the system's certificates, at most 10 redirects and only to allowed schemes,
// our User-Agent, no signals, and never any credentials. The handle keeps its own error
// buffer, so the object must not move while curl works on it.
class Transfer
{
public:
    explicit Transfer(const QString &url);
    Transfer(const Transfer &) = delete;
    Transfer &operator=(const Transfer &) = delete;

    CURL *handle() const { return m_handle.get(); }
    bool isValid() const { return m_handle != nullptr; }

    // Connect time-out, stall time-out and total limit, after the process-wide default
    // has filled what the limits leave open.
    void applyLimits(const Limits &limits);

    // Reason phrases of the status lines are kept, so statuses read "HTTP 404: Not Found".
    void recordStatusLines();

    long responseCode() const;
    QString describeFailure(CURLcode code) const;
    QString describeStatus(long status) const;

private:
    static size_t onHeader(char *data, size_t size, size_t count, void *self);

    std::unique_ptr<CURL, CurlEasyDeleter> m_handle;
    char m_error[CURL_ERROR_SIZE] = {};
    QByteArray m_reason;
};

// The limits a transfer really runs with: the default fills connect and data wait when
// the transfer obeys it and has none of its own.
Limits effectiveLimits(const Limits &limits);

} // namespace korvane::net::detail
