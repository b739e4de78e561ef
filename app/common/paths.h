#pragma once

#include <QString>

namespace korvane {

// Every file and folder the program keeps or reads. What it writes is relative to its
// working directory; what it ships (icons, README pictures, the font) is read from
// app/resource of the program's folder, which is the working directory too unless the
// program's folder cannot be written (see working_folder.h).

// ./app/Settings, with the settings and the configuration file.
const QString &settingsFolder();
// ./app/Settings/Settings.json
const QString &settingsPath();
// ./app/Settings/config.json
const QString &configPath();
// ./app/Settings/mirrors.json: a school's own mirror addresses.
const QString &mirrorTablePath();
// ./app/resource/releases: the release caches.
const QString &releasesFolder();
// ./app/resource/releases/{repo}_releases.json
QString releaseCachePath(const QString &repo);
// logs
const QString &logFolder();
// Downloads: the program's own download folder.
const QString &downloadsFolder();

// The folder whose app/resource holds the shipped files: "." until start-up names another.
QString resourceRoot();
void setResourceRoot(const QString &folder);
// {root}/app/resource/icon/{fileName}
QString iconPath(const QString &fileName);
// {root}/app/resource/icon/Korvane_icon.png: the window's and the Home page's icon.
QString programIconPath();
// {root}/app/resource/README/{repo}/README.png
QString readmePicturePath(const QString &repo);
// {root}/app/resource/font/HarmonyOS_Sans_SC_Bold.ttf
QString programFontPath();

// Where the writable files go when the program's folder cannot be written: Korvane in the
// user's local application data (%LOCALAPPDATA%\Korvane on Windows, the XDG data folder
// elsewhere), with the same layout. Usable before the application object exists.
QString userDataFolder();

} // namespace korvane
