#pragma once

#include "app/net/download.h"

#include <QString>
#include <QStringList>

#include <array>

namespace korvane {

// Where an asset comes from.
enum class SourceKind { Direct, BlockedMirror, Ghfast, GhProxy };

struct DownloadSource
{
    const char *label; // UTF-8, stored in the settings file
    SourceKind kind;
};

// The six sources, in list order.
const std::array<DownloadSource, 6> &downloadSources();

// Where an asset goes.
enum class LocationKind { ProgramFolder, DesktopDownloads, HomeDownloads, Drive };

struct DownloadLocation
{
    QString label;
    LocationKind kind;
};

// The 26 locations, in list order.
const std::array<DownloadLocation, 26> &downloadLocations();

struct DownloadManner
{
    net::Technique technique;
    const char *label;
};

// The four techniques, in list order; the first is the default.
const std::array<DownloadManner, 4> &downloadManners();

QStringList sourceLabels();
QStringList locationLabels();
QStringList mannerLabels();
QString mannerLabel(net::Technique technique);

} // namespace korvane
