/*
 * Replaces a widget's plain tooltip with a kit-styled floating panel. ToolTipFilter watches its
 * parent widget: entering it or a ToolTip event arms a single-shot show timer, while leaving,
 * clicks, the wheel, hiding, enable changes and deactivation hide the panel and cancel any pending
 * show. When the timer fires, the lazily created ToolTipWindow takes the widget's toolTip() text
 * and sizes itself. placement() then centres it on the asked side, flips it when the screen lacks
 * room and clamps it to the available geometry. A second timer hides it after a positive
 * toolTipDuration(), and setToolTip() installs or updates one filter per widget.
 */
#include "kit/tool_tip.h"

#include "kit/overlay_painter.h"
#include "kit/theme.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>

namespace fluent {
namespace {

// Distance between the widget's edge and the visible panel, not the window, whose shadow band
// reaches further.
constexpr int Gap = 4;  // between the widget and the tooltip's panel
constexpr int PadX = 9; // text inside the panel
constexpr int PadY = 6;
// A text wider than this on one line is wrapped at exactly this width by setText().
constexpr int MaxTextWidth = 420;

// The floating panel: frameless, translucent (for the rounded corners and the shadow),
// never takes focus or mouse input.
class ToolTipWindow : public QWidget
{
public:
    // A parentless top-level window, so no Qt parent deletes it; the filter's destructor does.
    ToolTipWindow()
        : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint |
                               Qt::WindowDoesNotAcceptFocus)
    {
        setObjectName(QStringLiteral("fluentToolTip"));
        setAttribute(Qt::WA_TranslucentBackground);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_ShowWithoutActivating);
        auto *layout = new QHBoxLayout(this);
        // The margins keep the OverlayShadow band free on every side, plus the text padding; the
        // top margin is one pixel smaller than the bottom.
        layout->setContentsMargins(OverlayShadow + PadX, OverlayShadow + PadY - 1,
                                   OverlayShadow + PadX, OverlayShadow + PadY);
        m_label = new QLabel(this);
        m_label->setTextFormat(Qt::PlainText);
        QFont font = QApplication::font();
        font.setPixelSize(13);
        m_label->setFont(font);
        layout->addWidget(m_label);
    }

    void setText(const QString &text)
    {
        QPalette p = m_label->palette();
        // The colour is read from tokens() on each call, so a tip shown after a theme switch uses
        // the new text colour.
        p.setColor(QPalette::WindowText, tokens().textPrimary);
        m_label->setPalette(p);
        // Long texts wrap at a readable width; short ones stay on one line.
        const bool wrap = m_label->fontMetrics().horizontalAdvance(text) > MaxTextWidth;
        m_label->setWordWrap(wrap);
        if (wrap) {
            m_label->setFixedWidth(MaxTextWidth);
        } else {
            // A wrapped text leaves the label fixed at MaxTextWidth; both limits are reset so a
            // short text shrinks back to its own width.
            m_label->setMinimumWidth(0);
            m_label->setMaximumWidth(QWIDGETSIZE_MAX);
        }
        m_label->setText(text);
        // The window must take its new size now, because show() passes size() to placement() right
        // after this call.
        adjustSize();
    }

    QString text() const { return m_label->text(); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        // The panel is painted in the window rect inset by OverlayShadow on each side, the band
        // the layout margins keep free.
        paintOverlay(&painter, QRectF(rect()).adjusted(OverlayShadow, OverlayShadow, -OverlayShadow,
                                                       -OverlayShadow));
    }

private:
    QLabel *m_label;
};

} // namespace

class ToolTipFilter::Private
{
public:
    // Becomes null if the watched widget is destroyed, and the checks in scheduleShow() and show()
    // rely on that.
    QPointer<QWidget> widget;
    int delay = 300;
    ToolTipPosition position = ToolTipPosition::Top;
    QTimer showTimer;
    QTimer hideTimer;
    ToolTipWindow *tip = nullptr;

    void scheduleShow()
    {
        // Each ToolTip or Enter event restarts the countdown. Nothing is armed while the tip is
        // already up, and a negative delay counts as 0.
        if (widget && !widget->toolTip().isEmpty() && !(tip && tip->isVisible()))
            showTimer.start(qMax(0, delay));
    }

    void hide()
    {
        // Both timers stop, so a pending show cannot pop up after the pointer has left.
        showTimer.stop();
        hideTimer.stop();
        if (tip)
            tip->hide();
    }

    void show()
    {
        // Checked again on timeout, because the widget may have been hidden or its text cleared
        // during the delay.
        if (!widget || !widget->isVisible() || widget->toolTip().isEmpty())
            return;
        if (!tip)
            tip = new ToolTipWindow;
        tip->setText(widget->toolTip());
        tip->move(placement(tip->size()));
        tip->show(); // a tooltip window stays above the others by itself
        // Only a positive duration arms the hide timer. With -1 (Qt's default) or 0, the tip stays
        // until an event in eventFilter() hides it.
        const int duration = widget->toolTipDuration();
        if (duration > 0)
            hideTimer.start(duration);
    }

