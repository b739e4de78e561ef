#include "app/net/download.h"

#include "app/net/background.h"
#include "app/net/download_events.h"
#include "app/net/part_file.h"
#include "app/net/segmented_partial.h"
#include "app/net/segmented_retrieval.h"
#include "app/net/transfer.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QUrl>

#include <functional>
#include <mutex>
#include <optional>
#include <utility>

namespace korvane::net {
namespace {

using detail::Events;
using detail::isSourceStatus;
using detail::isSuccess;
using detail::Progress;

// curl's receive buffer. Large reads cost far fewer system calls than 8 KiB ones and
// keep memory just as small; the chunked techniques cut what arrives into the pieces
// they write (PartialDownload::Writes::InPieces).
constexpr long kReadBytes = 128 * 1024;

// What the file system counts a name's length in.
#ifdef Q_OS_WIN
constexpr const char *kNameUnits = "characters";
#else
constexpr const char *kNameUnits = "bytes";
#endif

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

// Destinations of the downloads that run now (GUI thread only): two pages that fetch a
// file of the same name into the same folder must not share one partial.
QSet<QString> &claimedDestinations()
{
    static QSet<QString> claimed;
    return claimed;
}

// The process-wide default time-out holds while at least one BlockingRetrieve runs and
// is none again when the last one ends.
class DefaultTimeoutScope
{
public:
    explicit DefaultTimeoutScope(Millis timeout)
    {
        std::lock_guard<std::mutex> lock(mutex());
        if (count()++ == 0)
            setDefaultTimeout(timeout);
    }
    ~DefaultTimeoutScope()
    {
        std::lock_guard<std::mutex> lock(mutex());
        if (--count() == 0)
            setDefaultTimeout(std::nullopt);
    }
    DefaultTimeoutScope(const DefaultTimeoutScope &) = delete;
    DefaultTimeoutScope &operator=(const DefaultTimeoutScope &) = delete;

private:
    static std::mutex &mutex()
    {
        static std::mutex m;
        return m;
    }
    static int &count()
    {
        static int c = 0;
        return c;
    }
};

// The file's growth at one source, across its requests: a download that receives is one
// whose file grew within the data wait.
struct Growth
{
    using Clock = detail::Transfer::Clock;

    qint64 highWater = 0;
    Clock::time_point last = Clock::now();
    qint64 moved = 0; // bytes this source delivered

