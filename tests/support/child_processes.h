#pragma once

#include <QList>
#include <QStringList>

namespace korvane::test {

// Programs that this process starts, for tests of what the system's shell launches on
// the program's behalf. Windows only: elsewhere nothing is ever found.
class ChildProcesses
{
public:
    // Remembers the children that run now.
    ChildProcesses();

    // Ends the children started since construction and gives the command line of each.
    QStringList endNewOnes() const;

private:
    QList<unsigned long> m_before;
};

} // namespace korvane::test
