#include "app/net/partial_download.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QStorageInfo>

#include <cerrno>
#include <cstdio>

#ifdef Q_OS_WIN
#include <qt_windows.h>
#endif

namespace korvane::net {
namespace {

constexpr qint64 kPieceBytes = 8192;
// Gathered bytes go to the file in writes of this size: one system call for many
// network reads.
constexpr int kFlushBytes = 256 * 1024;
const QString kSuffix = QStringLiteral(".korvane-part");

void setHidden(const QString &path, bool hidden)
{
#ifdef Q_OS_WIN
    const QString native = QDir::toNativeSeparators(path);
    const auto *name = reinterpret_cast<const wchar_t *>(native.utf16());
    const DWORD attributes = GetFileAttributesW(name);
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return;
    SetFileAttributesW(name, hidden ? (attributes | FILE_ATTRIBUTE_HIDDEN)
                                    : (attributes & ~DWORD(FILE_ATTRIBUTE_HIDDEN)));
#else
    // The leading dot hides it.
    Q_UNUSED(path)
    Q_UNUSED(hidden)
#endif
}

// Moves from over to in one step: an existing destination is replaced, never removed first.
bool replaceFile(const QString &from, const QString &to, QString *error)
{
#ifdef Q_OS_WIN
    const QString source = QDir::toNativeSeparators(from);
    const QString target = QDir::toNativeSeparators(to);
    if (MoveFileExW(reinterpret_cast<const wchar_t *>(source.utf16()),
                    reinterpret_cast<const wchar_t *>(target.utf16()),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return true;
    *error = qt_error_string(int(GetLastError()));
#else
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0)
        return true;
    *error = qt_error_string(errno);
#endif
    return false;
}

// "bytes 100-199/1000": the first byte and the whole size (-1 when "*").
bool parseContentRange(const QByteArray &value, qint64 *first, qint64 *total)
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
    const QByteArray size = text.mid(slash + 1).trimmed();
    *total = size == "*" ? -1 : size.toLongLong(&ok);
    return size == "*" || ok;
}

// A validator that If-Range accepts: a strong entity tag, else a date.
QByteArray usableValidator(const QByteArray &etag, const QByteArray &lastModified)
{
    if (!etag.isEmpty() && !etag.startsWith("W/"))
        return etag;
    return lastModified;
}

QString formatBytes(qint64 bytes)
{
    return QLocale::c().formattedDataSize(bytes, 1, QLocale::DataSizeIecFormat);
}

// A web page or a text where a file was asked for: a portal, a quota notice, an error page
// with a success status.
bool isTextType(const QByteArray &contentType)
{
    const QByteArray type = contentType.trimmed().toLower();
    return type.startsWith("text/html") || type.startsWith("text/plain") ||
           type.startsWith("application/xhtml");
}

bool looksLikeWebPage(const char *data, qint64 size)
{
    QByteArray start = QByteArray::fromRawData(data, int(qMin<qint64>(size, 256)));
    if (start.startsWith("\xEF\xBB\xBF"))
        start = start.mid(3);
    start = start.trimmed().left(16).toLower();
    return start.startsWith("<!doctype html") || start.startsWith("<html") ||
           start.startsWith("<head") || start.startsWith("<body");
}

} // namespace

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

PartialDownload::PartialDownload(const QString &folder, const QString &fileName,
                                 const QStringList &urls, const ExpectedFile &expected,
                                 Writes writes)
    : m_destination(QDir(folder).filePath(fileName)), m_partial(partialPathFor(folder, fileName)),
      m_urls(urls), m_url(urls.value(0)), m_expected(expected), m_writes(writes),
      m_total(expected.size), m_binary(namesBinaryFile(fileName))
{
}

PartialDownload::~PartialDownload()
{
    if (m_file)
        keepForResume();
}

QString PartialDownload::partialPathFor(const QString &folder, const QString &fileName)
{
    return QDir(folder).filePath(QLatin1Char('.') + fileName + kSuffix);
}

qint64 PartialDownload::findResumable()
{
    m_offset = 0;
    m_storedValidator.clear();
    QFile noteFile(notePath());
    const qint64 have = QFileInfo(m_partial).size();
    if (!QFileInfo::exists(m_partial) && !noteFile.exists())
        return 0;
    QJsonObject note;
    if (noteFile.size() < 64 * 1024 && noteFile.open(QIODevice::ReadOnly))
        note = QJsonDocument::fromJson(noteFile.readAll()).object();
    noteFile.close();
    const QByteArray validator = usableValidator(note.value("etag").toString().toLatin1(),
                                                 note.value("last_modified").toString().toLatin1());
    const qint64 size = static_cast<qint64>(note.value("size").toDouble(-1));
    const QString url = note.value("url").toString();
    const bool sameFile =
        m_urls.contains(url) && (m_expected.size < 0 || size < 0 || size == m_expected.size);
    // Without a validator only the release's size and digest can tell the bytes are right.
    const bool checkable = !validator.isEmpty() || m_expected.verifiable();
    if (!sameFile || !checkable || have <= 0 || (size >= 0 && have >= size)) {
        discard();
        return 0;
    }
    m_offset = have;
    m_storedValidator = validator;
    m_storedUrl = url;
    if (m_total < 0)
        m_total = size;
    return m_offset;
}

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

void PartialDownload::forgetResumable()
{
    discard();
    m_offset = 0;
    m_storedValidator.clear();
    m_storedUrl.clear();
    m_foreignRange = false;
    m_total = m_expected.size;
}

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

