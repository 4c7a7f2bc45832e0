#include "TestEnv.h"
#include "SocketReads.h"
#include "TestHttpServer.h"
#include "XDownloadTask.h"
#include "XPref_General.h"
#include "XPref_Task.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <memory>

#include <unistd.h>

using Response = TestHttpServer::Response;
using Request = TestHttpServer::Request;

namespace {

QByteArray sample(int size, int seed = 1)
{
    QByteArray data(size, '\0');
    quint32 x = 2463534242u + quint32(seed);
    for (int i = 0; i < size; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        data[i] = char(x & 0xff);
    }
    return data;
}

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray sha1(const QByteArray& data)
{
    return QCryptographicHash::hash(data, QCryptographicHash::Sha1).toHex();
}

void writeFile(const QString& path, const QByteArray& data)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(data);
}

// A source with a validator: If-Range with another value gets the whole
// data (200) when the server honours it.
Response validated(const Request& request, const QByteArray& data, const QByteArray& etag, bool honourIfRange = true)
{
    Request asked = request;
    const QByteArray ifRange = request.header("if-range");
    if (honourIfRange && !ifRange.isEmpty() && ifRange != etag)
        asked.headers.remove("range");
    Response r = Response::ranged(asked, data, "video/mp4");
    if (!etag.isEmpty())
        r.header("ETag", etag);
    return r;
}

QStringList filesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
}

} // namespace

class TestDownloadTask : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void extensionFromContentType_data();
    void extensionFromContentType();
    void wholeDownloadIsByteIdentical_data();
    void wholeDownloadIsByteIdentical();
    void cutConnectionIsContinuedWithRange();
    void partialFileIsContinued_data();
    void partialFileIsContinued();
    void restartOfTheProgramHalfWayResumes();
    void retriesEndAfterTwentyAttempts();
    void errorPagesAreNeverTheVideo_data();
    void errorPagesAreNeverTheVideo();
    void redirectsAreFollowed_data();
    void redirectsAreFollowed();
    void redirectsThatMustNotBeFollowed_data();
    void redirectsThatMustNotBeFollowed();
    void limitedDownloadCompletes_data();
    void limitedDownloadCompletes();
    void limitHoldsOnTheNetwork_data();
    void limitHoldsOnTheNetwork();
    void limitedReadsTakeSmallStepsOffTheSocket_data();
    void limitedReadsTakeSmallStepsOffTheSocket();
    void stoppedDownloadClosesItsConnection_data();
    void stoppedDownloadClosesItsConnection();
    void thumbnailIsStoredWhole();
    void thumbnailsThatAreRefused_data();
    void thumbnailsThatAreRefused();
    void fileNamesFromTitles_data();
    void fileNamesFromTitles();
    void startAndStopRules();
    void fileErrorsEndTheTask();
    void liveSiteStartsItsFileAgain();
    void changedSourceStartsAgain_data();
    void changedSourceStartsAgain();
    void pagesInsteadOfTheVideoFail_data();
    void pagesInsteadOfTheVideoFail();
    void endWithoutLengthIsConfirmed_data();
    void endWithoutLengthIsConfirmed();
    void stalledStreamIsRestarted();
    void leftoverOfAnotherTypeIsRemoved();
    void partialFileFollowsRenames();
    void partFromTheFirstByteIsTheWholeFile();

private:
    // A task that the capture service would have found the stream of.
    XDownloadTask* newTask(const QString& title = QStringLiteral("clip"));
    // A new task fetching data at 400 KB/s, once its partial file holds
    // more than partBytes.
    XDownloadTask* startSlowly(const QString& path, const QByteArray& data, const QByteArray& type, qint64 partBytes);
    // Hands the stream address over and waits for the task to end.
    bool runToEnd(XDownloadTask* task, const QString& streamUrl, int timeoutMs = 30000);

    TestHttpServer m_server;
    std::unique_ptr<QTemporaryDir> m_dir;
    QList<XDownloadTask*> m_tasks;
};

void TestDownloadTask::initTestCase()
{
    QCoreApplication::setOrganizationName(QStringLiteral("ClipfetchTests"));
    QCoreApplication::setApplicationName(QStringLiteral("tst_downloadtask"));
    TestEnv::resetFramework();
    QVERIFY(m_server.start());
}

void TestDownloadTask::init()
{
    m_dir.reset(new QTemporaryDir);
    QVERIFY(m_dir->isValid());
    XPref_General::instance()->setTempPath(m_dir->filePath(QStringLiteral("temp")));
    XPref_Task::instance()->setCacheSize(2048);
    XDownloadTask::setRetryIntervalMs(20);
    XDownloadTask::setStallTimeoutMs(60000);
    m_server.clearRoutes();
    m_server.clearLog();
}

void TestDownloadTask::cleanup()
{
    qDeleteAll(m_tasks);
    m_tasks.clear();
}

XDownloadTask* TestDownloadTask::newTask(const QString& title)
{
    auto* task = new XDownloadTask;
    m_tasks.append(task);
    task->setTitle(title);
    task->setTempSavePath(m_dir->filePath(QStringLiteral("work")));
    return task;
}

XDownloadTask* TestDownloadTask::startSlowly(const QString& path, const QByteArray& data, const QByteArray& type,
                                             qint64 partBytes)
{
    Response slow;
    slow.bytesPerSecond = 400000;
    m_server.routeData(path, data, type, true, slow);
    XDownloadTask* task = newTask();
    task->setStatus(XTask::STATUS_CAPTURING);
    task->urlCaptured(m_server.urlText(path));
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 20000
           && (task->fileName().isEmpty() || QFileInfo(XDownloadTask::partialPath(task->fileName())).size() <= partBytes))
        QTest::qWait(5);
    return task;
}

