#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

namespace korvane::net {

// Which file a handle or a name refers to: device and file number. Invalid for anything
// that is not one regular file (a link, a folder, a file with several names).
struct FileIdentity
{
    quint64 device = 0;
    quint64 file = 0;
    bool valid = false;

    bool operator==(const FileIdentity &other) const
    {
        return valid && other.valid && device == other.device && file == other.file;
    }
};

// A file the program made for itself beside a download (the partial file and its note),
// handled so that nothing planted under its name is ever followed: it is opened without
// following links (O_NOFOLLOW; on Windows the reparse point itself), and taken only when the
// open handle is one regular file with a single name. Reads and writes give their position,
// so a second thread may read what the first has written through the same handle.
class PartFile
{
public:
    enum class Open { Done, Missing, Foreign, Unwritable, Failed };

    PartFile() = default;
    ~PartFile();
    PartFile(const PartFile &) = delete;
    PartFile &operator=(const PartFile &) = delete;

    // Opens the file at path for reading and writing. Foreign: a link, a folder or a file
    // with another name besides; Unwritable: it may not be written (read-only, another
    // owner). *error says why for anything but Done.
    Open openExisting(const QString &path, QString *error);
    // Removes whatever has the name (a link, never its target) and creates a new, empty
    // file there, hidden on Windows.
    bool createFresh(const QString &path, QString *error);
    bool isOpen() const;
    void close();

    bool writeAt(qint64 position, const char *data, qint64 size, QString *error);
    // Bytes read, 0 at the end, -1 on a failure.
    qint64 readAt(qint64 position, char *data, qint64 size, QString *error) const;
    // -1 on a failure.
    qint64 size(QString *error) const;
    bool truncate(qint64 size, QString *error);
    FileIdentity identity() const;

    // What has the name, looked at without following a link.
    static FileIdentity identityAt(const QString &path);
    static bool isLinkOrOther(const QString &path); // something there, but no regular file
    // Removes the name: a link itself, a file even when it is read-only. True when nothing
    // has the name afterwards.
    static bool removeEntry(const QString &path);
    // Reads a small file without following links; false when it is missing, foreign or
    // larger than maxBytes.
    static bool readSmall(const QString &path, qint64 maxBytes, QByteArray *bytes);
    // Writes bytes to a fresh file beside path and moves it over path in one step.
    static bool writeSmall(const QString &path, const QByteArray &bytes, QString *error);
    // Moves from over to in one step: an existing to (a link included) is replaced, never
    // removed first and never followed.
    static bool replace(const QString &from, const QString &to, QString *error);
    // Sets or clears the hidden mark of a file of the program's (Windows; elsewhere its
    // leading dot hides it).
    static void hide(const QString &path);
    static void unhide(const QString &path);
    // Longest name, in the units the file system counts (UTF-8 bytes; UTF-16 units on
    // Windows), that the folder's file system takes.
    static int nameLimit(const QString &folder);
    // The length of name in those units.
    static int nameLength(const QString &name);

private:
#ifdef Q_OS_WIN
    void *m_handle = nullptr;
#else
    int m_fd = -1;
#endif
};

// An exclusive lock on a name, across processes: an operating-system lock on a small file
// of that name, which the system lets go of when the process ends, however it ends. The
// file goes with the lock.
class FileLock
{
public:
    enum class Result { Locked, Held, Failed };

    FileLock() = default;
    ~FileLock();
    FileLock(const FileLock &) = delete;
    FileLock &operator=(const FileLock &) = delete;

    // Held: another holder has it, in this process or another. *error says why on Failed.
    Result tryLock(const QString &path, QString *error);
    void unlock();
    bool isLocked() const;

private:
    QString m_path;
#ifdef Q_OS_WIN
    void *m_handle = nullptr;
#else
    int m_fd = -1;
#endif
};

} // namespace korvane::net
