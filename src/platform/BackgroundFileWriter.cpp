#include "BackgroundFileWriter.h"

#include "WritebackPacer.h"

#include <cerrno>
#include <unistd.h>

namespace {

// Writes all of size bytes at offset; false on an error of the file.
bool writeAt(int fd, const char* data, qint64 size, qint64 offset)
{
    while (size > 0) {
        const ssize_t n = ::pwrite(fd, data, size_t(size), off_t(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= n;
        offset += n;
    }
    return true;
}

} // namespace

BackgroundFileWriter::BackgroundFileWriter(QObject* parent)
    : QObject(parent)
{
    m_kick.setSingleShot(true);
    m_kick.setInterval(KickMs);
    connect(&m_kick, &QTimer::timeout, this, &BackgroundFileWriter::wake);
}

void BackgroundFileWriter::wake()
{
    bool wake = false;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        wake = m_sleeping && !m_queue.empty();
        if (wake)
            m_sleeping = false;
    }
    if (wake) {
        m_sinceWake.start();
        m_wake.notify_one();
    }
}

BackgroundFileWriter::~BackgroundFileWriter()
{
    finish();
}

void BackgroundFileWriter::start(int fd, qint64 offset)
{
    finish();
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_queue.clear();
        m_queued = 0;
        m_closing = false;
        m_failed = false;
        m_askedForRoom = false;
    }
    m_end = offset;
    m_sinceWake.invalidate();
    m_thread = std::thread([this, fd, offset] { run(fd, offset); });
}

bool BackgroundFileWriter::write(const QByteArray& bytes)
{
    if (!isRunning())
        return false;
    if (bytes.isEmpty())
        return !failed();
    bool wake = false;
    bool sleeping = false;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_failed)
            return false;
        m_queue.push_back(bytes);
        m_queued += bytes.size();
        // A thread at work takes the queue as it goes. Waking a sleeping
        // one costs this thread a system call (and the processor an
        // interrupt): a fast stream wakes it once a few MiB wait, a slow
        // one (a speed limit's steps) at once, and the bytes of a burst
        // that ended a short moment later.
        sleeping = m_sleeping;
        wake = sleeping && (m_queued >= WakeBytes || !m_sinceWake.isValid() || m_sinceWake.elapsed() >= KickMs);
        if (wake)
            m_sleeping = false;
    }
    m_end += bytes.size();
    if (wake) {
        m_sinceWake.start();
        m_wake.notify_one();
    } else if (sleeping && !m_kick.isActive()) {
        m_kick.start();
    }
    return true;
}

bool BackgroundFileWriter::hasRoom()
{
    bool wake = false;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_queued < m_bound)
            return true;
        m_askedForRoom = true;
        // Someone waits for room: no reason to wait for more bytes.
        wake = m_sleeping;
        m_sleeping = false;
    }
    if (wake) {
        m_sinceWake.start();
        m_wake.notify_one();
    }
    return false;
}

bool BackgroundFileWriter::failed() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_failed;
}

bool BackgroundFileWriter::finish()
{
    m_kick.stop();
    if (!m_thread.joinable())
        return !failed();
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_closing = true;
    }
    m_wake.notify_all();
    m_thread.join();
    return !failed();
}

void BackgroundFileWriter::run(int fd, qint64 offset)
{
    WritebackPacer pacer;
    pacer.start(offset);
    std::unique_lock<std::mutex> lock(m_lock);
    for (;;) {
        m_sleeping = true;
        m_wake.wait(lock, [this] { return !m_queue.empty() || m_closing; });
        m_sleeping = false;
        if (m_queue.empty())
            return; // closing, and everything is written
        QByteArray bytes = std::move(m_queue.front());
        m_queue.pop_front();
        lock.unlock();
        const bool written = writeAt(fd, bytes.constData(), bytes.size(), offset);
        if (written) {
            offset += bytes.size();
            // Only starts the kernel's writeback, a few MiB at a time.
            pacer.reached(fd, offset);
        }
        const qint64 size = bytes.size();
        bytes.clear(); // freed here, not under the lock
        lock.lock();
        if (!written) {
            m_failed = true;
            m_queue.clear();
            m_queued = 0;
            QMetaObject::invokeMethod(this, &BackgroundFileWriter::writeFailed, Qt::QueuedConnection);
            // Nothing more is taken; the thread waits for finish().
            m_wake.wait(lock, [this] { return m_closing; });
            return;
        }
        // Counted until written, so the bound covers the bytes in hand too.
        m_queued -= size;
        if (m_askedForRoom && m_queued <= m_bound / 2) {
            m_askedForRoom = false;
            QMetaObject::invokeMethod(this, &BackgroundFileWriter::roomAgain, Qt::QueuedConnection);
        }
    }
}
