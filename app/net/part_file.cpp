/*
 * Gives a download's partial file and its lock file one interface over Windows handles and POSIX
 * descriptors. PartFile opens or freshly creates a file by name without following links, refuses
 * anything that is not a regular file with a single name, then reads and writes at explicit
 * positions, so no shared file pointer matters. identity and identityAt let callers compare the
 * open file with what a path names now, and the static helpers remove, replace, read and write
 * small files by name. FileLock takes an exclusive lock on a file that goes away when its holder
 * lets go. Each object owns at most one handle, closed before reopening and on destruction.
 */
#include "app/net/part_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_WIN
#include <qt_windows.h>

#include <string>
#else
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace korvane::net {
namespace {

#ifdef Q_OS_WIN

// Beyond MAX_PATH only the extended form of a path reaches the file.
std::wstring nativePath(const QString &path)
{
    QString native = QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
    if (native.size() >= MAX_PATH - 12 && !native.startsWith(QLatin1String("\\\\?\\"))) {
        if (native.startsWith(QLatin1String("\\\\")))
            native = QStringLiteral("\\\\?\\UNC\\") + native.mid(2);
        else
            native = QStringLiteral("\\\\?\\") + native;
    }
    return native.toStdWString();
}

QString lastError()
{
    return qt_error_string(int(GetLastError()));
}

bool isOwnRegular(const BY_HANDLE_FILE_INFORMATION &info)
{
    // A reparse point, folder or device is rejected, and so is a file with a second hard link,
    // since writes through one name would show under another.
    const DWORD other =
        FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE;
    return (info.dwFileAttributes & other) == 0 && info.nNumberOfLinks == 1;
}

FileIdentity identityOf(HANDLE handle)
{
    // Any failed query, or a file that is not its own regular disk file, gives an invalid
    // identity; the file id joins the two 32-bit index halves.
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(handle, &info) || !isOwnRegular(info) ||
        GetFileType(handle) != FILE_TYPE_DISK)
        return FileIdentity();
    return FileIdentity{info.dwVolumeSerialNumber,
                        (quint64(info.nFileIndexHigh) << 32) | info.nFileIndexLow, true};
}

OVERLAPPED at(qint64 position)
{
    // Splits the 64-bit offset over two DWORDs: position 0x100000010 gives OffsetHigh 1 and Offset
    // 0x10.
    OVERLAPPED overlapped{};
    overlapped.Offset = DWORD(quint64(position) & 0xffffffffu);
    overlapped.OffsetHigh = DWORD(quint64(position) >> 32);
    return overlapped;
}

// Caps each ReadFile or WriteFile call at 1 GiB, so the count always fits the DWORD those calls
// take.
constexpr qint64 kMostPerCall = 1 << 30;

#else

QString lastError()
{
    return qt_error_string(errno);
}

bool isOwnRegular(const struct stat &info)
{
    return S_ISREG(info.st_mode) && info.st_nlink == 1;
}

// Device and inode together identify the file, so a later lstat of the name can be compared with
// it.
FileIdentity identityOf(const struct stat &info)
{
    if (!isOwnRegular(info))
        return FileIdentity();
    return FileIdentity{quint64(info.st_dev), quint64(info.st_ino), true};
}

#endif

} // namespace

PartFile::~PartFile()
{
    close();
}

FileLock::~FileLock()
{
    unlock();
}

#ifdef Q_OS_WIN

bool PartFile::isOpen() const
{
    return m_handle != nullptr;
}

void PartFile::close()
{
    if (m_handle)
        CloseHandle(static_cast<HANDLE>(m_handle));
    m_handle = nullptr;
}

PartFile::Open PartFile::openExisting(const QString &path, QString *error)
{
    close();
    // Sharing leaves out FILE_SHARE_WRITE, so no other handle may write the file while this one
    // holds it.
    const std::wstring name = nativePath(path);
    // The reparse point itself, never what it points at.
    const HANDLE handle =
        CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        *error = qt_error_string(int(code));
        if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND)
            return Open::Missing;
        // Access denied on a folder or reparse point means something other than a plain file holds
        // the name; on a file it means the file cannot be written.
        if (code == ERROR_ACCESS_DENIED)
            return isLinkOrOther(path) ? Open::Foreign : Open::Unwritable;
        return Open::Failed;
    }
    // Checked through the open handle, so the check covers the very file that will be written, not
    // whatever the name points at later.
    if (!identityOf(handle).valid) {
        CloseHandle(handle);
        *error = QStringLiteral("not a file of its own (a link, a folder or a second name)");
        return Open::Foreign;
    }
    m_handle = handle;
    return Open::Done;
}

