/*
 * Drives the single XTaskContrl with fake tasks and checks how it admits, queues, links, ends and
 * counts them. Each test adds tasks to a new model, starts them through the controller and ends
 * them with finish(result), where 1 is success, 0 a stop and a negative number a failure. The
 * controller reacts within that same call, starting the next waiting task or the linked
 * conversion, so the checks follow directly without an event loop. Task type 0 is a download and
 * type 1 a conversion, each with its own limit and queue.
 */
#include "FakeTasks.h"
#include "TestEnv.h"
#include "XPref_General.h"
#include "XPref_Task.h"
#include "XTaskContrl.h"
#include "XTaskModel.h"
#include "XTaskStore.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// The same controller serves all tests, which is why init() and cleanup() both reset it.
XTaskContrl* contrl() { return XTaskContrl::instance(); }

// Joins the status numbers in list order, so a whole list is compared at once. With 0 for waiting,
// 1 for capturing and 5 for stopped, "5100" means that the first task has ended, the second runs
// and two wait.
QString statuses(const QList<FakeDownload*>& tasks)
{
    QString text;
    for (const XTask* t : tasks)
        text += QString::number(int(t->status()));
    return text;
}
}

// Qt Test calls init() before and cleanup() after each data row, not just each function, so no row
// sees the tasks or limits of the one before.
class TestTaskContrl : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void downloadLimit_data();
    void downloadLimit();
    void conversionLimit_data();
    void conversionLimit();
    void waitingTasksStartInOrder();
    void startingWaitingTaskDirectly();
    void stoppingWaitingTask();
    void failedStartFreesSlot();
    void startTaskRefusals();
    void endSignals_data();
    void endSignals();
    void endSignalComesOnce_data();
    void endSignalComesOnce();
    void noFinishWhileWorkIsHeld_data();
    void noFinishWhileWorkIsHeld();
    void handOverToConversion();
    void handOverWaitsForConversionSlot();
    void handOverWithLinkedConversionGone();
    void handOverDeletesDownloadedFile_data();
    void handOverDeletesDownloadedFile();
    void finishedDownloadWithoutProfileDropsOldConversion();
    void failedDownloadStartsNoConversion();
    void restartLinkedConversion();
    void restartLinkedDownload();
    void restartPlainFinishedDownload();
    void restartStopsTheConversionReadingTheFile_data();
    void restartStopsTheConversionReadingTheFile();
    void conversionDeletesOnlyItsDownloadsFile();
    void restartWithLinkedTaskGone_data();
    void restartWithLinkedTaskGone();
    void raisedLimitStartsOneWaitingTask_data();
    void raisedLimitStartsOneWaitingTask();
    void speedShare_data();
    void speedShare();
    void speedFollowsLimitChange();
    void statistics();
    void statisticsLeaveOutUnknownSizes();
    void allTasksOperations();
    void stopAllClearsQueues();
    void removingWorkingTasks();
    void nothingWithoutModel();

private:
    // The default addresses may be used repeatedly: two calls give two separate tasks, and several
    // tests count on that.
    FakeDownload* download(const QString& url = QStringLiteral("http://v"));
    FakeConvert* conversion(const QString& url = QStringLiteral("/in.flv"));

    // These three are made in init() and deleted in cleanup(). A test that deletes one itself must
    // leave null or a new object here, or cleanup() deletes it twice.
    FakeTaskFactory* m_factory = nullptr;
    XTaskModel* m_model = nullptr;
    QTemporaryDir* m_dir = nullptr;
};

// Sets the starting point the tests take for granted: room for three downloads and one conversion,
// no speed limit, and downloaded files kept. A test changes only what it is about.
void TestTaskContrl::init()
{
    TestEnv::resetFramework();
    XTaskStore::resetForTesting();
    // The task files go before the model is made, so that no task saved by an earlier test can
    // turn up in it.
    QFile::remove(XTaskStore::configFilePath("download"));
    QFile::remove(XTaskStore::configFilePath("convert"));
    // Needed before the first addTask(): download() and conversion() cast what the model returns
    // to the fake types.
    m_factory = new FakeTaskFactory;
    m_dir = new QTemporaryDir;
    XPref_Task* pref = XPref_Task::instance();
    pref->setMaxDownloadNum(3);
    pref->setMaxConvertNum(1);
    pref->setGlobalSpeed(-1);
    XPref_General::instance()->setAutoDelTemp(false);
    m_model = new XTaskModel;
    contrl()->resetForTesting();
    contrl()->setModel(m_model);
}

// The tasks are stopped first, while the model still exists. The factory goes after the model, and
// the folder last, once no task can be working on a file in it.
void TestTaskContrl::cleanup()
{
    contrl()->stopAllTasks();
    delete m_model;
    m_model = nullptr;
    contrl()->resetForTesting();
    XTaskStore::resetForTesting();
    delete m_factory;
    m_factory = nullptr;
    delete m_dir;
    m_dir = nullptr;
}

FakeDownload* TestTaskContrl::download(const QString& url)
{
    // static_cast checks nothing at run time; it holds because type 0 gives a FakeDownload while
    // the fake factory is in place. The same goes for type 1 below.
    return static_cast<FakeDownload*>(m_model->addTask(url, 0));
}

FakeConvert* TestTaskContrl::conversion(const QString& url)
{
    return static_cast<FakeConvert*>(m_model->addTask(url, 1));
}

void TestTaskContrl::downloadLimit_data()
{
    QTest::addColumn<int>("limit");
    QTest::addColumn<int>("started");
    QTest::addColumn<QString>("states"); // status digit of each task
    QTest::newRow("under the limit") << 3 << 2 << "11";
    QTest::newRow("at the limit") << 3 << 3 << "111";
    QTest::newRow("one over") << 3 << 4 << "1110";
    QTest::newRow("limit one") << 1 << 3 << "100";
}

