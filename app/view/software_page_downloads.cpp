// Downloads of a software page: the download button, the button that shows the download
// folder, and the progress of a running download.

#include "app/common/units.h"
#include "app/view/program_font.h"
#include "app/view/software_page.h"
#include "kit/buttons.h"
#include "kit/combo_box.h"
#include "kit/flow_layout.h"
#include "kit/progress_bar.h"
#include "kit/tool_tip.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace korvane {

// Builds the download controls of a software page and keeps them in step with the actions object's
// activity. The create methods make the download, open-folder and cancel buttons and a hidden
// progress panel, and send their clicks straight to the actions object. onActivityChanged locks
// the choice controls while any activity runs, passes the focus between download and cancel, and
// starts or stops a 250 ms timer. Each tick runs updateDownloadProgress, which turns the byte
// counts into a per-mille bar value and a text with the size, the speed, the time left and the
// source. createDownloadProgressPanel has to run before the first activity change, which uses its
// panel, its timer and its cancel button.
void SoftwarePage::createDownloadButton()
{
    m_w.download_button = makeButton(
        QStringLiteral("下载当前选择版本"), QStringLiteral("downloadButton"), 150,
        QStringLiteral("点击即可下载最新版的 %1 ✨").arg(m_entry.software_name_download_second),
        1500);
    // The choices are read when the button is clicked, not when it is made, so the download takes
    // whatever the combo boxes hold at that moment.
    connect(m_w.download_button, &QAbstractButton::clicked, this, [this] {
        showNotice(Notice::DownloadStarted);
        m_actions->download_latest_version(m_actions->readChoices());
    });
}

void SoftwarePage::createOpenDownloadFolderButton()
{
    m_w.open_download_folder_button =
        makeButton(QStringLiteral("打开下载文件夹"), QStringLiteral("openDownloadFolderButton"),
                   150, QStringLiteral("点击即可打开下载文件夹 ✨"), 1500);
    // No page state is involved: the click goes straight to the actions object's slot.
    connect(m_w.open_download_folder_button, &QAbstractButton::clicked, m_actions,
            &SoftwareActions::open_download_folder);
}

void SoftwarePage::createDownloadProgressPanel()
{
    // A child of the inner frame, hidden at the end of this method; onActivityChanged shows it
    // only while the activity is Downloading.
    m_w.download_progress_panel = new QWidget(m_w.inner_frame);
    QWidget *download_progress_panel = m_w.download_progress_panel;
    download_progress_panel->setObjectName(QStringLiteral("downloadProgressPanel"));
    auto *column = new QVBoxLayout(download_progress_panel);
    column->setContentsMargins(0, 4, 0, 0);
    column->setSpacing(6);

    m_w.download_progress_bar = new fluent::ProgressBar(download_progress_panel);
    fluent::ProgressBar *download_progress_bar = m_w.download_progress_bar;
    download_progress_bar->setAccessibleName(QStringLiteral("下载进度"));
    column->addWidget(download_progress_bar);

    auto *row = new QHBoxLayout;
    row->setSpacing(12);
    m_w.download_progress_label = new QLabel(download_progress_panel);
    m_w.download_progress_label->setFont(programFont(12));
    row->addWidget(m_w.download_progress_label, 1);
    m_w.cancel_download_button =
        new fluent::PushButton(QStringLiteral("取消"), download_progress_panel);
    fluent::PushButton *cancel_download_button = m_w.cancel_download_button;
    cancel_download_button->setObjectName(QStringLiteral("cancelDownloadButton"));
    cancel_download_button->setFont(programFont(12));
    fluent::setToolTip(cancel_download_button,
                       QStringLiteral("停止下载, 已下载的部分会保留, 再次点击下载可继续 ✨"), 1500);
    // This handler does not hide the panel; onActivityChanged hides it when the activity leaves
    // Downloading.
    connect(cancel_download_button, &QAbstractButton::clicked, m_actions, &SoftwareActions::cancel);
    row->addWidget(cancel_download_button);
    column->addLayout(row);

    // About as wide as the button row above it, narrower only where the page is.
    download_progress_panel->setMinimumWidth(280);
    download_progress_panel->setMaximumWidth(600);
    download_progress_panel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    download_progress_panel->hide();

    // Four refreshes a second, and only while downloading: onActivityChanged starts and stops this
    // timer.
    m_progressTimer.setInterval(250);
    connect(&m_progressTimer, &QTimer::timeout, this, &SoftwarePage::updateDownloadProgress);
}

