#include "app/common/download_plan.h"

#include "app/net/endpoints.h"

namespace korvane {

DownloadPlan planDownload(const PageChoices &choices, const ReleaseList &releases,
                          const SoftwareEntry &entry)
{
    DownloadPlan plan;
    const QString &tag = choices.download_version;
    const QString &asset = choices.download_version_name;
    if (tag == unknownText()) {
        plan.noTag = true;
        return plan;
    }

    const QString direct = net::directDownloadUrl(entry.software_name_download_first,
                                                  entry.software_name_download_second, tag, asset);
    const DownloadSource *source = findSource(choices.source);
    if (source && source->kind == SourceKind::BlockedMirror)
        plan.blockedSource = choices.source;
    plan.sources = downloadCandidates(choices.source, direct);
    plan.url = plan.sources.isEmpty() ? direct : plan.sources.first().url;

    plan.folder = resolveDownloadFolder(choices.download);
    plan.noTechnique = choices.download_manner == unknownText();
    // Only a file of the chosen release: a name stored for an earlier release must not be
    // asked for under the new tag.
    plan.notInRelease = !releases.assetNames(tag).contains(asset);

    if (const DownloadManner *manner = findManner(choices.download_manner))
        plan.technique = manner->technique;
    else
        plan.unknownTechnique = choices.download_manner;

    // Fields the release list does not give stay unknown and are not checked.
    if (const ReleaseAsset *listed = releases.findAsset(tag, asset)) {
        plan.expected.size = listed->size;
        plan.expected.sha256Hex = listed->sha256Hex;
    }
    return plan;
}

} // namespace korvane
