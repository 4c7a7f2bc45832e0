/*
 * Fills each new request from the current task settings.
 */
#include "TaskInput.h"

#include "EditionFlags.h"
#include "XPref_Task.h"
#include "XProfileModel.h"

TaskInput::TaskInput()
    : TaskInput(QString())
{
}

TaskInput::TaskInput(const QString& address)
    : url(address)
{
    const XPref_Task* pref = XPref_Task::instance();
    savePath = pref->savePath();
    // With downloads only, profileId stays empty, which means no conversion after the download.
    if (!EditionFlags::downloadOnly())
        profileId = XProfileModel::instance()->profileForNewTasks();
    autoStart = pref->startedFlag() == 0;
}
