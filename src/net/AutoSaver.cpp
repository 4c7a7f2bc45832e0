/*
 * Gathers bursts of changes into single calls of the parent's save(). Each change restarts the
 * timer, until the first unsaved one is older than the maximum wait; the next change then saves at
 * once. Both ways end in saveIfPending, which does nothing unless the timer is running.
 */
#include "AutoSaver.h"

#include <QMetaObject>
#include <QTimerEvent>
#include <QtDebug>

AutoSaver::AutoSaver(QObject* parent)
    : QObject(parent)
{
}

AutoSaver::~AutoSaver()
{
    if (m_timer.isActive()) {
        qWarning() << "AutoSaver: still active when destroyed, changes not saved.";
        m_timer.stop();
    }
}

void AutoSaver::setDelays(int delayMs, int maxWaitMs)
{
    m_delayMs = delayMs;
    m_maxWaitMs = maxWaitMs;
}

void AutoSaver::changeOccurred()
{
    if (!m_firstChange.isValid())
        m_firstChange.start();
    if (m_firstChange.elapsed() <= m_maxWaitMs)
        m_timer.start(m_delayMs, this);
    else
        saveIfPending();
}

void AutoSaver::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == m_timer.timerId())
        saveIfPending();
    else
        QObject::timerEvent(event);
}

void AutoSaver::saveIfPending()
{
    if (!m_timer.isActive())
        return;
    // Both are reset before save() runs, so a change reported during the save starts a new wait.
    m_timer.stop();
    m_firstChange.invalidate();
    if (!QMetaObject::invokeMethod(parent(), "save", Qt::DirectConnection))
        qWarning() << "AutoSaver: error invoking slot save() on parent";
}
