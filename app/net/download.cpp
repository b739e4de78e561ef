#include "app/net/download.h"

#include "app/net/destination_file.h"
#include "app/net/transfer.h"

#include <QDir>
#include <QFileInfo>
#include <QThreadPool>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>

namespace korvane::net {
namespace {

// curl's receive buffer. Large reads cost far fewer system calls than 8 KiB ones and
// keep memory just as small; the chunked techniques cut what arrives into the pieces
// they write (DestinationFile::Writes::InPieces).
constexpr long kReadBytes = 128 * 1024;

bool isReservedDeviceName(const QString &name)
{
    // Windows maps these names to devices whatever the extension: "CON.txt" is CON.
    QString stem = name.section(QLatin1Char('.'), 0, 0);
    while (stem.endsWith(QLatin1Char(' ')))
        stem.chop(1);
    stem = stem.toUpper();
    static const QStringList plain{QStringLiteral("CON"), QStringLiteral("PRN"),
                                   QStringLiteral("AUX"), QStringLiteral("NUL")};
    if (plain.contains(stem))
        return true;
    if (stem.size() == 4 &&
        (stem.startsWith(QLatin1String("COM")) || stem.startsWith(QLatin1String("LPT")))) {
        const QChar digit = stem.at(3);
        return digit >= QLatin1Char('1') && digit <= QLatin1Char('9');
    }
    return false;
}

bool isUsableFolder(const QString &folder)
{
#ifndef Q_OS_WIN
    // "D:/Downloads" names a drive; without drive letters that drive is not there, and
    // the path must not turn into a relative folder called "D:".
    if (folder.size() >= 2 && folder.at(1) == QLatin1Char(':') && folder.at(0).isLetter())
        return false;
#endif
    return QFileInfo(folder).isDir();
}

// Everything one transfer writes into: the destination, the first status seen and the
// reasons it stopped early.
struct Sink
{
    detail::Transfer *transfer = nullptr;
    DestinationFile *destination = nullptr;
    const std::atomic<bool> *stop = nullptr;
    bool rejectedStatus = false;
    QString writeError;
};

size_t writeBody(char *data, size_t size, size_t count, void *context)
{
    auto *sink = static_cast<Sink *>(context);
    const size_t length = size * count;
    if (!sink->destination->isOpen()) {
        // Headers are complete here: an error status never creates a file.
        if (sink->transfer->responseCode() >= 400) {
            sink->rejectedStatus = true;
            return 0;
        }
        if (!sink->destination->open(&sink->writeError))
            return 0;
    }
    if (!sink->destination->write(data, static_cast<qint64>(length), &sink->writeError))
        return 0;
    return length;
}

void prepare(detail::Transfer &transfer, Sink &sink, const Limits &limits)
{
    CURL *h = transfer.handle();
    transfer.applyLimits(limits);
    if (sink.stop)
        transfer.setStopFlag(sink.stop);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &writeBody);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &sink);
    curl_easy_setopt(h, CURLOPT_BUFFERSIZE, kReadBytes);
}

// Turns the end of a transfer into its result. A Completed result still has to be
// settled: its body is complete but not yet in place.
TransferResult conclude(CURLcode code, detail::Transfer &transfer, Sink &sink,
                        DestinationFile &destination, bool timeOutIsFailure)
{
    TransferResult result;
    result.httpStatus = transfer.responseCode();
    result.bytes = destination.bytes();
    if (code == CURLE_OK && result.httpStatus == 0) {
        result.error = QStringLiteral("no HTTP answer");
    } else if (sink.rejectedStatus ||
               (code == CURLE_OK && (result.httpStatus < 200 || result.httpStatus >= 300))) {
        // Only a success status is the file: not an error page, nor a redirect that
        // could not be followed.
        result.error = transfer.describeStatus(result.httpStatus);
    } else if (!sink.writeError.isEmpty()) {
        result.error = sink.writeError;
    } else if (transfer.stopped(code)) {
        result.error = QStringLiteral("transfer stopped");
    } else if (code != CURLE_OK) {
        result.error = transfer.describeFailure(code);
        if (transfer.timedOut(code) && !timeOutIsFailure)
            result.status = TransferStatus::TimedOut;
    } else {
        result.status = TransferStatus::Completed;
    }
    return result;
}

