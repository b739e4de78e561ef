#include "app/common/single_instance.h"

#include "app/common/paths.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalServer>
#include <QLocalSocket>
#include <QSysInfo>
#include <QThread>

#ifdef Q_OS_WIN
#include <qt_windows.h>
#else
#include <cerrno>
#include <csignal>
#endif

namespace korvane {
namespace {

const QByteArray taken = "ok\n";
// Arguments of one start, with room to spare; anything longer is no start of ours.
constexpr qint64 maxMessageSize = 1 << 20;
constexpr int kResendMs = 5000;

bool processIsRunning(qint64 pid)
{
#ifdef Q_OS_WIN
    const HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, DWORD(pid));
    if (!process)
        return GetLastError() == ERROR_ACCESS_DENIED;
    DWORD code = 0;
    const bool running = GetExitCodeProcess(process, &code) && code == STILL_ACTIVE;
    CloseHandle(process);
    return running;
#else
    return pid > 0 && (::kill(pid_t(pid), 0) == 0 || errno == EPERM);
#endif
}

int remaining(const QDeadlineTimer &deadline)
{
    return static_cast<int>(qMax<qint64>(0, deadline.remainingTime()));
}

} // namespace

SingleInstance::SingleInstance(const QString &folder, QObject *parent)
    : QObject(parent), m_folder(QDir(folder).absolutePath()),
      m_lockPath(QDir(m_folder).filePath(settingsFolder() + QStringLiteral("/korvane.lock"))),
      m_lock(m_lockPath)
{
    // A running program holds its lock however long it runs; only a dead one loses it.
    m_lock.setStaleLockTime(0);
}

SingleInstance::~SingleInstance()
{
    // Later starts must find no socket before the lock is free.
    stopListening();
}

bool SingleInstance::tryLock()
{
    QDir(m_folder).mkpath(settingsFolder());
    if (holderIsRunning())
        return false;
    return m_lock.tryLock(0) || m_lock.error() != QLockFile::LockFailedError;
}

bool SingleInstance::holderIsRunning() const
{
    // QLockFile also calls a lock stale when the holder's process name looks different,
    // which a program still starting up can show: a lock whose process runs is held.
    qint64 pid = 0;
    QString host;
    QString application;
    return m_lock.getLockInfo(&pid, &host, &application) && host == QSysInfo::machineHostName() &&
           pid != QCoreApplication::applicationPid() && processIsRunning(pid);
}

void SingleInstance::unlock()
{
    m_lock.unlock();
}

bool SingleInstance::listen()
{
    m_server = std::make_unique<QLocalServer>();
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    // A socket file that a crashed program left (Unix); the lock says none runs now.
    QLocalServer::removeServer(serverName());
    if (!m_server->listen(serverName())) {
        m_server.reset();
        return false;
    }
    connect(m_server.get(), &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *socket = m_server->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] { answer(socket); });
            answer(socket);
        }
    });
    return true;
}

void SingleInstance::stopListening()
{
    m_server.reset();
}

void SingleInstance::answer(QLocalSocket *socket)
{
    if (!socket->canReadLine()) {
        if (socket->bytesAvailable() > maxMessageSize)
            socket->abort();
        return;
    }
    const QJsonObject message = QJsonDocument::fromJson(socket->readLine()).object();
    const QString start = message.value(QStringLiteral("start")).toString();
    if (!m_answered.contains(start)) {
        m_answered.insert(start);
        QStringList arguments;
        for (const QJsonValue &value : message.value(QStringLiteral("arguments")).toArray())
            arguments << value.toString();
        // The window comes to the front while the later start still runs: on Windows it is
        // that start that may give the foreground away.
        emit argumentsReceived(arguments);
    }
    socket->write(taken);
    socket->disconnectFromServer();
}

SingleInstance::HandOver SingleInstance::handOver(const QStringList &arguments, int timeoutMs)
{
#ifdef Q_OS_WIN
    // The user started this process, so it may bring a window to the front; it lends that
    // right to the running program.
    AllowSetForegroundWindow(ASFW_ANY);
#endif
    // The start is named, so that the running program takes arguments sent twice once.
    const QJsonObject fields{
        {QStringLiteral("start"), QStringLiteral("%1-%2")
                                      .arg(QCoreApplication::applicationPid())
                                      .arg(QDateTime::currentMSecsSinceEpoch())},
        {QStringLiteral("arguments"), QJsonArray::fromStringList(arguments)}};
    const QByteArray message = QJsonDocument(fields).toJson(QJsonDocument::Compact) + '\n';
    const QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        // The running program may not listen yet: it opens its socket once its start-up has
        // written its files.
        QLocalSocket socket;
        socket.connectToServer(serverName());
        if (socket.waitForConnected(remaining(deadline))) {
            socket.write(message);
            // It answers when its event loop turns next, after the pages it may be building.
            // A message can also go astray on the way (seen with pipes under Wine): without
            // an answer for a while, it goes again on a new connection.
            const QDeadlineTimer attempt(qMin(remaining(deadline), kResendMs));
            while (!socket.canReadLine() && socket.state() == QLocalSocket::ConnectedState &&
                   socket.waitForReadyRead(remaining(attempt))) {
            }
            if (socket.canReadLine())
                return socket.readLine() == taken ? HandOver::Taken : HandOver::NoAnswer;
            if (!deadline.hasExpired() && socket.state() == QLocalSocket::ConnectedState) {
                socket.abort();
                continue;
            }
            if (socket.state() == QLocalSocket::ConnectedState &&
                (socket.bytesToWrite() == 0 || socket.waitForBytesWritten(1000)))
                // Still building its pages on a slow computer: the message waits in its
                // socket, and it comes to the front once it reads it.
                return HandOver::Taken;
            if (socket.state() == QLocalSocket::ConnectedState)
                return HandOver::NoAnswer;
            // Closed unanswered: that program was ending.
        }
        if (!holderIsRunning() && m_lock.tryLock(0))
            return HandOver::LockFree;
        if (deadline.hasExpired())
            return HandOver::NoAnswer;
        QThread::msleep(100);
    }
}

QString SingleInstance::lockFilePath() const
{
    return QDir::cleanPath(m_lockPath);
}

QString SingleInstance::serverName() const
{
    QString folder = QDir(m_folder).canonicalPath();
    if (folder.isEmpty())
        folder = m_folder;
#ifdef Q_OS_WIN
    // One folder, however its name is cased.
    folder = folder.toLower();
#endif
    return QStringLiteral("korvane-") +
           QString::fromLatin1(QCryptographicHash::hash(folder.toUtf8(), QCryptographicHash::Sha256)
                                   .toHex()
                                   .left(32));
}

} // namespace korvane