bool TestDownloadTask::runToEnd(XDownloadTask* task, const QString& streamUrl, int timeoutMs)
{
    task->setStatus(XTask::STATUS_CAPTURING);
    task->urlCaptured(streamUrl);
    QElapsedTimer clock;
    clock.start();
    while (task->status() != XTask::STATUS_STOPPED && clock.elapsed() < timeoutMs)
        QTest::qWait(10);
    return task->status() == XTask::STATUS_STOPPED;
}

void TestDownloadTask::extensionFromContentType_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("ext");
    QTest::newRow("mp4") << "video/mp4" << "mp4";
    QTest::newRow("webm") << "video/webm" << "webm";
    QTest::newRow("parameters ignored") << "video/webm; codecs=\"vp8, vorbis\"" << "webm";
    QTest::newRow("case ignored") << "Video/MP4" << "mp4";
    QTest::newRow("x-flv") << "video/x-flv" << "flv";
    QTest::newRow("flash") << "application/x-shockwave-flash" << "flv";
    QTest::newRow("3gpp") << "video/3gpp" << "3gp";
    QTest::newRow("no slash") << "video" << "";
    QTest::newRow("leading slash") << "/mp4" << "";
    QTest::newRow("empty") << "" << "";
    QTest::newRow("octet stream is no video type") << "application/octet-stream" << "";
    QTest::newRow("html is no video type") << "text/html; charset=utf-8" << "";
}

void TestDownloadTask::extensionFromContentType()
{
    QFETCH(QString, type);
    QFETCH(QString, ext);
    QCOMPARE(XDownloadTask::extensionFromContentType(type), ext);
}

void TestDownloadTask::wholeDownloadIsByteIdentical_data()
{
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<bool>("chunked");
    QTest::addColumn<bool>("contentLength");
    QTest::addColumn<QString>("suffix");
    QTest::newRow("mp4 with length") << QByteArray("video/mp4") << false << true << "mp4";
    QTest::newRow("webm with codecs") << QByteArray("video/webm; codecs=vp9") << false << true << "webm";
    QTest::newRow("chunked flv") << QByteArray("video/x-flv") << true << false << "flv";
    QTest::newRow("no length, unknown type") << QByteArray("application/octet-stream") << false << false << "flv";
    QTest::newRow("no type") << QByteArray() << false << true << "flv";
}

void TestDownloadTask::wholeDownloadIsByteIdentical()
{
    QFETCH(QByteArray, contentType);
    QFETCH(bool, chunked);
    QFETCH(bool, contentLength);
    QFETCH(QString, suffix);
    const QByteArray data = sample(300001);
    Response shape;
    shape.chunked = chunked;
    shape.contentLength = contentLength;
    m_server.routeData(QStringLiteral("/v"), data, contentType, true, shape);

    XDownloadTask* task = newTask();
    QVERIFY(runToEnd(task, m_server.urlText(QStringLiteral("/v?token=1"))));
    QCOMPARE(task->result(), 1);
    QCOMPARE(task->progress(), 100);
    QCOMPARE(QFileInfo(task->fileName()).suffix(), suffix);
    QCOMPARE(QFileInfo(task->fileName()).path(), m_dir->filePath(QStringLiteral("work")));
    QCOMPARE(sha1(fileBytes(task->fileName())), sha1(data));
    QCOMPARE(task->fileSize(), qint64(data.size()));
    // Qt may send the request once more by itself when a connection
    // closes under it; the task asks for no range here but the one from
    // the end that confirms a body without length.
    const bool confirmed = !contentLength && !chunked;
    QVERIFY(m_server.count(QStringLiteral("/v")) <= (confirmed ? 4 : 2));
    for (const Request& r : m_server.requests())
        QVERIFY(r.header("range").isEmpty() || (confirmed && r.header("range") == "bytes=300001-"));
}

void TestDownloadTask::cutConnectionIsContinuedWithRange()
{
    const QByteArray data = sample(200000);
    auto calls = std::make_shared<QAtomicInt>(0);
    m_server.route(QStringLiteral("/cut"), [=](const Request& request) {
        Response r = Response::ranged(request, data, "video/mp4");
        if (calls->fetchAndAddOrdered(1) == 0)
            r.cutAfter = 70000;
        return r;
    });
    XDownloadTask* task = newTask();
    QVERIFY(runToEnd(task, m_server.urlText(QStringLiteral("/cut"))));
    QCOMPARE(task->result(), 1);
    QCOMPARE(sha1(fileBytes(task->fileName())), sha1(data));
    const QList<Request> seen = m_server.requests(QStringLiteral("/cut"));
    // Qt itself may send a request again at once when the connection
    // drops before it read the answer; the task's own restart is the
    // ranged one, one retry interval after the cut.
    QVERIFY(seen.size() >= 2 && seen.size() <= 3);
    QVERIFY(seen.first().header("range").isEmpty());
    const Request& resumed = seen.last();
    const qint64 from = resumed.header("range").mid(6).chopped(1).toLongLong();
    QVERIFY2(from > 0 && from < 70000, resumed.header("range").constData());
    QVERIFY(resumed.receivedMs - seen.first().receivedMs >= XDownloadTask::retryIntervalMs());
    QCOMPARE(task->reStartCount(), 1);
}

void TestDownloadTask::partialFileIsContinued_data()
{
    QTest::addColumn<bool>("honourRange");
    QTest::newRow("server sends the rest (206)") << true;
    QTest::newRow("server ignores the range (200)") << false;
}