bool PartFile::createFresh(const QString &path, QString *error)
{
    close();
    // The old entry goes first, so CREATE_NEW fails only if the name is taken again in between,
    // and is never followed.
    if (!removeEntry(path)) {
        *error = lastError();
        return false;
    }
    const std::wstring name = nativePath(path);
    const HANDLE handle = CreateFileW(
        name.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
        CREATE_NEW, FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        *error = lastError();
        return false;
    }
    m_handle = handle;
    return true;
}

bool PartFile::writeAt(qint64 position, const char *data, qint64 size, QString *error)
{
    // Writes until all bytes are in, at most kMostPerCall per call, moving position by what each
    // call wrote; a call that writes nothing fails the whole write so the loop cannot spin.
    while (size > 0) {
        OVERLAPPED overlapped = at(position);
        DWORD written = 0;
        if (!WriteFile(static_cast<HANDLE>(m_handle), data, DWORD(qMin(size, kMostPerCall)),
                       &written, &overlapped) ||
            written == 0) {
            *error = lastError();
            return false;
        }
        data += written;
        size -= written;
        position += written;
    }
    return true;
}

qint64 PartFile::readAt(qint64 position, char *data, qint64 size, QString *error) const
{
    // A single call that may return fewer bytes than asked; 0 at end of file, -1 with error set on
    // failure.
    OVERLAPPED overlapped = at(position);
    DWORD read = 0;
    if (!ReadFile(static_cast<HANDLE>(m_handle), data, DWORD(qMin(size, kMostPerCall)), &read,
                  &overlapped)) {
        if (GetLastError() == ERROR_HANDLE_EOF)
            return 0;
        *error = lastError();
        return -1;
    }
    return read;
}

qint64 PartFile::size(QString *error) const
{
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(static_cast<HANDLE>(m_handle), &size)) {
        *error = lastError();
        return -1;
    }
    return size.QuadPart;
}

// Grows or shrinks the file to exactly size bytes.
bool PartFile::truncate(qint64 size, QString *error)
{
    LARGE_INTEGER position{};
    position.QuadPart = size;
    // Every read and write names its own position: moving the pointer here disturbs none.
    if (!SetFilePointerEx(static_cast<HANDLE>(m_handle), position, nullptr, FILE_BEGIN) ||
        !SetEndOfFile(static_cast<HANDLE>(m_handle))) {
        *error = lastError();
        return false;
    }
    return true;
}

FileIdentity PartFile::identity() const
{
    return m_handle ? identityOf(static_cast<HANDLE>(m_handle)) : FileIdentity();
}

