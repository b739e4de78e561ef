#pragma once

#include "app/net/http.h"

#include <QString>

#include <functional>

namespace korvane::net {

// The four ways a download can move a file.
enum class Technique { AsyncChunked, PooledRetrieve, BlockingRetrieve, BlockingStream };

// Time limits of the techniques; tests shorten them.
struct TechniqueLimits
{
    Millis asyncTotal{60000};      // AsyncChunked: whole transfer
    Millis pooledWait{60000};      // PooledRetrieve: longest wait for the worker
    Millis blockingDefault{60000}; // BlockingRetrieve: process-wide default while it runs
    Millis streamConnect{60000};   // BlockingStream: connecting
    Millis streamDataWait{60000};  // BlockingStream: every wait for data
};

// What the cached release says of the asset; unknown fields are not checked.
struct ExpectedFile
{
    qint64 size = -1;
    QByteArray sha256Hex; // lower-case hex, empty when unknown
};

enum class TransferStatus { Completed, TimedOut, Failed };

struct TransferResult
{
    TransferStatus status = TransferStatus::Failed;
    long httpStatus = 0;
    QString error; // description of a failure or time-out
    qint64 bytes = 0;
};

// Empty when name is one plain file name, else the reason it is not (path separators,
// drive colon, "..", control characters, trailing dot or blank, reserved device names).
QString fileNameProblem(const QString &name);

// Downloads url into folder/fileName with the given technique. The body goes to a
// temporary file in the folder that replaces the destination only after a complete,
// verified transfer; on any failure, time-out or stop the destination is untouched and
// the temporary file is removed. A status of 400 or more creates nothing.
// Must be called on the GUI thread; it blocks until the technique's end (for
// PooledRetrieve at most limits.pooledWait, after which the worker is stopped).
TransferResult download(Technique technique, const QString &url, const QString &folder,
                        const QString &fileName, const ExpectedFile &expected,
                        const TechniqueLimits &limits = TechniqueLimits());

namespace detail {
enum class PooledMoment { TransferEnded, FileSettled };
// For tests, set on the GUI thread between downloads: runs on a PooledRetrieve worker
// once its transfer has ended (before the file is put in place or thrown away) and once
// the file is settled.
void setPooledHook(std::function<void(PooledMoment)> hook);
} // namespace detail

} // namespace korvane::net
