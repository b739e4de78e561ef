#pragma once

#include "app/common/json.h"
#include "app/common/release_list.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace korvane {

// Bounds of a real answer of GitHub's releases endpoint (at most 100 releases of a few
// megabytes, a release body of at most 125 000 characters), with room to spare. Anything
// beyond them is what a hostile or broken server sends, and is refused before it can cost
// memory, disk or start-up time.
struct ReleaseListLimits
{
    static constexpr int maxAnswerBytes = 16 << 20; // decoded
    // The cache is the answer in the program's indented format, which can take a few times
    // the answer's compact size.
    static constexpr qint64 maxCacheFileBytes = qint64(64) << 20;
    static constexpr int maxReleases = 1000;
    static constexpr int maxAssets = 1000;
    static constexpr int maxNameCharacters = 255; // tag_name and asset name
};

// Why text is not a release list within the limits (not JSON, not an array, too many
// releases or assets, a name too long); empty when it is one. Its size is the caller's. Reads the
// text without building it, so even a hostile answer costs no memory.
QString releaseListProblem(const QByteArray &text);

// Parses an answer of the releases endpoint. A discarded value, and the reason in *error,
// when it is not a release list within the limits (its size included).
Json parseReleaseList(const QByteArray &text, QString *error);

// The release cache at path. A missing or unreadable file, one that is not valid JSON and
// one beyond the limits read as a list without releases. Its size is judged before it is
// read, and its content before it is parsed.
ReleaseList read_release_cache(const QString &path);

} // namespace korvane
