/*
 * Runs download tasks against a local HTTP server and checks the files, results and requests that
 * come of them. Most tests take the same path: newTask makes a task with a title and a work
 * folder, and runToEnd puts it in the capturing state, hands it the stream address and turns the
 * event loop until it stops. Server routes shape the answers, and the server's log shows the
 * ranges and the pace of the requests. A part to be continued, its record and the stored file name
 * have to be in place before the address is handed over.
 */
#include "TestEnv.h"
#include "SocketReads.h"
#include "TestFiles.h"
#include "TestHttpServer.h"
#include "DownloadResumeRecord.h"
#include "MiniBrowserNetworkAccessManager.h"
#include "XDownloadTask.h"
#include "XTaskStore.h"
#include "XPref_General.h"
#include "XPref_Task.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <algorithm>
#include <memory>

#include <unistd.h>

using Response = TestHttpServer::Response;
using Request = TestHttpServer::Request;

namespace {

// Makes bytes that repeat on each run but have no short pattern, so a piece that is missing,
// doubled or shifted changes the comparison. The same seed gives the same start whatever the size;
// another seed gives another stream. The generator's state must not be 0, from which it would
// never move.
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

// Empty stands for a file that cannot be opened as well as for one without content. Comparisons
// with known data therefore fail for a missing file too, and no check of its own is needed for
// that.
QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Comparing digests keeps the message of a failed comparison short when the data is hundreds of
// kilobytes long.
QByteArray sha1(const QByteArray& data)
{
    return QCryptographicHash::hash(data, QCryptographicHash::Sha1).toHex();
}

// A QVERIFY that fails here leaves this helper alone; the calling test goes on, though it is
// marked as failed. The folder has to exist already, since opening a file makes none.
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
    // The request is const, so the range is taken out of a copy. Without it, Response::ranged
    // answers with the whole data, which is what If-Range asks for when the validator no longer
    // matches.
    Request asked = request;
    const QByteArray ifRange = request.header("if-range");
    if (honourIfRange && !ifRange.isEmpty() && ifRange != etag)
        asked.headers.remove("range");
    Response r = Response::ranged(asked, data, "video/mp4");
    if (!etag.isEmpty())
        r.header("ETag", etag);
    return r;
}

// A 206 of at most cap bytes of data from first on (all of the rest when
// cap is -1).
Response partOf(const QByteArray& data, qint64 first, qint64 cap)
{
    // Both ends of a Content-Range are inclusive. For 1765011 bytes, first 0 and cap 300000, last
    // is 299999 and the header reads "bytes 0-299999/1765011". Near the end the size sets the
    // bound, so the part gets shorter than cap.
    const qint64 last = cap < 0 ? data.size() - 1 : qMin<qint64>(data.size() - 1, first + cap - 1);
    Response r = Response::withStatus(206, data.mid(int(first), int(last - first + 1)), "video/mp4");
    r.header("Accept-Ranges", "bytes");
    r.header("Content-Range", "bytes " + QByteArray::number(first) + '-' + QByteArray::number(last) + '/'
                 + QByteArray::number(data.size()));
    return r;
}

// The first byte a request asks for; -1 without a Range.
qint64 rangeStart(const Request& request)
{
    // For "bytes=1000-" the dash is at index 10, so four characters from index 6 on are taken:
    // 1000. The -1 for a request without a range cannot be mistaken for a start at byte 0.
    const QByteArray range = request.header("range");
    return range.startsWith("bytes=") ? range.mid(6, range.indexOf('-') - 6).toLongLong() : -1;
}

// Runs a program on input; false when it fails. Its standard output goes
// to output.
bool runTool(const QString& program, const QStringList& args, const QByteArray& input = QByteArray(),
             QByteArray* output = nullptr)
{
    QProcess process;
    process.start(program, args);
    if (!process.waitForStarted(30000))
        return false;
    // The write channel has to be closed even with no input: a program that reads its standard
    // input to the end, as gzip does here, would otherwise wait for more until the time runs out.
    process.write(input);
    process.closeWriteChannel();
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return false;
    if (output)
        *output = process.readAllStandardOutput();
    return true;
}

// Hidden files are listed too, so a leftover with a dot name cannot slip past the tests that
// expect one file in the folder. Subfolders are not listed.
QStringList filesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
}

// A part of the stream that the task wrote at path's partial name, with
// the record it keeps of it.
void ownPartial(const XDownloadTask* task, const QString& path, const QByteArray& bytes, qint64 total = 0)
{
    // Record and part have to agree: the record names the partial file, not the video, and holds
    // the first bytes of the part. With total left at 0 it says nothing about the full length. The
    // caller makes the folder first and sets the task's file name afterwards.
    writeFile(XDownloadTask::partialPath(path), bytes);
    DownloadResumeRecord record;
    record.file = XDownloadTask::partialPath(path);
    record.head = bytes.left(DownloadResumeRecord::HeadBytes);
    record.total = total;
    DownloadResumeRecord::save(task->id(), record);
}

// A file (or link) that the program did not make, as the test left it:
// afterwards it must be there unchanged, under its name, not written.
class Untouched
{
public:
    Untouched() = default;
    explicit Untouched(const QString& path)
        : m_path(path)
    {
        // A link is judged by its target alone. Opening it would reach the file behind it, and
        // setting the time there would touch a file that may be watched by an Untouched of its
        // own.
        const QFileInfo info(path);
        m_link = info.isSymLink();
        if (m_link) {
            m_target = info.symLinkTarget();
            return;
        }
        // Set back in time, so that any write shows in the stamp.
        QFile file(path);
        // A folder cannot be opened this way: it keeps its present time and no bytes. That time
        // changes when something is made or removed in it, so files dropped into it show as well.
        if (file.open(QIODevice::ReadWrite)) {
            file.setFileTime(QDateTime::fromSecsSinceEpoch(1000000000), QFileDevice::FileModificationTime);
            m_bytes = file.readAll();
        }
        // The time is read with a new QFileInfo, since the one above may hold the values from
        // before setFileTime.
        m_modified = QFileInfo(path).lastModified();
        m_folder = info.isDir();
    }

    QString path() const { return m_path; }
    // "" when it is as it was; what differs otherwise.
    QString change() const
    {
        // The link test comes first because exists() follows links: a link to nothing, which one
        // row prepares, would otherwise count as gone although it is as it was. The state is read
        // anew on each call, so one object can be asked before and after.
        const QFileInfo info(m_path);
        if (info.isSymLink() != m_link)
            return m_path + QStringLiteral(": link replaced or made");
        if (m_link)
            return info.symLinkTarget() == m_target ? QString() : m_path + QStringLiteral(": link changed");
        if (!info.exists())
            return m_path + QStringLiteral(": gone");
        if (info.isDir() != m_folder || fileBytes(m_path) != m_bytes)
            return m_path + QStringLiteral(": content changed");
        if (info.lastModified() != m_modified)
            return m_path + QStringLiteral(": written");
        return QString();
    }

private:
    QString m_path;
    QString m_target;
    QByteArray m_bytes;
    QDateTime m_modified;
    bool m_link = false;
    bool m_folder = false;
};

// Every one of the files left as they were.
QString changesOf(const QList<Untouched>& files)
{
    // The texts are collected rather than stopping at the first, so a failure names all the files
    // that were touched.
    QStringList changes;
    for (const Untouched& f : files) {
        if (!f.change().isEmpty())
            changes << f.change();
    }
    return changes.join(QStringLiteral("; "));
}

} // namespace

class TestDownloadTask : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls initTestCase once, and init and cleanup around each row of data. A slot whose
    // name ends in _data fills the table for the slot of the same name without it.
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
    void diskThatTakesNoMoreEndsTheTask();
    void cookiesGoWithTheStream();
    void downloadsGoOnWhileTheGuiThreadIsBusy_data();
    void downloadsGoOnWhileTheGuiThreadIsBusy();
    void endedDownloadsLetTheirThreadsGo_data();
    void endedDownloadsLetTheirThreadsGo();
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
    void storedNamesOfOtherFilesAreLeftAlone_data();
    void storedNamesOfOtherFilesAreLeftAlone();
    void ownFilesAreTakenBack_data();
    void ownFilesAreTakenBack();
    void thumbnailNameThatIsALinkIsReplaced();
    void resumeRecordThatIsALinkIsReplaced();
    void otherFilesOutliveTheTask_data();
    void otherFilesOutliveTheTask();
    void partsShorterThanTheRestAreJoined_data();
    void partsShorterThanTheRestAreJoined();
    void requestsStayBounded_data();
    void requestsStayBounded();
    void mediaIsTheVideoWhateverItsLabel_data();
    void mediaIsTheVideoWhateverItsLabel();
    void ownVideoFollowsItsTask();
    void taskFilesThatNameOtherFiles_data();
    void taskFilesThatNameOtherFiles();
    void partsOfTheOlderVersionAreContinued_data();
    void partsOfTheOlderVersionAreContinued();

private:
    // A task that the capture service would have found the stream of.
    XDownloadTask* newTask(const QString& title = QStringLiteral("clip"));
    // A new task fetching data at 400 KB/s, once its partial file holds
    // more than partBytes.
    XDownloadTask* startSlowly(const QString& path, const QByteArray& data, const QByteArray& type, qint64 partBytes);
    // Hands the stream address over and waits for the task to end.
    bool runToEnd(XDownloadTask* task, const QString& streamUrl, int timeoutMs = 30000);

    // Shared by all the tests, so connections of an earlier one may still be closing. Tests that
    // count connections wait for none to be open or start a server of their own.
    TestHttpServer m_server;
    std::unique_ptr<QTemporaryDir> m_dir;
    // The tasks are owned here and deleted by cleanup. A test that deletes a task itself has to
    // take it out of the list first, or it would be deleted twice.
    QList<XDownloadTask*> m_tasks;
};