// Starts the downloads one by one and compares the outcome with the limit. With a limit of 3 and 4
// started, the states are "1110", qMin(3, 4) = 3 run and qMax(0, 4 - 3) = 1 waits.
void TestTaskContrl::downloadLimit()
{
    QFETCH(int, limit);
    QFETCH(int, started);
    QFETCH(QString, states);
    XPref_Task::instance()->setMaxDownloadNum(limit);
    QList<FakeDownload*> tasks;
    for (int i = 0; i < started; ++i) {
        tasks << download(QStringLiteral("http://v/%1").arg(i));
        tasks.last()->setResult(-998); // a failed earlier run
        // A task that is only queued also gets 0, so the return value does not tell whether it
        // runs; its status does.
        QCOMPARE(contrl()->startTask(tasks.last()), 0);
    }
    QCOMPARE(statuses(tasks), states);
    QCOMPARE(contrl()->downloadingNum(), qMin(limit, started));
    QCOMPARE(contrl()->downloadWaitList().size(), qMax(0, started - limit));
    // Queueing wipes the -998 set above: a waiting task must not show the error of its last run.
    for (const XTask* t : qAsConst(tasks)) {
        if (t->status() == XTask::STATUS_WAITING)
            QCOMPARE(t->result(), 0);
    }
}

void TestTaskContrl::conversionLimit_data()
{
    QTest::addColumn<int>("limit");
    QTest::addColumn<int>("started");
    QTest::addColumn<int>("running");
    QTest::newRow("one of one") << 1 << 1 << 1;
    QTest::newRow("one of three") << 1 << 3 << 1;
    QTest::newRow("two of three") << 2 << 3 << 2;
}

// Each row ends with every conversion slot taken, for instance 2 running and 1 waiting for 3
// started under a limit of 2. The download started last can therefore run only if the two limits
// are counted apart.
void TestTaskContrl::conversionLimit()
{
    QFETCH(int, limit);
    QFETCH(int, started);
    QFETCH(int, running);
    XPref_Task::instance()->setMaxConvertNum(limit);
    for (int i = 0; i < started; ++i)
        contrl()->startTask(conversion(QStringLiteral("/in/%1.flv").arg(i)));
    QCOMPARE(contrl()->convertingNum(), running);
    QCOMPARE(contrl()->convertWaitList().size(), started - running);
    // Downloads have their own limit.
    QCOMPARE(contrl()->startTask(download()), 0);
    QCOMPARE(contrl()->downloadingNum(), 1);
}

// Ends the running task in three ways, by success, by a stop and by failure, and each time the
// task that has waited longest takes the slot. The states go from "1000" to "5100", "5510" and
// "5551".
void TestTaskContrl::waitingTasksStartInOrder()
{
    XPref_Task::instance()->setMaxDownloadNum(1);
    QList<FakeDownload*> tasks;
    for (int i = 0; i < 4; ++i) {
        tasks << download(QStringLiteral("http://v/%1").arg(i));
        contrl()->startTask(tasks.last());
    }
    QCOMPARE(statuses(tasks), QStringLiteral("1000"));
    QCOMPARE(contrl()->downloadWaitList(), QList<XTask*>({tasks[1], tasks[2], tasks[3]}));
    tasks[0]->finish(1);
    QCOMPARE(statuses(tasks), QStringLiteral("5100"));
    QCOMPARE(contrl()->downloadWaitList(), QList<XTask*>({tasks[2], tasks[3]}));
    contrl()->stopTask(tasks[1]);
    QCOMPARE(statuses(tasks), QStringLiteral("5510"));
    tasks[2]->finish(-998);
    QCOMPARE(statuses(tasks), QStringLiteral("5551"));
    // The last task has left the queue but still runs, so the queue is empty while the count is 1.
    QVERIFY(contrl()->downloadWaitList().isEmpty());
    QCOMPARE(contrl()->downloadingNum(), 1);
}

// A second startTask() on a waiting task runs it past the limit: two downloads run although the
// limit is 1. It must leave the queue as well, or it would be started once more when a slot comes
// free.
void TestTaskContrl::startingWaitingTaskDirectly()
{
    XPref_Task::instance()->setMaxDownloadNum(1);
    FakeDownload* a = download();
    FakeDownload* b = download();
    contrl()->startTask(a);
    contrl()->startTask(b);
    QCOMPARE(b->status(), XTask::STATUS_WAITING);
    // Only a stopped task is held back.
    QCOMPARE(contrl()->startTask(b), 0);
    QCOMPARE(b->status(), XTask::STATUS_CAPTURING);
    QCOMPARE(contrl()->downloadingNum(), 2);
    QVERIFY(contrl()->downloadWaitList().isEmpty());
}

// Stopping a task that only waits takes it out of the queue without touching the running count.
// The end signal has to wait, because another conversion is still at work.
void TestTaskContrl::stoppingWaitingTask()
{
    XPref_Task::instance()->setMaxConvertNum(1);
    FakeConvert* running = conversion();
    FakeConvert* waiting = conversion();
    contrl()->startTask(running);
    contrl()->startTask(waiting);
    QSignalSpy terminated(contrl(), &XTaskContrl::tasksTerminated);
    QCOMPARE(contrl()->stopTask(waiting), 0);
    QVERIFY(contrl()->convertWaitList().isEmpty());
    QCOMPARE(contrl()->convertingNum(), 1);
    QCOMPARE(terminated.count(), 0);
    // The stopped task is no longer watched: a later change goes unseen.
    waiting->setStatus(XTask::STATUS_CONVERTING);
    QCOMPARE(contrl()->convertingNum(), 1);
    // The status was changed by hand only to see whether the count follows, so it is put back
    // before the real stop.
    waiting->setStatus(XTask::STATUS_STOPPED);
    contrl()->stopTask(running);
    QCOMPARE(contrl()->convertingNum(), 0);
    // Only now has the last working task gone, so the one signal comes from this stop and not from
    // the earlier one.
    QCOMPARE(terminated.count(), 1);
    QCOMPARE(contrl()->stopTask(nullptr), -1);
    QCOMPARE(contrl()->pauseTask(nullptr), -1);
}

