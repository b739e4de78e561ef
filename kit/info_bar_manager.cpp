/*
 * Finds or creates the one manager per parent widget and position, found again by object name
 * among the parent's direct children. Bars are kept in arrival order as guarded pointers. Adding,
 * closing or destroying a bar, and each resize of the parent seen by the event filter, runs
 * relayout, which resizes every live bar and places it.
 */
#include "kit/info_bar_manager.h"

#include <QEvent>
#include <QWidget>

namespace fluent {

InfoBarManager *InfoBarManager::forParent(QWidget *parent, InfoBarPosition position)
{
    const QString name = position == InfoBarPosition::Top
                             ? QStringLiteral("fluent_infobar_manager_top")
                             : QStringLiteral("fluent_infobar_manager_bottom_right");
    if (auto *existing = parent->findChild<InfoBarManager *>(name, Qt::FindDirectChildrenOnly))
        return existing;
    auto *manager = new InfoBarManager(parent, position);
    manager->setObjectName(name);
    return manager;
}

InfoBarManager::InfoBarManager(QWidget *parent, InfoBarPosition position)
    : QObject(parent), m_parent(parent), m_position(position)
{
    parent->installEventFilter(this);
}

void InfoBarManager::add(InfoBar *bar)
{
    m_bars.append(bar);
    connect(bar, &InfoBar::closed, this, [this, bar] { remove(bar); });
    connect(bar, &QObject::destroyed, this, [this] {
        // Drops entries whose guarded pointers have gone null.
        m_bars.removeAll(QPointer<InfoBar>());
        relayout();
    });
    relayout();
}

void InfoBarManager::remove(InfoBar *bar)
{
    m_bars.removeAll(bar);
    relayout();
}

void InfoBarManager::relayout()
{
    const int maxWidth = qMax(0, m_parent->width() - 2 * margin);
    int y = m_position == InfoBarPosition::Top ? margin : m_parent->height() - margin;
    for (const QPointer<InfoBar> &bar : qAsConst(m_bars)) {
        if (!bar)
            continue;
        bar->fitWidth(maxWidth);
        if (m_position == InfoBarPosition::Top) {
            bar->move((m_parent->width() - bar->width()) / 2, y);
            y += bar->height() + spacing;
        } else {
            // Bottom right stacks upwards: in a 600 px high parent, the first 48 px bar goes at y
            // 528 and the next at 472.
            y -= bar->height();
            bar->move(m_parent->width() - margin - bar->width(), y);
            y -= spacing;
        }
    }
}

bool InfoBarManager::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_parent && event->type() == QEvent::Resize)
        relayout();
    return QObject::eventFilter(watched, event);
}

} // namespace fluent
