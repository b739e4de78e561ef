#pragma once

#include "app/common/catalogue.h"
#include "app/common/json.h"
#include "app/common/logging.h"
#include "app/net/download.h"
#include "app/net/http.h"

#include <QByteArray>
#include <QLoggingCategory>
#include <QObject>
#include <QPointer>

#include <optional>

namespace korvane {

namespace net {
class BackgroundWork;
}

// What a software page shows for the outcome of its actions. The page implements these
// with its teaching tips (each tip routine logs its own line) and its release lists.
class ActionNotices
{
public:
    virtual ~ActionNotices() = default;

    virtual void showTeachingTip_refresh_latest_version() = 0;
    // content names the cause in words a teacher understands.
    virtual void showTeachingTip_refresh_latest_version_failed(const QString &content) = 0;
    virtual void showTeachingTip_download_latest_version_stop_version() = 0;
    virtual void showTeachingTip_download_latest_version_stop_download() = 0;
    virtual void showTeachingTip_download_latest_version_info_download_timeout() = 0;
    virtual void showTeachingTip_download_latest_version_info_download_manner_not_found() = 0;
    virtual void showTeachingTip_download_latest_version_info_download() = 0;
    virtual void showTeachingTip_download_latest_version_open_download_folder_no() = 0;
    virtual void showTeachingTip_download_latest_version_cancelled() = 0;
    // Refills the release lists from the list a refresh has just written to the cache.
    virtual void refillReleaseLists(const Json &releases) = 0;
};

// The download and refresh of one catalogue entry, without widgets: inputs read from the
// settings file, the address, the folder, the technique, and the outcome turned into log
// lines and notices. The transfers run off the calling thread, so every call returns at
// once and the outcome arrives later, through the notices. One action at a time: while
// one runs, busy() is true and new ones are ignored.
class SoftwareActions : public QObject
{
    Q_OBJECT

public:
    enum class Activity { Idle, Refreshing, Downloading };
    Q_ENUM(Activity)

    SoftwareActions(const SoftwareEntry &entry, ActionNotices &notices, QObject *parent = nullptr);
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

    void download_latest_version(const QString &version_name_names);
    // announced: what the release cache says of the file, when the caller has read it.
    void async_download(const QString &download_url, const QString &download_path,
                        const QString &version_name_names,
                        const std::optional<net::ExpectedFile> &announced = std::nullopt);
    void refresh_latest_version();
    // Stops the running download; the outcome is reported as cancelled.
    void cancel();

    Activity activity() const { return m_activity; }
    bool busy() const { return m_activity != Activity::Idle; }
    // Of the running download; nothing while none runs.
    net::DownloadProgress downloadProgress() const;

    // What a refresh's worker hands back.
    struct RefreshOutcome;

signals:
    void activityChanged(korvane::SoftwareActions::Activity activity);

private:
    // Names the proxy of the first transfer that goes through one, once per process.
    void noteProxy(const QString &proxy);

    void setActivity(Activity activity);
    void startTransfer(net::Technique technique, const QString &url, const QString &folder,
                       const QString &fileName, const net::ExpectedFile &expected,
                       const LogOrigin &origin);
    void reportTransfer(const net::TransferResult &result, const QString &url,
                        const LogOrigin &origin);
    void reportRefresh(const RefreshOutcome &outcome, const LogOrigin &origin);

    SoftwareEntry m_entry;
    ActionNotices &m_notices;
    QByteArray m_logName;
    QLoggingCategory m_log;
    net::TechniqueLimits m_techniqueLimits;
    net::Limits m_refreshLimits;
    Activity m_activity = Activity::Idle;
    QPointer<net::DownloadJob> m_download;
    QPointer<net::BackgroundWork> m_refresh;
    bool m_timeOutReported = false;
};

} // namespace korvane
