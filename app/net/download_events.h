#pragma once

// What a download's transfer thread shares with the job that started it, whichever way the
// file comes: one connection or several.

#include <QString>

#include <atomic>
#include <functional>

namespace korvane::net::detail {

struct Progress
{
    std::atomic<qint64> received{0};
    std::atomic<qint64> total{-1};
    std::atomic<int> source{0}; // index of the source in use
};

// What the transfer thread tells the job, which hands it on from its own thread.
struct Events
{
    std::function<void(qint64)> continued;
    std::function<void()> waitExpired;
    std::function<void(const QString &, const QString &, const QString &)> sourceFailed;
    std::function<void(const QString &)> restarted;
};

inline bool isSuccess(long status)
{
    return status >= 200 && status < 300;
}

// Statuses another source may well not give: refused, gone, rate-limited, broken.
inline bool isSourceStatus(long status)
{
    return status == 403 || status == 404 || status == 410 || status == 429 || status >= 500;
}

} // namespace korvane::net::detail