void TestDownloadTask::partialFileIsContinued()
{
    QFETCH(bool, honourRange);
    const QByteArray data = sample(50000);
    m_server.routeData(QStringLiteral("/p.mp4"), data, "video/mp4", honourRange);
    XDownloadTask* task = newTask();
    QDir().mkpath(task->tempSavePath());
    const QString path = task->tempSavePath() + QStringLiteral("/clip.mp4");
    writeFile(path, data.left(1001));
    task->setFileName(path);

    QVERIFY(runToEnd(task, m_server.urlText(QStringLiteral("/p.mp4"))));
    QCOMPARE(task->result(), 1);
    QCOMPARE(task->fileName(), path);
    QCOMPARE(m_server.requests().first().header("range"), QByteArray("bytes=1000-"));
    // Never a whole copy appended to the part.
    QCOMPARE(QFileInfo(path).size(), qint64(data.size()));
    QCOMPARE(sha1(fileBytes(path)), sha1(data));
}

void TestDownloadTask::restartOfTheProgramHalfWayResumes()
{
    const QByteArray data = sample(400000, 7);
    XDownloadTask* first = startSlowly(QStringLiteral("/slow.flv"), data, "video/x-flv", 60000);
    QVERIFY(QFileInfo(XDownloadTask::partialPath(first->fileName())).size() > 60000);
    const QString id = first->id();
    const QString path = first->fileName();
    // Until it is whole, nothing under the video's name.
    QVERIFY(!QFile::exists(path));
    m_tasks.removeOne(first);
    delete first; // the program goes away mid-transfer
    const qint64 part = QFileInfo(XDownloadTask::partialPath(path)).size();
    QVERIFY(part > 0 && part < data.size());
    QCOMPARE(fileBytes(XDownloadTask::partialPath(path)), data.left(int(part)));

    // As the task store brings it back at the next start.
    auto* again = new XDownloadTask(id);
    m_tasks.append(again);
    again->setTitle(QStringLiteral("clip"));
    again->setTempSavePath(m_dir->filePath(QStringLiteral("work")));
    again->setFileName(path);
    m_server.routeData(QStringLiteral("/slow.flv"), data, "video/x-flv");
    QVERIFY(runToEnd(again, m_server.urlText(QStringLiteral("/slow.flv"))));
    QCOMPARE(again->result(), 1);
    QCOMPARE(again->fileName(), path);
    QCOMPARE(sha1(fileBytes(path)), sha1(data));
    QCOMPARE(filesIn(QFileInfo(path).path()), QStringList(QFileInfo(path).fileName()));
    const QList<Request> seen = m_server.requests(QStringLiteral("/slow.flv"));
    QCOMPARE(seen.last().header("range"), "bytes=" + QByteArray::number(part - 1) + '-');
}

void TestDownloadTask::retriesEndAfterTwentyAttempts()
{
    const QByteArray data = sample(20000);
    // The range is ignored and the answer cut each time: no attempt ever
    // gets further than the one before.
    Response cut;
    cut.cutAfter = 5000;
    m_server.routeData(QStringLiteral("/always-cut"), data, "video/mp4", false, cut);
    XDownloadTask* task = newTask();
    QVERIFY(runToEnd(task, m_server.urlText(QStringLiteral("/always-cut"))));
    QCOMPARE(task->result(), -998);
    QCOMPARE(task->reStartCount(), XDownloadTask::MaxRestarts);
    // Twenty attempts, each after the retry interval; Qt may add a resend
    // of its own right after a cut, which is not one of the task's waits.
    const QList<Request> seen = m_server.requests(QStringLiteral("/always-cut"));
    QVERIFY2(seen.size() >= XDownloadTask::MaxRestarts && seen.size() <= XDownloadTask::MaxRestarts + 5,
             qPrintable(QString::number(seen.size())));
    int waits = 0;
    for (int i = 1; i < seen.size(); ++i) {
        if (seen.at(i).receivedMs - seen.at(i - 1).receivedMs >= XDownloadTask::retryIntervalMs())
            ++waits;
    }
    QCOMPARE(waits, XDownloadTask::MaxRestarts - 1);
    // The part stays for a later run, never more than one answer's worth,
    // and never under the name of the video.
    QVERIFY(!QFile::exists(task->fileName()));
    const QString part = XDownloadTask::partialPath(task->fileName());
    QVERIFY(QFileInfo(part).size() > 0);
    QVERIFY(QFileInfo(part).size() <= 5000);
}

void TestDownloadTask::errorPagesAreNeverTheVideo_data()
{
    QTest::addColumn<int>("status");
    QTest::newRow("404 with a body") << 404;
    QTest::newRow("500 with a body") << 500;
}

void TestDownloadTask::errorPagesAreNeverTheVideo()
{
    QFETCH(int, status);
    XDownloadTask::setRetryIntervalMs(1);
    m_server.route(QStringLiteral("/gone"), Response::withStatus(status, "<html><body>not here</body></html>"));
    XDownloadTask* task = newTask();
    QVERIFY(runToEnd(task, m_server.urlText(QStringLiteral("/gone"))));
    QCOMPARE(task->result(), -998);
    QVERIFY(task->fileName().isEmpty() || QFileInfo(task->fileName()).size() == 0);
    QCOMPARE(m_server.count(QStringLiteral("/gone")), XDownloadTask::MaxRestarts);
}

void TestDownloadTask::redirectsAreFollowed_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QByteArray>("location"); // %1 is the server's port
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("hops");
    QTest::newRow("302 absolute with a body") << 302 << QByteArray("http://127.0.0.1:%1/final.mp4")
                                              << QByteArray("<a href=final.mp4>moved</a>") << 1;
    QTest::newRow("301 relative without a body") << 301 << QByteArray("final.mp4") << QByteArray() << 1;
    QTest::newRow("307 root-relative") << 307 << QByteArray("/final.mp4") << QByteArray("x") << 1;
    QTest::newRow("chain of ten") << 302 << QByteArray("/final.mp4") << QByteArray() << 10;
}