// Runs for every activity, Idle included. Any activity other than Idle locks the controls, only
// Downloading shows the progress, and only Refreshing puts the refresh button into its busy state.
void SoftwarePage::onActivityChanged(SoftwareActions::Activity activity)
{
    const bool busy = activity != SoftwareActions::Activity::Idle;
    const bool downloading = activity == SoftwareActions::Activity::Downloading;
    const QList<QWidget *> locked{m_w.download_button,          m_w.refresh_button,
                                  m_w.source_combo_box,         m_w.version_combo_box,
                                  m_w.version_name_combo_box,   m_w.download_combo_box,
                                  m_w.download_manner_combo_box};
    if (busy) {
        // Disabling the control that has the keyboard focus sends the focus on to the next
        // control of the window (the navigation, say): a download hands it to 取消 instead,
        // and the end of the action brings it back, unless the teacher moved it meanwhile.
        // The window's own focus widget: a tip that comes up may take the activation.
        QWidget *focused = window()->focusWidget();
        // Only a focus on one of the locked controls is remembered, because disabling moves only
        // the focus of a control it disables.
        m_focusBeforeBusy = locked.contains(focused) ? focused : nullptr;
        // The panel is shown before the focus is set, because a hidden widget cannot take the
        // focus.
        if (downloading && focused == m_w.download_button) {
            m_w.download_progress_panel->show();
            m_w.cancel_download_button->setFocus(Qt::OtherFocusReason);
        }
    }
    // One transfer per page, and no choice changes under a running one.
    for (QWidget *control : locked)
        control->setEnabled(!busy);
    if (busy) {
        // Records where the focus is once the controls are locked: on cancel, or wherever Qt moved
        // it. Back at Idle the old focus comes back only if the focus is still there, so a move
        // made during the activity is kept.
        m_focusWhileBusy = window()->focusWidget();
    } else if (m_focusBeforeBusy && window()->focusWidget() == m_focusWhileBusy) {
        m_focusBeforeBusy->setFocus(Qt::OtherFocusReason);
    }

    const bool refreshing = activity == SoftwareActions::Activity::Refreshing;
    fluent::PushButton *refresh_button = m_w.refresh_button;
    if (refreshing) {
        // Same width while it turns: the row must not jump.
        refresh_button->setMinimumWidth(refresh_button->width());
        refresh_button->setText(QStringLiteral("正在刷新…"));
        refresh_button->setBusy(true);
    } else {
        refresh_button->setBusy(false);
        refresh_button->setText(m_refreshText);
        refresh_button->setMinimumWidth(150);
    }

    if (downloading) {
        // Samples from a previous download are dropped and the clock is restarted, so the speed
        // counts this download only.
        m_samples.clear();
        m_downloadClock.start();
        // Filled in at once so the panel does not show empty text for the first 250 ms.
        updateDownloadProgress();
        m_w.download_progress_panel->show();
        m_progressTimer.start();
    } else {
        m_progressTimer.stop();
        m_w.download_progress_panel->hide();
    }
    // What the teacher watches now: the buttons and the progress, above any scroll bar.
    if (busy)
        QTimer::singleShot(0, this, &SoftwarePage::scrollWorkIntoView);
}

void SoftwarePage::scrollWorkIntoView()
{
    // Activated first so the geometries already include the panel just shown; the singleShot(0)
    // that calls this method lets that show take effect first.
    m_column->activate();
    QRect work = m_buttonRow->geometry();
    if (!m_w.download_progress_panel->isHidden())
        work = work.united(m_w.download_progress_panel->geometry());
    const QPoint centre = work.center();
    // ensureVisible takes a centre and margins: half the size plus 8 asks for the whole rectangle
    // with 8 px to spare. A 600×80 rectangle gives margins of 308 and 48.
    m_w.scroll_area->ensureVisible(centre.x(), centre.y(), work.width() / 2 + 8,
                                   work.height() / 2 + 8);
}

void SoftwarePage::updateDownloadProgress()
{
    const net::DownloadProgress progress = m_actions->downloadProgress();
    // With no known total, a range of 0 to 0 makes the bar indeterminate.
    if (progress.total > 0) {
        // QProgressBar counts in int: per mille of the whole file.
        m_w.download_progress_bar->setRange(0, 1000);
        m_w.download_progress_bar->setValue(
            int(qBound<qint64>(0, progress.received * 1000 / progress.total, 1000)));
    } else {
        m_w.download_progress_bar->setRange(0, 0);
    }

    // Speed over the last few seconds of samples.
    const qint64 now = m_downloadClock.elapsed();
    m_samples.emplace_back(now, progress.received);
    // Samples older than 3 s are dropped, but the two newest always stay.
    while (m_samples.size() > 2 && now - m_samples.front().first > 3000)
        m_samples.pop_front();
    double speed = -1;
    // Below a 500 ms span the speed stays -1, which hides it. With samples at (1000 ms, 2 MB) and
    // (3000 ms, 6 MB) the speed is 4e6 × 1000 / 2000 = 2 MB/s.
    if (m_samples.size() >= 2 && now - m_samples.front().first >= 500) {
        speed = double(m_samples.back().second - m_samples.front().second) * 1000.0 /
                double(now - m_samples.front().first);
    }
    m_w.download_progress_label->setText(
        progressText(progress.received, progress.total, speed, progress.source));
}

QString SoftwarePage::progressText(qint64 received, qint64 total, double bytesPerSecond,
                                   const QString &source)
{
    QStringList parts;
    parts << (total > 0 ? QStringLiteral("%1 / %2").arg(byteSizeText(received), byteSizeText(total))
                        : byteSizeText(received));
    // A negative speed leaves the speed out. A speed of zero is shown, but the check below skips
    // the time left, so nothing is divided by zero.
    if (bytesPerSecond >= 0)
        parts << byteSizeText(qint64(bytesPerSecond)) + QStringLiteral("/s");
    if (total > 0 && bytesPerSecond > 0) {
        // Rounded to whole seconds: 15 MB left at 1 MB/s gives 15, shown as "00:15"; 4000 s gives
        // "1:06:40".
        const qint64 left = qint64(double(total - received) / bytesPerSecond + 0.5);
        const QString clock = left >= 3600 ? QStringLiteral("%1:%2:%3")
                                                 .arg(left / 3600)
                                                 .arg(left / 60 % 60, 2, 10, QLatin1Char('0'))
                                                 .arg(left % 60, 2, 10, QLatin1Char('0'))
                                           : QStringLiteral("%1:%2")
                                                 .arg(left / 60, 2, 10, QLatin1Char('0'))
                                                 .arg(left % 60, 2, 10, QLatin1Char('0'));
        parts << QStringLiteral("剩余 ") + clock;
    }
    if (!source.isEmpty())
        parts << QStringLiteral("经由 ") + source;
    return parts.join(QStringLiteral(" · "));
}

} // namespace korvane
