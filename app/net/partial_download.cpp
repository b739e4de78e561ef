/*
 * Keeps a download's bytes in a hidden partial file beside its destination, with a small JSON note
 * that lets a later run resume it. findResumable reads the note and decides whether the partial
 * may be trusted, and confirmResumable hashes it again from the disk and cuts it back to the
 * vouched length; rangeFields then builds the request headers. begin accepts or rejects each
 * answer. write and flushPending append the body through m_pending, while a BackgroundHash thread
 * reads the written bytes back and checkpoints the count and digest into the note under
 * m_noteMutex. pause and keepForResume leave the partial resumable, commit checks size and SHA-256
 * and moves the partial over the destination, and discard removes the partial and its note.
 */
#include "app/net/partial_download.h"

#include "app/net/partial_support.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QStorageInfo>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <thread>

#ifdef Q_OS_WIN
#include <qt_windows.h>
#elif defined(Q_OS_LINUX)
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace korvane::net {
namespace {

// Size of one piece when the answer is written with Writes::InPieces.
constexpr qint64 kPieceBytes = 8192;
// Pieces reach the file two at a time, gathered bytes in writes of 256 KiB: one system call
// for many network reads.
constexpr int kPieceFlushBytes = 2 * kPieceBytes;
// With gathered writes, pending bytes go to the file once they reach 256 KiB.
constexpr int kGatheredFlushBytes = 256 * 1024;
// Follows a leading dot and the file name, as in ".app.zip.korvane-part". removeStalePartials also
// looks for the ".json", ".json.tmp" and ".lock" names built on it.
const QString kSuffix = QStringLiteral(".korvane-part");
// The longest name of a partial: room for the note's ".json.tmp" and the lock's ".lock"
// within the 255 a file system takes, and a little to spare.
constexpr int kMostPartialName = 255 - 12;
// readSmall rejects a note larger than this, and findResumable then treats the partial as a
// leftover.
constexpr qint64 kMostNoteBytes = 64 * 1024;
// One read of the partial while hashing: 1 MiB at most.
constexpr qint64 kReadBytes = 1 << 20;
// What a stopped download hashes itself for its note when the digest thread stayed behind.
constexpr qint64 kCatchUpBytes = 32 << 20;
// Shortest time between two note checkpoints of the digest thread; it is also the longest wait for
// new bytes.
constexpr std::chrono::milliseconds kCheckpointEvery{250};

// Uses the C locale with IEC units, so 1536 comes out as "1.5 KiB" whatever the user's language
// is.
QString formatBytes(qint64 bytes)
{
    return QLocale::c().formattedDataSize(bytes, 1, QLocale::DataSizeIecFormat);
}

} // namespace

namespace detail {

// On Linux it asks for SCHED_IDLE, and if that is refused it sets nice 19 on this thread's own id
// rather than on the process. On other systems than Windows and Linux it does nothing.
void lowerThisThreadsPriority()
{
#ifdef Q_OS_WIN
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_LOWEST);
#elif defined(Q_OS_LINUX)
    const sched_param none{};
    if (pthread_setschedparam(pthread_self(), SCHED_IDLE, &none) != 0)
        setpriority(PRIO_PROCESS, id_t(syscall(SYS_gettid)), 19);
#endif
}

// Takes "bytes 100-199/1000" as first 100, last 199, total 1000. A total of "*" gives -1 and is
// accepted. It rejects a missing "bytes " prefix, a slash before the dash, last below first, and a
// known total that is not above last.
bool parseContentRange(const QByteArray &value, qint64 *first, qint64 *last, qint64 *total)
{
    const QByteArray text = value.trimmed();
    if (!text.startsWith("bytes "))
        return false;
    const int dash = text.indexOf('-');
    const int slash = text.indexOf('/');
    if (dash < 0 || slash < dash)
        return false;
    bool ok = false;
    *first = text.mid(6, dash - 6).trimmed().toLongLong(&ok);
    if (!ok)
        return false;
    *last = text.mid(dash + 1, slash - dash - 1).trimmed().toLongLong(&ok);
    if (!ok || *last < *first)
        return false;
    const QByteArray size = text.mid(slash + 1).trimmed();
    *total = size == "*" ? -1 : size.toLongLong(&ok);
    return size == "*" || (ok && *total > *last);
}

// A weak ETag (W/...) is not used as the validator, so Last-Modified stands in for it. The result
// is empty when neither usable header came.
QByteArray usableValidator(const QByteArray &etag, const QByteArray &lastModified)
{
    if (!etag.isEmpty() && !etag.startsWith("W/"))
        return etag;
    return lastModified;
}

// Compared in lower case after trimming, so "Text/HTML; charset=utf-8" counts.
bool isTextType(const QByteArray &contentType)
{
    const QByteArray type = contentType.trimmed().toLower();
    return type.startsWith("text/html") || type.startsWith("text/plain") ||
           type.startsWith("application/xhtml");
}

// Looks only at the first 256 bytes. It drops a UTF-8 byte order mark, trims whitespace and
// compares the first 16 characters in lower case with the usual openings of an HTML document.
bool looksLikeWebPage(const char *data, qint64 size)
{
    QByteArray start = QByteArray::fromRawData(data, int(qMin<qint64>(size, 256)));
    if (start.startsWith("\xEF\xBB\xBF"))
        start = start.mid(3);
    start = start.trimmed().left(16).toLower();
    return start.startsWith("<!doctype html") || start.startsWith("<html") ||
           start.startsWith("<head") || start.startsWith("<body");
}

// Feeds the bytes in [from, to) to hash, 1 MiB at a time. The buffer is at least one byte, so from
// == to returns true without a read. A read of 0 before to means the file is shorter than
// expected, and *error says where it ends.
bool hashFromDisk(const PartFile &file, QCryptographicHash &hash, qint64 from, qint64 to,
                  QString *error)
{
    QByteArray buffer(int(qMin(kReadBytes, qMax<qint64>(to - from, 1))), Qt::Uninitialized);
    while (from < to) {
        const qint64 read =
            file.readAt(from, buffer.data(), qMin<qint64>(buffer.size(), to - from), error);
        if (read <= 0) {
            if (read == 0)
                *error = QStringLiteral("the file ends at %1 bytes").arg(from);
            return false;
        }
        hash.addData(buffer.constData(), int(read));
        from += read;
    }
    return true;
}

// Takes the identity while the handle is still open, then compares it with what now has the name,
// so a file swapped in under the partial's name never reaches the destination. The partial is
// unhidden first so the destination does not inherit the hidden mark. An empty string means it was
// placed.
QString placeChecked(PartFile &file, const QString &partialPath, const QString &destination,
                     const QString &notePath)
{
    const FileIdentity written = file.identity();
    file.close();
    // Only the file that was written and checked goes in the destination's place.
    if (!(PartFile::identityAt(partialPath) == written)) {
        return QStringLiteral("cannot replace %1: the partial file was replaced while it was "
                              "written")
            .arg(QDir::toNativeSeparators(destination));
    }
    PartFile::unhide(partialPath);
    QString reason;
    if (!PartFile::replace(partialPath, destination, &reason)) {
        return QStringLiteral("cannot replace %1: %2")
            .arg(QDir::toNativeSeparators(destination), reason);
    }
    PartFile::removeEntry(notePath);
    PartFile::removeEntry(notePath + QStringLiteral(".tmp"));
    return QString();
}

// Removes a link or other non-regular entry under either name before anything is read, so neither
// is followed. Leftover: nothing readable, but something still has one of the names. Found needs
// only one of note or partial, and an unparsable or missing note leaves *fields empty, which
// findResumable then rejects.
NoteFound readNote(const QString &partialPath, const QString &notePath, qint64 mostBytes,
                   QJsonObject *fields, bool *partialThere)
{
    for (const QString &path : {partialPath, notePath}) {
        if (PartFile::isLinkOrOther(path))
            PartFile::removeEntry(path);
    }
    QByteArray text;
    const bool haveNote = PartFile::readSmall(notePath, mostBytes, &text);
    *partialThere = PartFile::identityAt(partialPath).valid;
    if (!haveNote && !*partialThere)
        return QFileInfo::exists(partialPath) || QFileInfo::exists(notePath) ? NoteFound::Leftover
                                                                             : NoteFound::None;
    *fields = QJsonDocument::fromJson(text).object();
    return NoteFound::Found;
}

// Turns each open result into the reason a resume is refused. An empty string means the handle is
// open for reading and writing.
QString reopenPartial(PartFile &file, const QString &partialPath)
{
    QString error;
    switch (file.openExisting(partialPath, &error)) {
    case PartFile::Open::Done:
        return QString();
    case PartFile::Open::Missing:
        return QStringLiteral("the partial file is gone");
    case PartFile::Open::Foreign:
        return QStringLiteral("the partial file is not a file of its own");
    case PartFile::Open::Unwritable:
    case PartFile::Open::Failed:
        break;
    }
    return QStringLiteral("the partial file cannot be written: %1").arg(error);
}

} // namespace detail

