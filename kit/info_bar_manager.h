#pragma once

#include "kit/info_bar.h"

#include <QList>
#include <QObject>
#include <QPointer>

namespace fluent {

// Places the info bars of one parent at one position: stacks them without overlap, in
// the order they came (downwards from the top, upwards from the bottom right), and places
// them again when the parent is resized or a bar goes. One per parent and position; a
// child of the parent, so it goes with it.
class InfoBarManager : public QObject
{
    Q_OBJECT
public:
    static constexpr int margin = 24;
    static constexpr int spacing = 8;

    static InfoBarManager *forParent(QWidget *parent, InfoBarPosition position);

    void add(InfoBar *bar);
    void remove(InfoBar *bar);
    // Sizes and places every bar for the parent's current size.
    void relayout();

    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    InfoBarManager(QWidget *parent, InfoBarPosition position);

    QWidget *m_parent;
    InfoBarPosition m_position;
    QList<QPointer<InfoBar>> m_bars;
};

} // namespace fluent
