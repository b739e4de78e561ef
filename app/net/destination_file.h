#pragma once

#include "app/net/download.h"

#include <QCryptographicHash>
#include <QString>

#include <memory>

class QSaveFile;

namespace korvane::net {

// The file a download goes to. The body is written to a temporary file beside the
// destination, hashed on the way when a digest is expected; commit() checks it against
// what the release cache announced and only then moves it over the destination. Anything
// else (discard(), an error, destruction) removes the temporary file and leaves the
// destination untouched.
class DestinationFile
{
public:
    enum class Writes {
        InPieces, // what arrives goes to the file at once, in pieces of at most 8192 bytes
        Gathered, // what arrives is gathered into large writes: fewer system calls
    };

    DestinationFile(const QString &folder, const QString &fileName, const ExpectedFile &expected,
                    Writes writes);
    ~DestinationFile();
    DestinationFile(const DestinationFile &) = delete;
    DestinationFile &operator=(const DestinationFile &) = delete;

    QString path() const { return m_path; }
    bool isOpen() const;
    // Both set *error and return false on failure.
    bool open(QString *error);
    bool write(const char *data, qint64 size, QString *error);
    // Empty on success, else why the file was not kept.
    QString commit();
    void discard();
    qint64 bytes() const { return m_bytes; }

private:
    bool flushPending(QString *error);

    QString m_path;
    ExpectedFile m_expected;
    Writes m_writes;
    std::unique_ptr<QSaveFile> m_file;
    QCryptographicHash m_hash{QCryptographicHash::Sha256};
    qint64 m_bytes = 0;
    QByteArray m_pending;
};

} // namespace korvane::net
