// The page bridge: task states as the page sees them, the page texts, the
// feed list and Download All, and the task list's signals passed on.
#include "UiTestTasks.h"
#include "UrlCatcher.h"
#include "XJsTaskItem.h"
#include "XJsTasksManager.h"

#include <QDesktopServices>
#include <QSignalSpy>
#include <QtTest>

// Tests the two objects through which a page sees the task list, without loading a page. Tasks are
// made in the shared task store or in a local task model; XJsTaskItem turns a task's id into a
// state number or address, and XJsTasksManager finds tasks, keeps the feed list and passes
// requests and changes on as signals. Signal spies stand where the page or the dialog would
// listen. The manager and the store are singletons shared by all tests, so tasks are reset before
// each one, and a test that changes the manager's start index or sets a model puts it back.
class TestJsBridge : public QObject
{
    Q_OBJECT
private slots:
    void init() { UiTest::resetTasks(); }

    void statusNum_data();
    void statusNum();
    void statusNumFollowsConversion_data();
    void statusNumFollowsConversion();
    void sourceUrlAndFind();
    void trString_data();
    void trString();
    void feedListAndDownloadAll();
    void startIndexKeptByTheInstance();
    void modelSignalsReachThePage();
    void openUrlOpensWebAddressesOnly();
};

// The state number comes from status and result together. Capturing and downloading are both 1,
// since the page makes no difference between them.
void TestJsBridge::statusNum_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("result");
    QTest::addColumn<int>("expected");
    QTest::newRow("stopped") << int(XTask::STATUS_STOPPED) << 0 << 0;
    QTest::newRow("waiting") << int(XTask::STATUS_WAITING) << 0 << 3;
    QTest::newRow("capturing") << int(XTask::STATUS_CAPTURING) << 0 << 1;
    QTest::newRow("downloading") << int(XTask::STATUS_DOWNLOADING) << 0 << 1;
    QTest::newRow("converting") << int(XTask::STATUS_CONVERTING) << 0 << 2;
    QTest::newRow("paused") << int(XTask::STATUS_PAUSED) << 0 << 4;
    // A stopped task is 0, 5 or 6 depending on its result: 0 for none, 5 for a positive one and 6
    // for a negative one.
    QTest::newRow("finished") << int(XTask::STATUS_STOPPED) << 1 << 5;
    // A negative result outweighs the status, so a task still marked as downloading counts as
    // failed.
    QTest::newRow("failed while running") << int(XTask::STATUS_DOWNLOADING) << -994 << 6;
    QTest::newRow("network error") << int(XTask::STATUS_STOPPED) << -998 << 6;
}

void TestJsBridge::statusNum()
{
    QFETCH(int, status);
    QFETCH(int, result);
    QFETCH(int, expected);
    XTask* task = XTaskStore::instance()->createTask(QStringLiteral("http://www.youtube.com/watch?v=a"), 0);
    task->setStatus(XTask::TASK_STATUS(status));
    task->setResult(result);
    XJsTaskItem item;
    QCOMPARE(item.getStatusNum(task->id()), expected);
    // An id without a task gives -1, which differs from 0 for a task that exists but is stopped.
    QCOMPARE(item.getStatusNum(QStringLiteral("no-such-id")), -1);
}

// Once a download is finished, its state is that of the conversion linked to it. Without a link it
// stays at 5; with a link to a task that does not exist it is -1.
void TestJsBridge::statusNumFollowsConversion_data()
{
    QTest::addColumn<bool>("linked");
    QTest::addColumn<bool>("conversionExists");
    QTest::addColumn<int>("downloadResult");
    QTest::addColumn<int>("expected");
    QTest::newRow("finished, converting") << true << true << 1 << 2;
    QTest::newRow("finished, conversion gone") << true << false << 1 << -1;
    QTest::newRow("finished, no link") << false << false << 1 << 5;
    // The conversion would give 2, but the download has result 0 and is not finished, so its own
    // state 1 counts.
    QTest::newRow("unfinished download keeps its own") << true << true << 0 << 1;
}

