#pragma once

#include "app/common/catalogue.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <chrono>

namespace korvane {

// The school's shared folder: a folder on the school's file server (a UNC path such as
// \\server\korvane, a mapped drive, any folder elsewhere) where classroom computers find
// release lists and files that another computer already fetched, so the school's one line
// and GitHub's allowance are spent once. Set by the environment variable KORVANE_SHARE or
// by app/Settings/school.json in the program's folder:
//   {"share": "\\\\server\\korvane", "max_age_minutes": 10, "patterns": {"ClassIsland": "*.zip"}}
// (KORVANE_SHARE wins over "share"). Read once at start, like the mirror table: the Settings
// page shows what the actions use, and a damaged file is named once.
//
// Layout: {share}/releases/{repo}_releases.json with its validators file beside it, and
// {share}/files/{repo}/{tag}/{asset} with {asset}.sha256. Only plain names become path
// parts (net::fileNameProblem): a tag like "../x" never leaves the share.
struct SchoolShare
{
    QString folder; // with forward slashes, no trailing one; empty: no share
    QString setBy;  // "KORVANE_SHARE", the settings file's path, or "--share"
    int maxAgeMinutes = 10;
    // Asset patterns of --sync by repository name, from the settings file.
    QMap<QString, QString> patterns;

    bool isSet() const { return !folder.isEmpty(); }

    // What start-up read (no share before it did).
    static const SchoolShare &current();
    // Reads KORVANE_SHARE and the settings file again; returns a warning for the log when
    // the file could not be taken (the share then is the environment's alone, or none).
    static QStringList reload();
    // Reads without keeping: for --sync, and the tests.
    static SchoolShare read(QStringList *warnings);
    // Replaces what current() gives (tests).
    static void setCurrent(const SchoolShare &share);
    // A folder as the share keeps it: forward slashes, no trailing one; empty when the text
    // is no absolute path.
    static QString normalizedFolder(const QString &text);

    // {share}/releases/{repo}_releases.json; empty without a share or for a name that is
    // not plain. The validators go beside it as release_refresh.h names them.
    QString releaseListPath(const QString &repo) const;
    // {share}/releases/{repo}_releases.lock: held by the computer that asks GitHub.
    QString releaseLockPath(const QString &repo) const;
    // {share}/files/{repo}/{tag}/{asset}, and its digest file {asset}.sha256.
    QString filePath(const QString &repo, const QString &tag, const QString &asset) const;
    static QString digestPathFor(const QString &sharedFile);
    // {share}/staging/{repo}/{tag}: where --sync downloads before a file is complete.
    QString stagingFolder(const QString &repo, const QString &tag) const;

    // The pattern of assets --sync fetches for the entry: the settings file's, else the
    // entry's default.
    QString patternFor(const SoftwareEntry &entry) const;
};

// {program folder}/app/Settings/school.json: written by the school beside the program, so
// it is read from there even when the writable files live in the user's own folder.
QString schoolSettingsPath();

// How long a computer waits for another that is asking GitHub for the same list, and when
// a lock left by a computer that went away counts as stale (by its age alone: its process
// cannot be looked for across computers). Tests shorten them.
struct ShareTimings
{
    std::chrono::milliseconds lockWait{15000};
    std::chrono::milliseconds staleLock{120000};
};

// The Windows installer or archive of a release: "*.exe;*.msi;*.zip", less what names
// another system or the source. Korvane's own names its two Windows files.
QString defaultAssetPattern(const SoftwareEntry &entry);
// Whether a file name matches a pattern: wildcards (* and ?) separated by ';', matched
// against the whole name regardless of case; one that begins with '!' excludes. A name
// matches when some including wildcard matches and no excluding one does.
bool assetMatchesPattern(const QString &pattern, const QString &name);

} // namespace korvane
