#include "app/common/log_sink.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QMutex>
#include <QMutexLocker>

#include <algorithm>
#include <memory>

namespace korvane {
namespace {

struct SinkState
{
    QMutex mutex;
    QString folder;
    std::unique_ptr<QFile> file;
    qint64 maxFileSize = LogSink::defaultMaxFileSize;
    QtMessageHandler previous = nullptr;
    bool installed = false;
    bool holding = false;   // between holdUntilOpen() and open()
    QList<QByteArray> held; // lines written before the file was open
};

constexpr int maxHeldLines = 1000;

SinkState &state()
{
    static SinkState s;
    return s;
}

bool isOwnCategory(const char *category)
{
    return category && qstrncmp(category, "app.", 4) == 0;
}

const char *levelName(QtMsgType type)
{
    switch (type) {
    case QtWarningMsg:
        return "WARNING";
    case QtCriticalMsg:
    case QtFatalMsg:
        return "ERROR";
    case QtDebugMsg:
        return "DEBUG";
    case QtInfoMsg:
        break;
    }
    return "INFO";
}

// A message is one line: control characters and line separators inside it (a tag name
// with a line break from a cache or a hostile server) are written as escapes, so no
// message can forge a second line. Other text, Chinese and emoji included, is unchanged.
QString escapeControls(const QString &message)
{
    const auto needsEscape = [](QChar c) {
        return c.category() == QChar::Other_Control || c.unicode() == 0x2028 ||
               c.unicode() == 0x2029;
    };
    if (std::none_of(message.cbegin(), message.cend(), needsEscape))
        return message;
    QString out;
    out.reserve(message.size() + 16);
    for (const QChar c : message) {
        if (!needsEscape(c)) {
            out += c;
            continue;
        }
        switch (c.unicode()) {
        case '\n':
            out += QLatin1String("\\n");
            break;
        case '\r':
            out += QLatin1String("\\r");
            break;
        case '\t':
            out += QLatin1String("\\t");
            break;
        default:
            out += c.unicode() < 0x100
                       ? QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'))
                       : QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        }
    }
    return out;
}

void removeOldFiles(const QString &folder)
{
    const QDateTime limit = QDateTime::currentDateTime().addDays(-LogSink::retentionDays);
    const QFileInfoList files =
        QDir(folder).entryInfoList({QStringLiteral("Korvane_*.log")}, QDir::Files);
    for (const QFileInfo &info : files) {
        if (info.lastModified() < limit)
            QFile::remove(info.absoluteFilePath());
    }
}

// First free "Korvane_{date}.{n}.log" beside a full file.
QString asideName(const QString &path)
{
    const QFileInfo info(path);
    for (int n = 1;; ++n) {
        const QString target =
            info.dir().filePath(QStringLiteral("%1.%2.log").arg(info.completeBaseName()).arg(n));
        if (!QFile::exists(target))
            return target;
    }
}

// Opens the file of the given date for appending; a file that is already full is moved
// aside first, keeping its date and getting the first free sequence number. When it
// cannot be moved (another program holds it), the new lines go to that free name
// instead, so the sink does not retry the move on every line. Caller holds the mutex.
bool openFileFor(SinkState &s, const QDate &date)
{
    QString path = QDir(s.folder).filePath(LogSink::fileNameFor(date));
    if (QFileInfo(path).size() >= s.maxFileSize) {
        const QString aside = asideName(path);
        if (!QFile::rename(path, aside))
            path = aside;
    }
    auto file = std::make_unique<QFile>(path);
    if (!file->open(QIODevice::WriteOnly | QIODevice::Append))
        return false;
    s.file = std::move(file);
    return true;
}

void rotate(SinkState &s)
{
    s.file->close();
    s.file.reset();
    removeOldFiles(s.folder);
    openFileFor(s, QDate::currentDate());
}

void handler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    SinkState &s = state();
    if (!isOwnCategory(context.category)) {
        if (s.previous)
            s.previous(type, context, message);
        return;
    }
    const QByteArray line =
        LogSink::formatLine(QDateTime::currentDateTime(), type, context.category, context.function,
                            context.line, message)
            .toUtf8();
    QMutexLocker lock(&s.mutex);
    if (!s.file) {
        if (s.holding && s.held.size() < maxHeldLines)
            s.held << line;
        return;
    }
    if (s.file->size() >= s.maxFileSize) {
        rotate(s);
        if (!s.file)
            return;
    }
    s.file->write(line);
    s.file->flush();
}

} // namespace

