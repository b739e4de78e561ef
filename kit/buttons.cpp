#include "kit/buttons.h"

#include "kit/control_painter.h"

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
    if (!icon().isNull())
        width += iconSize().width() + (text().isEmpty() ? 0 : IconTextGap);
    const int content = qMax(fm.height(), icon().isNull() ? 0 : iconSize().height());
    const int height = qMax(MinHeight, content + PadTop + PadBottom);
    return QSize(qMax(width, height), height);
}

void PushButton::paintEvent(QPaintEvent *)
{
    ControlLook look;
    look.accent = isAccent();
    look.enabled = isEnabled();
    look.pressed = look.enabled && isDown();
    look.hovered = look.enabled && !look.pressed && underMouse();
    look.focusRing = hasKeyboardFocus(this);

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintControlSurface(&painter, rect(), look);

    // Content: optional icon then the text, centred as a group.
    const QRect content = rect().adjusted(PadLeft, PadTop, -PadRight, -PadBottom);
    const QFontMetrics fm(font());
    const bool hasIcon = !icon().isNull();
    const QSize iconSz = hasIcon ? iconSize() : QSize();
    const int gap = hasIcon && !text().isEmpty() ? IconTextGap : 0;
    const int textRoom = qMax(0, content.width() - iconSz.width() - gap);
    const QString shown = fm.elidedText(text(), Qt::ElideRight, textRoom);
    const int groupWidth = iconSz.width() + gap + fm.horizontalAdvance(shown);
    int x = content.x() + qMax(0, (content.width() - groupWidth) / 2);

    if (hasIcon) {
        const QRect iconRect(x, (height() - iconSz.height()) / 2, iconSz.width(), iconSz.height());
        icon().paint(&painter, iconRect, Qt::AlignCenter,
                     look.enabled ? QIcon::Normal : QIcon::Disabled);
        x += iconSz.width() + gap;
    }
    painter.setPen(controlTextColor(look));
    painter.setFont(font());
    // Padding is 5 above and 6 below: centre the line in that box.
    const QRect textRect(x, PadTop, content.right() - x + 1, height() - PadTop - PadBottom);
    painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
}

} // namespace fluent
