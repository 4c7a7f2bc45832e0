#include "TaskRowStates.h"

#include "XTask.h"
#include "XTaskModel.h"

namespace {
quint64 stateOf(const XTask* task)
{
    return quint64(quint32(task->result())) | quint64(task->status()) << 32 | quint64(task->isVisible()) << 40;
}
}

bool TaskRowStates::changed(const XTaskModel* model, int first, int last)
{
    bool any = false;
    for (int row = first; row <= last; ++row) {
        const XTask* task = model->taskAt(row);
        if (!task)
            continue;
        const quint64 now = stateOf(task);
        auto it = m_seen.find(task);
        if (it == m_seen.end()) {
            m_seen.insert(task, now);
            any = true;
        } else if (it.value() != now) {
            it.value() = now;
            any = true;
        }
    }
    return any;
}

void TaskRowStates::record(const XTaskModel* model, int first, int last)
{
    for (int row = first; row <= last; ++row) {
        if (const XTask* task = model->taskAt(row))
            m_seen.insert(task, stateOf(task));
    }
}

void TaskRowStates::forget(const XTaskModel* model, int first, int last)
{
    for (int row = first; row <= last; ++row)
        m_seen.remove(model->taskAt(row));
}
