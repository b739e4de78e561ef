#include "kit/progress_bar.h"

#include "kit/accessibility.h"
#include "kit/busy_clock.h"
#include "kit/theme.h"

#include <QEasingCurve>
#include <QPainter>

namespace fluent {
namespace {

constexpr int IndicatorHeight = 3;
constexpr int RailHeight = 1;
constexpr int BarHeight = 5; // odd, so a 3 px indicator and a 1 px rail both sit on whole pixels
constexpr int LoopMs = 2000;
constexpr qreal TailLag = 0.25; // of a loop

// Where the busy segment lies on the rail (0 = left end, 1 = right end) at a phase of the
// loop. Both edges cross the rail with the same soft start and stop, the tail a quarter loop
// behind the head: the segment grows out of the left end, is longest mid-way and shrinks into
// the right end. Neither edge ever turns back, and the loop starts and ends with nothing shown.
void busySegment(qreal phase, qreal *tail, qreal *head)
{
    static const QEasingCurve ease(QEasingCurve::InOutSine);
    const qreal travel = 1 - TailLag;
    *head = ease.valueForProgress(qBound(0.0, phase / travel, 1.0));
    *tail = ease.valueForProgress(qBound(0.0, (phase - TailLag) / travel, 1.0));
}

} // namespace

ProgressBar::ProgressBar(QWidget *parent)
    : QProgressBar(parent), m_clock(new BusyClock(this, LoopMs))
{
    installAccessibleInterfaces();
    // Nothing draws the text; hiding it also keeps QProgressBar from repainting at once on
    // every percent.
    setTextVisible(false);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // QProgressBar repaints from setValue() only when its own painting would change, which
    // it judges from a paint that never runs here.
    connect(this, &QProgressBar::valueChanged, this, QOverload<>::of(&QWidget::update));
    connect(ThemeNotifier::instance(), &ThemeNotifier::changed, this,
            QOverload<>::of(&QWidget::update));
}

bool ProgressBar::isIndeterminate() const
{
    return BusyClock::isBusy(this);
}

QSize ProgressBar::sizeHint() const
{
    return QSize(200, BarHeight);
}

QSize ProgressBar::minimumSizeHint() const
{
    return QSize(4 * IndicatorHeight, BarHeight);
}

void ProgressBar::paintEvent(QPaintEvent *)
{
    const Tokens &t = tokens();
    const bool enabled = isEnabled();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (invertedAppearance() != (layoutDirection() == Qt::RightToLeft)) {
        painter.translate(width(), 0);
        painter.scale(-1, 1);
    }

    const qreal length = width();
    qreal from = 0;
    qreal to = 0;
    if (isIndeterminate())
        busySegment(m_clock->phase(), &from, &to);
    else
        to = progressFraction(this);
    const qreal left = from * length;
    qreal right = to * length;
    // The first step shows as a dot, not a smudge narrower than the indicator is high.
    if (!isIndeterminate() && right > 0)
        right = qMax(right, qreal(IndicatorHeight));

    const int top = (height() - IndicatorHeight) / 2;
    const qreal railTop = top + (IndicatorHeight - RailHeight) / 2;
    painter.setPen(Qt::NoPen);
    painter.setBrush(enabled ? t.controlStrongStroke : t.textDisabled);
    const qreal railRadius = RailHeight / 2.0;
    // The rail runs on both sides of the indicator but not under it: the disabled colours
    // are translucent.
    if (left > 0)
        painter.drawRoundedRect(QRectF(0, railTop, left, RailHeight), railRadius, railRadius);
    if (right < length)
        painter.drawRoundedRect(QRectF(right, railTop, length - right, RailHeight), railRadius,
                                railRadius);

    if (right > left) {
        painter.setBrush(enabled ? t.accent : t.textDisabled);
        painter.drawRoundedRect(QRectF(left, top, right - left, IndicatorHeight),
                                IndicatorHeight / 2.0, IndicatorHeight / 2.0);
    }
}

} // namespace fluent
