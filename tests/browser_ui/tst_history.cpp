#include "HistoryManager.h"
#include "TestHttpServer.h"

#include <QDataStream>
#include <QDir>
#include <QSaveFile>
#include <QSettings>
#include <QStandardPaths>
#include <QWebSettings>
#include <QWebView>
#include <QtTest>

#include <memory>

namespace {

struct Record
{
    qint32 version;
    QString url;
    QDateTime dateTime;
    QString title;
};

QDateTime daysAgo(int days, int hours = 0)
{
    return QDateTime::currentDateTime().addDays(-days).addSecs(-hours * 3600);
}

// Writes the history file the way a browser keeps it: one byte array per
// visit, oldest first.
QByteArray historyBytes(const QList<Record>& records)
{
    QByteArray file;
    QDataStream out(&file, QIODevice::WriteOnly);
    for (const Record& r : records) {
        QByteArray data;
        QDataStream stream(&data, QIODevice::WriteOnly);
        stream << r.version << r.url << r.dateTime << r.title;
        out << data;
    }
    return file;
}

void writeHistoryFile(const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(HistoryManager::historyFilePath()).absolutePath());
    QSaveFile file(HistoryManager::historyFilePath());
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    QVERIFY(file.commit());
}

QStringList urls(const QList<HistoryItem>& items)
{
    QStringList out;
    for (const HistoryItem& item : items)
        out << item.url;
    return out;
}

QStringList column(const QAbstractItemModel* model, int col = 0, int role = Qt::DisplayRole)
{
    QStringList out;
    for (int row = 0; row < model->rowCount(); ++row)
        out << model->index(row, col).data(role).toString();
    return out;
}

} // namespace

class TestHistory : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void fileLoadsNewestFirst_data();
    void fileLoadsNewestFirst();
    void badRecordsAreSkipped();
    void cutFileKeepsTheWholeRecords();
    void missingOrUnreadableFileGivesEmptyHistory();
    void repeatedVisitsAndTheFilterModel();
    void filterModelMovesARevisitedAddressToTheTop();
    void visitIsRecordedWithoutPassword();
    void expiry_data();
    void expiry();
    void titleColumnFallsBackToFileNameThenAddress_data();
    void titleColumnFallsBackToFileNameThenAddress();
    void completionModelOffersAddressWithoutScheme();
    void treeModelGroupsByDay();
    void privateBrowsingRecordsNothing();
    void webViewVisitsAreRecorded();

private:
    HistoryManager* createManager();
    void setLimit(int days);

    std::unique_ptr<QObject> m_owner;
};

void TestHistory::initTestCase()
{
    QCoreApplication::setOrganizationName(QStringLiteral("ClipfetchTests"));
    QCoreApplication::setApplicationName(QStringLiteral("tst_history"));
}

void TestHistory::init()
{
    QFile::remove(HistoryManager::historyFilePath());
    QSettings().remove(QStringLiteral("history"));
    m_owner.reset(new QObject);
}

void TestHistory::cleanup()
{
    m_owner.reset();
    QWebSettings::globalSettings()->setAttribute(QWebSettings::PrivateBrowsingEnabled, false);
}

HistoryManager* TestHistory::createManager()
{
    return new HistoryManager(m_owner.get());
}

void TestHistory::setLimit(int days)
{
    QSettings settings;
    settings.setValue(QStringLiteral("history/historyLimit"), days);
    settings.sync();
}

void TestHistory::fileLoadsNewestFirst_data()
{
    QTest::addColumn<QList<int>>("ages"); // days ago, in file order
    QTest::newRow("ascending") << QList<int>{5, 4, 3, 2, 1};
    QTest::newRow("one out of order") << QList<int>{5, 2, 4, 3, 1};
}

void TestHistory::fileLoadsNewestFirst()
{
    QFETCH(QList<int>, ages);
    QList<Record> records;
    for (int age : ages)
        records << Record{23, QStringLiteral("http://a.test/%1").arg(age), daysAgo(age), QStringLiteral("t%1").arg(age)};
    writeHistoryFile(historyBytes(records));

    HistoryManager* manager = createManager();
    QCOMPARE(urls(manager->history()),
             (QStringList{"http://a.test/1", "http://a.test/2", "http://a.test/3", "http://a.test/4", "http://a.test/5"}));
    QCOMPARE(manager->history().first().title, QStringLiteral("t1"));
    QCOMPARE(manager->historyModel()->rowCount(), 5);
    QCOMPARE(QWebHistoryInterface::defaultInterface(), manager);
}

void TestHistory::badRecordsAreSkipped()
{
    writeHistoryFile(historyBytes({
        {23, "http://a.test/old", daysAgo(3), "old"},
        {22, "http://a.test/v22", daysAgo(2), "v22"},
        {23, "http://a.test/nodate", QDateTime(), "nodate"},
        {23, "http://a.test/new", daysAgo(1), "new"},
    }));
    HistoryManager* manager = createManager();
    QCOMPARE(urls(manager->history()), (QStringList{"http://a.test/new", "http://a.test/old"}));
}