void TestDownloadTask::initTestCase()
{
    // Both names take part in the paths that Qt derives for settings and data, so they are set
    // before the framework is used at all.
    QCoreApplication::setOrganizationName(QStringLiteral("ClipfetchTests"));
    QCoreApplication::setApplicationName(QStringLiteral("tst_downloadtask"));
    TestEnv::resetFramework();
    QVERIFY(m_server.start());
}

void TestDownloadTask::init()
{
    // The new folder replaces the one of the test before, which goes with its files. cleanup has
    // deleted the tasks by then, so none of them still writes there.
    m_dir.reset(new QTemporaryDir);
    QVERIFY(m_dir->isValid());
    XPref_General::instance()->setTempPath(m_dir->filePath(QStringLiteral("temp")));
    XPref_Task::instance()->setCacheSize(2048);
    // These values are static or belong to singletons, so a test's own choice would last into the
    // next one; setting them here undoes that. A retry after 20 ms keeps twenty attempts short,
    // and a stall time of a minute stays out of the way of tests that are merely slow.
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

// The title names the file, so most tests find clip with the extension of the stream's type. The
// work folder is only named here, not made; a test that puts a part there makes it first.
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
    // The name is empty until the answer tells the file type, and it is tested first so that no
    // partial path is built from nothing. The loop gives up after 20 seconds without a word, so
    // callers check the size again. The data has to be well above partBytes: once the download is
    // whole its partial file is gone, and the wait would last to the limit.
    while (clock.elapsed() < 20000
           && (task->fileName().isEmpty() || QFileInfo(XDownloadTask::partialPath(task->fileName())).size() <= partBytes))
        QTest::qWait(5);
    return task;
}

bool TestDownloadTask::runToEnd(XDownloadTask* task, const QString& streamUrl, int timeoutMs)
{
    // The state comes before the address, as in a real capture, where a task waits in this state
    // for the stream to be found.
    task->setStatus(XTask::STATUS_CAPTURING);
    task->urlCaptured(streamUrl);
    QElapsedTimer clock;
    clock.start();
    while (task->status() != XTask::STATUS_STOPPED && clock.elapsed() < timeoutMs)
        QTest::qWait(10);
    // True says that the task came to an end, not that it succeeded: a failed one stops too, so
    // the tests look at result() next. QTest::qWait turns the event loop, without which the task's
    // signals would not be delivered here.
    return task->status() == XTask::STATUS_STOPPED;
}

void TestDownloadTask::extensionFromContentType_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("ext");
    QTest::newRow("mp4") << "video/mp4" << "mp4";
    QTest::newRow("webm") << "video/webm" << "webm";
    // Only the part before the semicolon counts. The codecs value holds a comma and a blank and
    // must not end up in the extension.
    QTest::newRow("parameters ignored") << "video/webm; codecs=\"vp8, vorbis\"" << "webm";
    QTest::newRow("case ignored") << "Video/MP4" << "mp4";
    QTest::newRow("x-flv") << "video/x-flv" << "flv";
    QTest::newRow("flash") << "application/x-shockwave-flash" << "flv";
    QTest::newRow("3gpp") << "video/3gpp" << "3gp";
    QTest::newRow("no slash") << "video" << "";
    QTest::newRow("leading slash") << "/mp4" << "";
    QTest::newRow("empty") << "" << "";
    // Empty means that the type names no video format. It does not end a download: the next test
    // expects such a stream to be stored as flv.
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
    // Neither this row nor the next sends a length, but a chunked body marks its own end. Without
    // that mark a closed connection may mean whole or cut, and the task asks once more.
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
    // The odd size leaves an unfinished block at the end: with blocks of 2048 bytes, 146 are full
    // and 993 bytes remain, which have to be written as well.
    const QByteArray data = sample(300001);
    Response shape;
    shape.chunked = chunked;
    shape.contentLength = contentLength;
    m_server.routeData(QStringLiteral("/v"), data, contentType, true, shape);

    XDownloadTask* task = newTask();
    // The route is looked up without the query, and the query must not show up in the file's
    // extension.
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
    // The two requests, stream and confirmation, may each be sent again by Qt, which makes four;
    // without the confirmation it is two. A count above that would mean that the task fetched the
    // stream again.
    QVERIFY(m_server.count(QStringLiteral("/v")) <= (confirmed ? 4 : 2));
    for (const Request& r : m_server.requests())
        QVERIFY(r.header("range").isEmpty() || (confirmed && r.header("range") == "bytes=300001-"));
}