FileIdentity PartFile::identityAt(const QString &path)
{
    const std::wstring name = nativePath(path);
    // Backup semantics let a folder be opened too, which identityOf then reports invalid; with the
    // reparse-point flag a link yields its own identity, not its target's.
    const HANDLE handle = CreateFileW(
        name.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return FileIdentity();
    const FileIdentity identity = identityOf(handle);
    CloseHandle(handle);
    return identity;
}

bool PartFile::isLinkOrOther(const QString &path)
{
    const DWORD attributes = GetFileAttributesW(nativePath(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES &&
           (attributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) != 0;
}

// True when nothing is left under the name, including when there was nothing to begin with.
bool PartFile::removeEntry(const QString &path)
{
    const std::wstring name = nativePath(path);
    const DWORD attributes = GetFileAttributesW(name.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD code = GetLastError();
        return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND;
    }
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
        // A junction goes as a folder does, its target untouched; a real folder stays.
        return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) && RemoveDirectoryW(name.c_str());
    }
    // A read-only file would refuse deletion, so the flag is cleared first.
    if (attributes & FILE_ATTRIBUTE_READONLY)
        SetFileAttributesW(name.c_str(), attributes & ~DWORD(FILE_ATTRIBUTE_READONLY));
    return DeleteFileW(name.c_str()) || GetLastError() == ERROR_FILE_NOT_FOUND;
}

bool PartFile::readSmall(const QString &path, qint64 maxBytes, QByteArray *bytes)
{
    const std::wstring name = nativePath(path);
    const HANDLE handle = CreateFileW(
        name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
        OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    LARGE_INTEGER size{};
    // Fails for a file over maxBytes, one that is not its own regular file, or a short read.
    bool ok = identityOf(handle).valid && GetFileSizeEx(handle, &size) && size.QuadPart <= maxBytes;
    if (ok) {
        bytes->resize(int(size.QuadPart));
        DWORD read = 0;
        ok = ReadFile(handle, bytes->data(), DWORD(bytes->size()), &read, nullptr) &&
             read == DWORD(bytes->size());
    }
    CloseHandle(handle);
    return ok;
}

bool PartFile::writeSmall(const QString &path, const QByteArray &bytes, QString *error)
{
    // Writes the content to path plus ".tmp" and only then moves it over path, so path is touched
    // only by the final move; any failure removes the temporary.
    const QString temporary = path + QStringLiteral(".tmp");
    if (!removeEntry(temporary)) {
        *error = lastError();
        return false;
    }
    const std::wstring name = nativePath(temporary);
    const HANDLE handle =
        CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                    FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        *error = lastError();
        return false;
    }
    DWORD written = 0;
    const bool ok = WriteFile(handle, bytes.constData(), DWORD(bytes.size()), &written, nullptr) &&
                    written == DWORD(bytes.size());
    if (!ok)
        *error = lastError();
    CloseHandle(handle);
    if (!ok || !replace(temporary, path, error)) {
        removeEntry(temporary);
        return false;
    }
    return true;
}

bool PartFile::replace(const QString &from, const QString &to, QString *error)
{
    // Write-through makes the call return only once the move has been flushed to disk.
    if (MoveFileExW(nativePath(from).c_str(), nativePath(to).c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return true;
    *error = lastError();
    return false;
}

void PartFile::hide(const QString &path)
{
    const std::wstring name = nativePath(path);
    const DWORD attributes = GetFileAttributesW(name.c_str());
    // A name that cannot be read is left as it is, with no error reported.
    if (attributes != INVALID_FILE_ATTRIBUTES)
        SetFileAttributesW(name.c_str(), attributes | FILE_ATTRIBUTE_HIDDEN);
}

void PartFile::unhide(const QString &path)
{
    const std::wstring name = nativePath(path);
    const DWORD attributes = GetFileAttributesW(name.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES)
        SetFileAttributesW(name.c_str(), attributes & ~DWORD(FILE_ATTRIBUTE_HIDDEN));
}

// Longest name component the folder's volume allows, or 255 when the volume cannot be asked.
int PartFile::nameLimit(const QString &folder)
{
    const std::wstring name = nativePath(folder);
    wchar_t volume[MAX_PATH + 1] = {};
    DWORD longest = 0;
    if (GetVolumePathNameW(name.c_str(), volume, MAX_PATH) &&
        GetVolumeInformationW(volume, nullptr, 0, nullptr, &longest, nullptr, nullptr, 0) &&
        longest > 0)
        return int(longest);
    return 255;
}

int PartFile::nameLength(const QString &name)
{
    // Counted in UTF-16 units, the unit the Windows limit is given in.
    return name.size();
}

FileLock::Result FileLock::tryLock(const QString &path, QString *error)
{
    unlock();
    const std::wstring name = nativePath(path);
    // Deleted with the last handle: the holder's, when it lets go or its process ends.
    const HANDLE handle = CreateFileW(
        name.c_str(), GENERIC_READ | GENERIC_WRITE,
        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
        FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        *error = lastError();
        return Result::Failed;
    }
    OVERLAPPED whole{};
    // One byte at offset 0, taken without waiting: a lock another handle holds gives Held at once.
    if (!LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &whole)) {
        const DWORD code = GetLastError();
        CloseHandle(handle);
        if (code == ERROR_LOCK_VIOLATION || code == ERROR_IO_PENDING)
            return Result::Held;
        *error = qt_error_string(int(code));
        return Result::Failed;
    }
    m_handle = handle;
    m_path = path;
    return Result::Locked;
}

void FileLock::unlock()
{
    // Closing the handle releases the lock and, as the last handle, deletes the file.
    if (m_handle)
        CloseHandle(static_cast<HANDLE>(m_handle));
    m_handle = nullptr;
    m_path.clear();
}

bool FileLock::isLocked() const
{
    return m_handle != nullptr;
}

#else

bool PartFile::isOpen() const
{
    return m_fd >= 0;
}

void PartFile::close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

PartFile::Open PartFile::openExisting(const QString &path, QString *error)
{
    close();
    // Non-blocking: a FIFO planted under the name must not hold the transfer up.
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_RDWR | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        const int code = errno;
        *error = qt_error_string(code);
        if (code == ENOENT)
            return Open::Missing;
        // ELOOP is a symbolic link refused by O_NOFOLLOW, EISDIR a folder and ENXIO a special file
        // with nothing behind it; all count as something foreign under the name.
        if (code == ELOOP || code == EISDIR || code == ENXIO)
            return Open::Foreign;
        if (code == EACCES || code == EPERM || code == EROFS || code == ETXTBSY)
            return Open::Unwritable;
        return Open::Failed;
    }
    struct stat info
    {
    };
    // Only a regular file with exactly one link is kept; anything else is closed again and
    // reported as foreign.
    if (::fstat(fd, &info) != 0 || !isOwnRegular(info)) {
        ::close(fd);
        *error = QStringLiteral("not a file of its own (a link, a folder or a second name)");
        return Open::Foreign;
    }
    m_fd = fd;
    return Open::Done;
}

bool PartFile::createFresh(const QString &path, QString *error)
{
    close();
    if (!removeEntry(path)) {
        *error = lastError();
        return false;
    }
    // O_EXCL: a name taken again since it was removed is an error, never followed.
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        *error = lastError();
        return false;
    }
    m_fd = fd;
    return true;
}

