#pragma once

#include <QLoggingCategory>
#include <QString>

// Writes a message as it is (no quotes, no escapes) at the program's three levels.
#define KLOG_INFO(category, text) qCInfo(category).noquote() << QString(text)
#define KLOG_WARNING(category, text) qCWarning(category).noquote() << QString(text)
#define KLOG_ERROR(category, text) qCCritical(category).noquote() << QString(text)
