#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>

class QNetworkReply;

// Moves a reply's body to a sink in whole blocks, at most at a speed limit.
// (Only the stream's last piece may be shorter than a block.) A sink may
// keep a piece (it is shared, not copied); one that does not lets the same
// buffer serve the next read.
//
// The reply's own buffer is bounded from before its first byte, so Qt
// stops taking data off the socket while the buffer is full: a limit then
// holds on the network (TCP makes the sender wait), not only on the disk,
// and an unlimited transfer keeps its memory flat when the disk is slower
// than the network. Under a limit, reads follow a clock (a token bucket)
// instead of the reply's readyRead.
class ThrottledReader : public QObject
{
    Q_OBJECT
public:
    // Takes the bytes; false when they could not be written.
    using Sink = std::function<bool(const QByteArray& bytes)>;

    explicit ThrottledReader(QObject* parent = nullptr);

    // Call right after the request is issued, before the event loop runs.
    void attach(QNetworkReply* reply);
    // Lets the reply go; its buffer bound is lifted so an abort closes the
    // connection (a bounded reply keeps it open in Qt 5.15).
    void detach();

    // KB/s with a kilobyte of 1000 bytes; 0 or below is unlimited.
    void setLimit(int kbPerSecond);
    int limit() const { return m_limit; }
    void setBlockSize(int bytes);
    int blockSize() const { return m_blockSize; }

    // Takes off the reply what the limit allows now and hands the whole
    // blocks among it to the sink; false when the sink failed. Under a
    // limit a later read is scheduled (due()) while data waits.
    bool transfer(const Sink& sink);
    // Moves everything left, the last piece below a block included (the
    // end of the stream).
    bool transferAll(const Sink& sink);
    // Whether the limit still holds data back in the reply.
    bool holdsBack() const;

    // Bytes per millisecond over the last window of more than 300 ms.
    int speed() const { return m_speed; }

    // The reply's buffer bound for the current limit.
    qint64 bufferBound() const;

signals:
    // The limit allows another read.
    void due();

private:
    bool move(qint64 bytes, const Sink& sink);
    void countSpeed(qint64 bytes);
    void applyBound();
    void scheduleRead();
    double bytesPerSecond() const { return double(m_limit) * 1000.0; }

    QPointer<QNetworkReply> m_reply;
    int m_limit = 0;
    int m_blockSize = 4096;
    double m_credit = 0;         // bytes the limit allows now
    QElapsedTimer m_creditClock; // last time the allowance grew
    QElapsedTimer m_speedClock;  // start of the current speed window
    qint64 m_windowBytes = 0;
    int m_speed = 0;
    QByteArray m_piece;          // the read buffer, while no sink keeps it
    QByteArray m_tail;           // taken off the reply, less than a block
    QTimer m_timer;
};