void TestDownloadTask::redirectsAreFollowed()
{
    QFETCH(int, code);
    QFETCH(QByteArray, location);
    QFETCH(QByteArray, body);
    QFETCH(int, hops);
    const QByteArray data = sample(100000, 3);
    m_server.routeData(QStringLiteral("/final.mp4"), data, "video/mp4");
    const QByteArray target = location.contains("%1")
        ? QString::fromLatin1(location).arg(m_server.port()).toLatin1()
        : location;
    for (int i = 1; i < hops; ++i)
        m_server.route(QStringLiteral("/hop%1").arg(i), Response::redirect(code, "/hop" + QByteArray::number(i + 1), body));
    m_server.route(QStringLiteral("/hop%1").arg(hops), Response::redirect(code, target, body));

    XDownloadTask* task = newTask();
    QVERIFY(runToEnd(task, m_server.urlText(QStringLiteral("/hop1"))));
    QCOMPARE(task->result(), 1);
    QCOMPARE(sha1(fileBytes(task->fileName())), sha1(data));
    QCOMPARE(m_server.count(QStringLiteral("/final.mp4")), 1);
    // A redirect's body never lands in the file: it holds the video only.
    QCOMPARE(QFileInfo(task->fileName()).size(), qint64(data.size()));
}

void TestDownloadTask::redirectsThatMustNotBeFollowed_data()
{
    QTest::addColumn<QByteArray>("location");
    QTest::addColumn<int>("requests");
    QTest::newRow("to ftp") << QByteArray("ftp://127.0.0.1/video.mp4") << 1;
    QTest::newRow("to a file") << QByteArray("file:///etc/passwd") << 1;
    QTest::newRow("a loop") << QByteArray("/loop") << XDownloadTask::MaxRedirects + 1;
}

void TestDownloadTask::redirectsThatMustNotBeFollowed()
{
    QFETCH(QByteArray, location);
    QFETCH(int, requests);
    m_server.route(QStringLiteral("/loop"), Response::redirect(302, location));
    XDownloadTask* task = newTask();
    QVERIFY(runToEnd(task, m_server.urlText(QStringLiteral("/loop"))));
    QCOMPARE(task->result(), -998);
    QCOMPARE(m_server.count(QStringLiteral("/loop")), requests);
    QVERIFY(task->fileName().isEmpty());
}

void TestDownloadTask::limitedDownloadCompletes_data()
{
    QTest::addColumn<int>("block"); // the read block setting, in bytes
    QTest::addColumn<bool>("chunked");
    QTest::addColumn<bool>("contentLength");
    QTest::newRow("2 KB blocks") << 2048 << false << true;
    QTest::newRow("2 KB blocks, chunked") << 2048 << true << false;
    QTest::newRow("2 KB blocks, no length") << 2048 << false << false;
    QTest::newRow("1-byte blocks") << 1 << false << true;
    QTest::newRow("blocks of an odd size") << 3000 << true << false;
    QTest::newRow("blocks larger than the file") << 1024 * 1024 << false << true;
}

void TestDownloadTask::limitedDownloadCompletes()
{
    QFETCH(int, block);
    QFETCH(bool, chunked);
    QFETCH(bool, contentLength);
    XPref_Task::instance()->setCacheSize(block);
    // A small limit: whole blocks within the allowance, then the tail.
    const QByteArray data = sample(60000 + 777, 5);
    Response shape;
    shape.chunked = chunked;
    shape.contentLength = contentLength;
    m_server.routeData(QStringLiteral("/limited.mp4"), data, "video/mp4", true, shape);
    XDownloadTask* task = newTask();
    task->setSpeedLimit(100);
    QVERIFY(runToEnd(task, m_server.urlText(QStringLiteral("/limited.mp4"))));
    QCOMPARE(task->result(), 1);
    QCOMPARE(sha1(fileBytes(task->fileName())), sha1(data));
    QCOMPARE(task->speed(), 0);
}

void TestDownloadTask::limitHoldsOnTheNetwork_data()
{
    QTest::addColumn<int>("downloads");
    QTest::addColumn<int>("share"); // KB/s each, as the scheduler hands it out
    QTest::newRow("one at 200 KB/s") << 1 << 200;
    QTest::newRow("three sharing 300 KB/s") << 3 << 100;
}

void TestDownloadTask::limitHoldsOnTheNetwork()
{
    QFETCH(int, downloads);
    QFETCH(int, share);
    // Served as fast as the client takes it: only the client's reading
    // holds the sender back. A server of its own, so only this case's
    // connections count, not those an earlier case may still be closing.
    TestHttpServer server;
    server.routeData(QStringLiteral("/fast.mp4"), sample(4000000, 17), "video/mp4");
    QVERIFY(server.start());
    // Started before any request, this clock runs at least as long as the
    // limit's own, which starts from nothing when the reply comes: by any
    // moment the limit has allowed at most its rate times this clock.
    QElapsedTimer clock;
    clock.start();
    QList<XDownloadTask*> tasks;
    for (int i = 0; i < downloads; ++i) {
        XDownloadTask* task = newTask(QStringLiteral("limited %1").arg(i));
        task->setSpeedLimit(share);
        task->setStatus(XTask::STATUS_CAPTURING);
        task->urlCaptured(server.urlText(QStringLiteral("/fast.mp4")));
        tasks << task;
    }
    const double bytesPerMs = downloads * share;
    // What the limit allowed is what reached the files (a block waiting
    // for its end at most on top).
    const qint64 slack = downloads * qint64(XPref_Task::instance()->cacheSize());
    auto allowed = [&tasks] {
        qint64 sum = 0;
        for (XDownloadTask* task : qAsConst(tasks))
            sum += task->fileName().isEmpty() ? 0 : QFileInfo(XDownloadTask::partialPath(task->fileName())).size();
        return sum;
    };
    qint64 written = 0;
    // Until two seconds' worth have been written, however long the machine
    // needs for them.
    while (written < 2 * bytesPerMs * 1000) {
        QTest::qWait(100);
        written = allowed();
        const qint64 ms = clock.elapsed();
        const QString seen = QStringLiteral("%1 bytes in %2 ms").arg(written).arg(ms);
        QVERIFY2(written <= bytesPerMs * ms + slack, qPrintable(seen));
        QVERIFY2(ms < 60000, qPrintable(seen));
    }
}

