#include "kit/scrolling.h"

#include <QApplication>
#include <QScrollArea>
#include <QScroller>
#include <QScrollerProperties>

namespace fluent {

void keepFocusInView(QScrollArea *area)
{
    area->setFocusPolicy(Qt::NoFocus);
    area->viewport()->setFocusPolicy(Qt::NoFocus);
    QObject::connect(qApp, &QApplication::focusChanged, area, [area](QWidget *, QWidget *now) {
        // A pointer press lands on something in view already; only keyboard focus (Tab
        // into a part scrolled away) needs the area to follow.
        if (!now || !now->window()->testAttribute(Qt::WA_KeyboardFocusChange))
            return;
        QWidget *content = area->widget();
        if (content && content->isAncestorOf(now))
            area->ensureWidgetVisible(now, 8, 8);
    });
}

void grabScrollGestures(QAbstractScrollArea *area)
{
    QScrollerProperties properties;
    // Nothing bounces: the list stops at its ends.
    properties.setScrollMetric(QScrollerProperties::HorizontalOvershootPolicy,
                               QVariant::fromValue(QScrollerProperties::OvershootAlwaysOff));
    properties.setScrollMetric(QScrollerProperties::VerticalOvershootPolicy,
                               QVariant::fromValue(QScrollerProperties::OvershootAlwaysOff));
    QScroller::grabGesture(area, QScroller::TouchGesture);
    QScroller::scroller(area)->setScrollerProperties(properties);
    QScroller::grabGesture(area->viewport(), QScroller::LeftMouseButtonGesture);
    QScroller::scroller(area->viewport())->setScrollerProperties(properties);
}

} // namespace fluent
