#pragma once

#include <QLabel>

namespace fluent {

// Height of the first line of a label as it will be drawn: the fallback fonts that carry
// Chinese text have taller lines than the label's own font, so the font's height alone
// would put a badge beside the line off centre.
inline int firstLineHeight(const QLabel *label)
{
    const QString line = label->text().section(QLatin1Char('\n'), 0, 0);
    const QFontMetrics metrics(label->font());
    return qMax(metrics.height(), metrics.boundingRect(line).height());
}

} // namespace fluent