bool PartFile::writeAt(qint64 position, const char *data, qint64 size, QString *error)
{
    // pwrite may write less than asked; the loop goes on from where it stopped, retries on EINTR,
    // and reports a write of zero bytes as no space left.
    while (size > 0) {
        const ssize_t written = ::pwrite(m_fd, data, size_t(size), off_t(position));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            *error = written < 0 ? lastError() : qt_error_string(ENOSPC);
            return false;
        }
        data += written;
        size -= written;
        position += written;
    }
    return true;
}

qint64 PartFile::readAt(qint64 position, char *data, qint64 size, QString *error) const
{
    for (;;) {
        // One read, repeated only when a signal interrupted it; a short count or 0 at end of file
        // goes back to the caller as it is.
        const ssize_t read = ::pread(m_fd, data, size_t(size), off_t(position));
        if (read < 0 && errno == EINTR)
            continue;
        if (read < 0)
            *error = lastError();
        return read;
    }
}

qint64 PartFile::size(QString *error) const
{
    struct stat info
    {
    };
    if (::fstat(m_fd, &info) != 0) {
        *error = lastError();
        return -1;
    }
    return info.st_size;
}

bool PartFile::truncate(qint64 size, QString *error)
{
    if (::ftruncate(m_fd, off_t(size)) == 0)
        return true;
    *error = lastError();
    return false;
}

FileIdentity PartFile::identity() const
{
    struct stat info
    {
    };
    if (m_fd < 0 || ::fstat(m_fd, &info) != 0)
        return FileIdentity();
    return identityOf(info);
}

FileIdentity PartFile::identityAt(const QString &path)
{
    struct stat info
    {
    };
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return FileIdentity();
    return identityOf(info);
}

bool PartFile::isLinkOrOther(const QString &path)
{
    struct stat info
    {
    };
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && !S_ISREG(info.st_mode);
}

bool PartFile::removeEntry(const QString &path)
{
    // unlink removes a symbolic link itself, never its target, and fails on a folder.
    return ::unlink(QFile::encodeName(path).constData()) == 0 || errno == ENOENT;
}