// One finish(1) sets off a chain: the controller starts the broken task, that task ends inside its
// own start, and this nested end starts the next one. Without handling the nested end, the slot
// would stay taken by a task that no longer runs.
void TestTaskContrl::failedStartFreesSlot()
{
    XPref_Task::instance()->setMaxDownloadNum(1);
    FakeDownload* running = download();
    FakeDownload* broken = download();
    FakeDownload* next = download();
    // Set before the task is queued, as the controller may start it at any later end.
    broken->failOnStart = true;
    contrl()->startTask(running);
    contrl()->startTask(broken);
    contrl()->startTask(next);
    running->finish(1);
    // The broken one ends at once with its error, and the next one takes
    // the slot it left.
    QCOMPARE(broken->result(), -998);
    QCOMPARE(broken->status(), XTask::STATUS_STOPPED);
    QCOMPARE(next->status(), XTask::STATUS_CAPTURING);
    QCOMPARE(contrl()->downloadingNum(), 1);
}

// Each refusal has its own reason and leaves the running count alone: -1 for null or for a
// download that already finished, -1000 for one that is running.
void TestTaskContrl::startTaskRefusals()
{
    FakeDownload* done = download();
    done->setResult(1);
    QCOMPARE(contrl()->startTask(nullptr), -1);
    QCOMPARE(contrl()->startTask(done), -1);
    QCOMPARE(done->status(), XTask::STATUS_STOPPED);
    // The refusal comes before the task is called at all. Running a finished task again takes the
    // second argument of startTask(), as the restart tests show.
    QVERIFY(done->calls.isEmpty());
    FakeDownload* running = download();
    contrl()->startTask(running);
    QCOMPARE(contrl()->startTask(running), -1000);
    QCOMPARE(contrl()->downloadingNum(), 1);
}

void TestTaskContrl::endSignals_data()
{
    QTest::addColumn<int>("result");
    QTest::addColumn<int>("finished");
    QTest::addColumn<int>("terminated");
    QTest::newRow("finished") << 1 << 1 << 0;
    QTest::newRow("failed") << -998 << 1 << 0;
    QTest::newRow("stopped") << 0 << 0 << 1;
}

// Nothing is signalled while a task still runs, and the result of the last one picks the signal. A
// failure counts as finished, and only a stop as terminated, even when the task before it
// succeeded.
void TestTaskContrl::endSignals()
{
    QFETCH(int, result);
    QFETCH(int, finished);
    QFETCH(int, terminated);
    FakeDownload* a = download();
    FakeDownload* b = download();
    contrl()->startTask(a);
    contrl()->startTask(b);
    QSignalSpy finishedSpy(contrl(), &XTaskContrl::tasksFinished);
    QSignalSpy terminatedSpy(contrl(), &XTaskContrl::tasksTerminated);
    a->finish(1);
    QCOMPARE(finishedSpy.count() + terminatedSpy.count(), 0);
    b->finish(result);
    QCOMPARE(finishedSpy.count(), finished);
    QCOMPARE(terminatedSpy.count(), terminated);
}

// The last running task ends and the waiting one it starts fails at once:
// the panel hears of the end once, not once per nested end.
void TestTaskContrl::endSignalComesOnce_data()
{
    QTest::addColumn<int>("lastResult");
    QTest::addColumn<int>("finished");
    QTest::addColumn<int>("terminated");
    QTest::newRow("finished") << 1 << 1 << 0;
    QTest::newRow("stopped") << 0 << 0 << 1;
}

// The outer end decides which signal comes. In the "stopped" row the broken task fails with -998
// inside the stop, yet the one signal is tasksTerminated, since the user's stop began it.
void TestTaskContrl::endSignalComesOnce()
{
    QFETCH(int, lastResult);
    QFETCH(int, finished);
    QFETCH(int, terminated);
    XPref_Task::instance()->setMaxDownloadNum(1);
    FakeDownload* running = download();
    FakeDownload* broken = download();
    broken->failOnStart = true;
    contrl()->startTask(running);
    contrl()->startTask(broken);
    QSignalSpy finishedSpy(contrl(), &XTaskContrl::tasksFinished);
    QSignalSpy terminatedSpy(contrl(), &XTaskContrl::tasksTerminated);
    // A last result of 0 stands for a stop, which has to go through the controller instead of
    // finish().
    if (lastResult)
        running->finish(lastResult);
    else
        contrl()->stopTask(running);
    QCOMPARE(broken->result(), -998);
    QCOMPARE(finishedSpy.count(), finished);
    QCOMPARE(terminatedSpy.count(), terminated);
}

void TestTaskContrl::noFinishWhileWorkIsHeld_data()
{
    QTest::addColumn<bool>("paused");
    QTest::newRow("a paused conversion") << true;
    QTest::newRow("a waiting conversion") << false;
}

