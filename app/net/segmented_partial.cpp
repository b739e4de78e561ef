/*
 * Writes one download made of several spans into a single partial file, for example parts fetched
 * over several connections, each span growing from its own start. A SpanHasher thread follows the
 * writes, hashes each span back from the disk and rewrites the note with every span and its
 * digest, so a killed program can resume. The call order is: findResumable, then confirmResumable
 * (or startFresh), then setAnswer, addSpan and write, and finally commit or keepForResume.
 * m_noteMutex is shared with the digest thread's callback and guards the stored address, the
 * validators and each write of the note. commit accepts the file only when the spans cover it from
 * zero with no gap and a digest read back from the disk matches the release.
 */
#include "app/net/segmented_partial.h"

#include "app/net/partial_support.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <thread>

namespace korvane::net {
namespace {

using namespace detail;

// Size of the read buffer the digest thread uses, and the most it reads at once: 1 MiB.
constexpr qint64 kReadBytes = 1 << 20;
// A note of many spans still stays small; it is rewritten four times a second.
constexpr qint64 kMostNoteBytes = 256 * 1024;
// What a stopped download hashes itself for its note when the digest thread stayed behind.
constexpr qint64 kCatchUpBytes = 32 << 20;
// Both the longest wait of the digest thread and the shortest time between two notes, so the note
// is rewritten at most four times a second.
constexpr std::chrono::milliseconds kCheckpointEvery{250};

// fromHex skips characters that are not hex digits, so a 64-character string with any such
// character decodes to fewer than 32 bytes and is refused.
bool isDigest(const QByteArray &hex)
{
    return hex.size() == 64 && QByteArray::fromHex(hex).size() == 32;
}

} // namespace

// Hashes the spans from the disk as they grow, on a thread of its own that follows the
// writes at the lowest priority, and hands what it can vouch for to the note.
class SpanHasher
{
public:
    // A span's first bytes that a digest vouches for, as they go into the note.
    struct Noted
    {
        qint64 from = 0;
        qint64 to = 0;
        QByteArray digest; // hex, of [from, to)
    };
    using Checkpoint = std::function<void(const std::vector<Noted> &)>;

    // The thread starts at once, so m_file must outlive this object. m_thread is declared last, so
    // every other member exists before run() begins.
    SpanHasher(const PartFile &file, Checkpoint checkpoint)
        : m_file(file), m_checkpoint(std::move(checkpoint))
    {
        m_thread = std::thread([this] { run(); });
    }
    // Joins without catching up. After an earlier stop() the thread is already joined.
    ~SpanHasher() { stop(0); }
    SpanHasher(const SpanHasher &) = delete;
    SpanHasher &operator=(const SpanHasher &) = delete;

    // A span whose bytes up to hashedTo are in hash already.
    void add(qint64 from, qint64 hashedTo, std::unique_ptr<QCryptographicHash> hash)
    {
        // The span starts caught up: written, hashed and notedTo all equal hashedTo. A new empty
        // span has notedTo == from, so notedLocked leaves it out until it has bytes.
        auto state = std::make_unique<State>();
        state->from = from;
        state->written = hashedTo;
        state->hashed = hashedTo;
        state->hash = std::move(hash);
        state->notedTo = hashedTo;
        state->notedDigest = state->hash->result().toHex();
        // States are held through unique_ptr, so the raw pointers the thread keeps outside the
        // lock stay valid when push_back reallocates the vector.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_states.push_back(std::move(state));
    }