void TestDownloadTask::limitedReadsTakeSmallStepsOffTheSocket_data()
{
    QTest::addColumn<int>("limit"); // KB/s
    QTest::newRow("50 KB/s") << 50;
    QTest::newRow("500 KB/s") << 500;
}

void TestDownloadTask::limitedReadsTakeSmallStepsOffTheSocket()
{
    QFETCH(int, limit);
    // The network sees the limit in the steps in which the program takes
    // bytes off its socket. Steps of a twentieth of a 2 s window keep every
    // window close to the limit; Qt's own 16 KB reads were a sixth of one
    // at 50 KB/s.
    TestHttpServer server;
    // Large enough for many steps, small enough that a file read ahead at
    // once is written out within the wait below.
    server.routeData(QStringLiteral("/fast.mp4"), sample(1000000, 23), "video/mp4");
    QVERIFY(server.start());
    SocketReadCounter reads(getpid(), server.port());
    XDownloadTask* task = newTask();
    task->setSpeedLimit(limit);
    task->setStatus(XTask::STATUS_CAPTURING);
    task->urlCaptured(server.urlText(QStringLiteral("/fast.mp4")));
    // Each step seen between two looks is one read or, when this thread
    // got the processor late, several: the smallest of many is one read.
    QList<qint64> steps;
    qint64 last = reads.now();
    QElapsedTimer clock;
    clock.start();
    while (steps.size() < 20 && clock.elapsed() < 60000) {
        QTest::qWait(5);
        const qint64 now = reads.now();
        if (now > last)
            steps << now - last;
        last = now;
        // Qt's network thread may take the first reply off the socket
        // before the bound set right after the request reaches it; on a
        // loaded machine with a server on the same host the whole file can
        // come at once, its connection closed before the first look, and
        // there are no steps to see. The limit then holds on the disk only.
        const bool ended = task->status() == XTask::STATUS_STOPPED;
        if (ended)
            QCOMPARE(task->result(), 1);
        if (ended || last > 500000 || server.bytesAcked() > 500000)
            QSKIP("the reply read ahead before its bound reached Qt's network thread");
    }
    QVERIFY2(steps.size() == 20, qPrintable(QStringLiteral("%1 steps, %2 bytes read, %3 sent")
                                                .arg(steps.size()).arg(last).arg(server.bytesAcked())));
    // The first step holds the headers.
    steps.removeFirst();
    const qint64 smallest = *std::min_element(steps.begin(), steps.end());
    const qint64 twentieth = qint64(limit) * 1000 * 2 / 20;
    QVERIFY2(smallest <= twentieth, qPrintable(QStringLiteral("%1 bytes at a time").arg(smallest)));
}

void TestDownloadTask::stoppedDownloadClosesItsConnection_data()
{
    QTest::addColumn<int>("limit");
    QTest::addColumn<bool>("deleted"); // right after the stop, as at exit
    QTest::newRow("unlimited") << 0 << false;
    QTest::newRow("limited") << 20 << false;
    QTest::newRow("limited, then deleted") << 20 << true;
}

void TestDownloadTask::stoppedDownloadClosesItsConnection()
{
    QFETCH(int, limit);
    Response slow;
    slow.bytesPerSecond = 100000;
    m_server.routeData(QStringLiteral("/long.mp4"), sample(2000000, 19), "video/mp4", true, slow);
    QTRY_COMPARE(m_server.openConnections(), 0);
    XDownloadTask* task = newTask();
    task->setSpeedLimit(limit);
    task->setStatus(XTask::STATUS_CAPTURING);
    task->urlCaptured(m_server.urlText(QStringLiteral("/long.mp4")));
    QTRY_VERIFY(!task->fileName().isEmpty() && QFileInfo(XDownloadTask::partialPath(task->fileName())).size() > 0);
    QCOMPARE(m_server.openConnections(), 1);
    task->stop();
    QFETCH(bool, deleted);
    if (deleted) {
        m_tasks.removeOne(task);
        delete task;
    }
    // Nothing more is fetched for a stopped task.
    QTRY_COMPARE_WITH_TIMEOUT(m_server.openConnections(), 0, 3000);
}

void TestDownloadTask::thumbnailIsStoredWhole()
{
    const QByteArray jpeg = "\xff\xd8\xff\xe0" + sample(30000, 9) + "\xff\xd9";
    m_server.route(QStringLiteral("/thumb.jpg"), Response::ok(jpeg, "image/jpeg"));
    m_server.route(QStringLiteral("/thumb-moved"), Response::redirect(302, "thumb.jpg", "moved"));
    XDownloadTask* task = newTask();
    const QString expected = XPref_General::instance()->tempPath() + QLatin1Char('/') + task->id() + ".jpg";
    // A leftover of an earlier run at the same place.
    QDir().mkpath(XPref_General::instance()->tempPath());
    writeFile(expected, sample(50000, 11));

    task->setStatus(XTask::STATUS_CAPTURING);
    task->thumbnailCaptured(m_server.urlText(QStringLiteral("/thumb-moved")));
    QTRY_COMPARE(task->thumbFileName(), expected);
    QCOMPARE(fileBytes(expected), jpeg);

    // A second address is ignored once a thumbnail is stored.
    task->thumbnailCaptured(m_server.urlText(QStringLiteral("/thumb.jpg")));
    QTest::qWait(50);
    QCOMPARE(m_server.count(QStringLiteral("/thumb.jpg")), 1);
}