using namespace detail;

// Hashes what the writer has handed to the partial, read back from the disk, on a thread of
// its own that follows the writes: the transfer never waits for the digest, and the note
// can vouch for the bytes as they are on the disk.
class BackgroundHash
{
public:
    using Checkpoint = std::function<void(qint64 hashed, const QByteArray &digest)>;

    // m_written starts equal to hashed, so the thread reads nothing until written() reports more.
    // The thread starts in the body, after every member, m_thread last among them, has been built.
    BackgroundHash(const PartFile &file, QCryptographicHash &hash, qint64 hashed,
                   Checkpoint checkpoint)
        : m_file(file), m_hash(hash), m_hashed(hashed), m_written(hashed),
          m_checkpoint(std::move(checkpoint))
    {
        m_thread = std::thread([this] { run(); });
    }
    // Joins the thread before the references to the file and the hash can go away.
    ~BackgroundHash() { stop(); }
    BackgroundHash(const BackgroundHash &) = delete;
    BackgroundHash &operator=(const BackgroundHash &) = delete;

    // The file holds bytes bytes now.
    void written(qint64 bytes)
    {
        {
            // m_written is read by the thread under the same mutex. The notify comes after the
            // lock is let go, so the woken thread does not block on it at once.
            std::lock_guard<std::mutex> lock(m_mutex);
            m_written = bytes;
        }
        m_wake.notify_one();
    }

