#include "ThrottledReader.h"

#include <QNetworkReply>

#include <cmath>
#include <mutex>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {

// Unlimited: enough in the reply to keep the disk busy while Qt's network
// thread fetches more, little enough that memory stays flat.
const qint64 UnlimitedBound = 16 * 1024 * 1024;
// One read's piece: the copy out of the reply stays in the cache for the
// write that follows.
const qint64 ReadPiece = 128 * 1024;
// Under a limit: reads at most this often, so the limit costs next to
// nothing, and the reply holds two such steps.
const int StepMs = 50;
const qint64 QtPiece = 16 * 1024;
const int SpeedWindowMs = 300;

qint64 wholeBlocks(qint64 bytes, int blockSize)
{
    return bytes - bytes % blockSize;
}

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
    m_buffer.clear();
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
    applyBound();
}

qint64 ThrottledReader::bufferBound() const
{
    const qint64 wanted = m_limit <= 0 ? UnlimitedBound : qint64(bytesPerSecond() * 2 * StepMs / 1000);
    // Whole blocks: a full reply whose tail is less than a block is never
    // topped up again by Qt (5.15), and the transfer would stall. In
    // pieces of 16 KB where blocks fit them, as Qt hands data over.
    const qint64 unit = QtPiece % m_blockSize == 0 ? QtPiece : m_blockSize;
    const qint64 units = qMax<qint64>(1, (qMax(wanted, 4 * qint64(m_blockSize)) + unit - 1) / unit);
    return units * unit;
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
        const qint64 n = wholeBlocks(available, m_blockSize);
        countSpeed(n);
        return move(n, sink);
    }
    // The time that passed adds to the allowance whatever was read,
    // counted in nanoseconds so frequent reads lose nothing; capped so a
    // stall does not become a burst.
    const double perSecond = bytesPerSecond();
    m_credit += perSecond * double(m_creditClock.nsecsElapsed()) / 1e9;
    m_creditClock.restart();
    m_credit = qMin(m_credit, qMax(perSecond * 4 * StepMs / 1000, double(m_blockSize)));
    const qint64 n = qMin(wholeBlocks(qint64(m_credit), m_blockSize), wholeBlocks(available, m_blockSize));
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
    return move(n, sink);
}

bool ThrottledReader::holdsBack() const
{
    return m_limit > 0 && m_reply && m_reply->bytesAvailable() >= m_blockSize;
}

void ThrottledReader::scheduleRead()
{
    // Fewer than a block waits for more data, which comes with readyRead.
    if (m_timer.isActive() || !holdsBack())
        return;
    const double missing = double(m_blockSize) - m_credit;
    const double ms = missing <= 0 ? 0 : std::ceil(missing * 1000.0 / bytesPerSecond());
    m_timer.start(int(qBound(double(StepMs), ms, 60000.0)));
}

bool ThrottledReader::move(qint64 bytes, const Sink& sink)
{
    if (bytes <= 0)
        return true;
    if (m_buffer.isEmpty())
        m_buffer.resize(int(ReadPiece));
    while (bytes > 0) {
        const qint64 got = m_reply->read(m_buffer.data(), qMin(bytes, ReadPiece));
        if (got <= 0)
            return true;
        if (!sink(m_buffer.constData(), got))
            return false;
        bytes -= got;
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