void TestDownloadTask::thumbnailsThatAreRefused_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("not found") << "/missing.jpg";
    QTest::newRow("too large") << "/huge.jpg";
    QTest::newRow("not http") << "file:///etc/hostname";
}

void TestDownloadTask::thumbnailsThatAreRefused()
{
    QFETCH(QString, path);
    m_server.route(QStringLiteral("/missing.jpg"), Response::withStatus(404, "<html>no</html>"));
    m_server.route(QStringLiteral("/huge.jpg"),
                   Response::ok(QByteArray(int(XDownloadTask::MaxThumbnailBytes) + 100000, 'j'), "image/jpeg"));
    XDownloadTask* task = newTask();
    task->setStatus(XTask::STATUS_CAPTURING);
    task->thumbnailCaptured(path.startsWith(QLatin1Char('/')) ? m_server.urlText(path) : path);
    if (path.startsWith(QLatin1Char('/')))
        QTRY_COMPARE(m_server.count(path), 1);
    QTest::qWait(200);
    QVERIFY(task->thumbFileName().isEmpty());
    QVERIFY(!QFile::exists(XPref_General::instance()->tempPath() + QLatin1Char('/') + task->id() + ".jpg"));
}

void TestDownloadTask::fileNamesFromTitles_data()
{
    QTest::addColumn<QString>("title");
    QTest::newRow("empty title") << "";
    QTest::newRow("blank title") << "   ";
    QTest::newRow("long ascii title") << QString(400, QLatin1Char('a'));
    QTest::newRow("long multi-byte title") << QString(300, QChar(0x65e5));
    QTest::newRow("only invalid characters") << "???***";
}

void TestDownloadTask::fileNamesFromTitles()
{
    QFETCH(QString, title);
    const QByteArray data = sample(5000);
    m_server.routeData(QStringLiteral("/n"), data, "video/mp4");
    XDownloadTask* task = newTask(title);
    QVERIFY(runToEnd(task, m_server.urlText(QStringLiteral("/n"))));
    QCOMPARE(task->result(), 1);
    const QString name = QFileInfo(task->fileName()).fileName();
    QVERIFY(!QFileInfo(task->fileName()).completeBaseName().isEmpty());
    QVERIFY2(name.toUtf8().size() <= 255, qPrintable(name));
    QVERIFY(name.endsWith(QLatin1String(".mp4")));
    QCOMPARE(fileBytes(task->fileName()), data);
}

void TestDownloadTask::startAndStopRules()
{
    const QByteArray data = sample(8000);
    m_server.routeData(QStringLiteral("/s.mp4"), data, "video/mp4");
    XDownloadTask* task = newTask();
    QVERIFY(runToEnd(task, m_server.urlText(QStringLiteral("/s.mp4"))));
    QCOMPARE(task->result(), 1);
    const QString oldFile = task->fileName();

    // No capture view here: the capture cannot begin.
    QCOMPARE(task->start(), -998);
    QCOMPARE(task->result(), -998);
    QCOMPARE(task->status(), XTask::STATUS_STOPPED);
    QCOMPARE(task->errorCount(), 1);
    QVERIFY(task->fileName().isEmpty()); // a finished task gets a new file
    QVERIFY(QFile::exists(oldFile));     // and its old one stays

    task->setStatus(XTask::STATUS_DOWNLOADING);
    QCOMPARE(task->start(), -1000);
    QCOMPARE(task->status(), XTask::STATUS_DOWNLOADING);
    task->setStatus(XTask::STATUS_STOPPED);

    // Stopped mid-transfer: status 5, result 0, no restart afterwards.
    Response slow;
    slow.bytesPerSecond = 20000;
    m_server.routeData(QStringLiteral("/slow.mp4"), sample(200000), "video/mp4", true, slow);
    XDownloadTask* running = newTask(QStringLiteral("running"));
    running->setStatus(XTask::STATUS_CAPTURING);
    running->urlCaptured(m_server.urlText(QStringLiteral("/slow.mp4")));
    QTRY_COMPARE(running->status(), XTask::STATUS_DOWNLOADING);
    QTRY_VERIFY(!running->fileName().isEmpty());
    QCOMPARE(running->stop(), 0);
    QCOMPARE(running->status(), XTask::STATUS_STOPPED);
    QCOMPARE(running->result(), 0);
    QVERIFY(!running->isWritingFile());
    QTest::qWait(100);
    QCOMPARE(m_server.count(QStringLiteral("/slow.mp4")), 1);
    QCOMPARE(running->stop(), 0);
    QCOMPARE(running->status(), XTask::STATUS_STOPPED);
}

void TestDownloadTask::fileErrorsEndTheTask()
{
    m_server.routeData(QStringLiteral("/f.mp4"), sample(10000), "video/mp4");
    // No folder to name a file in.
    XDownloadTask* nowhere = newTask();
    nowhere->setTempSavePath(QString());
    QVERIFY(runToEnd(nowhere, m_server.urlText(QStringLiteral("/f.mp4"))));
    QCOMPARE(nowhere->result(), -997);
    QCOMPARE(nowhere->speed(), 0);

    // A file name that cannot be opened for writing (a folder).
    XDownloadTask* blocked = newTask();
    const QString folder = m_dir->filePath(QStringLiteral("work/clip.mp4"));
    QVERIFY(QDir().mkpath(folder));
    blocked->setFileName(folder);
    QVERIFY(runToEnd(blocked, m_server.urlText(QStringLiteral("/f.mp4"))));
    QCOMPARE(blocked->result(), -996);
    QVERIFY(QFileInfo(folder).isDir());
}