// The destination is replaced only here, after a complete and verified body; any other
// result removes the temporary file.
TransferResult settle(TransferResult result, DestinationFile &destination)
{
    if (result.status == TransferStatus::Completed) {
        // An empty body writes nothing, yet the answer is a file all the same.
        if (destination.isOpen() || destination.open(&result.error))
            result.error = destination.commit();
        if (!result.error.isEmpty())
            result.status = TransferStatus::Failed;
    }
    if (result.status != TransferStatus::Completed)
        destination.discard();
    return result;
}

TransferResult runEasy(const QString &url, DestinationFile &destination, const Limits &limits,
                       const std::atomic<bool> *stop)
{
    detail::Transfer transfer(url);
    if (!transfer.isValid())
        return TransferResult{TransferStatus::Failed, 0, QStringLiteral("cannot start a transfer"),
                              0};
    Sink sink{&transfer, &destination, stop, false, QString()};
    prepare(transfer, sink, limits);
    const CURLcode code = curl_easy_perform(transfer.handle());
    return conclude(code, transfer, sink, destination, false);
}

struct CurlMultiDeleter
{
    void operator()(CURLM *multi) const { curl_multi_cleanup(multi); }
};

// AsyncChunked: one transfer driven by the multi interface until it ends, on this thread.
TransferResult runMulti(const QString &url, DestinationFile &destination, const Limits &limits)
{
    detail::Transfer transfer(url);
    std::unique_ptr<CURLM, CurlMultiDeleter> multi(curl_multi_init());
    if (!transfer.isValid() || !multi)
        return TransferResult{TransferStatus::Failed, 0, QStringLiteral("cannot start a transfer"),
                              0};
    Sink sink{&transfer, &destination, nullptr, false, QString()};
    prepare(transfer, sink, limits);

    QString driverError;
    const CURLcode code = detail::performMulti(multi.get(), transfer.handle(), &driverError);
    if (!driverError.isEmpty()) {
        destination.discard();
        return TransferResult{TransferStatus::Failed, transfer.responseCode(), driverError, 0};
    }
    // This technique knows no time-out of its own: running out of time is a failure.
    return settle(conclude(code, transfer, sink, destination, true), destination);
}

// Destroyed after main: waits for stopped retrievals, which end within about a second
// and remove their temporary files.
Q_GLOBAL_STATIC(QThreadPool, g_transferPool)

QThreadPool &transferPool()
{
    static const bool configured = [] {
        // Stopped retrievals take up to a second to end; never queue a new one behind them.
        g_transferPool->setMaxThreadCount(8);
        return true;
    }();
    Q_UNUSED(configured)
    return *g_transferPool;
}

std::function<void(detail::PooledMoment)> g_pooledHook;

// Shared by a pooled retrieval and the click that waits for it; whichever ends last frees it.
struct PooledRetrieval
{
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    TransferResult result;
    std::atomic<bool> stop{false};
};

TransferResult runPooled(const QString &url, const QString &folder, const QString &fileName,
                         const ExpectedFile &expected, Millis wait)
{
    auto shared = std::make_shared<PooledRetrieval>();
    transferPool().start([shared, url, folder, fileName, expected, hook = g_pooledHook] {
        DestinationFile destination(folder, fileName, expected, DestinationFile::Writes::Gathered);
        Limits limits; // no limit of its own per connection attempt or read
        const TransferResult ended = runEasy(url, destination, limits, &shared->stop);
        if (hook)
            hook(detail::PooledMoment::TransferEnded);
        {
            // Under the lock the click gives up with: once it has reported a time-out,
            // the destination is never touched; else the result is in before it looks.
            std::lock_guard<std::mutex> lock(shared->mutex);
            if (shared->stop.load()) {
                destination.discard();
            } else {
                shared->result = settle(ended, destination);
                shared->done = true;
                shared->finished.notify_all();
            }
        }
        if (hook)
            hook(detail::PooledMoment::FileSettled);
    });

    std::unique_lock<std::mutex> lock(shared->mutex);
    if (shared->finished.wait_for(lock, wait, [&] { return shared->done; }))
        return shared->result;
    // Out of time, and the worker has not settled its file: it stops at its next
    // progress call or before settling, and discards its temporary file; the click does
    // not wait for that. The lock is held here, so the worker cannot settle in between.
    shared->stop.store(true);
    return TransferResult{TransferStatus::TimedOut, 0,
                          QStringLiteral("no complete answer within %1 ms").arg(wait.count()), 0};
}

