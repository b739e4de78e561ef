/*
 * Runs an HTTP/1.1 server on a loopback port, on its own thread, answering each request with the
 * response routed to its path. Routes can be set to misbehave in fixed ways: stalling, cutting
 * off, resetting, dripping, or repeating forever. FakeResponse factories set a mode and its
 * numbers. The Worker, moved to the server thread, accepts sockets, parses one request head per
 * connection, records it, picks the route under a mutex and writes the answer. Depending on the
 * mode, the body goes out at once, on a timer, or as the socket drains. The test thread shares
 * routes and recorded requests through that mutex, and connection counts through atomics.
 */
#include "tests/support/fake_github_server.h"

#include "app/net/endpoints.h"

#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QMutex>
#include <QMutexLocker>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <thread>

#ifdef Q_OS_WIN
#include <winsock2.h>
using NativeSocket = SOCKET;
#else
#include <cerrno>
#include <sys/socket.h>
using NativeSocket = int;
#endif

namespace korvane::test {
namespace {

QByteArray reasonPhrase(int status)
{
    // Any status not listed gets the phrase "Status", so every number still yields a well-formed
    // status line.
    switch (status) {
    case 200:
        return "OK";
    case 206:
        return "Partial Content";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 303:
        return "See Other";
    case 307:
        return "Temporary Redirect";
    case 308:
        return "Permanent Redirect";
    case 304:
        return "Not Modified";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 416:
        return "Range Not Satisfiable";
    case 429:
        return "Too Many Requests";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    case 502:
        return "Bad Gateway";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
}

bool hasHeader(const FakeResponse &response, const QByteArray &name)
{
    // Header names compare without case, so a route that sets "content-length" itself stops the
    // automatic one being added.
    for (const auto &header : response.headers) {
        if (header.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// A file body is read 1 MiB at a time, and reading stops once 4 MiB wait in the socket. A large
// file therefore never sits whole in memory.
constexpr qint64 kFileChunk = 1 << 20;     // read from disk per step
constexpr qint64 kSocketBacklog = 4 << 20; // keep at most this much queued in the socket

} // namespace

FakeResponse FakeResponse::json(const QByteArray &body, int status)
{
    FakeResponse response = bytes(body, status);
    response.headers.append(
        qMakePair(QByteArray("Content-Type"), QByteArray("application/json; charset=utf-8")));
    return response;
}

FakeResponse FakeResponse::bytes(const QByteArray &body, int status)
{
    FakeResponse response;
    response.status = status;
    response.body = body;
    return response;
}

FakeResponse FakeResponse::redirect(const QString &location, int status)
{
    FakeResponse response;
    response.status = status;
    // A redirect has an empty body, so answer announces Content-Length 0.
    response.headers.append(qMakePair(QByteArray("Location"), location.toUtf8()));
    return response;
}

FakeResponse FakeResponse::file(const QString &path)
{
    FakeResponse response;
    // The file is opened only when a request is answered, and its size on disk becomes the
    // announced length.
    response.filePath = path;
    response.headers.append(
        qMakePair(QByteArray("Content-Type"), QByteArray("application/octet-stream")));
    return response;
}

FakeResponse FakeResponse::resumable(const QByteArray &body, const QByteArray &etag)
{
    FakeResponse response = bytes(body);
    // Range handling happens per request in rangeAnswer; the route keeps the whole body.
    response.mode = Mode::Resumable;
    response.etag = etag;
    return response;
}

FakeResponse FakeResponse::dripWithPause(const QByteArray &body, qint64 chunk, int intervalMs,
                                         qint64 pauseAfter, int pauseMs)
{
    // The drip stops once, after pauseAfter body bytes, for pauseMs, then carries on.
    FakeResponse response = drip(body, chunk, intervalMs);
    response.pauseAfter = pauseAfter;
    response.pauseMs = pauseMs;
    return response;
}

FakeResponse FakeResponse::resumableDrip(const QByteArray &body, const QByteArray &etag,
                                         qint64 chunk, int intervalMs)
{
    FakeResponse response = resumable(body, etag);
    // A drip chunk above zero makes rangeAnswer drip the part asked for rather than send it at
    // once.
    response.dripChunk = chunk;
    response.dripIntervalMs = intervalMs;
    return response;
}

FakeResponse FakeResponse::resetMidBody(const QByteArray &body, qint64 sendBeforeReset)
{
    FakeResponse response = bytes(body);
    response.mode = Mode::ResetMidBody;
    // sendBeforeStall also serves as the count for the reset and cut-short modes.
    response.sendBeforeStall = sendBeforeReset;
    return response;
}

FakeResponse FakeResponse::endless(const QByteArray &piece)
{
    FakeResponse response = bytes(piece);
    // The piece is sent again and again, with no Content-Length.
    response.mode = Mode::Endless;
    return response;
}

FakeResponse FakeResponse::stallBeforeHeaders()
{
    FakeResponse response;
    response.mode = Mode::StallBeforeHeaders;
    return response;
}

FakeResponse FakeResponse::stallMidBody(const QByteArray &body, qint64 sendBeforeStall)
{
    FakeResponse response = bytes(body);
    response.mode = Mode::StallMidBody;
    response.sendBeforeStall = sendBeforeStall;
    return response;
}

FakeResponse FakeResponse::cutShort(const QByteArray &body, qint64 sendBeforeClose)
{
    FakeResponse response = bytes(body);
    response.mode = Mode::CutShort;
    response.sendBeforeStall = sendBeforeClose;
    return response;
}

FakeResponse FakeResponse::drip(const QByteArray &body, qint64 chunk, int intervalMs)
{
    FakeResponse response = bytes(body);
    response.mode = Mode::Drip;
    response.dripChunk = chunk;
    response.dripIntervalMs = intervalMs;
    return response;
}

// Lives on the server thread; every socket is its child.
class FakeGitHubServer::Worker : public QObject
{
public:
    quint16 listen()
    {
        // Port 0 lets the system choose a free port. A failed listen returns 0, which the
        // constructor stores as the port.
        m_server = new QTcpServer(this);
        if (!m_server->listen(QHostAddress::LocalHost, 0))
            return 0;
        connect(m_server, &QTcpServer::newConnection, this, &Worker::accept);
        return m_server->serverPort();
    }

    void shutDown()
    {
        // Everything with socket notifiers goes on this thread; the bare worker is deleted
        // by the owner once the thread has ended.
        delete m_server;
        m_server = nullptr;
        const auto sockets = findChildren<QTcpSocket *>();
        for (QTcpSocket *socket : sockets) {
            // Disconnecting first keeps abort from running the socket's lambdas. Otherwise the
            // disconnected handler would lower the open count and call deleteLater on a socket
            // that qDeleteAll is about to delete.
            socket->disconnect(this);
            socket->abort();
        }
        qDeleteAll(sockets);
    }

    void route(const QByteArray &target, const FakeResponse &response)
    {
        QMutexLocker lock(&m_mutex);
        // A second route for the same target replaces the first.
        m_routes.insert(target, response);
    }

    void clearRoutes()
    {
        QMutexLocker lock(&m_mutex);
        m_routes.clear();
    }

    QList<RecordedRequest> requests() const
    {
        QMutexLocker lock(&m_mutex);
        return m_requests;
    }

    // The counts are atomics, read from the test thread without the mutex.
    int openConnections() const { return m_open.load(); }
    int peakConnections() const { return m_peak.load(); }

private:
    struct Exchange
    {
        // Per-connection state, held by each of the socket's lambdas through a shared pointer, so
        // it lives as long as the socket's connections do.
        QByteArray received;
        bool answered = false;
        FakeResponse response;
        qint64 sent = 0;     // body bytes handed to the socket
        bool paused = false; // a drip's one pause is over or under way
        qint64 bodySize = 0; // whole announced body
        std::unique_ptr<QFile> file;
    };

    void accept()
    {
        while (QTcpSocket *socket = m_server->nextPendingConnection()) {
            socket->setParent(this);
            ++m_open;
            // The peak uses connectionsAlive rather than m_open, so a socket whose close has not
            // been processed yet does not count twice.
            m_peak = qMax(m_peak.load(), connectionsAlive());
            auto exchange = std::make_shared<Exchange>();
            connect(socket, &QTcpSocket::readyRead, this,
                    [this, socket, exchange] { readRequest(socket, exchange); });
            connect(socket, &QTcpSocket::bytesWritten, this,
                    [this, socket, exchange] { feed(socket, exchange); });
            connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
                --m_open;
                socket->deleteLater();
            });
        }
    }

    void readRequest(QTcpSocket *socket, const std::shared_ptr<Exchange> &exchange)
    {
        exchange->received += socket->readAll();
        // Only the first request head on a connection is answered; later bytes are only appended.
        // Connection: close goes out by default to match this.
        if (exchange->answered)
            return;
        const int end = exchange->received.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        exchange->answered = true;

        // Splitting on LF and trimming removes the CR. Names are lower-cased, so tests look up
        // "range". A line without a colon, or starting with one, is skipped.
        const QList<QByteArray> lines = exchange->received.left(end).split('\n');
        RecordedRequest request;
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        request.method = requestLine.value(0);
        request.path = requestLine.value(1);
        for (int i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            const int colon = line.indexOf(':');
            if (colon > 0)
                request.headers.insert(line.left(colon).trimmed().toLower(),
                                       line.mid(colon + 1).trimmed());
        }
        bool faulty = false;
        {
            QMutexLocker lock(&m_mutex);
            m_requests.append(request);
            // A path with no route gets 404 "Not Found". faultyAnswers is lowered on the stored
            // route, so exactly the next n requests to it come out faulty.
            exchange->response =
                m_routes.value(request.path, FakeResponse::bytes("Not Found", 404));
            const auto route = m_routes.find(request.path);
            if (route != m_routes.end() && route->faultyAnswers > 0) {
                --route->faultyAnswers;
                faulty = true;
            }
        }
        if (exchange->response.mode == FakeResponse::Mode::Resumable) {
            const FakeResponse file = exchange->response;
            exchange->response = rangeAnswer(file, request);
            // A fault applies only to a 200 or 206 answer, never to a 416. A Drip fault becomes a
            // pause after sendBeforeStall bytes; any other fault replaces the mode, so a
            // StallMidBody fault sends sendBeforeStall bytes of the part and then stays silent.
            if (faulty && exchange->response.status < 300) {
                if (file.fault == FakeResponse::Mode::Drip) {
                    exchange->response.pauseAfter = file.sendBeforeStall;
                    exchange->response.pauseMs = file.pauseMs;
                } else {
                    exchange->response.mode = file.fault;
                    exchange->response.sendBeforeStall = file.sendBeforeStall;
                }
            }
        }
        answer(socket, exchange);
    }

    // What a file server sends for a resumable file: 206 with the part asked for while
    // If-Range (when sent) still names the file's tag, 416 for a part past its end, else
    // the whole file.
    static FakeResponse rangeAnswer(const FakeResponse &file, const RecordedRequest &request)
    {
        // The answer starts as a full 200 with the route's headers plus ETag and Accept-Ranges;
        // only a usable Range turns it into 206 or 416.
        FakeResponse response = FakeResponse::bytes(file.body);
        response.headers = file.headers;
        if (!file.etag.isEmpty())
            response.headers.append(qMakePair(QByteArray("ETag"), file.etag));
        response.headers.append(qMakePair(QByteArray("Accept-Ranges"), QByteArray("bytes")));
        if (file.dripChunk > 0) {
            response.mode = FakeResponse::Mode::Drip;
            response.dripChunk = file.dripChunk;
            response.dripIntervalMs = file.dripIntervalMs;
        }
        const QByteArray range = request.headers.value("range");
        const QByteArray ifRange = request.headers.value("if-range");
        // With no "bytes=" range, or an If-Range naming another tag, the whole file goes out as
        // 200.
        if (!range.startsWith("bytes=") || (!ifRange.isEmpty() && ifRange != file.etag))
            return response;
        const int dash = range.indexOf('-');
        // "bytes=5000-" on 100000 bytes: dash is 11, first is 5000, lastText is empty, so last is
        // 99999. The answer is 206 with 95000 bytes and "bytes 5000-99999/100000".
        const qint64 first = range.mid(6, dash - 6).toLongLong();
        const QByteArray lastText = range.mid(dash + 1).trimmed();
        const qint64 size = file.body.size();
        const qint64 last = lastText.isEmpty() ? size - 1 : qMin(lastText.toLongLong(), size - 1);
        if (first >= size || last < first) {
            response.status = 416;
            response.body.clear();
            response.headers.append(
                qMakePair(QByteArray("Content-Range"), "bytes */" + QByteArray::number(size)));
            return response;
        }
        response.status = 206;
        response.body = file.body.mid(int(first), int(last - first + 1));
        response.headers.append(
            qMakePair(QByteArray("Content-Range"), "bytes " + QByteArray::number(first) + '-' +
                                                       QByteArray::number(last) + '/' +
                                                       QByteArray::number(size)));
        return response;
    }

    void answer(QTcpSocket *socket, const std::shared_ptr<Exchange> &exchange)
    {
        FakeResponse &response = exchange->response;
        // Nothing is written, not even the status line, and the connection stays open.
        if (response.mode == FakeResponse::Mode::StallBeforeHeaders)
            return;

        exchange->bodySize = response.body.size();
        if (!response.filePath.isEmpty()) {
            exchange->file = std::make_unique<QFile>(response.filePath);
            if (!exchange->file->open(QIODevice::ReadOnly)) {
                socket->abort();
                return;
            }
            exchange->bodySize = exchange->file->size();
        }

        QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' +
                          reasonPhrase(response.status) + "\r\n";
        for (const auto &header : response.headers)
            head += header.first + ": " + header.second + "\r\n";
        // Content-Length is added unless the route sets its own length or Transfer-Encoding, is
        // Endless, or has announceLength off.
        if (!hasHeader(response, "Content-Length") && !hasHeader(response, "Transfer-Encoding") &&
            response.mode != FakeResponse::Mode::Endless && response.announceLength)
            head += "Content-Length: " + QByteArray::number(exchange->bodySize) + "\r\n";
        if (!hasHeader(response, "Connection"))
            head += "Connection: close\r\n";
        head += "\r\n";
        socket->write(head);

        switch (response.mode) {
        case FakeResponse::Mode::StallMidBody:
        case FakeResponse::Mode::CutShort:
        case FakeResponse::Mode::ResetMidBody: {
            // The count is clamped to the body size. stallMidBody(payload(), 5000) announces
            // 100000 bytes, sends 5000, and then stays silent with the connection open.
            const qint64 count = qBound<qint64>(0, response.sendBeforeStall, exchange->bodySize);
            socket->write(response.body.left(static_cast<int>(count)));
            exchange->sent = count;
            if (response.mode == FakeResponse::Mode::CutShort) {
                socket->disconnectFromHost();
            } else if (response.mode == FakeResponse::Mode::ResetMidBody) {
                // Once the bytes are out: a close without lingering sends a reset, not an
                // orderly end.
                QTimer::singleShot(200, socket, [socket] {
                    // Lingering on with a zero timeout makes the close a reset, not an orderly
                    // end.
                    const linger noLinger{1, 0};
                    ::setsockopt(static_cast<NativeSocket>(socket->socketDescriptor()), SOL_SOCKET,
                                 SO_LINGER, reinterpret_cast<const char *>(&noLinger),
                                 sizeof(noLinger));
                    socket->abort();
                });
            }
            return;
        }
        case FakeResponse::Mode::Drip: {
            // The timer is the socket's child, so it goes with the socket. 100 bytes in chunks of
            // 5 every 200 ms take 20 ticks, about 4 s, and the last tick closes the connection.
            auto *timer = new QTimer(socket);
            timer->setInterval(response.dripIntervalMs);
            connect(timer, &QTimer::timeout, socket, [socket, exchange, timer] {
                const FakeResponse &drip = exchange->response;
                // The paused flag allows a single pause; a negative pauseAfter never pauses. The
                // single shot, parented to the timer, restarts the drip after pauseMs.
                if (drip.pauseAfter >= 0 && !exchange->paused &&
                    exchange->sent >= drip.pauseAfter) {
                    exchange->paused = true;
                    timer->stop();
                    QTimer::singleShot(drip.pauseMs, timer, [timer] { timer->start(); });
                    return;
                }
                // A chunk of at least one byte keeps a drip set to 0 moving.
                const qint64 chunk = qMax<qint64>(1, exchange->response.dripChunk);
                socket->write(exchange->response.body.mid(static_cast<int>(exchange->sent),
                                                          static_cast<int>(chunk)));
                exchange->sent = qMin(exchange->bodySize, exchange->sent + chunk);
                if (exchange->sent >= exchange->bodySize) {
                    timer->stop();
                    socket->disconnectFromHost();
                }
            });
            timer->start();
            return;
        }
        case FakeResponse::Mode::Endless: {
            // Keeps a little queued, so the client's pace sets the rate.
            const auto more = [socket, exchange] {
                // On each bytesWritten the queue is topped up to 256 KiB. An empty piece writes
                // nothing, so that connection sends headers only.
                while (!exchange->response.body.isEmpty() && socket->bytesToWrite() < 256 * 1024)
                    socket->write(exchange->response.body);
            };
            connect(socket, &QTcpSocket::bytesWritten, socket, more);
            more();
            return;
        }
        case FakeResponse::Mode::Normal:
        case FakeResponse::Mode::Resumable:
        case FakeResponse::Mode::StallBeforeHeaders:
            break;
        }
        // disconnectFromHost waits until the queued body has been written, so the client receives
        // all of it before the close.
        if (!exchange->file) {
            socket->write(response.body);
            exchange->sent = exchange->bodySize;
            socket->disconnectFromHost();
            return;
        }
        feed(socket, exchange);
    }

    // Streams a file body while the socket drains, so memory stays flat.
    void feed(QTcpSocket *socket, const std::shared_ptr<Exchange> &exchange)
    {
        // feed is called after the headers and again on every bytesWritten. It does nothing for
        // in-memory bodies or once the whole file is sent.
        if (!exchange->file || exchange->sent >= exchange->bodySize)
            return;
        while (socket->bytesToWrite() < kSocketBacklog && exchange->sent < exchange->bodySize) {
            const QByteArray chunk = exchange->file->read(kFileChunk);
            // A read that comes back empty before bodySize aborts, so the client sees a broken
            // connection, not a short clean one.
            if (chunk.isEmpty()) {
                socket->abort();
                return;
            }
            socket->write(chunk);
            exchange->sent += chunk.size();
        }
        if (exchange->sent >= exchange->bodySize)
            socket->disconnectFromHost();
    }

    // The connections whose client has not closed them: a client that closes one and opens
    // another at once is not seen with both, as the event loop may tell of the close later.
    int connectionsAlive() const
    {
        int alive = 0;
        for (const QTcpSocket *socket : findChildren<QTcpSocket *>()) {
            // A peek that returns 0 means the client closed in order, so that socket is not
            // counted; pending data or "would block" both count as open.
            const auto fd = static_cast<NativeSocket>(socket->socketDescriptor());
            char byte = 0;
            // Qt's sockets do not block: nothing to read is an open connection.
            const auto got = ::recv(fd, &byte, 1, MSG_PEEK);
#ifdef Q_OS_WIN
            alive += got > 0 || (got < 0 && WSAGetLastError() == WSAEWOULDBLOCK);
#else
            alive += got > 0 || (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK));
#endif
        }
        return alive;
    }

    QTcpServer *m_server = nullptr;
    mutable QMutex m_mutex;
    QMap<QByteArray, FakeResponse> m_routes;
    QList<RecordedRequest> m_requests;
    std::atomic<int> m_open{0};
    std::atomic<int> m_peak{0};
};

FakeGitHubServer::FakeGitHubServer() : m_thread(std::make_unique<QThread>())
{
    // The worker has no parent, since moveToThread needs that; the destructor deletes it.
    m_worker = new Worker;
    m_worker->moveToThread(m_thread.get());
    m_thread->setObjectName(QStringLiteral("FakeGitHubServer"));
    m_thread->start();
    // Blocks until listen has run on the server thread, so port and baseUrl are valid once the
    // constructor returns.
    QMetaObject::invokeMethod(
        m_worker, [this] { m_port = m_worker->listen(); }, Qt::BlockingQueuedConnection);
}

FakeGitHubServer::~FakeGitHubServer()
{
    // Sockets and the listener are torn down on the thread that owns their notifiers. The bare
    // worker is deleted here only after the thread has ended.
    QMetaObject::invokeMethod(
        m_worker, [this] { m_worker->shutDown(); }, Qt::BlockingQueuedConnection);
    m_thread->quit();
    m_thread->wait();
    delete m_worker;
}

quint16 FakeGitHubServer::refusingPort()
{
    // The port was free a moment ago and nothing listens on it after close, so connections are
    // refused unless another process takes it meanwhile.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

quint16 FakeGitHubServer::port() const
{
    return m_port;
}

QString FakeGitHubServer::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_port);
}

QString FakeGitHubServer::ghfastBase() const
{
    return baseUrl() + QStringLiteral("/ghfast");
}

QString FakeGitHubServer::ghProxyBase() const
{
    return baseUrl() + QStringLiteral("/gh-proxy");
}

void FakeGitHubServer::route(const QByteArray &target, const FakeResponse &response)
{
    m_worker->route(target, response);
}

void FakeGitHubServer::route(const QString &target, const FakeResponse &response)
{
    m_worker->route(target.toUtf8(), response);
}

void FakeGitHubServer::route(const char *target, const FakeResponse &response)
{
    m_worker->route(QByteArray(target), response);
}

void FakeGitHubServer::clearRoutes()
{
    m_worker->clearRoutes();
}

QList<RecordedRequest> FakeGitHubServer::requests() const
{
    return m_worker->requests();
}

int FakeGitHubServer::requestCount() const
{
    return m_worker->requests().size();
}

int FakeGitHubServer::openConnections() const
{
    return m_worker->openConnections();
}

int FakeGitHubServer::peakConnections() const
{
    return m_worker->peakConnections();
}

bool FakeGitHubServer::waitForRequests(int count, int timeoutMs) const
{
    QElapsedTimer clock;
    clock.start();
    // Sleeps every 5 ms rather than turning an event loop. The server's thread keeps answering,
    // but nothing on the calling thread's event loop runs meanwhile.
    while (requestCount() < count) {
        if (clock.elapsed() > timeoutMs)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

void FakeGitHubServer::pointEndpointsHere()
{
    // The mirror bases are paths on this same server, so routes such as "/ghfast/..." serve them.
    // reload makes the endpoints read the new values.
    qputenv("KORVANE_GITHUB_API", baseUrl().toUtf8());
    qputenv("KORVANE_GITHUB_WEB", baseUrl().toUtf8());
    qputenv("KORVANE_MIRROR_GHFAST", ghfastBase().toUtf8());
    qputenv("KORVANE_MIRROR_GH_PROXY", ghProxyBase().toUtf8());
    net::Endpoints::reload();
}

} // namespace korvane::test
