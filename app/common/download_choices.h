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
// The label of the first source of that kind.
QString sourceLabel(SourceKind kind);
QStringList locationLabels();
QStringList mannerLabels();
QString mannerLabel(net::Technique technique);

// The entries whose label is exactly label, or nullptr.
const DownloadSource *findSource(const QString &label);

// Every source a download of directUrl (the GitHub address) can try: "github", the two
// mirrors and the school's further mirrors, never a blocked label, in the order
// net::orderSources() gives with the stored choice first. A blocked choice, or any label
// that is not a source, counts as "github".
QList<net::SourceCandidate> downloadCandidates(const QString &storedSource,
                                               const QString &directUrl);
const DownloadManner *findManner(const QString &label);

// Where a location label puts its files. Home-based folders are joined with the system's
// separator; a drive label is the folder at that drive's root, and on a system without
// drive letters it is a drive that is not there (never a relative folder named "D:").
// Any other label is the program's own Downloads folder.
struct DownloadFolder
{
    QString path;
    bool driveMissing = false;
};
DownloadFolder resolveDownloadFolder(const QString &label);

// Creates the folder with every missing parent. The problem is Missing when part of the
// path is not there (a drive, say) and Other for any other cause; description names
// the path and the cause.
enum class FolderProblem { None, Missing, Other };
struct FolderCreation
{
    FolderProblem problem = FolderProblem::None;
    QString description;
};
FolderCreation createDownloadFolder(const DownloadFolder &folder);

} // namespace korvane
