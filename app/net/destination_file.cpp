#include "app/net/destination_file.h"

#include <QDir>
#include <QSaveFile>

namespace korvane::net {
namespace {

constexpr qint64 kPieceBytes = 8192;
// Gathered bytes go to the file in writes of this size: one system call for many
// network reads.
constexpr int kFlushBytes = 256 * 1024;

} // namespace

DestinationFile::DestinationFile(const QString &folder, const QString &fileName,
                                 const ExpectedFile &expected, Writes writes)
    : m_path(QDir::toNativeSeparators(QDir(folder).filePath(fileName))), m_expected(expected),
      m_writes(writes)
{
}

DestinationFile::~DestinationFile()
{
    discard();
}

bool DestinationFile::isOpen() const
{
    return m_file && m_file->isOpen();
}

bool DestinationFile::open(QString *error)
{
    m_file = std::make_unique<QSaveFile>(QDir::fromNativeSeparators(m_path));
    // Pieces pass through the file's own small buffer (two pieces a system call); gathered
    // writes are large enough to skip it.
    const QIODevice::OpenMode mode = m_writes == Writes::InPieces
                                         ? QIODevice::WriteOnly
                                         : QIODevice::WriteOnly | QIODevice::Unbuffered;
    if (m_file->open(mode))
        return true;
    *error = QStringLiteral("cannot write %1: %2").arg(m_path, m_file->errorString());
    m_file.reset();
    return false;
}

bool DestinationFile::write(const char *data, qint64 size, QString *error)
{
    if (m_writes == Writes::InPieces) {
        for (qint64 offset = 0; offset < size; offset += kPieceBytes) {
            const qint64 piece = qMin(kPieceBytes, size - offset);
            if (m_file->write(data + offset, piece) != piece) {
                *error = QStringLiteral("cannot write %1: %2").arg(m_path, m_file->errorString());
                return false;
            }
        }
    } else {
        m_pending.append(data, static_cast<int>(size));
        if (m_pending.size() >= kFlushBytes && !flushPending(error))
            return false;
    }
    // Hashing costs more than the copy on a fast link: only when there is a digest to meet.
    if (!m_expected.sha256Hex.isEmpty())
        m_hash.addData(data, static_cast<int>(size));
    m_bytes += size;
    return true;
}

bool DestinationFile::flushPending(QString *error)
{
    if (m_pending.isEmpty())
        return true;
    if (m_file->write(m_pending) != m_pending.size()) {
        *error = QStringLiteral("cannot write %1: %2").arg(m_path, m_file->errorString());
        return false;
    }
    m_pending.clear();
    return true;
}

QString DestinationFile::commit()
{
    QString failure;
    if (!flushPending(&failure))
        return failure;
    // What was handed to the file is not yet what reached the disk: a buffered save file
    // only writes in commit(), and Qt 5 renames even when that last write fails.
    if (!m_file->flush())
        return QStringLiteral("cannot write %1: %2").arg(m_path, m_file->errorString());
    if (m_file->size() != m_bytes) {
        return QStringLiteral("cannot write %1: only %2 of %3 bytes reached the disk")
            .arg(m_path)
            .arg(m_file->size())
            .arg(m_bytes);
    }
    if (m_expected.size >= 0 && m_bytes != m_expected.size) {
        return QStringLiteral("size mismatch: expected %1 bytes, got %2 bytes")
            .arg(m_expected.size)
            .arg(m_bytes);
    }
    if (!m_expected.sha256Hex.isEmpty()) {
        const QByteArray actual = m_hash.result().toHex();
        if (actual != m_expected.sha256Hex.toLower()) {
            return QStringLiteral("SHA-256 mismatch: expected %1, got %2")
                .arg(QString::fromLatin1(m_expected.sha256Hex.toLower()),
                     QString::fromLatin1(actual));
        }
    }
    if (!m_file->commit()) {
        const QString reason =
            QStringLiteral("cannot write %1: %2").arg(m_path, m_file->errorString());
        m_file.reset();
        return reason;
    }
    m_file.reset();
    return QString();
}

void DestinationFile::discard()
{
    // QSaveFile removes its temporary file when it goes without a commit.
    if (m_file)
        m_file->cancelWriting();
    m_file.reset();
}

} // namespace korvane::net
