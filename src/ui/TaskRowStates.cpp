/*
 * Packs each task's state into one number and compares it with the remembered one. Only a
 * difference asks for the category slot again and moves the task between counts.
 */
#include "TaskRowStates.h"

#include "XTask.h"
#include "XTaskModel.h"

namespace {
quint64 stateOf(const XTask* task)
{
    // Result fills the low 32 bits, status starts at bit 32, visibility at bit 40. Without quint32
    // a negative result would set the upper bits too.
    return quint64(quint32(task->result())) | quint64(task->status()) << 32 | quint64(task->isVisible()) << 40;
}
}

TaskRowStates::TaskRowStates()
    : m_counts(XTaskModel::CategorySlotCount, 0)
{
}

void TaskRowStates::count(int slot, int delta)
{
    if (slot >= 0)
        m_counts[slot] += delta;
}

bool TaskRowStates::see(const XTask* task)
{
    const quint64 now = stateOf(task);
    auto it = m_seen.find(task);
    if (it != m_seen.end() && it->state == now)
        return false;
    const int slot = XTaskModel::categorySlot(task);
    if (it == m_seen.end()) {
        m_seen.insert(task, Seen{now, slot});
    } else {
        // Leave the old slot before it is overwritten.
        count(it->slot, -1);
        *it = Seen{now, slot};
    }
    count(slot, +1);
    return true;
}

bool TaskRowStates::changed(const XTaskModel* model, int first, int last)
{
    bool any = false;
    for (int row = first; row <= last; ++row) {
        // No early exit: every row must be remembered, even after a difference is found.
        if (const XTask* task = model->taskAt(row))
            any |= see(task);
    }
    return any;
}

void TaskRowStates::record(const XTaskModel* model, int first, int last)
{
    changed(model, first, last);
}

void TaskRowStates::forget(const XTaskModel* model, int first, int last)
{
    for (int row = first; row <= last; ++row) {
        const auto it = m_seen.constFind(model->taskAt(row));
        if (it == m_seen.constEnd())
            continue;
        count(it->slot, -1);
        m_seen.erase(it);
    }
}
