#include "app/net/segmented_retrieval.h"

#include "app/net/download_events.h"
#include "app/net/download_sources.h"
#include "app/net/partial_support.h"
#include "app/net/segmented_partial.h"
#include "app/net/transfer.h"

#include <QFileInfo>
#include <QHash>
#include <QUrl>

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace korvane::net::detail {
namespace {

// As many as the download managers teachers use open by default, and the most a host sees
// of this program at once.
constexpr int kMostConnections = 8;
constexpr long kReadBytes = 128 * 1024;
// What arrives is gathered into large writes, but never held longer than a moment: the note
// can vouch only for bytes on the disk.
constexpr int kGatherBytes = 256 * 1024;
constexpr std::chrono::milliseconds kGatherAtMost{250};
// Connections that end without a byte, one after another, before the source counts as failed.
constexpr int kMostFailuresInARow = 3;
// After a connection that brought nothing, a breath before the next one.
constexpr std::chrono::milliseconds kRetryPause{250};
// Splits stop at parts of a file's size / this: the note keeps every span.
constexpr qint64 kMostSpans = 256;
// What a connection has to have received for before its pace tells anything.
constexpr std::chrono::milliseconds kPaceAfter{100};
constexpr long kTickMs = 100;

using Clock = std::chrono::steady_clock;

QString hostOf(const QString &url)
{
    const QUrl address(url);
    const int port = address.port(address.scheme() == QLatin1String("https") ? 443 : 80);
    return address.host().toLower() + QLatin1Char(':') + QString::number(port);
}

// The connections of every download of this process to each host: at most kMostConnections.
// A download that has none yet comes before the additional ones of others.
class HostConnections
{
public:
    static HostConnections &instance()
    {
        static HostConnections hosts;
        return hosts;
    }

    bool take(const QString &host, bool first, bool *queued)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        Host &h = m_hosts[host];
        if (h.open < kMostConnections && (first || h.queued == 0)) {
            ++h.open;
            if (*queued) {
                --h.queued;
                *queued = false;
            }
            return true;
        }
        if (first && !*queued) {
            ++h.queued;
            *queued = true;
        }
        return false;
    }

    void give(const QString &host)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        --m_hosts[host].open;
    }

    void leaveQueue(const QString &host, bool *queued)
    {
        if (!*queued)
            return;
        std::lock_guard<std::mutex> lock(m_mutex);
        --m_hosts[host].queued;
        *queued = false;
    }

private:
    struct Host
    {
        int open = 0;
        int queued = 0;
    };
    std::mutex m_mutex;
    QHash<QString, Host> m_hosts;
};

struct CurlMultiDeleter
{
    void operator()(CURLM *multi) const { curl_multi_cleanup(multi); }
};

class Retrieval;

// Why a connection's answer was not taken.
enum class Verdict {
    None,
    Refused,     // an error status
    NotTheFile,  // a web page, or a size other than the release's
    Overran,     // more than the answer or the release announced
    Changed,     // another version of the file, or a part not asked for
    HomeTrouble, // the file cannot be written, or there is no room for it
};

struct Connection
{
    Retrieval *owner = nullptr;
    std::unique_ptr<Transfer> transfer;
    int span = -1;        // the span it extends; -1 until the file is begun
    qint64 asked = 0;     // the first byte asked for
    qint64 askedEnd = 0;  // one past the last
    qint64 answerEnd = 0; // one past the last byte the answer brings
    qint64 position = 0;  // the next byte: what is on the disk and gathered
    QByteArray gathered;  // written in large pieces
    Clock::time_point gatheredSince;
    qint64 delivered = 0; // bytes it brought
    Clock::time_point firstByte;
    Clock::time_point lastByte = Clock::now();
    bool accepted = false;
    bool reachedLimit = false; // another connection has the rest: ended on purpose
    bool abandoned = false;    // the file started over without it
    Verdict verdict = Verdict::None;
    QString error;
};

