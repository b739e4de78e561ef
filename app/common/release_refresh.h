#pragma once

#include "app/common/catalogue.h"
#include "app/common/release_list.h"
#include "app/net/http.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <atomic>

namespace korvane {

// What a refresh found, handed from its worker to the GUI thread.
struct RefreshOutcome
{
    enum class Kind { Saved, Unchanged, NoAnswer, Status, NotAList, NotSaved };
    Kind kind = Kind::NoAnswer;
    net::FetchResult fetched; // body dropped once parsed
    ReleaseList releases;     // Saved: the list just written; Unchanged: the cache's
    QString reason;           // NoAnswer, NotAList, NotSaved
    QStringList warnings;     // validators that were not safe to send or keep
};

// Runs on a worker: the GET of the release list (conditional while the cache at
// cachePath is exactly what the last answer wrote, with the validators kept beside it),
// the parse, and the cache and validators write. authorization goes as the fetch allows
// (net::FetchOptions). Logs nothing.
RefreshOutcome fetchReleaseList(const QString &url, const net::Limits &limits,
                                const QString &cachePath, const QByteArray &authorization,
                                const std::atomic<bool> &stop);

// The ERROR line and the failure tip's cause of a refresh that did not succeed. now is
// the moment the answer arrived: a Retry-After counts from it.
struct RefreshFailureText
{
    QString logLine;
    QString tip;
};
RefreshFailureText refreshFailureText(const RefreshOutcome &outcome, const SoftwareEntry &entry,
                                      const QDateTime &now);

} // namespace korvane
