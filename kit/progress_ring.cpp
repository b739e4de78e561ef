#include "kit/progress_ring.h"

#include "kit/busy_clock.h"
#include "kit/theme.h"

#include <QEasingCurve>
#include <QPainter>

namespace fluent {
namespace {

constexpr qreal StrokePerDiameter = 3.0 / 28;
constexpr int Turns = 4; // grow-and-shrink turns in one loop of the clock
constexpr int LoopMs = Turns * 1500;
constexpr qreal Growth = 270;     // degrees the arc gains and gives back in a turn
constexpr qreal Drift = 180;      // degrees the whole arc moves on in a turn besides
constexpr qreal ShortestArc = 12; // degrees; the arc never vanishes

// The busy arc at a phase of the loop, in degrees clockwise from twelve o'clock. In the
// first half of a turn the head runs ahead, in the second the tail catches up, while the
// whole arc keeps drifting on. A turn ends as the next begins (arc ShortestArc long) and
// four turns of Growth + Drift make whole circles, so the loop has no seam.
void busyArc(qreal phase, qreal *start, qreal *span)
{
    static const QEasingCurve ease(QEasingCurve::InOutCubic);
    const qreal turns = phase * Turns;
    const int done = int(turns);
    const qreal part = turns - done;
    const qreal base = turns * Drift + done * Growth;
    const qreal head = base + Growth * ease.valueForProgress(qMin(1.0, 2 * part));
    const qreal tail = base + Growth * ease.valueForProgress(qMax(0.0, 2 * part - 1));
    *start = tail;
    *span = ShortestArc + head - tail;
}

} // namespace

ProgressRing::ProgressRing(QWidget *parent)
    : QProgressBar(parent), m_clock(new BusyClock(this, LoopMs))
{
    setTextVisible(false);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // See ProgressBar: QProgressBar's own repaint decision relies on its own paint.
    connect(this, &QProgressBar::valueChanged, this, QOverload<>::of(&QWidget::update));
    connect(ThemeNotifier::instance(), &ThemeNotifier::changed, this,
            QOverload<>::of(&QWidget::update));
}

bool ProgressRing::isIndeterminate() const
{
    return BusyClock::isBusy(this);
}

void ProgressRing::setDiameter(int diameter)
{
    diameter = qMax(8, diameter);
    if (diameter == m_diameter)
        return;
    m_diameter = diameter;
    updateGeometry();
    update();
}

QSize ProgressRing::sizeHint() const
{
    return QSize(m_diameter, m_diameter);
}

QSize ProgressRing::minimumSizeHint() const
{
    return sizeHint();
}

void ProgressRing::paintEvent(QPaintEvent *)
{
    const Tokens &t = tokens();
    const bool enabled = isEnabled();
    const qreal side = qMin(width(), height());
    const qreal stroke = side * StrokePerDiameter;
    // The pen is centred on the circle: inset by half a stroke to stay inside the widget.
    const QRectF circle = QRectF((width() - side) / 2, (height() - side) / 2, side, side)
                              .adjusted(stroke / 2, stroke / 2, -stroke / 2, -stroke / 2);

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);

    qreal start = 0;
    qreal span = 0;
    if (isIndeterminate()) {
        busyArc(m_clock->phase(), &start, &span);
    } else {
        // A faint track: at this stroke width the rail colour of the bar would outweigh
        // the arc.
        QColor track = enabled ? t.controlStrongStroke : t.controlStroke;
        if (enabled)
            track.setAlphaF(track.alphaF() / 3);
        painter.setPen(QPen(track, stroke));
        painter.drawEllipse(circle);
        span = 360 * progressFraction(this);
    }
    if (span <= 0)
        return;
    painter.setPen(QPen(enabled ? t.accent : t.textDisabled, stroke, Qt::SolidLine, Qt::RoundCap));
    // Qt counts from three o'clock, counter-clockwise, in sixteenths of a degree.
    painter.drawArc(circle, qRound((90 - start) * 16), -qRound(span * 16));
}

} // namespace fluent
