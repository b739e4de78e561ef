#pragma once

#include "app/common/catalogue.h"
#include "app/common/logging.h"
#include "app/common/notice.h"
#include "app/common/page_choices.h"
#include "app/common/release_list.h"
#include "app/common/school_share.h"
#include "app/net/download.h"
#include "app/net/http.h"

#include <QByteArray>
#include <QLoggingCategory>
#include <QObject>
#include <QPointer>

#include <memory>

namespace korvane {

namespace net {
class BackgroundWork;
}
struct DownloadFolder;
struct RefreshOutcome;
struct ShareProgress;
struct SharedFile;

// The actions of one catalogue entry's page, without widgets: its choices and release
// list as stored, the download, the refresh and the download folder. Inputs come in as
// values; outcomes go out as log lines, notices and the release list a refresh brought.
// The transfers run off the calling thread, so every call returns at once and the outcome
// arrives later. One transfer at a time: while one runs, busy() is true and new ones are
// ignored. With a school's shared folder (school_share.h) a refresh takes the share's young
// list instead of asking GitHub, a download copies the share's verified file instead of
// fetching it, and a file fetched from the Internet is put in the share for the others
// afterwards, without holding up the page.
class SoftwareActions : public QObject
{
    Q_OBJECT

public:
    enum class Activity { Idle, Refreshing, Downloading };
    Q_ENUM(Activity)

    explicit SoftwareActions(const SoftwareEntry &entry, QObject *parent = nullptr);
    // A running transfer is stopped; a download keeps its partial for the next start.
    ~SoftwareActions() override;

    const SoftwareEntry &entry() const { return m_entry; }
    // Unit of the log lines: app.view.{page name}, the page's own.
    const QLoggingCategory &lc() const { return m_log; }

    // Time limits; tests shorten them.
    void setTechniqueLimits(const net::TechniqueLimits &limits) { m_techniqueLimits = limits; }
    const net::TechniqueLimits &techniqueLimits() const { return m_techniqueLimits; }
    void setRefreshLimits(const net::Limits &limits) { m_refreshLimits = limits; }
    const net::Limits &refreshLimits() const { return m_refreshLimits; }
    static net::Limits defaultRefreshLimits();
    void setShareTimings(const ShareTimings &timings) { m_shareTimings = timings; }

    // The entry's choices as the settings file holds them: one read of the file.
    PageChoices readChoices() const;
    // Stores a choice in the entry's section; false (and an ERROR line from the settings
    // store) when the file could not take it.
    bool storeChoice(Choice choice, const QString &text) const;
    // The entry's release cache.
    ReleaseList readReleases() const;

    // Downloads the file choices name (download_version_name) of the chosen release.
    void download_latest_version(const PageChoices &choices);
    // The AsyncChunked transfer of one file from its sources, with what the release list
    // says of it.
    void async_download(const net::DownloadRequest &request);
    void refresh_latest_version();
    // Resolves, creates and shows the stored download folder.
    void open_download_folder();
    // Stops the running download; the outcome is reported as cancelled.
    void cancel();

    Activity activity() const { return m_activity; }
    bool busy() const { return m_activity != Activity::Idle; }
    // Of the running download; nothing while none runs.
    net::DownloadProgress downloadProgress() const;
    // A file just downloaded is on its way to the school's shared folder.
    bool isSharing() const;
    // The source label of a copy from the shared folder, as the progress line names it.
    static QString shareSourceLabel();

signals:
    void activityChanged(korvane::SoftwareActions::Activity activity);
    // A tip to show; argument fills its %1 (the repository name when null).
    void notice(korvane::Notice notice, const QString &argument);
    // A refresh succeeded: the releases the lists show now.
    void releasesRefreshed(const korvane::ReleaseList &releases);

private:
    // Names the proxy of the first transfer that goes through one, once per process.
    void noteProxy(const QString &proxy);
    // Creates a download folder that is not there; false when that failed, which is then
    // reported as written at origin.
    bool createFolder(const DownloadFolder &folder, const LogOrigin &origin);

    void setActivity(Activity activity);
    // The download of a file: from the school's shared folder when it holds it, else by
    // startTransfer().
    void startDownload(const net::DownloadRequest &request, const LogOrigin &origin);
    void copyFromShare(const net::DownloadRequest &request, const SharedFile &shared,
                       const LogOrigin &origin);
    // Falls back from the shared folder to the Internet; the warning (when not empty) is the
    // download's one about the share.
    void downloadInstead(const net::DownloadRequest &request, const QString &warning,
                         bool publishAfter, const LogOrigin &origin);
    // Puts the file a download just completed into the shared folder, in the background.
    void publishToShare(const net::DownloadRequest &request, const LogOrigin &origin);
    // Runs the request with this page's limits; its lines are written as at origin.
    void startTransfer(net::DownloadRequest request, const LogOrigin &origin);
    void reportTransfer(const net::TransferResult &result, const LogOrigin &origin);
    void reportRefresh(const RefreshOutcome &outcome, const LogOrigin &origin);

    SoftwareEntry m_entry;
    QByteArray m_logName;
    QLoggingCategory m_log;
    net::TechniqueLimits m_techniqueLimits;
    net::Limits m_refreshLimits;
    Activity m_activity = Activity::Idle;
    QPointer<net::DownloadJob> m_download;
    QPointer<net::BackgroundWork> m_refresh;
    bool m_timeOutReported = false;

    // The school's shared folder, for the download that runs.
    ShareTimings m_shareTimings;
    QString m_sharedPath; // where the share keeps the file; empty: no share for it
    bool m_publishAfter = false;
    bool m_replaceShared = false; // the share's file is not the release's
    bool m_shareWarned = false;   // the download said once already what the share lacks
    bool m_cancelled = false;     // while the share is looked at
    QPointer<net::BackgroundWork> m_shareCopy;
    QPointer<net::BackgroundWork> m_sharePublish;
    std::shared_ptr<ShareProgress> m_shareProgress;
};

} // namespace korvane
