/*
 * Mounts a small tmpfs over a test folder so that writes there fail as on a full disk. The
 * constructor mounts it or records why not in m_problem. fill() then takes the free space with a
 * filler file. The destructor detaches the mount, and every file written on it goes with it.
 */
#include "tests/support/full_disk.h"

#include <QDir>
#include <QFile>
#include <QtTest>

#ifdef Q_OS_LINUX
#include <cerrno>
#include <cstring>
#include <sys/mount.h>
#endif

namespace korvane::test {

FullDisk::FullDisk(const QString &folder, int kibibytes) : m_folder(QDir(folder).absolutePath())
{
#ifdef Q_OS_LINUX
    QDir().mkpath(m_folder);
    const QByteArray options = "size=" + QByteArray::number(kibibytes) + "k,mode=0755";
    // The size is in KiB: the default 256 gives "size=256k". nosuid and nodev keep the scratch
    // mount from honouring set-user-ID bits or device files.
    if (::mount("tmpfs", QFile::encodeName(m_folder).constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                options.constData()) == 0) {
        m_mounted = true;
    } else {
        m_problem = QStringLiteral("cannot mount a small file system (needs root or "
                                   "CAP_SYS_ADMIN): %1")
                        .arg(QString::fromLocal8Bit(std::strerror(errno)));
    }
#else
    Q_UNUSED(kibibytes)
    m_problem = QStringLiteral("a small file system is mounted only on Linux");
#endif
}

FullDisk::~FullDisk()
{
#ifdef Q_OS_LINUX
    if (m_mounted)
        ::umount2(QFile::encodeName(m_folder).constData(), MNT_DETACH);
#endif
}

void FullDisk::fill(qint64 leave)
{
    QFile filler(QDir(m_folder).filePath(QStringLiteral(".filler")));
    // Unbuffered, so each write reaches the file system at once and a short count shows that the
    // space has run out.
    QVERIFY(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    const QByteArray block(4096, 'f');
    while (filler.write(block) == block.size()) {
    }
    // The last page may still take a few bytes.
    while (filler.write("f", 1) == 1) {
    }
    if (leave > 0)
        QVERIFY(filler.resize(qMax<qint64>(0, filler.size() - leave)));
}

} // namespace korvane::test