    // Span index has its bytes up to to on the disk.
    void written(int index, qint64 to)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // index is the span's position in add order. SegmentedPartial::addSpan keeps m_spans
            // in that same order.
            m_states[size_t(index)]->written = to;
        }
        m_wake.notify_one();
    }

    std::vector<Noted> noted()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return notedLocked();
    }

    // Ends the thread, then hashes at most catchUp bytes more here; returns what the digests
    // vouch for.
    std::vector<Noted> stop(qint64 catchUp)
    {
        // Joining first means the catch-up below is the only code that touches hashed and hash.
        if (m_thread.joinable()) {
            m_stop.store(true);
            m_wake.notify_one();
            m_thread.join();
        }
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const auto &state : m_states) {
            // The catch-up budget is shared across spans in order. With 32 MiB, two spans each 20
            // MiB behind get 20 MiB and 12 MiB. A failed read leaves that span's hashed and the
            // budget as they were.
            const qint64 upTo = std::min(state->written, state->hashed + catchUp);
            QString error;
            if (upTo > state->hashed &&
                hashFromDisk(m_file, *state->hash, state->hashed, upTo, &error)) {
                catchUp -= upTo - state->hashed;
                state->hashed = upTo;
            }
            // notedTo only moves forward, so the note never vouches for fewer bytes than before.
            if (state->hashed > state->notedTo) {
                state->notedTo = state->hashed;
                state->notedDigest = state->hash->result().toHex();
            }
        }
        return notedLocked();
    }

private:
    struct State
    {
        qint64 from = 0;
        qint64 written = 0; // under m_mutex
        // Only the digest thread touches these while it runs.
        qint64 hashed = 0;
        std::unique_ptr<QCryptographicHash> hash;
        qint64 notedTo = 0; // under m_mutex
        QByteArray notedDigest;
    };

    // Spans with nothing hashed beyond their start are left out of the note.
    std::vector<Noted> notedLocked() const
    {
        std::vector<Noted> noted;
        for (const auto &state : m_states) {
            if (state->notedTo > state->from)
                noted.push_back(Noted{state->from, state->notedTo, state->notedDigest});
        }
        return noted;
    }

    void run()
    {
        lowerThisThreadsPriority();
        QByteArray buffer(int(kReadBytes), Qt::Uninitialized);
        using Clock = std::chrono::steady_clock;
        Clock::time_point noted = Clock::now();
        bool changed = false;
        while (!m_stop.load()) {
            std::vector<std::pair<State *, qint64>> behind;
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                // The predicate only checks m_stop, so a notify from written() without a stop does
                // not end the wait. Hashing runs in rounds every kCheckpointEvery, or at once on
                // stop.
                m_wake.wait_for(lock, kCheckpointEvery, [this] { return m_stop.load(); });
                // Targets are taken under the lock, and the reading happens outside it, so write()
                // and noted() are not held up by disk reads.
                for (const auto &state : m_states) {
                    if (state->written > state->hashed)
                        behind.emplace_back(state.get(), state->written);
                }
            }
            for (const auto &[state, target] : behind) {
                while (state->hashed < target && !m_stop.load()) {
                    QString error;
                    const qint64 read =
                        m_file.readAt(state->hashed, buffer.data(),
                                      std::min(kReadBytes, target - state->hashed), &error);
                    // A failed or empty read ends the thread for good. No further notes are
                    // written, but stop() still joins and catches up.
                    if (read <= 0)
                        return; // the final check reads the file again
                    state->hash->addData(buffer.constData(), int(read));
                    state->hashed += read;
                    changed = true;
                }
            }
            // A note is written only when something new was hashed, and at most once per
            // kCheckpointEvery.
            if (changed && Clock::now() - noted >= kCheckpointEvery && !m_stop.load()) {
                std::vector<Noted> list;
                {
                    std::lock_guard<std::mutex> lock(m_mutex);
                    for (const auto &state : m_states) {
                        if (state->hashed > state->notedTo) {
                            state->notedTo = state->hashed;
                            state->notedDigest = state->hash->result().toHex();
                        }
                    }
                    list = notedLocked();
                }
                // Called outside m_mutex. The callback takes the note mutex and writes the file,
                // so the two locks never nest here.
                m_checkpoint(list);
                noted = Clock::now();
                changed = false;
            }
        }
    }

    const PartFile &m_file;
    Checkpoint m_checkpoint;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::vector<std::unique_ptr<State>> m_states;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

