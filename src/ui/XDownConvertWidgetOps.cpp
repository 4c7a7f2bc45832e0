// What the panel does to the tasks the user picked, what it reports as
// possible, and what it does once every task has ended.
#include "XDownConvertWidget.h"
#include "ui_XDownConvertWidget.h"

#include "EditionFlags.h"
#include "OxMessageBox.h"
#include "OxPower.h"
#include "OxPref.h"
#include "SharedHelpers.h"
#include "TaskIntake.h"
#include "XFilterProxyModel.h"
#include "XMediaInfo.h"
#include "XPrefUiState.h"
#include "XPref_General.h"
#include "XRenameDialog.h"
#include "XTask.h"
#include "XTaskContrl.h"
#include "XTaskModel.h"
#include "XTaskStore.h"
#include "XUrlCapture.h"

#include <algorithm>

#include <QAction>
#include <QDesktopServices>
#include <QFileInfo>
#include <QKeyEvent>
#include <QPointer>
#include <QTableView>
#include <QTimer>
#include <QUrl>

namespace {

// fromUserInput() adds a scheme where the address has none and turns an absolute local path into a
// file URL, so a conversion's source path can be opened too.
QUrl addressUrl(const QString& address)
{
    const QUrl url = QUrl::fromUserInput(address);
    return url;
}

// Says nothing about success: a stopped task may have finished, failed or been broken off, and
// result() tells these apart.
bool isEnded(const XTask* task) { return task->status() == XTask::STATUS_STOPPED; }
bool isPaused(const XTask* task) { return task->status() == XTask::STATUS_PAUSED; }
bool isConverting(const XTask* task) { return task->status() == XTask::STATUS_CONVERTING; }
// Only a result above zero means finished; zero and negative values both count as unfinished.
bool isFinished(const XTask* task) { return task->result() > 0; }

// The power action chosen in the finish menu; -1 for none.
int finishPowerAction(const QString& option)
{
    // The option is compared as text with these exact names, so a renamed menu action must be
    // changed here as well or it falls through to -1.
    if (option == QLatin1String("actionFinishQuit"))
        return OxPowerState::Quit;
    if (option == QLatin1String("actionFinishShutdown"))
        return OxPowerState::Shutdown;
    if (option == QLatin1String("actionFinishSleep"))
        return OxPowerState::Sleep;
    if (option == QLatin1String("actionFinishStandby"))
        return OxPowerState::Standby;
    return -1;
}

// False for an empty list, so the can...() methods built on it report nothing as possible when no
// task is listed or selected.
template <typename Pred>
bool anyOf(const QList<XTask*>& tasks, Pred pred)
{
    return std::any_of(tasks.cbegin(), tasks.cend(), pred);
}
}

// Walks the proxy's rows, so tasks hidden by the current filter are left out and the order is the
// one on screen.
QList<XTask*> XDownConvertWidget::listedTasks() const
{
    QList<XTask*> tasks;
    for (int row = 0; row < m_proxy->rowCount(); ++row) {
        if (XTask* task = m_proxy->taskAt(row))
            tasks.append(task);
    }
    return tasks;
}

// Gives one index per fully selected row. The rows are proxy rows and must go through
// m_proxy->taskAt(), not straight to the model.
QModelIndexList XDownConvertWidget::selectedRows() const
{
    return ui->tableView->selectionModel()->selectedRows();
}

// Returns a copy of the selection as task pointers, so callers can loop over it while their
// changes sort or filter the rows anew.
QList<XTask*> XDownConvertWidget::selectedTasks() const
{
    QList<XTask*> tasks;
    for (const QModelIndex& index : selectedRows()) {
        if (XTask* task = m_proxy->taskAt(index.row()))
            tasks.append(task);
    }
    return tasks;
}

// Null unless exactly one row is selected; callers must check for it.
XTask* XDownConvertWidget::singleSelectedTask() const
{
    const QModelIndexList rows = selectedRows();
    return rows.size() == 1 ? m_proxy->taskAt(rows.first().row()) : nullptr;
}

// Holds one entry per task, in selection order and with repeats, so a caller can tell whether the
// selected tasks share a path.
QStringList XDownConvertWidget::selectedSavePaths() const
{
    QStringList paths;
    for (XTask* task : selectedTasks())
        paths << task->savePath();
    return paths;
}