// The process-wide default holds for this scope and is none again afterwards.
class DefaultTimeoutScope
{
public:
    explicit DefaultTimeoutScope(Millis timeout) { setDefaultTimeout(timeout); }
    ~DefaultTimeoutScope() { setDefaultTimeout(std::nullopt); }
    DefaultTimeoutScope(const DefaultTimeoutScope &) = delete;
    DefaultTimeoutScope &operator=(const DefaultTimeoutScope &) = delete;
};

} // namespace

void detail::setPooledHook(std::function<void(PooledMoment)> hook)
{
    g_pooledHook = std::move(hook);
}

QString fileNameProblem(const QString &name)
{
    if (name.isEmpty())
        return QStringLiteral("the file name is empty");
    if (name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')))
        return QStringLiteral("\"%1\" contains a path separator").arg(name);
    if (name.contains(QLatin1Char(':')))
        return QStringLiteral("\"%1\" contains a colon").arg(name);
    for (const QChar c : name) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return QStringLiteral("the file name contains a control character");
    }
    if (name == QLatin1String(".") || name == QLatin1String(".."))
        return QStringLiteral("\"%1\" names a folder, not a file").arg(name);
    if (name.endsWith(QLatin1Char('.')) || name.endsWith(QLatin1Char(' ')))
        return QStringLiteral("\"%1\" ends with a dot or a blank").arg(name);
    if (isReservedDeviceName(name))
        return QStringLiteral("\"%1\" is a reserved device name").arg(name);
    return QString();
}

TransferResult download(Technique technique, const QString &url, const QString &folder,
                        const QString &fileName, const ExpectedFile &expected,
                        const TechniqueLimits &limits)
{
    globalInit();
    if (const QString problem = fileNameProblem(fileName); !problem.isEmpty()) {
        return TransferResult{TransferStatus::Failed, 0,
                              QStringLiteral("not a plain file name: %1").arg(problem), 0};
    }
    if (!isUsableFolder(folder)) {
        return TransferResult{TransferStatus::Failed, 0,
                              QStringLiteral("download folder does not exist: %1")
                                  .arg(QDir::toNativeSeparators(folder)),
                              0};
    }

    switch (technique) {
    case Technique::AsyncChunked: {
        DestinationFile destination(folder, fileName, expected, DestinationFile::Writes::InPieces);
        Limits own;
        own.total = limits.asyncTotal;
        own.obeyDefaultTimeout = false;
        return runMulti(url, destination, own);
    }
    case Technique::PooledRetrieve:
        return runPooled(url, folder, fileName, expected, limits.pooledWait);
    case Technique::BlockingRetrieve: {
        const DefaultTimeoutScope scope(limits.blockingDefault);
        DestinationFile destination(folder, fileName, expected, DestinationFile::Writes::Gathered);
        return settle(runEasy(url, destination, Limits(), nullptr), destination);
    }
    case Technique::BlockingStream: {
        DestinationFile destination(folder, fileName, expected, DestinationFile::Writes::InPieces);
        Limits own;
        own.connect = limits.streamConnect;
        own.dataWait = limits.streamDataWait;
        own.obeyDefaultTimeout = false;
        return settle(runEasy(url, destination, own, nullptr), destination);
    }
    }
    return TransferResult{TransferStatus::Failed, 0, QStringLiteral("unknown technique"), 0};
}

} // namespace korvane::net