namespace {

// The note: where the bytes came from, and each span with its digest. The span from zero is
// "hashed" and "sha256", as a download of one connection writes them.
QByteArray noteText(const QString &url, const QByteArray &etag, const QByteArray &lastModified,
                    qint64 size, const std::vector<SpanHasher::Noted> &spans)
{
    // Example: spans [0,100) with digest d0 and [500,800) with d1 give hashed 100, sha256 d0 and
    // ranges [{from 500, to 800, sha256 d1}]. Without a span from zero, hashed is 0 and sha256 is
    // the digest of no bytes.
    QJsonObject fields;
    fields.insert(QStringLiteral("url"), url);
    fields.insert(QStringLiteral("etag"), QString::fromLatin1(etag));
    fields.insert(QStringLiteral("last_modified"), QString::fromLatin1(lastModified));
    // JSON numbers are doubles. An unknown size of -1 is written as is.
    fields.insert(QStringLiteral("size"), double(size));
    qint64 prefix = 0;
    QByteArray prefixDigest =
        QCryptographicHash::hash(QByteArray(), QCryptographicHash::Sha256).toHex();
    QJsonArray ranges;
    for (const SpanHasher::Noted &span : spans) {
        if (span.from == 0) {
            prefix = span.to;
            prefixDigest = span.digest;
            continue;
        }
        ranges.append(QJsonObject{{QStringLiteral("from"), double(span.from)},
                                  {QStringLiteral("to"), double(span.to)},
                                  {QStringLiteral("sha256"), QString::fromLatin1(span.digest)}});
    }
    fields.insert(QStringLiteral("hashed"), double(prefix));
    fields.insert(QStringLiteral("sha256"), QString::fromLatin1(prefixDigest));
    fields.insert(QStringLiteral("ranges"), ranges);
    return QJsonDocument(fields).toJson(QJsonDocument::Compact);
}

} // namespace

// The note mutex is a shared_ptr so the digest thread's callback can hold its own copy of it.
SegmentedPartial::SegmentedPartial(const QString &folder, const QString &fileName,
                                   const QStringList &urls, const ExpectedFile &expected)
    : m_destination(QDir(folder).filePath(fileName)),
      m_partial(PartialDownload::partialPathFor(folder, fileName)), m_urls(urls),
      m_expected(expected), m_binary(namesBinaryFile(fileName)),
      m_noteMutex(std::make_shared<std::mutex>())
{
}

// Joins the digest thread while the file and the note fields it uses still exist.
SegmentedPartial::~SegmentedPartial()
{
    stopHashing();
}

// Sums span lengths, which counts bytes correctly only while the spans do not overlap.
qint64 SegmentedPartial::onDisk() const
{
    qint64 bytes = 0;
    for (const Span &span : m_spans)
        bytes += span.to - span.from;
    return bytes;
}