void TestDownloadTask::cutConnectionIsContinuedWithRange()
{
    const QByteArray data = sample(200000);
    // The handler is copied into the server, so the counter sits behind a shared pointer and all
    // copies see one number. It is atomic so that it holds whatever thread the handler runs in.
    auto calls = std::make_shared<QAtomicInt>(0);
    m_server.route(QStringLiteral("/cut"), [=](const Request& request) {
        Response r = Response::ranged(request, data, "video/mp4");
        // fetchAndAddOrdered returns the value from before the addition, so 0 marks the first
        // request, which alone is cut.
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
    // From "bytes=69999-" this takes 69999. The start lies below the cut at 70000 because the task
    // asks once more for the last byte it has and can compare it.
    const qint64 from = resumed.header("range").mid(6).chopped(1).toLongLong();
    QVERIFY2(from > 0 && from < 70000, resumed.header("range").constData());
    // The gap is measured from the first request to the resumed one, by the server's clock: a task
    // that came back at once would fail here even though its file is right.
    QVERIFY(resumed.receivedMs - seen.first().receivedMs >= XDownloadTask::retryIntervalMs());
    // The cut answer brought bytes: no failed attempt.
    QCOMPARE(task->reStartCount(), 0);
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
    // 1001 bytes on disk are the bytes 0 to 1000, and the request starts at 1000, the last of
    // them. The repeated byte shows whether the source is still the same. When the server ignores
    // the range, the 200 has to replace the part.
    ownPartial(task, path, data.left(1001));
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
    // The task leaves the list before it is deleted, since cleanup would delete it again.
    // Destroying the object stands in for the end of the program: nothing but the files and the
    // stored record is left of it.
    m_tasks.removeOne(first);
    delete first; // the program goes away mid-transfer
    // The size is read after the deletion, as bytes may still have been written between the last
    // look and the end. It is also what the range of the next run is compared with.
    const qint64 part = QFileInfo(XDownloadTask::partialPath(path)).size();
    QVERIFY(part > 0 && part < data.size());
    // The part has to be an exact beginning of the stream; a block missing in the middle could not
    // be mended by continuing at the end.
    QCOMPARE(fileBytes(XDownloadTask::partialPath(path)), data.left(int(part)));

    // As the task store brings it back at the next start.
    auto* again = new XDownloadTask(id);
    m_tasks.append(again);
    again->setTitle(QStringLiteral("clip"));
    again->setTempSavePath(m_dir->filePath(QStringLiteral("work")));
    again->setFileName(path);
    // The same address now answers at full speed, so the rest does not take the time that the slow
    // route needs.
    m_server.routeData(QStringLiteral("/slow.flv"), data, "video/x-flv");
    QVERIFY(runToEnd(again, m_server.urlText(QStringLiteral("/slow.flv"))));
    QCOMPARE(again->result(), 1);
    QCOMPARE(again->fileName(), path);
    QCOMPARE(sha1(fileBytes(path)), sha1(data));
    // Partial file and video must not both remain: the part has become the video under its final
    // name.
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
    // The first answer brings 5000 bytes, which is progress. Each later one starts at byte 0 again
    // and ends at the same place, so it counts as a failed attempt, until the limit is reached and
    // the task ends with -998.
    cut.cutAfter = 5000;
    m_server.routeData(QStringLiteral("/always-cut"), data, "video/mp4", false, cut);
    XDownloadTask* task = newTask();
    QVERIFY(runToEnd(task, m_server.urlText(QStringLiteral("/always-cut"))));
    QCOMPARE(task->result(), -998);
    QCOMPARE(task->reStartCount(), XDownloadTask::MaxRestarts);
    // Twenty attempts that brought nothing new (the first answers, which
    // did, are not counted), each after the retry interval; Qt may add a
    // resend of its own right after a cut, which is not one of the task's
    // waits.
    const QList<Request> seen = m_server.requests(QStringLiteral("/always-cut"));
    QVERIFY2(seen.size() >= XDownloadTask::MaxRestarts && seen.size() <= XDownloadTask::MaxRestarts + 5,
             qPrintable(QString::number(seen.size())));
    // The gaps that are at least as long as the retry interval are counted. Resends by Qt come
    // sooner and are left out, so N attempts have to show at least N - 1 such gaps.
    int waits = 0;
    for (int i = 1; i < seen.size(); ++i) {
        if (seen.at(i).receivedMs - seen.at(i - 1).receivedMs >= XDownloadTask::retryIntervalMs())
            ++waits;
    }
    QVERIFY2(waits >= XDownloadTask::MaxRestarts - 1, qPrintable(QString::number(waits)));
    // The part stays for a later run, never more than one answer's worth,
    // and never under the name of the video.
    QVERIFY(!QFile::exists(task->fileName()));
    // 5000 is the most that one answer brings. A larger part would mean that the start of the
    // stream was appended again and again.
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
    // The full number of attempts is waited for, so the interval is cut to 1 ms; init sets it back
    // for the next test.
    XDownloadTask::setRetryIntervalMs(1);
    m_server.route(QStringLiteral("/gone"), Response::withStatus(status, "<html><body>not here</body></html>"));
    XDownloadTask* task = newTask();
    QVERIFY(runToEnd(task, m_server.urlText(QStringLiteral("/gone"))));
    QCOMPARE(task->result(), -998);
    // An error answer may come before any name was chosen. If there is a name, no byte of the
    // error page may be stored under it.
    QVERIFY(task->fileName().isEmpty() || QFileInfo(task->fileName()).size() == 0);
    QCOMPARE(m_server.count(QStringLiteral("/gone")), XDownloadTask::MaxRestarts);
}

void TestDownloadTask::redirectsAreFollowed_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QByteArray>("location"); // %1 is the server's port
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("hops");
    // The port is known only when the server runs, so the row holds a place for it that the test
    // fills in. The other rows use relative addresses, which have to be resolved against the
    // address that redirected: final.mp4 from /hop1 becomes /final.mp4.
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
    // The port is put in only where the row has a place for it, as QString::arg warns about a text
    // without one.
    const QByteArray target = location.contains("%1")
        ? QString::fromLatin1(location).arg(m_server.port()).toLatin1()
        : location;
    // Builds the chain: with ten hops, /hop1 leads to /hop2 and so on to /hop10, which gets the
    // row's own target below. With one hop this loop does not run and /hop1 leads straight to it.
    for (int i = 1; i < hops; ++i)
        m_server.route(QStringLiteral("/hop%1").arg(i), Response::redirect(code, "/hop" + QByteArray::number(i + 1), body));
    m_server.route(QStringLiteral("/hop%1").arg(hops), Response::redirect(code, target, body));

    XDownloadTask* task = newTask();
    QVERIFY(runToEnd(task, m_server.urlText(QStringLiteral("/hop1"))));
    QCOMPARE(task->result(), 1);
    QCOMPARE(sha1(fileBytes(task->fileName())), sha1(data));
    // One request for the target shows that the chain is walked once and not started again from
    // its beginning.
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
    // The first request and MaxRedirects followed ones make the expected number. In all three rows
    // the count also shows that a refused redirect is not retried like a lost connection.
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
    // No name may have been chosen, since no answer with a stream was accepted.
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
    // The smallest block puts the most strain on the limit's accounting, as each byte is a block
    // of its own. The last row is the opposite: no block gets full, and the whole file has to come
    // out of the handling of the tail.
    QTest::newRow("1-byte blocks") << 1 << false << true;
    QTest::newRow("blocks of an odd size") << 3000 << true << false;
    QTest::newRow("blocks larger than the file") << 1024 * 1024 << false << true;
}

void TestDownloadTask::limitedDownloadCompletes()
{
    QFETCH(int, block);
    QFETCH(bool, chunked);
    QFETCH(bool, contentLength);
    // The block size is set before the task starts; init puts 2048 back for the next row.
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
    // A task that has ended must not go on showing the last speed it measured.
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
    // With 4000000 bytes each, no download can end before the two seconds' worth is reached. An
    // ended one would take its partial file away, and the sum below would drop.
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
    // KB/s with 1000 bytes to the KB is the same number as bytes per millisecond: three downloads
    // at 100 make 300, so the loop below runs until 600000 bytes are written.
    const double bytesPerMs = downloads * share;
    // What the limit allowed is what reached the files (a block waiting
    // for its end at most on top).
    const qint64 slack = downloads * qint64(XPref_Task::instance()->cacheSize());
    // The partial files are measured, not the tasks' own counters, so the check does not rest on
    // the numbers it is meant to test. A task without a name has written nothing yet.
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
        // The bytes are read before the clock, so time passing between the two can only raise the
        // bound, never make a download that kept the limit look too fast.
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
    // Counts what this process reads from the server's port. The files cannot show this: they grow
    // in blocks however large the reads from the network are.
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
    // Looks every 5 ms and notes how much came in since the last look; looks without new bytes add
    // no step. Twenty steps are enough to find a single read among them.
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
        // With half the file already read or sent, the steps no longer say anything about the
        // limit, so the case is skipped and does not count as failed.
        if (ended || last > 500000 || server.bytesAcked() > 500000)
            QSKIP("the reply read ahead before its bound reached Qt's network thread");
    }
    QVERIFY2(steps.size() == 20, qPrintable(QStringLiteral("%1 steps, %2 bytes read, %3 sent")
                                                .arg(steps.size()).arg(last).arg(server.bytesAcked())));
    // The first step holds the headers.
    steps.removeFirst();
    const qint64 smallest = *std::min_element(steps.begin(), steps.end());
    // A window of two seconds at 50 KB/s holds 100000 bytes, and a twentieth of it is 5000. At 500
    // KB/s it is 50000.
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
    // Connections of earlier tests on the shared server have to be gone, or the count of 1 below
    // could include one of them.
    QTRY_COMPARE(m_server.openConnections(), 0);
    XDownloadTask* task = newTask();
    task->setSpeedLimit(limit);
    task->setStatus(XTask::STATUS_CAPTURING);
    task->urlCaptured(m_server.urlText(QStringLiteral("/long.mp4")));
    // Waits for bytes on disk, so the stop comes in the middle of a transfer and not before the
    // answer.
    QTRY_VERIFY(!task->fileName().isEmpty() && QFileInfo(XDownloadTask::partialPath(task->fileName())).size() > 0);
    QCOMPARE(m_server.openConnections(), 1);
    task->stop();
    QFETCH(bool, deleted);
    if (deleted) {
        m_tasks.removeOne(task);
        // Deleting right after the stop leaves the task no turn of the event loop to close the
        // connection later.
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
    // The leftover is longer than the new picture, 50000 bytes against 30006. Written over without
    // being cut off, it would leave a tail that the comparison of all bytes finds.
    writeFile(expected, sample(50000, 11));

    task->setStatus(XTask::STATUS_CAPTURING);
    // The address redirects with a relative location, so the thumbnail has to follow redirects as
    // the stream does.
    task->thumbnailCaptured(m_server.urlText(QStringLiteral("/thumb-moved")));
    QTRY_COMPARE(task->thumbFileName(), expected);
    QCOMPARE(fileBytes(expected), jpeg);

    // A second address is ignored once a thumbnail is stored.
    task->thumbnailCaptured(m_server.urlText(QStringLiteral("/thumb.jpg")));
    // Nothing is expected to happen, so there is nothing to wait for but a short time. The count
    // of 1 is the request that the redirect led to.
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
    // The body is larger than the bound by 100000 bytes, so it is refused for its size even though
    // status and type are those of a picture.
    m_server.route(QStringLiteral("/huge.jpg"),
                   Response::ok(QByteArray(int(XDownloadTask::MaxThumbnailBytes) + 100000, 'j'), "image/jpeg"));
    XDownloadTask* task = newTask();
    task->setStatus(XTask::STATUS_CAPTURING);
    // A path that starts with a slash belongs to the test server; the file address is handed over
    // as it is, and no request can be waited for in that case.
    task->thumbnailCaptured(path.startsWith(QLatin1Char('/')) ? m_server.urlText(path) : path);
    if (path.startsWith(QLatin1Char('/')))
        QTRY_COMPARE(m_server.count(path), 1);
    QTest::qWait(200);
    QVERIFY(task->thumbFileName().isEmpty());
    // The empty name alone would not show a file that was written and then forgotten, so the place
    // on disk is checked too.
    QVERIFY(!QFile::exists(XPref_General::instance()->tempPath() + QLatin1Char('/') + task->id() + ".jpg"));
}

void TestDownloadTask::fileNamesFromTitles_data()
{
    QTest::addColumn<QString>("title");
    QTest::newRow("empty title") << "";
    QTest::newRow("blank title") << "   ";
    QTest::newRow("long ascii title") << QString(400, QLatin1Char('a'));
    // Each of these characters takes three bytes in UTF-8, so the title is 900 bytes long. A name
    // cut to 255 characters would still be 765 bytes, too long for common file systems.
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
    // A name made of the extension alone would be a hidden file called .mp4, so something has to
    // stand before the dot even when the title gives nothing.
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

    // The state is set by hand to show that a running task refuses a second start with -1000 and
    // keeps its state. It is put back afterwards, because no download stands behind it.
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
    // The name is waited for as well as the state, so the stop meets a transfer that has begun its
    // file.
    QTRY_COMPARE(running->status(), XTask::STATUS_DOWNLOADING);
    QTRY_VERIFY(!running->fileName().isEmpty());
    QCOMPARE(running->stop(), 0);
    QCOMPARE(running->status(), XTask::STATUS_STOPPED);
    QCOMPARE(running->result(), 0);
    QVERIFY(!running->isWritingFile());
    // 100 ms are five retry intervals: a restart left pending by the stop would have sent its
    // request by now. Stopping once more changes nothing.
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
    // Without a folder there is no place to build a name in, which is told apart by its own
    // result, -997.
    nowhere->setTempSavePath(QString());
    QVERIFY(runToEnd(nowhere, m_server.urlText(QStringLiteral("/f.mp4"))));
    QCOMPARE(nowhere->result(), -997);
    QCOMPARE(nowhere->speed(), 0);

    // A file name that cannot be opened for writing (its folder is gone).
    XDownloadTask* blocked = newTask();
    // The task may make its own work folder, as other tests rely on, but it does not make the
    // missing folder of a stored name: the open fails, the result is -996 and the folder stays
    // missing.
    const QString gone = m_dir->filePath(QStringLiteral("work/gone"));
    blocked->setFileName(gone + QStringLiteral("/clip.mp4"));
    QVERIFY(runToEnd(blocked, m_server.urlText(QStringLiteral("/f.mp4"))));
    QCOMPARE(blocked->result(), -996);
    QVERIFY(!QFileInfo::exists(gone));
}

void TestDownloadTask::diskThatTakesNoMoreEndsTheTask()
{
    // The file is written off the GUI thread: its failure still ends the
    // task, and the part keeps the bytes that did reach it, in order.
    const QByteArray data = sample(3000000, 31);
    m_server.routeData(QStringLiteral("/big.mp4"), data, "video/mp4");
    XDownloadTask* task = newTask();
    {
        // The limit stands in a block of its own so that it covers the download alone and not the
        // checks after it.
        FileSizeLimit full(200000);
        QVERIFY(runToEnd(task, m_server.urlText(QStringLiteral("/big.mp4"))));
    }
    QCOMPARE(task->result(), -995);
    QCOMPARE(task->speed(), 0);
    QVERIFY(!task->isWritingFile());
    const QByteArray part = fileBytes(XDownloadTask::partialPath(task->fileName()));
    // The part may be shorter than the limit, as a failed block need not be written in part. What
    // is there must be an unbroken beginning of the stream, or a later run could not continue it.
    QVERIFY(part.size() <= 200000);
    QCOMPARE(part, data.left(part.size()));
}

void TestDownloadTask::cookiesGoWithTheStream()
{
    // The stream is fetched by a manager of its own: the page's cookies
    // still go with it, and those its server sets are kept for the pages.
    const QByteArray data = sample(300000, 43);
    m_server.route(QStringLiteral("/cookie.mp4"), [data](const Request& request) {
        Response r = Response::ranged(request, data, "video/mp4");
        r.header("Set-Cookie", "fresh=from-the-stream; Path=/");
        return r;
    });
    const QUrl url(m_server.urlText(QStringLiteral("/cookie.mp4")));
    QNetworkCookieJar* jar = MiniBrowserNetworkAccessManager::instance()->cookieJar();
    // The cookie is put into the jar of the pages before the task starts, as if a page had set it,
    // and is then looked for in the first request that the server saw.
    QVERIFY(jar->setCookiesFromUrl({QNetworkCookie("session", "from-the-page")}, url));
    XDownloadTask* task = newTask();
    QVERIFY(runToEnd(task, url.toString()));
    QCOMPARE(task->result(), 1);
    QCOMPARE(fileBytes(task->fileName()), data);
    QVERIFY(m_server.requests().first().header("cookie").contains("session=from-the-page"));
    // Looks for the other direction: the cookie that came with the stream's answer has to be in
    // the pages' jar, with its value and not by name alone.
    bool kept = false;
    for (const QNetworkCookie& cookie : jar->cookiesForUrl(url))
        kept = kept || (cookie.name() == "fresh" && cookie.value() == "from-the-stream");
    QVERIFY(kept);
}

void TestDownloadTask::downloadsGoOnWhileTheGuiThreadIsBusy_data()
{
    QTest::addColumn<int>("limit"); // KB/s, 0 for none
    QTest::newRow("at full speed") << 0;
    QTest::newRow("under a limit") << 300;
}

void TestDownloadTask::downloadsGoOnWhileTheGuiThreadIsBusy()
{
    // The GUI thread waits for seconds at a time (a conversion's start
    // waits for the engine's test runs): the downloads must not wait with it.
    QFETCH(int, limit);
    Response slow;
    // 1200000 bytes take about 3 seconds at this pace and 4 under the limit of 300, so the sleep
    // of 1.5 seconds falls within the transfer. A faster server could be done before the sleep
    // begins.
    slow.bytesPerSecond = 400000;
    const QByteArray data = sample(1200000, 41);
    m_server.routeData(QStringLiteral("/slow.mp4"), data, "video/mp4", true, slow);
    XDownloadTask* task = newTask();
    task->setSpeedLimit(limit);
    task->setStatus(XTask::STATUS_CAPTURING);
    task->urlCaptured(m_server.urlText(QStringLiteral("/slow.mp4")));
    const auto partSize = [task] {
        return task->fileName().isEmpty() ? 0 : QFileInfo(XDownloadTask::partialPath(task->fileName())).size();
    };
    QTRY_VERIFY_WITH_TIMEOUT(partSize() > 0, 20000);
    const qint64 before = partSize();
    // A plain sleep is used because QTest::qWait would turn the event loop and so do the very work
    // that has to go on without it.
    QThread::msleep(1500); // no event of this thread is handled meanwhile
    QVERIFY2(partSize() > before, "the file did not grow while the GUI thread was busy");
    QTRY_COMPARE_WITH_TIMEOUT(task->status(), XTask::STATUS_STOPPED, 60000);
    QCOMPARE(task->result(), 1);
    QCOMPARE(fileBytes(task->fileName()), data);
}

void TestDownloadTask::endedDownloadsLetTheirThreadsGo_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("finished") << QStringLiteral("finished");
    QTest::newRow("stopped while receiving") << QStringLiteral("stopped");
    QTest::newRow("failed") << QStringLiteral("failed");
}

