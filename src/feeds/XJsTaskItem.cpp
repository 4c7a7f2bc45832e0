/*
 * Each answer comes from a fresh lookup in the task store, so nothing is cached here and a reply
 * holds only for the moment of the call.
 */
#include "XJsTaskItem.h"

#include "XTask.h"
#include "XTaskStore.h"

XJsTaskItem::XJsTaskItem(QObject* parent)
    : QObject(parent)
{
}

QString XJsTaskItem::sourceUrl(const QString& id)
{
    const XTask* task = XTaskStore::instance()->findTask(id);
    return task ? task->url() : QString();
}

int XJsTaskItem::getStatusNum(const QString& id)
{
    XTaskStore* store = XTaskStore::instance();
    const XTask* task = store->findTask(id);
    // The page lists downloads; once one turned into its conversion, the
    // conversion is what the user waits for.
    if (task && task->taskType() == 0 && task->result() > 0 && !task->associateId().isEmpty())
        task = store->findTask(task->associateId());
    if (!task)
        return NoTask;
    // The result outranks the status: any non-zero result decides the answer here, so the switch
    // is reached only while the result is still 0.
    if (task->result() > 0)
        return Finished;
    if (task->result() < 0)
        return Failed;
    switch (task->status()) {
    case XTask::STATUS_WAITING:
        return Waiting;
    case XTask::STATUS_CAPTURING:
    case XTask::STATUS_DOWNLOADING:
        return Downloading;
    case XTask::STATUS_CONVERTING:
        return Converting;
    case XTask::STATUS_PAUSED:
        return Paused;
    default:
        return Stopped;
    }
}