    // Ends the thread; returns how many bytes the hash holds.
    qint64 stop()
    {
        // A second stop finds the thread joined and only returns the count. m_hashed is read after
        // the join, so there is no race with the thread.
        if (m_thread.joinable()) {
            m_stop.store(true);
            m_wake.notify_one();
            m_thread.join();
        }
        return m_hashed;
    }

private:
    // Each round waits at most 250 ms for new bytes, then hashes toward the reported end in reads
    // of up to 1 MiB. After 250 ms it leaves the inner loop early so a checkpoint is not held back
    // behind a long backlog. A failed read ends the thread for good, and m_hashed keeps what was
    // hashed before it.
    void run()
    {
        lowerThisThreadsPriority();
        QByteArray buffer(int(kReadBytes), Qt::Uninitialized);
        using Clock = std::chrono::steady_clock;
        Clock::time_point noted = Clock::now();
        qint64 notedBytes = m_hashed;
        while (!m_stop.load()) {
            qint64 target = 0;
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_wake.wait_for(lock, kCheckpointEvery,
                                [this] { return m_stop.load() || m_written > m_hashed; });
                target = m_written;
            }
            while (m_hashed < target && !m_stop.load()) {
                QString error;
                const qint64 read = m_file.readAt(m_hashed, buffer.data(),
                                                  qMin(kReadBytes, target - m_hashed), &error);
                if (read <= 0)
                    return; // the final check reads the file again
                m_hash.addData(buffer.constData(), int(read));
                m_hashed += read;
                // Leaves the inner loop once a checkpoint is due, before the target is reached.
                if (Clock::now() - noted >= kCheckpointEvery)
                    break;
            }
            // A checkpoint only when the count has grown since the last one. The callback runs on
            // this thread and takes m_noteMutex itself.
            if (m_hashed > notedBytes && Clock::now() - noted >= kCheckpointEvery &&
                !m_stop.load()) {
                m_checkpoint(m_hashed, m_hash.result());
                noted = Clock::now();
                notedBytes = m_hashed;
            }
        }
    }

    // The file and hash belong to the PartialDownload. While the thread runs, only it touches
    // m_hash and m_hashed, so the owner calls stop() before it uses either.
    const PartFile &m_file;
    QCryptographicHash &m_hash;
    qint64 m_hashed;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    qint64 m_written;
    std::atomic<bool> m_stop{false};
    Checkpoint m_checkpoint;
    std::thread m_thread;
};

// A name without a dot counts as binary, "notes.TXT" does not, and "app.tar.gz" does through its
// last suffix "gz". Only binary names get the web-page check in begin.
bool namesBinaryFile(const QString &fileName)
{
    static const QStringList textSuffixes{
        QStringLiteral("txt"),    QStringLiteral("md"),   QStringLiteral("htm"),
        QStringLiteral("html"),   QStringLiteral("json"), QStringLiteral("xml"),
        QStringLiteral("yml"),    QStringLiteral("yaml"), QStringLiteral("csv"),
        QStringLiteral("ini"),    QStringLiteral("log"),  QStringLiteral("sha256"),
        QStringLiteral("sha512"), QStringLiteral("asc"),  QStringLiteral("sig"),
        QStringLiteral("svg"),    QStringLiteral("pem"),  QStringLiteral("toml")};
    const int dot = fileName.lastIndexOf(QLatin1Char('.'));
    return dot < 0 || !textSuffixes.contains(fileName.mid(dot + 1).toLower());
}

