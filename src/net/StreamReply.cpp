#include "StreamReply.h"

#include "OxSingletons.h"
#include "ThrottledReader.h"
#include "WritebackPacer.h"

#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QSet>
#include <QThread>

#include <cerrno>
#include <memory>
#include <unistd.h>

namespace {

// How often the worker tells the GUI thread how far it got.
const int ReportMs = 100;

bool isStreamStatus(int status) { return status == 200 || status == 206; }

// Each write into the page cache at most this much: a large write makes
// the kernel take large folios, whose allocation can cost many times the
// copy (4 writers of 1 GiB on this kernel: 2.2 s in 512 KiB writes, 0.6 s
// in 16 KiB ones, as curl writes).
const qint64 WriteStep = 64 * 1024;

// Writes all of size bytes at offset; false on an error of the file.
bool writeAt(int fd, const char* data, qint64 size, qint64 offset)
{
    while (size > 0) {
        const ssize_t n = ::pwrite(fd, data, size_t(qMin(size, WriteStep)), off_t(offset));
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

// The streams under a speed limit whose worker runs.
QSet<StreamReply*>& limitedReplies()
{
    static QSet<StreamReply*> replies;
    return replies;
}

// The limited streams' network manager: made in their shared thread on
// first use (it is asked for there only) and gone when that thread ends.
QNetworkAccessManager* laneManager()
{
    static QPointer<QNetworkAccessManager> manager;
    if (!manager) {
        manager = new QNetworkAccessManager;
        QObject::connect(QThread::currentThread(), &QThread::finished, manager.data(), &QObject::deleteLater,
                         Qt::DirectConnection);
    }
    return manager;
}

} // namespace

// Lives in the stream's thread: fetches, holds the body back until told
// where it goes, and writes it there.
class StreamReplyWorker : public QObject
{
public:
    explicit StreamReplyWorker(StreamReply* mirror)
        : m_mirror(mirror)
    {
    }

    void start(const QNetworkRequest& request, const QNetworkProxy& proxy, int limit, bool limited)
    {
        QNetworkAccessManager* manager = nullptr;
        if (limited) {
            manager = laneManager();
        } else {
            m_ownManager.reset(new QNetworkAccessManager);
            manager = m_ownManager.get();
        }
        manager->setProxy(proxy);
        m_reader.reset(new ThrottledReader);
        m_reader->setLimit(limit);
        connect(m_reader.get(), &ThrottledReader::due, this, &StreamReplyWorker::pump);
        m_reply = manager->get(request);
        // Bounded before the first byte arrives.
        m_reader->attach(m_reply);
        connect(m_reply, &QNetworkReply::readyRead, this, &StreamReplyWorker::pump);
        connect(m_reply, &QNetworkReply::finished, this, &StreamReplyWorker::replyFinished);
        connect(m_reply, &QNetworkReply::downloadProgress, this, [this](qint64 received, qint64 total) {
            m_received = received;
            m_total = total;
            report(false);
        });
        m_reportClock.start();
    }

    void writeBodyTo(int fd, qint64 offset, int blockSize)
    {
        if (m_mode != Mode::Deciding)
            return;
        m_fd = fd;
        m_at = offset;
        m_pacer.start(offset);
        m_reader->setBlockSize(blockSize);
        m_mode = Mode::Writing;
        pump();
    }

    void discardBody()
    {
        if (m_mode != Mode::Deciding)
            return;
        m_mode = Mode::Discarding;
        pump();
    }

    void setLimit(int kbPerSecond)
    {
        if (m_reader)
            m_reader->setLimit(kbPerSecond);
    }

    // Called while the GUI thread waits: nothing is written or told after it.
    void stop()
    {
        m_mirror = nullptr;
        m_mode = Mode::Ended;
        if (m_reader)
            m_reader->detach();
        if (QNetworkReply* reply = m_reply) {
            reply->disconnect(this);
            reply->abort();
            reply->deleteLater();
        }
        m_reply = nullptr;
    }

private:
    enum class Mode { Waiting, Deciding, Writing, Discarding, Ended };

    int status() const { return m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(); }

    bool headIsReady() const
    {
        if (m_replyDone)
            return true;
        if (!m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid())
            return false;
        return !isStreamStatus(status()) || m_reply->bytesAvailable() >= StreamReply::HeadBytes;
    }

    void pump()
    {
        if (!m_reply)
            return;
        switch (m_mode) {
        case Mode::Waiting:
            if (headIsReady())
                sendHead();
            return;
        case Mode::Deciding:
        case Mode::Ended:
            return;
        case Mode::Discarding:
            m_reply->readAll();
            break;
        case Mode::Writing:
            if (!m_reader->transfer([this](const QByteArray& bytes) { return write(bytes); })) {
                end();
                return;
            }
            break;
        }
        report(false);
        if (m_replyDone && !m_reader->holdsBack())
            end();
    }

    void replyFinished()
    {
        m_replyDone = true;
        pump();
    }

    void sendHead()
    {
        m_mode = Mode::Deciding;
        StreamReply::Head head;
        head.status = status();
        head.reason = m_reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray();
        head.headers = m_reply->rawHeaderPairs();
        head.redirect = m_reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
        head.bytes = m_reply->peek(StreamReply::HeadBytes);
        head.complete = m_replyDone;
        tell([head](StreamReply* mirror) { mirror->headArrived(head); });
    }

    bool write(const QByteArray& bytes)
    {
        if (!writeAt(m_fd, bytes.constData(), bytes.size(), m_at)) {
            m_writeFailed = true;
            return false;
        }
        m_at += bytes.size();
        // Only starts the kernel's writeback, a few MiB at a time.
        m_pacer.reached(m_fd, m_at);
        return true;
    }

    // The body is written as far as it goes: the GUI thread hears the end.
    void end()
    {
        if (m_mode == Mode::Writing && !m_writeFailed)
            m_reader->transferAll([this](const QByteArray& bytes) { return write(bytes); });
        m_mode = Mode::Ended;
        m_reader->detach();
        QNetworkReply* reply = m_reply;
        if (m_writeFailed)
            reply->abort(); // the network need not wait for a disk that takes nothing
        report(true);
        const QNetworkReply::NetworkError error = m_writeFailed ? QNetworkReply::NoError : reply->error();
        const QString text = reply->errorString();
        const bool failed = m_writeFailed;
        tell([error, text, failed](StreamReply* mirror) { mirror->ended(error, text, failed); });
    }

    void report(bool now)
    {
        if (!now && m_reportClock.elapsed() < ReportMs)
            return;
        m_reportClock.restart();
        const qint64 received = m_received;
        const qint64 total = m_total;
        const int speed = m_reader ? m_reader->speed() : 0;
        const bool holdsBack = m_reader && m_reader->holdsBack();
        tell([=](StreamReply* mirror) { mirror->progressed(received, total, speed, holdsBack); });
    }

    template <typename Call>
    void tell(Call call)
    {
        // Delivered on the GUI thread; the mirror outlives every call, as
        // its destructor stops this worker first.
        if (StreamReply* mirror = m_mirror)
            QMetaObject::invokeMethod(mirror, [mirror, call] { call(mirror); }, Qt::QueuedConnection);
    }

    StreamReply* m_mirror;
    std::unique_ptr<QNetworkAccessManager> m_ownManager;
    QPointer<QNetworkReply> m_reply;
    std::unique_ptr<ThrottledReader> m_reader;
    WritebackPacer m_pacer;
    Mode m_mode = Mode::Waiting;
    bool m_replyDone = false;
    bool m_writeFailed = false;
    int m_fd = -1;
    qint64 m_at = 0;
    qint64 m_received = 0;
    qint64 m_total = -1;
    QElapsedTimer m_reportClock;
};

StreamReply::StreamReply(const QNetworkRequest& request, const QNetworkProxy& proxy, int limitKBps, bool limited,
                         QObject* parent)
    : QNetworkReply(parent)
{
    setOperation(QNetworkAccessManager::GetOperation);
    setRequest(request);
    setUrl(request.url());
    open(QIODevice::ReadOnly);
    QThread* thread = nullptr;
    if (limited) {
        thread = limitedThread();
        limitedReplies().insert(this);
    } else {
        m_ownThread = new QThread;
        m_ownThread->setObjectName(QStringLiteral("Stream"));
        m_ownThread->start();
        thread = m_ownThread;
    }
    m_worker = new StreamReplyWorker(this);
    m_worker->moveToThread(thread);
    StreamReplyWorker* worker = m_worker;
    QMetaObject::invokeMethod(
        worker, [worker, request, proxy, limitKBps, limited] { worker->start(request, proxy, limitKBps, limited); },
        Qt::QueuedConnection);
}

StreamReply::~StreamReply()
{
    stopWorker();
}

QThread* StreamReply::limitedThread()
{
    // Limited streams are slow by choice: one thread (with one network
    // thread behind it) wakes once for all of their steps.
    static QThread* thread = nullptr;
    if (!thread) {
        thread = new QThread;
        thread->setObjectName(QStringLiteral("Limited streams"));
        thread->start();
        OxSingletons::add(thread, [] {
            // Torn down before the task list: the streams still at work in
            // it stop first, as their workers must not outlive it.
            const QSet<StreamReply*> replies = limitedReplies();
            for (StreamReply* reply : replies)
                reply->stopWorker();
            thread->quit();
            thread->wait();
            delete thread;
            thread = nullptr;
        });
    }
    return thread;
}

void StreamReply::stopWorker()
{
    if (!m_worker)
        return;
    StreamReplyWorker* worker = m_worker;
    m_worker = nullptr;
    limitedReplies().remove(this);
    QThread* thread = worker->thread();
    if (thread && thread->isRunning()) {
        QMetaObject::invokeMethod(worker, [worker] { worker->stop(); }, Qt::BlockingQueuedConnection);
        // Deleted on its own thread, with its manager: a thread that ends
        // still deletes what waits for it.
        worker->deleteLater();
    } else {
        worker->stop();
        delete worker;
    }
    if (m_ownThread) {
        m_ownThread->quit();
        m_ownThread->wait();
        delete m_ownThread;
        m_ownThread = nullptr;
    }
}

void StreamReply::writeBodyTo(int fd, qint64 offset, int blockSize)
{
    if (StreamReplyWorker* worker = m_worker)
        QMetaObject::invokeMethod(worker, [=] { worker->writeBodyTo(fd, offset, blockSize); }, Qt::QueuedConnection);
}

void StreamReply::discardBody()
{
    QNetworkReply::readAll();
    if (StreamReplyWorker* worker = m_worker)
        QMetaObject::invokeMethod(worker, [worker] { worker->discardBody(); }, Qt::QueuedConnection);
}

void StreamReply::setLimit(int kbPerSecond)
{
    if (StreamReplyWorker* worker = m_worker)
        QMetaObject::invokeMethod(worker, [=] { worker->setLimit(kbPerSecond); }, Qt::QueuedConnection);
}

void StreamReply::abort()
{
    if (m_ended)
        return;
    stopWorker();
    m_ended = true;
    m_holdsBack = false;
    m_speed = 0;
    setError(OperationCanceledError, tr("Operation canceled"));
    setFinished(true);
    emit errorOccurred(OperationCanceledError);
    emit finished();
}

qint64 StreamReply::bytesAvailable() const
{
    return QNetworkReply::bytesAvailable() + (m_head.size() - m_headRead);
}

qint64 StreamReply::readData(char* data, qint64 maxSize)
{
    const qint64 n = qMin<qint64>(maxSize, m_head.size() - m_headRead);
    if (n <= 0)
        return m_ended ? -1 : 0;
    memcpy(data, m_head.constData() + m_headRead, size_t(n));
    m_headRead += int(n);
    return n;
}

void StreamReply::headArrived(const Head& head)
{
    if (m_ended)
        return;
    for (const auto& header : head.headers)
        setRawHeader(header.first, header.second);
    if (head.status > 0)
        setAttribute(QNetworkRequest::HttpStatusCodeAttribute, head.status);
    if (!head.reason.isEmpty())
        setAttribute(QNetworkRequest::HttpReasonPhraseAttribute, head.reason);
    if (head.redirect.isValid())
        setAttribute(QNetworkRequest::RedirectionTargetAttribute, head.redirect);
    m_head = head.bytes;
    m_headRead = 0;
    if (head.complete)
        setFinished(true);
    emit metaDataChanged();
    emit readyRead();
}

void StreamReply::progressed(qint64 received, qint64 total, int speed, bool holdsBack)
{
    if (m_ended)
        return;
    m_speed = speed;
    m_holdsBack = holdsBack;
    emit downloadProgress(received, total);
}

void StreamReply::ended(NetworkError error, const QString& errorString, bool writeFailed)
{
    if (m_ended)
        return;
    m_ended = true;
    m_speed = 0;
    m_holdsBack = false;
    m_writeFailed = writeFailed;
    stopWorker();
    if (error != NoError)
        setError(error, errorString);
    setFinished(true);
    if (error != NoError)
        emit errorOccurred(error);
    emit finished();
}