void TestHistory::cutFileKeepsTheWholeRecords()
{
    QByteArray bytes = historyBytes({
        {23, "http://a.test/1", daysAgo(2), "one"},
        {23, "http://a.test/2", daysAgo(1), "two"},
    });
    bytes.chop(5);
    writeHistoryFile(bytes);
    HistoryManager* manager = createManager();
    QCOMPARE(urls(manager->history()), QStringList{"http://a.test/1"});
}

void TestHistory::missingOrUnreadableFileGivesEmptyHistory()
{
    QCOMPARE(createManager()->history().size(), 0);

    // A folder in the file's place cannot be opened for reading.
    QVERIFY(QDir().mkpath(HistoryManager::historyFilePath()));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Unable to open history file"));
    HistoryManager* manager = createManager();
    QDir(HistoryManager::historyFilePath()).removeRecursively();
    QCOMPARE(manager->history().size(), 0);
}

void TestHistory::repeatedVisitsAndTheFilterModel()
{
    const QDateTime visit = daysAgo(2);
    writeHistoryFile(historyBytes({
        {23, "http://a.test/x", daysAgo(3), "x"},
        {23, "http://a.test/same", visit, "same"},
        {23, "http://a.test/same", visit, "same"},
        {23, "http://a.test/x", daysAgo(1), "x again"},
    }));
    HistoryManager* manager = createManager();
    QCOMPARE(urls(manager->history()), (QStringList{"http://a.test/x", "http://a.test/same", "http://a.test/x"}));

    HistoryFilterModel* filter = manager->historyFilterModel();
    QCOMPARE(column(filter, 1), (QStringList{"http://a.test/x", "http://a.test/same"}));
    // The shown row is the newest visit of the address.
    QCOMPARE(filter->index(0, 0).data().toString(), QStringLiteral("x again"));
    QCOMPARE(filter->mapToSource(filter->index(0, 0)).row(), 0);
    QCOMPARE(filter->mapFromSource(manager->historyModel()->index(1, 1)), filter->index(1, 1));
    QVERIFY(!filter->mapFromSource(manager->historyModel()->index(2, 0)).isValid());
    QVERIFY(manager->historyContains(QStringLiteral("http://a.test/same")));
    QVERIFY(!manager->historyContains(QStringLiteral("http://a.test/other")));
}

void TestHistory::filterModelMovesARevisitedAddressToTheTop()
{
    HistoryManager* manager = createManager();
    HistoryFilterModel* filter = manager->historyFilterModel();
    manager->addHistoryEntry(QStringLiteral("http://a.test/a"));
    manager->addHistoryEntry(QStringLiteral("http://a.test/b"));
    QCOMPARE(column(filter, 1), (QStringList{"http://a.test/b", "http://a.test/a"}));

    QSignalSpy removed(filter, &QAbstractItemModel::rowsRemoved);
    QSignalSpy inserted(filter, &QAbstractItemModel::rowsInserted);
    QSignalSpy reset(filter, &QAbstractItemModel::modelReset);
    manager->addHistoryEntry(QStringLiteral("http://a.test/a"));
    QCOMPARE(removed.count(), 1);
    QCOMPARE(removed.first().at(1).toInt(), 1);
    QCOMPARE(inserted.count(), 1);
    QCOMPARE(inserted.first().at(1).toInt(), 0);
    QCOMPARE(reset.count(), 0);
    QCOMPARE(column(filter, 1), (QStringList{"http://a.test/a", "http://a.test/b"}));
    QCOMPARE(filter->mapToSource(filter->index(1, 0)).row(), 1);
    QCOMPARE(manager->history().size(), 3);
}

void TestHistory::visitIsRecordedWithoutPassword()
{
    HistoryManager* manager = createManager();
    QSignalSpy added(manager, &HistoryManager::entryAdded);
    manager->addHistoryEntry(QStringLiteral("http://User:Secret@WWW.Example.TEST/Path?q=1"));
    QCOMPARE(added.count(), 1);
    const HistoryItem item = manager->history().first();
    QCOMPARE(item.url, QStringLiteral("http://User@www.example.test/Path?q=1"));
    QCOMPARE(item.title, QString());
    QVERIFY(qAbs(item.dateTime.secsTo(QDateTime::currentDateTime())) < 60);
}

void TestHistory::expiry_data()
{
    QTest::addColumn<int>("limit");
    QTest::addColumn<QList<int>>("agesInHours"); // in file order, oldest first
    QTest::addColumn<int>("kept");
    QTest::addColumn<qint64>("minWaitS");
    QTest::addColumn<qint64>("maxWaitS");
    const qint64 week = 7 * 24 * 3600;
    QTest::newRow("limit -1 never expires") << -1 << QList<int>{24 * 400, 1} << 2 << 0LL << 0LL;
    QTest::newRow("limit 30, 2 days old: a week's wait") << 30 << QList<int>{48} << 1 << week << week;
    QTest::newRow("limit 1 removes 2 days old, next decides")
        << 1 << QList<int>{48, 12} << 1 << 11 * 3600LL << 12 * 3600LL;
    QTest::newRow("limit 0 removes everything") << 0 << QList<int>{48, 1} << 0 << 0LL << 0LL;
}