// An invalid volume, an unknown free space (negative) or nothing left to fetch reports no problem.
// With 10 MiB needed and 10.5 MiB free, 10 + 1 MiB margin exceeds it, so it reports a shortage.
QString freeSpaceProblem(const QString &folder, qint64 need)
{
    // Room for the file system's own bookkeeping and the partial's note.
    constexpr qint64 kMargin = 1 << 20;
    const QStorageInfo storage(folder);
    if (!storage.isValid() || need <= 0)
        return QString();
    const qint64 have = storage.bytesAvailable();
    if (have < 0 || need + kMargin <= have)
        return QString();
    return QStringLiteral("not enough free space: %1 needed, %2 free")
        .arg(formatBytes(need), formatBytes(have));
}

// m_url is the first address, or empty without any. m_total starts at the release's expected size
// and begin or findResumable may change it.
PartialDownload::PartialDownload(const QString &folder, const QString &fileName,
                                 const QStringList &urls, const ExpectedFile &expected,
                                 Writes writes)
    : m_destination(QDir(folder).filePath(fileName)), m_partial(partialPathFor(folder, fileName)),
      m_urls(urls), m_url(urls.value(0)), m_expected(expected), m_writes(writes),
      m_total(expected.size), m_binary(namesBinaryFile(fileName))
{
}

// An open partial is kept for a later resume rather than removed. The hash thread is stopped in
// any case.
PartialDownload::~PartialDownload()
{
    if (m_file.isOpen())
        keepForResume();
    stopHashing();
}

// For "app.zip" the partial is ".app.zip.korvane-part". When that is too long, characters are
// dropped from the end of the name until the dot, the kept start, "~", 12 hex digits of the whole
// name's SHA-256 and the suffix fit. A trailing high surrogate is dropped too, so no pair is
// split. Two long names with the same start still differ by their hash.
QString PartialDownload::partialPathFor(const QString &folder, const QString &fileName)
{
    QString name = QLatin1Char('.') + fileName + kSuffix;
    if (PartFile::nameLength(name) > kMostPartialName) {
        // A readable start of the name and a short hash of all of it.
        const QString tag = QLatin1Char('~') +
                            QString::fromLatin1(QCryptographicHash::hash(fileName.toUtf8(),
                                                                         QCryptographicHash::Sha256)
                                                    .toHex()
                                                    .left(12));
        QString start = fileName;
        while (!start.isEmpty() &&
               (PartFile::nameLength(QLatin1Char('.') + start + tag + kSuffix) > kMostPartialName ||
                QChar(start.back()).isHighSurrogate()))
            start.chop(1);
        name = QLatin1Char('.') + start + tag + kSuffix;
    }
    return QDir(folder).filePath(name);
}

// The lock's name is the partial's with ".lock" added, so it shares the length limit's spare room.
QString PartialDownload::lockPathFor(const QString &folder, const QString &fileName)
{
    return partialPathFor(folder, fileName) + QStringLiteral(".lock");
}

// Returns the offset to resume at, or 0 to start over, clearing what a previous call stored.
// Numbers are read back as doubles, a missing one as -1. vouched needs a positive count, a
// 64-character hex digest and a count below the note's size: a complete file is never resumed.
// Anything unfit discards the partial and its note.
qint64 PartialDownload::findResumable()
{
    m_offset = 0;
    m_storedValidator.clear();
    m_storedUrl.clear();
    m_storedDigest.clear();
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
    Note found;
    found.url = fields.value(QStringLiteral("url")).toString();
    found.etag = fields.value(QStringLiteral("etag")).toString().toLatin1();
    found.lastModified = fields.value(QStringLiteral("last_modified")).toString().toLatin1();
    found.size = static_cast<qint64>(fields.value(QStringLiteral("size")).toDouble(-1));
    const qint64 hashed = static_cast<qint64>(fields.value(QStringLiteral("hashed")).toDouble(-1));
    const QByteArray digest = fields.value(QStringLiteral("sha256")).toString().toLatin1();
    const QByteArray validator = usableValidator(found.etag, found.lastModified);
    // The note must come from one of this download's addresses, and the two sizes must agree when
    // both are known.
    const bool sameFile = m_urls.contains(found.url) &&
                          (m_expected.size < 0 || found.size < 0 || found.size == m_expected.size);
    // Without a validator only the release's size and digest can tell the bytes are right.
    const bool checkable = !validator.isEmpty() || m_expected.verifiable();
    const bool vouched = hashed > 0 && digest.size() == 64 &&
                         !QByteArray::fromHex(digest).isEmpty() &&
                         (found.size < 0 || hashed < found.size);
    if (!havePartial || !sameFile || !checkable || !vouched) {
        discard();
        return 0;
    }
    // Resumes at what the digest vouches for, not at the partial's length. confirmResumable cuts
    // off anything beyond it.
    m_offset = hashed;
    m_storedValidator = validator;
    m_storedUrl = found.url;
    m_storedDigest = digest.toLower();
    {
        std::lock_guard<std::mutex> lock(m_noteMutex);
        m_note = found;
    }
    // An unknown release size takes the size the last answer announced.
    if (m_total < 0)
        m_total = found.size;
    return m_offset;
}

