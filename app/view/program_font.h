#pragma once

#include <QFont>
#include <QString>

namespace korvane {

// Family of the program font, registered from ./app/resource/font/ on the first call;
// an empty string (and "Failed to load font" on standard output) when it cannot be.
QString load_custom_font();

// The program font at a point size: Qt's default family when the font is missing.
QFont programFont(int pointSize, QFont::Weight weight = QFont::Normal);

} // namespace korvane
