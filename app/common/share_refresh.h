#pragma once

#include "app/common/release_refresh.h"
#include "app/common/school_share.h"

#include <atomic>

namespace korvane {

// A refresh of one project's release list through the school's shared folder.
struct ShareRefreshRequest
{
    QString url;
    net::Limits limits;
    // The computer's own cache. Empty: the share's copy is the cache (--sync, which writes
    // nothing but the share).
    QString cachePath;
    QByteArray authorization;
    QString repo;
    SchoolShare share;
    ShareTimings timings;
};

// Runs on a worker; logs nothing (the warnings of the outcome are for the log). Without a
// usable share, fetchReleaseList() alone. With one:
// 1. the share's list, when younger than the share's max_age_minutes, is taken as it is:
//    no call to GitHub; the cache gets the same bytes, and the share's validators when they
//    vouch for them (outcome Saved, fromShare naming the list);
// 2. otherwise the computer that takes the share's lock file asks GitHub as a refresh
//    always does and puts what it got in the share (written beside it, then renamed); one
//    that finds the lock taken waits up to timings.lockWait for that computer's list, then
//    asks itself. A lock older than timings.staleLock is one whose computer went away.
// A share that cannot be reached or written costs a warning, never the refresh.
RefreshOutcome refreshThroughShare(const ShareRefreshRequest &request,
                                   const std::atomic<bool> &stop);

} // namespace korvane
