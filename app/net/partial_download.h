#pragma once

#include <QByteArray>
#include <QCryptographicHash>
#include <QFile>
#include <QMap>
#include <QString>

#include <memory>

namespace korvane::net {

// What the cached release says of the asset; unknown fields are not checked.
struct ExpectedFile
{
    qint64 size = -1;
    QByteArray sha256Hex; // lower-case hex, empty when unknown
};

// The file a download goes to while it runs: a hidden partial file beside the
// destination, ".{name}.korvane-part", with a small note ".{name}.korvane-part.json" of
// what resuming needs (address, validator, size). Only a complete body whose size and
// digest match replaces the destination; until then the destination is untouched. A
// transfer that stops early keeps the partial when the server named a validator, so the
// next attempt can ask for the rest with Range and If-Range.
class PartialDownload
{
public:
    enum class Writes {
        InPieces, // what arrives goes to the file at once, in pieces of at most 8192 bytes
        Gathered, // what arrives is gathered into large writes: fewer system calls
    };

    PartialDownload(const QString &folder, const QString &fileName, const QString &url,
                    const ExpectedFile &expected, Writes writes);
    ~PartialDownload();
    PartialDownload(const PartialDownload &) = delete;
    PartialDownload &operator=(const PartialDownload &) = delete;

    QString destinationPath() const { return m_destination; }
    QString partialPath() const { return m_partial; }
    QString notePath() const { return m_partial + QStringLiteral(".json"); }
    static QString partialPathFor(const QString &folder, const QString &fileName);

    // Looks for what an earlier attempt at the same address left and returns how many
    // bytes of it can be resumed (0: start from zero). A partial that cannot be trusted
    // is removed.
    qint64 findResumable();
    // The resume offset and the If-Range value to send with it.
    qint64 offset() const { return m_offset; }
    QByteArray ifRange() const;
    // Starts over from zero: the partial goes.
    void forgetResumable();

    // At the first byte of the body: takes the answer's status and header fields.
    // Returns false and sets *error when the answer cannot be used; *restart then says
    // that a new request from zero would succeed (a 206 for another range or version).
    bool begin(long status, const QMap<QByteArray, QByteArray> &headers, QString *error,
               bool *restart);
    bool isOpen() const { return m_file != nullptr; }
    // Appends what arrived; false (and *error) on a write failure or when more arrives
    // than the answer or the release announced.
    bool write(const char *data, qint64 size, QString *error);

    // Bytes of the whole file so far (offset included) and its size, when known.
    qint64 bytes() const { return m_offset + m_received; }
    qint64 expectedTotal() const { return m_total; }
    bool overran() const { return m_overran; }

    // Checks the whole file and moves it over the destination. Empty on success, else
    // why nothing was replaced (the partial is then gone).
    QString commit();
    // After a stop, a failure or a time-out: keeps what reached the disk for the next
    // attempt, or removes it when it cannot be resumed safely.
    void keepForResume();
    // Removes the partial and its note.
    void discard();

private:
    bool openFile(bool append, QString *error);
    bool flushPending(QString *error);
    // Everything written and on the disk: the file's size is what was handed over.
    bool settleOnDisk(QString *error);
    bool hashExisting(QString *error);
    QString writeError() const;

    QString m_destination;
    QString m_partial;
    QString m_url;
    ExpectedFile m_expected;
    Writes m_writes;
    std::unique_ptr<QFile> m_file;
    QCryptographicHash m_hash{QCryptographicHash::Sha256};
    qint64 m_offset = 0;          // bytes of an earlier attempt that this one continues
    qint64 m_received = 0;        // bytes handed over by this attempt
    qint64 m_total = -1;          // size of the whole file, when announced
    QByteArray m_storedValidator; // of the partial found, for If-Range
    QByteArray m_etag;            // of this answer
    QByteArray m_lastModified;
    QByteArray m_pending;
    bool m_overran = false;
    bool m_writeFailed = false;
};

// Empty when a file of need bytes fits on the disk of folder with a small margin, else
// "not enough free space: {need} needed, {have} free".
QString freeSpaceProblem(const QString &folder, qint64 need);

// Removes partial files (and their notes) in folder whose last change is older than
// maxAgeDays.
void removeStalePartials(const QString &folder, int maxAgeDays = 7);

} // namespace korvane::net
