#pragma once

#include <QObject>
#include <QString>

// The feed page's "taskItem": answers the page's questions about one task.
class XJsTaskItem : public QObject
{
    Q_OBJECT
public:
    // What the page shows for a task.
    enum StatusNum {
        NoTask = -1,
        Stopped = 0,
        Downloading = 1,
        Converting = 2,
        Waiting = 3,
        Paused = 4,
        Finished = 5,
        Failed = 6,
    };

    explicit XJsTaskItem(QObject* parent = nullptr);

public slots:
    // The stream address of the task, "" when there is no such task.
    QString sourceUrl(const QString& id);
    // The StatusNum of the task; a finished download that became a
    // conversion answers for that conversion.
    int getStatusNum(const QString& id);
};
