/*
 * Runs the unattended school sync. runSchoolSync checks that the share folder is reachable, then
 * hands each project to a ProjectSync. ProjectSync refreshes the project's release list through
 * the share, picks the release latestRelease returns, and fetches each named asset that matches
 * the share's pattern. A fetch first checks whether the share already holds a whole copy; if not,
 * it downloads into the share's staging folder inside a nested event loop and then moves the
 * staged file into place with publishToShare. Every outcome goes to the caller's SyncReport as a
 * JSON event, and failures are counted per project and summed into the returned total.
 */
#include "app/common/school_sync.h"

#include "app/common/download_choices.h"
#include "app/common/share_files.h"
#include "app/common/share_refresh.h"
#include "app/common/units.h"
#include "app/net/endpoints.h"

#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QTimer>

namespace korvane {
namespace {

// Starts a report line with the event name. When an entry is given, it adds the project under
// "project", taken from software_name_download_second. Callers add their own fields before passing
// the line on. Run-wide events such as "finished" pass null and carry no project.
Json event(const char *name, const SoftwareEntry *entry)
{
    Json line = Json::object();
    line["event"] = name;
    if (entry)
        line["project"] = toStd(entry->software_name_download_second);
    return line;
}

// The empty folders a download left in the share's staging area go; anything else stays.
void removeEmptyStaging(const SchoolShare &share, const QString &repo, const QString &tag)
{
    // QDir::rmdir removes only empty folders, so the calls go from staging/{repo}/{tag} up to
    // staging. A level that still holds another download's files makes its call fail, and so does
    // every level above it, without error.
    QDir root(share.folder);
    for (const QString &folder :
         {QStringLiteral("staging/%1/%2").arg(repo, tag), QStringLiteral("staging/%1").arg(repo),
          QStringLiteral("staging")})
        root.rmdir(folder);
}

// Why a refresh failed, in the words of the reasons of a download: a log of a scheduled run
// reads them as they are.
QString refreshFailure(const RefreshOutcome &outcome)
{
    const net::FetchResult &fetched = outcome.fetched;
    // A proxy refusal is checked before the kind, so it explains the failure whatever kind the
    // outcome carries.
    if (fetched.proxyStatus != 0) {
        return QStringLiteral("the proxy %1 refused the request (HTTP %2)")
            .arg(fetched.proxy)
            .arg(fetched.proxyStatus);
    }
    switch (outcome.kind) {
    case RefreshOutcome::Kind::Status: {
        QString reason = QStringLiteral("GitHub answered HTTP %1").arg(fetched.status);
        // An x-ratelimit-remaining header of "0" after trimming adds the allowance note. For
        // example, HTTP 403 with that header reads "GitHub answered HTTP 403: the hourly allowance
        // of API calls is spent".
        if (fetched.headers.value("x-ratelimit-remaining").trimmed() == "0")
            reason += QStringLiteral(": the hourly allowance of API calls is spent");
        return reason;
    }
    case RefreshOutcome::Kind::NotAList:
        return QStringLiteral("not a release list: %1").arg(outcome.reason);
    case RefreshOutcome::Kind::NotSaved:
        return QStringLiteral("cannot keep the release list: %1").arg(outcome.reason);
    // The remaining kinds carry their own reason, which is used unchanged.
    default:
        return outcome.reason;
    }
}

// One project's pass over its release list and files. It holds references to the caller's options,
// report and entry, so it must not outlive them. m_failures only grows, so each instance runs
// once.
class ProjectSync
{
public:
    ProjectSync(const SyncOptions &options, const SyncReport &report, const SoftwareEntry &entry)
        : m_options(options), m_report(report), m_entry(entry)
    {
    }

