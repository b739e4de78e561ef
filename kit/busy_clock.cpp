#include "kit/busy_clock.h"

#include <QEvent>
#include <QProgressBar>
#include <QVariantAnimation>

namespace fluent {

BusyClock::BusyClock(QProgressBar *control, int loopMs)
    : QObject(control), m_control(control), m_loop(new QVariantAnimation(this))
{
    m_loop->setStartValue(0.0);
    m_loop->setEndValue(1.0);
    m_loop->setDuration(loopMs);
    m_loop->setLoopCount(-1);
    connect(m_loop, &QVariantAnimation::valueChanged, this, [this] {
        // A range change sends no signal; the next tick notices it.
        if (isBusy(m_control))
            m_control->update();
        else
            sync();
    });
    control->installEventFilter(this);
}

qreal BusyClock::phase() const
{
    return qreal(m_loop->currentLoopTime()) / m_loop->duration();
}

bool BusyClock::isRunning() const
{
    return m_loop->state() == QAbstractAnimation::Running;
}

bool BusyClock::isBusy(const QProgressBar *control)
{
    return control->minimum() == 0 && control->maximum() == 0;
}

bool BusyClock::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_control)
        return false;
    switch (event->type()) {
    case QEvent::Hide:
        // Also the spontaneous hide of a minimised window, which leaves isVisible() true.
        m_loop->stop();
        break;
    case QEvent::Show:
    case QEvent::Paint: // setRange() only schedules a repaint: a switch to busy shows here
        sync();
        break;
    default:
        break;
    }
    return false;
}

void BusyClock::sync()
{
    const bool wanted = m_control->isVisible() && isBusy(m_control);
    if (wanted && !isRunning())
        m_loop->start();
    else if (!wanted && isRunning())
        m_loop->stop();
}

qreal progressFraction(const QProgressBar *control)
{
    const qint64 span = qint64(control->maximum()) - control->minimum();
    if (span <= 0 || control->value() < control->minimum())
        return 0;
    return qBound(0.0, qreal(qint64(control->value()) - control->minimum()) / span, 1.0);
}

} // namespace fluent
