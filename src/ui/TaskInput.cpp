#include "TaskInput.h"

#include "EditionFlags.h"
#include "XPref_Task.h"

TaskInput::TaskInput()
    : TaskInput(QString())
{
}

TaskInput::TaskInput(const QString& address)
    : url(address)
{
    const XPref_Task* pref = XPref_Task::instance();
    savePath = pref->savePath();
    if (!EditionFlags::downloadOnly())
        profileId = pref->profileId();
    autoStart = pref->startedFlag() == 0;
}
