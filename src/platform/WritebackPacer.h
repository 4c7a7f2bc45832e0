#pragma once

#include <QtGlobal>

// Starts the kernel's writeback of a file that is written in one long run,
// a few MiB at a time. Left alone, the page cache keeps a whole download
// dirty, and the first fsync after it (the task list's atomic save, or any
// other file's on the same disk) waits for all of it, on the GUI thread.
class WritebackPacer
{
public:
    static constexpr qint64 Step = qint64(8) << 20;

    // The file is written from offset on.
    void start(qint64 offset) { m_startedTo = offset; }
    // Whether data up to offset makes a step worth starting.
    bool due(qint64 offset) const { return offset - m_startedTo >= Step; }
    // The file's data up to offset has reached the kernel (after a flush).
    void reached(int fd, qint64 offset);

private:
    qint64 m_startedTo = 0;
};