bool PartFile::readSmall(const QString &path, qint64 maxBytes, QByteArray *bytes)
{
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat info
    {
    };
    // The size comes from the same descriptor that is read, so a file swapped under the name after
    // opening cannot slip past the check.
    bool ok = ::fstat(fd, &info) == 0 && isOwnRegular(info) && info.st_size <= maxBytes;
    if (ok) {
        bytes->resize(int(info.st_size));
        qint64 done = 0;
        while (ok && done < bytes->size()) {
            const ssize_t read = ::read(fd, bytes->data() + done, size_t(bytes->size() - done));
            if (read < 0 && errno == EINTR)
                continue;
            // A read of 0 before the expected size, as when the file shrank, ends the loop with
            // failure.
            ok = read > 0;
            done += read;
        }
    }
    ::close(fd);
    return ok;
}

bool PartFile::writeSmall(const QString &path, const QByteArray &bytes, QString *error)
{
    const QString temporary = path + QStringLiteral(".tmp");
    if (!removeEntry(temporary)) {
        *error = lastError();
        return false;
    }
    PartFile file;
    // createFresh brings O_EXCL and O_NOFOLLOW, so the temporary is never an existing file or
    // link.
    if (!file.createFresh(temporary, error))
        return false;
    const bool ok = file.writeAt(0, bytes.constData(), bytes.size(), error);
    file.close();
    if (!ok || !replace(temporary, path, error)) {
        removeEntry(temporary);
        return false;
    }
    return true;
}

bool PartFile::replace(const QString &from, const QString &to, QString *error)
{
    // rename replaces the target in one step when both names are on one filesystem.
    if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0)
        return true;
    *error = lastError();
    return false;
}

void PartFile::hide(const QString &path)
{
    Q_UNUSED(path)
}

void PartFile::unhide(const QString &path)
{
    // The leading dot hides it, and the name it ends with has none.
    Q_UNUSED(path)
}

int PartFile::nameLimit(const QString &folder)
{
    // The name limit in bytes for the folder's filesystem, or 255 when pathconf gives none.
    const long longest = ::pathconf(QFile::encodeName(folder).constData(), _PC_NAME_MAX);
    return longest > 0 ? int(longest) : 255;
}

int PartFile::nameLength(const QString &name)
{
    // Counted in encoded bytes, the unit the POSIX limit is given in.
    return QFile::encodeName(name).size();
}

FileLock::Result FileLock::tryLock(const QString &path, QString *error)
{
    unlock();
    const QByteArray name = QFile::encodeName(path);
    // Up to three attempts: each opens or creates the name, removes and retries anything that is
    // not a regular file, takes a non-blocking exclusive flock, and keeps the lock only if the
    // name still leads to the same device and inode.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const int fd =
            ::open(name.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0644);
        struct stat info
        {
        };
        if (fd < 0 || ::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
            const int code = errno;
            if (fd >= 0)
                ::close(fd);
            // Something planted under the name is removed, never followed.
            if ((fd >= 0 || code == ELOOP) && PartFile::removeEntry(path))
                continue;
            *error = qt_error_string(code);
            return Result::Failed;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int code = errno;
            ::close(fd);
            // Another descriptor already holds the lock.
            if (code == EWOULDBLOCK)
                return Result::Held;
            *error = qt_error_string(code);
            return Result::Failed;
        }
        // A holder that let go just now removed the name: lock the file that has it.
        struct stat named
        {
        };
        if (::lstat(name.constData(), &named) == 0 && named.st_dev == info.st_dev &&
            named.st_ino == info.st_ino) {
            m_fd = fd;
            m_path = path;
            return Result::Locked;
        }
        ::close(fd);
    }
    *error = QStringLiteral("the lock file keeps changing");
    return Result::Failed;
}

void FileLock::unlock()
{
    if (m_fd >= 0) {
        // Removed while it is held, so a new holder always locks the file that has the name.
        ::unlink(QFile::encodeName(m_path).constData());
        ::close(m_fd);
    }
    m_fd = -1;
    m_path.clear();
}

bool FileLock::isLocked() const
{
    return m_fd >= 0;
}

#endif

} // namespace korvane::net