// Holds a conversion back, either paused or waiting, and lets the only running download finish.
// The running counts are then zero in both rows, so they alone cannot decide whether the work is
// done.
void TestTaskContrl::noFinishWhileWorkIsHeld()
{
    QFETCH(bool, paused);
    FakeConvert* held = conversion();
    if (paused) {
        contrl()->startTask(held);
        contrl()->pauseTask(held);
        QCOMPARE(held->status(), XTask::STATUS_PAUSED);
    } else {
        // No conversion may run now: it waits with nothing running.
        XPref_Task::instance()->setMaxConvertNum(0);
        contrl()->startTask(held);
        QCOMPARE(held->status(), XTask::STATUS_WAITING);
    }
    QCOMPARE(contrl()->convertingNum(), 0);
    FakeDownload* d = download();
    contrl()->startTask(d);
    QSignalSpy finishedSpy(contrl(), &XTaskContrl::tasksFinished);
    d->finish(1);
    // Nothing runs, but the finish action (shut down, say) must wait.
    QCOMPARE(finishedSpy.count(), 0);
    // The waiting row ends here, because its limit of 0 never lets the conversion run. The paused
    // one is resumed to show that the signal was only put off: it comes when the conversion
    // finishes.
    if (paused) {
        contrl()->startTask(held); // resumes
        QCOMPARE(held->status(), XTask::STATUS_CONVERTING);
        QCOMPARE(contrl()->convertingNum(), 1);
        held->finish(1);
        QCOMPARE(finishedSpy.count(), 1);
    }
}

// Follows a download with a profile to its end. The controller then adds a conversion of the
// downloaded file, links the two by their ids, passes on profile, save folder and title, and
// starts it, all inside d->finish(1).
void TestTaskContrl::handOverToConversion()
{
    FakeDownload* d = download();
    // The profile is what asks for a conversion; a download without one ends without any.
    d->setProfileId(QStringLiteral("mp4-default"));
    d->setSavePath(m_dir->filePath("save"));
    d->setTempSavePath(m_dir->filePath("temp"));
    d->setTitle(QStringLiteral("Clip"));
    d->setFileName(m_dir->filePath("temp/Clip.flv"));
    contrl()->startTask(d);
    QSignalSpy finishedSpy(contrl(), &XTaskContrl::tasksFinished);
    QSignalSpy inserted(m_model, &QAbstractItemModel::rowsInserted);
    d->finish(1);

    QCOMPARE(inserted.count(), 1);
    auto* c = static_cast<FakeConvert*>(m_model->findTask(d->associateId()));
    QVERIFY(c);
    QCOMPARE(c->taskType(), 1);
    QCOMPARE(c->associateId(), d->id());
    // The conversion reads the file from the temp folder but saves to the save folder, so the two
    // paths must not be mixed up.
    QCOMPARE(c->url(), m_dir->filePath("temp/Clip.flv"));
    QCOMPARE(c->profileId(), QStringLiteral("mp4-default"));
    QCOMPARE(c->savePath(), m_dir->filePath("save"));
    QCOMPARE(c->title(), QStringLiteral("Clip"));
    // The pair shows as one entry in the list: the conversion appears as the download is hidden.
    QVERIFY(c->isVisible());
    QVERIFY(!d->isVisible());
    QCOMPARE(c->status(), XTask::STATUS_CONVERTING);
    QCOMPARE(contrl()->convertingNum(), 1);
    // The end of the download is not the end of the work.
    QCOMPARE(finishedSpy.count(), 0);
    c->finish(1);
    QCOMPARE(finishedSpy.count(), 1);
}

// A download linked to a conversion that is no longer in the list (a
// damaged task file) still has its file converted when it finishes.
void TestTaskContrl::handOverWithLinkedConversionGone()
{
    FakeDownload* d = download();
    d->setProfileId(QStringLiteral("mp4-default"));
    d->setTitle(QStringLiteral("Clip"));
    d->setFileName(m_dir->filePath("Clip.flv"));
    // An id that no task in the model has, so looking it up finds nothing.
    d->setAssociateId(QStringLiteral("1700000000_00009_{gone}"));
    contrl()->startTask(d);
    d->finish(1);
    // A new conversion was added as the second row, and both tasks now carry each other's id,
    // which replaces the dead link.
    QCOMPARE(m_model->rowCount(), 2);
    auto* c = static_cast<FakeConvert*>(m_model->taskAt(1));
    QCOMPARE(d->associateId(), c->id());
    QCOMPARE(c->associateId(), d->id());
    QCOMPARE(c->url(), m_dir->filePath("Clip.flv"));
    QCOMPARE(c->status(), XTask::STATUS_CONVERTING);
    QVERIFY(!d->isVisible());
}

// The other conversion holds the only slot, as init() sets the limit to 1. The hand-over still
// creates and shows the new conversion, but it waits in the queue until that slot comes free.
void TestTaskContrl::handOverWaitsForConversionSlot()
{
    FakeConvert* busy = conversion(QStringLiteral("/other.flv"));
    contrl()->startTask(busy);
    FakeDownload* d = download();
    d->setProfileId(QStringLiteral("mp4-default"));
    d->setSavePath(m_dir->filePath("save"));
    d->setTitle(QStringLiteral("Clip"));
    const QString downloaded = m_dir->filePath("Clip.flv");
    // An empty file is enough, since only its existence is checked later.
    QFile f(downloaded);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();
    d->setFileName(downloaded);
    contrl()->startTask(d);
    d->finish(1);
    auto* c = static_cast<FakeConvert*>(m_model->findTask(d->associateId()));
    QVERIFY(c);
    QCOMPARE(c->status(), XTask::STATUS_WAITING);
    QVERIFY(c->isVisible());
    QVERIFY(!d->isVisible());
    QCOMPARE(contrl()->convertWaitList(), QList<XTask*>({c}));
    busy->finish(1);
    QCOMPARE(c->status(), XTask::STATUS_CONVERTING);
    QVERIFY(QFile::exists(downloaded));
}

void TestTaskContrl::handOverDeletesDownloadedFile_data()
{
    QTest::addColumn<bool>("autoDelTemp");
    QTest::newRow("keep") << false;
    QTest::newRow("delete") << true;
}

