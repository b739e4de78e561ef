#pragma once

// The notices of a page, recorded instead of shown: for tests of SoftwareActions without a
// window. Each entry is the routine's name, with the content where it takes one.

#include "app/common/software_actions.h"

#include <QElapsedTimer>
#include <QStringList>
#include <QtTest>

namespace korvane::test {

class RecordedNotices : public ActionNotices
{
public:
    QStringList shown;
    Json refilledWith;

    void showTeachingTip_refresh_latest_version() override { shown << "refresh"; }
    void showTeachingTip_refresh_latest_version_failed(const QString &content) override
    {
        shown << "refresh failed: " + content;
    }
    void showTeachingTip_download_latest_version_stop_version() override
    {
        shown << "stop version";
    }
    void showTeachingTip_download_latest_version_stop_download() override
    {
        shown << "stop download";
    }
    void showTeachingTip_download_latest_version_info_download_timeout() override
    {
        shown << "timeout";
    }
    void showTeachingTip_download_latest_version_info_download_manner_not_found() override
    {
        shown << "manner not found";
    }
    void showTeachingTip_download_latest_version_info_download() override { shown << "completed"; }
    void showTeachingTip_download_latest_version_open_download_folder_no() override
    {
        shown << "folder failed";
    }
    void showTeachingTip_download_latest_version_cancelled() override { shown << "cancelled"; }
    void refillReleaseLists(const Json &releases) override
    {
        shown << "refill";
        refilledWith = releases;
    }
};

// Runs an action and waits until its outcome is in.
template <typename Action>
bool runAndWait(SoftwareActions &actions, Action action, int timeoutMs = 20000)
{
    action();
    QElapsedTimer clock;
    clock.start();
    while (actions.busy()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QTest::qWait(10);
    }
    return true;
}

} // namespace korvane::test