// To be called after findResumable returned a positive offset; with none it does nothing. It
// reopens the partial, requires at least m_offset bytes, hashes exactly those from the disk and
// compares the result with the note's digest. On any failure everything is forgotten and the
// reason returned. On success the verified digest seeds the checkpoint and hashing goes on from
// m_offset.
QString PartialDownload::confirmResumable()
{
    if (m_offset <= 0)
        return QString();
    QString error;
    QString why = reopenPartial(m_file, m_partial);
    qint64 have = -1;
    if (why.isEmpty()) {
        have = m_file.size(&error);
        if (have < m_offset)
            why = QStringLiteral("the partial file has %1 bytes, its note vouches for %2")
                      .arg(qMax<qint64>(have, 0))
                      .arg(m_offset);
    }
    if (why.isEmpty()) {
        m_hash.reset();
        if (!hashFromDisk(m_file, m_hash, 0, m_offset, &error))
            why = QStringLiteral("the partial file cannot be read: %1").arg(error);
        else if (m_hash.result().toHex() != m_storedDigest)
            why = QStringLiteral("the partial file changed since it was written");
    }
    // Bytes written after the note was: nothing vouches for them.
    if (why.isEmpty() && have > m_offset && !m_file.truncate(m_offset, &error))
        why = QStringLiteral("the partial file cannot be written: %1").arg(error);
    if (!why.isEmpty()) {
        forgetResumable();
        return why;
    }
    m_onDisk = m_offset;
    m_hashed = m_offset;
    {
        std::lock_guard<std::mutex> lock(m_noteMutex);
        m_checkpointHashed = m_hashed;
        m_checkpointDigest = m_hash.result();
    }
    startHashing();
    return QString();
}

// With an offset of 1048576 the range is "bytes=1048576-". If-Range is sent with the stored
// validator, so a server whose file changed answers 200 with the whole file. Without If-Range,
// m_foreignRange tells begin not to compare validators.
QList<QPair<QByteArray, QByteArray>> PartialDownload::rangeFields()
{
    m_foreignRange = false;
    if (m_offset <= 0)
        return {};
    QList<QPair<QByteArray, QByteArray>> fields{
        {"Range", "bytes=" + QByteArray::number(m_offset) + '-'}};
    // Another address may name the same file by another validator; with the release's size
    // and digest the whole-file check decides instead.
    if (m_expected.verifiable() && (m_storedUrl != m_url || m_storedValidator.isEmpty()))
        m_foreignRange = true;
    else
        fields.append({"If-Range", m_storedValidator});
    return fields;
}

// Removes the partial and its note and goes back to a fresh start with the release's size as the
// total.
void PartialDownload::forgetResumable()
{
    discard();
    m_offset = 0;
    m_received = 0;
    m_storedValidator.clear();
    m_storedUrl.clear();
    m_storedDigest.clear();
    m_foreignRange = false;
    m_total = m_expected.size;
}

