/*
 * Decides when tasks run: it starts a task or queues it, chains a finished download to its
 * conversion, and shares the global speed limit among the downloads that are receiving. Most of
 * this is driven by status signals: startOrQueue watches a task and then either starts it or sets
 * it waiting, and the change comes back through taskStatusChanged, which keeps the wait lists and
 * the running counts. When a watched task stops, the handler gives back its slot, starts the
 * linked conversion if one is wanted and takes the next waiting task. A task must therefore be
 * watched before its status changes, or the counts drift.
 */
#include "XTaskContrl.h"
#include "TaskLog.h"

#include "OxSingletons.h"
#include "XDownloadTask.h"
#include "XPref_General.h"
#include "XTaskModel.h"

#include <QDebug>
#include <QFile>

XTaskContrl* XTaskContrl::instance()
{
    static XTaskContrl* contrl = nullptr;
    if (!contrl) {
        contrl = new XTaskContrl;
        // The callback clears the static pointer along with the delete, so a later instance()
        // builds a new controller instead of returning a dead one.
        OxSingletons::add(contrl, [] {
            delete contrl;
            contrl = nullptr;
        });
    }
    return contrl;
}

XTaskContrl::XTaskContrl()
{
    XPref_Task* pref = XPref_Task::instance();
    // These copies are what defaultPrefChanged compares a new limit with; isRunningNumFull reads
    // the limits afresh before each decision.
    m_maxDownloadNum = pref->maxDownloadNum();
    m_maxConvertNum = pref->maxConvertNum();
    m_globalSpeed = pref->globalSpeed();
    connect(pref, &XPref_Task::dataChanged, this, &XTaskContrl::defaultPrefChanged);
}

XTaskContrl::~XTaskContrl() = default;

// Forgets queues, counts and model without stopping or unwatching a task. The model is cleared
// directly because setModel ignores null.
void XTaskContrl::resetForTesting()
{
    XPref_Task* pref = XPref_Task::instance();
    m_maxDownloadNum = pref->maxDownloadNum();
    m_maxConvertNum = pref->maxConvertNum();
    m_globalSpeed = pref->globalSpeed();
    m_downloadingNum = 0;
    m_convertingNum = 0;
    m_downloadWaitList.clear();
    m_convertWaitList.clear();
    m_receiving.clear();
    m_model = nullptr;
    m_depth = 0;
}

XTaskModel* XTaskContrl::model() const { return m_model; }

void XTaskContrl::setModel(XTaskModel* model)
{
    if (model)
        m_model = model;
}

void XTaskContrl::watch(XTask* task)
{
    // Disconnecting first keeps a single connection per task, however often it is started. Two
    // connections would count every status change twice.
    unwatch(task);
    connect(task, &XTask::statusChanged, this, &XTaskContrl::taskStatusChanged);
}

void XTaskContrl::unwatch(XTask* task)
{
    disconnect(task, &XTask::statusChanged, this, &XTaskContrl::taskStatusChanged);
}

int XTaskContrl::startOrQueue(XTask* task)
{
    // Watching comes first because setStatus emits at once, and it is the handler of that signal
    // that puts the task in its wait list. The result is cleared before the status so that
    // listeners see a waiting task without its old result.
    watch(task);
    if (isRunningNumFull(task)) {
        task->setResult(0);
        task->setStatus(XTask::STATUS_WAITING);
        return 0;
    }
    return task->start();
}

int XTaskContrl::startTask(XTask* task, bool restart)
{
    if (!task)
        return -1;
    // A result of 1 or more is a finished run and needs restart to run again; 0 and negative
    // results may simply start.
    if (task->result() >= 1 && !restart)
        return -1;
    unwatch(task);
    if (restart) {
        // A conversion still reading the download's file (running, paused
        // or queued) stops first: the file goes next.
        if (task->taskType() == 0 && !task->associateId().isEmpty() && m_model) {
            XTask* conversion = m_model->findTask(task->associateId());
            if (conversion && conversion->status() != XTask::STATUS_STOPPED) {
                // Taken off the wait list here, the conversion cannot be started from the queue
                // even if its stop is not being watched.
                delWaitTask(conversion);
                stopTask(conversion);
            }
        }
        // A running task keeps the file it is writing.
        if (!task->isWritingFile())
            task->deleteFiles();
        // A link to a task that is no longer in the list (a damaged task
        // file, say) is dropped: the task then runs again on its own.
        if (!task->associateId().isEmpty() && m_model && !m_model->findTask(task->associateId()))
            task->setAssociateId(QString());
        // Linked tasks restart as a pair: whichever of the two is restarted, the download runs
        // first and its end starts the conversion.
        if (!task->associateId().isEmpty()) {
            if (task->taskType() == 1) {
                reStartConvertTask(task);
                return 0;
            }
            if (task->taskType() == 0) {
                reStartDownloadTask(task);
                return 0;
            }
        }
    }
    return startOrQueue(task);
}

