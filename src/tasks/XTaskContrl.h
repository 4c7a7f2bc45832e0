#pragma once

#include "XPref_Task.h"
#include "XTask.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QVariant>

class XDownloadTask;
class XTaskModel;

// What the status line shows of the running work.
struct TaskStatistics
{
    int downloadSpeed = 0;   // bytes per millisecond, summed over the downloads
    int averageProgress = 0; // mean progress of the tasks that are not stopped
    int downloadingNum = 0;
    int convertingNum = 0;
    int pausedNum = 0;
    int waitingNum = 0;
};

// Decides when tasks run: one run limit per kind, a FIFO of waiting tasks
// per kind, the global download speed limit shared among the downloads
// that receive their stream, the hand-over of a finished download to its conversion, and
// the notice that no task runs any more. It reaches the task list only
// through the task model.
class XTaskContrl : public QObject
{
    Q_OBJECT
public:
    static XTaskContrl* instance();
    ~XTaskContrl() override;

    void setModel(XTaskModel* model);
    XTaskModel* model() const;

    int startTask(XTask* task, bool restart = false);
    int stopTask(XTask* task);
    int pauseTask(XTask* task);
    void pauseAllTasks();
    int startAllTasks();
    void stopAllTasks();
    void clearWaitTasks();
    TaskStatistics getStatistics() const;

    int downloadingNum() const { return m_downloadingNum; }
    int convertingNum() const { return m_convertingNum; }
    QList<XTask*> downloadWaitList() const { return m_downloadWaitList; }
    QList<XTask*> convertWaitList() const { return m_convertWaitList; }

    // Tests: forget counts, wait lists and model, and read the limits again.
    void resetForTesting();

signals:
    // No task runs any more and the last one ended with a result.
    void tasksFinished();
    // No task runs any more and the last one was stopped.
    void tasksTerminated();

public slots:
    void taskStatusChanged(XTask* task, XTask::TASK_STATUS old, XTask::TASK_STATUS now);
    void defaultPrefChanged(XPref_Task::DATA_CHANGED change, const QVariant& value);
    void startConvertTask(XTask* download);
    void delAssociateConvertTask(XTask* download);
    void reStartConvertTask(XTask* conversion);
    void reStartDownloadTask(XTask* download);
    void delTempDownloadFile(XTask* conversion);
    void setDownloadSpeed();

private:
    XTaskContrl();

    void handleStatusChange(XTask* task, XTask::TASK_STATUS old, XTask::TASK_STATUS now);
    bool isRunningNumFull(XTask* task);
    void addWaitTask(XTask* task);
    void delWaitTask(XTask* task);
    bool startWaitTask(int type);
    // Starts the task, or queues it when its kind is full.
    int startOrQueue(XTask* task);
    // Starts waiting tasks of a kind while the limit leaves room.
    void watch(XTask* task);
    void unwatch(XTask* task);
    // A linked pair runs again from its download: the download shows, with
    // the conversion's profile, folder and title.
    void bringBackDownload(XTask* download, XTask* conversion);
    // Whether some task still waits or is paused: work is left.
    bool hasHeldWork() const;
    // Keeps the downloads that receive their stream, and their shares of
    // the limit, in step with a download's new status.
    void noteReceiving(XTask* task, XTask::TASK_STATUS now);

    int m_maxDownloadNum = 0;
    int m_maxConvertNum = 0;
    int m_downloadingNum = 0;
    int m_convertingNum = 0;
    int m_globalSpeed = -1;
    QList<XTask*> m_downloadWaitList;
    QList<XTask*> m_convertWaitList;
    // Only these share the limit: a download still finding its stream
    // takes nothing off the network. Kept here so a change costs the
    // running downloads, not the whole list.
    QList<QPointer<XDownloadTask>> m_receiving;
    QPointer<XTaskModel> m_model;
    int m_depth = 0; // nesting of taskStatusChanged
};
