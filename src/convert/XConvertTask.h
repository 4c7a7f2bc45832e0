#pragma once

#include "XTask.h"

// The task kind that converts one file (taskType 1). The conversion itself
// is still to come: start, pause and stop keep the base behaviour.
class XConvertTask : public XTask
{
    Q_OBJECT
public:
    XConvertTask();
    explicit XConvertTask(const QString& id);
    ~XConvertTask() override;

    int taskType() const override { return 1; }
};