int XTaskContrl::stopTask(XTask* task)
{
    if (!task)
        return -1;
    // The stop comes before unwatch so that the status change it makes still reaches the handler
    // and gives back the slot.
    const int result = task->stop();
    unwatch(task);
    return result;
}

int XTaskContrl::pauseTask(XTask* task)
{
    if (!task)
        return -1;
    return task->pause();
}

void XTaskContrl::pauseAllTasks()
{
    if (!m_model)
        return;
    for (int row = 0; XTask* task = m_model->taskAt(row); ++row)
        task->pause();
}

int XTaskContrl::startAllTasks()
{
    if (!m_model)
        return 0;
    for (int row = 0; XTask* task = m_model->taskAt(row); ++row) {
        // A task removed through its linked task is only kept until the
        // next save; it never runs again.
        if (task->isRemoved())
            continue;
        // Failed tasks run again along with those never started: a result of -993 passes, a result
        // of 1 does not. Waiting and running tasks are left alone.
        const XTask::TASK_STATUS status = task->status();
        if ((status == XTask::STATUS_STOPPED || status == XTask::STATUS_PAUSED) && task->result() < 1)
            startOrQueue(task);
    }
    return 0;
}

void XTaskContrl::stopAllTasks()
{
    // The queue is emptied first; otherwise each stop below would free a slot and the handler
    // would start the next waiting task.
    clearWaitTasks();
    if (!m_model)
        return;
    for (int row = 0; XTask* task = m_model->taskAt(row); ++row) {
        task->stop();
        unwatch(task);
    }
}

void XTaskContrl::clearWaitTasks()
{
    // The loop works on copies and the members are cleared beforehand, because stopping a waiting
    // task leads back to delWaitTask, which changes those lists.
    const QList<XTask*> downloads = m_downloadWaitList;
    const QList<XTask*> converts = m_convertWaitList;
    m_downloadWaitList.clear();
    m_convertWaitList.clear();
    for (XTask* task : downloads + converts) {
        task->stop();
        unwatch(task);
    }
}

TaskStatistics XTaskContrl::getStatistics() const
{
    TaskStatistics stats;
    stats.downloadingNum = m_downloadingNum;
    stats.convertingNum = m_convertingNum;
    if (!m_model)
        return stats;
    qint64 progressSum = 0;
    int active = 0;
    for (int row = 0; XTask* task = m_model->taskAt(row); ++row) {
        const XTask::TASK_STATUS status = task->status();
        if (status == XTask::STATUS_WAITING)
            ++stats.waitingNum;
        else if (status == XTask::STATUS_PAUSED)
            ++stats.pausedNum;
        // A download of unknown size (progress -1) has no share to add.
        if (status != XTask::STATUS_STOPPED && task->progress() >= 0) {
            // Waiting and paused tasks count as well: 30 running, 0 waiting and 45 paused average
            // 75 / 3 = 25.
            progressSum += task->progress();
            ++active;
        }
        if (task->taskType() == 0)
            stats.downloadSpeed += task->speed();
    }
    stats.averageProgress = active > 0 ? int(progressSum / active) : 0;
    return stats;
}

bool XTaskContrl::isRunningNumFull(XTask* task)
{
    // Limits apply to stopped tasks alone. A task taken from the queue still has the waiting
    // status, so it passes here and starts instead of being queued again.
    if (task->status() != XTask::STATUS_STOPPED)
        return false;
    if (task->taskType() == 0) {
        m_maxDownloadNum = XPref_Task::instance()->maxDownloadNum();
        return m_downloadingNum >= m_maxDownloadNum;
    }
    if (task->taskType() == 1) {
        m_maxConvertNum = XPref_Task::instance()->maxConvertNum();
        qCDebug(lcTasks) << "m_convertingNum=" << m_convertingNum;
        return m_convertingNum >= m_maxConvertNum;
    }
    return false;
}

void XTaskContrl::addWaitTask(XTask* task)
{
    if (task->taskType() == 0)
        m_downloadWaitList.append(task);
    else if (task->taskType() == 1)
        m_convertWaitList.append(task);
}

void XTaskContrl::delWaitTask(XTask* task)
{
    if (task->taskType() == 0)
        m_downloadWaitList.removeOne(task);
    else if (task->taskType() == 1)
        m_convertWaitList.removeOne(task);
}

// Starts the longest waiting task of a kind. True means one was taken from the queue, not that its
// start succeeded.
bool XTaskContrl::startWaitTask(int type)
{
    QList<XTask*>& list = type == 0 ? m_downloadWaitList : m_convertWaitList;
    if (list.isEmpty())
        return false;
    // It leaves the list before it starts, so a start that ends at once and re-enters the handler
    // finds the next task at the front.
    XTask* front = list.takeFirst();
    startTask(front, false);
    return true;
}

