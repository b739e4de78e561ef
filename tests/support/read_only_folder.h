#pragma once

#include <QString>

namespace korvane::test {

// Makes a folder of the test read-only, as Program Files is for a standard user or a
// read-only share for everyone: by its permissions, or, for root, whom permissions do not
// stop, by mounting it over itself read-only (Linux, root or CAP_SYS_ADMIN). Restored when
// it goes. Windows programs under Wine are not denied writes by either: there it never
// succeeds (scripts/windows/test starts korvane.exe in a read-only folder instead).
class ReadOnlyFolder
{
public:
    explicit ReadOnlyFolder(const QString &folder);
    ~ReadOnlyFolder();
    ReadOnlyFolder(const ReadOnlyFolder &) = delete;
    ReadOnlyFolder &operator=(const ReadOnlyFolder &) = delete;

    bool isReadOnly() const { return m_problem.isEmpty(); }
    // Why it could not be made read-only.
    QString problem() const { return m_problem; }

private:
    QString m_folder;
    bool m_mounted = false;
    bool m_chmodded = false;
    QString m_problem;
};

} // namespace korvane::test
