/*
 * Logs text under a category at the chosen level, with a caller-given routine and line as the
 * origin instead of this call site, for outcomes reported later by shared helpers.
 */
#include "app/common/logging.h"

namespace korvane {

void logAs(const QLoggingCategory &category, QtMsgType type, const LogOrigin &origin,
           const QString &text)
{
    if (!category.isEnabled(type))
        return;
    const QMessageLogger logger(nullptr, origin.line, origin.function, category.categoryName());
    switch (type) {
    case QtWarningMsg:
        logger.warning().noquote() << text;
        break;
    case QtCriticalMsg:
    case QtFatalMsg:
        logger.critical().noquote() << text;
        break;
    // Debug messages go out at info level, since the program writes only its three levels.
    case QtDebugMsg:
    case QtInfoMsg:
        logger.info().noquote() << text;
        break;
    }
}

} // namespace korvane