// The downloaded file is removed once its conversion has succeeded, and only if the setting asks
// for it. The file is a real one, so the check looks at the disk and not at a recorded call.
void TestTaskContrl::handOverDeletesDownloadedFile()
{
    QFETCH(bool, autoDelTemp);
    XPref_General::instance()->setAutoDelTemp(autoDelTemp);
    const QString downloaded = m_dir->filePath("Clip.flv");
    QFile f(downloaded);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();
    FakeDownload* d = download();
    d->setProfileId(QStringLiteral("mp4-default"));
    d->setFileName(downloaded);
    contrl()->startTask(d);
    d->finish(1);
    XTask* c = m_model->findTask(d->associateId());
    static_cast<FakeConvert*>(c)->finish(1);
    QCOMPARE(QFile::exists(downloaded), !autoDelTemp);
    // A conversion of the user's own file never deletes its source.
    XPref_General::instance()->setAutoDelTemp(true);
    const QString own = m_dir->filePath("own.flv");
    QFile g(own);
    QVERIFY(g.open(QIODevice::WriteOnly));
    g.close();
    FakeConvert* plain = conversion(own);
    contrl()->startTask(plain);
    plain->finish(1);
    QVERIFY(QFile::exists(own));
}

// The two tasks are linked by hand as if an earlier run had made a conversion. This run has no
// profile, so the old conversion no longer belongs to the result: it leaves the model and the
// download's link to it is cleared.
void TestTaskContrl::finishedDownloadWithoutProfileDropsOldConversion()
{
    FakeDownload* d = download();
    FakeConvert* old = conversion();
    d->setAssociateId(old->id());
    old->setAssociateId(d->id());
    QSignalSpy removed(m_model, &XTaskModel::removeItem);
    contrl()->startTask(d);
    d->finish(1);
    QVERIFY(d->associateId().isEmpty());
    QCOMPARE(m_model->rowCount(), 1);
    QVERIFY(!d->isRemoved());
    // Exactly one removal, and the download is not marked as removed, so it is the conversion that
    // went.
    QCOMPARE(removed.count(), 1);
}

// The profile is set, so the failure is the only thing that can hold back the conversion. The
// download stays visible, as no other entry takes its place.
void TestTaskContrl::failedDownloadStartsNoConversion()
{
    FakeDownload* d = download();
    d->setProfileId(QStringLiteral("mp4-default"));
    contrl()->startTask(d);
    d->finish(-995);
    QCOMPARE(m_model->rowCount(), 1);
    QVERIFY(d->associateId().isEmpty());
    QVERIFY(d->isVisible());
}

// Restarting a conversion made from a download starts over with the download. What the user
// changed on the conversion, here profile, folder and title, is copied back to the download first,
// because the next hand-over would otherwise work with the old values.
void TestTaskContrl::restartLinkedConversion()
{
    FakeDownload* d = download();
    d->setProfileId(QStringLiteral("old"));
    contrl()->startTask(d);
    d->finish(1);
    auto* c = static_cast<FakeConvert*>(m_model->findTask(d->associateId()));
    c->finish(-994);
    c->setProfileId(QStringLiteral("new"));
    c->setSavePath(m_dir->filePath("elsewhere"));
    c->setTitle(QStringLiteral("Renamed"));
    // Both lists are emptied so that they hold only what the restart itself calls.
    d->calls.clear();
    c->calls.clear();
    QCOMPARE(contrl()->startTask(c, true), 0);
    // The conversion only deletes its files; a "start" here would mean that it ran before the new
    // download was there.
    QCOMPARE(c->calls, QStringList({"deleteFiles"}));
    QCOMPARE(d->calls.first(), QStringLiteral("deleteFiles"));
    QVERIFY(d->isVisible());
    QVERIFY(!c->isVisible());
    QCOMPARE(d->result(), 0);
    QCOMPARE(d->profileId(), QStringLiteral("new"));
    QCOMPARE(d->savePath(), m_dir->filePath("elsewhere"));
    QCOMPARE(d->title(), QStringLiteral("Renamed"));
    QCOMPARE(d->status(), XTask::STATUS_CAPTURING);
    // The same conversion runs again once the download is done, on the
    // file the download wrote this time.
    const int rows = m_model->rowCount();
    // The fake download writes no file, so the new name is given by hand to see whether the
    // conversion takes it over.
    d->setFileName(m_dir->filePath("temp/Renamed.flv"));
    d->finish(1);
    QCOMPARE(c->url(), m_dir->filePath("temp/Renamed.flv"));
    // An unchanged row count means that the linked conversion was used again and no second one was
    // added.
    QCOMPARE(m_model->rowCount(), rows);
    QCOMPARE(c->status(), XTask::STATUS_CONVERTING);
    QVERIFY(c->isVisible());
    QCOMPARE(c->profileId(), QStringLiteral("new"));
}

// The same restart, begun from the download. The conversion is the visible entry by then, so a
// title changed there wins over the download's own.
void TestTaskContrl::restartLinkedDownload()
{
    FakeDownload* d = download();
    d->setProfileId(QStringLiteral("p"));
    contrl()->startTask(d);
    d->finish(1);
    auto* c = static_cast<FakeConvert*>(m_model->findTask(d->associateId()));
    c->finish(1);
    c->setTitle(QStringLiteral("Conv title"));
    c->calls.clear();
    QCOMPARE(contrl()->startTask(d, true), 0);
    // The calls of the first run are still in the list, so only the part from the last
    // "deleteFiles" on is compared: the old files go before the new run starts.
    QCOMPARE(d->calls.mid(d->calls.lastIndexOf("deleteFiles")), QStringList({"deleteFiles", "start"}));
    QCOMPARE(c->calls, QStringList({"deleteFiles"}));
    QVERIFY(d->isVisible());
    QVERIFY(!c->isVisible());
    QCOMPARE(d->title(), QStringLiteral("Conv title"));
    QCOMPARE(d->status(), XTask::STATUS_CAPTURING);
}

