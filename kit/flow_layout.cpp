/*
 * Arranges visible items into centred rows that wrap at the available width. A single routine,
 * arrange, either only measures (heightForWidth, lineCountForWidth) or places the items
 * (setGeometry), so the height the layout asks for and the placement it applies agree. sizeHint
 * asks for everything on one line, and minimumSize for the widest single item, leaving the height
 * to heightForWidth. The layout owns its items and deletes them when destroyed.
 */
#include "kit/flow_layout.h"

#include <QVector>
#include <QWidget>

namespace fluent {
namespace {

// The size an item asks for, within its own bounds.
QSize wantedSize(const QLayoutItem *item)
{
    // The hint is raised to the minimum, then capped at the maximum; where the two conflict, the
    // maximum wins.
    return item->sizeHint().expandedTo(item->minimumSize()).boundedTo(item->maximumSize());
}

} // namespace

FlowLayout::FlowLayout(QWidget *parent) : QLayout(parent) {}

FlowLayout::~FlowLayout()
{
    // takeAt returns null once the list is empty, which ends the loop.
    while (QLayoutItem *item = takeAt(0))
        delete item;
}

void FlowLayout::setHorizontalSpacing(int spacing)
{
    // Negative input becomes 0, so once set, the spacing no longer follows spacing(); the initial
    // -1 means not set.
    m_horizontal = qMax(0, spacing);
    invalidate();
}

int FlowLayout::horizontalSpacing() const
{
    // Clamped so a negative spacing() counts as 0.
    return m_horizontal >= 0 ? m_horizontal : qMax(0, spacing());
}

void FlowLayout::setVerticalSpacing(int spacing)
{
    m_vertical = qMax(0, spacing);
    invalidate();
}

int FlowLayout::verticalSpacing() const
{
    return m_vertical >= 0 ? m_vertical : qMax(0, spacing());
}

int FlowLayout::lineCountForWidth(int width) const
{
    int lines = 0;
    // Height 0 is enough because arrange uses only the width and top; with apply false no item is
    // moved.
    arrange(QRect(0, 0, width, 0), false, &lines);
    return lines;
}

void FlowLayout::addItem(QLayoutItem *item)
{
    m_items.append(item);
    invalidate();
}

int FlowLayout::count() const
{
    return m_items.size();
}

QLayoutItem *FlowLayout::itemAt(int index) const
{
    // value() gives null for an out-of-range index, as QLayout expects from itemAt.
    return m_items.value(index);
}

QLayoutItem *FlowLayout::takeAt(int index)
{
    if (index < 0 || index >= m_items.size())
        return nullptr;
    QLayoutItem *item = m_items.takeAt(index);
    invalidate();
    return item;
}

Qt::Orientations FlowLayout::expandingDirections() const
{
    return {};
}

bool FlowLayout::hasHeightForWidth() const
{
    return true;
}

int FlowLayout::heightForWidth(int width) const
{
    return arrange(QRect(0, 0, width, 0), false);
}

QSize FlowLayout::sizeHint() const
{
    // Everything on one line.
    int width = 0;
    int height = 0;
    int shown = 0;
    for (const QLayoutItem *item : m_items) {
        if (item->isEmpty())
            continue;
        const QSize size = wantedSize(item);
        width += size.width();
        height = qMax(height, size.height());
        ++shown;
    }
    // n items need n - 1 gaps: three items of 80 px with spacing 6 give 252 px.
    width += qMax(0, shown - 1) * horizontalSpacing();
    const QMargins m = contentsMargins();
    return QSize(width + m.left() + m.right(), height + m.top() + m.bottom());
}

QSize FlowLayout::minimumSize() const
{
    // One item a line: the widest minimum decides the width; the height comes from
    // heightForWidth.
    QSize least(0, 0);
    for (const QLayoutItem *item : m_items) {
        if (!item->isEmpty())
            least = least.expandedTo(item->minimumSize());
    }
    const QMargins m = contentsMargins();
    return least + QSize(m.left() + m.right(), m.top() + m.bottom());
}

void FlowLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int FlowLayout::arrange(const QRect &rect, bool apply, int *lines) const
{
    const QRect area = rect.marginsRemoved(contentsMargins());
    const int room = qMax(0, area.width());
    const int across = horizontalSpacing();
    const int down = verticalSpacing();

    struct Placed
    {
        QLayoutItem *item;
        QSize size;
    };
    QVector<QVector<Placed>> rows;
    QVector<int> rowWidths;
    for (QLayoutItem *item : m_items) {
        if (item->isEmpty())
            continue;
        QSize size = wantedSize(item);
        // The width is capped at the room but never below the minimum. With room 200, an item
        // wanting 300 with minimum 250 gets 250, wider than the line.
        size.setWidth(qMax(qMin(size.width(), room), item->minimumSize().width()));
        const bool fits = !rows.isEmpty() && rowWidths.last() + across + size.width() <= room;
        // A new row starts when the item does not fit. A row never stays empty, so an item wider
        // than the room stands alone on its row.
        if (rows.isEmpty() || (!fits && !rows.last().isEmpty())) {
            rows.append(QVector<Placed>());
            // Starting at -across cancels the gap added before the first item, so a single 80 px
            // item gives a row width of 80.
            rowWidths.append(-across);
        }
        rows.last().append({item, size});
        rowWidths.last() += across + size.width();
    }

    int y = area.top();
    for (int r = 0; r < rows.size(); ++r) {
        int rowHeight = 0;
        for (const Placed &placed : rows[r])
            rowHeight = qMax(rowHeight, placed.size.height());
        if (apply) {
            // Centres the row: with room 300 and a row of 252, x starts 24 px in. An over-wide row
            // starts at the left edge.
            int x = area.left() + qMax(0, (room - rowWidths[r]) / 2);
            for (const Placed &placed : rows[r]) {
                // Shorter items are centred vertically within the row's tallest height.
                const int top = y + (rowHeight - placed.size.height()) / 2;
                placed.item->setGeometry(QRect(QPoint(x, top), placed.size));
                x += placed.size.width() + across;
            }
        }
        // Vertical spacing goes only between rows, never after the last.
        y += rowHeight + (r + 1 < rows.size() ? down : 0);
    }
    if (lines)
        *lines = rows.size();
    const QMargins m = contentsMargins();
    // With no visible items y stays at area.top(), so only the vertical margins are returned.
    return y - area.top() + m.top() + m.bottom();
}

} // namespace fluent
