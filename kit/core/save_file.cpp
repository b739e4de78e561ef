#include "kit/core/save_file.h"

#include <QDateTime>
#include <QFile>
#include <QLocale>
#include <QSaveFile>

#ifdef Q_OS_WIN
#include <io.h>
#else
#include <unistd.h>
#endif

namespace fluent {
namespace {

// Some file systems (network shares, delayed allocation) report a full disk only when
// the data is forced out; QSaveFile::commit() syncs too but ignores that failure.
bool syncToDisk(QFileDevice &file)
{
#ifdef Q_OS_WIN
    return _commit(file.handle()) == 0;
#else
    return ::fsync(file.handle()) == 0;
#endif
}

} // namespace

QString saveWholeFile(const QString &path, const QByteArray &data)
{
    QSaveFile file(path);
    // Unbuffered: each write reaches the system at once and reports its own failure. A
    // buffered save file writes only in commit(), and Qt 5 renames even when that last
    // flush fails, leaving an empty file in place of the old one.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return file.errorString();
    QString reason;
    // A write that stops part-way sets no error: only the next one fails and says why
    // (a full disk, say).
    qint64 written = 0;
    while (written < data.size()) {
        const qint64 n = file.write(data.constData() + written, data.size() - written);
        if (n <= 0)
            break;
        written += n;
    }
    if (written != data.size() || !file.flush())
        reason = file.errorString();
    else if (file.size() != data.size())
        reason = QStringLiteral("only %1 of %2 bytes reached the disk")
                     .arg(file.size())
                     .arg(data.size());
    else if (!syncToDisk(file))
        reason = qt_error_string(errno);
    if (!reason.isEmpty()) {
        file.cancelWriting();
        return reason;
    }
    if (!file.commit())
        return file.errorString();
    return QString();
}

QString keepDamagedFile(const QString &path)
{
    // ASCII digits whatever the system's locale.
    const QString base =
        path + QStringLiteral(".damaged-") +
        QLocale::c().toString(QDateTime::currentDateTime(), QStringLiteral("yyyyMMdd-HHmmss"));
    QString kept = base;
    for (int n = 2; QFile::exists(kept); ++n)
        kept = base + QStringLiteral("-%1").arg(n);
    return QFile::rename(path, kept) ? kept : QString();
}

} // namespace fluent
