#pragma once

#include <QString>

namespace korvane::test {

// A tiny file system mounted over a folder of the test (tmpfs, Linux, needs the right to
// mount: root or CAP_SYS_ADMIN), which fill() then fills to the last byte, so writes fail
// as they do on a full disk. Unmounted when it goes; whatever was written on it is gone.
class FullDisk
{
public:
    explicit FullDisk(const QString &folder, int kibibytes = 256);
    ~FullDisk();
    FullDisk(const FullDisk &) = delete;
    FullDisk &operator=(const FullDisk &) = delete;

    bool isMounted() const { return m_mounted; }
    // Why it could not be mounted.
    QString problem() const { return m_problem; }
    // Takes every free byte but leave: with a few left, a write fills the disk part-way.
    void fill(qint64 leave = 0);

private:
    QString m_folder;
    bool m_mounted = false;
    QString m_problem;
};

} // namespace korvane::test