// Header names are looked up in lower case. first is the start of the body, used to spot a web
// page. A non-206 answer is not sniffed since only a full body starts at the file's beginning.
// false comes with *error, and *restart asks for a new request without a range.
bool PartialDownload::begin(long status, const QMap<QByteArray, QByteArray> &headers,
                            const QByteArray &first, QString *error, bool *restart)
{
    *restart = false;
    m_overran = false;
    m_notTheFile = false;
    m_etag = headers.value("etag");
    m_lastModified = headers.value("last-modified");
    bool ok = false;
    const qint64 length = headers.value("content-length").toLongLong(&ok);
    const qint64 contentLength = ok && length >= 0 ? length : -1;

    if (m_binary && (isTextType(headers.value("content-type")) ||
                     (status != 206 && looksLikeWebPage(first.constData(), first.size())))) {
        m_notTheFile = true;
        *error = QStringLiteral("the answer is a web page, not the file");
        if (headers.contains("content-type"))
            *error += QStringLiteral(" (Content-Type: %1)")
                          .arg(QString::fromLatin1(headers.value("content-type")));
        return false;
    }

    // A 206 must answer a range this download asked for and begin exactly at m_offset; otherwise
    // the partial cannot be continued.
    qint64 announced = -1; // the whole file's size by this answer
    const bool append = status == 206;
    if (append) {
        qint64 begins = -1;
        qint64 last = -1;
        qint64 total = -1;
        if (m_offset == 0 ||
            !parseContentRange(headers.value("content-range"), &begins, &last, &total) ||
            begins != m_offset) {
            *error = QStringLiteral("the server sent a part of the file that was not asked for");
            *restart = m_offset > 0;
            return false;
        }
        // The same resource by its own word, or the If-Range would have brought a 200.
        const QByteArray now = m_storedValidator.startsWith('"') ? m_etag : m_lastModified;
        if (!m_foreignRange && !now.isEmpty() && now != m_storedValidator) {
            *error = QStringLiteral("the file changed on the server since the last attempt");
            *restart = true;
            return false;
        }
        // Content-Range's total when known; else offset plus length, so offset 1000 and
        // Content-Length 500 give 1500; else unknown.
        announced = total >= 0 ? total : (contentLength >= 0 ? m_offset + contentLength : -1);
    } else {
        announced = contentLength;
    }
    const qint64 from = append ? m_offset : 0;
    qint64 total = append ? m_total : m_expected.size;
    if (announced >= 0) {
        // An answer bigger than the release is refused before anything is written.
        if (m_expected.size >= 0 && announced > m_expected.size) {
            m_overran = true;
            *error = QStringLiteral("the answer announces %1 bytes, more than the %2 bytes "
                                    "of the release")
                         .arg(announced)
                         .arg(m_expected.size);
            return false;
        }
        total = announced;
    }
    if (total >= 0) {
        // Free space is checked only for what is still to come: total minus the bytes already
        // kept.
        const QString problem = freeSpaceProblem(QFileInfo(m_partial).absolutePath(), total - from);
        if (!problem.isEmpty()) {
            *error = problem;
            return false;
        }
    }

    // Accepted: from here on the partial is this answer's.
    if (append && (!m_file.isOpen() || m_onDisk != m_offset)) {
        *error = writeError(QStringLiteral("the partial file is not open"));
        return false;
    }
    m_total = total;
    {
        std::lock_guard<std::mutex> lock(m_noteMutex);
        // The note now describes this answer; its checkpoint fields are set apart by the hashing.
        m_note = Note{m_url, m_etag, m_lastModified, m_total};
    }
    // A full answer replaces whatever partial there was.
    if (!append) {
        m_offset = 0;
        if (!openFresh(error))
            return false;
    }
    m_received = 0;
    // Marks that a body is being written. pause, keepForResume and commit act on it.
    m_answering = true;
    // Known now: a program killed from here on resumes on the next click.
    std::lock_guard<std::mutex> lock(m_noteMutex);
    writeNoteLocked();
    return true;
}

// The hash thread is stopped first because it reads m_file and m_hash, which are about to be
// replaced. The empty file's checkpoint is 0 bytes with the digest of nothing.
bool PartialDownload::openFresh(QString *error)
{
    stopHashing();
    m_pending.clear();
    QString reason;
    if (!m_file.createFresh(m_partial, &reason)) {
        m_writeFailed = true;
        *error = writeError(reason);
        return false;
    }
    m_onDisk = 0;
    m_hash.reset();
    m_hashed = 0;
    {
        std::lock_guard<std::mutex> lock(m_noteMutex);
        m_checkpointHashed = 0;
        m_checkpointDigest = m_hash.result();
    }
    startHashing();
    return true;
}

// The thread starts from m_hashed. Its checkpoint callback runs on that thread and records the
// count and digest under m_noteMutex before rewriting the note.
void PartialDownload::startHashing()
{
    m_hashing = std::make_unique<BackgroundHash>(m_file, m_hash, m_hashed,
                                                 [this](qint64 hashed, const QByteArray &digest) {
                                                     std::lock_guard<std::mutex> lock(m_noteMutex);
                                                     m_checkpointHashed = hashed;
                                                     m_checkpointDigest = digest;
                                                     writeNoteLocked();
                                                 });
}

// Collects how far the thread hashed; m_hash then holds exactly that many bytes.
void PartialDownload::stopHashing()
{
    if (!m_hashing)
        return;
    m_hashed = m_hashing->stop();
    m_hashing.reset();
}

