/*
 * Opens a folder with the opener installed through setFolderOpener when one is set, otherwise
 * through the desktop's handler for local files.
 */
#include "app/view/folder_opener.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

namespace korvane {
namespace {

FolderOpener &currentOpener()
{
    static FolderOpener opener;
    return opener;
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
    // A relative folder is resolved against the current working directory first.
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(folder).absoluteFilePath()));
}

} // namespace korvane
