/*
 * Paints a navigation row as a button with hover, pressed, selected and keyboard-focus states. The
 * icon sits at a fixed spot and the text is elided to the space left; compact and menu modes show
 * the icon only. NavigationSeparator paints a one-pixel divider.
 */
#include "kit/navigation_item.h"

#include "kit/key_activation.h"
#include "kit/theme.h"

#include <QApplication>
#include <QPainter>

namespace fluent {
namespace {

constexpr int ItemHeight = 36;
constexpr int IconLeft = 12;
constexpr int IconSize = 16;
constexpr int TextLeft = 44;

} // namespace

NavigationItem::NavigationItem(const QIcon &icon, const QString &text, QWidget *parent)
    : QAbstractButton(parent)
{
    setIcon(icon);
    setText(text);
    setAccessibleName(text);
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::TabFocus);
    setFixedHeight(ItemHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    QFont body = QApplication::font();
    body.setPixelSize(14);
    setFont(body);
}

void NavigationItem::setSelected(bool selected)
{
    if (m_selected == selected)
        return;
    m_selected = selected;
    update();
}

void NavigationItem::setCompact(bool compact)
{
    m_compact = compact;
    update();
}

void NavigationItem::setMenuButton(bool menu)
{
    m_menu = menu;
    // The menu button is pinned to 40 px wide; turning the mode off lifts the limit again.
    setFixedWidth(menu ? 40 : QWIDGETSIZE_MAX);
    setSizePolicy(menu ? QSizePolicy::Fixed : QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize NavigationItem::sizeHint() const
{
    if (m_menu || m_compact)
        return QSize(40, ItemHeight);
    // Text starts at 44 px and gets 12 px after it, so a 100 px label asks for 156 px.
    return QSize(TextLeft + fontMetrics().horizontalAdvance(text()) + 12, ItemHeight);
}

void NavigationItem::keyPressEvent(QKeyEvent *event)
{
    // Enter and Return click the row; other keys, Space included, go to QAbstractButton.
    if (!clickOnEnter(this, event))
        QAbstractButton::keyPressEvent(event);
}

void NavigationItem::paintEvent(QPaintEvent *)
{
    const Tokens &t = tokens();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);

    const QRectF box = rect();
    QColor fill = Qt::transparent;
    // Pressed wins over selected and hover. The selected-and-hovered case below then raises the
    // hover fill's alpha by half, capped at 1.
    if (isDown())
        fill = t.subtlePressed;
    else if (m_selected || underMouse())
        fill = t.subtleHover;
    if (m_selected && underMouse() && !isDown()) {
        // Hovering the selected row: a touch stronger than either alone.
        fill = t.subtleHover;
        fill.setAlphaF(qMin(1.0, fill.alphaF() * 1.5));
    }
    painter.setPen(Qt::NoPen);
    if (fill.alpha() > 0) {
        painter.setBrush(fill);
        painter.drawRoundedRect(box, 4, 4);
    }
    if (m_selected) {
        painter.setBrush(t.accent);
        // Accent pill, 3 x 16, against the left edge and centred vertically.
        painter.drawRoundedRect(QRectF(0, (height() - 16) / 2.0, 3, 16), 2, 2);
    }
    // The ring shows only when focus came from the keyboard, not from a click.
    if (hasFocus() && window()->testAttribute(Qt::WA_KeyboardFocusChange)) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(t.focusStroke, 1.5));
        painter.drawRoundedRect(box.adjusted(0.75, 0.75, -0.75, -0.75), 4, 4);
    }

    const QRect iconRect(IconLeft, (height() - IconSize) / 2, IconSize, IconSize);
    // Passing the disabled mode lets a kit icon switch to its disabled colour.
    icon().paint(&painter, iconRect, Qt::AlignCenter,
                 isEnabled() ? QIcon::Normal : QIcon::Disabled);

    if (!m_compact && !m_menu && !text().isEmpty()) {
        painter.setFont(font());
        painter.setPen(isEnabled() ? t.textPrimary : t.textDisabled);
        // 8 px right margin; longer text is cut with an ellipsis.
        const QRect textRect(TextLeft, 0, width() - TextLeft - 8, height());
        const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, textRect.width());
        painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
    }
}

NavigationSeparator::NavigationSeparator(QWidget *parent) : QWidget(parent)
{
    setFixedHeight(5);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void NavigationSeparator::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(QRect(0, 2, width(), 1), tokens().divider);
}

} // namespace fluent
