#pragma once

#include <QEvent>
#include <QObject>

namespace korvane::test {

// Counts the paint events of the widgets it filters.
class PaintCounter : public QObject
{
public:
    int paints = 0;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

} // namespace korvane::test