void TestDownloadTask::liveSiteStartsItsFileAgain()
{
    const QByteArray data = sample(30000, 13);
    m_server.routeData(QStringLiteral("/live.flv"), data, "video/x-flv");
    XDownloadTask* task = newTask();
    task->setUrl(QStringLiteral("http://www.blogtv.com/people/someone"));
    QDir().mkpath(task->tempSavePath());
    const QString path = task->tempSavePath() + QStringLiteral("/clip.flv");
    writeFile(path, sample(5000, 99));
    task->setFileName(path);
    QVERIFY(runToEnd(task, m_server.urlText(QStringLiteral("/live.flv"))));
    QCOMPARE(task->result(), 1);
    QVERIFY(m_server.requests().first().header("range").isEmpty());
    QCOMPARE(fileBytes(path), data);
}

void TestDownloadTask::changedSourceStartsAgain_data()
{
    QTest::addColumn<QByteArray>("etagBefore");
    QTest::addColumn<QByteArray>("etagAfter");
    QTest::addColumn<bool>("honourIfRange");
    QTest::addColumn<int>("sizeAfter");
    QTest::addColumn<bool>("programRestarted");
    QTest::newRow("validator honoured: whole new file") << QByteArray("\"a\"") << QByteArray("\"b\"") << true << 200000 << false;
    QTest::newRow("validator ignored, new ETag on the part") << QByteArray("\"a\"") << QByteArray("\"b\"") << false << 200000 << false;
    QTest::newRow("no validator, new total") << QByteArray() << QByteArray() << false << 230000 << false;
    QTest::newRow("validator kept across a restart of the program") << QByteArray("\"a\"") << QByteArray("\"b\"") << true << 200000 << true;
    QTest::newRow("total kept across a restart of the program") << QByteArray() << QByteArray() << false << 180000 << true;
}

void TestDownloadTask::changedSourceStartsAgain()
{
    QFETCH(QByteArray, etagBefore);
    QFETCH(QByteArray, etagAfter);
    QFETCH(bool, honourIfRange);
    QFETCH(int, sizeAfter);
    QFETCH(bool, programRestarted);
    const QByteArray before = sample(200000, 21);
    const QByteArray after = sample(sizeAfter, 22);
    auto calls = std::make_shared<QAtomicInt>(0);
    m_server.route(QStringLiteral("/changing.mp4"), [=](const Request& request) {
        if (calls->fetchAndAddOrdered(1) == 0) {
            Response r = validated(request, before, etagBefore);
            r.cutAfter = 80000;
            return r;
        }
        return validated(request, after, etagAfter, honourIfRange);
    });
    XDownloadTask* task = newTask();
    const QString url = m_server.urlText(QStringLiteral("/changing.mp4"));
    if (programRestarted) {
        // The first run ends at the cut; the next one is a new task object
        // restored from the task files.
        XDownloadTask::setRetryIntervalMs(60000);
        task->setStatus(XTask::STATUS_CAPTURING);
        task->urlCaptured(url);
        QTRY_VERIFY(*calls >= 1 && task->reStartCount() == 1);
        const QString id = task->id();
        const QString path = task->fileName();
        m_tasks.removeOne(task);
        delete task;
        XDownloadTask::setRetryIntervalMs(20);
        task = new XDownloadTask(id);
        m_tasks.append(task);
        task->setTitle(QStringLiteral("clip"));
        task->setTempSavePath(m_dir->filePath(QStringLiteral("work")));
        task->setFileName(path);
    }
    QVERIFY(runToEnd(task, url));
    QCOMPARE(task->result(), 1);
    QCOMPARE(sha1(fileBytes(task->fileName())), sha1(after));
    const QList<Request> seen = m_server.requests(QStringLiteral("/changing.mp4"));
    QVERIFY(seen.size() >= 2);
    bool askedWithValidator = false;
    for (const Request& r : seen)
        askedWithValidator |= !r.header("range").isEmpty() && !r.header("if-range").isEmpty()
            && r.header("if-range") == etagBefore;
    QCOMPARE(askedWithValidator, !etagBefore.isEmpty());
    QCOMPARE(filesIn(m_dir->filePath(QStringLiteral("work"))), QStringList(QFileInfo(task->fileName()).fileName()));
}

void TestDownloadTask::pagesInsteadOfTheVideoFail_data()
{
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("access denied page") << QByteArray("text/html") << QByteArray("<html><body>Access denied</body></html>");
    QTest::newRow("login page as plain text") << QByteArray("text/plain; charset=utf-8") << QByteArray("Please log in to watch this video.\n");
    QTest::newRow("page that claims to be a video") << QByteArray("video/x-flv")
                                                    << QByteArray("\n  <!DOCTYPE html><html><head><title>Login</title></head></html>");
    QTest::newRow("page without a type") << QByteArray() << QByteArray("<HTML><BODY>Forbidden</BODY></HTML>");
}

void TestDownloadTask::pagesInsteadOfTheVideoFail()
{
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, body);
    m_server.route(QStringLiteral("/denied"), Response::ok(body, contentType));
    XDownloadTask* task = newTask();
    QVERIFY(runToEnd(task, m_server.urlText(QStringLiteral("/denied"))));
    QCOMPARE(task->result(), XDownloadTask::ResultNotVideo);
    QVERIFY(filesIn(m_dir->filePath(QStringLiteral("work"))).isEmpty());
    QCOMPARE(m_server.count(QStringLiteral("/denied")), 1);
}

void TestDownloadTask::endWithoutLengthIsConfirmed_data()
{
    QTest::addColumn<bool>("takesRanges");
    QTest::addColumn<bool>("earlierPart"); // ranges known from a 206 only
    QTest::addColumn<int>("cutAt");
    QTest::newRow("cut at 40 %, Accept-Ranges") << true << false << 40000;
    QTest::newRow("cut at 40 %, a 206 seen before") << true << true << 40000;
    QTest::newRow("whole, Accept-Ranges") << true << false << -1;
    QTest::newRow("whole, no ranges") << false << false << -1;
}