    explicit Growth(qint64 from) : highWater(from) {}
    void note(qint64 bytes)
    {
        if (bytes > highWater) {
            highWater = bytes;
            last = Clock::now();
        }
    }
    bool within(Millis wait) const { return Clock::now() - last < wait; }
};

// Everything one transfer writes into, and the reasons it stopped early.
struct Sink
{
    detail::Transfer *transfer = nullptr;
    PartialDownload *partial = nullptr;
    Progress *progress = nullptr;
    Growth *growth = nullptr;
    bool rejectedStatus = false;
    bool restart = false;
    QString writeError;
};

size_t writeBody(char *data, size_t size, size_t count, void *context)
{
    auto *sink = static_cast<Sink *>(context);
    const size_t length = size * count;
    PartialDownload &partial = *sink->partial;
    if (!partial.isOpen()) {
        // Headers are complete here: an error status never touches a file.
        const long status = sink->transfer->responseCode();
        if (!isSuccess(status)) {
            sink->rejectedStatus = true;
            return 0;
        }
        if (!partial.begin(status, sink->transfer->headers(),
                           QByteArray::fromRawData(data, static_cast<int>(length)),
                           &sink->writeError, &sink->restart))
            return 0;
        sink->progress->total.store(partial.expectedTotal());
    }
    if (!partial.write(data, static_cast<qint64>(length), &sink->writeError))
        return 0;
    sink->progress->received.store(partial.bytes(), std::memory_order_relaxed);
    sink->growth->note(partial.bytes());
    sink->growth->moved += static_cast<qint64>(length);
    return length;
}

Limits limitsOf(const DownloadRequest &request)
{
    Limits limits;
    switch (request.technique) {
    case Technique::AsyncChunked:
        limits.connect = request.limits.asyncDataWait;
        limits.dataWait = request.limits.asyncDataWait;
        limits.total = request.limits.asyncTotal;
        limits.obeyDefaultTimeout = false;
        break;
    case Technique::PooledRetrieve:
        // Its wait counts the pause; the retrieval has no limit of its own per connection
        // attempt or read.
        limits.dataWait = request.limits.pooledWait;
        limits.obeyDefaultTimeout = false;
        break;
    case Technique::BlockingStream:
        limits.connect = request.limits.streamConnect;
        limits.dataWait = request.limits.streamDataWait;
        limits.obeyDefaultTimeout = false;
        break;
    case Technique::BlockingRetrieve:
        break;
    }
    return limits;
}

PartialDownload::Writes writesOf(Technique technique)
{
    return technique == Technique::AsyncChunked || technique == Technique::BlockingStream
               ? PartialDownload::Writes::InPieces
               : PartialDownload::Writes::Gathered;
}

TransferResult failed(const QString &error, long status = 0)
{
    TransferResult result;
    result.httpStatus = status;
    result.error = error;
    return result;
}

// Turns the end of one request into its result. A Completed result still has to be
// settled: its body is complete but not yet in place.
TransferResult conclude(CURLcode code, detail::Transfer &transfer, const Sink &sink,
                        bool timeOutIsFailure)
{
    TransferResult result;
    result.httpStatus = transfer.responseCode();
    if (code == CURLE_OK && result.httpStatus == 0) {
        result.error = QStringLiteral("no HTTP answer");
    } else if (sink.rejectedStatus || (code == CURLE_OK && !isSuccess(result.httpStatus))) {
        // Only a success status is the file: not an error page, nor a redirect that
        // could not be followed.
        result.error = transfer.describeStatus(result.httpStatus);
    } else if (!sink.writeError.isEmpty()) {
        result.error = sink.writeError;
    } else if (transfer.stopped(code)) {
        result.status = TransferStatus::Cancelled;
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

struct CurlMultiDeleter
{
    void operator()(CURLM *multi) const { curl_multi_cleanup(multi); }
};

// How one request ended.
struct Attempt
{
    TransferResult result;
    // A request from zero should follow: the partial does not fit what the server has now.
    bool restart = false;
    // AsyncChunked's request limit ended it, not a pause.
    bool limitEnded = false;
    // Another source could do better.
    bool sourceFault = false;
};

// What one request needs besides the request of the download.
struct AttemptContext
{
    const DownloadRequest &request;
    const QString &url;
    bool lastSource;
    PartialDownload &partial;
    Progress &progress;
    Growth &growth;
    const Events &events;
    const std::atomic<bool> &stop;
};

// One request with the technique's limits.
Attempt attempt(const AttemptContext &c, bool continuing)
{
    Attempt out;
    detail::Transfer transfer(c.url);
    if (!transfer.isValid()) {
        out.result = failed(QStringLiteral("cannot start a transfer"));
        return out;
    }
    Sink sink{&transfer, &c.partial, &c.progress, &c.growth, false, false, QString()};
    CURL *h = transfer.handle();
    transfer.applyLimits(limitsOf(c.request));
    if (continuing)
        transfer.setLastActivity(c.growth.last);
    if (c.request.technique == Technique::PooledRetrieve) {
        // A pause ends the retrieval only while another source is left; at the last one
        // the time-out is reported and the retrieval waits on.
        const bool lastSource = c.lastSource;
        const Events &events = c.events;
        transfer.setStallHandler([lastSource, &events] {
            if (!lastSource)
                return true;
            events.waitExpired();
            return false;
        });
    }
    transfer.setStopFlag(&c.stop);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &writeBody);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &sink);
    curl_easy_setopt(h, CURLOPT_BUFFERSIZE, kReadBytes);
    transfer.setRequestHeaders(c.partial.rangeFields());

    CURLcode code = CURLE_OK;
    if (c.request.technique == Technique::AsyncChunked) {
        // One transfer driven by curl's multi interface until it ends, on this thread.
        std::unique_ptr<CURLM, CurlMultiDeleter> multi(curl_multi_init());
        if (!multi) {
            out.result = failed(QStringLiteral("cannot start a transfer"));
            return out;
        }
        QString driverError;
        code = detail::performMulti(multi.get(), h, &driverError);
        if (!driverError.isEmpty()) {
            out.result = failed(driverError, transfer.responseCode());
            return out;
        }
    } else {
        code = curl_easy_perform(h);
    }
    // An answer without a body is a file all the same: an empty one.
    if (code == CURLE_OK && isSuccess(transfer.responseCode()) && !c.partial.isOpen() &&
        sink.writeError.isEmpty() &&
        !c.partial.begin(transfer.responseCode(), transfer.headers(), QByteArray(),
                         &sink.writeError, &sink.restart))
        code = CURLE_WRITE_ERROR;
    // This technique knows no time-out of its own: running out of time is a failure.
    out.result = conclude(code, transfer, sink, c.request.technique == Technique::AsyncChunked);
    out.result.proxy = transfer.proxy();
    if (c.stop.load())
        return out;
    const long status = out.result.httpStatus;
    out.restart = sink.restart || (c.partial.offset() > 0 && !c.partial.isOpen() && status == 416);
    out.limitEnded = c.request.technique == Technique::AsyncChunked &&
                     code == CURLE_OPERATION_TIMEDOUT && !transfer.stalled(code) &&
                     sink.writeError.isEmpty();
    const bool refused =
        sink.rejectedStatus || (code == CURLE_OK && status > 0 && !isSuccess(status));
    if (refused)
        out.sourceFault = isSourceStatus(status);
    else if (!sink.writeError.isEmpty())
        out.sourceFault = c.partial.sourceAtFault();
    else if (code != CURLE_OK)
        out.sourceFault = transfer.stalled(code) || detail::Transfer::connectionFailed(code);
    else
        out.sourceFault = status == 0;
    return out;
}

struct SourceOutcome
{
    TransferResult result;
    bool sourceFault = false;
};

// Everything one source can do: requests until the file is complete and verified, with the
// continuations of AsyncChunked and one new start from zero when the partial proves wrong.
SourceOutcome runSource(const AttemptContext &c)
{
    bool continuing = false;
    bool restarted = false;
    for (;;) {
        Attempt last = attempt(c, continuing);
        if (last.restart && !restarted) {
            // 416, or a part of another version: the partial is worthless, ask for all of it.
            restarted = true;
            c.partial.forgetResumable();
            c.progress.received.store(0);
            c.growth = Growth(0);
            continuing = false;
            continue;
        }
        if (last.limitEnded) {
            // A request that its limit ended while the file still grew goes on from what
            // is on disk, as the same download.
            if (!c.growth.within(c.request.limits.asyncDataWait)) {
                last.result.error = QStringLiteral("Operation timed out: no new data for %1 ms")
                                        .arg(c.request.limits.asyncDataWait.count());
                return SourceOutcome{last.result, true};
            }
            if (const qint64 offset = c.partial.pause(); offset > 0) {
                c.progress.received.store(offset);
                c.events.continued(offset);
                continuing = true;
                continue;
            }
            return SourceOutcome{last.result, false};
        }
        if (last.result.status != TransferStatus::Completed)
            return SourceOutcome{last.result, last.sourceFault};

        // The destination is replaced only here, after a complete and verified body.
        const bool assembled = c.partial.continuesEarlierBytes();
        last.result.error = c.partial.commit();
        if (last.result.error.isEmpty())
            return SourceOutcome{last.result, false};
        last.result.status = TransferStatus::Failed;
        if (c.partial.mismatched() && assembled && !restarted) {
            // Bytes of an earlier answer, or of another source, that do not make the
            // release's file: once more, all of it from here.
            restarted = true;
            c.partial.forgetResumable();
            c.progress.received.store(0);
            c.growth = Growth(0);
            continuing = false;
            continue;
        }
        return SourceOutcome{last.result, c.partial.mismatched()};
    }
}

TransferResult runDownload(const DownloadRequest &request, PartialDownload &partial,
                           Progress &progress, const Events &events, const std::atomic<bool> &stop)
{
    std::optional<DefaultTimeoutScope> scope;
    if (request.technique == Technique::BlockingRetrieve)
        scope.emplace(request.limits.blockingDefault);

    // The bytes an earlier attempt left are checked against their note before any of them
    // is continued.
    if (const QString why = partial.confirmResumable(); !why.isEmpty())
        events.restarted(why);
    progress.received.store(partial.offset());

    const QList<SourceCandidate> sources = request.candidates();
    QList<SourceFailure> failures;
    TransferResult result;
    for (int i = 0; i < sources.size(); ++i) {
        const SourceCandidate &source = sources[i];
        const bool lastSource = i + 1 == sources.size();
        progress.source.store(i);
        partial.setSource(source.url);
        Growth growth(partial.offset());
        const auto started = Growth::Clock::now();
        const AttemptContext context{request,  source.url, lastSource, partial,
                                     progress, growth,     events,     stop};
        const SourceOutcome outcome = runSource(context);
        result = outcome.result;
        result.source = source.label;
        result.url = source.url;
        if (result.status == TransferStatus::Completed) {
            const std::chrono::duration<double> seconds = Growth::Clock::now() - started;
            source_speeds::record(source.label, growth.moved, seconds.count());
            break;
        }
        if (!outcome.sourceFault || stop.load())
            break;
        source_speeds::recordFailure(source.label);
        failures.append(SourceFailure{source.label, result.error});
        if (lastSource)
            break;
        // What arrived stays for the next source when it can be continued.
        progress.received.store(partial.pause());
        progress.source.store(i + 1);
        events.sourceFailed(source.label, result.error, sources[i + 1].label);
    }
    if (result.status != TransferStatus::Completed)
        partial.keepForResume();
    result.bytes = partial.bytes();
    result.sourceFailures = failures;
    return result;
}

QStringList urlsOf(const QList<SourceCandidate> &sources)
{
    QStringList urls;
    for (const SourceCandidate &source : sources)
        urls << source.url;
    return urls;
}

} // namespace

QList<SourceCandidate> DownloadRequest::candidates() const
{
    if (!sources.isEmpty())
        return sources;
    return {SourceCandidate{QUrl(url).host(), url, false}};
}

QString fileNameProblem(const QString &name)
{
    if (name.isEmpty())
        return QStringLiteral("the file name is empty");
    if (name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')))
        return QStringLiteral("\"%1\" contains a path separator").arg(name);
    if (name.contains(QLatin1Char(':')))
        return QStringLiteral("\"%1\" contains a colon").arg(name);
    for (const uint c : name.toUcs4()) {
        if (c < 0x20 || c == 0x7f)
            return QStringLiteral("the file name contains a control character");
        // Bidirectional controls and zero-width characters make a name show as another:
        // "Setup\u202Egpj.exe" reads as "Setupexe.jpg".
        if (QChar::category(c) == QChar::Other_Format)
            return QStringLiteral("the file name contains an invisible formatting character "
                                  "(U+%1)")
                .arg(QString::number(c, 16).toUpper().rightJustified(4, QLatin1Char('0')));
    }
    if (name == QLatin1String(".") || name == QLatin1String(".."))
        return QStringLiteral("\"%1\" names a folder, not a file").arg(name);
    if (name.endsWith(QLatin1Char('.')) || name.endsWith(QLatin1Char(' ')))
        return QStringLiteral("\"%1\" ends with a dot or a blank").arg(name);
    if (isReservedDeviceName(name))
        return QStringLiteral("\"%1\" is a reserved device name").arg(name);
    return QString();
}

struct DownloadJob::Shared
{
    Progress progress;
};

DownloadJob::DownloadJob(const DownloadRequest &request, QObject *parent)
    : QObject(parent), m_request(request), m_shared(std::make_shared<Shared>())
{
    qRegisterMetaType<korvane::net::TransferResult>();
}

DownloadJob::~DownloadJob()
{
    delete m_work; // stops the transfer and waits for it
    if (!m_claimedPath.isEmpty())
        claimedDestinations().remove(m_claimedPath);
}

bool DownloadJob::isRunning() const
{
    return m_running;
}

DownloadProgress DownloadJob::progress() const
{
    const Progress &p = m_shared->progress;
    return DownloadProgress{p.received.load(), p.total.load(),
                            m_candidates.value(p.source.load()).label};
}

void DownloadJob::cancel()
{
    if (m_work)
        m_work->requestStop();
}

void DownloadJob::fail(const QString &error)
{
    QMetaObject::invokeMethod(
        this,
        [this, error] {
            m_running = false;
            emit finished(failed(error));
        },
        Qt::QueuedConnection);
}

qint64 DownloadJob::start()
{
    Q_ASSERT(!m_started);
    m_started = true;
    m_running = true;
    const DownloadRequest &r = m_request;
    if (const QString problem = fileNameProblem(r.fileName); !problem.isEmpty()) {
        fail(QStringLiteral("not a plain file name: %1").arg(problem));
        return 0;
    }
    if (!isUsableFolder(r.folder)) {
        fail(QStringLiteral("download folder does not exist: %1")
                 .arg(QDir::toNativeSeparators(r.folder)));
        return 0;
    }
    if (const int length = PartFile::nameLength(r.fileName), most = PartFile::nameLimit(r.folder);
        length > most) {
        fail(QStringLiteral("the file name is too long for this disk: %1 %3, at most %2")
                 .arg(length)
                 .arg(most)
                 .arg(QLatin1String(kNameUnits)));
        return 0;
    }
    const QString destination = QFileInfo(QDir(r.folder).filePath(r.fileName)).absoluteFilePath();
    // One download of a file at a time, in this process and in any other: the lock beside
    // the partial goes with the process, however it ends.
    auto lock = std::make_unique<FileLock>();
    QString lockError;
    const FileLock::Result locked =
        claimedDestinations().contains(destination)
            ? FileLock::Result::Held
            : lock->tryLock(PartialDownload::lockPathFor(r.folder, r.fileName), &lockError);
    if (locked == FileLock::Result::Held) {
        fail(QStringLiteral("%1 is being downloaded already")
                 .arg(QDir::toNativeSeparators(destination)));
        return 0;
    }
    if (locked == FileLock::Result::Failed) {
        fail(QStringLiteral("cannot write %1: %2")
                 .arg(QDir::toNativeSeparators(destination), lockError));
        return 0;
    }
    removeStalePartials(r.folder);

    m_candidates = r.candidates();
    // A large file for PooledRetrieve comes in parts over several connections; anything else
    // over one.
    std::shared_ptr<PartialDownload> partial;
    std::shared_ptr<SegmentedPartial> parts;
    qint64 offset = 0;
    if (detail::goesSegmented(r)) {
        parts = std::make_shared<SegmentedPartial>(r.folder, r.fileName, urlsOf(m_candidates),
                                                   r.expected);
        offset = parts->findResumable();
    } else {
        partial = std::make_shared<PartialDownload>(r.folder, r.fileName, urlsOf(m_candidates),
                                                    r.expected, writesOf(r.technique));
        offset = partial->findResumable();
    }
    if (r.expected.size >= 0) {
        const QString problem = freeSpaceProblem(r.folder, r.expected.size - offset);
        if (!problem.isEmpty()) {
            fail(problem);
            return 0;
        }
    }
    claimedDestinations().insert(destination);
    m_claimedPath = destination;
    m_lock = std::move(lock);
    m_shared->progress.received.store(offset);
    m_shared->progress.total.store(partial ? partial->expectedTotal() : parts->size());

    // The transfer thread's news, handed on from this object's thread. The job outlives
    // the work: its destructor waits for it.
    Events events;
    events.continued = [this](qint64 bytes) {
        QMetaObject::invokeMethod(
            this, [this, bytes] { emit continued(bytes); }, Qt::QueuedConnection);
    };
    events.sourceFailed = [this](const QString &label, const QString &reason, const QString &next) {
        QMetaObject::invokeMethod(
            this, [this, label, reason, next] { emit sourceFailed(label, reason, next); },
            Qt::QueuedConnection);
    };
    events.restarted = [this](const QString &reason) {
        QMetaObject::invokeMethod(
            this, [this, reason] { emit restartedFromZero(reason); }, Qt::QueuedConnection);
    };
    events.waitExpired = [this] {
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (m_running && !m_waitExpired) {
                    m_waitExpired = true;
                    emit waitExpired();
                }
            },
            Qt::QueuedConnection);
    };

    m_work = new BackgroundWork(this);
    const DownloadRequest request = r;
    const std::shared_ptr<Shared> shared = m_shared;
    m_work->run<TransferResult>(
        [request, partial, parts, shared, events](const std::atomic<bool> &stop) {
            if (parts)
                return detail::runSegmented(request, *parts, shared->progress, events, stop);
            return runDownload(request, *partial, shared->progress, events, stop);
        },
        [this](TransferResult result) {
            m_running = false;
            claimedDestinations().remove(m_claimedPath);
            m_claimedPath.clear();
            m_lock.reset();
            emit finished(result);
        });
    return offset;
}

} // namespace korvane::net
