/*
 * Turns a byte count into a size text: plain bytes below 1024, else one decimal with a binary unit
 * up to TB.
 */
#include "app/common/units.h"

#include <QLocale>

namespace korvane {

QString byteSizeText(qint64 bytes)
{
    if (bytes < 1024)
        return QStringLiteral("%1 B").arg(bytes);
    const char *units[] = {"KB", "MB", "GB", "TB"};
    double value = double(bytes) / 1024;
    int unit = 0;
    while (value >= 1024 && unit < 3) {
        value /= 1024;
        ++unit;
    }
    // For example, 50000 bytes is 48.828 KB and prints as "48.8 KB".
    return QLocale::c().toString(value, 'f', 1) + QLatin1Char(' ') + QLatin1String(units[unit]);
}

} // namespace korvane