void TestJsBridge::statusNumFollowsConversion()
{
    QFETCH(bool, linked);
    QFETCH(bool, conversionExists);
    QFETCH(int, downloadResult);
    QFETCH(int, expected);
    XTaskStore* store = XTaskStore::instance();
    XTask* download = store->createTask(QStringLiteral("http://www.youtube.com/watch?v=b"), 0);
    // Keeps status and result in line: a finished download is stopped, an unfinished one is still
    // running.
    download->setStatus(downloadResult > 0 ? XTask::STATUS_STOPPED : XTask::STATUS_DOWNLOADING);
    download->setResult(downloadResult);
    if (linked) {
        // An id that no task has, for the row in which the conversion no longer exists.
        QString convertId = QStringLiteral("gone");
        if (conversionExists) {
            XTask* convert = store->createTask(QStringLiteral("/tmp/b.flv"), 1);
            convert->setStatus(XTask::STATUS_CONVERTING);
            convertId = convert->id();
        }
        download->setAssociateId(convertId);
    }
    XJsTaskItem item;
    QCOMPARE(item.getStatusNum(download->id()), expected);
}

void TestJsBridge::sourceUrlAndFind()
{
    XTaskStore* store = XTaskStore::instance();
    const QString href = QStringLiteral("http://www.youtube.com/watch?v=c");
    XTask* removed = store->createTask(href, 0);
    // The removed task has the same address and was created first, so find() has to pass over it
    // to reach the one that was kept.
    removed->setRemoved(true);
    XTask* kept = store->createTask(href, 0);
    XTask* other = store->createTask(QStringLiteral("http://www.youtube.com/watch?v=d"), 0);

    XJsTaskItem item;
    QCOMPARE(item.sourceUrl(other->id()), QStringLiteral("http://www.youtube.com/watch?v=d"));
    QCOMPARE(item.sourceUrl(QStringLiteral("none")), QString());

    XJsTasksManager* manager = XJsTasksManager::instance();
    // The exact address of a download that is not removed.
    QCOMPARE(manager->find(href), kept->id());
    QCOMPARE(manager->find(href + QStringLiteral("&x")), QString());

    QSignalSpy selected(manager, &XJsTasksManager::feedSelected);
    manager->selectFeed(href);
    // Selecting an address without a task still emits the signal, with an empty id, so listeners
    // can tell this case from a video that has a task.
    manager->selectFeed(QStringLiteral("http://www.youtube.com/watch?v=none"));
    QCOMPARE(selected.count(), 2);
    QCOMPARE(selected.at(0), (QVariantList{kept->id(), href}));
    QCOMPARE(selected.at(1).at(0).toString(), QString());
}

// The page asks for its texts by key and number. Titles run from 0 to 5, and the numbers just
// outside, -1 and 6, must give an empty text, as must an unknown key.
void TestJsBridge::trString_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("expected");
    QTest::newRow("views") << "feedContentTitle" << 0 << "Views";
    QTest::newRow("loading") << "feedContentTitle" << 1 << "Loading....";
    QTest::newRow("no videos for") << "feedContentTitle" << 4 << "No eligible videos found for";
    QTest::newRow("no videos") << "feedContentTitle" << 5 << "No eligible videos found";
    QTest::newRow("title past the end") << "feedContentTitle" << 6 << "";
    QTest::newRow("title below zero") << "feedContentTitle" << -1 << "";
    QTest::newRow("convert error") << "errorDesc" << 1000 << "Failed to convert";
    QTest::newRow("download error") << "errorDesc" << 1001 << "Failed to download";
    QTest::newRow("other key") << "somethingElse" << 0 << "";
}

void TestJsBridge::trString()
{
    QFETCH(QString, key);
    QFETCH(int, index);
    QFETCH(QString, expected);
    QCOMPARE(XJsTasksManager::instance()->trString(key, index), expected);
}