QStringList XDownConvertWidget::selectedProfileIds() const
{
    QStringList ids;
    for (XTask* task : selectedTasks())
        ids << task->profileId();
    return ids;
}

void XDownConvertWidget::setSelectedSavePath(const QString& path)
{
    for (XTask* task : selectedTasks())
        task->setSavePath(path);
}

// Conversions and downloads treat an empty id differently: a conversion keeps the profile it has,
// while a download loses its profile and its temporary path with it.
void XDownConvertWidget::setSelectedProfileId(const QString& id)
{
    for (XTask* task : selectedTasks()) {
        if (task->taskType() == 1) {
            if (!id.isEmpty())
                task->setProfileId(id);
            continue;
        }
        // A download without a profile keeps its file where it is saved.
        task->setProfileId(id);
        task->setTempSavePath(id.isEmpty() ? QString() : XPref_General::instance()->tempPath());
    }
}

// Finished tasks do not count here, though canStartSelected() lets them through, because start()
// can ask about running them again.
bool XDownConvertWidget::canStartAll() const
{
    return anyOf(listedTasks(), [](XTask* t) { return t->result() < 1 && (isEnded(t) || isPaused(t)); });
}

// Looks for the converting status alone; the task's type plays no part.
bool XDownConvertWidget::canPauseAll() const { return anyOf(listedTasks(), isConverting); }
bool XDownConvertWidget::canStopAll() const
{
    return anyOf(listedTasks(), [](XTask* t) { return !isEnded(t); });
}
bool XDownConvertWidget::hasTasks() const { return m_proxy->rowCount() > 0; }
// Asks for both finished categories at once through the mask. The count comes from the model, so
// it does not depend on the filter in use.
bool XDownConvertWidget::canClearFinished() const
{
    return m_proxy->countOfCategory(TaskCategoryDownloaded | TaskCategoryConverted) > 0;
}
int XDownConvertWidget::selectedCount() const { return ui->tableView->selectionModel()->selectedIndexes().size(); }

bool XDownConvertWidget::canStartSelected() const
{
    return anyOf(selectedTasks(), [](XTask* t) { return isEnded(t) || isPaused(t); });
}
bool XDownConvertWidget::canPauseSelected() const { return anyOf(selectedTasks(), isConverting); }
bool XDownConvertWidget::canStopSelected() const
{
    return anyOf(selectedTasks(), [](XTask* t) { return !isEnded(t); });
}

// A result above zero is enough here; whether the file still exists is checked only in playFile().
bool XDownConvertWidget::canPlaySelected() const
{
    XTask* task = singleSelectedTask();
    return task && isFinished(task);
}

bool XDownConvertWidget::canShowPropertySelected() const { return canPlaySelected(); }

bool XDownConvertWidget::singleSelectedEnded() const
{
    XTask* task = singleSelectedTask();
    return task && isEnded(task);
}

// True for an empty selection as well, since all_of() finds nothing against it. A stopped task
// with result 0 or -1 passes, one with result 1 does not.
bool XDownConvertWidget::allSelectedStoppedOrFailed() const
{
    const QList<XTask*> tasks = selectedTasks();
    return std::all_of(tasks.cbegin(), tasks.cend(), [](XTask* t) { return isEnded(t) && t->result() <= 0; });
}

int XDownConvertWidget::selectedConvertTaskCount() const
{
    const QList<XTask*> tasks = selectedTasks();
    return int(std::count_if(tasks.cbegin(), tasks.cend(), [](XTask* t) { return t->taskType() == 1; }));
}

// No is the default button, and anything but a clear Yes counts as a refusal.
bool XDownConvertWidget::askYesNo(const QString& text)
{
    return OxMessageBox::question(TaskIntake::boxText(text), OxPref::instance()->product_name(),
                                  QMessageBox::Yes | QMessageBox::No, this, QMessageBox::No)
        == QMessageBox::Yes;
}