// One source's part of the retrieval ended so.
enum class End { Running, Completed, SourceFault, Failed, Cancelled };

class Retrieval
{
public:
    Retrieval(const DownloadRequest &request, SegmentedPartial &partial, Progress &progress,
              const Events &events, const std::atomic<bool> &stop)
        : m_partial(partial), m_progress(progress), m_events(events), m_stop(stop),
          m_size(partial.size()), m_wait(request.limits.pooledWait),
          m_splitWorth(request.limits.pooledSplitWorth),
          m_floor(std::max<qint64>(std::max<qint64>(request.limits.pooledSplitFrom / 16, 1),
                                   partial.size() / kMostSpans))
    {
        m_multi.reset(curl_multi_init());
        if (m_multi) {
            // Each part on a connection of its own: HTTP/2 would carry them all on one, which
            // the host caps as one.
            curl_multi_setopt(m_multi.get(), CURLMOPT_PIPELINING, long(CURLPIPE_NOTHING));
            curl_multi_setopt(m_multi.get(), CURLMOPT_MAX_HOST_CONNECTIONS, long(kMostConnections));
        }
    }

    ~Retrieval()
    {
        stopAll();
        HostConnections::instance().leaveQueue(m_host, &m_queued);
    }

    struct Outcome
    {
        End end = End::Failed;
        QString error;
        long status = 0;
        QString proxy;
        qint64 moved = 0; // bytes this source delivered
    };

    Outcome runSource(const SourceCandidate &source, bool lastSource)
    {
        HostConnections::instance().leaveQueue(m_host, &m_queued);
        m_url = source.url;
        m_host = hostOf(source.url);
        m_lastSource = lastSource;
        m_end = End::Running;
        m_error.clear();
        m_status = 0;
        m_moved = 0;
        m_restarted = false;
        m_assembled = m_partial.onDisk() > 0;
        // Another address may name the same file by another validator; with the release's
        // size and digest the whole-file check decides instead.
        const bool foreign =
            m_partial.expected().verifiable() &&
            (m_partial.storedUrl() != m_url || m_partial.storedValidator().isEmpty());
        m_firstValidator = foreign ? QByteArray() : m_partial.storedValidator();
        beginRound();
        planSpans();
        if (!m_multi)
            finishSource(End::Failed, QStringLiteral("cannot start a transfer"));

        while (m_end == End::Running) {
            if (m_stop.load()) {
                stopAll();
                finishSource(End::Cancelled, QStringLiteral("transfer stopped"));
                break;
            }
            if (m_connections.empty() && complete()) {
                commit();
                continue;
            }
            schedule();
            if (m_end != End::Running)
                break;
            int running = 0;
            const CURLMcode state = curl_multi_perform(m_multi.get(), &running);
            if (state != CURLM_OK) {
                stopAll();
                finishSource(End::Failed, QString::fromLatin1(curl_multi_strerror(state)));
                break;
            }
            int left = 0;
            while (CURLMsg *message = curl_multi_info_read(m_multi.get(), &left)) {
                if (message->msg != CURLMSG_DONE)
                    continue;
                Connection *c = nullptr;
                curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &c);
                finish(c, message->data.result);
            }
            dropAbandoned();
            if (m_end != End::Running)
                break;
            if (!m_restartWhy.isEmpty()) {
                restartFromZero();
                continue;
            }
            watchPauses();
            if (m_end == End::Running && !m_connections.empty())
                curl_multi_poll(m_multi.get(), nullptr, 0, int(kTickMs), nullptr);
            else if (m_end == End::Running)
                waitATick();
        }
        stopAll();
        HostConnections::instance().leaveQueue(m_host, &m_queued);
        return Outcome{m_end, m_error, m_status, m_proxy, m_moved};
    }

    // Called by curl with a piece of a connection's body.
    size_t body(Connection &c, const char *data, size_t length)
    {
        if (c.abandoned)
            return 0;
        if (!c.accepted) {
            if (!accept(c, data, qint64(length)))
                return 0;
            c.accepted = true;
        }
        const qint64 limit = m_limits[size_t(c.span)];
        const qint64 end = std::min(limit, c.answerEnd);
        const qint64 take = std::clamp<qint64>(end - c.position, 0, qint64(length));
        if (take > 0) {
            const Clock::time_point now = Clock::now();
            if (c.gathered.isEmpty())
                c.gatheredSince = now;
            if (c.delivered == 0)
                c.firstByte = now;
            c.gathered.append(data, int(take));
            c.position += take;
            c.delivered += take;
            m_received += take;
            m_moved += take;
            m_progress.received.store(m_received, std::memory_order_relaxed);
            c.lastByte = m_lastByte = now;
            m_reported = false;
            if ((c.gathered.size() >= kGatherBytes || now - c.gatheredSince >= kGatherAtMost) &&
                !flush(c))
                return 0;
        }
        const bool cutBySplit = c.position == limit && limit < c.answerEnd;
        if (take < qint64(length) && !cutBySplit) {
            c.verdict = Verdict::Overran;
            c.error =
                c.answerEnd == m_size
                    ? QStringLiteral("more data than announced: the file has %1 bytes").arg(m_size)
                    : QStringLiteral("more data than the part asked for");
            return 0;
        }
        if (cutBySplit) {
            c.reachedLimit = true;
            return 0;
        }
        return length;
    }

