#pragma once

// The catalogue entry the page and action tests use, and its addresses on the fake GitHub.

#include "app/common/catalogue.h"

#include <QByteArray>

namespace korvane::test {

inline const SoftwareEntry &entry()
{
    return catalogue().front();
}

inline const QByteArray releasesTarget = "/repos/ClassIsland/ClassIsland/releases";
inline const QByteArray assetTarget = "/ClassIsland/ClassIsland/releases/download/v1.0/kv.zip";

} // namespace korvane::test
