#pragma once

#include "app/common/catalogue.h"
#include "app/common/download_choices.h"
#include "app/common/page_choices.h"
#include "app/common/release_list.h"
#include "app/net/download.h"

#include <QString>

namespace korvane {

// Everything a download click decides from the stored choices and the release list,
// without touching a file or the network. The actions report it step by step: the tag,
// the source, the folder (created then), the technique, the file.
struct DownloadPlan
{
    bool noTag = false;    // no tag is stored: nothing else happens
    QString blockedSource; // a blocked mirror that falls back to GitHub itself
    // Where to fetch it: the chosen source first, then the others that can stand in.
    QList<net::SourceCandidate> sources;
    QString url; // of the first source
    DownloadFolder folder;
    bool noTechnique = false;  // no technique is stored
    bool notInRelease = false; // the file is not one of the chosen release's
    QString unknownTechnique;  // a stored technique that matches none: AsyncChunked runs
    net::Technique technique = net::Technique::AsyncChunked;
    net::ExpectedFile expected; // what the release list says of the file
};

DownloadPlan planDownload(const PageChoices &choices, const ReleaseList &releases,
                          const SoftwareEntry &entry);

} // namespace korvane
