/*
 * Paints the kit's push button itself instead of leaving it to the platform style. The surface
 * comes from paintControlSurface, the icon and the elided text are placed by iconRect, and a busy
 * ProgressRing child is made on the first setBusy(true), then only shown or hidden. iconRect is
 * shared by painting, setBusy and resizing, so the ring always sits where the icon would be.
 */
#include "kit/buttons.h"

#include "kit/control_painter.h"
#include "kit/key_activation.h"
#include "kit/progress_ring.h"

#include <QFontMetrics>
#include <QPainter>

namespace fluent {
namespace {

constexpr int PadLeft = 11;
constexpr int PadTop = 5;
constexpr int PadRight = 11;
constexpr int PadBottom = 6;
constexpr int MinHeight = 32;
constexpr int IconTextGap = 8;

} // namespace

PushButton::PushButton(QWidget *parent) : QPushButton(parent)
{
    init();
}

PushButton::PushButton(const QString &text, QWidget *parent) : QPushButton(text, parent)
{
    init();
}

void PushButton::init()
{
    setAttribute(Qt::WA_Hover);
    setIconSize(QSize(16, 16));
}

QSize PushButton::sizeHint() const
{
    const QFontMetrics fm(font());
    int width = PadLeft + PadRight;
    if (!text().isEmpty())
        width += fm.horizontalAdvance(text());
    // Busy counts as having an icon place, so the hint grows by the ring's width plus the gap when
    // there is text.
    if (hasIconPlace())
        width += iconSize().width() + (text().isEmpty() ? 0 : IconTextGap);
    const int content = qMax(fm.height(), hasIconPlace() ? iconSize().height() : 0);
    const int height = qMax(MinHeight, content + PadTop + PadBottom);
    // Never narrower than tall: with no text and no icon the hint is 22 wide, so it becomes 32 by
    // 32.
    return QSize(qMax(width, height), height);
}

void PushButton::setBusy(bool busy)
{
    if (busy == m_busy)
        return;
    m_busy = busy;
    if (busy && !m_ring) {
        m_ring = new ProgressRing(this);
        // A 0..0 range makes the ring spin without a value. Letting mouse events through keeps
        // clicks going to the button.
        m_ring->setRange(0, 0);
        m_ring->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    if (m_ring) {
        m_ring->setDiameter(iconSize().height());
        m_ring->setGeometry(iconRect());
        m_ring->setVisible(busy);
    }
    // Whether there is an icon place depends on m_busy, so the size hint may have changed.
    updateGeometry();
    update();
}

void PushButton::keyPressEvent(QKeyEvent *event)
{
    if (!clickOnEnter(this, event))
        QPushButton::keyPressEvent(event);
}

void PushButton::resizeEvent(QResizeEvent *event)
{
    QPushButton::resizeEvent(event);
    // The ring is a child widget and is not laid out, so it must follow each resize.
    if (m_ring)
        m_ring->setGeometry(iconRect());
}

QRect PushButton::iconRect() const
{
    // The icon and the text stand centred as a group.
    const QRect content = rect().adjusted(PadLeft, PadTop, -PadRight, -PadBottom);
    const QFontMetrics fm(font());
    const QSize iconSz = hasIconPlace() ? iconSize() : QSize(0, 0);
    const int gap = hasIconPlace() && !text().isEmpty() ? IconTextGap : 0;
    const int textRoom = qMax(0, content.width() - iconSz.width() - gap);
    const int textWidth = fm.horizontalAdvance(fm.elidedText(text(), Qt::ElideRight, textRoom));
    // Centres the icon, gap and elided text as one group. With content 100 wide, icon 16, gap 8
    // and text 40, x = 11 + (100 - 16 - 8 - 40) / 2 = 29.
    const int x = content.x() + qMax(0, (content.width() - iconSz.width() - gap - textWidth) / 2);
    return QRect(x, (height() - iconSz.height()) / 2, iconSz.width(), iconSz.height());
}

void PushButton::paintEvent(QPaintEvent *)
{
    ControlLook look;
    look.accent = isAccent();
    look.enabled = isEnabled();
    look.pressed = look.enabled && isDown();
    // Pressed and hovered never hold together, and a disabled button shows neither.
    look.hovered = look.enabled && !look.pressed && underMouse();
    look.focusRing = hasKeyboardFocus(this);

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintControlSurface(&painter, rect(), look);

    // Content: the icon (or the busy ring, a child of its own) then the text.
    const QRect content = rect().adjusted(PadLeft, PadTop, -PadRight, -PadBottom);
    const QFontMetrics fm(font());
    const QRect place = iconRect();
    int x = place.x();
    if (hasIconPlace()) {
        // While busy, the ring paints itself in this place, so the icon is left out.
        if (!m_busy) {
            icon().paint(&painter, place, Qt::AlignCenter,
                         look.enabled ? QIcon::Normal : QIcon::Disabled);
        }
        x += place.width() + (text().isEmpty() ? 0 : IconTextGap);
    }
    const QString shown = fm.elidedText(text(), Qt::ElideRight, qMax(0, content.right() - x + 1));
    painter.setPen(controlTextColor(look));
    painter.setFont(font());
    // Padding is 5 above and 6 below: centre the line in that box.
    const QRect textRect(x, PadTop, content.right() - x + 1, height() - PadTop - PadBottom);
    painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
}

} // namespace fluent