void TestJsBridge::feedListAndDownloadAll()
{
    XJsTasksManager* manager = XJsTasksManager::instance();
    QSignalSpy reset(manager, &XJsTasksManager::feedListReset);
    QSignalSpy created(manager, &XJsTasksManager::createTask);
    // The videos are deliberately not in sorted order, so the comparison below shows that Download
    // All keeps the order of the feed.
    const QStringList hrefs = {QStringLiteral("http://www.youtube.com/watch?v=3"),
                               QStringLiteral("http://www.youtube.com/watch?v=1"),
                               QStringLiteral("http://www.youtube.com/watch?v=2")};
    // The four lists run in parallel, one item per video; the signal reports the number of videos,
    // here 3.
    manager->setFeedHrefList(hrefs, {"1", "2", "3"}, {"a", "b", "c"}, {"x", "y", "z"});
    QCOMPARE(reset.takeFirst().at(0).toInt(), 3);
    manager->downloadAll();
    QCOMPARE(created.count(), 1);
    QCOMPARE(created.takeFirst().at(0).toStringList(), hrefs);

    manager->createTasks({hrefs.at(1)});
    QCOMPARE(created.takeFirst().at(0).toStringList(), QStringList{hrefs.at(1)});

    manager->setFeedHrefList({}, {}, {}, {});
    QCOMPARE(reset.takeFirst().at(0).toInt(), 0);
    // The test emits this signal itself to show that it leads to downloadAll(). With an empty feed
    // list, createTask is still emitted, carrying an empty list.
    emit manager->notifyDownloadAll();
    QCOMPARE(created.takeFirst().at(0).toStringList(), QStringList());
}

// The start index must be the same through every call of instance(), whichever parent is passed.
// The local parent is destroyed at the end of the test and must not take the manager with it.
void TestJsBridge::startIndexKeptByTheInstance()
{
    QObject parent;
    XJsTasksManager* manager = XJsTasksManager::instance(&parent);
    QCOMPARE(manager->getFeedStartIndex(), 1);
    manager->setFeedStartIndex(21);
    QCOMPARE(XJsTasksManager::instance()->getFeedStartIndex(), 21);
    manager->setFeedStartIndex(1);
    // Created earlier without a parent: a later parent does not own it.
    QVERIFY(manager->parent() == nullptr);
}

// Changes in the model must come out as the manager's signals, even after an earlier model was
// destroyed while still set.
void TestJsBridge::modelSignalsReachThePage()
{
    XJsTasksManager* manager = XJsTasksManager::instance();
    {
        // A task panel that came and went before this one.
        XTaskModel gone;
        manager->setTaskModel(&gone);
    }
    XTaskModel model;
    manager->setTaskModel(&model);
    QSignalSpy appended(manager, &XJsTasksManager::appendItem);
    QSignalSpy changed(manager, &XJsTasksManager::dataChanged);
    QSignalSpy removed(manager, &XJsTasksManager::removeItem);

    XTask* task = model.addTask(QStringLiteral("http://www.youtube.com/watch?v=m"), 0);
    QCOMPARE(appended.count(), 1);
    QCOMPARE(appended.at(0), (QVariantList{0, task->id()}));
    task->setStatus(XTask::STATUS_DOWNLOADING);
    // One status change may be reported more than once, so only the last report is compared.
    QVERIFY(changed.count() >= 1);
    QCOMPARE(changed.last(), (QVariantList{task->id(), 1, 1}));
    // The id is copied first, because the task may not be used once removeTask() has been called.
    const QString id = task->id();
    model.removeTask(task);
    QCOMPARE(removed.count(), 1);
    QCOMPARE(removed.at(0).at(1).toString(), id);
    manager->setTaskModel(nullptr);
}

// Of the six addresses only the two web addresses may be opened. The others, including the empty
// one, must be dropped without a trace.
void TestJsBridge::openUrlOpensWebAddressesOnly()
{
    // The catcher also takes the schemes that must not be opened, so a wrong call would show up in
    // the count instead of reaching the desktop.
    UrlCatcher catcher({"http", "https", "file", "javascript", "ftp"});
    XJsTasksManager* manager = XJsTasksManager::instance();
    manager->openUrl(QStringLiteral("http://www.youtube.com/watch?v=a b"));
    // The scheme is compared without regard to case, so HTTPS counts as https.
    manager->openUrl(QStringLiteral("HTTPS://www.youtube.com/watch?v=b"));
    manager->openUrl(QStringLiteral("file:///etc/passwd"));
    manager->openUrl(QStringLiteral("javascript:alert(1)"));
    manager->openUrl(QStringLiteral("ftp://example.com/x"));
    manager->openUrl(QString());
    QCOMPARE(catcher.opened.size(), 2);
    // The space in the address must arrive encoded as %20.
    QCOMPARE(catcher.opened.at(0).toEncoded(), QByteArray("http://www.youtube.com/watch?v=a%20b"));
    QCOMPARE(catcher.opened.at(1).host(), QStringLiteral("www.youtube.com"));
}

QTEST_MAIN(TestJsBridge)
#include "tst_jsbridge.moc"
