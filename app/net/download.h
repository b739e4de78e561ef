#pragma once

#include "app/net/download_sources.h"
#include "app/net/http.h"
#include "app/net/partial_download.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <memory>

namespace korvane::net {

class BackgroundWork;
class FileLock;

// The four ways a download can move a file.
enum class Technique { AsyncChunked, PooledRetrieve, BlockingRetrieve, BlockingStream };

// Limits of the techniques; tests shorten them. A transfer that receives is never ended by
// a time limit: each ends it only after a wait without a byte, connecting included.
struct TechniqueLimits
{
    // AsyncChunked: one request. A request it ends while bytes still arrive is continued
    // at once from the partial, as the same download.
    Millis asyncTotal{60000};
    Millis asyncDataWait{60000};   // AsyncChunked: no byte for this long ends it
    Millis pooledWait{60000};      // PooledRetrieve: no byte for this long is a time-out
    Millis blockingDefault{60000}; // BlockingRetrieve: process-wide default while it runs
    Millis streamConnect{60000};   // BlockingStream: connecting
    Millis streamDataWait{60000};  // BlockingStream: every wait for data
    // PooledRetrieve: a file of at least this size, from a server that sends parts of it,
    // comes over several connections at once; a smaller one over one.
    qint64 pooledSplitFrom = 4 << 20;
    // PooledRetrieve: a connection hands half of what it has left to a new one only when it
    // would need at least this long for it at its own pace (0: whatever its pace). A new
    // connection costs round trips; where one is as fast as the line, more only share it.
    Millis pooledSplitWorth{1000};
};

enum class TransferStatus { Completed, TimedOut, Failed, Cancelled };

struct TransferResult
{
    TransferStatus status = TransferStatus::Failed;
    long httpStatus = 0;
    QString error; // description of a failure or time-out
    qint64 bytes = 0;
    QString proxy; // "host:port" of the proxy it went through, empty when direct
    // The source of the outcome (the last one tried) and its address; empty when the
    // download failed before any request.
    QString source;
    QString url;
    // Every source that failed for a reason another source could fix, in the order tried,
    // the last one included when it too failed so.
    QList<SourceFailure> sourceFailures;
};

// Empty when name is one plain file name, else the reason it is not (path separators,
// drive colon, "..", control and format characters, trailing dot or blank, reserved
// device names).
QString fileNameProblem(const QString &name);

struct DownloadRequest
{
    Technique technique = Technique::AsyncChunked;
    // The places to try, in order (orderSources()); the next one is tried when one fails
    // for a reason another can fix. Empty: url alone, under its host name.
    QList<SourceCandidate> sources;
    QString url;
    QString folder;
    QString fileName;
    ExpectedFile expected;
    TechniqueLimits limits;

    // sources, or url alone.
    QList<SourceCandidate> candidates() const;
};

// Bytes of the whole file so far (a resumed part included), its size (-1 when unknown) and
// the label of the source in use.
struct DownloadProgress
{
    qint64 received = 0;
    qint64 total = -1;
    QString source;
};

// One download: the request goes in, progress and one finished result come out. The
// socket and file work runs on a thread of the transfer pool with the technique's own
// limits and write pattern, so the thread that starts it never waits. The body goes to a
// hidden partial file beside the destination, which replaces the destination only after a
// complete, verified transfer; a stopped, failed or timed-out transfer leaves the
// destination untouched and keeps the partial for the next attempt when it can be resumed.
// A source that fails for a reason another can fix (no connection, no byte for the data
// wait, HTTP 403/404/410/429/5xx, a web page for a binary file, a size or digest that is
// not the release's) hands over to the next one, which continues the partial where it
// can; a cancel, a full disk or a write error ends the download at once. PooledRetrieve
// brings a file of pooledSplitFrom bytes or more over up to eight connections at once, each
// asking for a part (segmented_retrieval.h), with the same promises.
class DownloadJob : public QObject
{
    Q_OBJECT

public:
    explicit DownloadJob(const DownloadRequest &request, QObject *parent = nullptr);
    // Stops a running transfer and waits for it to end (about a second), keeping its partial.
    ~DownloadJob() override;

    const DownloadRequest &request() const { return m_request; }

    // Checks the request, takes the lock of the destination (a second download of the same
    // file, in this process or another, fails at once: "… is being downloaded already"),
    // removes stale partials of the folder and starts the transfer. Returns how many bytes
    // of an earlier attempt its note vouches for and the download means to continue from
    // (0: from zero; restartedFromZero() follows when they do not hold). The outcome always
    // arrives later, through finished(), never inside this call.
    qint64 start();
    // The transfer ends within about a second, as Cancelled.
    void cancel();
    bool isRunning() const;
    DownloadProgress progress() const;

signals:
    // PooledRetrieve only: no byte for its wait, at the last source it can try. The
    // retrieval goes on (it may still receive, or be cancelled); at most once a download.
    void waitExpired();
    // AsyncChunked: its request limit ended a request that was receiving, and the download
    // goes on from the bytes already on disk with a request for the rest.
    void continued(qint64 bytesOnDisk);
    // The source label failed for reason, and the download goes on with nextLabel.
    void sourceFailed(const QString &label, const QString &reason, const QString &nextLabel);
    // The bytes that start() said it would continue from did not hold (they changed since
    // they were written, or the partial cannot be written): the download starts from zero.
    void restartedFromZero(const QString &reason);
    void finished(const korvane::net::TransferResult &result);

private:
    void fail(const QString &error);

    struct Shared;
    DownloadRequest m_request;
    QList<SourceCandidate> m_candidates;
    std::shared_ptr<Shared> m_shared;
    BackgroundWork *m_work = nullptr;
    QString m_claimedPath;
    std::unique_ptr<FileLock> m_lock;
    bool m_waitExpired = false;
    bool m_started = false;
    bool m_running = false;
};

} // namespace korvane::net

Q_DECLARE_METATYPE(korvane::net::TransferResult)
