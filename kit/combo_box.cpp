#include "kit/combo_box.h"

#include "kit/accessibility.h"
#include "kit/control_painter.h"
#include "kit/icons.h"
#include "kit/overlay_painter.h"
#include "kit/scrolling.h"
#include "kit/theme.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QEvent>
#include <QFrame>
#include <QListView>
#include <QPainter>
#include <QPropertyAnimation>
#include <QProxyStyle>
#include <QScreen>
#include <QStyledItemDelegate>
#include <QWheelEvent>

#include <algorithm>

namespace fluent {
namespace {

constexpr int PadLeft = 11;
constexpr int PadRight = 11;
constexpr int PadTop = 5;
constexpr int PadBottom = 6;
constexpr int MinHeight = 32;
constexpr int ChevronSize = 12;
constexpr int ChevronGap = 8;
constexpr int ItemHeight = 36;  // row pitch in the drop-down list
constexpr int ItemInset = 2;    // visible item is 32 px high
constexpr int PopupPadding = 4; // between the panel edge and the items
constexpr int PopupGap = 4;     // between the box and its list

// Rows of the drop-down list: hover fill, and the current entry marked with the subtle
// fill and an accent pill at its left edge.
class ComboItemDelegate : public QStyledItemDelegate
{
public:
    explicit ComboItemDelegate(QComboBox *combo) : QStyledItemDelegate(combo), m_combo(combo) {}

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const QFontMetrics fm(m_combo->font());
        const int width = PadLeft + fm.horizontalAdvance(index.data().toString()) + PadRight;
        Q_UNUSED(option)
        return QSize(width, qMax(ItemHeight, fm.height() + 2 * ItemInset + 8));
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override
    {
        const Tokens &t = tokens();
        const bool enabled = index.flags() & Qt::ItemIsEnabled;
        const bool current = index.row() == m_combo->currentIndex();
        const bool hovered =
            enabled && (option.state & (QStyle::State_MouseOver | QStyle::State_Selected));

        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const QRectF item = QRectF(option.rect).adjusted(0, ItemInset, 0, -ItemInset);
        if (current || hovered) {
            painter->setPen(Qt::NoPen);
            painter->setBrush(current && hovered ? t.subtlePressed : t.subtleHover);
            painter->drawRoundedRect(item, 4, 4);
        }
        if (current) {
            const qreal pill = qMin<qreal>(16, item.height() - 8);
            painter->setBrush(t.accent);
            painter->drawRoundedRect(QRectF(item.left(), item.center().y() - pill / 2, 3, pill),
                                     1.5, 1.5);
        }
        painter->setPen(enabled ? t.textPrimary : t.textDisabled);
        painter->setFont(m_combo->font());
        const QRect textRect = option.rect.adjusted(PadLeft, 0, -PadRight / 2, 0);
        const QString text =
            QFontMetrics(m_combo->font())
                .elidedText(index.data().toString(), Qt::ElideRight, textRect.width());
        painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
        painter->restore();
    }

private:
    QComboBox *m_combo;
};

// One list behaviour on every platform style: a drop-down below (or above) the box with
// a scroll bar, not a menu laid over the box, and rows that follow the pointer.
class ComboBoxStyle : public QProxyStyle
{
public:
    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *returnData) const override
    {
        switch (hint) {
        case SH_ComboBox_Popup:
            return 0;
        case SH_ComboBox_ListMouseTracking:
            return 1;
        case SH_ComboBox_PopupFrameStyle:
            return QFrame::NoFrame;
        default:
            return QProxyStyle::styleHint(hint, option, widget, returnData);
        }
    }

    static ComboBoxStyle *instance()
    {
        // Shared by every box, owned by the application (boxes go before it does).
        static QPointer<ComboBoxStyle> style;
        if (!style) {
            style = new ComboBoxStyle;
            style->setParent(QCoreApplication::instance());
        }
        return style;
    }
};

} // namespace

ComboBox::ComboBox(QWidget *parent) : QComboBox(parent)
{
    installAccessibleInterfaces();
    // Before the list is made: QComboBox sets its popup up from the style's hints.
    setStyle(ComboBoxStyle::instance());
    setAttribute(Qt::WA_Hover);
    setSizeAdjustPolicy(QComboBox::AdjustToContents);

    auto *list = new QListView(this);
    list->setUniformItemSizes(true);
    list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setView(list);
    setItemDelegate(new ComboItemDelegate(this));
    // QComboBox::setModel is not virtual, but it hands the new model to the list, which
    // then makes a new selection model as its child: the moment to watch the new model.
    list->installEventFilter(this);
    // 26 folders or a long tag list scroll by finger or drag. The scroller holds a press
    // back until it knows whether it is a tap, and swallows the release that ends a drag,
    // which QComboBox would otherwise take as choosing the entry under the finger.
    grabScrollGestures(list);

    // The container of the list is QComboBox's own popup window: make it a borderless,
    // translucent surface that this box paints (panel, stroke, shadow).
    m_popup = view()->parentWidget();
    if (m_popup) {
        m_popup->setWindowFlags(Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint);
        m_popup->setAttribute(Qt::WA_TranslucentBackground);
        m_popup->installEventFilter(this);
    }

    connect(this, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &ComboBox::onCurrentIndexChanged);
    watchModel();
}

