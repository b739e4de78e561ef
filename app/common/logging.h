#pragma once

#include <QLoggingCategory>
#include <QString>

// Writes a message as it is (no quotes, no escapes) at the program's three levels.
#define KLOG_INFO(category, text) qCInfo(category).noquote() << QString(text)
#define KLOG_WARNING(category, text) qCWarning(category).noquote() << QString(text)
#define KLOG_ERROR(category, text) qCCritical(category).noquote() << QString(text)

namespace korvane {

// Where a log line says it was written: the routine and line of Q_FUNC_INFO/__LINE__.
// For a routine whose outcome arrives later and is reported by a shared helper, so the
// line still names the routine that started it.
struct LogOrigin
{
    const char *function;
    int line;
};
#define KLOG_ORIGIN                                                                                \
    ::korvane::LogOrigin                                                                           \
    {                                                                                              \
        Q_FUNC_INFO, __LINE__                                                                      \
    }

void logAs(const QLoggingCategory &category, QtMsgType type, const LogOrigin &origin,
           const QString &text);

} // namespace korvane