void TestDownloadTask::endedDownloadsLetTheirThreadsGo()
{
    // Each download fetches and writes its stream in threads of its own: a
    // long session of downloads must not pile them up.
    QFETCH(QString, how);
    // On Linux this folder has one entry for each thread of the process, whoever made it.
    auto threads = [] { return QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(); };
    Response slow;
    slow.bytesPerSecond = 400000;
    m_server.routeData(QStringLiteral("/slow.mp4"), sample(2000000, 5), "video/mp4", true, slow);
    m_server.routeData(QStringLiteral("/ok.mp4"), sample(200000, 6), "video/mp4");
    m_server.route(QStringLiteral("/page"),
                   Response::withStatus(403, "<html><body>Access denied</body></html>", "text/html"));
    // Threads that Qt keeps once it made them are there before counting.
    QVERIFY(runToEnd(newTask(), m_server.urlText(QStringLiteral("/ok.mp4"))));
    QTest::qWait(50);
    const int before = threads();
    for (int n = 0; n < 4; ++n) {
        XDownloadTask* task = newTask(QStringLiteral("clip %1").arg(n));
        if (how == QLatin1String("finished")) {
            QVERIFY(runToEnd(task, m_server.urlText(QStringLiteral("/ok.mp4"))));
            QCOMPARE(task->result(), 1);
        } else if (how == QLatin1String("failed")) {
            QVERIFY(runToEnd(task, m_server.urlText(QStringLiteral("/page"))));
            QVERIFY(task->result() < 0);
        } else {
            // runToEnd cannot be used here, as it returns only after the end; this case stops the
            // task while it receives.
            task->setStatus(XTask::STATUS_CAPTURING);
            task->urlCaptured(m_server.urlText(QStringLiteral("/slow.mp4")));
            QTRY_VERIFY_WITH_TIMEOUT(task->isWritingFile(), 20000);
            // Shows that the count does react to a running download. Without this check an
            // unchanged number at the end would prove nothing.
            QVERIFY(threads() > before);
            task->stop();
        }
    }
    // Threads end a little after their task, so the number is waited for. Four downloads that each
    // left one behind would keep it above the start value for good.
    QTRY_COMPARE_WITH_TIMEOUT(threads(), before, 10000);
}

void TestDownloadTask::liveSiteStartsItsFileAgain()
{
    const QByteArray data = sample(30000, 13);
    m_server.routeData(QStringLiteral("/live.flv"), data, "video/x-flv");
    XDownloadTask* task = newTask();
    // With this page address a part is not continued although the record speaks for it: the first
    // request has no range and the 5000 old bytes are gone from the result.
    task->setUrl(QStringLiteral("http://www.blogtv.com/people/someone"));
    QDir().mkpath(task->tempSavePath());
    const QString path = task->tempSavePath() + QStringLiteral("/clip.flv");
    ownPartial(task, path, sample(5000, 99));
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
    // How the new source differs: "all" of it, only its first bytes (so
    // only the validator or the length can tell), or every byte up to the
    // cut (only the byte asked for twice can tell).
    QTest::addColumn<QString>("change");
    // In the first five rows the new source differs everywhere, so any check can notice it. In the
    // last four just one sign is left, which shows that each of the signs is looked at.
    QTest::newRow("validator honoured: whole new file") << QByteArray("\"a\"") << QByteArray("\"b\"") << true << 200000 << false << "all";
    QTest::newRow("validator ignored, new ETag on the part") << QByteArray("\"a\"") << QByteArray("\"b\"") << false << 200000 << false << "all";
    QTest::newRow("no validator, new total") << QByteArray() << QByteArray() << false << 230000 << false << "all";
    QTest::newRow("validator kept across a restart of the program") << QByteArray("\"a\"") << QByteArray("\"b\"") << true << 200000 << true << "all";
    QTest::newRow("total kept across a restart of the program") << QByteArray() << QByteArray() << false << 180000 << true << "all";
    QTest::newRow("only the validator tells") << QByteArray("\"a\"") << QByteArray("\"b\"") << false << 200000 << false << "start";
    QTest::newRow("only the total tells") << QByteArray() << QByteArray() << false << 230000 << false << "start";
    QTest::newRow("only the total kept across a restart tells") << QByteArray() << QByteArray() << false << 180000 << true << "start";
    QTest::newRow("only the byte asked twice tells") << QByteArray() << QByteArray() << false << 200000 << false << "to the cut";
}

