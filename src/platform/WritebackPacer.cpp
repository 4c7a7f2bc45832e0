#include "WritebackPacer.h"

#include <fcntl.h>

void WritebackPacer::reached(int fd, qint64 offset)
{
    if (fd < 0 || offset < m_startedTo) {
        m_startedTo = qMax<qint64>(0, offset);
        return;
    }
    if (!due(offset))
        return;
#ifdef SYNC_FILE_RANGE_WRITE
    // Only starts the writeback; nothing here waits for the disk.
    ::sync_file_range(fd, m_startedTo, offset - m_startedTo, SYNC_FILE_RANGE_WRITE);
#endif
    m_startedTo = offset;
}