// Reads only the note. It returns the bytes its spans vouch for and keeps those spans in m_found
// for confirmResumable. Anything unusable removes the partial and returns 0.
qint64 SegmentedPartial::findResumable()
{
    m_found.clear();
    m_storedUrl.clear();
    m_storedValidator.clear();
    const QString note = notePath();
    QJsonObject fields;
    bool havePartial = false;
    switch (readNote(m_partial, note, kMostNoteBytes, &fields, &havePartial)) {
    case NoteFound::None:
        return 0;
    case NoteFound::Leftover:
        discard();
        return 0;
    case NoteFound::Found:
        break;
    }
    const QString url = fields.value(QStringLiteral("url")).toString();
    const QByteArray etag = fields.value(QStringLiteral("etag")).toString().toLatin1();
    const QByteArray lastModified =
        fields.value(QStringLiteral("last_modified")).toString().toLatin1();
    // A missing field reads as -1, so an unknown size is accepted by sameFile below.
    const qint64 size = qint64(fields.value(QStringLiteral("size")).toDouble(-1));
    const QByteArray validator = usableValidator(etag, lastModified);
    // The note must come from one of this download's addresses and, when it states a size, name
    // the release's size.
    const bool sameFile = m_urls.contains(url) && (size < 0 || size == m_expected.size);
    // Without a validator only the release's size and digest can tell the bytes are right.
    const bool checkable = !validator.isEmpty() || m_expected.verifiable();

    QList<QPair<Span, QByteArray>> found;
    const auto take = [&](qint64 from, qint64 to, const QByteArray &digest) {
        // Keeps spans inside [0, release size] that have a well-formed digest. A prefix of 0 bytes
        // fails to > from and is skipped. With an unknown release size (-1), no span passes and
        // the partial is discarded.
        if (from >= 0 && to > from && to <= m_expected.size && isDigest(digest))
            found.append({Span{from, to}, digest.toLower()});
    };
    take(0, qint64(fields.value(QStringLiteral("hashed")).toDouble(-1)),
         fields.value(QStringLiteral("sha256")).toString().toLatin1());
    for (const QJsonValue &value : fields.value(QStringLiteral("ranges")).toArray()) {
        const QJsonObject range = value.toObject();
        take(qint64(range.value(QStringLiteral("from")).toDouble(-1)),
             qint64(range.value(QStringLiteral("to")).toDouble(-1)),
             range.value(QStringLiteral("sha256")).toString().toLatin1());
    }
    std::sort(found.begin(), found.end(),
              [](const auto &a, const auto &b) { return a.first.from < b.first.from; });
    // After sorting by start, overlapping spans such as [0,100) and [50,200) make apart false.
    bool apart = true;
    for (int i = 1; i < found.size(); ++i)
        apart = apart && found[i - 1].first.to <= found[i].first.from;
    if (!havePartial || !sameFile || !checkable || found.isEmpty() || !apart) {
        discard();
        return 0;
    }
    m_found = found;
    m_storedUrl = url;
    m_storedValidator = validator;
    m_etag = etag;
    m_lastModified = lastModified;
    // Example: spans [0,100) and [500,800) vouch for 100 + 300 = 400 bytes.
    qint64 vouched = 0;
    for (const auto &span : found)
        vouched += span.first.to - span.first.from;
    return vouched;
}

QString SegmentedPartial::confirmResumable()
{
    // Nothing vouched for means the caller starts fresh. That is not reported as an error.
    if (m_found.isEmpty())
        return QString();
    QString error;
    QString why = reopenPartial(m_file, m_partial);
    // Spans are sorted and apart, so the last one ends furthest into the file.
    const qint64 vouchedTo = m_found.last().first.to;
    qint64 have = -1;
    if (why.isEmpty()) {
        have = m_file.size(&error);
        // have is -1 when size() fails, and qMax keeps the message at 0.
        if (have < vouchedTo)
            why = QStringLiteral("the partial file has %1 bytes, its note vouches for bytes up "
                                 "to %2")
                      .arg(qMax<qint64>(have, 0))
                      .arg(vouchedTo);
    }
    std::vector<std::unique_ptr<QCryptographicHash>> hashes;
    // Each span is hashed again from the disk. The first failure stops the loop, and its hash is
    // not needed then.
    for (const auto &[span, digest] : m_found) {
        if (!why.isEmpty())
            break;
        auto hash = std::make_unique<QCryptographicHash>(QCryptographicHash::Sha256);
        if (!hashFromDisk(m_file, *hash, span.from, span.to, &error))
            why = QStringLiteral("the partial file cannot be read: %1").arg(error);
        else if (hash->result().toHex() != digest)
            why = QStringLiteral("the partial file changed since it was written");
        hashes.push_back(std::move(hash));
    }
    // Bytes past the release's size would make commit's size check fail, so they are cut off here.
    if (why.isEmpty() && have > m_expected.size && !m_file.truncate(m_expected.size, &error))
        why = QStringLiteral("the partial file cannot be written: %1").arg(error);
    if (!why.isEmpty()) {
        m_found.clear();
        discard();
        m_storedUrl.clear();
        m_storedValidator.clear();
        return why;
    }
    m_spans.clear();
    // The hasher takes each span's hash as it stands, so later bytes extend the digest that was
    // just checked. hashes lines up with m_found because every span was hashed when why stayed
    // empty.
    startHashing();
    for (int i = 0; i < m_found.size(); ++i) {
        m_spans.push_back(m_found[i].first);
        m_hasher->add(m_found[i].first.from, m_found[i].first.to, std::move(hashes[size_t(i)]));
    }
    m_found.clear();
    return QString();
}