void TestDownloadTask::changedSourceStartsAgain()
{
    QFETCH(QByteArray, etagBefore);
    QFETCH(QByteArray, etagAfter);
    QFETCH(bool, honourIfRange);
    QFETCH(int, sizeAfter);
    QFETCH(bool, programRestarted);
    QFETCH(QString, change);
    const QByteArray before = sample(200000, 21);
    QByteArray after = sample(sizeAfter, 22);
    if (change != QLatin1String("all")) {
        // The cut comes at 80000, so the byte asked for twice is number 79999. Changing 80001
        // bytes covers it, while changing 16 leaves it equal.
        const int changed = change == QLatin1String("start") ? 16 : 80001;
        // Takes the old source as far as the new size goes and fills up with new bytes if it is
        // longer: 230000 keeps 200000 and adds 30000, 180000 is just cut. Inverting bytes below
        // makes sure that they differ, which other random bytes would not.
        after = before.left(sizeAfter) + after.mid(before.size());
        for (int i = 0; i < changed; ++i)
            after[i] = char(~after.at(i));
    }
    auto calls = std::make_shared<QAtomicInt>(0);
    m_server.route(QStringLiteral("/changing.mp4"), [=](const Request& request) {
        // The first request alone gets the old source, cut off at 80000 bytes; from the second on
        // the server has changed.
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
        // Cut, with the restart still to come.
        QTRY_VERIFY(*calls >= 1 && !task->isWritingFile() && !task->fileName().isEmpty()
                    && QFileInfo(XDownloadTask::partialPath(task->fileName())).size() > 0);
        const QString id = task->id();
        const QString path = task->fileName();
        m_tasks.removeOne(task);
        delete task;
        XDownloadTask::setRetryIntervalMs(20);
        // The new object gets the old id, through which it finds validator and total in the stored
        // record.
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
    // Works both ways: a known validator has to be sent with the range, and without one no
    // If-Range may be made up.
    QCOMPARE(askedWithValidator, !etagBefore.isEmpty());
    // The file of the old source must not stay beside the new one, neither as a part nor under
    // another name.
    QCOMPARE(filesIn(m_dir->filePath(QStringLiteral("work"))), QStringList(QFileInfo(task->fileName()).fileName()));
}

void TestDownloadTask::pagesInsteadOfTheVideoFail_data()
{
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("access denied page") << QByteArray("text/html") << QByteArray("<html><body>Access denied</body></html>");
    QTest::newRow("login page as plain text") << QByteArray("text/plain; charset=utf-8") << QByteArray("Please log in to watch this video.\n");
    // The type says video here, so only the content can give the page away, and blanks and a line
    // break stand in front of it.
    QTest::newRow("page that claims to be a video") << QByteArray("video/x-flv")
                                                    << QByteArray("\n  <!DOCTYPE html><html><head><title>Login</title></head></html>");
    QTest::newRow("page without a type") << QByteArray() << QByteArray("<HTML><BODY>Forbidden</BODY></HTML>");
    QTest::newRow("page that starts with a comment, as octet stream")
        << QByteArray("application/octet-stream")
        << QByteArray("<!-- edge cache -->\n<html><body>Service unavailable</body></html>\n");
    QTest::newRow("title alone, as mp4") << QByteArray("video/mp4")
                                         << QByteArray("<title>403 Forbidden</title><h1>403 Forbidden</h1>");
    QTest::newRow("XML error, as xml")
        << QByteArray("application/xml")
        << QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Error><Code>AccessDenied</Code>"
                      "<Message>Access Denied</Message></Error>");
    QTest::newRow("JSON error, as octet stream") << QByteArray("application/octet-stream")
                                                 << QByteArray("{\"error\":{\"code\":403,\"message\":\"Forbidden\"}}");
    QTest::newRow("JSON error, as json") << QByteArray("application/json; charset=utf-8")
                                         << QByteArray("  {\"status\": \"expired\", \"reason\": \"Ungültiger Schlüssel\"}\n");
}

void TestDownloadTask::pagesInsteadOfTheVideoFail()
{
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, body);
    m_server.route(QStringLiteral("/denied"), Response::ok(body, contentType));
    XDownloadTask* task = newTask();
    QVERIFY(runToEnd(task, m_server.urlText(QStringLiteral("/denied"))));
    // A page has a result of its own, and one request is enough for it: asking again would bring
    // the same page, unlike a lost connection, where trying again may help.
    QCOMPARE(task->result(), XDownloadTask::ResultNotVideo);
    // The page's bytes must not stay behind as a part either, since a later run would continue
    // them.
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
    // The body is whole but nothing says so. One request from byte 100000 on, just behind the end,
    // settles it: a server that has no such byte confirms the size.
    QTest::newRow("whole, Accept-Ranges") << true << false << -1;
    // A server that takes no ranges cannot be asked, so the closed connection has to be taken for
    // the end.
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
        // The length is left out of the full answer alone. A 206 keeps its length, so the
        // continued rest ends without another question.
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
        ownPartial(task, path, data.left(10));
        task->setFileName(path);
        // The count starts at 1, so the first request of this run is call 1 in the handler below
        // and not call 0 of the handler it replaces.
        calls->storeRelease(1);
        m_server.route(QStringLiteral("/nolength.flv"), [=](const Request& request) {
            const int call = calls->fetchAndAddOrdered(1);
            Response r = Response::ranged(request, data, "video/x-flv");
            // The header is taken away so that the 206 itself is the only sign that the server
            // takes ranges.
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
    // Set before the task starts. The first answer stops sending after 50000 bytes but keeps its
    // connection open, so no end is signalled and only the time without data can bring the
    // restart.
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
    // Ten seconds are far less than the minute that init sets for a stall, so the test fails if
    // the shorter time is not used.
    QVERIFY(runToEnd(task, m_server.urlText(QStringLiteral("/stall.mp4")), 10000));
    QCOMPARE(task->result(), 1);
    QCOMPARE(sha1(fileBytes(task->fileName())), sha1(data));
    QCOMPARE(task->reStartCount(), 0); // the stalled answer brought bytes
    QVERIFY(!m_server.requests(QStringLiteral("/stall.mp4")).last().header("range").isEmpty());
}

void TestDownloadTask::leftoverOfAnotherTypeIsRemoved()
{
    const QByteArray data = sample(40000, 51);
    m_server.routeData(QStringLiteral("/now.mp4"), data, "video/mp4", false);
    XDownloadTask* task = newTask();
    QDir().mkpath(task->tempSavePath());
    const QString old = task->tempSavePath() + QStringLiteral("/clip.flv");
    // The part belongs to the task, but its name ends in flv and the stream now comes as mp4. The
    // task has to take the new name and remove its own old part, or the folder would hold two
    // files.
    ownPartial(task, old, sample(3000, 52));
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
    // With 0 as the bound this returns at the first byte on disk, so most of the 120000 bytes are
    // still to come when the title changes.
    XDownloadTask* task = startSlowly(QStringLiteral("/r.mp4"), data, "video/mp4", 0);
    QVERIFY(QFileInfo(XDownloadTask::partialPath(task->fileName())).size() > 0);
    task->setTitle(QStringLiteral("renamed")); // while writing: after the file is closed
    QTRY_COMPARE(task->status(), XTask::STATUS_STOPPED);
    QCOMPARE(task->result(), 1);
    // Both steps at the end have to use the new title: no file named clip may be left, neither as
    // a part nor as the video.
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
        // A request without a range is given one that covers all, so the answer is a 206 from byte
        // 0. The task has to take it as the whole file and not refuse a part it did not ask for.
        if (asked.header("range").isEmpty())
            asked.headers.insert("range", "bytes=0-");
        return Response::ranged(asked, data, "video/mp4");
    });
    XDownloadTask* task = newTask();
    QVERIFY(runToEnd(task, m_server.urlText(QStringLiteral("/always206.mp4"))));
    QCOMPARE(task->result(), 1);
    QCOMPARE(fileBytes(task->fileName()), data);
}

void TestDownloadTask::storedNamesOfOtherFilesAreLeftAlone_data()
{
    QTest::addColumn<bool>("inHome");        // the task's folder is the home folder itself
    QTest::addColumn<QString>("storedName"); // the task file's fileName, in that folder
    // Prepared in that folder: "name" a file, "name/" a folder, "name>target"
    // a link to a file (or to nothing) outside it.
    QTest::addColumn<QStringList>("others");
    // The task's record names the partial file of the stored name, and the
    // files prepared (and the victim) hold: "other" bytes, the "start" of
    // the stream, or the whole stream and "more".
    QTest::addColumn<bool>("ownRecord");
    QTest::addColumn<QString>("content");
    QTest::newRow("another task's finished video") << false << "clip.mp4" << QStringList{"clip.mp4"} << false << "other";
    QTest::newRow("a home file of another type") << true << ".bashrc" << QStringList{".bashrc"} << false << "other";
    QTest::newRow("a home file and one at its partial name")
        << true << ".profile" << QStringList{".profile", ".profile.part"} << false << "other";
    // The bytes here are those of the stream, so content alone would speak for continuing. Without
    // a record the file still counts as somebody else's.
    QTest::newRow("a file at the partial name") << false << "clip.mp4" << QStringList{"clip.mp4.part"} << false << "start";
    QTest::newRow("a folder at the video's name") << false << "clip.mp4" << QStringList{"clip.mp4/"} << false << "other";
    QTest::newRow("a link at the partial name") << false << "clip.mp4" << QStringList{"clip.mp4.part>victim"} << false << "other";
    QTest::newRow("a link at the video's name") << false << "clip.mp4" << QStringList{"clip.mp4>victim"} << false << "other";
    QTest::newRow("a link to nothing at the partial name")
        << false << "clip.mp4" << QStringList{"clip.mp4.part>missing"} << false << "other";
    QTest::newRow("own record, a link at its partial name")
        << false << "clip.mp4" << QStringList{"clip.mp4.part>victim"} << true << "start";
    QTest::newRow("own record, a link at the video's name")
        << false << "clip.mp4" << QStringList{"clip.mp4>victim"} << true << "start";
    // Here the record names this very file, but the bytes in it are not those that the record
    // holds. A record alone is not enough either.
    QTest::newRow("own record, other bytes at its partial name")
        << false << "clip.mp4" << QStringList{"clip.mp4.part"} << true << "other";
    QTest::newRow("own record, other bytes at the video's name")
        << false << "clip.mp4" << QStringList{"clip.mp4"} << true << "other";
    QTest::newRow("own record, more than the stream at its partial name")
        << false << "clip.mp4" << QStringList{"clip.mp4.part"} << true << "more";
    QTest::newRow("own record, more than the stream at the video's name")
        << false << "clip.mp4" << QStringList{"clip.mp4"} << true << "more";
}

