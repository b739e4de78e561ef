#pragma once

#include <QLockFile>
#include <QObject>
#include <QSet>
#include <QStringList>

#include <memory>

class QLocalServer;
class QLocalSocket;

namespace korvane {

// One running program per folder of writable files, whoever starts it: two programs on
// one settings file and one log would each rewrite what the other wrote. The program that
// holds the folder's lock file (app/Settings/korvane.lock) answers later starts on a local
// socket named after the folder; a later start hands it its arguments and ends. The lock
// of a program that crashed or was killed is taken over: its process is gone.
class SingleInstance : public QObject
{
    Q_OBJECT

public:
    // folder: the working directory, absolute.
    explicit SingleInstance(const QString &folder, QObject *parent = nullptr);
    ~SingleInstance() override;

    // Takes the lock; false while a running program holds it. True without a lock when the
    // folder cannot hold one: nothing can be written there, so there is nothing to guard.
    bool tryLock();
    void unlock();

    // Answers later starts from now on; needs the application object.
    bool listen();
    void stopListening();

    // From a later start: hands the arguments to the program that holds the lock and waits
    // until it has taken them, for at most timeoutMs.
    enum class HandOver {
        Taken,    // the running program has them
        LockFree, // it has ended meanwhile: this one holds the lock now
        NoAnswer, // it did not take them in time (hung, or in another user's session)
    };
    HandOver handOver(const QStringList &arguments, int timeoutMs);

    QString lockFilePath() const;
    QString serverName() const;

signals:
    // A later start's arguments; the answer that ends it follows.
    void argumentsReceived(const QStringList &arguments);

private:
    bool holderIsRunning() const;
    void answer(QLocalSocket *socket);

    QString m_folder;
    QString m_lockPath;
    QLockFile m_lock;
    std::unique_ptr<QLocalServer> m_server;
    // Starts already answered: a start that got no answer sends its arguments again.
    QSet<QString> m_answered;
};

} // namespace korvane