void ComboBox::watchModel()
{
    QAbstractItemModel *current = model();
    if (current == m_watchedModel)
        return;
    if (m_watchedModel)
        disconnect(m_watchedModel, nullptr, this, nullptr);
    m_watchedModel = current;
    if (current)
        connect(current, &QAbstractItemModel::rowsInserted, this, &ComboBox::onRowsInserted);
}

void ComboBox::onRowsInserted(const QModelIndex &parent, int first, int last)
{
    // Same rule as QComboBox applies without a placeholder: filling an empty box makes its
    // first entry current. QComboBox's own handler has already run (connected first).
    if (parent != rootModelIndex() || first != 0 || last - first + 1 != count())
        return;
    if (currentIndex() < 0)
        setCurrentIndex(0);
}

void ComboBox::onCurrentIndexChanged(int index)
{
    updateGeometry(); // the minimum width follows the current entry
    if (index < 0) {
        m_lastChoice = QPersistentModelIndex();
        update();
        return;
    }
    const QModelIndex entry = model()->index(index, modelColumn(), rootModelIndex());
    // Rows inserted above the current entry renumber it without changing it.
    if (m_lastChoice.isValid() && m_lastChoice == entry)
        return;
    m_lastChoice = entry;
    emit choiceChanged(itemText(index));
}

int ComboBox::contentWidth(const QString &text) const
{
    // A pixel of slack each side: eliding measures with fractional advances and would
    // otherwise cut a text that fits exactly.
    return PadLeft + QFontMetrics(font()).horizontalAdvance(text) + 2 + ChevronGap + ChevronSize +
           PadRight;
}

QSize ComboBox::sizeHint() const
{
    const QFontMetrics fm(font());
    int width = contentWidth(placeholderText());
    for (int i = 0; i < count(); ++i)
        width = qMax(width, contentWidth(itemText(i)));
    width = qMax(width, contentWidth(QString(8, QLatin1Char('x'))));
    const int height = qMax(MinHeight, fm.height() + PadTop + PadBottom);
    return QSize(qMin(width, maximumWidth()), height);
}

QSize ComboBox::minimumSizeHint() const
{
    // Room for the current entry, up to about a dozen characters: in a crowded row a
    // short entry (a version tag) stays whole while long ones give way and are elided.
    const QSize hint = sizeHint();
    const QString shown = currentIndex() < 0 ? placeholderText() : currentText();
    const int dozen = PadLeft + 12 * QFontMetrics(font()).averageCharWidth() + ChevronGap +
                      ChevronSize + PadRight;
    return QSize(std::min({hint.width(), contentWidth(shown), dozen}), hint.height());
}

void ComboBox::paintEvent(QPaintEvent *)
{
    const bool popupOpen = m_popup && m_popup->isVisible();
    ControlLook look;
    look.enabled = isEnabled();
    look.pressed = look.enabled && popupOpen;
    look.hovered = look.enabled && !look.pressed && underMouse();
    look.focusRing = hasKeyboardFocus(this) && !popupOpen;

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintControlSurface(&painter, rect(), look);

    const bool placeholder = currentIndex() < 0;
    const QString text = placeholder ? placeholderText() : currentText();
    QColor color = controlTextColor(look);
    if (placeholder && look.enabled)
        color = tokens().textSecondary;

    const QRect textRect(PadLeft, PadTop, width() - PadLeft - PadRight - ChevronSize - ChevronGap,
                         height() - PadTop - PadBottom);
    painter.setFont(font());
    painter.setPen(color);
    const QString shown =
        QFontMetrics(font()).elidedText(text, Qt::ElideRight, qMax(0, textRect.width()));
    painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);

    const QRectF chevron(width() - PadRight - ChevronSize, (height() - ChevronSize) / 2.0,
                         ChevronSize, ChevronSize);
    drawIcon(&painter, FluentIcon::ChevronDown, chevron,
             look.enabled ? tokens().textSecondary : tokens().textDisabled);
}

