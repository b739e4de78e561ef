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
    QStringList warnings;     // validators that were not safe to send or keep; the share's trouble
    QString fromShare;        // Saved from the school's shared folder: the list taken there
};

// The validators of the answer a cache holds (ETag, Last-Modified, the SHA-256 of the
// cache's bytes), kept beside it: {cache without .json}.validators.json.
QString releaseValidatorsPath(const QString &cachePath);

// Runs on a worker: the GET of the release list (conditional while the cache at
// cachePath is exactly what the last answer wrote, with the validators kept beside it),
// the parse, and the cache and validators write. authorization goes as the fetch allows
// (net::FetchOptions). Logs nothing.
RefreshOutcome fetchReleaseList(const QString &url, const net::Limits &limits,
                                const QString &cachePath, const QByteArray &authorization,
                                const std::atomic<bool> &stop);

// The Authorization value of a refresh of url: GITHUB_TOKEN as a bearer token where it may
// go (net::mayCarryToken), else nothing. A token that could not go in a header field is left
// out, with *warning saying so.
QByteArray tokenAuthorization(const QString &url, QString *warning);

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
