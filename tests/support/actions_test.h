#pragma once

// Helpers of the tests that drive a page's actions without a window; header-only.

#include "app/common/notice.h"
#include "app/common/software_actions.h"

#include <QElapsedTimer>
#include <QStringList>
#include <QtTest>

namespace korvane::test {

// What the actions told a page, in order: each notice as "{title}: {content}" (what the tip
// would show), and "refill" for a refresh's release list.
class RecordedOutcomes
{
public:
    QStringList shown;
    ReleaseList refilledWith;

    explicit RecordedOutcomes(SoftwareActions &actions)
    {
        const QString repository = actions.entry().software_name_download_second;
        QObject::connect(&actions, &SoftwareActions::notice, &actions,
                         [this, repository](Notice notice, const QString &argument) {
                             shown << QString::fromUtf8(noticeText(notice).title) +
                                          QStringLiteral(": ") +
                                          noticeContent(notice, argument, repository);
                         });
        QObject::connect(&actions, &SoftwareActions::releasesRefreshed, &actions,
                         [this](const ReleaseList &releases) {
                             shown << QStringLiteral("refill");
                             refilledWith = releases;
                         });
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
