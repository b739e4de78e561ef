#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>

#include <memory>

class QThread;

namespace korvane::test {

// One scripted answer of the fake server.
struct FakeResponse
{
    enum class Mode {
        Normal,             // status line, headers, whole body, then close
        StallBeforeHeaders, // accept the request and never answer
        StallMidBody,       // announce the whole body, send sendBeforeStall bytes, go silent
        CutShort,           // announce the whole body, send sendBeforeStall bytes, close
        ResetMidBody,       // announce the whole body, send sendBeforeStall bytes, reset
        Drip,               // send the body dripChunk bytes every dripIntervalMs, then close
        Resumable,          // honour Range and If-Range against etag, as a file server does
        Endless,            // no length; send the body over and over until the client goes
    };

    int status = 200;
    // Sent as given. Content-Length (the whole body's) and "Connection: close" are added
    // unless listed here.
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    Mode mode = Mode::Normal;
    qint64 sendBeforeStall = 0;
    int dripIntervalMs = 0;
    qint64 dripChunk = 0;
    qint64 pauseAfter = -1; // Drip: bytes before its one pause
    int pauseMs = 0;
    // When set, the body is this file, streamed from disk (for large transfers).
    QString filePath;
    // Resumable: the entity tag the file has now (none when empty).
    QByteArray etag;
    // Resumable: the next faultyAnswers answers, whole files or parts, go wrong as fault
    // says (CutShort, StallMidBody or ResetMidBody) after sendBeforeStall bytes of their body;
    // Drip: they fall silent there for pauseMs (resumableDrip() only).
    int faultyAnswers = 0;
    Mode fault = Mode::CutShort;
    // False: no Content-Length; the end of the body is the end of the connection.
    bool announceLength = true;

    static FakeResponse json(const QByteArray &body, int status = 200);
    static FakeResponse bytes(const QByteArray &body, int status = 200);
    static FakeResponse redirect(const QString &location, int status = 302);
    static FakeResponse file(const QString &path);
    static FakeResponse stallBeforeHeaders();
    static FakeResponse stallMidBody(const QByteArray &body, qint64 sendBeforeStall);
    static FakeResponse cutShort(const QByteArray &body, qint64 sendBeforeClose);
    static FakeResponse drip(const QByteArray &body, qint64 chunk, int intervalMs);
    // drip(), silent for pauseMs once pauseAfter bytes are out.
    static FakeResponse dripWithPause(const QByteArray &body, qint64 chunk, int intervalMs,
                                      qint64 pauseAfter, int pauseMs);
    // The whole body, or the part a Range ("bytes=a-" or "bytes=a-b") asks for while If-Range
    // still names etag; an ETag field and "Accept-Ranges: bytes" either way.
    static FakeResponse resumable(const QByteArray &body, const QByteArray &etag);
    // resumable(), each answer's body sent dripChunk bytes every intervalMs.
    static FakeResponse resumableDrip(const QByteArray &body, const QByteArray &etag, qint64 chunk,
                                      int intervalMs);
    static FakeResponse resetMidBody(const QByteArray &body, qint64 sendBeforeReset);
    static FakeResponse endless(const QByteArray &piece);
};

struct RecordedRequest
{
    QByteArray method;
    QByteArray path; // the raw request target, e.g. "/ghfast/http://127.0.0.1:4242/a/b"
    QMap<QByteArray, QByteArray> headers; // names in lower case
};

// A small HTTP/1.1 server on 127.0.0.1 with a port chosen by the system, standing in for
// the GitHub API, the GitHub web host and both mirrors. It runs on a thread of its own,
// because the program's actions block the GUI thread while they transfer. Every
// connection carries one request; unrouted targets answer 404. Stalled connections are
// dropped when the server goes.
class FakeGitHubServer
{
public:
    FakeGitHubServer();
    ~FakeGitHubServer();
    FakeGitHubServer(const FakeGitHubServer &) = delete;
    FakeGitHubServer &operator=(const FakeGitHubServer &) = delete;

    // A port on 127.0.0.1 where nothing listens: connections are refused.
    static quint16 refusingPort();

    quint16 port() const;
    QString baseUrl() const;     // "http://127.0.0.1:PORT"
    QString ghfastBase() const;  // baseUrl() + "/ghfast"
    QString ghProxyBase() const; // baseUrl() + "/gh-proxy"

    // Answers requests whose raw target equals target exactly (query included).
    void route(const QByteArray &target, const FakeResponse &response);
    void route(const QString &target, const FakeResponse &response);
    void route(const char *target, const FakeResponse &response);
    void clearRoutes();

    QList<RecordedRequest> requests() const;
    int requestCount() const;
    // Connections that are open now (stalled ones included).
    int openConnections() const;
    // The most connections that were open at once.
    int peakConnections() const;
    // Waits, without an event loop on the caller, until count requests have arrived.
    bool waitForRequests(int count, int timeoutMs = 5000) const;

    // Points the API and web bases here and the mirrors at ghfastBase()/ghProxyBase()
    // (KORVANE_GITHUB_API/WEB, KORVANE_MIRROR_GHFAST/GH_PROXY), then reloads the endpoints.
    void pointEndpointsHere();

    class Worker;

private:
    std::unique_ptr<QThread> m_thread;
    Worker *m_worker = nullptr;
    quint16 m_port = 0;
};

} // namespace korvane::test