    // Window position for a tooltip window of size: centred on the widget at the asked
    // side, flipped to the other side when the screen has no room, kept on the screen.
    QPoint placement(const QSize &size) const
    {
        const QRect target(widget->mapToGlobal(QPoint(0, 0)), widget->size());
        QScreen *screen = QGuiApplication::screenAt(target.center());
        if (!screen)
            screen = widget->screen();
        // With no screen, area stays an invalid QRect, and the position is then neither flipped
        // nor clamped.
        const QRect area = screen ? screen->availableGeometry() : QRect();
        // Placement works on the visible panel: with a shadow band s, a 100x50 window is a
        // (100-2s)x(50-2s) panel.
        const QSize panel = size - QSize(2 * OverlayShadow, 2 * OverlayShadow);

        QPoint topLeft;
        if (position == ToolTipPosition::Right) {
            // For a widget spanning x 100..179, the panel starts at 180 + Gap = 184; if it would
            // pass the screen's right edge, it goes to the left side instead.
            topLeft.setX(target.right() + 1 + Gap);
            if (area.isValid() && topLeft.x() + panel.width() > area.right() + 1)
                topLeft.setX(target.left() - Gap - panel.width());
            topLeft.setY(target.center().y() + 1 - panel.height() / 2);
        } else {
            const int above = target.top() - Gap - panel.height();
            const int below = target.bottom() + 1 + Gap;
            int y = position == ToolTipPosition::Top ? above : below;
            if (area.isValid()) {
                // Top moves below whenever the space above leaves the screen. Bottom moves above
                // only if below overflows and above fits; otherwise it stays below and is clamped.
                if (position == ToolTipPosition::Top && above < area.top())
                    y = below;
                else if (position == ToolTipPosition::Bottom &&
                         below + panel.height() > area.bottom() + 1 && above >= area.top())
                    y = above;
            }
            // QRect::center() rounds down because right() is left + width - 1. For x 100..179 it
            // gives 139, +1 gives the true centre 140, and a 60-pixel panel then starts at 110.
            topLeft = QPoint(target.center().x() + 1 - panel.width() / 2, y);
        }
        if (area.isValid()) {
            topLeft.setX(qBound(area.left(), topLeft.x(),
                                qMax(area.left(), area.right() + 1 - panel.width())));
            topLeft.setY(qBound(area.top(), topLeft.y(),
                                qMax(area.top(), area.bottom() + 1 - panel.height())));
        }
        // Converts from panel to window coordinates, so the shadow band lies outside the computed
        // spot.
        return topLeft - QPoint(OverlayShadow, OverlayShadow);
    }
};

ToolTipFilter::ToolTipFilter(QWidget *parent, int showDelay, ToolTipPosition position)
    : QObject(parent), d(new Private)
{
    d->widget = parent;
    d->delay = showDelay;
    d->position = position;
    d->showTimer.setSingleShot(true);
    d->hideTimer.setSingleShot(true);
    // Using this as the context drops both connections when the filter is destroyed.
    connect(&d->showTimer, &QTimer::timeout, this, [this] { d->show(); });
    connect(&d->hideTimer, &QTimer::timeout, this, [this] { d->hide(); });
    if (parent)
        parent->installEventFilter(this);
}

ToolTipFilter::~ToolTipFilter()
{
    // The tip has no parent, so it is deleted here; the timers go with d.
    delete d->tip;
    delete d;
}

bool ToolTipFilter::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != d->widget)
        return QObject::eventFilter(watched, event);

    switch (event->type()) {
    case QEvent::ToolTip:
        // The plain tooltip never shows; ours may still be waiting for its delay.
        d->scheduleShow();
        // The event is consumed, so Qt's own tooltip never appears for this widget.
        return true;
    case QEvent::Enter:
        d->scheduleShow();
        break;
    // Any of these ends the hover: the tip hides and a pending show is cancelled.
    case QEvent::Leave:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::Hide:
    case QEvent::EnabledChange:
    case QEvent::WindowDeactivate:
        d->hide();
        break;
    case QEvent::ToolTipChange:
        // Only a visible tip is refreshed, by show() re-reading the text and re-placing it. A
        // hidden tip reads toolTip() when it next shows.
        if (d->tip && d->tip->isVisible()) {
            if (d->widget->toolTip().isEmpty())
                d->hide();
            else
                d->show();
        }
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void ToolTipFilter::setShowDelay(int ms)
{
    // A running show timer keeps its old interval; the new delay applies from the next
    // scheduleShow().
    d->delay = ms;
}

int ToolTipFilter::showDelay() const
{
    return d->delay;
}

void ToolTipFilter::setPosition(ToolTipPosition position)
{
    d->position = position;
}

ToolTipPosition ToolTipFilter::position() const
{
    return d->position;
}

QWidget *ToolTipFilter::toolTipWindow() const
{
    return d->tip;
}

void setToolTip(QWidget *widget, const QString &text, int durationMs, int showDelay,
                ToolTipPosition position)
{
    if (!widget)
        return;
    widget->setToolTip(text);
    widget->setToolTipDuration(durationMs);
    // Only a direct child counts, so a filter on a child widget is not mistaken for this widget's;
    // a repeated call reuses the existing filter.
    auto *filter = widget->findChild<ToolTipFilter *>(QString(), Qt::FindDirectChildrenOnly);
    if (filter) {
        filter->setShowDelay(showDelay);
        filter->setPosition(position);
    } else {
        // Parented to the widget, which owns the filter and deletes it.
        new ToolTipFilter(widget, showDelay, position);
    }
}

} // namespace fluent
