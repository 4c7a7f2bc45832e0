/*
 * Ties a save function to an AutoSaver, which is told of changes and asked whether a save is
 * pending. Application exit triggers a save of what is still waiting.
 */
#include "TaskListAutoSave.h"

#include "AutoSaver.h"

#include <QCoreApplication>

namespace {
int g_quietMs = TaskListAutoSave::DefaultQuietMs;
int g_maxMs = TaskListAutoSave::DefaultMaxWaitMs;
}

TaskListAutoSave::TaskListAutoSave(std::function<void()> save, QObject* parent)
    : QObject(parent)
    , m_save(std::move(save))
    , m_saver(new AutoSaver(this))
{
    // Delays are read once here, so setDelays() affects only objects made after it.
    m_saver->setDelays(g_quietMs, g_maxMs);
    // Changes of the last seconds before a normal exit are not lost.
    if (QCoreApplication::instance())
        connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, &TaskListAutoSave::saveIfPending);
}

TaskListAutoSave::~TaskListAutoSave() = default;

void TaskListAutoSave::changeOccurred() { m_saver->changeOccurred(); }

bool TaskListAutoSave::saveIfPending()
{
    if (!isPending())
        return false;
    m_saver->saveIfPending();
    return true;
}

bool TaskListAutoSave::isPending() const { return m_saver->isPending(); }

void TaskListAutoSave::save()
{
    if (m_save)
        m_save();
}

void TaskListAutoSave::setDelays(int quietMs, int maxMs)
{
    // Keeps 0 <= quiet <= max: 500 and 100 become 500 and 500.
    g_quietMs = qMax(0, quietMs);
    g_maxMs = qMax(g_quietMs, maxMs);
}