// Without a linked task the restart is simply deleteFiles and then start. The old result is
// cleared to 0, or the running task would still count as finished.
void TestTaskContrl::restartPlainFinishedDownload()
{
    FakeDownload* d = download();
    d->setResult(1);
    QCOMPARE(contrl()->startTask(d, true), 0);
    QCOMPARE(d->calls, QStringList({"deleteFiles", "start"}));
    QCOMPARE(d->status(), XTask::STATUS_CAPTURING);
    QCOMPARE(d->result(), 0);
}

void TestTaskContrl::restartStopsTheConversionReadingTheFile_data()
{
    QTest::addColumn<bool>("paused");
    QTest::newRow("converting") << false;
    QTest::newRow("paused") << true;
}

// The download's files may go only after the conversion that reads them has stopped, whether it
// runs or is paused.
void TestTaskContrl::restartStopsTheConversionReadingTheFile()
{
    QFETCH(bool, paused);
    FakeDownload* d = download();
    d->setProfileId(QStringLiteral("p"));
    contrl()->startTask(d);
    d->finish(1);
    auto* c = static_cast<FakeConvert*>(m_model->findTask(d->associateId()));
    QCOMPARE(c->status(), XTask::STATUS_CONVERTING);
    if (paused)
        contrl()->pauseTask(c);
    // The journal is shared by the fake tasks, so it shows the order of calls between two of them,
    // which the separate calls lists cannot.
    FakeDownload::journal().clear();
    // "Download again" while the conversion still reads the file.
    QCOMPARE(contrl()->startTask(d, true), 0);
    const QStringList journal = FakeDownload::journal();
    // indexOf() gives -1 for a missing entry, which is less than any position, so the stop must
    // first be shown to be there at all.
    QVERIFY2(journal.indexOf("conversion stop") >= 0
                 && journal.indexOf("conversion stop") < journal.indexOf("deleteFiles"),
             qPrintable(journal.join(", ")));
    QCOMPARE(c->status(), XTask::STATUS_STOPPED);
    QCOMPARE(contrl()->convertingNum(), 0);
    QCOMPARE(d->status(), XTask::STATUS_CAPTURING);
    // The conversion runs again on the new file.
    d->finish(1);
    QCOMPARE(c->status(), XTask::STATUS_CONVERTING);
}

void TestTaskContrl::conversionDeletesOnlyItsDownloadsFile()
{
    // An edited task file links a conversion of the user's own file to a
    // download of another one.
    XPref_General::instance()->setAutoDelTemp(true);
    const QString own = m_dir->filePath("own.mp4");
    QFile g(own);
    QVERIFY(g.open(QIODevice::WriteOnly));
    g.close();
    FakeDownload* d = download();
    d->setFileName(m_dir->filePath("temp/Clip.flv"));
    d->setResult(1);
    FakeConvert* c = conversion(own);
    c->setAssociateId(d->id());
    d->setAssociateId(c->id());
    contrl()->startTask(c);
    c->finish(1);
    QVERIFY(QFile::exists(own));
}

// The task a restarted one is linked to is missing from the list: the
// restart still runs the task itself instead of doing nothing.
void TestTaskContrl::restartWithLinkedTaskGone_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("running");
    QTest::newRow("conversion") << 1 << int(XTask::STATUS_CONVERTING);
    QTest::newRow("download") << 0 << int(XTask::STATUS_CAPTURING);
}

// The restart drops the dead link and runs the task on its own, as a plain conversion or download.
void TestTaskContrl::restartWithLinkedTaskGone()
{
    QFETCH(int, type);
    QFETCH(int, running);
    // The cast gives both branches of the conditional one common type; the two fake types have
    // none by themselves.
    XTask* task = type == 0 ? static_cast<XTask*>(download()) : conversion(m_dir->filePath("in.flv"));
    task->setAssociateId(QStringLiteral("1700000000_00009_{gone}"));
    // A finished download and a failed conversion. The download in particular would be refused
    // without the restart argument.
    task->setResult(type == 0 ? 1 : -994);
    QCOMPARE(contrl()->startTask(task, true), 0);
    QCOMPARE(int(task->status()), running);
    QVERIFY(task->associateId().isEmpty());
    QCOMPARE(task->result(), 0);
}

void TestTaskContrl::raisedLimitStartsOneWaitingTask_data()
{
    QTest::addColumn<int>("newLimit");
    QTest::addColumn<QString>("states");
    // However far it is raised, one waiting task starts at once.
    QTest::newRow("1 to 3") << 3 << "1100";
    QTest::newRow("1 to 2") << 2 << "1100";
    QTest::newRow("1 to 9") << 9 << "1100";
    QTest::newRow("lowered") << 0 << "1000";
}

// Changing the setting is itself what starts a waiting task; no other call is made. Going from 1
// to 9 with three waiting gives "1100", and lowering the limit to 0 leaves the running download
// alone.
void TestTaskContrl::raisedLimitStartsOneWaitingTask()
{
    QFETCH(int, newLimit);
    QFETCH(QString, states);
    XPref_Task::instance()->setMaxDownloadNum(1);
    QList<FakeDownload*> tasks;
    for (int i = 0; i < 4; ++i) {
        tasks << download(QStringLiteral("http://v/%1").arg(i));
        contrl()->startTask(tasks.last());
    }
    XPref_Task::instance()->setMaxDownloadNum(newLimit);
    QCOMPARE(statuses(tasks), states);
    // The queue must be as long as the number of zeros in the expected states, so "1100" means two
    // waiting.
    QCOMPARE(contrl()->downloadWaitList().size(), states.count(QLatin1Char('0')));
}