bool LogSink::open(const QString &folder)
{
    SinkState &s = state();
    {
        QMutexLocker lock(&s.mutex);
        s.folder = folder;
        QDir().mkpath(folder);
        removeOldFiles(folder);
        s.file.reset();
        const bool opened = openFileFor(s, QDate::currentDate());
        if (opened) {
            for (const QByteArray &line : qAsConst(s.held))
                s.file->write(line);
            s.file->flush();
        }
        s.held.clear();
        s.holding = false;
        if (!opened)
            return false;
    }
    if (!s.installed) {
        s.previous = qInstallMessageHandler(handler);
        s.installed = true;
    }
    return true;
}

void LogSink::holdUntilOpen()
{
    SinkState &s = state();
    {
        QMutexLocker lock(&s.mutex);
        s.holding = true;
    }
    if (!s.installed) {
        s.previous = qInstallMessageHandler(handler);
        s.installed = true;
    }
}

void LogSink::close()
{
    SinkState &s = state();
    if (s.installed) {
        qInstallMessageHandler(s.previous);
        s.installed = false;
        s.previous = nullptr;
    }
    QMutexLocker lock(&s.mutex);
    s.file.reset();
    s.held.clear();
    s.holding = false;
}

bool LogSink::isOpen()
{
    QMutexLocker lock(&state().mutex);
    return state().file != nullptr;
}

QString LogSink::currentFilePath()
{
    QMutexLocker lock(&state().mutex);
    return state().file ? state().file->fileName() : QString();
}

// Dates are formatted with the C locale: QDate::toString follows the system's locale,
// which writes Arabic-Indic or Persian digits on some classroom PCs.
QString LogSink::fileNameFor(const QDate &date)
{
    return QStringLiteral("Korvane_%1.log")
        .arg(QLocale::c().toString(date, QStringLiteral("yyyy-MM-dd")));
}

QString LogSink::formatLine(const QDateTime &time, QtMsgType type, const char *category,
                            const char *function, int line, const QString &message)
{
    return QLocale::c().toString(time, QStringLiteral("yyyy-MM-dd HH:mm:ss:zzz")) +
           QStringLiteral(" | ") + QLatin1String(levelName(type)) + QStringLiteral(" | ") +
           QString::fromUtf8(category ? category : "") + QLatin1Char(':') + functionName(function) +
           QLatin1Char(':') + QString::number(line) + QStringLiteral(" - ") +
           escapeControls(message) + QLatin1Char('\n');
}

QString LogSink::functionName(const char *signature)
{
    if (!signature || !*signature)
        return QStringLiteral("?");
    QString name = QString::fromUtf8(signature);
    const int paren = name.indexOf(QLatin1Char('('));
    if (paren >= 0)
        name.truncate(paren);
    const int scope = name.lastIndexOf(QLatin1String("::"));
    if (scope >= 0)
        name = name.mid(scope + 2);
    const int space = name.lastIndexOf(QLatin1Char(' '));
    if (space >= 0)
        name = name.mid(space + 1);
    return name.isEmpty() ? QStringLiteral("?") : name;
}

void LogSink::setMaxFileSize(qint64 bytes)
{
    QMutexLocker lock(&state().mutex);
    state().maxFileSize = bytes;
}

} // namespace korvane
