/*
 * A layout that keeps its items with their positions in one list and works out both sizes and
 * geometry from it. The add functions all end in add(), which appends an entry and invalidates the
 * layout so that Qt asks again. calculateSize serves both the minimum size and the size hint,
 * while setGeometry makes two passes: north and south first, then west and east in the height left
 * over, with the centre last. List order decides stacking, so earlier items sit nearer their edge.
 */
#include "BrowserLayout.h"

#include <QWidget>

BrowserLayout::BrowserLayout(QWidget* parent, int spacing)
    : QLayout(parent)
{
    setSpacing(spacing);
}

BrowserLayout::~BrowserLayout()
{
    // takeAt gives up ownership of the item, so it is deleted here; the loop ends when the empty
    // list yields null.
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

void BrowserLayout::addItem(QLayoutItem* item)
{
    // Qt's generic entry point carries no position, so such items go west.
    add(item, West);
}

void BrowserLayout::addWidget(QWidget* widget, Position position)
{
    // Gives the widget its parent before the layout wraps it in an item.
    addChildWidget(widget);
    add(new QWidgetItem(widget), position);
}

void BrowserLayout::add(QLayoutItem* item, Position position)
{
    m_list.append(PlacedItem{item, position});
    invalidate();
}

Qt::Orientations BrowserLayout::expandingDirections() const
{
    return Qt::Horizontal | Qt::Vertical;
}

bool BrowserLayout::hasHeightForWidth() const
{
    return false;
}

int BrowserLayout::count() const
{
    return m_list.size();
}

QLayoutItem* BrowserLayout::itemAt(int index) const
{
    return (index >= 0 && index < m_list.size()) ? m_list.at(index).item : nullptr;
}

QLayoutItem* BrowserLayout::takeAt(int index)
{
    if (index < 0 || index >= m_list.size())
        return nullptr;
    return m_list.takeAt(index).item;
}

QSize BrowserLayout::minimumSize() const
{
    return calculateSize(MinimumSize);
}

QSize BrowserLayout::sizeHint() const
{
    return calculateSize(SizeHint);
}

// Heights add up over north, south and centre, widths over west, east and centre. For example, a
// north item of 100x20, a west item of 50x100 and a centre of 300x200 give 350x220.
QSize BrowserLayout::calculateSize(SizeType sizeType) const
{
    // Only an empty layout reports no size; Qt refuses negative minimums.
    QSize total = m_list.isEmpty() ? QSize(-1, -1) : QSize(0, 0);
    for (const PlacedItem& placed : m_list) {
        const QSize itemSize = sizeType == MinimumSize ? placed.item->minimumSize() : placed.item->sizeHint();
        if (placed.position == North || placed.position == South || placed.position == Center)
            total.rheight() += itemSize.height();
        if (placed.position == West || placed.position == East || placed.position == Center)
            total.rwidth() += itemSize.width();
    }
    return total;
}

void BrowserLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    const int s = spacing();
    int north = 0, south = 0, west = 0, east = 0;
    QLayoutItem* center = nullptr;

    for (const PlacedItem& placed : m_list) {
        QLayoutItem* item = placed.item;
        if (placed.position == North) {
            item->setGeometry(QRect(rect.x(), north, rect.width(), item->sizeHint().height()));
            north += item->geometry().height() + s;
        } else if (placed.position == South) {
            item->setGeometry(QRect(item->geometry().x(), item->geometry().y(), rect.width(),
                                    item->sizeHint().height()));
            // The running total includes a gap after each item, so s is added back for the
            // position. With y 0, height 100, s 5 and items 20 and 10 high, the first starts at
            // 100 - 25 + 5 = 80 and the second at 100 - 40 + 5 = 65.
            south += item->geometry().height() + s;
            item->setGeometry(QRect(rect.x(), rect.y() + rect.height() - south + s, item->geometry().width(),
                                    item->geometry().height()));
        } else if (placed.position == Center) {
            center = item;
        }
    }

    // Needs the final north and south totals, hence the second pass for the sides.
    const int centerHeight = rect.height() - north - south;
    for (const PlacedItem& placed : m_list) {
        QLayoutItem* item = placed.item;
        if (placed.position == West) {
            item->setGeometry(QRect(rect.x() + west, north, item->sizeHint().width(), centerHeight));
            west += item->geometry().width() + s;
        } else if (placed.position == East) {
            item->setGeometry(QRect(item->geometry().x(), item->geometry().y(), item->sizeHint().width(),
                                    centerHeight));
            east += item->geometry().width() + s;
            item->setGeometry(QRect(rect.x() + rect.width() - east + s, north, item->geometry().width(),
                                    item->geometry().height()));
        }
    }
    if (center)
        center->setGeometry(QRect(west, north, rect.width() - east - west, centerHeight));
}
