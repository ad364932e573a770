/*
 * Lays items out in rows from left to right. Measuring and placing share one routine, arrange, so
 * the height promised by heightForWidth agrees with what setGeometry then uses. The layout owns
 * its items until takeAt hands one over.
 */
#include "app/ui/flow_layout.h"

#include <QWidget>

#include <utility>
#include <vector>

FlowLayout::FlowLayout(QWidget *parent, int spacing)
    : QLayout(parent)
{
    setSpacing(spacing);
    setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout()
{
    qDeleteAll(m_items);
}

void FlowLayout::addItem(QLayoutItem *item)
{
    m_items.append(item);
}

// The caller owns the returned item. An index out of range gives null, which ends the usual loop
// that empties a layout.
QLayoutItem *FlowLayout::takeAt(int index)
{
    return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr;
}

int FlowLayout::heightForWidth(int width) const
{
    return arrange(QRect(0, 0, width, 0), false);
}

QSize FlowLayout::minimumSize() const
{
    QSize size;
    // The widest and tallest single item decide, not the sum, because each item can have a row to
    // itself.
    for (const QLayoutItem *item : m_items)
        size = size.expandedTo(item->minimumSize());
    const QMargins margins = contentsMargins();
    return size + QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
}

void FlowLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int FlowLayout::arrange(const QRect &rect, bool place) const
{
    const QRect area = rect.marginsRemoved(contentsMargins());
    int y = area.y();
    // A row is placed once it is complete, so that its items share its height.
    std::vector<std::pair<QLayoutItem *, int>> row; // item, width
    int rowRight = area.x();
    int rowHeight = 0;
    const auto placeRow = [&] {
        int x = area.x();
        for (const auto &[item, width] : row) {
            if (place)
                item->setGeometry(QRect(x, y, width, rowHeight));
            x += width + spacing();
        }
    };
    for (QLayoutItem *item : m_items) {
        // Hidden widgets count as empty and leave no gap.
        if (item->isEmpty())
            continue;
        // An item wider than the area is narrowed to it, and its height is then taken for that
        // narrower width.
        QSize size = item->sizeHint().boundedTo(QSize(area.width(), QWIDGETSIZE_MAX));
        if (item->hasHeightForWidth())
            size.setHeight(item->heightForWidth(size.width()));
        // QRect::right() is x + width - 1, hence the + 1. In 300 px with spacing 12, two items of
        // 144 end at exactly 300 and fit, while two of 150 reach 312 and wrap. The first item of a
        // row never wraps, however wide.
        if (!row.empty() && rowRight + size.width() > area.right() + 1) {
            placeRow();
            y += rowHeight + spacing();
            row.clear();
            rowRight = area.x();
            rowHeight = 0;
        }
        row.emplace_back(item, size.width());
        rowRight += size.width() + spacing();
        rowHeight = qMax(rowHeight, size.height());
    }
    // The loop places a row only when the next one starts, so the last is still waiting here.
    placeRow();
    const QMargins margins = contentsMargins();
    // y already includes the top margin and the finished rows.
    return y + rowHeight - rect.y() + margins.bottom();
}