private:
    bool verifiable() const { return m_partial.expected().verifiable(); }
    // The bytes on the disk can be continued: a validator or the release's digest vouches
    // that parts of different answers make one file.
    bool continuable() const { return !m_partial.storedValidator().isEmpty() || verifiable(); }
    bool parallel() const
    {
        return m_answered && m_rangesOk && (!m_validator.isEmpty() || verifiable());
    }

    void finishSource(End end, const QString &error)
    {
        if (m_end != End::Running)
            return;
        m_end = end;
        m_error = error;
    }

    void beginRound()
    {
        m_answered = false;
        m_rangesOk = false;
        m_validator.clear();
        m_failuresInARow = 0;
        m_cap = kMostConnections;
        m_retryAfter = Clock::time_point();
        m_lastByte = Clock::now();
        m_reported = false;
        m_restartWhy.clear();
        m_received = m_partial.onDisk();
        m_progress.received.store(m_received);
    }

    // The limit of every span is where the next one begins; the first begins at zero.
    void planSpans()
    {
        const std::vector<SegmentedPartial::Span> &spans = m_partial.spans();
        m_limits.assign(spans.size(), m_size);
        m_writers.assign(spans.size(), nullptr);
        std::vector<size_t> order(spans.size());
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = i;
        std::sort(order.begin(), order.end(),
                  [&](size_t a, size_t b) { return spans[a].from < spans[b].from; });
        for (size_t k = 0; k + 1 < order.size(); ++k)
            m_limits[order[k]] = spans[order[k + 1]].from;
        if (!order.empty() && spans[order.front()].from > 0) {
            const qint64 firstFrom = spans[order.front()].from;
            m_partial.addSpan(0);
            m_limits.push_back(firstFrom);
            m_writers.push_back(nullptr);
        }
    }

    bool complete() const
    {
        const std::vector<SegmentedPartial::Span> &spans = m_partial.spans();
        if (spans.empty())
            return false;
        for (size_t i = 0; i < spans.size(); ++i) {
            if (spans[i].to < m_limits[i])
                return false;
        }
        return true;
    }

    struct Work
    {
        int span = -1; // -1: the whole file, not begun yet
        qint64 from = 0;
        qint64 to = 0;
        int split = -1; // the running span it takes half of
    };

    // What a new connection would ask for: a part nobody asks for (the largest), else half of
    // what the connection with the most left still has to bring.
    std::optional<Work> findWork() const
    {
        const std::vector<SegmentedPartial::Span> &spans = m_partial.spans();
        if (spans.empty())
            return Work{-1, 0, m_size, -1};
        int best = -1;
        qint64 most = 0;
        for (size_t i = 0; i < spans.size(); ++i) {
            const qint64 missing = m_limits[i] - spans[i].to;
            if (!m_writers[i] && missing > most) {
                best = int(i);
                most = missing;
            }
        }
        if (best >= 0)
            return Work{best, spans[size_t(best)].to, m_limits[size_t(best)], -1};
        if (!parallel())
            return std::nullopt;
        int busiest = -1;
        qint64 left = 0;
        for (size_t i = 0; i < spans.size(); ++i) {
            if (!m_writers[i])
                continue;
            const qint64 rest = m_limits[i] - m_writers[i]->position;
            if (rest > left) {
                busiest = int(i);
                left = rest;
            }
        }
        if (busiest < 0 || left < 2 * m_floor || !worthSplitting(*m_writers[size_t(busiest)], left))
            return std::nullopt;
        const qint64 mid = m_writers[size_t(busiest)]->position + left / 2;
        return Work{-1, mid, m_limits[size_t(busiest)], busiest};
    }

    // Whether a connection with left bytes still to bring would take long enough at its own
    // pace for half of them to come sooner over a new one.
    bool worthSplitting(const Connection &c, qint64 left) const
    {
        if (m_splitWorth.count() <= 0)
            return true;
        if (c.delivered == 0)
            return false;
        const Clock::duration receiving = Clock::now() - c.firstByte;
        if (receiving < kPaceAfter)
            return false;
        const double seconds = std::chrono::duration<double>(receiving).count();
        const double bytesPerSecond = double(c.delivered) / seconds;
        return double(left) / bytesPerSecond >= std::chrono::duration<double>(m_splitWorth).count();
    }

    void schedule()
    {
        const Clock::time_point now = Clock::now();
        while (m_end == End::Running) {
            const bool first = m_connections.empty();
            if (!first && (!parallel() || int(m_connections.size()) >= m_cap))
                return;
            if (now < m_retryAfter)
                return;
            std::optional<Work> work = findWork();
            if (!work)
                return;
            if (!HostConnections::instance().take(m_host, first, &m_queued))
                return;
            if (work->split >= 0) {
                // The running connection stops where the new one begins.
                work->span = m_partial.addSpan(work->from);
                m_limits.push_back(work->to);
                m_writers.push_back(nullptr);
                m_limits[size_t(work->split)] = work->from;
            }
            if (!start(*work)) {
                HostConnections::instance().give(m_host);
                finishSource(End::Failed, QStringLiteral("cannot start a transfer"));
                return;
            }
        }
    }

    static size_t onBody(char *data, size_t size, size_t count, void *context)
    {
        auto *c = static_cast<Connection *>(context);
        return c->owner->body(*c, data, size * count);
    }

    bool start(const Work &work)
    {
        auto c = std::make_unique<Connection>();
        c->owner = this;
        // Always the source's own address: a redirect there may lead to an address that is
        // signed for a few minutes only.
        c->transfer = std::make_unique<Transfer>(m_url);
        if (!c->transfer->isValid())
            return false;
        c->span = work.span;
        c->asked = work.from;
        c->askedEnd = work.to;
        c->position = work.from;
        c->lastByte = Clock::now();
        QList<QPair<QByteArray, QByteArray>> fields{
            {"Range",
             "bytes=" + QByteArray::number(work.from) + '-' + QByteArray::number(work.to - 1)}};
        const QByteArray validator = m_answered ? m_validator : m_firstValidator;
        if (!validator.isEmpty())
            fields.append({"If-Range", validator});
        c->transfer->setRequestHeaders(fields);
        CURL *h = c->transfer->handle();
        curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &Retrieval::onBody);
        curl_easy_setopt(h, CURLOPT_WRITEDATA, c.get());
        curl_easy_setopt(h, CURLOPT_PRIVATE, c.get());
        curl_easy_setopt(h, CURLOPT_BUFFERSIZE, kReadBytes);
        if (curl_multi_add_handle(m_multi.get(), h) != CURLM_OK)
            return false;
        if (c->span >= 0)
            m_writers[size_t(c->span)] = c.get();
        m_connections.push_back(std::move(c));
        return true;
    }

    // The first bytes of an answer (or its end, when it has no body): whether it is a part of
    // the file that was asked for.
    bool accept(Connection &c, const char *data, qint64 length)
    {
        Transfer &t = *c.transfer;
        const long status = t.responseCode();
        m_status = status;
        if (!isSuccess(status)) {
            c.verdict = Verdict::Refused;
            c.error = t.describeStatus(status);
            return false;
        }
        const QByteArray etag = t.header("etag");
        const QByteArray lastModified = t.header("last-modified");
        const QByteArray type = t.header("content-type");
        if (m_partial.binary() &&
            (isTextType(type) || (status != 206 && looksLikeWebPage(data, length)))) {
            c.verdict = Verdict::NotTheFile;
            c.error = QStringLiteral("the answer is a web page, not the file");
            if (!type.isEmpty())
                c.error += QStringLiteral(" (Content-Type: %1)").arg(QString::fromLatin1(type));
            return false;
        }
        if (status == 206)
            return acceptPart(c, etag, lastModified);
        // Anything else is the whole file from its first byte: whatever is on the disk or
        // still on its way is of no use now.
        bool known = false;
        const qint64 announced = t.header("content-length").toLongLong(&known);
        if (known && announced != m_size)
            return notTheRelease(c, announced);
        for (const auto &other : m_connections) {
            if (other.get() != &c)
                other->abandoned = true;
        }
        if (!beginFile(c))
            return false;
        c.asked = 0;
        c.askedEnd = m_size;
        c.position = 0;
        c.answerEnd = m_size;
        m_received = 0;
        m_progress.received.store(0);
        m_assembled = false;
        const QByteArray ranges = t.header("accept-ranges").toLower();
        return answered(c, etag, lastModified, ranges.contains("bytes"));
    }

    bool acceptPart(Connection &c, const QByteArray &etag, const QByteArray &lastModified)
    {
        qint64 first = -1;
        qint64 last = -1;
        qint64 total = -1;
        if (!parseContentRange(c.transfer->header("content-range"), &first, &last, &total) ||
            first != c.asked || last >= c.askedEnd) {
            c.verdict = Verdict::Changed;
            c.error = QStringLiteral("the server sent a part of the file that was not asked for");
            return false;
        }
        if (total >= 0 && total != m_size)
            return notTheRelease(c, total);
        // The same file as the other parts by its own word, or If-Range would have brought
        // the whole file.
        const QByteArray expected = m_answered ? m_validator : m_firstValidator;
        const QByteArray now = expected.startsWith('"') ? etag : lastModified;
        if (!expected.isEmpty() && !now.isEmpty() && now != expected) {
            c.verdict = Verdict::Changed;
            c.error = QStringLiteral("the file changed on the server since the last attempt");
            return false;
        }
        c.answerEnd = last + 1;
        if (c.span < 0 && !beginFile(c))
            return false;
        return m_answered || answered(c, etag, lastModified, true);
    }

    bool notTheRelease(Connection &c, qint64 announced)
    {
        c.verdict = Verdict::NotTheFile;
        c.error = QStringLiteral("the answer announces %1 bytes, not the %2 bytes of the release")
                      .arg(announced)
                      .arg(m_size);
        return false;
    }

    // A new, empty partial, with the connection's span from zero.
    bool beginFile(Connection &c)
    {
        QString error;
        if (!m_partial.startFresh(&error)) {
            c.verdict = Verdict::HomeTrouble;
            c.error = error;
            return false;
        }
        m_writers.clear();
        m_limits.clear();
        c.span = m_partial.addSpan(0);
        m_limits.push_back(m_size);
        m_writers.push_back(&c);
        return true;
    }

    // The first answer of the round: what it tells of the source.
    bool answered(Connection &c, const QByteArray &etag, const QByteArray &lastModified,
                  bool ranges)
    {
        m_answered = true;
        m_rangesOk = ranges;
        m_validator = usableValidator(etag, lastModified);
        m_partial.setAnswer(m_url, etag, lastModified);
        const QString problem = freeSpaceProblem(QFileInfo(m_partial.partialPath()).absolutePath(),
                                                 m_size - m_partial.onDisk());
        if (problem.isEmpty())
            return true;
        c.verdict = Verdict::HomeTrouble;
        c.error = problem;
        return false;
    }

    bool flush(Connection &c)
    {
        if (c.gathered.isEmpty() || c.span < 0 || size_t(c.span) >= m_partial.spans().size())
            return true;
        QString error;
        const bool written =
            m_partial.write(c.span, c.gathered.constData(), c.gathered.size(), &error);
        c.gathered.clear();
        if (!written) {
            c.verdict = Verdict::HomeTrouble;
            c.error = error;
        }
        return written;
    }

    // Takes the connection out; what it gathered goes to the disk.
    std::unique_ptr<Connection> release(Connection *c)
    {
        curl_multi_remove_handle(m_multi.get(), c->transfer->handle());
        HostConnections::instance().give(m_host);
        if (!c->abandoned && c->verdict != Verdict::HomeTrouble)
            flush(*c);
        if (c->span >= 0 && size_t(c->span) < m_writers.size() && m_writers[size_t(c->span)] == c)
            m_writers[size_t(c->span)] = nullptr;
        m_proxy = c->transfer->proxy();
        const auto found = std::find_if(m_connections.begin(), m_connections.end(),
                                        [c](const auto &owned) { return owned.get() == c; });
        std::unique_ptr<Connection> owned = std::move(*found);
        m_connections.erase(found);
        return owned;
    }

    void stopAll()
    {
        while (!m_connections.empty())
            release(m_connections.back().get());
    }

    void dropAbandoned()
    {
        for (size_t i = m_connections.size(); i-- > 0;) {
            if (m_connections[i]->abandoned)
                release(m_connections[i].get());
        }
    }

    void finish(Connection *c, CURLcode code)
    {
        const std::unique_ptr<Connection> owned = release(c);
        if (c->abandoned)
            return;
        if (code == CURLE_OK && !c->accepted && c->verdict == Verdict::None) {
            // An answer without a body.
            if (accept(*c, nullptr, 0))
                c->accepted = true;
        }
        switch (c->verdict) {
        case Verdict::HomeTrouble:
            finishSource(End::Failed, c->error);
            return;
        case Verdict::NotTheFile:
            finishSource(End::SourceFault, c->error);
            return;
        case Verdict::Overran:
            // Nothing this source sent can be trusted.
            stopAll();
            m_partial.discard();
            planSpans();
            finishSource(End::SourceFault, c->error);
            return;
        case Verdict::Changed:
            restartWanted(c->error);
            return;
        case Verdict::Refused:
            refused(*c);
            return;
        case Verdict::None:
            break;
        }
        if (c->reachedLimit || (code == CURLE_OK && c->position >= c->answerEnd)) {
            if (c->delivered > 0)
                m_failuresInARow = 0;
            else
                failedAgain(*c, QStringLiteral("the answer brought no byte"));
            return;
        }
        const QString reason =
            code == CURLE_OK ? QStringLiteral("size mismatch: expected %1 bytes, got %2 bytes")
                                   .arg(c->answerEnd)
                                   .arg(c->position)
                             : c->transfer->describeFailure(code);
        if (!m_answered) {
            // The source's first answer did not come: as with one connection.
            finishSource(code == CURLE_OK || Transfer::connectionFailed(code) ? End::SourceFault
                                                                              : End::Failed,
                         reason);
            return;
        }
        broke(*c, reason);
    }

    void refused(const Connection &c)
    {
        if (m_status == 416 && (m_answered || m_partial.onDisk() > 0)) {
            // The part lies past the end of what the server has now.
            restartWanted(QStringLiteral("the file changed on the server since the last "
                                         "attempt"));
            return;
        }
        if (!m_answered) {
            finishSource(isSourceStatus(m_status) ? End::SourceFault : End::Failed, c.error);
            return;
        }
        // The source took the file's first part: a refusal of another is its limit on
        // connections, or a passing trouble.
        broke(c, c.error);
    }

    // A connection ended before its part was complete.
    void broke(const Connection &c, const QString &reason)
    {
        if (!m_rangesOk || !continuable()) {
            // Nothing but the whole file comes from here: another source may continue it.
            if (!continuable()) {
                stopAll();
                m_partial.discard();
                planSpans();
            }
            finishSource(End::SourceFault, reason);
            return;
        }
        if (c.delivered > 0) {
            m_failuresInARow = 0;
            return;
        }
        failedAgain(c, reason);
    }

    void failedAgain(const Connection &, const QString &reason)
    {
        // Fewer at once: a host may refuse connections beyond its own limit.
        m_cap = std::max(1, int(m_connections.size()));
        m_retryAfter = Clock::now() + kRetryPause;
        if (++m_failuresInARow >= kMostFailuresInARow)
            finishSource(End::SourceFault, reason);
    }

    void restartWanted(const QString &why)
    {
        if (m_restarted) {
            finishSource(End::SourceFault, why);
            return;
        }
        m_restartWhy = why;
    }

    // Another version of the file: once more, all of it from here.
    void restartFromZero()
    {
        stopAll();
        m_partial.discard();
        m_limits.clear();
        m_writers.clear();
        m_restarted = true;
        m_assembled = false;
        m_firstValidator.clear();
        beginRound();
    }

    void commit()
    {
        const QString error = m_partial.commit();
        if (error.isEmpty()) {
            finishSource(End::Completed, QString());
            return;
        }
        if (m_partial.mismatched() && m_assembled && !m_restarted) {
            // Bytes of an earlier answer, or of another source, that do not make the
            // release's file.
            restartFromZero();
            return;
        }
        planSpans();
        finishSource(m_partial.mismatched() ? End::SourceFault : End::Failed, error);
    }

    // No byte for the data wait from any connection: the source has failed, or, at the last
    // one, the time-out is reported and the retrieval waits on, asking afresh for every part
    // that fell silent. A connection silent for a quarter of the wait while the others
    // receive is stuck: its part goes to a new one.
    void watchPauses()
    {
        const Clock::time_point now = Clock::now();
        for (const auto &c : m_connections) {
            if (!c->gathered.isEmpty() && now - c->gatheredSince >= kGatherAtMost && !flush(*c)) {
                const QString error = c->error;
                stopAll();
                finishSource(End::Failed, error);
                return;
            }
        }
        const bool pause = now - m_lastByte >= m_wait;
        if (pause && !m_lastSource) {
            stopAll();
            finishSource(
                End::SourceFault,
                QStringLiteral("Operation timed out: no data for %1 ms").arg(m_wait.count()));
            return;
        }
        if (pause && !m_reported) {
            m_reported = true;
            m_events.waitExpired();
        }
        if (!m_answered || !m_rangesOk || !continuable())
            return;
        const Millis stuck = m_wait / 4;
        for (size_t i = m_connections.size(); i-- > 0;) {
            Connection *c = m_connections[i].get();
            const bool silentLong = now - c->lastByte >= (pause ? m_wait : stuck);
            const bool othersReceive = m_lastByte - c->lastByte >= stuck;
            if (silentLong && (pause || othersReceive))
                release(c); // its part is free for a new connection
        }
    }

    void waitATick()
    {
        // Nothing to drive: waiting for a connection to the host, or a pause before a retry.
        std::this_thread::sleep_for(std::chrono::milliseconds(kTickMs / 2));
    }

    SegmentedPartial &m_partial;
    Progress &m_progress;
    const Events &m_events;
    const std::atomic<bool> &m_stop;
    const qint64 m_size;
    const Millis m_wait;
    const Millis m_splitWorth;
    const qint64 m_floor;
    std::unique_ptr<CURLM, CurlMultiDeleter> m_multi;

    std::vector<std::unique_ptr<Connection>> m_connections;
    std::vector<qint64> m_limits;        // per span: where its bytes end
    std::vector<Connection *> m_writers; // per span: the connection that extends it

    QString m_url;
    QString m_host;
    bool m_lastSource = false;
    bool m_queued = false;
    End m_end = End::Running;
    QString m_error;
    long m_status = 0;
    QString m_proxy;
    qint64 m_moved = 0;
    bool m_restarted = false;
    bool m_assembled = false;    // bytes of an earlier attempt or source are part of the file
    QByteArray m_firstValidator; // sent with the round's first request
    QString m_restartWhy;

    // The round: requests under one version of the file.
    bool m_answered = false;
    bool m_rangesOk = false;
    QByteArray m_validator;
    int m_failuresInARow = 0;
    int m_cap = kMostConnections;
    Clock::time_point m_retryAfter;
    Clock::time_point m_lastByte;
    bool m_reported = false;
    qint64 m_received = 0;
};

} // namespace

