#pragma once

#include "app/net/download.h"

#include <atomic>

namespace korvane::net {

class SegmentedPartial;

namespace detail {

struct Events;
struct Progress;

// Whether the request goes over several connections: PooledRetrieve of a file whose size the
// release gives, large enough to be worth it.
bool goesSegmented(const DownloadRequest &request);

// PooledRetrieve of a large file: up to eight connections at once, each asking for a part of
// the file (Range) from the source's own address, all driven by one curl multi handle on the
// calling thread and written at their offsets into the one partial. The first request asks for
// all that is missing; only when its answer shows that the server sends parts (206, or
// Accept-Ranges: bytes) and that the bytes can be told to belong together (a validator, or the
// release's digest) do the others start, each taking a part nobody asks for or half of what
// the busiest connection has left when that connection would need a second or more for it at
// its own pace, so that every connection stays busy to the end (where one connection is as
// fast as the line, as on a loopback, the file comes over that one). A server
// that sends the whole file is used with that one connection. A connection that breaks or
// falls silent while the others receive gives its part to a new one; a source that refuses,
// sends what is not the file, breaks three connections in a row without a byte, or sends
// nothing for the data wait at all hands every part to the next source. The data wait ends
// nothing at the last source: the time-out is reported and the retrieval waits on.
TransferResult runSegmented(const DownloadRequest &request, SegmentedPartial &partial,
                            Progress &progress, const Events &events,
                            const std::atomic<bool> &stop);

} // namespace detail
} // namespace korvane::net