// The caller holds m_noteMutex, so the writer and the hash thread never write the note at the same
// time. Sizes and counts go in as JSON doubles and are exact up to 2^53 bytes. writeSmall replaces
// the note in one step.
void PartialDownload::writeNoteLocked()
{
    QJsonObject fields;
    fields.insert(QStringLiteral("url"), m_note.url);
    fields.insert(QStringLiteral("etag"), QString::fromLatin1(m_note.etag));
    fields.insert(QStringLiteral("last_modified"), QString::fromLatin1(m_note.lastModified));
    fields.insert(QStringLiteral("size"), double(m_note.size));
    fields.insert(QStringLiteral("hashed"), double(m_checkpointHashed));
    fields.insert(QStringLiteral("sha256"), QString::fromLatin1(m_checkpointDigest.toHex()));
    QString error;
    // Without a note the partial is only not resumable: the download itself goes on.
    PartFile::writeSmall(notePath(), QJsonDocument(fields).toJson(QJsonDocument::Compact), &error);
}

// Names the destination, not the partial, in every write error.
QString PartialDownload::writeError(const QString &reason) const
{
    return QStringLiteral("cannot write %1: %2")
        .arg(QDir::toNativeSeparators(m_destination), reason);
}

// The overrun check comes before anything is buffered. With InPieces, a 20000-byte chunk is added
// as 8192 and 8192, flushed at 16384, and the last 3616 bytes wait in m_pending. Gathered writes
// add the whole chunk and flush once 256 KiB are pending.
bool PartialDownload::write(const char *data, qint64 size, QString *error)
{
    if (m_total >= 0 && bytes() + size > m_total) {
        m_overran = true;
        *error = QStringLiteral("more data than announced: the file has %1 bytes").arg(m_total);
        return false;
    }
    const int flushAt = m_writes == Writes::InPieces ? kPieceFlushBytes : kGatheredFlushBytes;
    for (qint64 offset = 0; offset < size;) {
        const qint64 piece =
            m_writes == Writes::InPieces ? qMin(kPieceBytes, size - offset) : size - offset;
        m_pending.append(data + offset, int(piece));
        offset += piece;
        if (m_pending.size() >= flushAt && !flushPending(error))
            return false;
    }
    m_received += size;
    return true;
}

// Writes at m_onDisk, the end of what is on the disk. The hash thread learns the new end only
// after the write returned, so it never reads bytes that are not written yet. A failure marks the
// download as unresumable.
bool PartialDownload::flushPending(QString *error)
{
    if (m_pending.isEmpty())
        return true;
    QString reason;
    if (!m_file.writeAt(m_onDisk, m_pending.constData(), m_pending.size(), &reason)) {
        m_writeFailed = true;
        *error = writeError(reason);
        return false;
    }
    m_onDisk += m_pending.size();
    m_pending.clear();
    if (m_hashing)
        m_hashing->written(m_onDisk);
    return true;
}

// After the last flush the file's size must equal the count of kept bytes; anything else is a
// write failure.
bool PartialDownload::settleOnDisk(QString *error)
{
    if (!flushPending(error))
        return false;
    QString reason;
    const qint64 size = m_file.size(&reason);
    if (size != bytes()) {
        m_writeFailed = true;
        *error = size < 0 ? writeError(reason)
                          : writeError(QStringLiteral("only %1 of %2 bytes reached the disk")
                                           .arg(size)
                                           .arg(bytes()));
        return false;
    }
    return true;
}

// Resumable only when nothing went wrong, something was kept, and either a validator or the
// release's size and digest can later prove the bytes right.
bool PartialDownload::continuable() const
{
    return !m_overran && !m_notTheFile && !m_writeFailed && bytes() > 0 &&
           (!usableValidator(m_etag, m_lastModified).isEmpty() || m_expected.verifiable());
}

// Returns the offset a later answer resumes at, or 0 when the partial was given up. A running
// answer is settled on the disk first, and its validator and address are stored for the next
// rangeFields.
qint64 PartialDownload::pause()
{
    if (m_answering) {
        QString error;
        if (!continuable() || !settleOnDisk(&error)) {
            forgetResumable();
            return 0;
        }
        m_answering = false;
        m_offset = bytes();
        m_received = 0;
        m_storedValidator = usableValidator(m_etag, m_lastModified);
        m_storedUrl = m_url;
    }
    // An answer that wrote nothing leaves the partial as it was.
    if (!m_file.isOpen() || m_offset <= 0) {
        forgetResumable();
        return 0;
    }
    return m_offset;
}