bool goesSegmented(const DownloadRequest &request)
{
    return request.technique == Technique::PooledRetrieve && request.expected.size > 0 &&
           request.expected.size >= request.limits.pooledSplitFrom;
}

TransferResult runSegmented(const DownloadRequest &request, SegmentedPartial &partial,
                            Progress &progress, const Events &events, const std::atomic<bool> &stop)
{
    // The bytes an earlier attempt left are checked against their note before any of them
    // is continued.
    if (const QString why = partial.confirmResumable(); !why.isEmpty())
        events.restarted(why);
    progress.received.store(partial.onDisk());
    progress.total.store(partial.size());

    Retrieval retrieval(request, partial, progress, events, stop);
    const QList<SourceCandidate> sources = request.candidates();
    QList<SourceFailure> failures;
    TransferResult result;
    bool continuable = true;
    for (int i = 0; i < sources.size(); ++i) {
        const SourceCandidate &source = sources[i];
        const bool lastSource = i + 1 == sources.size();
        progress.source.store(i);
        const auto started = Clock::now();
        const Retrieval::Outcome outcome = retrieval.runSource(source, lastSource);
        result = TransferResult();
        result.httpStatus = outcome.status;
        result.error = outcome.error;
        result.proxy = outcome.proxy;
        result.source = source.label;
        result.url = source.url;
        if (outcome.end == End::Completed) {
            result.status = TransferStatus::Completed;
            const std::chrono::duration<double> seconds = Clock::now() - started;
            source_speeds::record(source.label, outcome.moved, seconds.count());
            break;
        }
        result.status =
            outcome.end == End::Cancelled ? TransferStatus::Cancelled : TransferStatus::Failed;
        if (outcome.end != End::SourceFault || stop.load())
            break;
        source_speeds::recordFailure(source.label);
        failures.append(SourceFailure{source.label, result.error});
        if (lastSource)
            break;
        progress.received.store(partial.onDisk());
        progress.source.store(i + 1);
        events.sourceFailed(source.label, result.error, sources[i + 1].label);
    }
    continuable = !partial.storedValidator().isEmpty() || partial.expected().verifiable();
    if (result.status != TransferStatus::Completed)
        partial.keepForResume(continuable);
    result.bytes = result.status == TransferStatus::Completed ? partial.size() : partial.onDisk();
    result.sourceFailures = failures;
    return result;
}

} // namespace korvane::net::detail
