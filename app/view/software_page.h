#pragma once

#include "app/common/catalogue.h"
#include "app/common/json.h"
#include "app/common/software_actions.h"
#include "app/net/download.h"
#include "app/net/http.h"
#include "kit/notice.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QFrame>
#include <QLoggingCategory>
#include <QTimer>

#include <deque>

class QHBoxLayout;
class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace fluent {
class ComboBox;
class ProgressBar;
class ProgressRing;
class PushButton;
class SubtitleLabel;
class TeachingTip;
} // namespace fluent

namespace korvane {

// The page of one catalogue entry: icon, author, introduction, links, the choice row
// (source, tag, asset, folder, technique), the button row (release notes, download, open
// folder, refresh), the progress of a running download and the README picture. Every
// choice is stored at once in the entry's section of the settings file; actions read
// their inputs back from there. The download and refresh themselves are SoftwareActions':
// the page shows their progress and their outcome.
class SoftwarePage : public QFrame, public ActionNotices
{
    Q_OBJECT

public:
    SoftwarePage(const SoftwareEntry &entry, QWidget *parent);
    ~SoftwarePage() override;

    const SoftwareEntry &entry() const { return m_entry; }
    // Unit of the page's log lines: app.view.{page name}.
    const QLoggingCategory &lc() const { return m_log; }

    SoftwareActions *actions() const { return m_actions; }
    // Time limits; tests shorten them.
    void setTechniqueLimits(const net::TechniqueLimits &limits)
    {
        m_actions->setTechniqueLimits(limits);
    }
    const net::TechniqueLimits &techniqueLimits() const { return m_actions->techniqueLimits(); }
    void setRefreshLimits(const net::Limits &limits) { m_actions->setRefreshLimits(limits); }
    const net::Limits &refreshLimits() const { return m_actions->refreshLimits(); }

    // Frame.
    void load_image_content(QLabel *label);

    // Release lists and refresh.
    void version_combo_box_update(const Json &version_data);
    void version_name_combo_box_update(const Json &version_name_data);
    // Starts the refresh; its outcome arrives later.
    void refresh_latest_version();
    void showTeachingTip_refresh_latest_version() override;
    void showTeachingTip_refresh_latest_version_failed(const QString &content) override;
    void refillReleaseLists(const Json &releases) override;

    // Downloads. Each starts the transfer and returns; its outcome arrives later.
    void download_latest_version(const QString &version_name_names);
    void async_download(const QString &download_url, const QString &download_path,
                        const QString &version_name_names);
    void open_download_folder();
    void showTeachingTip_download_latest_version();
    void showTeachingTip_download_latest_version_stop_version() override;
    void showTeachingTip_download_latest_version_stop_download() override;
    void showTeachingTip_download_latest_version_info_download_timeout() override;
    void showTeachingTip_download_latest_version_info_download_manner_not_found() override;
    void showTeachingTip_download_latest_version_info_download() override;
    void showTeachingTip_download_latest_version_open_download_folder_yes();
    void showTeachingTip_download_latest_version_open_download_folder_no() override;
    void showTeachingTip_download_latest_version_cancelled() override;

    // The teaching tips of the page's actions.
    enum class Notice {
        DownloadStarted,
        NoTag,
        DownloadFailed,
        DownloadTimedOut,
        UnknownTechnique,
        DownloadCompleted,
        FolderOpened,
        FolderFailed,
        DownloadCancelled,
        RefreshSucceeded,
        RefreshFailed,
    };
    // Shows the tip of its table row, with argument in place of its %1, and logs its
    // content as written at origin (the named routine that shows it).
    void showNotice(Notice notice, const LogOrigin &origin, const QString &argument = QString());

    // Shows a teaching tip owned by this page, tail at the bottom, with a close button.
    // Logs nothing: each routine logs its own line.
    fluent::TeachingTip *showTip(QWidget *anchor, fluent::Severity severity, const QString &title,
                                 const QString &content, int duration);

    // Widgets, top to bottom.
    QScrollArea *scroll_area = nullptr;
    QFrame *inner_frame = nullptr;
    QVBoxLayout *inner_layout = nullptr;
    QLabel *icon_label = nullptr;
    fluent::SubtitleLabel *author_label = nullptr;
    fluent::SubtitleLabel *description_label = nullptr;
    fluent::PushButton *GitHub_project_button = nullptr;
    fluent::PushButton *author_Bilibili_button = nullptr;
    fluent::ComboBox *source_combo_box = nullptr;
    fluent::ComboBox *version_combo_box = nullptr;
    fluent::ComboBox *version_name_combo_box = nullptr;
    fluent::ComboBox *download_combo_box = nullptr;
    fluent::ComboBox *download_manner_combo_box = nullptr;
    fluent::PushButton *readme_button = nullptr;
    fluent::PushButton *download_button = nullptr;
    fluent::PushButton *open_download_folder_button = nullptr;
    fluent::PushButton *refresh_button = nullptr;
    // Shown under the button row while a download runs.
    QWidget *download_progress_panel = nullptr;
    fluent::ProgressBar *download_progress_bar = nullptr;
    QLabel *download_progress_label = nullptr;
    fluent::PushButton *cancel_download_button = nullptr;
    QLabel *image_label = nullptr;
    QHBoxLayout *GitHub_project_and_author_Bilibili_button_layout = nullptr;
    QHBoxLayout *source_combo_box_layout = nullptr;
    QHBoxLayout *button_layout = nullptr;
    QVBoxLayout *main_layout = nullptr;

    // "12.3 MB / 100.0 MB · 2.1 MB/s · 剩余 00:42" for a download at that point.
    static QString progressText(qint64 received, qint64 total, double bytesPerSecond);

private:
    // Builders of the choice row and the button row, called by the constructor in this
    // order: the five lists (source, tag, asset, folder, technique); then the
    // release-notes, download, refresh and open-folder buttons.
    void createChoiceLists();
    void createReadmeButton();
    void createDownloadButton();
    void createRefreshButton();
    void createOpenDownloadFolderButton();
    void createDownloadProgressPanel();

    void onActivityChanged(SoftwareActions::Activity activity);
    void updateDownloadProgress();
    // Change handling of the tag list: store the tag, refill the assets for it.
    void onTagChosen(const QString &tag, const Json &releases);
    // Stores a list's new choice under key. When the settings file cannot take it, says so
    // on the list and puts the list back to what the file holds, storing nothing.
    bool storeChoice(fluent::ComboBox *list, const QString &key, const QString &text);

    // Program font at a point size.
    QFont programFont(int pointSize) const;

    SoftwareEntry m_entry;
    QByteArray m_logName;
    QLoggingCategory m_log;
    SoftwareActions *m_actions = nullptr;
    QMetaObject::Connection m_tagChoice;
    bool m_revertingChoice = false;
    QString m_refreshText;
    QTimer m_progressTimer;
    // Recent (time, bytes) samples of the running download, for its speed.
    std::deque<std::pair<qint64, qint64>> m_samples;
    QElapsedTimer m_downloadClock;
};

} // namespace korvane
