#include "ThrottledReader.h"

#include <QNetworkReply>

#include <mutex>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {

// Unlimited: the writer's own queue takes up the disk's pauses, so the
// reply needs only enough to keep Qt's network thread reading while this
// thread hands the pieces on; four of them stay well within a few tens of
// MiB.
const qint64 UnlimitedBound = 4 * 1024 * 1024;
// One read's piece: large enough that the reads (each a message to Qt's
// network thread that room was freed) stay few.
const qint64 ReadPiece = 512 * 1024;
// Under a limit: the clock reads at most this often, so the limit costs
// next to nothing.
const int StepMs = 50;
// Under a limit the reply holds this much of the limit's time, and at
// least a kilobyte so the first bytes can always be looked at.
const int LimitedBoundMs = 25;
const qint64 MinLimitedBound = 1024;
const int SpeedWindowMs = 300;

// Qt's network thread reads the socket into a fresh buffer each time.
// glibc maps large ones freshly and gives freed heap back at once, so every
// read of a fast transfer faulted its pages in anew; kept on the heap, the
// same memory serves read after read.
void keepReadBuffersOnTheHeap()
{
#ifdef __GLIBC__
    static std::once_flag once;
    std::call_once(once, [] {
        mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
        mallopt(M_TRIM_THRESHOLD, 128 * 1024 * 1024);
    });
#endif
}

} // namespace

ThrottledReader::ThrottledReader(QObject* parent)
    : QObject(parent)
{
    keepReadBuffersOnTheHeap();
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &ThrottledReader::due);
}

void ThrottledReader::attach(QNetworkReply* reply)
{
    m_timer.stop();
    m_reply = reply;
    m_credit = 0;
    m_creditClock.start();
    m_speedClock.start();
    m_windowBytes = 0;
    applyBound();
}

void ThrottledReader::detach()
{
    m_timer.stop();
    if (m_reply)
        m_reply->setReadBufferSize(0);
    m_reply = nullptr;
    m_tail.clear();
    m_piece = QByteArray();
}

void ThrottledReader::setLimit(int kbPerSecond)
{
    if (kbPerSecond == m_limit)
        return;
    m_limit = kbPerSecond;
    m_credit = 0;
    m_creditClock.start();
    applyBound();
    if (m_limit <= 0 && m_timer.isActive()) {
        m_timer.stop();
        emit due();
    }
}

void ThrottledReader::setBlockSize(int bytes)
{
    m_blockSize = qMax(1, bytes);
}

qint64 ThrottledReader::bufferBound() const
{
    if (m_limit <= 0)
        return UnlimitedBound;
    // Qt tops the reply up only once it was read empty, and then takes as
    // much off the socket as the bound leaves room for: the bound is the
    // step in which the network sees the limit. A few milliseconds of the
    // limit keep every 2 s window close to it.
    return qMax(MinLimitedBound, qint64(bytesPerSecond() * LimitedBoundMs / 1000));
}

void ThrottledReader::applyBound()
{
    if (!m_reply)
        return;
    // Each change is a message to Qt's network thread: only real ones.
    const qint64 bound = bufferBound();
    if (m_reply->readBufferSize() != bound)
        m_reply->setReadBufferSize(bound);
}

bool ThrottledReader::transfer(const Sink& sink)
{
    if (!m_reply)
        return true;
    const qint64 available = m_reply->bytesAvailable();
    if (m_limit <= 0) {
        countSpeed(available);
        return move(available, sink);
    }
    // The time that passed adds to the allowance whatever was read,
    // counted in nanoseconds so frequent reads lose nothing; capped so a
    // stall does not become a burst.
    const double perSecond = bytesPerSecond();
    m_credit += perSecond * double(m_creditClock.nsecsElapsed()) / 1e9;
    m_creditClock.restart();
    m_credit = qMin(m_credit, perSecond * 4 * StepMs / 1000);
    const qint64 n = qMin(qint64(m_credit), available);
    m_credit -= double(n);
    countSpeed(n);
    if (!move(n, sink))
        return false;
    scheduleRead();
    return true;
}

bool ThrottledReader::transferAll(const Sink& sink)
{
    if (!m_reply)
        return true;
    const qint64 n = m_reply->bytesAvailable();
    countSpeed(n);
    if (!move(n, sink))
        return false;
    const QByteArray last = m_tail;
    m_tail = QByteArray();
    return last.isEmpty() || sink(last);
}

bool ThrottledReader::holdsBack() const
{
    return m_limit > 0 && m_reply && m_reply->bytesAvailable() > 0;
}

void ThrottledReader::scheduleRead()
{
    // An empty reply waits for more data, which comes with readyRead.
    if (!m_timer.isActive() && holdsBack())
        m_timer.start(StepMs);
}

bool ThrottledReader::move(qint64 bytes, const Sink& sink)
{
    // Whole blocks go to the sink as read; a piece below a block waits in
    // the tail until the block is complete. The reply itself is always read
    // as far as allowed: a bounded reply that keeps a few bytes is never
    // topped up again (Qt 5.15).
    while (bytes > 0) {
        const qint64 block = m_blockSize;
        const bool toTail = !m_tail.isEmpty() || bytes < block;
        const qint64 want = qMin(toTail ? qMin(bytes, block - m_tail.size()) : bytes - bytes % block, ReadPiece);
        if (toTail) {
            const int had = m_tail.size();
            m_tail.resize(had + int(want));
            const qint64 got = m_reply->read(m_tail.data() + had, want);
            m_tail.resize(had + int(qMax<qint64>(0, got)));
            if (got <= 0)
                return true;
            bytes -= got;
            if (m_tail.size() >= block) {
                const QByteArray full = m_tail;
                m_tail = QByteArray();
                if (!sink(full))
                    return false;
            }
            continue;
        }
        // The same buffer serves piece after piece (hot in the cache, no
        // allocation), unless the sink kept the one before.
        if (!m_piece.isDetached() || m_piece.capacity() < want)
            m_piece = QByteArray(int(ReadPiece), Qt::Uninitialized);
        m_piece.resize(int(want));
        const qint64 got = m_reply->read(m_piece.data(), want);
        if (got <= 0)
            return true;
        bytes -= got;
        if (got < want)
            m_piece.resize(int(got));
        if (!sink(m_piece))
            return false;
    }
    return true;
}

void ThrottledReader::countSpeed(qint64 bytes)
{
    m_windowBytes += bytes;
    const qint64 elapsed = m_speedClock.elapsed();
    if (elapsed > SpeedWindowMs) {
        m_speed = int(m_windowBytes / elapsed);
        m_windowBytes = 0;
        m_speedClock.restart();
    }
}