void TestHistory::expiry()
{
    QFETCH(int, limit);
    QFETCH(QList<int>, agesInHours);
    QFETCH(int, kept);
    QFETCH(qint64, minWaitS);
    QFETCH(qint64, maxWaitS);
    setLimit(limit);
    QList<Record> records;
    for (int hours : agesInHours)
        records << Record{23, QStringLiteral("http://a.test/%1h").arg(hours), daysAgo(0, hours), QString()};
    writeHistoryFile(historyBytes(records));

    HistoryManager* manager = createManager();
    QCOMPARE(manager->historyLimit(), limit);
    QCOMPARE(manager->history().size(), kept);
    const qint64 waitS = manager->expiryWaitMs() / 1000;
    QVERIFY2(waitS >= minWaitS && waitS <= maxWaitS, qPrintable(QString::number(waitS)));
}

void TestHistory::titleColumnFallsBackToFileNameThenAddress_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("shown");
    QTest::newRow("title") << "http://a.test/p/clip.html" << "Clip" << "Clip";
    QTest::newRow("file name") << "http://a.test/p/clip.html?x=1" << "" << "clip.html";
    QTest::newRow("folder") << "http://a.test/p/" << "" << "http://a.test/p/";
}

void TestHistory::titleColumnFallsBackToFileNameThenAddress()
{
    QFETCH(QString, url);
    QFETCH(QString, title);
    QFETCH(QString, shown);
    writeHistoryFile(historyBytes({{23, url, daysAgo(1), title}}));
    HistoryModel* model = createManager()->historyModel();
    QCOMPARE(model->index(0, 0).data().toString(), shown);
    QCOMPARE(model->index(0, 1).data().toString(), url);
    QCOMPARE(model->index(0, 0).data(HistoryModel::UrlRole).toUrl(), QUrl(url));
    QCOMPARE(model->index(0, 0).data(HistoryModel::DateRole).toDate(), daysAgo(1).date());
    QCOMPARE(model->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Address"));
}

void TestHistory::completionModelOffersAddressWithoutScheme()
{
    HistoryManager* manager = createManager();
    HistoryCompletionModel completion;
    completion.setSourceModel(manager->historyFilterModel());
    QCOMPARE(completion.rowCount(), 0);
    manager->addHistoryEntry(QStringLiteral("http://www.youtube.com/user/clips/"));
    QCOMPARE(column(&completion), (QStringList{"http://www.youtube.com/user/clips/", "www.youtube.com/user/clips"}));
    QCOMPARE(completion.mapToSource(completion.index(1, 0)).row(), 0);
}

void TestHistory::treeModelGroupsByDay()
{
    writeHistoryFile(historyBytes({
        {23, "http://a.test/1", daysAgo(2), "1"},
        {23, "http://a.test/2", daysAgo(1), "2"},
        {23, "http://a.test/3", daysAgo(1, 1), "3"},
    }));
    HistoryManager* manager = createManager();
    HistoryTreeModel* tree = manager->historyTreeModel();
    QCOMPARE(tree->rowCount(), 2);
    QCOMPARE(tree->rowCount(tree->index(0, 0)), daysAgo(1).date() == daysAgo(1, 1).date() ? 2 : 1);
    QCOMPARE(tree->index(1, 0).data().toString(), daysAgo(2).date().toString("dddd, MMMM d, yyyy"));

    manager->addHistoryEntry(QStringLiteral("http://a.test/now"));
    QCOMPARE(tree->rowCount(), 3);
    QCOMPARE(tree->index(0, 0).data().toString(), QStringLiteral("Earlier Today"));
    QCOMPARE(tree->index(0, 1).data().toString(), QStringLiteral("1 items"));
    const QModelIndex child = tree->index(0, 1, tree->index(0, 0));
    QCOMPARE(child.data().toString(), QStringLiteral("http://a.test/now"));
    QCOMPARE(tree->mapFromSource(tree->mapToSource(child)), child);
    QVERIFY(tree->hasChildren(tree->index(0, 0)));
    QVERIFY(!tree->hasChildren(child));
}

void TestHistory::privateBrowsingRecordsNothing()
{
    HistoryManager* manager = createManager();
    QWebSettings::globalSettings()->setAttribute(QWebSettings::PrivateBrowsingEnabled, true);
    manager->addHistoryEntry(QStringLiteral("http://a.test/private"));
    QCOMPARE(manager->history().size(), 0);
}

void TestHistory::webViewVisitsAreRecorded()
{
    TestHttpServer server;
    QVERIFY(server.start());
    server.route(QStringLiteral("/page"), TestHttpServer::Response::ok("<html><body>page</body></html>"));
    HistoryManager* manager = createManager();
    QWebView view;
    QSignalSpy finished(&view, &QWebView::loadFinished);
    view.load(server.url(QStringLiteral("/page")));
    QVERIFY(finished.wait(15000));
    QCOMPARE(urls(manager->history()), QStringList{server.urlText(QStringLiteral("/page"))});
    QVERIFY(manager->historyContains(server.urlText(QStringLiteral("/page"))));
}

QTEST_MAIN(TestHistory)
#include "tst_history.moc"