// Returns true once the tasks have been handed to the scheduler, false when the list is empty or
// the power check sends the user to the settings. The empty list is sorted out first, so that it
// does not set off the power check.
bool XDownConvertWidget::startTasks(const QList<XTask*>& tasks, bool restart)
{
    if (tasks.isEmpty())
        return false;
    if (checkPowerOptionAndStopSleep()) {
        showPowerSettings();
        return false;
    }
    // Only finished work runs again from scratch: an unfinished task
    // resumes and keeps what it has fetched so far.
    const RefreshHold hold(this, tasks.size());
    // The restart flag is decided per task: with restart true, a task with result 1 starts over
    // while one with result 0 in the same selection resumes.
    for (XTask* task : tasks)
        XTaskContrl::instance()->startTask(task, restart && isFinished(task));
    return true;
}

// Asks one question for the whole selection. A No does not end the call: the tasks still go to
// startTasks() with restart false, so the unfinished ones among them resume.
void XDownConvertWidget::start()
{
    const QList<XTask*> tasks = selectedTasks();
    const bool someFinished = anyOf(tasks, isFinished);
    bool restart = false;
    if (someFinished) {
        restart = askYesNo(tasks.size() > 1 ? tr("Some tasks have been completed. Do you want to start again?")
                                            : tr("The task has been completed. Do you want to restart it?"));
    }
    startTasks(tasks, restart);
}

void XDownConvertWidget::stop()
{
    const QList<XTask*> tasks = selectedTasks();
    if (tasks.isEmpty() || !askYesNo(tr("Are you sure you want to stop the selected task(s)?")))
        return;
    // Taken after the question, so the list is not held while the box is open. The hold is
    // released when the method returns.
    const RefreshHold hold(this, tasks.size());
    for (XTask* task : tasks)
        XTaskContrl::instance()->stopTask(task);
}

void XDownConvertWidget::pause()
{
    const QList<XTask*> tasks = selectedTasks();
    const RefreshHold hold(this, tasks.size());
    for (XTask* task : tasks)
        XTaskContrl::instance()->pauseTask(task);
}

void XDownConvertWidget::stopAll()
{
    if (askYesNo(tr("Are you sure you want to stop all tasks?"))) {
        const RefreshHold hold(this, RefreshHold::MovesHeld);
        XTaskContrl::instance()->stopAllTasks();
    }
}

// Goes to the scheduler and not through the listed rows, so the filter does not limit what is
// paused. Pausing loses no work by intent and so asks nothing, unlike stopAll().
void XDownConvertWidget::pauseAll()
{
    const RefreshHold hold(this, RefreshHold::MovesHeld);
    XTaskContrl::instance()->pauseAllTasks();
}

void XDownConvertWidget::delSelectedTask()
{
    const QList<XTask*> tasks = selectedTasks();
    if (tasks.isEmpty() || !askYesNo(tr("Are you sure you want to delete the selected task(s)?")))
        return;
    // The counts and the views follow once, not once per task.
    const RefreshHold hold(this);
    m_proxy->removeTasks(tasks);
}

// Works on the model and not on the proxy, so finished tasks that the filter hides are reached
// too.
void XDownConvertWidget::removeFinished()
{
    if (askYesNo(tr("Are you sure you want to clear all the completed tasks?"))) {
        const RefreshHold hold(this);
        m_model->removeFinished();
    }
}

void XDownConvertWidget::selectAll()
{
    ui->tableView->setFocus();
    ui->tableView->selectAll();
}

// Deleting still goes through the question in delSelectedTask(). The base class gets the event in
// any case, so other keys are handled as usual.
void XDownConvertWidget::keyReleaseEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Delete && selectedCount() > 0)
        delSelectedTask();
    QFrame::keyReleaseEvent(event);
}

// Has the same power check as startTasks() but asks nothing about finished tasks; the scheduler
// picks what to start.
void XDownConvertWidget::startAll()
{
    if (checkPowerOptionAndStopSleep()) {
        showPowerSettings();
        return;
    }
    const RefreshHold hold(this, RefreshHold::MovesHeld);
    XTaskContrl::instance()->startAllTasks();
}

// Checks the task again, as the selection may have changed since the action was enabled. The file
// is looked up as well, because it can be moved or deleted after the task finished.
void XDownConvertWidget::playFile()
{
    XTask* task = singleSelectedTask();
    if (!task || !isFinished(task))
        return;
    if (QFileInfo::exists(task->fileName()))
        QDesktopServices::openUrl(QUrl::fromLocalFile(task->fileName()));
    else
        OxMessageBox::alert(tr("The file does not exist."), OxPref::instance()->product_name(), this);
}

