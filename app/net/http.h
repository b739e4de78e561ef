#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>

#include <atomic>
#include <chrono>
#include <optional>

namespace korvane::net {

using Millis = std::chrono::milliseconds;

// Once per process, before any transfer.
void globalInit();

// Process-wide default time-out for network connections: none (no limit) unless set.
// Every transfer that obeys it uses it for connecting and for every wait for data.
void setDefaultTimeout(std::optional<Millis> timeout);
std::optional<Millis> defaultTimeout();

// Limits of one transfer; zero means no limit.
struct Limits
{
    Millis connect{0};              // establishing the connection
    Millis dataWait{0};             // longest single wait for data, headers included
    Millis total{0};                // the whole transfer
    bool obeyDefaultTimeout = true; // fill connect/dataWait from the default when zero
};

// What a GET into memory asks besides the common options.
struct FetchOptions
{
    // Extra request header fields, e.g. If-None-Match. A field whose value is not safe to
    // send (isSafeHeaderValue) is left out.
    QList<QPair<QByteArray, QByteArray>> headers;
    // The value of an Authorization field. It goes only where nobody between here and the
    // server can read it: over TLS (through a proxy only as a tunnel), or straight to the
    // server when the address is plain http.
    QByteArray authorization;
    // Longest answer taken, counted after decoding; a longer one is no answer.
    int maxBytes = 64 << 20;
    // The transfer ends soon after this turns true (within about a second).
    const std::atomic<bool> *stop = nullptr;
};

// A GET answered into memory.
struct FetchResult
{
    // A status line arrived and the body came whole. A body cut short of its announced
    // length is not an answer: answered stays false, error says why and body is empty
    // (status still holds the code that arrived, if any).
    bool answered = false;
    long status = 0;
    QByteArray body;
    QString error;         // readable description when not answered
    bool timedOut = false; // a limit ran out: connecting, a wait for data or the total
    bool tooLarge = false; // the answer passed FetchOptions::maxBytes
    bool stopped = false;  // FetchOptions::stop ended it
    QString proxy;         // "host:port" of the proxy it went through, empty when direct
    // The proxy refused to pass the request: its status (407, or what it answered to the
    // tunnel's CONNECT); 0 when it did not.
    long proxyStatus = 0;
    bool authorizationSent = false;
    // Not sent: the request would have carried it in clear text through a proxy.
    bool authorizationWithheld = false;
    // Header fields of the final answer, names in lower case.
    QMap<QByteArray, QByteArray> headers;
};

// One GET with the common options (TLS verified, redirects limited, User-Agent, no
// credentials). Safe to call from a worker thread: it logs nothing.
FetchResult fetch(const QString &url, const Limits &limits,
                  const FetchOptions &options = FetchOptions());

// Whether value may go into a request header field: printable ASCII only (no line break
// that could start a field of its own), at most 1 024 characters.
bool isSafeHeaderValue(const QByteArray &value);

// User-Agent of every request: names the program and its version.
QByteArray userAgent();

} // namespace korvane::net
