#pragma once

#include "app/net/part_file.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QStringList>

#include <memory>
#include <mutex>

namespace korvane::net {

class BackgroundHash;

// What the cached release says of the asset; unknown fields are not checked.
struct ExpectedFile
{
    qint64 size = -1;
    QByteArray sha256Hex; // lower-case hex, empty when unknown

    // Size and digest both known: the whole-file check alone tells a good file.
    bool verifiable() const { return size >= 0 && !sha256Hex.isEmpty(); }
};

// Whether an asset of that name is a program or an archive rather than a page of text:
// an HTML or text answer is then no file of the release.
bool namesBinaryFile(const QString &fileName);

// The file a download goes to while it runs: a hidden partial file beside the
// destination, ".{name}.korvane-part" (a shortened name with a hash when that would be
// too long for the disk), with a small note ".{…}.korvane-part.json" of what resuming
// needs: address, validator, size, and the SHA-256 of the partial's first bytes as they
// were written. Both are regular files the download created itself: a link planted under
// their names is removed, never followed, and a partial whose bytes no longer match its
// note, or that cannot be written, is started afresh. The note is written as soon as an
// answer's validators are known and kept up to date while the bytes arrive (their digest
// is taken from the disk on a thread of its own, behind the writes), so a program that is
// killed resumes on the next click. Only a complete file whose size and digest, read back
// from the disk after the last write, match the release replaces the destination, by a
// rename of the partial; until then the destination is untouched.
class PartialDownload
{
public:
    enum class Writes {
        InPieces, // what arrives goes to the file at once, in pieces of at most 8192 bytes
        Gathered, // what arrives is gathered into large writes: fewer system calls
    };

    // urls: every address the file may come from. A partial that one of them left is
    // continued by any of them.
    PartialDownload(const QString &folder, const QString &fileName, const QStringList &urls,
                    const ExpectedFile &expected, Writes writes);
    ~PartialDownload();
    PartialDownload(const PartialDownload &) = delete;
    PartialDownload &operator=(const PartialDownload &) = delete;

    QString destinationPath() const { return m_destination; }
    QString partialPath() const { return m_partial; }
    QString notePath() const { return m_partial + QStringLiteral(".json"); }
    static QString partialPathFor(const QString &folder, const QString &fileName);
    // The lock a download of that file holds while it runs, in any process.
    static QString lockPathFor(const QString &folder, const QString &fileName);

    // Looks at what an earlier attempt at one of the addresses left and returns how many
    // of its bytes its note vouches for (0: start from zero). Cheap: reads only the note.
    // A partial or note that is a link, or a note that does not fit, goes.
    qint64 findResumable();
    // On the transfer thread, before the first request: checks the bytes found against
    // the note's digest and opens the partial to continue it. Empty when it continues, or
    // when there was nothing to continue; else why it starts from zero after all.
    QString confirmResumable();
    // The address the next request goes to.
    void setSource(const QString &url) { m_url = url; }
    // The resume offset, and the Range and If-Range fields of a request for the rest from
    // the current address (none when starting from zero). The validator goes with it unless
    // it came from another address and the release's size and digest will judge the file.
    qint64 offset() const { return m_offset; }
    QList<QPair<QByteArray, QByteArray>> rangeFields();
    // Starts over from zero: the partial goes.
    void forgetResumable();

    // At the first bytes of the body (first, before they are written; empty for an answer
    // without a body): takes the answer's status and header fields. Returns false and sets
    // *error when the answer cannot be used; *restart then says that a new request from
    // zero would succeed (a 206 for another range or version). Nothing on disk changes
    // before the answer is accepted.
    bool begin(long status, const QMap<QByteArray, QByteArray> &headers, const QByteArray &first,
               QString *error, bool *restart);
    // An answer has begun and not ended.
    bool isOpen() const { return m_answering; }
    // Appends what arrived; false (and *error) on a write failure or when more arrives
    // than the answer or the release announced.
    bool write(const char *data, qint64 size, QString *error);

    // Bytes of the whole file so far (offset included) and its size, when known.
    qint64 bytes() const { return m_offset + m_received; }
    qint64 expectedTotal() const { return m_total; }
    bool overran() const { return m_overran; }
    // The answer was not the release's file: more bytes than it has, or a web page.
    bool sourceAtFault() const { return m_overran || m_notTheFile; }
    // The file being written continues bytes of an earlier answer.
    bool continuesEarlierBytes() const { return m_answering && m_offset > 0; }

    // Between two requests of one download (a continuation, another source): what reached
    // the disk stays, noted, and the next request asks for the rest. Returns the bytes to
    // continue from; 0 when nothing can be continued (the partial is then gone).
    qint64 pause();
    // Checks the whole file and moves it over the destination. Empty on success, else
    // why nothing was replaced (the partial is then gone).
    QString commit();
    // The last commit() found a size or digest other than the release's.
    bool mismatched() const { return m_mismatch; }
    // After a stop, a failure or a time-out: keeps what reached the disk for the next
    // attempt, or removes it when it cannot be resumed safely.
    void keepForResume();
    // Removes the partial and its note.
    void discard();

private:
    struct Note
    {
        QString url;
        QByteArray etag;
        QByteArray lastModified;
        qint64 size = -1;
    };

    bool openFresh(QString *error);
    bool flushPending(QString *error);
    // Everything written and on the disk: the file's size is what was handed over.
    bool settleOnDisk(QString *error);
    // The digest thread goes; its hash and count are this object's again.
    void stopHashing();
    void startHashing();
    // With m_noteMutex held.
    void writeNoteLocked();
    bool continuable() const;
    QString writeError(const QString &reason) const;

    QString m_destination;
    QString m_partial;
    QStringList m_urls;
    QString m_url;
    ExpectedFile m_expected;
    Writes m_writes;
    PartFile m_file;
    qint64 m_onDisk = 0; // bytes handed to the file
    QByteArray m_pending;
    // The SHA-256 of the partial's first m_hashed bytes, as read back from the disk.
    QCryptographicHash m_hash{QCryptographicHash::Sha256};
    qint64 m_hashed = 0;
    std::unique_ptr<BackgroundHash> m_hashing;
    std::mutex m_noteMutex;        // the note is written by the digest thread too
    Note m_note;                   // of the answer that wrote the partial's bytes
    qint64 m_checkpointHashed = 0; // what the note vouches for
    QByteArray m_checkpointDigest;
    qint64 m_offset = 0;          // bytes of an earlier answer that this one continues
    qint64 m_received = 0;        // bytes handed over by this answer
    qint64 m_total = -1;          // size of the whole file, when announced
    bool m_binary = true;         // the release names a program or an archive
    QByteArray m_storedValidator; // of the partial found, for If-Range
    QString m_storedUrl;          // where the partial found came from
    QByteArray m_storedDigest;    // the note's digest of the partial's first m_offset bytes
    bool m_foreignRange = false;  // the part asked for goes without If-Range
    QByteArray m_etag;            // of this answer
    QByteArray m_lastModified;
    bool m_answering = false;
    bool m_overran = false;
    bool m_notTheFile = false;
    bool m_mismatch = false;
    bool m_writeFailed = false;
};

// Empty when a file of need bytes fits on the disk of folder with a small margin, else
// "not enough free space: {need} needed, {have} free".
QString freeSpaceProblem(const QString &folder, qint64 need);

// Removes partial files, their notes and their left-over locks in folder whose last change
// is older than maxAgeDays.
void removeStalePartials(const QString &folder, int maxAgeDays = 7);

} // namespace korvane::net
