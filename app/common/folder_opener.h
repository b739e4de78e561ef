#pragma once

#include <QString>

#include <functional>

namespace korvane {

// Shows a folder in the system's file manager. Tests put a recorder in place of the
// shell, so no real window opens; an empty function puts the shell back.
using FolderOpener = std::function<bool(const QString &folder)>;
void setFolderOpener(FolderOpener opener);
bool openFolderInFileManager(const QString &folder);

} // namespace korvane
