/*
 * Stands between the task list's view and the XTaskModel, filtering by category and sorting by
 * column. Row numbers from the view belong to the proxy, so taskAt() and indexOf() translate
 * between them and the model's rows. Adding, removing and counting go straight to the model and
 * are not limited by the filter. Without an XTaskModel as source, these calls return null, zero or
 * an empty result.
 */
#include "XFilterProxyModel.h"

#include "XTask.h"
#include "XTaskModel.h"

XFilterProxyModel::XFilterProxyModel(QObject* parent)
    : QSortFilterProxyModel(parent)
{
}

// Looked up on each call, so a change of source model needs no update here. Null when no source is
// set or it is of another type.
XTaskModel* XFilterProxyModel::taskModel() const
{
    return qobject_cast<XTaskModel*>(sourceModel());
}

// Runs the filter over all rows again, as the source has not changed and would not set it off.
void XFilterProxyModel::setFilterType(int category)
{
    m_filterType = category;
    invalidateFilter();
}

// A row out of range gives an invalid index, and so null instead of a wrong task.
XTask* XFilterProxyModel::taskAt(int proxyRow) const
{
    XTaskModel* model = taskModel();
    if (!model)
        return nullptr;
    const QModelIndex source = mapToSource(index(proxyRow, 0));
    if (!source.isValid())
        return nullptr;
    return model->taskAt(source.row());
}

// Also invalid for a task that is in the model but hidden by the filter, so callers must check the
// index before they select or scroll to it.
QModelIndex XFilterProxyModel::indexOf(XTask* task) const
{
    XTaskModel* model = taskModel();
    if (!model || !task)
        return QModelIndex();
    const int row = model->rowOfTask(task);
    if (row < 0)
        return QModelIndex();
    return mapFromSource(model->index(row, 0));
}

XTask* XFilterProxyModel::addTask(const QString& url, int type)
{
    XTaskModel* model = taskModel();
    return model ? model->addTask(url, type) : nullptr;
}

int XFilterProxyModel::removeTask(XTask* task)
{
    XTaskModel* model = taskModel();
    return model ? model->removeTask(task) : 0;
}

int XFilterProxyModel::removeTasks(const QList<XTask*>& tasks)
{
    XTaskModel* model = taskModel();
    return model ? model->removeTasks(tasks) : 0;
}

int XFilterProxyModel::countOfCategory(int mask) const
{
    XTaskModel* model = taskModel();
    return model ? model->countTasks(mask) : 0;
}

QVector<int> XFilterProxyModel::categoryCounts() const
{
    XTaskModel* model = taskModel();
    return model ? model->categoryCounts() : QVector<int>();
}

// The "all" filter shows each category except the hidden one. Any other filter must equal the
// task's category exactly, so a mask of several categories, as countOfCategory() takes, would not
// match here.
bool XFilterProxyModel::filterAcceptsRow(int sourceRow, const QModelIndex&) const
{
    XTaskModel* model = taskModel();
    if (!model)
        return true;
    XTask* task = model->taskAt(sourceRow);
    if (!task)
        return true;
    const int category = XTaskModel::taskCategory(task);
    if (m_filterType == TaskCategoryAll)
        return category != TaskCategoryHidden;
    return category == m_filterType;
}

// A status change sorts the whole list again: the common columns compare
// the tasks' fields directly, without a round through QVariant.
bool XFilterProxyModel::lessThan(const QModelIndex& left, const QModelIndex& right) const
{
    XTaskModel* model = taskModel();
    const XTask* l = model ? model->taskAt(left.row()) : nullptr;
    const XTask* r = model ? model->taskAt(right.row()) : nullptr;
    if (l && r) {
        switch (left.column()) {
        case XTaskModel::StatusIconColumn:
        case XTaskModel::StatusColumn:
            // Both status columns sort by rank, so the order does not depend on the status texts
            // or icons.
            return XTaskModel::statusRank(l) < XTaskModel::statusRank(r);
        case XTaskModel::DurationColumn:
            return l->duration() < r->duration();
        case XTaskModel::FileSizeColumn:
            return l->fileSize() < r->fileSize();
        case XTaskModel::TitleColumn:
            return l->title() < r->title();
        default:
            break;
        }
    }
    // Reached when a task could not be found or the column has no direct comparison above; the
    // values then come from the user role.
    const QVariant lv = left.data(Qt::UserRole);
    const QVariant rv = right.data(Qt::UserRole);
    switch (left.column()) {
    case 0:
    case 3:
    case 8:
        return lv.toInt() < rv.toInt();
    case 1:
    case 2:
        return lv.toString() < rv.toString();
    case 4:
        return lv.toLongLong() < rv.toLongLong();
    // Neither row is less than the other, so sorting by such a column treats them all as equal.
    default:
        return false;
    }
}
