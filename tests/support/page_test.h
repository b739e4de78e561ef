#pragma once

// Helpers of the tests that drive a software page; header-only, since only the tests that
// link the pages include it.

#include "app/view/software_page.h"
#include "tests/support/actions_test.h"
#include "tests/support/working_dir.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QStringList>
#include <QtTest>

namespace korvane::test {

inline QStringList entries(const QComboBox *box)
{
    QStringList out;
    for (int i = 0; i < box->count(); ++i)
        out << box->itemText(i);
    return out;
}

// The page's own lines, as "LEVEL | message", without the README picture's.
inline QStringList pageLines(const LogCapture &log)
{
    QStringList out;
    for (const QString &line : log.entries()) {
        if (!line.contains(QStringLiteral("README.png")))
            out << line;
    }
    return out;
}

// Clicks and waits until the action the click started has reported its outcome.
inline bool clickAndWait(SoftwarePage &page, QAbstractButton *button, int timeoutMs = 20000)
{
    return runAndWait(
        *page.actions(), [button] { button->click(); }, timeoutMs);
}

} // namespace korvane::test
