/*
 * Turns the title text of a task row into a link and keeps repaints of the table small.
 * linkTaskAt() is the one hit test: the press handler uses it to open the task's page through the
 * parent panel, the move handler to choose the cursor, so both agree on where the link lies. It
 * needs an XFilterProxyModel as the model; with another model no link is found.
 */
#include "XMouseEventTableView.h"

#include "XDownConvertWidget.h"
#include "XFilterProxyModel.h"
#include "XTask.h"

#include <QFontMetrics>
#include <QMouseEvent>

namespace {
constexpr int TitleColumn = 1;
// The title text starts after the site icon.
constexpr int TitleTextOffset = 20;
}

XMouseEventTableView::XMouseEventTableView(QWidget* parent)
    : QTableView(parent)
{
    // Without tracking, move events arrive only while a button is held, and the hand cursor would
    // not follow a plain hover.
    setMouseTracking(true);
}

XTask* XMouseEventTableView::linkTaskAt(const QPoint& pos) const
{
    const int row = rowAt(pos.y());
    const int column = columnAt(pos.x());
    if (row < 0 || column != TitleColumn || !parent())
        return nullptr;
    auto* proxy = qobject_cast<XFilterProxyModel*>(model());
    if (!proxy)
        return nullptr;
    const QVariant fontValue = proxy->index(row, TitleColumn).data(Qt::FontRole);
    XTask* task = proxy->taskAt(row);
    if (!task)
        return nullptr;
    const QFontMetrics metrics(fontValue.isValid() ? fontValue.value<QFont>() : font());
    const int w = metrics.horizontalAdvance(task->title());
    const int h = metrics.height();
    // The text is centred in the row: with a row height of 30 and a text height of 16, the link
    // starts 7 pixels below the row's top.
    const int top = rowViewportPosition(row) + (rowHeight(row) - h) / 2;
    const int left = columnViewportPosition(TitleColumn) + TitleTextOffset;
    if (pos.x() >= left && pos.x() <= left + w && pos.y() >= top && pos.y() <= top + h)
        return task;
    return nullptr;
}

// Qt repaints the whole viewport for a range of cells, even one out of
// sight; a task's report names cells of its own row, so only that row is
// painted again, and nothing when it cannot be seen.
void XMouseEventTableView::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                                       const QVector<int>& roles)
{
    if (topLeft == bottomRight || !topLeft.isValid() || !bottomRight.isValid() || topLeft.parent().isValid()) {
        QTableView::dataChanged(topLeft, bottomRight, roles);
        return;
    }
    const int firstRow = qMin(topLeft.row(), bottomRight.row());
    const int lastRow = qMax(topLeft.row(), bottomRight.row());
    const int top = rowViewportPosition(firstRow);
    const int bottom = rowViewportPosition(lastRow) + rowHeight(lastRow);
    const QRect band = QRect(0, top, viewport()->width(), bottom - top).intersected(viewport()->rect());
    if (!band.isEmpty())
        viewport()->update(band);
}

void XMouseEventTableView::mousePressEvent(QMouseEvent* event)
{
    if (XTask* task = linkTaskAt(event->pos())) {
        if (auto* panel = qobject_cast<XDownConvertWidget*>(parent()))
            panel->openUrl(task);
    }
    // The base class still gets the press, so a click on a link also selects as usual.
    QTableView::mousePressEvent(event);
}

void XMouseEventTableView::mouseMoveEvent(QMouseEvent* event)
{
    viewport()->setCursor(linkTaskAt(event->pos()) ? Qt::PointingHandCursor : Qt::ArrowCursor);
    QTableView::mouseMoveEvent(event);
}
