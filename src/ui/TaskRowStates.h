#pragma once

#include <QHash>
#include <QVector>

class XTask;
class XTaskModel;

// Remembers, per task, what the category filter and the status sort read
// (status, result, visibility), to tell a change that can move rows from
// the many that cannot, such as a progress report. The category counts of
// the tasks it remembers follow each change, so no change counts the list.
class TaskRowStates
{
public:
    TaskRowStates();

    // True when a task of the model rows first..last differs from what was
    // seen of it last, or was never seen; remembers what it sees now.
    bool changed(const XTaskModel* model, int first, int last);
    // Remembers the rows as they are now, as the filter and the sort have
    // just seen them.
    void record(const XTaskModel* model, int first, int last);
    // The rows are about to go.
    void forget(const XTaskModel* model, int first, int last);
    // As XTaskModel::categoryCounts, over the tasks remembered.
    const QVector<int>& categoryCounts() const { return m_counts; }

private:
    struct Seen
    {
        quint64 state;
        int slot; // its entry in the counts, -1 for none
    };
    // True when the task's state differs from what was seen.
    bool see(const XTask* task);
    void count(int slot, int delta);

    QHash<const XTask*, Seen> m_seen;
    QVector<int> m_counts;
};
