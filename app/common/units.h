#pragma once

#include <QString>

namespace korvane {

// "0 B", "48.8 KB", "2.1 MB": units alone, no words, the same in every language.
QString byteSizeText(qint64 bytes);

} // namespace korvane
