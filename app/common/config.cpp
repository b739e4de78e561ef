/*
 * Defines the program's global configuration object and start-up constants, and the steps that
 * prepare them. configure() copies the version recorded at the top of the settings file into its
 * Update section and sets VERSION from it. It then replaces cfg with a fresh Config loaded from
 * the configuration file and connects its failure signals to the log. applyInterfaceZoom() reads
 * cfg's zoom option, so configure() must run first. isWin11() passes the system's build number to
 * the pure test isWin11Build().
 */
#include "app/common/config.h"

#include "app/common/download_choices.h"
#include "app/common/log_categories.h"
#include "app/common/logging.h"
#include "app/common/settings_store.h"
#include "korvane_version.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QOperatingSystemVersion>

Q_LOGGING_CATEGORY(lcConfig, "app.common.config")

namespace korvane {

Config *cfg = nullptr;
QString VERSION = QStringLiteral("0");
const int YEAR = 2025;
const QString AUTHOR = QStringLiteral("Lin Qiao");
const QString BUILD_VERSION = QStringLiteral(KORVANE_VERSION);

Config::Config(QObject *parent) : fluent::ConfigBase(parent)
{
    // The options mix numbers with the string "Auto"; scaleFactorText() tells them apart by type.
    // The final flag marks the option as taking effect only after a restart.
    dpiScale = addItem(new fluent::OptionsConfigItem(
        QStringLiteral("Window"), QStringLiteral("DpiScale"), QStringLiteral("Auto"),
        {1, 1.25, 1.5, 1.75, 2, QStringLiteral("Auto")}, /*restart=*/true));
    enableAcrylicBackground = addItem(new fluent::OptionsConfigItem(
        QStringLiteral("Window"), QStringLiteral("EnableAcrylicBackground"), false, {true, false}));
    const auto options = [](const QStringList &labels) {
        QVariantList list;
        for (const QString &label : labels)
            list << label;
        return list;
    };
    updatemanner =
        addItem(new fluent::OptionsConfigItem(QStringLiteral("Update"), QStringLiteral("manner"),
                                              updateChannels().first(), options(updateChannels())));
    // The update mirrors are the download sources.
    updatesource = addItem(
        new fluent::OptionsConfigItem(QStringLiteral("Update"), QStringLiteral("source"),
                                      sourceLabel(SourceKind::Ghfast), options(sourceLabels())));
}

QStringList updateChannels()
{
    return {QStringLiteral("稳定通道"), QStringLiteral("测试通道")};
}

void configure()
{
    const Json settings = read_json(settingsPath());
    // Starts as the number 0, so a settings file that is missing, not an object, or without a
    // top-level "version" key records 0 and VERSION becomes "0".
    Json recorded = 0;
    if (settings.is_object()) {
        const auto it = settings.find("version");
        if (it != settings.end())
            recorded = *it;
    }
    modify_setting(settingsPath(), QStringLiteral("Update"), QStringLiteral("version"), recorded);
    VERSION = jsonText(recorded);

    // Deleting the previous object lets configure() run more than once; delete on null does
    // nothing on the first run.
    delete cfg;
    cfg = new Config;
    cfg->themeMode->setValue(fluent::themeToString(fluent::Theme::Auto));
    cfg->load(configPath());
    // The change stays in effect for this run; the log says it was not kept.
    QObject::connect(
        cfg, &fluent::ConfigBase::saveFailed, cfg, [](const QString &path, const QString &reason) {
            KLOG_ERROR(lcConfig, QStringLiteral("写入配置文件 %1 失败: %2").arg(path, reason));
        });
    QObject::connect(cfg, &fluent::ConfigBase::damagedFileKept, cfg,
                     [](const QString &path, const QString &kept) {
                         KLOG_WARNING(
                             lcConfig,
                             QStringLiteral("配置文件 %1 无法使用, 已保留为 %2").arg(path, kept));
                     });
}

QString scaleFactorText(const QVariant &dpiScale)
{
    // The only string option is "Auto", so any string gives the empty text that means automatic
    // scaling.
    if (dpiScale.type() == QVariant::String)
        return QString();
    // Shortest decimal form: 1 -> "1", 1.25 -> "1.25".
    return QString::number(dpiScale.toDouble(), 'g', 6);
}

Json recordedVersion()
{
    return read_setting(settingsPath(), QStringLiteral("Update"), QStringLiteral("version"));
}

void applyInterfaceZoom()
{
    const QString factor = scaleFactorText(cfg->dpiScale->value());
    if (factor.isEmpty()) {
        QGuiApplication::setHighDpiScaleFactorRoundingPolicy(
            Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
        QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
        return;
    }
    // For a fixed zoom, Qt's own high-DPI scaling is switched off and the factor is given through
    // environment variables, which Qt reads when the application object is created.
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    qputenv("QT_SCALE_FACTOR", factor.toLatin1());
}

bool isWin11Build(bool onWindows, unsigned long build)
{
    return onWindows && build >= 22000;
}

bool isWin11()
{
    // Qt reads the real build number (RtlGetVersion), whatever the manifest says.
    const QOperatingSystemVersion system = QOperatingSystemVersion::current();
    return isWin11Build(system.type() == QOperatingSystemVersion::Windows,
                        static_cast<unsigned long>(qMax(0, system.microVersion())));
}

} // namespace korvane
