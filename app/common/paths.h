#pragma once

#include <QString>

namespace korvane {

// Every file and folder the program keeps or reads, relative to its working directory,
// where app/ stands beside the program.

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
// ./app/resource/icon/{fileName}
QString iconPath(const QString &fileName);
// ./app/resource/icon/Korvane_icon.png: the window's and the Home page's icon.
const QString &programIconPath();
// ./app/resource/README/{repo}/README.png
QString readmePicturePath(const QString &repo);
// ./app/resource/font/HarmonyOS_Sans_SC_Bold.ttf
const QString &programFontPath();

} // namespace korvane