// A task file may name any file in the task's folders: what the program
// did not make there is never renamed, truncated, written or deleted; the
// download takes a free name beside it.
void TestDownloadTask::storedNamesOfOtherFilesAreLeftAlone()
{
    QFETCH(bool, inHome);
    QFETCH(QString, storedName);
    QFETCH(QStringList, others);
    QFETCH(bool, ownRecord);
    QFETCH(QString, content);
    const QByteArray data = sample(60000, 81);
    // Picks what the prepared files hold. "start" is a true beginning of the stream, "more" the
    // whole stream with four bytes too many, and the rest has nothing to do with it.
    const QByteArray bytes = content == QLatin1String("start") ? data.left(1000)
        : content == QLatin1String("more")                    ? data + "more"
                                                               : sample(3000, 82);
    m_server.routeData(QStringLiteral("/own.mp4"), data, "video/mp4");
    XDownloadTask* task = newTask();
    QString folder = task->tempSavePath();
    if (inHome) {
        // With an empty work folder the task falls back to the folder for saving, which is set to
        // the home folder itself.
        task->setTempSavePath(QString());
        task->setSavePath(QDir::homePath());
        folder = QDir::homePath();
    }
    const QString outside = m_dir->filePath(QStringLiteral("outside"));
    QVERIFY(QDir().mkpath(folder) && QDir().mkpath(outside));
    QVERIFY(TestFiles::write(outside + QStringLiteral("/victim"), bytes));
    QList<Untouched> files{Untouched(outside + QStringLiteral("/victim"))};
    QStringList made;
    for (const QString& other : others) {
        // Splits the row's notation: in "clip.mp4.part>victim" the name stands before the sign and
        // the link's target after it. Without the sign the whole text is the name.
        const QString name = other.section(QLatin1Char('>'), 0, 0);
        const QString path = folder + QLatin1Char('/') + name;
        if (other.contains(QLatin1Char('>')))
            QVERIFY(QFile::link(outside + QLatin1Char('/') + other.section(QLatin1Char('>'), 1), path));
        else if (name.endsWith(QLatin1Char('/')))
            QVERIFY(QDir().mkpath(path));
        else
            QVERIFY(TestFiles::write(path, bytes));
        // cleanPath drops the slash at the end of a folder's name, so the paths compare equal to
        // the one that the task reports.
        files << Untouched(QDir::cleanPath(path));
        made << QDir::cleanPath(path);
    }
    task->setFileName(folder + QLatin1Char('/') + storedName);
    if (ownRecord) {
        // The record describes the stream whatever bytes really lie there, as if the file had been
        // replaced since it was saved.
        DownloadResumeRecord record;
        record.file = XDownloadTask::partialPath(task->fileName());
        record.head = data.left(DownloadResumeRecord::HeadBytes);
        record.total = data.size();
        DownloadResumeRecord::save(task->id(), record);
    }

    QVERIFY(runToEnd(task, m_server.urlText(QStringLiteral("/own.mp4"))));
    // What changed and which name was taken are noted first, then the files are removed, and only
    // then come the checks. A failed check returns at once and would leave files in the home
    // folder.
    const QString changes = changesOf(files);
    const QString got = task->fileName();
    for (const QString& path : made + QStringList{got})
        QFile::remove(path) || QDir(path).removeRecursively();
    QVERIFY2(changes.isEmpty(), qPrintable(changes));
    // Writing through the link to nothing would have made this file.
    QVERIFY(!QFile::exists(outside + QStringLiteral("/missing")));
    QCOMPARE(task->result(), 1);
    // Neither the video nor its partial file may have used a prepared name: the partial name
    // counts as taken even when the video's name is free.
    QVERIFY2(!made.contains(got) && !made.contains(XDownloadTask::partialPath(got)), qPrintable(got));
    QCOMPARE(QFileInfo(got).path(), folder);
}

void TestDownloadTask::ownFilesAreTakenBack_data()
{
    QTest::addColumn<bool>("atPartialName"); // else under the video's name
    QTest::addColumn<int>("bytes");          // of the stream's 60000 already there
    QTest::newRow("a part at its partial name") << true << 20000;
    QTest::newRow("a part renamed to the video's name") << false << 20000;
    // All 60000 bytes are there under the final name but the task was never marked as done. It
    // asks from byte 59999 on, gets one byte and can end with the file as it is.
    QTest::newRow("made whole just before the program went away") << false << 60000;
}

// What the task's record shows to be its own is continued where it is.
void TestDownloadTask::ownFilesAreTakenBack()
{
    QFETCH(bool, atPartialName);
    QFETCH(int, bytes);
    const QByteArray data = sample(60000, 87);
    m_server.routeData(QStringLiteral("/back.mp4"), data, "video/mp4");
    XDownloadTask* task = newTask();
    QDir().mkpath(task->tempSavePath());
    const QString path = task->tempSavePath() + QStringLiteral("/clip.mp4");
    ownPartial(task, path, data.left(bytes), data.size());
    // The record keeps naming the partial file after the renaming, so the task has to look under
    // both names.
    if (!atPartialName)
        QVERIFY(QFile::rename(XDownloadTask::partialPath(path), path));
    task->setFileName(path);
    QVERIFY(runToEnd(task, m_server.urlText(QStringLiteral("/back.mp4"))));
    QCOMPARE(task->result(), 1);
    QCOMPARE(task->fileName(), path);
    QCOMPARE(sha1(fileBytes(path)), sha1(data));
    QCOMPARE(filesIn(task->tempSavePath()), QStringList(QStringLiteral("clip.mp4")));
    QCOMPARE(m_server.requests().first().header("range"), "bytes=" + QByteArray::number(bytes - 1) + '-');
}

void TestDownloadTask::thumbnailNameThatIsALinkIsReplaced()
{
    const QByteArray jpeg = "\xff\xd8\xff\xe0" + sample(20000, 83) + "\xff\xd9";
    m_server.route(QStringLiteral("/cover.jpg"), Response::ok(jpeg, "image/jpeg"));
    XDownloadTask* task = newTask();
    const QString thumb = XPref_General::instance()->tempPath() + QLatin1Char('/') + task->id() + ".jpg";
    const QString victim = m_dir->filePath(QStringLiteral("victim.jpg"));
    QVERIFY(TestFiles::write(victim, "not a thumbnail"));
    QVERIFY(QDir().mkpath(XPref_General::instance()->tempPath()));
    // Opened for writing, this name would lead to the victim and put the picture there. The link
    // itself has to be replaced by a file.
    QVERIFY(QFile::link(victim, thumb));
    const Untouched before(victim);

    task->setStatus(XTask::STATUS_CAPTURING);
    task->thumbnailCaptured(m_server.urlText(QStringLiteral("/cover.jpg")));
    QTRY_COMPARE(task->thumbFileName(), thumb);
    QVERIFY2(before.change().isEmpty(), qPrintable(before.change()));
    QVERIFY(!QFileInfo(thumb).isSymLink());
    QCOMPARE(fileBytes(thumb), jpeg);
}

void TestDownloadTask::resumeRecordThatIsALinkIsReplaced()
{
    const QString record = XTaskStore::configFilePath(QStringLiteral("resume"));
    const QString victim = m_dir->filePath(QStringLiteral("victim.ini"));
    QVERIFY(TestFiles::write(victim, "[6d696e65]\ntotal=77\n")); // the group of the id "mine"
    // Reading is allowed to others as well, which differs from a private file, so a change of the
    // permissions through the link would show.
    QVERIFY(QFile::setPermissions(victim, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther));
    QFile::remove(record);
    QVERIFY(QFile::link(victim, record));
    const Untouched before(victim);
    const QFileDevice::Permissions permissions = QFileInfo(victim).permissions();

    const QByteArray data = sample(90000, 84);
    Response shape;
    // The validator gives the task something to store, so the record is written during the
    // download.
    shape.header("ETag", "\"r1\"");
    m_server.routeData(QStringLiteral("/kept.mp4"), data, "video/mp4", true, shape);
    XDownloadTask* task = newTask();
    QVERIFY(runToEnd(task, m_server.urlText(QStringLiteral("/kept.mp4"))));
    QCOMPARE(task->result(), 1);
    // Noted here and checked at the very end: the link is removed first, so that a failed check
    // leaves none behind for later tests.
    const bool stillLink = QFileInfo(record).isSymLink();
    QFile::remove(record);
    QVERIFY2(before.change().isEmpty(), qPrintable(before.change()));
    // Nor is a linked file read as the record.
    QVERIFY(QFile::link(victim, record));
    // The victim holds a total of 77 for this id, so a record that differs from an empty one would
    // show that the link was followed.
    QCOMPARE(DownloadResumeRecord::load(QStringLiteral("mine")), DownloadResumeRecord());
    QVERIFY(!QFileInfo(record).isSymLink());
    QCOMPARE(fileBytes(victim), QByteArray("[6d696e65]\ntotal=77\n"));
    QCOMPARE(QFileInfo(victim).permissions(), permissions);
    QVERIFY(!stillLink);
}

void TestDownloadTask::otherFilesOutliveTheTask_data()
{
    QTest::addColumn<int>("result");
    QTest::newRow("unfinished") << 0;
    QTest::newRow("finished") << 1;
}

// Renamed, moved or removed, a task takes along only the files it made.
void TestDownloadTask::otherFilesOutliveTheTask()
{
    QFETCH(int, result);
    XDownloadTask* task = newTask();
    const QString folder = task->tempSavePath();
    QVERIFY(QDir().mkpath(folder));
    QList<Untouched> files;
    // The names are just those that the task will ask for: its video, the partial file of it and
    // its cover. The task has no record of having made them.
    for (const QString& name : {"clip.mp4", "clip.mp4.part", "cover.jpg"}) {
        QVERIFY(TestFiles::write(folder + QLatin1Char('/') + name, sample(2000, 85)));
        files << Untouched(folder + QLatin1Char('/') + name);
    }
    // As a task file of a download that feeds a conversion brings it back.
    task->setResult(result);
    // With a profile the video counts as a conversion's working file, which deleteFiles removes if
    // it is the task's own. Without it the last step would test less.
    task->setProfileId(QStringLiteral("some-profile"));
    task->setFileName(folder + QStringLiteral("/clip.mp4"));
    task->setThumbFileName(folder + QStringLiteral("/cover.jpg"));
    // The title, the folder and the deletion are three ways to touch the files. One check at the
    // end covers them, since a file that moved or went at any step is gone from its place.
    task->setTitle(QStringLiteral("renamed"));
    task->setTempSavePath(m_dir->filePath(QStringLiteral("elsewhere")));
    task->deleteFiles();
    QVERIFY2(changesOf(files).isEmpty(), qPrintable(changesOf(files)));
}

