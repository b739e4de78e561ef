#pragma once

#include "app/common/json.h"
#include "app/common/paths.h"
#include "kit/core/config.h"

#include <QString>
#include <QStringList>

namespace korvane {

// The typed options of the Settings page, kept in ./app/Settings/config.json.
class Config : public fluent::ConfigBase
{
    Q_OBJECT

public:
    explicit Config(QObject *parent = nullptr);

    fluent::OptionsConfigItem *dpiScale;                // Window/DpiScale, restart
    fluent::OptionsConfigItem *enableAcrylicBackground; // Window/EnableAcrylicBackground
    fluent::OptionsConfigItem *updatemanner;            // Update/manner
    fluent::OptionsConfigItem *updatesource;            // Update/source
};

// The update channels, in the order the Settings page offers them; the first is the default.
QStringList updateChannels();

// The one configuration of the program; null until configure() has run.
extern Config *cfg;

// Version text recorded by the previous start ("0" when none), the year and the author.
extern QString VERSION;
extern const int YEAR;
extern const QString AUTHOR;
// The version of this build, recorded at every start.
extern const QString BUILD_VERSION;

// Configuration step of start-up: mirrors the recorded version into "Update", sets
// VERSION, creates cfg and loads the configuration file.
void configure();
// The version the section "Update" of the settings file holds now, as stored ("Unknown"
// when it cannot be read).
Json recordedVersion();

// Interface zoom: applied from cfg before the application object exists.
void applyInterfaceZoom();
// The scale-factor text for a fixed zoom ("1", "1.25", "2"); empty for "Auto".
QString scaleFactorText(const QVariant &dpiScale);

// True on Windows build 22000 and later.
bool isWin11();
// The decision itself, for a given system and build number.
bool isWin11Build(bool onWindows, unsigned long build);

} // namespace korvane
