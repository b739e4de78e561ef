#pragma once

// Downloads as the program runs them, for the tests of the download layer: started, then
// awaited on a running event loop, against the fake GitHub server with short limits.

#include "app/net/download.h"

#include <QMetaType>

#include <QDir>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

#include <functional>

namespace korvane::test {

inline const QByteArray kOld = "old content that must survive";

inline QByteArray payload()
{
    QByteArray bytes;
    for (int i = 0; i < 100000; ++i)
        bytes.append(char('a' + i % 26));
    return bytes;
}

inline net::TechniqueLimits shortLimits()
{
    net::TechniqueLimits limits;
    limits.asyncTotal = std::chrono::milliseconds(1500);
    limits.asyncDataWait = std::chrono::seconds(1);
    limits.pooledWait = std::chrono::milliseconds(1500);
    limits.blockingDefault = std::chrono::seconds(1);
    limits.streamConnect = std::chrono::seconds(1);
    limits.streamDataWait = std::chrono::seconds(1);
    return limits;
}

inline QStringList folderEntries(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
}

inline const QList<QPair<const char *, net::Technique>> &techniques()
{
    static const QList<QPair<const char *, net::Technique>> list{
        {"async", net::Technique::AsyncChunked},
        {"pooled", net::Technique::PooledRetrieve},
        {"retrieve", net::Technique::BlockingRetrieve},
        {"stream", net::Technique::BlockingStream},
    };
    return list;
}

// A "technique" column with one row per technique, for the tests that cover them all.
inline void addTechniqueRows()
{
    QTest::addColumn<net::Technique>("technique");
    for (const auto &[name, technique] : techniques())
        QTest::newRow(name) << technique;
}

struct Run
{
    net::TransferResult result;
    qint64 resumed = 0;
    int waitExpired = 0;     // PooledRetrieve's time-out reports
    QList<qint64> continued; // AsyncChunked's continuations: bytes on disk at each
    QStringList restarted;   // why a partial start() counted on was not continued
    int ticks = 0;           // turns of a 20 ms timer while it ran
};

// Starts the download, lets whileRunning act on it, and waits for its result.
inline Run run(const net::DownloadRequest &request,
               const std::function<void(net::DownloadJob &)> &whileRunning = {})
{
    Run out;
    net::DownloadJob job(request);
    QSignalSpy finished(&job, &net::DownloadJob::finished);
    QObject::connect(&job, &net::DownloadJob::waitExpired, [&out] { ++out.waitExpired; });
    QObject::connect(&job, &net::DownloadJob::continued,
                     [&out](qint64 bytes) { out.continued << bytes; });
    QObject::connect(&job, &net::DownloadJob::restartedFromZero,
                     [&out](const QString &reason) { out.restarted << reason; });
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&out] { ++out.ticks; });
    tick.start(20);
    out.resumed = job.start();
    // The outcome never arrives inside start(): the caller always gets to act first.
    if (finished.isEmpty() && whileRunning)
        whileRunning(job);
    if (finished.isEmpty() && !finished.wait(30000))
        return out;
    out.result = finished.first().first().value<net::TransferResult>();
    return out;
}

// A request into ./Downloads.
inline net::DownloadRequest request(net::Technique technique, const QString &url,
                                    const QString &fileName = QStringLiteral("asset.zip"),
                                    const net::ExpectedFile &expected = net::ExpectedFile(),
                                    const net::TechniqueLimits &limits = shortLimits())
{
    net::DownloadRequest r;
    r.technique = technique;
    r.url = url;
    r.folder = QStringLiteral("Downloads");
    r.fileName = fileName;
    r.expected = expected;
    r.limits = limits;
    return r;
}

} // namespace korvane::test

Q_DECLARE_METATYPE(korvane::net::Technique)
