/*
 * Ends the processes this test process has started since a chosen moment and reports their command
 * lines. On Windows, runningChildren takes a snapshot of all processes and keeps those whose
 * parent is this process. The constructor records that set, and endNewOnes compares a fresh
 * snapshot against it, reading each new child's command line before terminating it. On other
 * systems runningChildren is empty, so endNewOnes always returns an empty list.
 */
#include "tests/support/child_processes.h"

#ifdef Q_OS_WIN
#include <qt_windows.h>
#include <tlhelp32.h>
#include <winternl.h>

#include <string>
#endif

namespace korvane::test {
namespace {

#ifdef Q_OS_WIN
QList<unsigned long> runningChildren()
{
    QList<unsigned long> ids;
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    // If the snapshot fails, no child is reported, so endNewOnes then ends nothing.
    if (snapshot == INVALID_HANDLE_VALUE)
        return ids;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof(entry);
    for (BOOL more = Process32FirstW(snapshot, &entry); more;
         more = Process32NextW(snapshot, &entry)) {
        // Only direct children match; a process started by a child has the child as its parent and
        // is not listed.
        if (entry.th32ParentProcessID == GetCurrentProcessId())
            ids << entry.th32ProcessID;
    }
    CloseHandle(snapshot);
    return ids;
}

// Read from the process's own parameter block: the direct query for it is missing
// before Windows 8.1 and in Wine.
QString commandLineOf(HANDLE process)
{
    PROCESS_BASIC_INFORMATION basic{};
    if (NtQueryInformationProcess(process, ProcessBasicInformation, &basic, sizeof(basic),
                                  nullptr) != 0)
        return QString();
    PEB peb{};
    RTL_USER_PROCESS_PARAMETERS parameters{};
    // The parameter block is reached in two hops through the child's memory. The PEB gives the
    // block's address, and the block gives the command line's address, which needs a third read.
    if (!ReadProcessMemory(process, basic.PebBaseAddress, &peb, sizeof(peb), nullptr) ||
        !ReadProcessMemory(process, peb.ProcessParameters, &parameters, sizeof(parameters),
                           nullptr))
        return QString();
    // Length counts bytes, not characters: 40 bytes become 20 wide characters.
    std::wstring text(parameters.CommandLine.Length / sizeof(wchar_t), L'\0');
    if (!ReadProcessMemory(process, parameters.CommandLine.Buffer, text.data(),
                           parameters.CommandLine.Length, nullptr))
        return QString();
    return QString::fromStdWString(text);
}
#else
QList<unsigned long> runningChildren()
{
    return {};
}
#endif

} // namespace

ChildProcesses::ChildProcesses() : m_before(runningChildren()) {}

QStringList ChildProcesses::endNewOnes() const
{
    QStringList commandLines;
#ifdef Q_OS_WIN
    for (unsigned long id : runningChildren()) {
        // Children that already ran at construction are left running.
        if (m_before.contains(id))
            continue;
        const HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ |
                                               PROCESS_TERMINATE | SYNCHRONIZE,
                                           FALSE, id);
        if (!process)
            continue;
        // The command line is read before terminating, while the process memory can still be read.
        commandLines << commandLineOf(process);
        TerminateProcess(process, 0);
        // Waits up to five seconds so the child has ended by the time endNewOnes returns.
        WaitForSingleObject(process, 5000);
        CloseHandle(process);
    }
#endif
    return commandLines;
}

} // namespace korvane::test
