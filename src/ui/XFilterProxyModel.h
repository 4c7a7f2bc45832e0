#pragma once

#include <QSortFilterProxyModel>

class XTask;
class XTaskModel;

// Keeps the rows of one task category and sorts by the model's sort
// values. The panel decides when rows move (its dynamic sort and filter).
class XFilterProxyModel : public QSortFilterProxyModel
{
    Q_OBJECT
public:
    explicit XFilterProxyModel(QObject* parent = nullptr);

    void setFilterType(int category);
    int filterType() const { return m_filterType; }
    // Asks the filter of every row again: rows whose category changed while
    // the panel held the moves go in or out.
    void refilter() { invalidateFilter(); }

    XTask* taskAt(int proxyRow) const;
    QModelIndex indexOf(XTask* task) const;
    XTask* addTask(const QString& url, int type);
    int removeTask(XTask* task);
    int removeTasks(const QList<XTask*>& tasks);
    int countOfCategory(int mask) const;
    // See XTaskModel::categoryCounts.
    QVector<int> categoryCounts() const;

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;

private:
    XTaskModel* taskModel() const;

    int m_filterType = 30; // every visible task
};
