#pragma once

#include <QLoggingCategory>

// Units of the program's non-widget code; each name is the unit field of a log line.
Q_DECLARE_LOGGING_CATEGORY(lcSettings)
Q_DECLARE_LOGGING_CATEGORY(lcConfig)
Q_DECLARE_LOGGING_CATEGORY(lcStartup)
