#include "app/view/program_font.h"

#include "app/common/paths.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QStringList>

#include <cstdio>

namespace korvane {

QString load_custom_font()
{
    // Registered once; later calls give the same family or the same failure. The font file
    // is not shipped, so the failure is said once per process, not once per widget.
    static const QString family = [] {
        const int id = QFontDatabase::addApplicationFont(programFontPath());
        const QStringList families =
            id < 0 ? QStringList() : QFontDatabase::applicationFontFamilies(id);
        if (families.isEmpty()) {
            std::fputs("Failed to load font\n", stdout);
            std::fflush(stdout);
            return QString();
        }
        return families.first();
    }();
    return family;
}

QFont programFont(int pointSize, QFont::Weight weight)
{
    // Without the font file the application's default family stands in; a bare empty
    // family would let fontconfig pick a serif face on Linux.
    QFont font = QGuiApplication::font();
    const QString family = load_custom_font();
    if (!family.isEmpty())
        font.setFamily(family);
    font.setPointSize(pointSize);
    font.setWeight(weight);
    return font;
}

} // namespace korvane
