#include "TaskListAutoSave.h"

#include <QCoreApplication>

namespace {
int g_quietMs = 3000;
int g_maxMs = 15000;
}

TaskListAutoSave::TaskListAutoSave(std::function<void()> save, QObject* parent)
    : QObject(parent)
    , m_save(std::move(save))
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &TaskListAutoSave::saveIfPending);
    // Changes of the last seconds before a normal exit are not lost.
    if (QCoreApplication::instance())
        connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, &TaskListAutoSave::saveIfPending);
}

TaskListAutoSave::~TaskListAutoSave() = default;

void TaskListAutoSave::changeOccurred()
{
    if (!m_firstChange.isValid())
        m_firstChange.start();
    const qint64 waited = m_firstChange.elapsed();
    if (waited >= g_maxMs) {
        m_timer.start(0);
        return;
    }
    m_timer.start(int(qMin<qint64>(g_quietMs, g_maxMs - waited)));
}

bool TaskListAutoSave::saveIfPending()
{
    if (!isPending())
        return false;
    clearPending();
    if (m_save)
        m_save();
    return true;
}

void TaskListAutoSave::clearPending()
{
    m_timer.stop();
    m_firstChange.invalidate();
}

void TaskListAutoSave::setDelays(int quietMs, int maxMs)
{
    g_quietMs = qMax(0, quietMs);
    g_maxMs = qMax(g_quietMs, maxMs);
}

int TaskListAutoSave::quietDelay() { return g_quietMs; }
int TaskListAutoSave::maxDelay() { return g_maxMs; }
