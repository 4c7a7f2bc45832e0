#pragma once

#include "XTask.h"

// The task kind that fetches one video (taskType 0). Downloads cannot pause.
// The transfer itself is still to come: for now start, stop and deleteFiles
// keep the base behaviour, and speed is always 0.
class XDownloadTask : public XTask
{
    Q_OBJECT
public:
    XDownloadTask();
    explicit XDownloadTask(const QString& id);
    ~XDownloadTask() override;

    int taskType() const override { return 0; }
    int pause() override { return -1; }

    // Measured speed in bytes per millisecond (about KB/s).
    int speed() const { return m_speed; }
    // This task's share of the global speed limit in KB/s; 0 or below is
    // unlimited.
    void setSpeedLimit(int kbPerSecond) { m_speedLimit = kbPerSecond; }
    int speedLimit() const { return m_speedLimit; }

protected:
    int m_speed = 0;
    int m_speedLimit = 0;
};
