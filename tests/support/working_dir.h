#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace korvane::test {

// Runs a test in a fresh temporary working directory, so the program's relative paths
// (./app/Settings, logs, Downloads, ...) are exercised for real. Restores the previous
// directory when it goes.
class WorkingDirectory
{
public:
    explicit WorkingDirectory();
    ~WorkingDirectory();
    WorkingDirectory(const WorkingDirectory &) = delete;
    WorkingDirectory &operator=(const WorkingDirectory &) = delete;

    QString path() const;
    QString filePath(const QString &relative) const;

    // Copies the shipped app/resource folder of the source tree here.
    void copyResources();
    // Puts a real font (Debian's DejaVu Serif, not the program's own) where the program
    // looks for its font, so that tests see a family other than the default. Returns its
    // family, empty when the system has no such file.
    static QString installProgramFont();
    // A file of the source tree (tests/fixtures/...), wherever the test runs from.
    static QString sourceFile(const QString &relative);

    // Whole file as bytes (empty when missing), and writing one (parents created).
    static QByteArray readFile(const QString &path);
    static void writeFile(const QString &path, const QByteArray &bytes);

private:
    QTemporaryDir m_dir;
    QString m_previous;
};

// The program's log for a test: opens the sink in ./logs of the current directory and
// closes it when it goes.
class LogCapture
{
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    // Every line written so far, without the line break.
    QStringList lines() const;
    // "LEVEL | message" of every line: time and source location left out.
    QStringList entries() const;
    // Lines from here on only.
    void clear();

private:
    int m_skip = 0;
};

} // namespace korvane::test
