#pragma once

#include <QObject>

class QProgressBar;
class QVariantAnimation;

namespace fluent {

// Kit-internal: the looping clock of a busy progress control (range 0..0, Qt's own
// convention). It ticks only while its control is visible and busy, so a hidden or
// determinate control costs nothing; each tick repaints the control.
class BusyClock : public QObject
{
    Q_OBJECT
public:
    BusyClock(QProgressBar *control, int loopMs);

    // Position within the loop, 0 <= phase < 1.
    qreal phase() const;
    bool isRunning() const;

    static bool isBusy(const QProgressBar *control);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void sync();

    QProgressBar *m_control;
    QVariantAnimation *m_loop;
};

// Kit-internal: how much of the range the value covers, 0..1. A reset bar (value below the
// minimum) and an empty range count as nothing done.
qreal progressFraction(const QProgressBar *control);

} // namespace fluent
