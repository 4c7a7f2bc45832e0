#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

// Writes one open file's bytes from a thread of its own, in the order they
// were queued, so that a download's disk writes (the copy into the page
// cache, and the waits when the kernel holds writers back) never stop the
// GUI thread or the other downloads. The queue is bounded: a caller that
// finds no room stops reading its source until roomAgain(), which keeps the
// network waiting instead of memory growing.
//
// The file descriptor stays the caller's; it must stay open until finish()
// has returned. Bytes still queued when the process dies are simply not in
// the file: what is there is always a prefix of what was queued.
class BackgroundFileWriter : public QObject
{
    Q_OBJECT
public:
    static constexpr qint64 DefaultBound = qint64(4) << 20;
    // A sleeping thread is woken once this much waits, or when it last was
    // KickMs ago, or at the latest KickMs after the first byte of less.
    static constexpr qint64 WakeBytes = qint64(1) << 20;
    static constexpr int KickMs = 100;

    explicit BackgroundFileWriter(QObject* parent = nullptr);
    ~BackgroundFileWriter() override;

    // Writes to fd from offset on. A writer that was running is finished first.
    void start(int fd, qint64 offset);
    bool isRunning() const { return m_thread.joinable(); }
    // Queues the bytes (shared, not copied); false once a write has failed,
    // and then nothing more is taken.
    bool write(const QByteArray& bytes);
    // Whether the queue is below its bound; when it is not, roomAgain()
    // follows once it has drained.
    bool hasRoom();
    // Waits until every queued byte is in the file and stops the thread;
    // false when a write failed. Also when it is not running.
    bool finish();
    // Whether a write failed since start().
    bool failed() const;
    // Where the next queued byte goes: the file's length once finished.
    qint64 end() const { return m_end; }

    void setBound(qint64 bytes) { m_bound = qMax<qint64>(1, bytes); }
    qint64 bound() const { return m_bound; }

signals:
    // The queue, full when last asked, has drained to half its bound.
    void roomAgain();
    // A write failed (the disk is full, the file went away ...).
    void writeFailed();

private:
    void run(int fd, qint64 offset);
    void wake();

    mutable std::mutex m_lock;
    std::condition_variable m_wake;   // the thread: work or the end
    std::deque<QByteArray> m_queue;
    qint64 m_queued = 0;              // bytes in the queue
    bool m_closing = false;
    bool m_sleeping = false;          // the thread waits for work
    bool m_failed = false;
    bool m_askedForRoom = false;      // hasRoom() said no since the last roomAgain
    qint64 m_bound = DefaultBound;
    qint64 m_end = 0;                 // GUI side only
    QTimer m_kick;                    // wakes the thread for the bytes below WakeBytes
    QElapsedTimer m_sinceWake;        // GUI side: since the thread was last woken
    std::thread m_thread;
};
