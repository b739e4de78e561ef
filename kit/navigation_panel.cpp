/*
 * Builds the navigation pane from three stacked zones: a fixed top zone holding the menu button, a
 * scrolling middle zone and a fixed bottom zone. Each added row is recorded by key in its zone,
 * created as a NavigationItem, and the tab order is rebuilt. Clicks come back out as itemClicked
 * with the key. The panel pushes selection and compact mode into its rows and paints overlay mode
 * itself. restyle re-themes the scroll area on every theme change.
 */
#include "kit/navigation_panel.h"

#include "kit/icons.h"
#include "kit/navigation_item.h"
#include "kit/overlay_painter.h"
#include "kit/scrolling.h"
#include "kit/theme.h"
#include "kit/tool_tip.h"

#include <QHash>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QVector>

namespace fluent {
namespace {

constexpr int SideInset = 4;
constexpr int ItemSpacing = 4; // 36 px rows on a 40 px pitch

// Reserved key marking separators in the zone lists; addItem refuses it as an item key.
const QString SeparatorKey = QStringLiteral("|");

// Indexes the three-slot zone arrays by the enum's value.
int zoneIndex(NavigationZone zone)
{
    return static_cast<int>(zone);
}

} // namespace

class NavigationPanel::Private
{
public:
    struct Entry
    {
        QString key; // SeparatorKey for separators
        QWidget *widget;
    };

    bool compact = false;
    bool overlay = false;
    NavigationItem *menu = nullptr;
    QVBoxLayout *layouts[3] = {};
    QScrollArea *scroll = nullptr;
    QVector<Entry> zones[3];
    // Items by key; separators appear only in zones, never here.
    QHash<QString, NavigationItem *> items;
    // Key of the selected item, empty until setCurrentKey accepts one.
    QString current;

    void insert(NavigationZone zone, QWidget *widget)
    {
        QVBoxLayout *layout = layouts[zoneIndex(zone)];
        // The scroll zone ends in a stretch that keeps its rows at the top.
        const int at = zone == NavigationZone::Scroll ? layout->count() - 1 : layout->count();
        layout->insertWidget(at, widget);
    }

    // Tab walks the rows as they stand on screen, top zone to bottom zone, whatever order
    // they were added in.
    void orderTabs()
    {
        // The chain starts at the menu button, so it stays first in the Tab order.
        QWidget *previous = menu;
        for (const QVector<Entry> &zone : zones) {
            for (const Entry &entry : zone) {
                // Separators can't take focus, so they are left out of the chain.
                if (entry.key == SeparatorKey)
                    continue;
                QWidget::setTabOrder(previous, entry.widget);
                previous = entry.widget;
            }
        }
    }
};

NavigationPanel::NavigationPanel(QWidget *parent) : QWidget(parent), d(new Private)
{
    setObjectName(QStringLiteral("navigationPanel"));
    auto *main = new QVBoxLayout(this);
    main->setContentsMargins(0, 0, 0, 0);
    main->setSpacing(0);

    auto makeZoneLayout = [](QWidget *host) {
        auto *layout = new QVBoxLayout(host);
        layout->setContentsMargins(SideInset, 0, SideInset, 0);
        layout->setSpacing(ItemSpacing);
        return layout;
    };

    auto *top = new QWidget(this);
    d->layouts[zoneIndex(NavigationZone::Top)] = makeZoneLayout(top);
    // 4 px above the menu button and 2 px below; the bottom zone mirrors this.
    d->layouts[zoneIndex(NavigationZone::Top)]->setContentsMargins(SideInset, 4, SideInset, 2);

    d->menu = new NavigationItem(icon(FluentIcon::Menu), QStringLiteral("打开导航"), top);
    d->menu->setObjectName(QStringLiteral("navigationMenuButton"));
    d->menu->setMenuButton(true);
    d->layouts[zoneIndex(NavigationZone::Top)]->addWidget(d->menu);
    connect(d->menu, &QAbstractButton::clicked, this, &NavigationPanel::menuToggled);

    d->scroll = new QScrollArea(this);
    d->scroll->setObjectName(QStringLiteral("navigationScrollArea"));
    d->scroll->setWidgetResizable(true);
    d->scroll->setFrameShape(QFrame::NoFrame);
    d->scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *scrollContent = new QWidget(d->scroll);
    scrollContent->setObjectName(QStringLiteral("navigationScrollContent"));
    d->layouts[zoneIndex(NavigationZone::Scroll)] = makeZoneLayout(scrollContent);
    d->layouts[zoneIndex(NavigationZone::Scroll)]->setContentsMargins(SideInset, 2, SideInset, 2);
    // This stretch is added before any row, so it is the last layout item that insert relies on.
    d->layouts[zoneIndex(NavigationZone::Scroll)]->addStretch(1);
    d->scroll->setWidget(scrollContent);
    // On a short screen (200 % on 768 px) the middle rows scroll: by wheel, finger or drag,
    // and to whichever row Tab reaches.
    keepFocusInView(d->scroll);
    grabScrollGestures(d->scroll);

    auto *bottom = new QWidget(this);
    d->layouts[zoneIndex(NavigationZone::Bottom)] = makeZoneLayout(bottom);
    d->layouts[zoneIndex(NavigationZone::Bottom)]->setContentsMargins(SideInset, 2, SideInset, 4);

    main->addWidget(top);
    main->addWidget(d->scroll, 1);
    main->addWidget(bottom);

    restyle();
    connect(ThemeNotifier::instance(), &ThemeNotifier::changed, this, &NavigationPanel::restyle);
}

NavigationPanel::~NavigationPanel()
{
    delete d;
}

void NavigationPanel::restyle()
{
    QColor handle = tokens().textSecondary;
    handle.setAlphaF(0.35);
    // Makes the area and its content transparent. The 4 px scrollbar shows only a rounded handle
    // in the secondary text colour at 35% alpha, and its arrow buttons are collapsed to nothing.
    d->scroll->setStyleSheet(
        QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent;"
                       " border: none; }"
                       "QScrollBar:vertical { background: transparent; width: 4px; margin: 0;"
                       " border: none; }"
                       "QScrollBar::handle:vertical { background: %1; border-radius: 2px;"
                       " min-height: 24px; }"
                       "QScrollBar::add-line, QScrollBar::sub-line { height: 0; width: 0;"
                       " border: none; background: none; }"
                       "QScrollBar::add-page, QScrollBar::sub-page { background: none; }")
            .arg(handle.name(QColor::HexArgb)));
    d->scroll->viewport()->setAutoFillBackground(false);
    update();
}

