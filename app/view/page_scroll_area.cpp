#include "app/view/page_scroll_area.h"

#include "kit/scrolling.h"
#include "kit/theme.h"

#include <QScrollArea>
#include <QScroller>

namespace korvane {
namespace {

QString css(const QColor &colour)
{
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(colour.red())
        .arg(colour.green())
        .arg(colour.blue())
        .arg(colour.alphaF(), 0, 'f', 3);
}

// Slim bars on a track of the theme (lavender in the light one), a rounded handle that
// darkens under the pointer, no arrow buttons.
void style(QScrollArea *area)
{
    const fluent::Tokens &t = fluent::tokens();
    area->setStyleSheet(
        QStringLiteral(
            "QScrollArea, QScrollArea > QWidget > QWidget { border: none; background: "
            "transparent; }"
            "QScrollBar:vertical { width: 8px; background: %1; margin: 0px; border: none; }"
            "QScrollBar:horizontal { height: 8px; background: %1; margin: 0px; border: none; }"
            "QScrollBar::handle:vertical { background: %2; border-radius: 4px;"
            " min-height: 20px; }"
            "QScrollBar::handle:horizontal { background: %2; border-radius: 4px;"
            " min-width: 20px; }"
            "QScrollBar::handle:hover { background: %3; }"
            "QScrollBar::add-line, QScrollBar::sub-line { width: 0px; height: 0px; border: none;"
            " background: none; }"
            "QScrollBar::add-page, QScrollBar::sub-page { background: none; }"
            // Where the two bars meet: the track's colour, not the style's white square.
            "QAbstractScrollArea::corner { background: %1; border: none; }")
            .arg(css(t.scrollTrack), css(t.scrollHandle), css(t.scrollHandleHover)));
}

} // namespace

QScrollArea *createPageScrollArea(QWidget *parent)
{
    auto *area = new QScrollArea(parent);
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    QScroller::grabGesture(area->viewport(), QScroller::LeftMouseButtonGesture);
    fluent::keepFocusInView(area);
    style(area);
    QObject::connect(fluent::ThemeNotifier::instance(), &fluent::ThemeNotifier::changed, area,
                     [area] { style(area); });
    return area;
}

} // namespace korvane
