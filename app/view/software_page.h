#pragma once

#include "app/common/catalogue.h"
#include "app/common/notice.h"
#include "app/common/page_choices.h"
#include "app/common/release_list.h"
#include "app/common/software_actions.h"
#include "kit/notice.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QFrame>
#include <QLoggingCategory>
#include <QPointer>
#include <QTimer>

#include <deque>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace fluent {
class ComboBox;
class FlowLayout;
class ProgressBar;
class PushButton;
class SubtitleLabel;
class TeachingTip;
} // namespace fluent

namespace korvane {

// The page of one catalogue entry: icon, author, introduction, links, the choice row
// (source, tag, asset, folder, technique), the button row (release notes, download, open
// folder, refresh), the progress of a running download and the README picture. Every
// choice is stored at once; the actions (SoftwareActions) read them back, transfer, and
// hand their outcomes to the page as notices, which it shows as teaching tips.
class SoftwarePage : public QFrame
{
    Q_OBJECT

public:
    SoftwarePage(const SoftwareEntry &entry, QWidget *parent);
    ~SoftwarePage() override;

    const SoftwareEntry &entry() const { return m_entry; }
    // Unit of the page's log lines: app.view.{page name}.
    const QLoggingCategory &lc() const { return m_actions->lc(); }
    SoftwareActions *actions() const { return m_actions; }

    // The controls a teacher uses, for tests and the screenshot tool to drive and read.
    struct Controls
    {
        QScrollArea *scroll_area = nullptr;
        QFrame *inner_frame = nullptr;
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
    };
    const Controls &controls() const { return m_w; }

    // Shows a teaching tip owned by this page, tail at the bottom, with a close button.
    // Logs nothing: whoever shows it logs its own line.
    fluent::TeachingTip *showTip(QWidget *anchor, fluent::Severity severity, const QString &title,
                                 const QString &content, int duration);

    // "12.3 MB / 100.0 MB · 2.1 MB/s · 剩余 00:42 · 经由 github" for a download at that point
    // (bytesPerSecond < 0: not known yet).
    static QString progressText(qint64 received, qint64 total, double bytesPerSecond,
                                const QString &source = QString());

protected:
    void hideEvent(QHideEvent *event) override;

private:
    // Builders, called by the constructor in this order: the five lists (source, tag,
    // asset, folder, technique); the release-notes, download, refresh and open-folder
    // buttons; the progress panel; then the layout.
    void createChoiceLists(const PageChoices &choices);
    void createReadmeButton();
    void createDownloadButton();
    void createRefreshButton();
    void createOpenDownloadFolderButton();
    void createDownloadProgressPanel();
    void layOut();
    // A button of the page in the program font at 14 pt, with its control tooltip.
    fluent::PushButton *makeButton(const QString &text, const QString &objectName, int minimumWidth,
                                   const QString &toolTip, int toolTipMs);
    void load_image_content(QLabel *label);

    // The release lists.
    void version_combo_box_update(const ReleaseList &version_data);
    // Fills the file list with the files of tag's release and stores the first.
    void version_name_combo_box_update(const ReleaseList &version_name_data, const QString &tag);
    void refillReleaseLists(const ReleaseList &releases);
    // Change handling of the tag list: store the tag, refill the files for it.
    void onTagChosen(const QString &tag, const ReleaseList &releases);
    // Stores a list's new choice. When the settings file cannot take it, says so on the
    // list and puts the list back to what the file holds, storing nothing.
    bool storeChoice(fluent::ComboBox *list, Choice choice, const QString &text);

    // Shows a notice of the actions as its tip, and logs it as its routine.
    void showNotice(Notice notice, const QString &argument = QString());
    void onActivityChanged(SoftwareActions::Activity activity);
    // Scrolls the page so that the button row and the progress are wholly in view.
    void scrollWorkIntoView();
    void updateDownloadProgress();

    SoftwareEntry m_entry;
    SoftwareActions *m_actions = nullptr;
    Controls m_w;
    QLabel *m_icon = nullptr;
    QLabel *m_author = nullptr;
    QLabel *m_description = nullptr;
    QLabel *m_image = nullptr; // the README picture
    QVBoxLayout *m_column = nullptr;
    fluent::FlowLayout *m_buttonRow = nullptr;
    QMetaObject::Connection m_tagChoice;
    bool m_revertingChoice = false;
    QString m_refreshText;
    // Where the keyboard focus was when an action began, and where it went then.
    QPointer<QWidget> m_focusBeforeBusy;
    QPointer<QWidget> m_focusWhileBusy;
    QTimer m_progressTimer;
    // Recent (time, bytes) samples of the running download, for its speed.
    std::deque<std::pair<qint64, qint64>> m_samples;
    QElapsedTimer m_downloadClock;
};

} // namespace korvane
