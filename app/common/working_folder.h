#pragma once

#include <QString>

namespace korvane {

// Where the program works, decided once at start, before anything is read or written.
// The relative layout of its files never changes: only the folder they hang off does.
struct WorkingFolder
{
    // Absolute: the folder whose app/resource holds the shipped files.
    QString programFolder;
    // Absolute: the working directory, which keeps app/Settings, app/resource/releases,
    // logs and Downloads.
    QString dataFolder;
    // Started from a folder without app/resource: moved to the executable's folder.
    bool movedToExecutableFolder = false;
    // The program's folder cannot be written: the writable files are kept in the user's
    // own folder (dataFolder) and the shipped ones read where they are.
    bool programFolderReadOnly = false;
};

// First step of start-up:
// 1. when the working directory has no shipped app/resource (its icon folder) and
//    executableFolder has, the working directory becomes executableFolder;
// 2. when files cannot be created in the working directory then, it becomes userFolder
//    (created when missing) and the shipped files are read from the program's folder
//    (setResourceRoot).
// Each change is logged once. The decision is kept for currentWorkingFolder().
WorkingFolder settleWorkingFolder(const QString &executableFolder, const QString &userFolder);
// With the running executable's folder and userDataFolder().
WorkingFolder settleWorkingFolder();

// What settleWorkingFolder() decided last; folders empty before it ran.
const WorkingFolder &currentWorkingFolder();

// The notice of a program folder that cannot be written: title and content of the main
// window's info bar; the log says the same once.
QString readOnlyNoticeTitle();
QString readOnlyNoticeContent(const WorkingFolder &folder);

// The folder of the running executable, known before the application object exists.
QString executableFolder();

// Whether a file can be created in the folder. Tried, not read from permission bits:
// Windows' access lists and read-only shares answer only to a try.
bool canCreateFilesIn(const QString &folder);

} // namespace korvane
