#pragma once

#include "app/common/catalogue.h"
#include "app/common/json.h"
#include "app/common/release_list.h"
#include "app/common/school_share.h"
#include "app/net/download.h"

#include <QList>
#include <QString>

#include <functional>

namespace korvane {

// What `korvane --sync` does, without a window: fills the school's shared folder so that
// classroom computers find there what they would fetch. For each project, its release list
// through the share's rules (share_refresh.h), then the files of its latest release that
// match the project's pattern, downloaded into the share's staging folder and moved into
// place once verified. Writes nothing but the share.
struct SyncOptions
{
    SchoolShare share;
    QList<const SoftwareEntry *> projects;
    QString source; // label of the source tried first; empty: github
    net::Limits refreshLimits;
    net::TechniqueLimits techniqueLimits;
    ShareTimings timings;
};

struct SyncReport
{
    // One JSON object per event, in order: "refreshed", "up-to-date", "downloaded",
    // "skipped", "failed", and "finished" last.
    std::function<void(const Json &event)> event;
    // Progress of a download, about once a second; a warning about the share.
    std::function<void(const QString &line)> progress;
    std::function<void(const QString &line)> warning;
};

// Runs on the thread of an event loop (a download's outcome arrives through it) and
// returns the number of failures.
int runSchoolSync(const SyncOptions &options, const SyncReport &report);

// The latest release of a list: the first that is not a pre-release, else the first; null
// without releases.
const Release *latestRelease(const ReleaseList &releases);

} // namespace korvane