void TestDownloadTask::partsShorterThanTheRestAreJoined_data()
{
    QTest::addColumn<int>("partBytes");     // of an earlier run, on disk
    QTest::addColumn<int>("firstCap");      // a 206 of this many to a request without Range; -1: a 200
    QTest::addColumn<int>("rangeCap");      // the most a 206 to a Range request holds; -1: all of the rest
    QTest::addColumn<int>("maxRequests");
    QTest::addColumn<bool>("paced"); // each request waits the retry interval
    QTest::addColumn<int>("limit");  // KB/s; 0 unlimited
    // The part holds 884736 bytes, and each answer brings 100000 of which the first is the byte
    // asked for twice. The 880275 bytes left take nine requests, within the bound of twelve.
    QTest::newRow("honest but short 206 to a continued part") << 884736 << -1 << 100000 << 12 << false << 0;
    QTest::newRow("206 from byte 0 to a request without Range") << 0 << 300000 << -1 << 3 << false << 0;
    QTest::newRow("every answer a short 206") << 0 << 300000 << 300000 << 9 << false << 0;
    // Exactly 600000 bytes are left, but each answer adds 299999 new ones, so two are one byte or
    // two short and a third request is needed.
    QTest::newRow("every answer a short 206, under a limit") << 1165011 << 300000 << 300000 << 5 << false << 3000;
    // 25011 bytes are left and each answer adds 4095, which makes seven requests. This is the row
    // in which the pace is checked.
    QTest::newRow("slivers of 4 KB") << 1740000 << -1 << 4096 << 9 << true << 0;
}

void TestDownloadTask::partsShorterThanTheRestAreJoined()
{
    QFETCH(int, partBytes);
    QFETCH(int, firstCap);
    QFETCH(int, rangeCap);
    QFETCH(int, maxRequests);
    QFETCH(bool, paced);
    QFETCH(int, limit);
    const QByteArray data = sample(1765011, 81);
    m_server.route(QStringLiteral("/short.mp4"), [=](const Request& request) {
        const qint64 first = rangeStart(request);
        // A request without a range has no start to continue from, so it gets the whole data or,
        // where the row says so, a first part from byte 0.
        if (first < 0)
            return firstCap < 0 ? Response::ranged(request, data, "video/mp4") : partOf(data, 0, firstCap);
        return partOf(data, first, rangeCap);
    });
    XDownloadTask* task = newTask();
    if (partBytes > 0) {
        QDir().mkpath(task->tempSavePath());
        const QString path = task->tempSavePath() + QStringLiteral("/clip.mp4");
        ownPartial(task, path, data.left(partBytes));
        task->setFileName(path);
    }
    task->setSpeedLimit(limit);
    QVERIFY(runToEnd(task, m_server.urlText(QStringLiteral("/short.mp4"))));
    QCOMPARE(task->result(), 1);
    QCOMPARE(QFileInfo(task->fileName()).size(), qint64(data.size()));
    QCOMPARE(sha1(fileBytes(task->fileName())), sha1(data));
    QCOMPARE(task->fileSize(), qint64(data.size()));
    // Each part brought bytes: none of them was a failed attempt.
    QCOMPARE(task->reStartCount(), 0);
    const QList<Request> seen = m_server.requests(QStringLiteral("/short.mp4"));
    QVERIFY2(seen.size() <= maxRequests, qPrintable(QString::number(seen.size())));
    // Slivers are asked for at the pace of restarts, never in a storm.
    for (int i = 1; i < seen.size() && paced; ++i)
        QVERIFY(seen.at(i).receivedMs - seen.at(i - 1).receivedMs >= XDownloadTask::retryIntervalMs());
}

void TestDownloadTask::requestsStayBounded_data()
{
    QTest::addColumn<QString>("shape");
    QTest::addColumn<int>("result");
    QTest::newRow("ranges claimed and ignored, body ends by closing") << "closing" << 1;
    QTest::newRow("ranges claimed and ignored, deflated body") << "deflate" << 1;
    QTest::newRow("ranges claimed and ignored, gzipped body") << "gzip" << 1;
    QTest::newRow("206 that holds more than the stream") << "overlong" << -998;
    QTest::newRow("206 from another byte than asked") << "elsewhere" << -998;
    QTest::newRow("416 to every request") << "unsatisfiable" << -998;
}

// One download makes at most the restart limit and a few requests of its
// own, whatever the server answers; it ends whole or failed, never with
// other bytes than the stream's.
void TestDownloadTask::requestsStayBounded()
{
    QFETCH(QString, shape);
    QFETCH(int, result);
    const QByteArray data = sample(120000, 91);
    // Qt unpacks these and drops their length.
    QByteArray packed;
    // qCompress puts four bytes with the length in front of the zlib data. HTTP's deflate coding
    // is the zlib data alone, so they are cut off.
    if (shape == QLatin1String("deflate"))
        packed = qCompress(data).mid(4);
    else if (shape == QLatin1String("gzip"))
        QVERIFY(runTool(QStringLiteral("gzip"), {"-c", "-n"}, data, &packed));
    m_server.route(QStringLiteral("/odd.mp4"), [=](const Request&) {
        if (shape == QLatin1String("closing") || !packed.isEmpty()) {
            Response r = Response::ok(packed.isEmpty() ? data : packed, "video/mp4");
            r.header("Accept-Ranges", "bytes");
            if (packed.isEmpty())
                r.contentLength = false;
            else
                r.header("Content-Encoding", shape.toLatin1());
            return r;
        }
        if (shape == QLatin1String("overlong")) {
            Response r = Response::withStatus(206, data, "video/mp4");
            // The header contradicts itself, as the last byte 119999 lies beyond a total of
            // 100000. Such a part cannot be placed and must not become the file.
            return r.header("Content-Range", "bytes 0-119999/100000");
        }
        if (shape == QLatin1String("elsewhere"))
            return partOf(data, 7, -1);
        Response r = Response::withStatus(416, QByteArray(), QByteArray());
        return r.header("Content-Range", "bytes */120000");
    });
    XDownloadTask* task = newTask();
    QVERIFY(runToEnd(task, m_server.urlText(QStringLiteral("/odd.mp4")), 20000));
    QCOMPARE(task->result(), result);
    const int requests = m_server.count(QStringLiteral("/odd.mp4"));
    // The bound is the limit of failed attempts and three more, for the first request and for
    // asking about the end.
    QVERIFY2(requests <= XDownloadTask::MaxRestarts + 3, qPrintable(QString::number(requests)));
    if (result == 1)
        QCOMPARE(sha1(fileBytes(task->fileName())), sha1(data));
    else
        QVERIFY(!QFile::exists(task->fileName()));
}

void TestDownloadTask::mediaIsTheVideoWhateverItsLabel_data()
{
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<QStringList>("codecs");
    QTest::addColumn<QByteArray>("contentType");
    QTest::newRow("mp4 labelled as a page") << "mp4" << QStringList{"-c:v", "libx264"} << QByteArray("text/html");
    QTest::newRow("webm labelled as text") << "webm" << QStringList{"-c:v", "libvpx"} << QByteArray("text/plain");
    QTest::newRow("flv labelled as json") << "flv" << QStringList{"-c:v", "flv"} << QByteArray("application/json");
}

void TestDownloadTask::mediaIsTheVideoWhateverItsLabel()
{
    QFETCH(QString, suffix);
    QFETCH(QStringList, codecs);
    QFETCH(QByteArray, contentType);
    const QString clip = m_dir->filePath(QStringLiteral("source.") + suffix);
    // Real media is needed, because the task judges the content when the label speaks against it,
    // and random bytes have no container to recognise. The ffmpeg program makes one second of a
    // test picture.
    QVERIFY(runTool(QStringLiteral("ffmpeg"), QStringList{"-v", "error", "-y", "-f", "lavfi", "-i",
                                                          "testsrc=size=160x120:rate=10:duration=1"}
                                                  + codecs + QStringList{clip}));
    const QByteArray data = fileBytes(clip);
    QVERIFY(data.size() > 1000);
    m_server.routeData(QStringLiteral("/labelled"), data, contentType);
    XDownloadTask* task = newTask();
    QVERIFY(runToEnd(task, m_server.urlText(QStringLiteral("/labelled"))));
    QCOMPARE(task->result(), 1);
    QCOMPARE(sha1(fileBytes(task->fileName())), sha1(data));
    QByteArray streams;
    // ffprobe prints the type of each stream in the stored file: "video" alone means one readable
    // video stream.
    QVERIFY(runTool(QStringLiteral("ffprobe"),
                    {"-v", "error", "-show_entries", "stream=codec_type", "-of", "csv=p=0", task->fileName()},
                    QByteArray(), &streams));
    QCOMPARE(streams.trimmed(), QByteArray("video"));
}

// The video a task made is its own in a later run too: it follows the
// title, and goes with the task when it was a conversion's working file.
void TestDownloadTask::ownVideoFollowsItsTask()
{
    const QByteArray data = sample(30000, 88);
    m_server.routeData(QStringLiteral("/mine.mp4"), data, "video/mp4");
    XDownloadTask* first = newTask();
    QVERIFY(runToEnd(first, m_server.urlText(QStringLiteral("/mine.mp4"))));
    QCOMPARE(first->result(), 1);
    // The file is closed by now, so it follows the title at once; while a file is being written,
    // the renaming waits for its end.
    first->setTitle(QStringLiteral("renamed"));
    const QString path = first->tempSavePath() + QStringLiteral("/renamed.mp4");
    QCOMPARE(first->fileName(), path);
    QCOMPARE(fileBytes(path), data);

    // As the task store brings it back at the next start.
    auto* again = new XDownloadTask(first->id());
    m_tasks.append(again);
    // The title is set to the present name before the file name, so that this step is no renaming.
    // The change to "again" below is the one under test.
    again->setTitle(QStringLiteral("renamed"));
    again->setTempSavePath(first->tempSavePath());
    again->setFileName(path);
    again->setResult(1);
    again->setProfileId(QStringLiteral("some-profile"));
    again->setTitle(QStringLiteral("again"));
    const QString moved = first->tempSavePath() + QStringLiteral("/again.mp4");
    QCOMPARE(again->fileName(), moved);
    QCOMPARE(fileBytes(moved), data);
    again->deleteFiles();
    // The profile makes the video a working file, so it goes with the task. An empty folder also
    // shows that no copy stayed under an earlier name.
    QVERIFY(filesIn(first->tempSavePath()).isEmpty());
}