    // The number of failures.
    int run()
    {
        // On failure, refresh has already counted and reported it and returns an empty list, so a
        // non-zero count here means nothing else is tried for this project.
        const ReleaseList releases = refresh();
        if (m_failures > 0)
            return m_failures;
        const Release *latest = latestRelease(releases);
        // A project without a usable release is reported as skipped and counts as no failure.
        if (!latest) {
            Json line = event("skipped", &m_entry);
            line["reason"] = "no release";
            m_report.event(line);
            return 0;
        }
        const QString pattern = m_options.share.patternFor(m_entry);
        QList<const ReleaseAsset *> chosen;
        for (const ReleaseAsset &asset : latest->assets) {
            // Only assets with a name are matched. The pattern is the settings file's for this
            // repository, else the entry's default.
            if (asset.named && assetMatchesPattern(pattern, asset.name))
                chosen << &asset;
        }
        if (chosen.isEmpty()) {
            Json line = event("skipped", &m_entry);
            line["tag"] = toStd(latest->tag);
            line["reason"] = toStd(QStringLiteral("no file matches %1").arg(pattern));
            m_report.event(line);
            return 0;
        }
        // Each chosen asset is fetched in turn. A failed one is counted, and the rest are still
        // fetched.
        for (const ReleaseAsset *asset : chosen)
            fetch(latest->tag, *asset);
        return m_failures;
    }

private:
    // Counts a failure and reports it. The tag and asset are added only when non-empty, so a
    // failed refresh carries neither.
    void fail(const QString &reason, const QString &tag = QString(),
              const QString &asset = QString())
    {
        ++m_failures;
        Json line = event("failed", &m_entry);
        if (!tag.isEmpty())
            line["tag"] = toStd(tag);
        if (!asset.isEmpty())
            line["asset"] = toStd(asset);
        line["reason"] = toStd(reason);
        m_report.event(line);
    }

    ReleaseList refresh()
    {
        ShareRefreshRequest request;
        // The two download names of the entry build the GitHub URL; the second also names the
        // repository in every share path.
        request.url = net::releasesUrl(m_entry.software_name_download_first,
                                       m_entry.software_name_download_second);
        request.limits = m_options.refreshLimits;
        QString tokenWarning;
        // A problem with the token is only logged as a warning; the refresh still goes ahead,
        // possibly without authorization.
        request.authorization = tokenAuthorization(request.url, &tokenWarning);
        if (!tokenWarning.isEmpty())
            m_report.warning(tokenWarning);
        request.repo = m_entry.software_name_download_second;
        request.share = m_options.share;
        request.timings = m_options.timings;
        // A stop flag that stays false: a scheduled run has nobody to cancel it.
        const std::atomic<bool> never{false};
        const RefreshOutcome outcome = refreshThroughShare(request, never);
        for (const QString &warning : outcome.warnings)
            m_report.warning(warning);
        // Saved and Unchanged both give a usable list; every other kind ends the project as a
        // failure.
        if (outcome.kind != RefreshOutcome::Kind::Saved &&
            outcome.kind != RefreshOutcome::Kind::Unchanged) {
            fail(refreshFailure(outcome));
            return ReleaseList();
        }
        Json line = event("refreshed", &m_entry);
        // A non-empty fromShare means the list came from another computer's copy on the share
        // rather than from GitHub.
        line["from"] = outcome.fromShare.isEmpty() ? "github" : "share";
        line["releases"] = outcome.releases.size();
        m_report.event(line);
        return outcome.releases;
    }

