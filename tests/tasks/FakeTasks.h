#pragma once

#include "DownloadResumeRecord.h"
#include "XDownloadTask.h"
#include "XTaskStore.h"

#include <QFile>
#include <QStringList>

// Tasks that move through their states at the test's command instead of
// fetching or converting: start enters the first running state, finish and
// fail end the run. Both kinds keep a log of the calls they got.

class FakeDownload : public XDownloadTask
{
    Q_OBJECT
public:
    FakeDownload() = default;
    explicit FakeDownload(const QString& id)
        : XDownloadTask(id)
    {
    }
    // The real download's teardown then finds nothing running.
    ~FakeDownload() override
    {
        closeOutput();
        m_status = STATUS_STOPPED;
    }

    int start() override
    {
        calls << QStringLiteral("start");
        if (m_status != STATUS_WAITING && m_status != STATUS_STOPPED)
            return -1000;
        m_result = 0;
        if (failOnStart) {
            setStatus(STATUS_CAPTURING);
            m_result = -998;
            setStatus(STATUS_STOPPED);
            return -998;
        }
        setStatus(STATUS_CAPTURING);
        return 0;
    }
    int stop() override
    {
        calls << QStringLiteral("stop");
        journal() << QStringLiteral("stop");
        closeOutput();
        if (m_status != STATUS_STOPPED)
            setStatus(STATUS_STOPPED);
        return 0;
    }
    void deleteFiles() override
    {
        calls << QStringLiteral("deleteFiles");
        journal() << (isWritingFile() ? QStringLiteral("deleteFiles while writing") : QStringLiteral("deleteFiles"));
    }
    bool isWritingFile() const override { return m_output.isOpen(); }
    // The calls of every fake download, kept after the tasks are gone.
    static QStringList& journal()
    {
        static QStringList entries;
        return entries;
    }

    // The stream's address is found and its bytes begin to arrive.
    void receive() { setStatus(STATUS_DOWNLOADING); }

    // Ends the run the way a download does: result first, without notice.
    void finish(int result = 1)
    {
        closeOutput();
        m_result = result;
        m_fakeSpeed = 0;
        setStatus(STATUS_STOPPED);
    }
    int speed() const override { return m_fakeSpeed; }
    void setSpeed(int bytesPerMs) { m_fakeSpeed = bytesPerMs; }

    bool openOutput()
    {
        m_output.setFileName(m_fileName);
        return m_output.open(QIODevice::WriteOnly | QIODevice::Append);
    }
    void writeOutput(const QByteArray& data) { m_output.write(data); }
    void closeOutput()
    {
        if (!m_output.isOpen())
            return;
        m_output.close();
        ownFile(); // what the fake wrote is its own
        fileWritingFinished();
    }
    // The record names the file at fileName as the video this task made.
    void ownFile()
    {
        DownloadResumeRecord record;
        record.file = m_fileName;
        QFile file(m_fileName);
        if (file.open(QIODevice::ReadOnly))
            record.head = file.read(DownloadResumeRecord::HeadBytes);
        record.total = file.size();
        DownloadResumeRecord::saveLater(id(), record);
    }

    QStringList calls;
    bool failOnStart = false;

private:
    QFile m_output;
    int m_fakeSpeed = 0;
};

// A conversion as the task list sees it: taskType 1, no engine.
class FakeConvert : public XTask
{
    Q_OBJECT
public:
    FakeConvert() = default;
    explicit FakeConvert(const QString& id)
        : XTask(id)
    {
    }
    ~FakeConvert() override { m_status = STATUS_STOPPED; }

    int taskType() const override { return 1; }

    int start() override
    {
        calls << QStringLiteral("start");
        if (m_status == STATUS_PAUSED) {
            pause();
            return 0;
        }
        if (m_status != STATUS_WAITING && m_status != STATUS_STOPPED)
            return -1000;
        m_result = 0;
        setStatus(STATUS_CONVERTING);
        return 0;
    }
    int pause() override
    {
        calls << QStringLiteral("pause");
        if (m_status == STATUS_CONVERTING)
            setStatus(STATUS_PAUSED);
        else if (m_status == STATUS_PAUSED)
            setStatus(STATUS_CONVERTING);
        return -1;
    }
    int stop() override
    {
        calls << QStringLiteral("stop");
        FakeDownload::journal() << QStringLiteral("conversion stop");
        if (m_status != STATUS_STOPPED)
            setStatus(STATUS_STOPPED);
        return 0;
    }
    void deleteFiles() override { calls << QStringLiteral("deleteFiles"); }

    void finish(int result = 1)
    {
        m_result = result;
        setStatus(STATUS_STOPPED);
    }

    QStringList calls;
};

// Makes the store create fake tasks for as long as it lives.
struct FakeTaskFactory
{
    FakeTaskFactory()
    {
        XTaskStore::setTaskFactory([](int type, const QString& id) -> XTask* {
            if (type == 0)
                return id.isEmpty() ? new FakeDownload : new FakeDownload(id);
            if (type == 1)
                return id.isEmpty() ? new FakeConvert : new FakeConvert(id);
            return nullptr;
        });
    }
    ~FakeTaskFactory() { XTaskStore::setTaskFactory({}); }
};