bool XTaskContrl::hasHeldWork() const
{
    // Paused tasks are in neither wait list, so the model has to be searched too.
    if (!m_downloadWaitList.isEmpty() || !m_convertWaitList.isEmpty())
        return true;
    if (!m_model)
        return false;
    for (int row = 0; XTask* task = m_model->taskAt(row); ++row) {
        if (task->status() == XTask::STATUS_PAUSED || task->status() == XTask::STATUS_WAITING)
            return true;
    }
    return false;
}

void XTaskContrl::taskStatusChanged(XTask* task, XTask::TASK_STATUS old, XTask::TASK_STATUS now)
{
    if (!task)
        return;
    // Starts below may end at once and come back here; only the outermost
    // call tells the panel that all work has ended, so it hears it once.
    ++m_depth;
    handleStatusChange(task, old, now);
    --m_depth;
}

void XTaskContrl::handleStatusChange(XTask* task, XTask::TASK_STATUS old, XTask::TASK_STATUS now)
{
    const int type = task->taskType();
    if (type == 0)
        noteReceiving(task, now);
    if (now == XTask::STATUS_WAITING) {
        addWaitTask(task);
        return;
    }
    if (old == XTask::STATUS_WAITING)
        delWaitTask(task);

    switch (now) {
    // A download takes its slot when capturing begins. The later change to downloading falls to
    // the default branch, so it is not counted twice.
    case XTask::STATUS_CAPTURING:
        ++m_downloadingNum;
        return;
    case XTask::STATUS_CONVERTING:
        ++m_convertingNum;
        return;
    // Pausing gives the slot back, and a resumed conversion takes one again when it reports
    // converting.
    case XTask::STATUS_PAUSED:
        if (type == 0)
            m_downloadingNum = qMax(0, m_downloadingNum - 1);
        else if (type == 1)
            m_convertingNum = qMax(0, m_convertingNum - 1);
        return;
    case XTask::STATUS_STOPPED:
        break;
    default:
        return;
    }

    // Releases what an ended run still holds (a download's replies).
    task->stop();
    // Waiting and paused tasks hold no slot, so stopping them must not lower the count again.
    if (old != XTask::STATUS_WAITING && old != XTask::STATUS_PAUSED) {
        if (type == 0) {
            m_downloadingNum = qMax(0, m_downloadingNum - 1);
            if (task->result() > 0) {
                if (!task->profileId().isEmpty())
                    startConvertTask(task);
                else
                    delAssociateConvertTask(task);
            }
        } else if (type == 1) {
            m_convertingNum = qMax(0, m_convertingNum - 1);
            if (task->result() > 0 && !task->associateId().isEmpty())
                delTempDownloadFile(task);
        }
    }
    // A task stopped while it waited freed no slot, so no other task takes its place.
    if (old != XTask::STATUS_WAITING)
        startWaitTask(type);

    // A conversion or waiting task started above has already been counted by now, so a download
    // that led to a conversion does not announce the end of all work.
    if (m_depth > 1 || m_downloadingNum > 0 || m_convertingNum > 0)
        return;
    // Any non-zero result counts as ended work, failures included. A result of 0 leads to
    // tasksTerminated, whether or not other tasks are held.
    if (task->result() != 0) {
        // A finish action (shut down, say) must not run while a task still
        // waits or is paused.
        if (!hasHeldWork())
            emit tasksFinished();
    } else {
        emit tasksTerminated();
    }
}

void XTaskContrl::defaultPrefChanged(XPref_Task::DATA_CHANGED change, const QVariant& value)
{
    switch (change) {
    case XPref_Task::MaxDownloadNumChanged: {
        const int n = value.toInt();
        // A raised limit starts one waiting task; the others follow as
        // running ones end.
        if (n < 0 || n > m_maxDownloadNum)
            startWaitTask(0);
        // Stored after the comparison, which needs the old limit. A lowered limit stops no running
        // task.
        m_maxDownloadNum = n;
        break;
    }
    case XPref_Task::MaxConvertNumChanged: {
        const int n = value.toInt();
        // A raised limit starts one waiting task; the others follow as
        // running ones end.
        if (n < 0 || n > m_maxConvertNum)
            startWaitTask(1);
        m_maxConvertNum = n;
        break;
    }
    case XPref_Task::GlobalSpeedChanged:
        m_globalSpeed = value.toInt();
        setDownloadSpeed();
        break;
    default:
        break;
    }
}

