/*
 * Settles, before anything is read or written, the directory the program works in, and keeps that
 * decision for later readers. When the current directory lacks the shipped icon folder, it moves
 * to the executable's folder if that has it. It then probes whether files can be created there. If
 * not, it moves to the user's folder and points the resource root back at the program's folder.
 * Helpers give the notice text for that case, the executable's folder and the write probe.
 */
#include "app/common/working_folder.h"

#include "app/common/log_categories.h"
#include "app/common/logging.h"
#include "app/common/paths.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>

#ifdef Q_OS_WIN
#include <qt_windows.h>

#include <vector>
#endif

Q_LOGGING_CATEGORY(lcStartup, "app.common.startup")

namespace korvane {
namespace {

WorkingFolder &decided()
{
    // Empty until settleWorkingFolder runs; each call replaces it.
    static WorkingFolder folder;
    return folder;
}

// The shipped files, not only the release lists that a folder of the user's own holds in
// app/resource too.
bool holdsResources(const QString &folder)
{
    return QFileInfo(QDir(folder).filePath(QStringLiteral("app/resource/icon"))).isDir();
}

} // namespace

WorkingFolder settleWorkingFolder(const QString &executableFolder, const QString &userFolder)
{
    WorkingFolder folder;
    // The directory change is tried only after both folder checks agree. If it fails, the program
    // stays in the current directory.
    if (!holdsResources(QStringLiteral(".")) && !executableFolder.isEmpty() &&
        holdsResources(executableFolder) && QDir::setCurrent(executableFolder)) {
        folder.movedToExecutableFolder = true;
        KLOG_INFO(lcStartup,
                  QStringLiteral("工作目录中没有 app/resource, 已切换到程序所在的文件夹: %1")
                      .arg(QDir::toNativeSeparators(QDir::currentPath())));
    }
    // Taken after any move, so it names the directory actually in use.
    folder.programFolder = QDir::currentPath();
    folder.dataFolder = folder.programFolder;

    if (!canCreateFilesIn(folder.programFolder)) {
        folder.programFolderReadOnly = true;
        // If the user folder cannot be made or entered, dataFolder stays the program folder and
        // the resource root is left unchanged. The warning below then says nothing can be saved.
        if (!userFolder.isEmpty() && QDir().mkpath(userFolder) && QDir::setCurrent(userFolder)) {
            folder.dataFolder = QDir::currentPath();
            setResourceRoot(folder.programFolder);
        }
        const QString program = QDir::toNativeSeparators(folder.programFolder);
        if (folder.dataFolder == folder.programFolder) {
            KLOG_WARNING(
                lcStartup,
                QStringLiteral("程序文件夹 %1 不可写, 设置、日志和下载无法保存").arg(program));
        } else {
            KLOG_WARNING(lcStartup,
                         QStringLiteral("程序文件夹 %1 不可写, 设置、版本列表、日志和下载保存在 %2")
                             .arg(program, QDir::toNativeSeparators(folder.dataFolder)));
        }
    }
    decided() = folder;
    return folder;
}

WorkingFolder settleWorkingFolder()
{
    return settleWorkingFolder(executableFolder(), userDataFolder());
}

const WorkingFolder &currentWorkingFolder()
{
    return decided();
}

QString readOnlyNoticeTitle()
{
    return QStringLiteral("程序文件夹不可写");
}

QString readOnlyNoticeContent(const WorkingFolder &folder)
{
    if (folder.dataFolder == folder.programFolder) {
        return QStringLiteral("%1 中无法保存设置、日志和下载 ✨")
            .arg(QDir::toNativeSeparators(folder.programFolder));
    }
    return QStringLiteral("设置、版本列表、日志和下载保存在 %1 ✨")
        .arg(QDir::toNativeSeparators(folder.dataFolder));
}

QString executableFolder()
{
#ifdef Q_OS_WIN
    // GetModuleFileNameW returns the buffer's size when the path is cut short. The buffer then
    // doubles (260, 520, …) until the whole path fits; 0 means failure and gives an empty string.
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD length =
            GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0)
            return QString();
        if (length < buffer.size())
            return QFileInfo(QString::fromWCharArray(buffer.data(), static_cast<int>(length)))
                .absolutePath();
        buffer.resize(buffer.size() * 2);
    }
#else
    // Where /proc/self/exe cannot be resolved, the canonical path is empty and so is the result.
    const QString path = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    return path.isEmpty() ? QString() : QFileInfo(path).absolutePath();
#endif
}

bool canCreateFilesIn(const QString &folder)
{
    // The XXXXXX becomes a unique suffix, and the probe file is removed when the object goes out
    // of scope.
    QTemporaryFile probe(QDir(folder).filePath(QStringLiteral(".korvane-write-test-XXXXXX")));
    return probe.open();
}

} // namespace korvane