void ComboBox::stylePopup()
{
    if (!m_popup)
        return;
    const Tokens &t = tokens();
    QColor handle = t.textSecondary;
    handle.setAlphaF(0.45);
    // Its own sheet, so a surrounding page's sheet (transparent, borderless content,
    // coloured scroll bars) cannot reach into the list.
    view()->setStyleSheet(
        QStringLiteral("QListView { background: transparent; border: none; outline: none; }"
                       "QScrollBar:vertical { background: transparent; width: 6px; margin: 2px 0;"
                       " border: none; }"
                       "QScrollBar::handle:vertical { background: %1; border-radius: 3px;"
                       " min-height: 24px; }"
                       "QScrollBar::add-line, QScrollBar::sub-line { height: 0; width: 0;"
                       " border: none; background: none; }"
                       "QScrollBar::add-page, QScrollBar::sub-page { background: none; }")
            .arg(handle.name(QColor::HexArgb)));
    view()->setFont(font());
    if (auto *frame = qobject_cast<QFrame *>(m_popup))
        frame->setFrameStyle(QFrame::NoFrame);
    const int margin = OverlayShadow + PopupPadding;
    m_popup->setContentsMargins(margin, margin, margin, margin);
}

void ComboBox::showPopup()
{
    stylePopup();
    // QComboBox's roll-out effect grabs the window before it is placed and painted here;
    // the list fades in instead.
    const bool rollOut = QApplication::isEffectEnabled(Qt::UI_AnimateCombo);
    if (rollOut)
        QApplication::setEffectEnabled(Qt::UI_AnimateCombo, false);
    QComboBox::showPopup();
    if (rollOut)
        QApplication::setEffectEnabled(Qt::UI_AnimateCombo, true);
    if (!m_popup || !m_popup->isVisible())
        return;

    // QComboBox sized the window to the box. The panel is as wide as the box, or wider
    // when its entries need it (a box may show its entry elided, the list shows it whole),
    // the window adds the shadow on every side, and the panel stands just below (or, where
    // the list opened upwards, just above) the box.
    const QFontMetrics fm(font());
    int entries = 0;
    for (int i = 0; i < count(); ++i)
        entries = qMax(entries, fm.horizontalAdvance(itemText(i)));
    const int scrollBar = count() > maxVisibleItems() ? 8 : 0;
    const int needed = 2 * PopupPadding + PadLeft + entries + PadRight + scrollBar;
    const int panelWidth = qMax(width(), qMin(needed, qMax(width(), 560)));

    // Below the box when the list fits there (or has more room there than above).
    QRect geometry = m_popup->geometry();
    const QRect box(mapToGlobal(QPoint(0, 0)), size());
    int panelHeight = geometry.height() - 2 * OverlayShadow;
    int panelTop = box.bottom() + 1 + PopupGap;
    geometry.setLeft(box.left() - OverlayShadow);
    geometry.setWidth(panelWidth + 2 * OverlayShadow);
    if (const QScreen *screen = this->screen()) {
        const QRect area = screen->availableGeometry();
        const int roomBelow = area.bottom() + 1 - panelTop;
        const int roomAbove = box.top() - PopupGap - area.top();
        if (panelHeight > roomBelow && roomAbove > roomBelow) {
            panelHeight = qMin(panelHeight, roomAbove);
            panelTop = box.top() - PopupGap - panelHeight;
        } else {
            panelHeight = qMin(panelHeight, qMax(roomBelow, 0));
        }
        if (geometry.right() > area.right() + OverlayShadow)
            geometry.moveRight(area.right() + OverlayShadow);
        if (geometry.left() < area.left() - OverlayShadow)
            geometry.moveLeft(area.left() - OverlayShadow);
    }
    geometry.setTop(panelTop - OverlayShadow);
    geometry.setHeight(panelHeight + 2 * OverlayShadow);
    m_popup->setGeometry(geometry);
    // Keep the current entry in view.
    if (currentIndex() >= 0)
        view()->scrollTo(model()->index(currentIndex(), modelColumn(), rootModelIndex()),
                         QAbstractItemView::PositionAtCenter);

    auto *fade = new QPropertyAnimation(m_popup, "windowOpacity", m_popup);
    fade->setDuration(83);
    fade->setStartValue(0.0);
    fade->setEndValue(1.0);
    fade->setEasingCurve(QEasingCurve::OutCubic);
    fade->start(QAbstractAnimation::DeleteWhenStopped);
    update();
}

void ComboBox::wheelEvent(QWheelEvent *event)
{
    // A closed list does not change its entry under the wheel: the page scrolls instead,
    // so scrolling a page never makes a choice by accident.
    event->ignore();
}

void ComboBox::hidePopup()
{
    QComboBox::hidePopup();
    update();
}

bool ComboBox::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_popup && event->type() == QEvent::Paint) {
        QPainter painter(m_popup);
        painter.setCompositionMode(QPainter::CompositionMode_Clear);
        painter.fillRect(m_popup->rect(), Qt::transparent);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        paintOverlay(&painter,
                     QRectF(m_popup->rect())
                         .adjusted(OverlayShadow, OverlayShadow, -OverlayShadow, -OverlayShadow));
        return true;
    }
    if (watched == view() && event->type() == QEvent::ChildAdded && model() != m_watchedModel)
        watchModel();
    return QComboBox::eventFilter(watched, event);
}

} // namespace fluent
