#pragma once

#include <curl/curl.h>

namespace korvane::test {

// Whether the libcurl in use unpacks compressed answers. One built without zlib asks for
// none and fails on one that comes all the same.
inline bool curlUnpacksCompressedAnswers()
{
    return (curl_version_info(CURLVERSION_NOW)->features & CURL_VERSION_LIBZ) != 0;
}

} // namespace korvane::test
