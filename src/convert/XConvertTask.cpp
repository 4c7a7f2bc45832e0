#include "XConvertTask.h"

XConvertTask::XConvertTask() = default;

XConvertTask::XConvertTask(const QString& id)
    : XTask(id)
{
}

XConvertTask::~XConvertTask() = default;
