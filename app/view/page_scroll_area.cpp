#include "app/view/page_scroll_area.h"

#include "kit/scrolling.h"

#include <QScrollArea>
#include <QScroller>

namespace korvane {

QScrollArea *createPageScrollArea(QWidget *parent)
{
    auto *area = new QScrollArea(parent);
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    QScroller::grabGesture(area->viewport(), QScroller::LeftMouseButtonGesture);
    fluent::keepFocusInView(area);
    area->setStyleSheet(QStringLiteral(
        "QScrollArea, QScrollArea > QWidget > QWidget { border: none; background: transparent; }"
        "QScrollBar:vertical { width: 8px; background: #E5DDF8; margin: 0px; border: none; }"
        "QScrollBar:horizontal { height: 8px; background: #E5DDF8; margin: 0px; border: none; }"
        "QScrollBar::handle:vertical { background: rgba(0, 0, 0, 0.3); border-radius: 4px;"
        " min-height: 20px; }"
        "QScrollBar::handle:horizontal { background: rgba(0, 0, 0, 0.3); border-radius: 4px;"
        " min-width: 20px; }"
        "QScrollBar::handle:hover { background: rgba(0, 0, 0, 0.5); }"
        "QScrollBar::add-line, QScrollBar::sub-line { width: 0px; height: 0px; border: none;"
        " background: none; }"
        "QScrollBar::add-page, QScrollBar::sub-page { background: none; }"));
    return area;
}

} // namespace korvane
