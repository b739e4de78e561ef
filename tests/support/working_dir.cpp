/*
 * Gives tests a throwaway current directory and a view of the program's log. WorkingDirectory
 * moves the process into a fresh QTemporaryDir and moves it back on destruction, and it offers
 * static helpers for source-tree paths and whole-file reads and writes. LogCapture opens the log
 * sink under the current directory and rereads the log file on every query. It hides the lines
 * that came before its last clear(), so it belongs after the WorkingDirectory it writes into.
 */
#include "tests/support/working_dir.h"

#include "app/common/log_sink.h"
#include "app/common/paths.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QtTest>

namespace korvane::test {

// m_previous is taken in the initialiser, before the directory changes, so the destructor can
// return to it.
WorkingDirectory::WorkingDirectory() : m_previous(QDir::currentPath())
{
    QVERIFY2(m_dir.isValid(), "temporary directory");
    QDir::setCurrent(m_dir.path());
}

WorkingDirectory::~WorkingDirectory()
{
    QDir::setCurrent(m_previous);
}

QString WorkingDirectory::path() const
{
    return m_dir.path();
}

QString WorkingDirectory::filePath(const QString &relative) const
{
    return QDir(m_dir.path()).filePath(relative);
}

void WorkingDirectory::copyResources()
{
    const QString source = QStringLiteral(KORVANE_SOURCE_DIR "/app/resource");
    QDirIterator it(source, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString from = it.next();
        // Keeps the layout below the source folder: a file at icons/a.png there lands at
        // app/resource/icons/a.png under the temporary directory.
        const QString to = filePath("app/resource/" + QDir(source).relativeFilePath(from));
        QDir().mkpath(QFileInfo(to).path());
        QFile::copy(from, to);
    }
}

QString WorkingDirectory::installProgramFont()
{
#ifdef Q_OS_WIN
    // Wine shows the Linux file system as drive Z:.
    const QString font = QStringLiteral("Z:/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf");
#else
    const QString font = QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf");
#endif
    // A relative target, so the font lands in whatever directory is current, normally the test's
    // WorkingDirectory.
    const QString target = QStringLiteral("app/resource/font/HarmonyOS_Sans_SC_Bold.ttf");
    QDir().mkpath(QFileInfo(target).path());
    // An empty family tells the caller that the font is not in place.
    if (!QFile::exists(font) || !QFile::copy(font, target))
        return QString();
    return QStringLiteral("DejaVu Serif");
}

QString WorkingDirectory::sourceFile(const QString &relative)
{
    return QStringLiteral(KORVANE_SOURCE_DIR "/") + relative;
}

QByteArray WorkingDirectory::readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

void WorkingDirectory::writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

LogCapture::LogCapture()
{
    QVERIFY(LogSink::open(logFolder()));
}

LogCapture::~LogCapture()
{
    LogSink::close();
}

QStringList LogCapture::lines() const
{
    const QString path = LogSink::currentFilePath();
    // The file is read afresh on each call, so lines written since the last call are included;
    // empty lines are dropped.
    QStringList all =
        QString::fromUtf8(WorkingDirectory::readFile(path)).split('\n', Qt::SkipEmptyParts);
    return all.mid(m_skip);
}

QStringList LogCapture::entries() const
{
    QStringList out;
    for (const QString &line : lines()) {
        // For a line "12:00 | INFO | a:b:3 - hello" the second field and the text after the first
        // " - " give "INFO | hello".
        const QStringList fields = line.split(QStringLiteral(" | "));
        const int dash = line.indexOf(QStringLiteral(" - "));
        // Lines that do not fit that shape are kept whole rather than dropped.
        if (fields.size() < 3 || dash < 0) {
            out << line;
            continue;
        }
        out << fields.at(1) + QStringLiteral(" | ") + line.mid(dash + 3);
    }
    return out;
}

void LogCapture::clear()
{
    // Counts the lines present now, so later calls skip them.
    m_skip += lines().size();
}

} // namespace korvane::test