    qint64 announced = -1; // the whole file's size by this answer
    bool append = false;
    if (status == 206) {
        qint64 first = -1;
        qint64 total = -1;
        if (m_offset == 0 || !parseContentRange(headers.value("content-range"), &first, &total) ||
            first != m_offset) {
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
        announced = total >= 0 ? total : (contentLength >= 0 ? m_offset + contentLength : -1);
        append = true;
    } else {
        // The whole file: a new version, or a server that ignores ranges.
        m_offset = 0;
        m_total = m_expected.size;
        announced = contentLength;
    }

    if (announced >= 0) {
        if (m_expected.size >= 0 && announced > m_expected.size) {
            m_overran = true;
            *error = QStringLiteral("the answer announces %1 bytes, more than the %2 bytes "
                                    "of the release")
                         .arg(announced)
                         .arg(m_expected.size);
            return false;
        }
        m_total = announced;
    }
    if (m_total >= 0) {
        const QString problem = freeSpaceProblem(QFileInfo(m_partial).absolutePath(),
                                                 m_total - (append ? m_offset : 0));
        if (!problem.isEmpty()) {
            *error = problem;
            return false;
        }
    }
    if (!openFile(append, error))
        return false;
    if (append && !m_expected.sha256Hex.isEmpty() && !hashExisting(error))
        return false;
    return true;
}

bool PartialDownload::openFile(bool append, QString *error)
{
    m_file = std::make_unique<QFile>(m_partial);
    // Pieces pass through the file's own small buffer (two pieces a system call); gathered
    // writes are large enough to skip it.
    QIODevice::OpenMode mode = QIODevice::WriteOnly;
    mode |= append ? QIODevice::Append : QIODevice::Truncate;
    if (m_writes == Writes::Gathered)
        mode |= QIODevice::Unbuffered;
    if (!m_file->open(mode)) {
        *error = QStringLiteral("cannot write %1: %2")
                     .arg(QDir::toNativeSeparators(m_destination), m_file->errorString());
        m_file.reset();
        m_writeFailed = true;
        return false;
    }
    setHidden(m_partial, true);
    if (!append)
        m_offset = 0;
    m_received = 0;
    m_hash.reset();
    return true;
}

bool PartialDownload::hashExisting(QString *error)
{
    QFile existing(m_partial);
    if (!existing.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read %1: %2").arg(m_partial, existing.errorString());
        return false;
    }
    qint64 left = m_offset;
    while (left > 0) {
        const QByteArray chunk = existing.read(qMin<qint64>(left, 1 << 20));
        if (chunk.isEmpty()) {
            *error = QStringLiteral("cannot read %1: %2").arg(m_partial, existing.errorString());
            return false;
        }
        m_hash.addData(chunk);
        left -= chunk.size();
    }
    return true;
}

QString PartialDownload::writeError() const
{
    return QStringLiteral("cannot write %1: %2")
        .arg(QDir::toNativeSeparators(m_destination), m_file->errorString());
}

bool PartialDownload::write(const char *data, qint64 size, QString *error)
{
    if (m_total >= 0 && bytes() + size > m_total) {
        m_overran = true;
        *error = QStringLiteral("more data than announced: the file has %1 bytes").arg(m_total);
        return false;
    }
    if (m_writes == Writes::InPieces) {
        for (qint64 offset = 0; offset < size; offset += kPieceBytes) {
            const qint64 piece = qMin(kPieceBytes, size - offset);
            if (m_file->write(data + offset, piece) != piece) {
                m_writeFailed = true;
                *error = writeError();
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
    m_received += size;
    return true;
}

bool PartialDownload::flushPending(QString *error)
{
    if (m_pending.isEmpty())
        return true;
    if (m_file->write(m_pending) != m_pending.size()) {
        m_writeFailed = true;
        *error = writeError();
        return false;
    }
    m_pending.clear();
    return true;
}

bool PartialDownload::settleOnDisk(QString *error)
{
    if (!flushPending(error))
        return false;
    // What was handed to the file is not yet what reached the disk.
    if (!m_file->flush()) {
        m_writeFailed = true;
        *error = writeError();
        return false;
    }
    if (m_file->size() != bytes()) {
        m_writeFailed = true;
        *error = QStringLiteral("cannot write %1: only %2 of %3 bytes reached the disk")
                     .arg(QDir::toNativeSeparators(m_destination))
                     .arg(m_file->size())
                     .arg(bytes());
        return false;
    }
    return true;
}

QString PartialDownload::commit()
{
    m_mismatch = false;
    QString failure;
    // An empty body writes nothing, yet the answer is a file all the same.
    if (!m_file && !openFile(false, &failure))
        return failure;
    if (!settleOnDisk(&failure)) {
        discard();
        return failure;
    }
    if (m_expected.size >= 0 && bytes() != m_expected.size) {
        failure = QStringLiteral("size mismatch: expected %1 bytes, got %2 bytes")
                      .arg(m_expected.size)
                      .arg(bytes());
    } else if (!m_expected.sha256Hex.isEmpty()) {
        const QByteArray actual = m_hash.result().toHex();
        if (actual != m_expected.sha256Hex.toLower()) {
            failure = QStringLiteral("SHA-256 mismatch: expected %1, got %2")
                          .arg(QString::fromLatin1(m_expected.sha256Hex.toLower()),
                               QString::fromLatin1(actual));
        }
    }
    if (!failure.isEmpty()) {
        m_mismatch = true;
        discard();
        return failure;
    }
    m_file->close();
    m_file.reset();
    setHidden(m_partial, false);
    QString reason;
    if (!replaceFile(m_partial, m_destination, &reason)) {
        discard();
        return QStringLiteral("cannot replace %1: %2")
            .arg(QDir::toNativeSeparators(m_destination), reason);
    }
    QFile::remove(notePath());
    return QString();
}

void PartialDownload::keepForResume()
{
    if (!m_file)
        return; // this attempt wrote nothing: an earlier partial stays as it was
    QString error;
    const QByteArray validator = usableValidator(m_etag, m_lastModified);
    if (m_overran || m_notTheFile || m_writeFailed ||
        (validator.isEmpty() && !m_expected.verifiable()) || !settleOnDisk(&error) ||
        bytes() == 0) {
        discard();
        return;
    }
    m_file->close();
    m_file.reset();
    QJsonObject note;
    note.insert(QStringLiteral("url"), m_url);
    note.insert(QStringLiteral("etag"), QString::fromLatin1(m_etag));
    note.insert(QStringLiteral("last_modified"), QString::fromLatin1(m_lastModified));
    note.insert(QStringLiteral("size"), double(m_total));
    QFile noteFile(notePath());
    if (!noteFile.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        noteFile.write(QJsonDocument(note).toJson(QJsonDocument::Compact)) < 0 ||
        !noteFile.flush()) {
        noteFile.close();
        discard();
        return;
    }
    noteFile.close();
    setHidden(notePath(), true);
}

void PartialDownload::discard()
{
    if (m_file) {
        m_file->close();
        m_file.reset();
    }
    m_pending.clear();
    QFile::remove(m_partial);
    QFile::remove(notePath());
}

void removeStalePartials(const QString &folder, int maxAgeDays)
{
    const QDateTime limit = QDateTime::currentDateTime().addDays(-maxAgeDays);
    const QFileInfoList files = QDir(folder).entryInfoList(
        {QLatin1Char('*') + kSuffix, QLatin1Char('*') + kSuffix + QStringLiteral(".json")},
        QDir::Files | QDir::Hidden);
    for (const QFileInfo &info : files) {
        if (info.fileName().startsWith(QLatin1Char('.')) && info.lastModified() < limit)
            QFile::remove(info.absoluteFilePath());
    }
}

} // namespace korvane::net