void SegmentedPartial::setAnswer(const QString &url, const QByteArray &etag,
                                 const QByteArray &lastModified)
{
    {
        // Under the note mutex because the digest thread's callback reads these fields for every
        // note.
        std::lock_guard<std::mutex> lock(*m_noteMutex);
        m_storedUrl = url;
        m_storedValidator = usableValidator(etag, lastModified);
        m_etag = etag;
        m_lastModified = lastModified;
    }
    // Known now: a program killed from here on resumes on the next click.
    if (m_hasher) {
        // noted() takes the hasher's own lock before the note mutex is held, so the two locks are
        // never held together.
        const QByteArray text =
            noteText(url, etag, lastModified, m_expected.size, m_hasher->noted());
        std::lock_guard<std::mutex> lock(*m_noteMutex);
        QString error;
        PartFile::writeSmall(notePath(), text, &error);
    }
}

// The hasher stops first so its callback cannot write a note of the old spans. The note goes
// before the partial is recreated, so no old note ever vouches for the new file.
bool SegmentedPartial::startFresh(QString *error)
{
    stopHashing();
    m_spans.clear();
    {
        std::lock_guard<std::mutex> lock(*m_noteMutex);
        m_storedUrl.clear();
        m_storedValidator.clear();
        m_etag.clear();
        m_lastModified.clear();
    }
    PartFile::removeEntry(notePath());
    QString reason;
    if (!m_file.createFresh(m_partial, &reason)) {
        *error = writeError(reason);
        return false;
    }
    startHashing();
    return true;
}

// Needs a running hasher, set up by confirmResumable or startFresh. The returned index is what
// write() takes.
int SegmentedPartial::addSpan(qint64 from)
{
    m_spans.push_back(Span{from, from});
    m_hasher->add(from, from, std::make_unique<QCryptographicHash>(QCryptographicHash::Sha256));
    return int(m_spans.size()) - 1;
}

bool SegmentedPartial::write(int index, const char *data, qint64 size, QString *error)
{
    // Writes at the span's end. Keeping spans from running into each other is up to the caller.
    Span &span = m_spans[size_t(index)];
    QString reason;
    if (!m_file.writeAt(span.to, data, size, &reason)) {
        *error = writeError(reason);
        return false;
    }
    span.to += size;
    // Tells the digest thread how far this span now reaches on the disk.
    m_hasher->written(index, span.to);
    return true;
}

