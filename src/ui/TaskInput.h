#pragma once

#include <QMetaType>
#include <QString>
#include <QVector>

// One request for a new task: a page address to download, or a local file
// to convert. The defaults come from the task settings.
struct TaskInput
{
    TaskInput();
    explicit TaskInput(const QString& url);

    QString url;        // page address, or the source file (path or file URL)
    QString savePath;   // folder that receives the result
    QString profileId;  // output profile; empty: the download is not converted
    bool autoStart = true;
};

Q_DECLARE_METATYPE(TaskInput)
using TaskInputList = QVector<TaskInput>;