// The share is a whole-number division that cuts towards zero: 100 / 3 = 33, -1 / 2 = 0 and -5 / 2
// = -2. A positive limit never gives less than 1, so 2 among 3 gives 1 and not 0.
void TestTaskContrl::speedShare_data()
{
    QTest::addColumn<int>("global");
    QTest::addColumn<int>("receiving");
    QTest::addColumn<int>("capturing");
    QTest::addColumn<int>("share");
    QTest::newRow("100 among 3") << 100 << 3 << 0 << 33;
    QTest::newRow("2 among 3") << 2 << 3 << 0 << 1;
    QTest::newRow("300 among 1") << 300 << 1 << 0 << 300;
    QTest::newRow("unlimited, one") << -1 << 1 << 0 << -1;
    QTest::newRow("unlimited, two") << -1 << 2 << 0 << 0;
    QTest::newRow("negative below -1") << -5 << 2 << 0 << -2;
    // Downloads still finding their stream take nothing off the network.
    QTest::newRow("500, one receiving, two capturing") << 500 << 1 << 2 << 500;
    QTest::newRow("90, two receiving, one capturing") << 90 << 2 << 1 << 45;
}

// Only receiving downloads divide the limit. The others are given limits of 333, 777 and 555,
// which no row has as a share, so any change to them would show.
void TestTaskContrl::speedShare()
{
    QFETCH(int, global);
    QFETCH(int, receiving);
    QFETCH(int, capturing);
    QFETCH(int, share);
    XPref_Task::instance()->setGlobalSpeed(global);
    // Just enough slots for the receiving and capturing ones, so the download started after them
    // is sure to wait.
    XPref_Task::instance()->setMaxDownloadNum(receiving + capturing);
    QList<FakeDownload*> tasks;
    for (int i = 0; i < receiving; ++i) {
        tasks << download(QStringLiteral("http://v/%1").arg(i));
        contrl()->startTask(tasks.last());
        tasks.last()->receive();
    }
    QList<FakeDownload*> finding;
    for (int i = 0; i < capturing; ++i) {
        finding << download(QStringLiteral("http://c/%1").arg(i));
        contrl()->startTask(finding.last());
        finding.last()->setSpeedLimit(333);
    }
    FakeDownload* waiting = download();
    contrl()->startTask(waiting);
    waiting->setSpeedLimit(777);
    FakeDownload* idle = download();
    idle->setSpeedLimit(555);
    // Called by hand after the marks are set; a share worked out earlier could not show whether
    // they are left alone.
    contrl()->setDownloadSpeed();
    for (FakeDownload* t : qAsConst(tasks))
        QCOMPARE(t->speedLimit(), share);
    for (FakeDownload* t : qAsConst(finding))
        QCOMPARE(t->speedLimit(), 333);
    QCOMPARE(waiting->speedLimit(), 777);
    QCOMPARE(idle->speedLimit(), 555);
}

// Never asks for a new division itself: it follows from each start of receiving, each end and each
// change of the setting. 90 goes to one download, then 45 each to two; a limit of 30 gives 15
// each, 10 among three, and 15 and 30 again as they end.
void TestTaskContrl::speedFollowsLimitChange()
{
    XPref_Task::instance()->setGlobalSpeed(90);
    FakeDownload* a = download();
    FakeDownload* b = download();
    FakeDownload* c = download();
    contrl()->startTask(a);
    a->receive();
    QCOMPARE(a->speedLimit(), 90);
    contrl()->startTask(b);
    contrl()->startTask(c);
    QCOMPARE(a->speedLimit(), 90); // b and c still capture
    b->receive();
    QCOMPARE(a->speedLimit(), 45);
    QCOMPARE(b->speedLimit(), 45);
    XPref_Task::instance()->setGlobalSpeed(30);
    QCOMPARE(a->speedLimit(), 15);
    c->receive();
    QCOMPARE(a->speedLimit(), 10);
    QCOMPARE(c->speedLimit(), 10);
    b->finish(1);
    QCOMPARE(a->speedLimit(), 15);
    contrl()->stopTask(c);
    QCOMPARE(a->speedLimit(), 30);
    // A receiving download removed from the list no longer holds a share.
    m_model->removeTask(a);
    FakeDownload* d = download();
    contrl()->startTask(d);
    d->receive();
    // The full 30 shows that the removed download is not counted; with it the share would be 15.
    QCOMPARE(d->speedLimit(), 30);
}

// Two downloads run, one waits and a conversion is paused; these four make up the average. The
// stopped download's 99 percent stays out of it.
void TestTaskContrl::statistics()
{
    XPref_Task::instance()->setMaxDownloadNum(2);
    FakeDownload* a = download();
    FakeDownload* b = download();
    FakeDownload* c = download();
    FakeDownload* stopped = download();
    FakeConvert* paused = conversion();
    contrl()->startTask(a);
    contrl()->startTask(b);
    contrl()->startTask(c);
    contrl()->startTask(paused);
    contrl()->pauseTask(paused);
    a->setProgress(50);
    b->setProgress(25);
    paused->setProgress(10);
    stopped->setProgress(99);
    a->setSpeed(120);
    b->setSpeed(30);
    stopped->setSpeed(5);
    const TaskStatistics s = contrl()->getStatistics();
    // The speeds of all downloads are added, including the 5 set on the stopped one: 120 + 30 + 5.
    QCOMPARE(s.downloadSpeed, 155);
    // (50 + 25 + 0 + 10) / 4, truncated
    QCOMPARE(s.averageProgress, 21);
    QCOMPARE(s.downloadingNum, 2);
    QCOMPARE(s.convertingNum, 0);
    QCOMPARE(s.pausedNum, 1);
    QCOMPARE(s.waitingNum, 1);
    contrl()->stopAllTasks();
    const TaskStatistics idle = contrl()->getStatistics();
    // With no active task left there is nothing to divide by, and the average is 0.
    QCOMPARE(idle.averageProgress, 0);
    QCOMPARE(idle.waitingNum, 0);
}

