#pragma once

#include <QObject>
#include <QString>
#include <QUuid>

// The base of every task: the fields the task list shows and stores, a
// unique id, change notices for each field, and the rules for the task's
// output file name. Tasks have no parent; the task store owns them.
class XTask : public QObject
{
    Q_OBJECT
public:
    enum TASK_STATUS {
        STATUS_WAITING = 0,     // queued: the run limit of its kind is reached
        STATUS_CAPTURING = 1,   // a download whose stream address is being found
        STATUS_DOWNLOADING = 2,
        STATUS_CONVERTING = 3,
        STATUS_PAUSED = 4,
        STATUS_STOPPED = 5,     // never started, stopped or ended; result tells which
    };
    Q_ENUM(TASK_STATUS)

    enum DATA_CHANGED {
        DATA_ASSOCIATE_ID = 0,
        DATA_URL = 1,
        DATA_TITLE = 2,
        DATA_SAVE_PATH = 3,
        DATA_TEMP_SAVE_PATH = 4,
        DATA_PROFILE_ID = 5,
        DATA_FILE_NAME = 6,
        DATA_FILE_SIZE = 7,
        DATA_DURATION = 8,
        DATA_THUMB_FILE_NAME = 9,
        DATA_PROGRESS = 10,
        DATA_STATUS = 11,
        DATA_RESULT = 12,
        DATA_VISIBLE = 13,
    };
    Q_ENUM(DATA_CHANGED)

    // A new task with a fresh id.
    XTask();
    // A task restored from the task files, keeping its stored id.
    explicit XTask(const QString& id);
    ~XTask() override;

    virtual int taskType() const = 0;
    virtual void deleteFiles();
    virtual int start();
    virtual int pause();
    virtual int stop();
    // A free path in the task's folder named after its title, for a file
    // extension without its dot; "" when no name can be made.
    virtual QString makeFilePath(const QString& ext) const;
    // Keep the output file in step with a new title or new folders.
    virtual void renameFile();
    virtual void moveFile();
    // True while the task has its output file open for writing. The file is
    // then neither moved nor deleted: a move waits until the writer is done
    // (see fileWritingFinished).
    virtual bool isWritingFile() const { return false; }
    // Whether the file at fileName is this task's own to move: a task file
    // may name any file, and one the task did not make stays where it is.
    virtual bool ownsOutputFile() const { return true; }
    // Transfer speed in bytes per millisecond; only downloads move data.
    virtual int speed() const { return 0; }
    // The task list has read this task's stored fields back.
    virtual void restored() {}

    // The id text: Unix seconds, a counter of at least 5 digits and a braced
    // UUID, joined by '_'.
    static QString makeId(qint64 unixSeconds, int counter, const QUuid& uuid);
    // The longest file name (in bytes) the task makes.
    static constexpr int MaxFileNameBytes = 255;

    QString id() const { return m_id; }
    QString associateId() const { return m_associateId; }
    QString srcUrl() const { return m_srcUrl; }
    QString url() const { return m_url; }
    QString title() const { return m_title; }
    QString savePath() const { return m_savePath; }
    QString tempSavePath() const { return m_tempSavePath; }
    QString profileId() const { return m_profileId; }
    QString fileName() const { return m_fileName; }
    QString thumbFileName() const { return m_thumbFileName; }
    int duration() const { return m_duration; }
    qint64 fileSize() const { return m_fileSize; }
    int progress() const { return m_progress; }
    int result() const { return m_result; }
    TASK_STATUS status() const { return m_status; }
    bool isVisible() const { return m_visible; }
    bool isRemoved() const { return m_removed; }

    void setAssociateId(const QString& value);
    void setSrcUrl(const QString& value);
    void setUrl(const QString& value);
    // Points the task at another source even though it has one: a linked
    // conversion follows its download's file when that got a new name.
    void retargetUrl(const QString& value);
    void setTitle(const QString& value);
    void setSavePath(const QString& value);
    void setTempSavePath(const QString& value);
    void setProfileId(const QString& value);
    void setFileName(const QString& value);
    void setThumbFileName(const QString& value);
    void setDuration(int value);
    void setFileSize(qint64 value);
    void setProgress(int value);
    void setResult(int value);
    void setStatus(TASK_STATUS value);
    void setVisible(bool value);
    void setRemoved(bool value) { m_removed = value; }

signals:
    void dataChanged(XTask* task, XTask::DATA_CHANGED changed);
    void statusChanged(XTask* task, XTask::TASK_STATUS old, XTask::TASK_STATUS now);

protected:
    // Subclasses call this when they close their output file: a rename or
    // move asked for while it was being written happens now.
    void fileWritingFinished();
    // The output file's name changed from one path to another after a
    // rename or move; companions of the file (a partial one) follow here.
    virtual void fileNameMoved(const QString& from, const QString& to);

    // Fields, in the order of the task list; subclasses may assign some of
    // them directly (without the change notice) where their rules say so.
    QString m_id;
    QString m_associateId;
    QString m_srcUrl;
    QString m_url;
    QString m_title;
    QString m_savePath;
    QString m_tempSavePath;
    QString m_profileId;
    QString m_fileName;
    QString m_thumbFileName;
    int m_duration = 0;
    qint64 m_fileSize = 0;
    int m_progress = 0;
    int m_result = 0;
    TASK_STATUS m_status = STATUS_STOPPED;
    bool m_visible = true;
    bool m_removed = false;

private:
    // Assigns a changed value and tells the listeners; false when it was
    // the same.
    template <typename T>
    bool assign(T& field, const T& value, DATA_CHANGED changed)
    {
        if (field == value)
            return false;
        field = value;
        emit dataChanged(this, changed);
        return true;
    }

    // Puts the output file where the current title and folders say; on a
    // refused rename or move fileName keeps naming where the file really is.
    void relocateFile();

    bool m_relocatePending = false;
};

Q_DECLARE_METATYPE(XTask*)
