// The task panel's intake: new downloads and conversions enter the list
// here, whatever road they came by.
#include "XDownConvertWidget.h"

#include "EditionFlags.h"
#include "OxMessageBox.h"
#include "OxPref.h"
#include "SharedHelpers.h"
#include "TaskIntake.h"
#include "VideoSiteRules.h"
#include "XFilterProxyModel.h"
#include "XPref_General.h"
#include "XTask.h"
#include "XTaskContrl.h"
#include "XTaskModel.h"
#include "XUrlCapture.h"

#include <QFileInfo>
#include <QTimer>

namespace {
// These numbers go to addTask as the task's type, and the panel's other code compares taskType()
// with a plain 1 to spot a conversion, so the values must stay as they are.
enum TaskType { DownloadType = 0, ConvertType = 1 };
}

// Sorts the inputs into tasks to start and finished tasks to offer again, and acts on both lists
// after the loop. That way a batch passes the power check once and raises at most one question. An
// input whose address is already listed changes nothing on the existing task, neither its profile
// nor its save path.
void XDownConvertWidget::createDownloadTask(const TaskInputList& inputs)
{
    QList<XTask*> toStart;
    QList<XTask*> finishedDuplicates;
    int created = 0;
    for (const TaskInput& input : inputs) {
        if (XTask* existing = m_model->findTaskByUrl(input.url)) {
            // An unfinished task for the address is running or waiting for
            // the user already: no second task, no question.
            // An address given twice still restarts its task only once.
            if (existing->result() > 0 && !finishedDuplicates.contains(existing))
                finishedDuplicates.append(existing);
            continue;
        }
        XTask* task = m_proxy->addTask(input.url, DownloadType);
        if (!task)
            continue;
        ++created;
        task->setProfileId(input.profileId);
        // A temporary path is set only along with a profile; setSelectedProfileId() keeps the same
        // pairing when the profile changes later.
        if (!input.profileId.isEmpty())
            task->setTempSavePath(XPref_General::instance()->tempPath());
        task->setSavePath(input.savePath);
        if (input.autoStart)
            toStart.append(task);
    }

    // When the power check returns true the settings open instead: nothing starts and the question
    // is not asked, yet the new tasks stay in the list and are still counted in the notice.
    if (!toStart.isEmpty() || !finishedDuplicates.isEmpty()) {
        if (checkPowerOptionAndStopSleep()) {
            showPowerSettings();
        } else {
            for (XTask* task : qAsConst(toStart))
                XTaskContrl::instance()->startTask(task, false);
            if (!finishedDuplicates.isEmpty()) {
                const auto answer = OxMessageBox::question(
                    TaskIntake::boxText(tr("This downloading task already exists. Do you want to download it again?")),
                    OxPref::instance()->product_name(), QMessageBox::Yes | QMessageBox::No, this, QMessageBox::No);
                if (answer != QMessageBox::No) {
                    for (XTask* task : qAsConst(finishedDuplicates))
                        XTaskContrl::instance()->startTask(task, true);
                }
            }
        }
    }
    showNewTasksNotice(created, false);
}

// Unlike downloads, conversions are not looked up first, so one source can be listed several
// times, for instance with different profiles.
void XDownConvertWidget::createConvertTask(const TaskInputList& inputs)
{
    QList<XTask*> toStart;
    int created = 0;
    for (const TaskInput& input : inputs) {
        // Conversions read a plain path; the input may carry a file URL.
        const QString local = TaskIntake::localFilePath(input.url);
        // Input that does not yield a local path is used as it came.
        const QString source = local.isEmpty() ? input.url : local;
        XTask* task = m_proxy->addTask(source, ConvertType);
        if (!task)
            continue;
        ++created;
        // Only the last suffix is cut: "talk.part1.mp4" gets the title "talk.part1".
        task->setTitle(QFileInfo(source).completeBaseName());
        task->setProfileId(input.profileId);
        task->setSavePath(input.savePath);
        if (input.autoStart)
            toStart.append(task);
    }
    if (!toStart.isEmpty()) {
        if (checkPowerOptionAndStopSleep()) {
            showPowerSettings();
        } else {
            for (XTask* task : qAsConst(toStart))
                XTaskContrl::instance()->startTask(task, false);
        }
    }
    showNewTasksNotice(created, true);
}

void XDownConvertWidget::on_downloadFromMiniBrowser(const QString& url)
{
    if (isSupportedVideoPage(url) && !showLoginTipIfNeeded(url))
        createDownloadTask({TaskInput(url)});
}

// Takes the address without the page and login checks that on_downloadFromMiniBrowser() makes.
void XDownConvertWidget::on_downloadCapturedFromMiniBrowser(const QString& url)
{
    createDownloadTask({TaskInput(url)});
}

// True tells the caller to create no task for now.
bool XDownConvertWidget::showLoginTipIfNeeded(const QString& url)
{
    if (!XUrlCapture::needsSiteLogin(url))
        return false;
    const int state = XUrlCapture::instance()->loginState();
    if (state < 0 && state != -1997 && lastMiniBrowserUrl().contains(QLatin1String(".jp/"))) {
        showTipForloginWeb();
        return true;
    }
    return false;
}