// A download of unknown size has no percentage to add to the average.
void TestTaskContrl::statisticsLeaveOutUnknownSizes()
{
    FakeDownload* known = download();
    FakeDownload* unknown = download();
    contrl()->startTask(known);
    contrl()->startTask(unknown);
    known->setProgress(50);
    unknown->setProgress(-1);
    // The unknown one is left out of both sum and count: 50 / 1, where counting its -1 would give
    // 49 / 2 = 24.
    QCOMPARE(contrl()->getStatistics().averageProgress, 50);
    known->setProgress(-1);
    // Now no task has a known percentage, so the count is zero and the average must not be divided
    // by it.
    QCOMPARE(contrl()->getStatistics().averageProgress, 0);
    contrl()->stopAllTasks();
}

// Takes one task of each kind through start, pause, start and stop for all. Starting takes the new
// and the failed download and the conversion, but passes over the finished one and the one marked
// as removed. The limits from init() leave room for all three, so none has to wait.
void TestTaskContrl::allTasksOperations()
{
    FakeDownload* fresh = download();
    FakeDownload* failed = download();
    failed->setResult(-998);
    FakeDownload* done = download();
    done->setResult(1);
    FakeDownload* removed = download();
    removed->setRemoved(true);
    FakeConvert* conv = conversion();
    QCOMPARE(contrl()->startAllTasks(), 0);
    QCOMPARE(fresh->status(), XTask::STATUS_CAPTURING);
    QCOMPARE(failed->status(), XTask::STATUS_CAPTURING);
    QCOMPARE(done->status(), XTask::STATUS_STOPPED);
    QCOMPARE(removed->status(), XTask::STATUS_STOPPED);
    QCOMPARE(conv->status(), XTask::STATUS_CONVERTING);
    contrl()->pauseAllTasks();
    QCOMPARE(conv->status(), XTask::STATUS_PAUSED);
    QCOMPARE(fresh->status(), XTask::STATUS_CAPTURING); // downloads cannot pause
    QCOMPARE(contrl()->convertingNum(), 0);
    // The second round resumes the paused conversion; the downloads are still running and must not
    // be disturbed by it.
    contrl()->startAllTasks();
    QCOMPARE(conv->status(), XTask::STATUS_CONVERTING);
    QCOMPARE(contrl()->convertingNum(), 1);
    QSignalSpy terminated(contrl(), &XTaskContrl::tasksTerminated);
    contrl()->stopAllTasks();
    for (XTask* t : {static_cast<XTask*>(fresh), static_cast<XTask*>(failed), static_cast<XTask*>(conv)})
        QCOMPARE(t->status(), XTask::STATUS_STOPPED);
    QCOMPARE(contrl()->downloadingNum(), 0);
    QCOMPARE(contrl()->convertingNum(), 0);
    // Three tasks end in this one call, but the signal comes once, after the last of them.
    QCOMPARE(terminated.count(), 1);
}

// The queue has to be empty before the running download is stopped, since its end would otherwise
// start the next one.
void TestTaskContrl::stopAllClearsQueues()
{
    XPref_Task::instance()->setMaxDownloadNum(1);
    FakeDownload* a = download();
    FakeDownload* b = download();
    FakeDownload* c = download();
    contrl()->startTask(a);
    contrl()->startTask(b);
    contrl()->startTask(c);
    contrl()->stopAllTasks();
    // Nothing queued starts while the others are being stopped.
    QVERIFY(contrl()->downloadWaitList().isEmpty());
    // The final status could not prove this, as a task started and stopped again would look the
    // same; only its recorded calls show that it never ran.
    QCOMPARE(b->calls.count(QStringLiteral("start")), 0);
    QCOMPARE(c->calls.count(QStringLiteral("start")), 0);
    QCOMPARE(a->status(), XTask::STATUS_STOPPED);
    QCOMPARE(contrl()->downloadingNum(), 0);
}

// Removal from the model has to reach the controller too, which keeps its own queue and count of
// these tasks.
void TestTaskContrl::removingWorkingTasks()
{
    XPref_Task::instance()->setMaxDownloadNum(1);
    FakeDownload* running = download();
    FakeDownload* waiting = download();
    FakeDownload* last = download();
    contrl()->startTask(running);
    contrl()->startTask(waiting);
    contrl()->startTask(last);
    // A removed waiting task leaves no trace in the queue.
    QCOMPARE(m_model->removeTask(waiting), 0);
    QCOMPARE(contrl()->downloadWaitList(), QList<XTask*>({last}));
    // A removed running task frees its slot for the next one.
    QCOMPARE(m_model->removeTask(running), 0);
    QCOMPARE(last->status(), XTask::STATUS_CAPTURING);
    QCOMPARE(contrl()->downloadingNum(), 1);
    QVERIFY(contrl()->downloadWaitList().isEmpty());
}

// Deleting the model makes the controller forget it by itself, as the null check shows before
// setModel() is called. Calls for all tasks then do nothing, and the statistics are zero.
void TestTaskContrl::nothingWithoutModel()
{
    delete m_model;
    m_model = nullptr;
    QVERIFY(!contrl()->model());
    contrl()->setModel(nullptr);
    QCOMPARE(contrl()->startAllTasks(), 0);
    contrl()->pauseAllTasks();
    contrl()->stopAllTasks();
    const TaskStatistics s = contrl()->getStatistics();
    QCOMPARE(s.waitingNum, 0);
    // The controller takes a new model after having had none. It is kept in m_model so that
    // cleanup() deletes it.
    m_model = new XTaskModel;
    contrl()->setModel(m_model);
    QCOMPARE(contrl()->model(), m_model);
}

QTEST_MAIN(TestTaskContrl)
#include "tst_taskcontrl.moc"