// Keys of one zone in add order, with "|" for each separator.
QStringList NavigationPanel::zoneLayout(NavigationZone zone) const
{
    QStringList keys;
    for (const Private::Entry &entry : d->zones[zoneIndex(zone)])
        keys << entry.key;
    return keys;
}

QString NavigationPanel::itemText(const QString &key) const
{
    NavigationItem *item = d->items.value(key);
    return item ? item->text() : QString();
}

QString NavigationPanel::currentKey() const
{
    return d->current;
}

bool NavigationPanel::isCompact() const
{
    return d->compact;
}

void NavigationPanel::setCompact(bool compact)
{
    if (d->compact == compact)
        return;
    d->compact = compact;
    for (NavigationItem *item : qAsConst(d->items)) {
        item->setCompact(compact);
        // Icons only: the text moves into the tooltip.
        item->setToolTip(compact ? item->text() : QString());
    }

    emit compactChanged(compact);
}

QWidget *NavigationPanel::itemWidget(const QString &key) const
{
    return d->items.value(key);
}

QWidget *NavigationPanel::menuButton() const
{
    return d->menu;
}

bool NavigationPanel::addItem(const QString &key, const QIcon &icon, const QString &text,
                              NavigationZone zone)
{
    // Rejects an empty key, the separator key and a key already in use, returning false and
    // creating nothing.
    if (key.isEmpty() || key == SeparatorKey || d->items.contains(key))
        return false;
    auto *item = new NavigationItem(icon, text, this);
    item->setCompact(d->compact);
    // Shows a tooltip after 300 ms to the right of the row, and only in compact mode, where the
    // text is hidden.
    fluent::setToolTip(item, d->compact ? text : QString(), -1, 300, ToolTipPosition::Right);
    // A click only reports the key; selecting the row is left to setCurrentKey.
    connect(item, &QAbstractButton::clicked, this, [this, key] { emit itemClicked(key); });
    d->items.insert(key, item);
    d->zones[zoneIndex(zone)].append({key, item});
    d->insert(zone, item);
    d->orderTabs();
    return true;
}

void NavigationPanel::addSeparator(NavigationZone zone)
{
    auto *separator = new NavigationSeparator(this);
    d->zones[zoneIndex(zone)].append({SeparatorKey, separator});
    // Separators stay out of the tab order, so it need not be rebuilt.
    d->insert(zone, separator);
}

void NavigationPanel::setCurrentKey(const QString &key)
{
    // Unknown keys are ignored, and the current selection stays.
    if (!d->items.contains(key))
        return;
    // On the first call current is empty, no item matches, and nothing is deselected.
    if (NavigationItem *old = d->items.value(d->current))
        old->setSelected(false);
    d->current = key;
    NavigationItem *item = d->items.value(key);
    item->setSelected(true);
    // Only scroll-zone rows can be out of view; they are scrolled in with a 4 px vertical margin.
    if (d->scroll->widget()->isAncestorOf(item))
        d->scroll->ensureWidgetVisible(item, 0, 4);
}

void NavigationPanel::setOverlay(bool overlay)
{
    if (d->overlay == overlay)
        return;
    d->overlay = overlay;
    // Floating, the pane is wider by its shadow; the rows keep their width.
    setContentsMargins(0, 0, overlay ? OverlayShadow : 0, 0);
    update();
}

void NavigationPanel::paintEvent(QPaintEvent *)
{
    if (!d->overlay)
        return; // the window's background shows through
    // Floating over the pages: an opaque surface with a stroke, rounded right corners and
    // a soft shadow on the pages beside it.
    const Tokens &t = tokens();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The surface ends OverlayShadow px before the right edge; the strip beyond it holds the
    // shadow.
    const qreal right = width() - OverlayShadow;
    QLinearGradient shadow(right, 0, width(), 0);
    shadow.setColorAt(0, QColor(0, 0, 0, isDarkTheme() ? 60 : 26));
    shadow.setColorAt(1, QColor(0, 0, 0, 0));
    // The gradient fill starts 8 px under the surface, so the shadow also shows behind its rounded
    // right corners. It is darker in the dark theme.
    painter.fillRect(QRectF(right - 8, 0, OverlayShadow + 8, height()), shadow);
    // Shifting the left edge 8.5 px out of view hides the left corners, so only the right ones
    // show as rounded. The 0.5 insets keep the 1 px stroke on whole pixels.
    const QRectF box = QRectF(0, 0, right, height()).adjusted(-8.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(t.overlayStroke, 1.0));
    painter.setBrush(t.overlayBackground);
    painter.drawRoundedRect(box, 8, 8);
}

} // namespace fluent