    void fetch(const QString &tag, const ReleaseAsset &asset)
    {
        const SchoolShare &share = m_options.share;
        const QString &repo = m_entry.software_name_download_second;
        const QString sharedPath = share.filePath(repo, tag, asset.name);
        // filePath returns empty when the tag or the asset name is not a plain name.
        if (sharedPath.isEmpty()) {
            // The tag's problem is reported first; the asset name's problem is shown only when the
            // tag is plain.
            const QString problem = net::fileNameProblem(tag).isEmpty()
                                        ? net::fileNameProblem(asset.name)
                                        : net::fileNameProblem(tag);
            fail(QStringLiteral("not a plain name: %1").arg(problem), tag, asset.name);
            return;
        }
        net::ExpectedFile expected;
        expected.size = asset.size;
        // A digest is expected only when the release gives a well-formed one; otherwise the size
        // alone is expected.
        if (isSha256Hex(asset.sha256Hex))
            expected.sha256Hex = asset.sha256Hex;

        // Whole when of the release's size with the digest the release gives (the share's
        // readers check the bytes themselves before they use them).
        const QFileInfo present(sharedPath);
        const QByteArray digest = readDigestFile(SchoolShare::digestPathFor(sharedPath));
        // A copy counts as whole when it is a regular file that is not a symlink, has the
        // release's size (any size when unknown, size < 0), and has a readable digest file that
        // agrees with the release's digest when there is one. For example, a file of the right
        // size with no .sha256 beside it is downloaded again.
        const bool whole = present.isFile() && !present.isSymLink() &&
                           (expected.size < 0 || present.size() == expected.size) &&
                           !digest.isEmpty() &&
                           (expected.sha256Hex.isEmpty() || digest == expected.sha256Hex);
        if (whole) {
            Json line = event("up-to-date", &m_entry);
            line["tag"] = toStd(tag);
            line["asset"] = toStd(asset.name);
            line["bytes"] = present.size();
            line["sha256"] = digest.toStdString();
            m_report.event(line);
            return;
        }

        const QString staging = share.stagingFolder(repo, tag);
        // mkpath creates every missing level of staging/{repo}/{tag}.
        if (!QDir().mkpath(staging)) {
            fail(QStringLiteral("cannot create %1").arg(QDir::toNativeSeparators(staging)), tag,
                 asset.name);
            return;
        }
        const net::TransferResult result = download(tag, asset, staging, expected);
        if (result.status != net::TransferStatus::Completed) {
            QString reason = result.error;
            // When more than one source failed, a description of all of them replaces the single
            // error.
            if (result.sourceFailures.size() > 1)
                reason = net::describeSourceFailures(result.sourceFailures);
            fail(reason, tag, asset.name);
            return;
        }
        const QString staged = QDir(staging).filePath(asset.name);
        ShareProgress progress;
        const std::atomic<bool> never{false};
        // move is true because the staged file already lies on the share. replaceDamaged is set
        // when anything, even a symlink, occupies the shared path: reaching here means it was not
        // whole.
        const SharePublish published =
            publishToShare(staged, sharedPath, expected, present.exists() || present.isSymLink(),
                           true, progress, never);
        // After a successful move the staged name is already gone, so this removal matters after a
        // failure; the staging folders are then trimmed as far as they are empty.
        QFile::remove(staged);
        removeEmptyStaging(share, repo, tag);
        // AlreadyThere counts as success: another computer published the same file first.
        if (published.result != SharePublish::Result::Published &&
            published.result != SharePublish::Result::AlreadyThere) {
            fail(published.reason, tag, asset.name);
            return;
        }
        Json line = event("downloaded", &m_entry);
        line["tag"] = toStd(tag);
        line["asset"] = toStd(asset.name);
        line["bytes"] = result.bytes;
        // The publish result carries no digest when it found the file already there before
        // publishing began; the digest file that the other writer left is read instead.
        line["sha256"] =
            (published.sha256Hex.isEmpty() ? readDigestFile(SchoolShare::digestPathFor(sharedPath))
                                           : published.sha256Hex)
                .toStdString();
        m_report.event(line);
    }

