/*
 * Makes a test folder refuse new files for as long as the object lives. It first drops every write
 * bit. If files can then no longer be created, as for an ordinary user, that is enough. Otherwise,
 * as for root, it bind-mounts the folder over itself, remounts that bind read-only and checks that
 * creating files now fails. The destructor undoes the mount and gives the owner write permission
 * back.
 */
#include "tests/support/read_only_folder.h"

#include "app/common/working_folder.h"

#include <QDir>
#include <QFile>

#ifdef Q_OS_LINUX
#include <cerrno>
#include <cstring>
#include <sys/mount.h>
#endif

namespace korvane::test {

ReadOnlyFolder::ReadOnlyFolder(const QString &folder) : m_folder(QDir(folder).absolutePath())
{
#ifdef Q_OS_LINUX
    const QFile::Permissions readable = QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup |
                                        QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;
    m_chmodded = QFile::setPermissions(m_folder, readable);
    // Returning here leaves m_problem empty, so isReadOnly() reports success on the permissions
    // alone.
    if (!canCreateFilesIn(m_folder))
        return;
    const QByteArray path = QFile::encodeName(m_folder);
    // A bind mount cannot be made read-only in the same call, so it is created first and then
    // remounted with MS_RDONLY.
    if (::mount(path.constData(), path.constData(), nullptr, MS_BIND, nullptr) != 0) {
        m_problem = QStringLiteral("cannot mount the folder over itself (needs root or "
                                   "CAP_SYS_ADMIN): %1")
                        .arg(QString::fromLocal8Bit(std::strerror(errno)));
        return;
    }
    m_mounted = true;
    if (::mount(nullptr, path.constData(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) !=
        0) {
        m_problem = QStringLiteral("cannot mount the folder read-only: %1")
                        .arg(QString::fromLocal8Bit(std::strerror(errno)));
        return;
    }
    if (canCreateFilesIn(m_folder))
        m_problem = QStringLiteral("the folder can still be written");
#else
    m_problem = QStringLiteral("a folder is made read-only on Linux only; scripts/windows/test "
                               "starts korvane.exe in a read-only folder");
#endif
}

ReadOnlyFolder::~ReadOnlyFolder()
{
#ifdef Q_OS_LINUX
    if (m_mounted)
        ::umount2(QFile::encodeName(m_folder).constData(), MNT_DETACH);
    // Runs after the unmount, so the write bit is set on the real folder rather than through the
    // read-only view.
    if (m_chmodded)
        QFile::setPermissions(m_folder, QFile::permissions(m_folder) | QFile::WriteOwner);
#endif
}

} // namespace korvane::test
