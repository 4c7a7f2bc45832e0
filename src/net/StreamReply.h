#pragma once

#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>

class QThread;
class StreamReplyWorker;

// A download's stream, fetched and written to its file away from the GUI
// thread: its own network manager and reader live in a thread of the
// stream's own (or, for a stream under a speed limit, in the one thread
// that all limited streams share), so the GUI thread never touches the
// body's bytes and downloads run side by side.
//
// On the GUI thread it stands for the real reply. Once the answer's status,
// headers and first bytes (up to HeadBytes, fewer when the body is shorter
// or the status is not 200 or 206) are known they show here: the headers
// and attributes as on any reply, then readyRead with those first bytes to
// peek at. The rest of the body waits in the worker until the caller says
// where it goes: writeBodyTo (a file descriptor the caller keeps open until
// finished) or discardBody. finished comes once all of the body is written,
// or up to an error; abort returns only when nothing is written any more,
// and emits finished itself as Qt's replies do.
class StreamReply : public QNetworkReply
{
    Q_OBJECT
public:
    static constexpr int HeadBytes = 256;

    // limited: the stream starts under a speed limit and shares the thread
    // of the limited streams.
    StreamReply(const QNetworkRequest& request, const QNetworkProxy& proxy, int limitKBps, bool limited,
                QObject* parent = nullptr);
    ~StreamReply() override;

    // Writes the body, its first bytes included, to fd from offset on, in
    // whole blocks of blockSize (the last piece may be shorter).
    void writeBodyTo(int fd, qint64 offset, int blockSize);
    // The body is not wanted: it is read and dropped.
    void discardBody();
    // KB/s with a kilobyte of 1000 bytes; 0 or below is unlimited.
    void setLimit(int kbPerSecond);

    // As last reported by the worker (a few times a second).
    bool holdsBack() const { return m_holdsBack; }
    int speed() const { return m_speed; } // bytes per millisecond
    // Whether writing the body failed (finished follows, without error).
    bool writeFailed() const { return m_writeFailed; }

    void abort() override;
    qint64 bytesAvailable() const override;
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char* data, qint64 maxSize) override;

private:
    friend class StreamReplyWorker;
    struct Head
    {
        int status = 0;
        QByteArray reason;
        QList<QPair<QByteArray, QByteArray>> headers;
        QUrl redirect;
        QByteArray bytes;
        bool complete = false;
    };
    // From the worker, on this thread.
    void headArrived(const Head& head);
    void progressed(qint64 received, qint64 total, int speed, bool holdsBack);
    void ended(NetworkError error, const QString& errorString, bool writeFailed);
    // Stops the worker on its thread and waits for it; nothing is written
    // or reported after.
    void stopWorker();
    static QThread* limitedThread();

    StreamReplyWorker* m_worker = nullptr;
    QThread* m_ownThread = nullptr;
    QByteArray m_head;
    int m_headRead = 0;
    bool m_holdsBack = false;
    int m_speed = 0;
    bool m_writeFailed = false;
    bool m_ended = false;
};
