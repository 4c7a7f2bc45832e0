#pragma once

#include <QHash>

class XTask;
class XTaskModel;

// Remembers, per task, what the category filter and the status sort read
// (status, result, visibility), to tell a change that can move rows from
// the many that cannot, such as a progress report.
class TaskRowStates
{
public:
    // True when a task of the model rows first..last differs from what was
    // seen of it last, or was never seen; remembers what it sees now.
    bool changed(const XTaskModel* model, int first, int last);
    // Remembers the rows as they are now, as the filter and the sort have
    // just seen them.
    void record(const XTaskModel* model, int first, int last);
    // The rows are about to go.
    void forget(const XTaskModel* model, int first, int last);

private:
    QHash<const XTask*, quint64> m_seen;
};
