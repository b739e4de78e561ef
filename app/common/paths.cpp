#include "app/common/paths.h"

namespace korvane {

const QString &settingsFolder()
{
    static const QString path = QStringLiteral("./app/Settings");
    return path;
}

const QString &settingsPath()
{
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
    return QStringLiteral("%1/%2_releases.json").arg(releasesFolder(), repo);
}

const QString &logFolder()
{
    static const QString path = QStringLiteral("logs");
    return path;
}

QString iconPath(const QString &fileName)
{
    return QStringLiteral("./app/resource/icon/") + fileName;
}

const QString &programIconPath()
{
    static const QString path = iconPath(QStringLiteral("Korvane_icon.png"));
    return path;
}

QString readmePicturePath(const QString &repo)
{
    return QStringLiteral("./app/resource/README/%1/README.png").arg(repo);
}

const QString &programFontPath()
{
    static const QString path = QStringLiteral("./app/resource/font/HarmonyOS_Sans_SC_Bold.ttf");
    return path;
}

} // namespace korvane
