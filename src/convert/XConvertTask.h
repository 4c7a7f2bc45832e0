#pragma once

#include "OutputMove.h"
#include "XTask.h"

#include <QString>
#include <QTimer>
#include <thread>

class ztVideoConvertTask;

// The task kind that converts one file (taskType 1). url is the source
// file (a path or a file:/// address), profileId the conversion profile,
// savePath the result's folder and title its file name. A start probes the
// source and runs one conversion job, whose progress it reads every 500 ms
// and whose end it hears of at once; the GUI thread never waits for the
// job's short engine runs. At the end the output is moved to a free name in
// savePath, which the task list records first; no file the task did not
// make is ever replaced.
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
        // The probe opened the file, so the engine needs no test runs to
        // learn how to open it; quickTime: only with the QuickTime reader.
        bool opened = false;
        bool quickTime = false;
    };

    XConvertTask();
    explicit XConvertTask(const QString& id);
    ~XConvertTask() override;

    int taskType() const override { return 1; }
    // Lets the task store make and load conversions.
    static void registerKind();
    int start() override;
    int pause() override;
    int stop() override;

    static SourceMediaInfo readMediaInfo(const QString& path);
    // The engine priority class for the settings' conversion priority level.
    static unsigned priorityClassForLevel(int level);
    QString outputExtension() const;
    // A free path in savePath named after the title; withThumbnail: the
    // PSP thumbnail's name beside it is free as well.
    QString uniqueOutputPath(bool withThumbnail = false);
    // Removes what a conversion of this task left in the save folder when
    // the program was killed during it; for tasks read back from the list.
    void removeStrayOutputs();
    // A conversion that the program's end cut short left its partial
    // output; one that was recorded as finished may still have its output
    // to put in place.
    void restored() override;
    // The job of the current run, or null; for tests and the bench.
    ztVideoConvertTask* job() const { return m_job; }

public slots:
    void convertProgress();

private:
    void init();
    // Moves the finished output (and its thumbnail) to a free name; false
    // when it cannot be moved.
    bool placeOutput();
    QString outputTarget(bool withThumbnail);
    // Tells the task list where the finished output goes; it writes that
    // down at once.
    void recordDestination(const QString& path);
    void discardOutput();
    // savePath + "/" + id + "." + the extension: where the engine writes.
    QString scratchOutputPath() const;
    void removeScratchOutputs();
    void startEngine();
    void endPreparation();
    void applyPriority();
    void endJob(int jobState);
    QString profileIdInUse() const;
    QString sourceFromUrl() const;

    QString m_profilesDir;
    QString m_appDir;
    QString m_sourcePath;
    QString m_tempOutput;
    // The output this task put in place last, as it was then: a restart may
    // write over it, but not over a file that has taken its place since.
    QString m_placedPath;
    OutputMove::Identity m_placedVideo;
    OutputMove::Identity m_placedThumbnail;
    qint64 m_totalDurationUs = 0;
    ztVideoConvertTask* m_job = nullptr;
    QTimer m_progressTimer;
    // Builds the command line with its test runs off the GUI thread.
    std::thread m_preparation;
    // Counts the starts, so that a late report of an earlier run is ignored.
    int m_run = 0;
};
