#include "app/view/program_font.h"

#include <QFontDatabase>
#include <QStringList>

#include <cstdio>

namespace korvane {

QString load_custom_font()
{
    // Registered once; later calls give the same family or the same failure.
    static const QString family = [] {
        const int id = QFontDatabase::addApplicationFont(
            QStringLiteral("./app/resource/font/HarmonyOS_Sans_SC_Bold.ttf"));
        if (id < 0)
            return QString();
        const QStringList families = QFontDatabase::applicationFontFamilies(id);
        return families.isEmpty() ? QString() : families.first();
    }();
    if (family.isEmpty()) {
        std::fputs("Failed to load font\n", stdout);
        std::fflush(stdout);
    }
    return family;
}

QFont programFont(int pointSize, QFont::Weight weight)
{
    QFont font(load_custom_font(), pointSize, weight);
    return font;
}

} // namespace korvane