// Hands a finished download to its conversion and shows the conversion in its place. The link is
// kept on both tasks, so either one can find the other for a restart or a cleanup.
void XTaskContrl::startConvertTask(XTask* download)
{
    if (!download || download->profileId().isEmpty() || !m_model)
        return;
    XTask* conversion = download->associateId().isEmpty() ? nullptr : m_model->findTask(download->associateId());
    if (conversion) {
        // A download run again may have written a file of another name.
        conversion->retargetUrl(download->fileName());
    } else {
        // No conversion yet, or the linked one is no longer in the list: a
        // new one is made, so the file is still converted.
        conversion = m_model->addTask(download->fileName(), 1);
        if (!conversion)
            return;
        download->setAssociateId(conversion->id());
        conversion->setAssociateId(download->id());
    }
    // A conversion that ran before still carries its old result, which has to go before the new
    // run.
    conversion->setResult(0);
    conversion->setVisible(true);
    download->setVisible(false);
    conversion->setProfileId(download->profileId());
    conversion->setSavePath(download->savePath());
    conversion->setTitle(download->title());
    startOrQueue(conversion);
}

// The reverse of the hand-over in startConvertTask: the download becomes the visible task and
// takes over the conversion's profile, folder and title. Its result returns to 0, without which
// startTask would refuse it as finished.
void XTaskContrl::bringBackDownload(XTask* download, XTask* conversion)
{
    download->setResult(0);
    download->setVisible(true);
    conversion->setVisible(false);
    download->setProfileId(conversion->profileId());
    download->setSavePath(conversion->savePath());
    download->setTitle(conversion->title());
}

void XTaskContrl::reStartConvertTask(XTask* conversion)
{
    if (!conversion || conversion->associateId().isEmpty() || !m_model)
        return;
    XTask* download = m_model->findTask(conversion->associateId());
    if (!download)
        return;
    // The files go before the title and folder are copied, since those setters move an existing
    // output file to the new name.
    if (!download->isWritingFile())
        download->deleteFiles();
    bringBackDownload(download, conversion);
    // Passing restart as true would lead on into reStartDownloadTask; the preparation is already
    // done, so a plain start is enough.
    startTask(download, false);
}

void XTaskContrl::reStartDownloadTask(XTask* download)
{
    if (!download || download->associateId().isEmpty() || !m_model)
        return;
    XTask* conversion = m_model->findTask(download->associateId());
    if (!conversion)
        return;
    // The download's own files were handled in startTask; this removes the output of the earlier
    // conversion.
    if (!conversion->isWritingFile())
        conversion->deleteFiles();
    bringBackDownload(download, conversion);
    if (download->result() < 1)
        startOrQueue(download);
}

void XTaskContrl::delAssociateConvertTask(XTask* download)
{
    if (!download || download->associateId().isEmpty())
        return;
    // The id is copied because the link is cleared next. Both sides are unlinked before
    // removeTask, so the removal finds no link back to the download.
    const QString conversionId = download->associateId();
    download->setAssociateId(QString());
    if (!m_model)
        return;
    if (XTask* conversion = m_model->findTask(conversionId)) {
        conversion->setAssociateId(QString());
        m_model->removeTask(conversion);
    }
}

void XTaskContrl::delTempDownloadFile(XTask* conversion)
{
    if (!conversion || !XPref_General::instance()->autoDelTemp())
        return;
    // Only the working file of the linked download: a task file that links
    // a conversion of the user's own file never gets it deleted.
    const XTask* download = m_model ? m_model->findTask(conversion->associateId()) : nullptr;
    // The paths must match exactly: a download renamed after the conversion was given its source
    // keeps its file.
    if (!download || download->taskType() != 0 || download->fileName() != conversion->url())
        return;
    QFile::remove(conversion->url());
}

void XTaskContrl::noteReceiving(XTask* task, XTask::TASK_STATUS now)
{
    auto* download = qobject_cast<XDownloadTask*>(task);
    if (!download)
        return;
    const int at = m_receiving.indexOf(download);
    const bool receiving = now == XTask::STATUS_DOWNLOADING;
    // Both sides agree when the download is already listed and receiving, or neither; shares are
    // worked out again just when the list changes.
    if (receiving == (at >= 0))
        return;
    if (receiving)
        m_receiving.append(download);
    else
        m_receiving.removeAt(at);
    setDownloadSpeed();
}

void XTaskContrl::setDownloadSpeed()
{
    // Null entries go first so that they neither take a share nor get called below.
    m_receiving.removeAll(nullptr);
    if (m_receiving.isEmpty())
        return;
    // Whole division may leave a little unused: 1000 KB/s over 3 downloads gives 333 each.
    int share = m_globalSpeed / m_receiving.size();
    // A share of 0 would mean unlimited. A limit of 2 KB/s over 3 downloads divides to 0 and is
    // raised to 1 each, slightly above the limit in total.
    if (m_globalSpeed > 0 && share == 0)
        share = 1;
    for (XDownloadTask* download : qAsConst(m_receiving))
        download->setSpeedLimit(share);
}
