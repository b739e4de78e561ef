#pragma once

#include <QFont>
#include <QString>

namespace korvane {

// Family of the program font, registered from ./app/resource/font/ on the first call;
// an empty string when it cannot be ("Failed to load font" on standard output, once).
QString load_custom_font();

// The program font at a point size: Qt's default family when the font is missing.
QFont programFont(int pointSize, QFont::Weight weight = QFont::Normal);

} // namespace korvane
