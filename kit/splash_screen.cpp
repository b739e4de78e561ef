/*
 * An overlay that hides its parent window's content while it loads. The constructor sizes it to
 * the parent, installs an event filter on the parent, raises and shows it; the filter keeps it the
 * parent's size and above its children. finish() drops the filter and fades the overlay out, then
 * hides and deletes it; m_finishing turns repeated calls into no-ops.
 */
#include "kit/splash_screen.h"

#include "kit/theme.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QPropertyAnimation>

namespace fluent {

SplashScreen::SplashScreen(const QIcon &icon, QWidget *parent)
    : QWidget(parent), m_icon(icon), m_iconSize(96, 96)
{
    setObjectName(QStringLiteral("splashScreen"));
    setAttribute(Qt::WA_StyledBackground, false);
    // Without a parent there is nothing to cover or follow.
    if (parent) {
        parent->installEventFilter(this);
        setGeometry(parent->rect());
    }
    raise();
    show();
}

void SplashScreen::setIconSize(const QSize &size)
{
    m_iconSize = size;
    update();
}

QSize SplashScreen::iconSize() const
{
    return m_iconSize;
}

void SplashScreen::finish()
{
    if (m_finishing)
        return;
    m_finishing = true;
    // Once fading, the parent's resizes and new children no longer move or raise the splash.
    if (parentWidget())
        parentWidget()->removeEventFilter(this);

    auto *effect = new QGraphicsOpacityEffect(this);
    effect->setOpacity(1.0);
    setGraphicsEffect(effect);
    auto *fade = new QPropertyAnimation(effect, "opacity", this);
    // A hidden splash fades in zero time, so finished fires at once and it is deleted straight
    // away.
    fade->setDuration(isVisible() ? 250 : 0);
    fade->setStartValue(1.0);
    fade->setEndValue(0.0);
    fade->setEasingCurve(QEasingCurve::OutCubic);
    connect(fade, &QPropertyAnimation::finished, this, [this] {
        hide();
        deleteLater();
    });
    // The animation deletes itself when done; the finished handler hides the splash and schedules
    // its deletion.
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

void SplashScreen::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), tokens().windowBackground);
    if (m_icon.isNull())
        return;
    // Icon centred at m_iconSize; a widget smaller than the icon clips it.
    const QRect target(
        QPoint((width() - m_iconSize.width()) / 2, (height() - m_iconSize.height()) / 2),
        m_iconSize);
    m_icon.paint(&painter, target, Qt::AlignCenter);
}

bool SplashScreen::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget()) {
        switch (event->type()) {
        case QEvent::Resize:
            setGeometry(parentWidget()->rect());
            raise();
            break;
        case QEvent::ChildAdded:
        case QEvent::ChildPolished:
        case QEvent::Show:
            // Children created while the splash shows must stay beneath it.
            raise();
            break;
        default:
            break;
        }
    }
    // Never consumes the event, so the parent still handles its own resizes and children.
    return QWidget::eventFilter(watched, event);
}

} // namespace fluent
