/*
 * Gives the program's fixed file and folder names. The writable ones are relative paths built once
 * into function-local statics. Shipped resources are built on each call under a root that start-up
 * may change, and the per-user fallback folder comes from the platform's data location.
 */
#include "app/common/paths.h"

#include <QDir>
#include <QStandardPaths>

namespace korvane {
namespace {

// Held in a function-local static, so it holds "." even before any static initialisation
// elsewhere; setResourceRoot changes it for every later resource path.
QString &root()
{
    static QString folder = QStringLiteral(".");
    return folder;
}

} // namespace

const QString &settingsFolder()
{
    static const QString path = QStringLiteral("./app/Settings");
    return path;
}

const QString &settingsPath()
{
    // Built on the first call and returned by reference, so callers may keep the reference; these
    // paths never depend on the resource root.
    static const QString path = settingsFolder() + QStringLiteral("/Settings.json");
    return path;
}

const QString &configPath()
{
    static const QString path = settingsFolder() + QStringLiteral("/config.json");
    return path;
}

const QString &mirrorTablePath()
{
    static const QString path = settingsFolder() + QStringLiteral("/mirrors.json");
    return path;
}

const QString &releasesFolder()
{
    static const QString path = QStringLiteral("./app/resource/releases");
    return path;
}

QString releaseCachePath(const QString &repo)
{
    // For example, repo "demo" gives "./app/resource/releases/demo_releases.json".
    return QStringLiteral("%1/%2_releases.json").arg(releasesFolder(), repo);
}

const QString &logFolder()
{
    static const QString path = QStringLiteral("logs");
    return path;
}

const QString &downloadsFolder()
{
    static const QString path = QStringLiteral("Downloads");
    return path;
}

QString resourceRoot()
{
    return root();
}

void setResourceRoot(const QString &folder)
{
    root() = folder;
}

QString iconPath(const QString &fileName)
{
    return root() + QStringLiteral("/app/resource/icon/") + fileName;
}

QString programIconPath()
{
    return iconPath(QStringLiteral("Korvane_icon.png"));
}

QString readmePicturePath(const QString &repo)
{
    return root() + QStringLiteral("/app/resource/README/%1/README.png").arg(repo);
}

QString programFontPath()
{
    return root() + QStringLiteral("/app/resource/font/HarmonyOS_Sans_SC_Bold.ttf");
}

QString userDataFolder()
{
    // The generic location needs no application name, which only the application object
    // would give: %LOCALAPPDATA% on Windows, $XDG_DATA_HOME (~/.local/share) elsewhere.
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    // When the platform gives no writable location, this returns an empty path rather than a
    // relative "Korvane" folder.
    return base.isEmpty() ? QString() : QDir(base).filePath(QStringLiteral("Korvane"));
}

} // namespace korvane