    net::TransferResult download(const QString &tag, const ReleaseAsset &asset,
                                 const QString &staging, const net::ExpectedFile &expected)
    {
        const QString direct =
            net::directDownloadUrl(m_entry.software_name_download_first,
                                   m_entry.software_name_download_second, tag, asset.name);
        net::DownloadRequest request;
        // Large writes, and a pause without a byte hands over to the next source: nobody
        // watches a scheduled run.
        request.technique = net::Technique::BlockingRetrieve;
        // The configured source, or the direct one when none is set, is placed first by
        // orderSources among the candidates.
        const QString first =
            m_options.source.isEmpty() ? sourceLabel(SourceKind::Direct) : m_options.source;
        request.sources = net::orderSources(downloadCandidates(first, direct), first);
        // With no candidates, the job falls back to the direct GitHub URL.
        request.url = request.sources.isEmpty() ? direct : request.sources.first().url;
        request.folder = staging;
        request.fileName = asset.name;
        request.expected = expected;
        request.limits = m_options.techniqueLimits;

        net::DownloadJob job(request);
        net::TransferResult result;
        // The nested loop blocks run until finished arrives, which is why runSchoolSync must run
        // on a thread with an event loop. The lambda writes the outcome into result by reference.
        QEventLoop loop;
        QObject::connect(&job, &net::DownloadJob::finished, &loop,
                         [&](const net::TransferResult &finished) {
                             result = finished;
                             loop.quit();
                         });
        QObject::connect(&job, &net::DownloadJob::sourceFailed, &loop,
                         [this](const QString &label, const QString &reason, const QString &next) {
                             m_report.progress(QStringLiteral("%1: %2 failed (%3), trying %4")
                                                   .arg(m_entry.software_name_download_second,
                                                        label, reason, next));
                         });
        QTimer ticker;
        // Every 1000 ms a progress line is reported. The percentage is received * 100 / total, so
        // 25 MiB of 100 MiB gives 25%. The total > 0 test avoids dividing by zero while the size
        // is unknown.
        ticker.setInterval(1000);
        QObject::connect(&ticker, &QTimer::timeout, &loop, [&] {
            const net::DownloadProgress now = job.progress();
            QString line = QStringLiteral("%1 %2 %3: %4")
                               .arg(m_entry.software_name_download_second, tag, asset.name,
                                    byteSizeText(now.received));
            if (now.total > 0) {
                line += QStringLiteral(" / %1 (%2%)")
                            .arg(byteSizeText(now.total))
                            .arg(now.received * 100 / now.total);
            }
            if (!now.source.isEmpty())
                line += QStringLiteral(" via ") + now.source;
            m_report.progress(line);
        });
        job.start();
        ticker.start();
        loop.exec();
        return result;
    }

    const SyncOptions &m_options;
    const SyncReport &m_report;
    const SoftwareEntry &m_entry;
    // Failures of this project only; run returns it and runSchoolSync adds it up.
    int m_failures = 0;
};

} // namespace

// Skips entries that are not objects or carry no tag. It returns the first non-pre-release, else
// the first pre-release it passed. For example, [v2-beta (pre-release), v1] gives v1, a list of
// only pre-releases gives its first entry, and an empty list gives null.
const Release *latestRelease(const ReleaseList &releases)
{
    const Release *first = nullptr;
    for (const Release &release : releases) {
        if (!release.isObject || !release.tagged)
            continue;
        if (!release.prerelease)
            return &release;
        if (!first)
            first = &release;
    }
    return first;
}

int runSchoolSync(const SyncOptions &options, const SyncReport &report)
{
    int failures = 0;
    // When the share is unreachable, one failed event is reported and every project counts as
    // failed: with 5 projects, the run returns 5.
    if (!QFileInfo(options.share.folder).isDir()) {
        Json line = event("failed", nullptr);
        line["reason"] = toStd(QStringLiteral("the shared folder %1 cannot be reached")
                                   .arg(QDir::toNativeSeparators(options.share.folder)));
        report.event(line);
        failures = options.projects.size();
    } else {
        for (const SoftwareEntry *entry : options.projects)
            failures += ProjectSync(options, report, *entry).run();
    }
    // Always reported last, whether or not the share was reached.
    Json line = event("finished", nullptr);
    line["projects"] = options.projects.size();
    line["failed"] = failures;
    report.event(line);
    return failures;
}

} // namespace korvane