QString SegmentedPartial::commit()
{
    m_mismatch = false;
    std::vector<Span> sorted = m_spans;
    std::sort(sorted.begin(), sorted.end(),
              [](const Span &a, const Span &b) { return a.from < b.from; });
    // Example: [0,400), [400,1000) and an empty [700,700) cover 1000 bytes. With a gap, as in
    // [0,400) and [500,1000), covered stops at 400 and the size check fails.
    qint64 covered = 0;
    for (const Span &span : sorted) {
        if (span.to == span.from)
            continue;
        if (span.from != covered)
            break;
        covered = span.to;
    }
    // The thread is stopped before the final read. Its digests are not used here, because the
    // whole file is hashed again.
    stopHashing();
    QString failure;
    QString reason;
    const qint64 size = m_file.isOpen() ? m_file.size(&reason) : -1;
    if (covered != m_expected.size || size != m_expected.size) {
        m_mismatch = true;
        // The message reports covered, the bytes written from zero without a gap, even when the
        // file's size is what differs.
        failure = size < 0 ? writeError(reason.isEmpty() ? QStringLiteral("not open") : reason)
                           : QStringLiteral("size mismatch: expected %1 bytes, got %2 bytes")
                                 .arg(m_expected.size)
                                 .arg(covered);
    } else if (!m_expected.sha256Hex.isEmpty()) {
        // Read back from the disk after the last write: the parts came in any order, and the
        // file that replaces the destination is the file that was checked.
        QCryptographicHash whole(QCryptographicHash::Sha256);
        if (!hashFromDisk(m_file, whole, 0, size, &reason)) {
            failure = QStringLiteral("cannot read %1: %2")
                          .arg(QDir::toNativeSeparators(m_partial), reason);
        } else if (const QByteArray actual = whole.result().toHex();
                   actual != m_expected.sha256Hex.toLower()) {
            m_mismatch = true;
            failure = QStringLiteral("SHA-256 mismatch: expected %1, got %2")
                          .arg(QString::fromLatin1(m_expected.sha256Hex.toLower()),
                               QString::fromLatin1(actual));
        }
    }
    if (failure.isEmpty())
        failure = placeChecked(m_file, m_partial, m_destination, notePath());
    // Any failure, including one from placeChecked, removes the partial and its note.
    if (!failure.isEmpty())
        discard();
    m_spans.clear();
    return failure;
}

void SegmentedPartial::keepForResume(bool continuable)
{
    // Nothing was opened by this download, so a partial found earlier is left for a later attempt.
    if (!m_file.isOpen()) {
        stopHashing();
        return; // nothing of this download: an earlier partial stays as it was
    }
    if (!continuable || !m_hasher) {
        discard();
        return;
    }
    // The note vouches for what it can: the digest thread may have stayed behind a fast link.
    const std::vector<SpanHasher::Noted> noted = m_hasher->stop(kCatchUpBytes);
    m_hasher.reset();
    // No span with a digest means nothing could be resumed.
    if (noted.empty()) {
        discard();
        return;
    }
    std::lock_guard<std::mutex> lock(*m_noteMutex);
    QString error;
    PartFile::writeSmall(
        notePath(), noteText(m_storedUrl, m_etag, m_lastModified, m_expected.size, noted), &error);
    // Closed only after the note is written, under the note mutex.
    m_file.close();
}

// Removes the partial, its note and a .tmp entry beside the note, and clears the fields later
// notes are built from.
void SegmentedPartial::discard()
{
    stopHashing();
    m_file.close();
    m_spans.clear();
    {
        std::lock_guard<std::mutex> lock(*m_noteMutex);
        m_storedUrl.clear();
        m_storedValidator.clear();
        m_etag.clear();
        m_lastModified.clear();
    }
    PartFile::removeEntry(m_partial);
    PartFile::removeEntry(notePath());
    PartFile::removeEntry(notePath() + QStringLiteral(".tmp"));
}

void SegmentedPartial::startHashing()
{
    // The lambda keeps its own copy of the mutex pointer. It also reads this object's fields,
    // which the destructor's stopHashing keeps valid until the thread ends.
    const std::shared_ptr<std::mutex> noteMutex = m_noteMutex;
    m_hasher = std::make_unique<SpanHasher>(
        m_file, [this, noteMutex](const std::vector<SpanHasher::Noted> &spans) {
            std::lock_guard<std::mutex> lock(*noteMutex);
            QString error;
            // Without a note the partial is only not resumable: the download goes on.
            PartFile::writeSmall(
                notePath(), noteText(m_storedUrl, m_etag, m_lastModified, m_expected.size, spans),
                &error);
        });
}

// Joins without catching up, and the noted spans are dropped.
void SegmentedPartial::stopHashing()
{
    if (!m_hasher)
        return;
    m_hasher->stop(0);
    m_hasher.reset();
}

QString SegmentedPartial::writeError(const QString &reason) const
{
    return QStringLiteral("cannot write %1: %2")
        .arg(QDir::toNativeSeparators(m_destination), reason);
}

} // namespace korvane::net
