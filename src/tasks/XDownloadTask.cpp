#include "XDownloadTask.h"

XDownloadTask::XDownloadTask() = default;

XDownloadTask::XDownloadTask(const QString& id)
    : XTask(id)
{
}

XDownloadTask::~XDownloadTask() = default;
