#include "app/common/folder_opener.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

#ifdef Q_OS_WIN
#include <qt_windows.h>
#include <shellapi.h>
#endif

namespace korvane {
namespace {

FolderOpener &currentOpener()
{
    static FolderOpener opener;
    return opener;
}

// The shell's open action on the folder: a file-manager window on it.
bool shellOpen(const QString &folder)
{
    const QString path = QFileInfo(folder).absoluteFilePath();
#ifdef Q_OS_WIN
    // Called directly: QDesktopServices reaches the shell only through the windows
    // platform plug-in, and the tests run on the offscreen one. Above 32 means success.
    const QString native = QDir::toNativeSeparators(path);
    const auto result = reinterpret_cast<quintptr>(
        ShellExecuteW(nullptr, L"open", reinterpret_cast<const wchar_t *>(native.utf16()), nullptr,
                      nullptr, SW_SHOWNORMAL));
    return result > 32;
#else
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
#endif
}

} // namespace

void setFolderOpener(FolderOpener opener)
{
    currentOpener() = std::move(opener);
}

bool openFolderInFileManager(const QString &folder)
{
    if (currentOpener())
        return currentOpener()(folder);
    return shellOpen(folder);
}

} // namespace korvane