void TestDownloadTask::endWithoutLengthIsConfirmed()
{
    QFETCH(bool, takesRanges);
    QFETCH(bool, earlierPart);
    QFETCH(int, cutAt);
    const QByteArray data = sample(100000, 31);
    auto calls = std::make_shared<QAtomicInt>(0);
    m_server.route(QStringLiteral("/nolength.flv"), [=](const Request& request) {
        const int call = calls->fetchAndAddOrdered(1);
        Response r = Response::ranged(request, data, "video/x-flv", takesRanges);
        r.contentLength = r.status != 200;
        if (call == 0 && cutAt >= 0)
            r.cutAfter = cutAt;
        return r;
    });
    XDownloadTask* task = newTask();
    if (earlierPart) {
        // A part of an earlier run was continued with a 206: ranges work.
        QDir().mkpath(task->tempSavePath());
        const QString path = task->tempSavePath() + QStringLiteral("/clip.flv");
        writeFile(XDownloadTask::partialPath(path), data.left(10));
        task->setFileName(path);
        calls->storeRelease(1);
        m_server.route(QStringLiteral("/nolength.flv"), [=](const Request& request) {
            const int call = calls->fetchAndAddOrdered(1);
            Response r = Response::ranged(request, data, "video/x-flv");
            r.headers.removeAll(qMakePair(QByteArray("Accept-Ranges"), QByteArray("bytes")));
            if (call == 1) {
                // The first part: a 206 whose body ends by closing.
                r.contentLength = false;
                r.cutAfter = cutAt;
            }
            return r;
        });
    }
    QVERIFY(runToEnd(task, m_server.urlText(QStringLiteral("/nolength.flv"))));
    QCOMPARE(task->result(), 1);
    QCOMPARE(sha1(fileBytes(task->fileName())), sha1(data));
    const QList<Request> seen = m_server.requests(QStringLiteral("/nolength.flv"));
    if (!takesRanges) {
        for (const Request& r : seen)
            QVERIFY(r.header("range").isEmpty());
    } else if (cutAt < 0) {
        // Confirmed by one range from the end that the server cannot serve.
        QCOMPARE(seen.last().header("range"), "bytes=" + QByteArray::number(data.size()) + '-');
    }
}

void TestDownloadTask::stalledStreamIsRestarted()
{
    XDownloadTask::setStallTimeoutMs(300);
    const QByteArray data = sample(150000, 41);
    auto calls = std::make_shared<QAtomicInt>(0);
    m_server.route(QStringLiteral("/stall.mp4"), [=](const Request& request) {
        Response r = Response::ranged(request, data, "video/mp4");
        if (calls->fetchAndAddOrdered(1) == 0)
            r.stallAfter = 50000;
        return r;
    });
    XDownloadTask* task = newTask();
    QVERIFY(runToEnd(task, m_server.urlText(QStringLiteral("/stall.mp4")), 10000));
    QCOMPARE(task->result(), 1);
    QCOMPARE(sha1(fileBytes(task->fileName())), sha1(data));
    QCOMPARE(task->reStartCount(), 1);
    QVERIFY(!m_server.requests(QStringLiteral("/stall.mp4")).last().header("range").isEmpty());
}

void TestDownloadTask::leftoverOfAnotherTypeIsRemoved()
{
    const QByteArray data = sample(40000, 51);
    m_server.routeData(QStringLiteral("/now.mp4"), data, "video/mp4", false);
    XDownloadTask* task = newTask();
    QDir().mkpath(task->tempSavePath());
    const QString old = task->tempSavePath() + QStringLiteral("/clip.flv");
    writeFile(old, sample(3000, 52));
    task->setFileName(old);
    QVERIFY(runToEnd(task, m_server.urlText(QStringLiteral("/now.mp4"))));
    QCOMPARE(task->result(), 1);
    QCOMPARE(QFileInfo(task->fileName()).fileName(), QStringLiteral("clip.mp4"));
    QCOMPARE(fileBytes(task->fileName()), data);
    QCOMPARE(filesIn(task->tempSavePath()), QStringList(QStringLiteral("clip.mp4")));
}

void TestDownloadTask::partialFileFollowsRenames()
{
    const QByteArray data = sample(120000, 61);
    XDownloadTask* task = startSlowly(QStringLiteral("/r.mp4"), data, "video/mp4", 0);
    QVERIFY(QFileInfo(XDownloadTask::partialPath(task->fileName())).size() > 0);
    task->setTitle(QStringLiteral("renamed")); // while writing: after the file is closed
    QTRY_COMPARE(task->status(), XTask::STATUS_STOPPED);
    QCOMPARE(task->result(), 1);
    QCOMPARE(QFileInfo(task->fileName()).fileName(), QStringLiteral("renamed.mp4"));
    QCOMPARE(fileBytes(task->fileName()), data);
    QCOMPARE(filesIn(task->tempSavePath()), QStringList(QStringLiteral("renamed.mp4")));
}

void TestDownloadTask::partFromTheFirstByteIsTheWholeFile()
{
    // Some servers answer every request with a 206, asked for a range or not.
    const QByteArray data = sample(30000, 71);
    m_server.route(QStringLiteral("/always206.mp4"), [=](const Request& request) {
        Request asked = request;
        if (asked.header("range").isEmpty())
            asked.headers.insert("range", "bytes=0-");
        return Response::ranged(asked, data, "video/mp4");
    });
    XDownloadTask* task = newTask();
    QVERIFY(runToEnd(task, m_server.urlText(QStringLiteral("/always206.mp4"))));
    QCOMPARE(task->result(), 1);
    QCOMPARE(fileBytes(task->fileName()), data);
}

QTEST_MAIN(TestDownloadTask)
#include "tst_downloadtask.moc"