// Needs a running answer with everything on the disk; otherwise the partial is discarded. The size
// is checked first, then a SHA-256 read back from the disk. Only then is the partial placed over
// the destination. An empty result means the destination now holds the checked file; any failure
// discards the partial.
QString PartialDownload::commit()
{
    m_mismatch = false;
    QString failure;
    if (!m_answering || !settleOnDisk(&failure)) {
        if (failure.isEmpty())
            failure = writeError(QStringLiteral("the answer was never written"));
        discard();
        return failure;
    }
    stopHashing();
    // m_mismatch tells a wrong size or digest apart from a failure to read or write.
    if (m_expected.size >= 0 && bytes() != m_expected.size) {
        m_mismatch = true;
        failure = QStringLiteral("size mismatch: expected %1 bytes, got %2 bytes")
                      .arg(m_expected.size)
                      .arg(bytes());
    } else if (!m_expected.sha256Hex.isEmpty()) {
        // Read back from the disk after the last write: the file that replaces the
        // destination is the file that was checked.
        QCryptographicHash whole(QCryptographicHash::Sha256);
        QString reason;
        if (!hashFromDisk(m_file, whole, 0, bytes(), &reason)) {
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
    if (!failure.isEmpty()) {
        discard();
        return failure;
    }
    // Cleared before the handle is closed by placeChecked, so the destructor will not try to keep
    // it.
    m_answering = false;
    failure = placeChecked(m_file, m_partial, m_destination, notePath());
    if (!failure.isEmpty())
        discard();
    return failure;
}

// Settles a running answer, then hashes at most 32 MiB more so the note vouches for as much as it
// can, and closes the file. If m_hashed is 100 MiB and m_onDisk 200 MiB, the note vouches for 132
// MiB, and confirmResumable cuts the rest off on the next run.
void PartialDownload::keepForResume()
{
    if (!m_file.isOpen()) {
        stopHashing();
        return; // nothing of this download: an earlier partial stays as it was
    }
    if (m_answering) {
        QString error;
        if (!continuable() || !settleOnDisk(&error)) {
            discard();
            return;
        }
        m_answering = false;
        m_offset = bytes();
        m_received = 0;
    }
    if (m_offset <= 0) {
        discard();
        return;
    }
    stopHashing();
    // The note vouches for what it can: the digest thread may have stayed behind a fast link.
    const qint64 upTo = qMin(m_onDisk, m_hashed + kCatchUpBytes);
    QString error;
    if (upTo > m_hashed && hashFromDisk(m_file, m_hash, m_hashed, upTo, &error))
        m_hashed = upTo;
    {
        std::lock_guard<std::mutex> lock(m_noteMutex);
        // The checkpoint only moves forward, so a checkpoint the hash thread already wrote is kept
        // when catching up failed.
        if (m_hashed > m_checkpointHashed) {
            m_checkpointHashed = m_hashed;
            m_checkpointDigest = m_hash.result();
        }
        writeNoteLocked();
    }
    m_file.close();
}

// Stops the hash thread before closing the file it reads. Then it resets the counters and removes
// the partial, the note and a half-written note.
void PartialDownload::discard()
{
    stopHashing();
    m_file.close();
    m_pending.clear();
    m_answering = false;
    m_onDisk = 0;
    m_hash.reset();
    m_hashed = 0;
    PartFile::removeEntry(m_partial);
    PartFile::removeEntry(notePath());
    PartFile::removeEntry(notePath() + QStringLiteral(".tmp"));
}

// Handles only names of the partial family that start with a dot and were last changed more than
// maxAgeDays ago. Files are removed without following links. A lock is never removed by name, so a
// download that still holds one is left alone.
void removeStalePartials(const QString &folder, int maxAgeDays)
{
    const QDateTime limit = QDateTime::currentDateTime().addDays(-maxAgeDays);
    const QString any = QLatin1Char('*') + kSuffix;
    const QFileInfoList files = QDir(folder).entryInfoList(
        {any, any + QStringLiteral(".json"), any + QStringLiteral(".json.tmp"),
         any + QStringLiteral(".lock")},
        QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo &info : files) {
        if (!info.fileName().startsWith(QLatin1Char('.')) || info.lastModified() >= limit)
            continue;
        if (info.fileName().endsWith(QLatin1String(".lock"))) {
            // Only a lock nobody holds: taking it and letting go removes it.
            FileLock lock;
            QString error;
            lock.tryLock(info.absoluteFilePath(), &error);
            continue;
        }
        PartFile::removeEntry(info.absoluteFilePath());
    }
}

} // namespace korvane::net
