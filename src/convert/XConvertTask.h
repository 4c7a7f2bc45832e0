#pragma once

#include "XTask.h"

#include <QString>
#include <QTimer>

class ztVideoConvertTask;

// The task kind that converts one file (taskType 1). url is the source
// file (a path or a file:/// address), profileId the conversion profile,
// savePath the result's folder and title its file name. A start probes the
// source, runs one conversion job and follows it every 500 ms; at the end
// the output is moved to a free name in savePath.
class XConvertTask : public XTask
{
    Q_OBJECT
public:
    // The part of the media information the conversion uses.
    struct SourceMediaInfo {
        int vwidth = 0;
        int vheight = 0;
        double aspectRatio = 1.0;
        qint64 duration = 0; // microseconds
        bool hasAudio = false;
        int vbitrate = 0;
        int abitrate = 0;
    };

    XConvertTask();
    explicit XConvertTask(const QString& id);
    ~XConvertTask() override;

    int taskType() const override { return 1; }
    int start() override;
    int pause() override;
    int stop() override;

    static SourceMediaInfo readMediaInfo(const QString& path);
    // The engine priority class for the settings' conversion priority level.
    static unsigned priorityClassForLevel(int level);
    QString outputExtension() const;
    QString uniqueOutputPath();
    // The job of the current run, or null; for tests and the bench.
    ztVideoConvertTask* job() const { return m_job; }

public slots:
    void convertProgress();

private:
    void init();
    void finishOutput();
    void applyPriority();
    void endJob(int jobState);
    QString profileIdInUse() const;
    QString sourceFromUrl() const;

    QString m_profilesDir;
    QString m_appDir;
    QString m_sourcePath;
    QString m_tempOutput;
    bool m_sourceRenamed = false;
    qint64 m_totalDurationUs = 0;
    ztVideoConvertTask* m_job = nullptr;
    QTimer m_progressTimer;
};