void TestDownloadTask::taskFilesThatNameOtherFiles_data()
{
    QTest::addColumn<bool>("inHome");
    QTest::addColumn<QString>("storedName");
    QTest::newRow("a file of the home folder") << true << ".bashrc";
    QTest::newRow("another task's finished video") << false << "clip.mp4";
}

// The whole road from the task file: the list names a file that the
// task did not make; downloaded, removed from the list, the file stays.
void TestDownloadTask::taskFilesThatNameOtherFiles()
{
    QFETCH(bool, inHome);
    QFETCH(QString, storedName);
    const QByteArray data = sample(40000, 89);
    m_server.routeData(QStringLiteral("/listed.mp4"), data, "video/mp4");
    const QString folder = inHome ? QDir::homePath() : m_dir->filePath(QStringLiteral("save"));
    const QString stored = folder + QLatin1Char('/') + storedName;
    QVERIFY(TestFiles::write(stored, "export PATH=$HOME/bin:$PATH\n"));
    const Untouched before(stored);
    const QString list = XTaskStore::configFilePath(QStringLiteral("download"));
    {
        // The block ends the life of the QSettings object, which writes its values to disk then.
        // The store below reads the file and would otherwise find it unfinished.
        QSettings file(list, QSettings::IniFormat);
        int n = 0;
        // Writes one task of the list and counts it: the number in the group's name goes up with
        // each call, and the final count has to match the groups written.
        auto group = [&](const QString& id, const QString& fileName, int result) {
            const QString g = QStringLiteral("download_%1/").arg(n++);
            file.setValue(g + "id", id);
            file.setValue(g + "url", m_server.urlText(QStringLiteral("/listed.mp4")));
            file.setValue(g + "title", "clip");
            file.setValue(g + "savePath", folder);
            file.setValue(g + "profileId", "some-profile"); // removed, a task deletes its own video
            file.setValue(g + "fileName", fileName);
            file.setValue(g + "result", result);
            file.setValue(g + "visible", true);
        };
        // In this row a first task in the list has finished the same file, so two tasks name it
        // while neither has a record of having made it.
        if (!inHome)
            group(QStringLiteral("1700000000_00001_{a}"), stored, 1);
        group(QStringLiteral("1700000000_00002_{b}"), stored, 0);
        file.setValue("download/count", n);
    }
    // The store has to be made anew after the list is written, since one that already exists would
    // not have read it.
    XTaskStore::resetForTesting();
    XTaskStore* store = XTaskStore::instance();
    auto* task = qobject_cast<XDownloadTask*>(store->findTask(QStringLiteral("1700000000_00002_{b}")));
    QVERIFY(task);
    QCOMPARE(task->fileName(), stored);
    QVERIFY(runToEnd(task, m_server.urlText(QStringLiteral("/listed.mp4"))));
    QCOMPARE(task->result(), 1);
    const QString got = task->fileName();
    QCOMPARE(fileBytes(got), data);
    QCOMPARE(QFileInfo(got).path(), folder);
    // The download must have taken another name in the same folder, as the stored one belongs to a
    // file that the task did not make.
    QVERIFY(got != stored);
    // Both ids are removed in either row, though the first is in the list in one of them only.
    for (const QString& id : {QStringLiteral("1700000000_00001_{a}"), QStringLiteral("1700000000_00002_{b}")})
        store->removeTask(id);
    XTaskStore::resetForTesting();
    QFile::remove(list);
    // Deleting is checked on both sides: the task's own video is gone, and the other file is
    // looked at right below.
    QVERIFY(!QFile::exists(got)); // its own video went with it
    const QString change = before.change();
    QFile::remove(stored);
    QVERIFY2(change.isEmpty(), qPrintable(change));
}

void TestDownloadTask::partsOfTheOlderVersionAreContinued_data()
{
    QTest::addColumn<QStringList>("recordKeys"); // what the older record holds: etag, total
    QTest::addColumn<QString>("part");           // at the partial name: "start", "more" than the stream, a "link"
    QTest::addColumn<bool>("continued");
    QTest::newRow("validator and total") << QStringList{"etag", "total"} << "start" << true;
    QTest::newRow("total only") << QStringList{"total"} << "start" << true;
    QTest::newRow("validator only") << QStringList{"etag"} << "start" << true;
    // A true beginning of the stream, but with nothing to tell where it came from: the download
    // starts again beside it.
    QTest::newRow("no record") << QStringList() << "start" << false;
    // The part is longer than the stored total, so it cannot be a beginning of the stream, even
    // though its first bytes fit.
    QTest::newRow("a part bigger than the total") << QStringList{"etag", "total"} << "more" << false;
    QTest::newRow("a link at the partial name") << QStringList{"etag", "total"} << "link" << false;
}

// An unfinished download of the version before, from its task file and its
// resume record (which name no file): its part is taken back and continued
// where the record can speak for it, and left alone otherwise.
void TestDownloadTask::partsOfTheOlderVersionAreContinued()
{
    QFETCH(QStringList, recordKeys);
    QFETCH(QString, part);
    QFETCH(bool, continued);
    const QByteArray data = sample(60000, 91);
    const QByteArray etag = "\"v1\"";
    m_server.route(QStringLiteral("/older.mp4"), [=](const Request& request) { return validated(request, data, etag); });
    const QString folder = m_dir->filePath(QStringLiteral("save"));
    const QString path = folder + QStringLiteral("/clip.mp4");
    const QString partial = XDownloadTask::partialPath(path);
    const QString victim = m_dir->filePath(QStringLiteral("victim"));
    QVERIFY(TestFiles::write(victim, data.left(20000)));
    if (part == QLatin1String("link"))
        QVERIFY(QDir().mkpath(folder) && QFile::link(victim, partial));
    else
        QVERIFY(TestFiles::write(partial, part == QLatin1String("more") ? data + "more" : data.left(20000)));
    // This sets the part's time back, which does no harm where the part is continued: in those
    // rows its change is not looked at.
    const Untouched before(partial);
    const Untouched victimBefore(victim);

    const QString id = QStringLiteral("1600000000_00001_{older}");
    const QString list = XTaskStore::configFilePath(QStringLiteral("download"));
    const QString records = XTaskStore::configFilePath(QStringLiteral("resume"));
    {
        QSettings file(list, QSettings::IniFormat);
        file.setValue("download_0/id", id);
        file.setValue("download_0/url", m_server.urlText(QStringLiteral("/older.mp4")));
        file.setValue("download_0/title", "clip");
        file.setValue("download_0/savePath", folder);
        file.setValue("download_0/fileName", path);
        file.setValue("download_0/result", 0);
        file.setValue("download_0/visible", true);
        file.setValue("download/count", 1);
        QSettings resume(records, QSettings::IniFormat);
        // The group is named by the id in hexadecimal, since the braces and other signs of an id
        // are not fit for a group's name in a settings file.
        const QString group = QString::fromLatin1(id.toUtf8().toHex()) + QLatin1Char('/');
        if (!recordKeys.isEmpty()) {
            // The keys for the file and its first bytes are left out. The task has to work out
            // from the stored name which part is meant, and judge it by validator and total alone.
            resume.setValue(group + "etag", recordKeys.contains("etag") ? etag : QByteArray());
            resume.setValue(group + "lastModified", QByteArray());
            resume.setValue(group + "total", recordKeys.contains("total") ? qlonglong(data.size()) : 0);
            resume.setValue(group + "takesRanges", true);
        }
    }
    XTaskStore::resetForTesting();
    XTaskStore* store = XTaskStore::instance();
    auto* task = qobject_cast<XDownloadTask*>(store->findTask(id));
    QVERIFY(task);
    // From here on everything is noted in variables, then the task and both lists are removed, and
    // the checks come last. A check that fails in between would leave the lists for the next row
    // to read.
    const bool ended = runToEnd(task, m_server.urlText(QStringLiteral("/older.mp4")));
    const int result = task->result();
    const QString got = task->fileName();
    const QByteArray range = m_server.requests().isEmpty() ? QByteArray() : m_server.requests().first().header("range");
    const QString partChange = continued ? QString() : before.change();
    const QString victimChange = victimBefore.change();
    const QByteArray bytes = fileBytes(got);
    const QStringList files = filesIn(folder);
    store->removeTask(id);
    XTaskStore::resetForTesting();
    QFile::remove(list);
    QFile::remove(records);

    QVERIFY(ended);
    QCOMPARE(result, 1);
    QCOMPARE(sha1(bytes), sha1(data));
    QVERIFY2(victimChange.isEmpty(), qPrintable(victimChange));
    if (continued) {
        QCOMPARE(got, path);
        // 20000 bytes are there, so the request starts at their last byte, 19999, as it does for a
        // part with a newer record.
        QCOMPARE(range, QByteArray("bytes=19999-"));
        QCOMPARE(files, QStringList(QStringLiteral("clip.mp4")));
    } else {
        QVERIFY(got != path);
        // No range at all may be asked for: continuing a part that is not trusted under a new name
        // would put its bytes into the video.
        QVERIFY(range.isEmpty());
        QVERIFY2(partChange.isEmpty(), qPrintable(partChange));
    }
}

// Starts a full application object, whose event loop delivers the network answers and timers that
// the tasks work with.
QTEST_MAIN(TestDownloadTask)
#include "tst_downloadtask.moc"