void XDownConvertWidget::showProperty()
{
    XTask* task = singleSelectedTask();
    if (!task)
        return;
    auto* dialog = new XMediaInfo(this, Qt::MSWindowsFixedSizeDialogHint | Qt::WindowCloseButtonHint);
    dialog->setObjectName(QStringLiteral("mediaInfo"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The dialog deletes itself on close. The guard turns null when that happens, so the test
    // after exec() never touches a deleted dialog.
    QPointer<XMediaInfo> guard(dialog);
    dialog->exec(task->fileName(), task->url());
    // An unreadable file ends it before it was ever shown, so never closed.
    if (guard)
        guard->deleteLater();
}

void XDownConvertWidget::rename()
{
    XRenameDialog dialog(this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // Looked up only after the dialog has closed, so no task pointer is kept while it is open;
    // without a single selected row nothing is renamed.
    XTask* task = singleSelectedTask();
    // A blank title would leave the output file without a name.
    if (task && !dialog.newName().trimmed().isEmpty())
        task->setTitle(dialog.newName());
}

// A conversion's own address is its source. If it came from a download that is still in the list,
// the download's address is opened instead; if that download is gone, the source is.
void XDownConvertWidget::openUrl(XTask* task)
{
    if (!task)
        return;
    QString address = task->url();
    if (task->taskType() == 1) {
        XTask* download = task->associateId().isEmpty() ? nullptr : m_model->findTask(task->associateId());
        if (download)
            address = download->url();
    }
    QDesktopServices::openUrl(addressUrl(address));
}

// Ends the hold on sleep before anything else, so it is lifted even when no finish action was
// chosen.
void XDownConvertWidget::on_tasksFinished()
{
    releaseStopPowerSleep();
    const int action = finishPowerAction(taskFinishOption());
    if (action < 0)
        return;
    // The machine may go down: the task list must be on disk first.
    XTaskStore::instance()->saveAll();
    OxPowerState(action, this).exec();
}

// Only lifts the hold on sleep; the chosen finish action is left to on_tasksFinished().
void XDownConvertWidget::on_tasksTerminated()
{
    releaseStopPowerSleep();
}

// The question is modal, so it waits for the event loop and lets the sender of the signal return
// first. The argument is not needed, as the state is read afresh when the tip is shown.
void XDownConvertWidget::on_loginWeb(int)
{
    QTimer::singleShot(0, this, &XDownConvertWidget::showTipForloginWeb);
}

// Only two login states lead to a question; for the others the method returns without a word. On
// Yes it opens the settings by triggering the frame's own action, and does nothing where the frame
// or the action cannot be found.
void XDownConvertWidget::showTipForloginWeb()
{
    const int state = XUrlCapture::instance()->loginState();
    QString text;
    if (state == -1995)
        text = tr("The website login information must be set in order to process the downloading tasks.");
    else if (state == -1998)
        text = tr("Login failed. Please reset the login information.");
    else
        return;
    text = TaskIntake::boxText(text + QStringLiteral("\r\n") + tr("Do you want to set it now?"));
    if (OxMessageBox::question(text, OxPref::instance()->product_name(), QMessageBox::Yes | QMessageBox::No, this,
                               QMessageBox::No)
        != QMessageBox::Yes)
        return;
    QWidget* frame = frameWindow();
    auto* action = frame ? frame->findChild<QAction*>(QStringLiteral("actionSetting")) : nullptr;
    if (!action)
        return;
    // Must be set before the trigger, which opens the settings.
    setSettingTabIndex(3);
    action->trigger();
}

void XDownConvertWidget::showPowerSettings()
{
    QWidget* frame = frameWindow();
    auto* action = frame ? frame->findChild<QAction*>(QStringLiteral("actionSetting")) : nullptr;
    if (!action)
        return;
    // With site login the login page takes tab 3, the one showTipForloginWeb() opens, and the
    // power page moves on to 4.
    setSettingTabIndex(EditionFlags::siteLogin() ? 4 : 3);
    action->trigger();
}
