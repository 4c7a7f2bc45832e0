/*
 * Exercises the table model of download and conversion tasks with fake tasks that the tests drive
 * by hand. Each test builds its own XTaskModel over the shared XTaskStore, adds tasks through it,
 * changes them with setters and reads back cells, row numbers or recorded signals. The store and
 * its saved lists outlive a model, so they are reset around each test, and tests that restore a
 * list reset the store in the middle. Data-driven tests take their cases from the function of the
 * same name ending in _data. Most expected values are written as plain numbers, so a renumbered
 * column, status or category shows up here.
 */
#include "FakeTasks.h"
#include "OxSkin.h"
#include "TestEnv.h"
#include "XProfileModel.h"
#include "XTaskModel.h"
#include "XTaskStore.h"

#include <QAbstractItemModelTester>
#include <QBrush>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QIcon>
#include <QFont>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// Type 0 is a download. The unchecked cast holds only while the task factory in use answers type 0
// with a FakeDownload, which is why init() must have run.
FakeDownload* addDownload(XTaskModel& model, const QString& url)
{
    return static_cast<FakeDownload*>(model.addTask(url, 0));
}

// Type 1 is a conversion; the same condition on the factory holds for this cast.
FakeConvert* addConvert(XTaskModel& model, const QString& url)
{
    return static_cast<FakeConvert*>(model.addTask(url, 1));
}

// Looks the row up afresh on each call, because a task's row moves when another is inserted before
// it or removed. The task must be in the model: rowOfTask() gives -1 otherwise.
QVariant cell(const XTaskModel& model, XTask* task, int column, int role = Qt::DisplayRole)
{
    return model.data(model.index(model.rowOfTask(task), column), role);
}

// The columns of each dataChanged of the model, as "first-last".
class RefreshLog : public QObject
{
public:
    // The log is the context object of the connection, so the connection ends with the log and the
    // lambda can't write to a destroyed list.
    explicit RefreshLog(XTaskModel* model)
    {
        connect(model, &QAbstractItemModel::dataChanged, this, [this](const QModelIndex& a, const QModelIndex& b) {
            // The model is expected to announce one row at a time. On a mismatch QCOMPARE returns
            // from the lambda, so the entry is missing as well as the failure being recorded.
            QCOMPARE(a.row(), b.row());
            entries << QStringLiteral("%1-%2").arg(a.column()).arg(b.column());
        });
    }
    // In order of arrival, one entry for each signal. Status and progress changes may cover
    // several columns: "7-8" means columns 7 and 8.
    QStringList entries;
};
}

class TestTaskModel : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test runs init() before and cleanup() after each test function, and for data-driven ones
    // around each row of data.
    void init();
    void cleanup();

    void shape();
    void headers();
    void titleFallsBackToAddress_data();
    void titleFallsBackToAddress();
    void statusTextsAndSorting_data();
    void statusTextsAndSorting();
    void statusCellShowsProgressWhileRunning_data();
    void statusCellShowsProgressWhileRunning();
    void linkedConversionShowsItsDownload();
    void otherRoles();
    void sortValues();
    void skinFilesAndIcons();
    void profileColumn();
    void categories_data();
    void categories();
    void countTasksByMask();
    void removeFinished();
    void removeConversionReportsItsDownload();
    void removeRowsOutOfRange();
    void removeManyInRuns_data();
    void removeManyInRuns();
    void addTaskRows();
    void addTaskWithEarlierIdTakesItsRow();
    void refreshedColumns_data();
    void refreshedColumns();
    void thumbnailViewRefreshesWholeRow();
    void statusRelayForFeedPages();
    void restoredTasksAreWatched();
    void destructorSavesTaskList();

private:
    // Owned here: made in init(), deleted in cleanup().
    FakeTaskFactory* m_factory = nullptr;
};

void TestTaskModel::init()
{
    TestEnv::resetFramework();
    // The store in memory is dropped as well as the files below, since either one would carry
    // tasks of the previous test into this one.
    XTaskStore::resetForTesting();
    // Destroying a model writes these lists and a new store reads them, so row counts would be
    // wrong from the second test on if they stayed.
    QFile::remove(XTaskStore::configFilePath("download"));
    QFile::remove(XTaskStore::configFilePath("convert"));
    m_factory = new FakeTaskFactory;
}

void TestTaskModel::cleanup()
{
    // The store goes first, while the factory that made its tasks still exists.
    XTaskStore::resetForTesting();
    delete m_factory;
    // Cleared so that a second cleanup() without an init() between would delete a null pointer,
    // which does nothing.
    m_factory = nullptr;
}

// Pins the model down as a flat table of ten columns, and checks the lookups by row, id and
// address against each other.
void TestTaskModel::shape()
{
    XTaskModel model;
    // Rechecks the model's consistency whenever it signals a change, and reports a breach as a
    // failure of the running test. Declared after the model, so it is destroyed before it.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    XTask* d = addDownload(model, "http://a");
    addConvert(model, "/a.flv");
    QCOMPARE(model.rowCount(), 2);
    QCOMPARE(model.columnCount(), 10);
    // With two rows and ten columns the last valid index is (1, 9); one step past either end must
    // give an invalid index.
    QVERIFY(!model.index(2, 0).isValid());
    QVERIFY(!model.index(0, 10).isValid());
    // A cell has no children, so an index asked for under a valid parent is invalid.
    QVERIFY(!model.index(0, 0, model.index(0, 0)).isValid());
    QVERIFY(!model.parent(model.index(0, 0)).isValid());
    // Indexes carry no task pointer, so code that holds an index has to go through taskAt() or a
    // role to reach the task.
    QCOMPARE(model.index(0, 3).internalPointer(), nullptr);
    QCOMPARE(model.flags(model.index(0, 0)), Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    QCOMPARE(model.flags(QModelIndex()), Qt::NoItemFlags);
    QCOMPARE(model.taskAt(0), d);
    QCOMPARE(model.findTask(d->id()), d);
    QCOMPARE(model.findTaskByUrl("http://a"), d);
    // -1 is the answer for "no row", null included.
    QCOMPARE(model.rowOfTask(nullptr), -1);
}

// Column 0 has an empty heading. The model is empty here, so headers must not depend on there
// being rows.
void TestTaskModel::headers()
{
    XTaskModel model;
    const QStringList expected = {"", "Title", "Profile", "Duration", "File Size", "URL", "Saving Path",
                                  "Thumbnail File", "Status", "Thumbnail View"};
    for (int c = 0; c < 10; ++c) {
        QCOMPARE(model.headerData(c, Qt::Horizontal).toString(), expected[c]);
        QCOMPARE(model.headerData(c, Qt::Horizontal, Qt::SizeHintRole).toSize(), QSize(26, 26));
        QCOMPARE(model.headerData(c, Qt::Vertical, Qt::SizeHintRole).toSize(), QSize(26, 26));
        // No text for vertical sections, so a view shows no row numbers, though their size is
        // still given.
        QVERIFY(!model.headerData(c, Qt::Vertical).isValid());
        QVERIFY(!model.headerData(c, Qt::Horizontal, Qt::ToolTipRole).isValid());
    }
}

void TestTaskModel::titleFallsBackToAddress_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("srcUrl");
    QTest::addColumn<QString>("shown");
    // The three rows step through the order of choice: the title, then the page address, then the
    // stream's own address.
    QTest::newRow("title") << "Clip" << "http://page" << "Clip";
    QTest::newRow("page") << "" << "http://page" << "http://page";
    QTest::newRow("url") << "" << "" << "http://stream";
}

void TestTaskModel::titleFallsBackToAddress()
{
    QFETCH(QString, title);
    QFETCH(QString, srcUrl);
    QFETCH(QString, shown);
    XTaskModel model;
    XTask* task = addDownload(model, "http://stream");
    task->setTitle(title);
    task->setSrcUrl(srcUrl);
    QCOMPARE(cell(model, task, XTaskModel::TitleColumn).toString(), shown);
    QCOMPARE(cell(model, task, XTaskModel::TitleColumn, Qt::ToolTipRole).toString(), shown);
    // The address column makes the same choice without the title: the page if there is one, else
    // the stream.
    QCOMPARE(cell(model, task, XTaskModel::UrlColumn).toString(), srcUrl.isEmpty() ? "http://stream" : srcUrl);
}

// Covers tasks that are not running. The sort value is the status number until the task has
// stopped (status 5); then it is 100 plus the sign of the result. A result of -994 gives 99, 0
// gives 100 and 7 gives 101, so failed, stopped and finished tasks form three groups after the
// others.
void TestTaskModel::statusTextsAndSorting_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("icon");
    QTest::addColumn<int>("sort");
    QTest::newRow("waiting") << 0 << 0 << "Waiting..." << "task_wait.png" << 0;
    QTest::newRow("paused") << 4 << 0 << "Paused" << "task_pause.png" << 4;
    QTest::newRow("stopped") << 5 << 0 << "Stopped" << "task_stop.png" << 100;
    QTest::newRow("finished") << 5 << 1 << "Finished" << "task_done.png" << 101;
    QTest::newRow("finished above 1") << 5 << 7 << "Finished" << "task_done.png" << 101;
    // Negative results differ in text only; they share the error icon and sort value 99. Codes
    // without a text of their own end as "Network error!", as the last row shows with -1.
    QTest::newRow("conversion failed") << 5 << -994 << "Conversion failed!" << "task_error.png" << 99;
    QTest::newRow("write failed") << 5 << -995 << "Reading/writing to file failed!" << "task_error.png" << 99;
    QTest::newRow("open failed") << 5 << -996 << "Reading/writing to file failed!" << "task_error.png" << 99;
    QTest::newRow("no name") << 5 << -997 << "Reading/writing to file failed!" << "task_error.png" << 99;
    QTest::newRow("a page, not the video") << 5 << -993 << "The server sent a page instead of the video!" << "task_error.png" << 99;
    QTest::newRow("retries spent") << 5 << -998 << "Network error!" << "task_error.png" << 99;
    QTest::newRow("login refused") << 5 << -1998 << "Login failed!" << "task_error.png" << 99;
    QTest::newRow("account incomplete") << 5 << -1995 << "Login failed!" << "task_error.png" << 99;
    QTest::newRow("login no reply") << 5 << -1996 << "Network error!" << "task_error.png" << 99;
    QTest::newRow("login network") << 5 << -1997 << "Network error!" << "task_error.png" << 99;
    QTest::newRow("timed out") << 5 << -1999 << "Network error!" << "task_error.png" << 99;
    QTest::newRow("load failed") << 5 << -2000 << "Network error!" << "task_error.png" << 99;
    QTest::newRow("other negative") << 5 << -1 << "Network error!" << "task_error.png" << 99;
}

void TestTaskModel::statusTextsAndSorting()
{
    QFETCH(int, status);
    QFETCH(int, result);
    QFETCH(QString, text);
    QFETCH(QString, icon);
    QFETCH(int, sort);
    XTaskModel model;
    XTask* task = addDownload(model, "http://a");
    task->setResult(result);
    task->setStatus(XTask::TASK_STATUS(status));
    QCOMPARE(cell(model, task, XTaskModel::StatusColumn).toString(), text);
    QCOMPARE(cell(model, task, XTaskModel::StatusColumn, Qt::ToolTipRole).toString(), text);
    QCOMPARE(cell(model, task, XTaskModel::StatusIconColumn, Qt::ToolTipRole).toString(), text);
    QCOMPARE(XTaskModel::statusIconFile(task), icon);
    // The status icon, status and thumbnail view columns sort alike, so sorting by any of them
    // gives the same order.
    for (int column : {0, 8, 9})
        QCOMPARE(cell(model, task, column, XTaskModel::SortRole).toInt(), sort);
}

// Statuses 1 to 3 are the running ones. The first two are tried on a download and the third on a
// conversion, the types they belong to.
void TestTaskModel::statusCellShowsProgressWhileRunning_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("icon");
    QTest::newRow("capturing") << 0 << 1 << "task_download.png";
    QTest::newRow("downloading") << 0 << 2 << "task_download.png";
    QTest::newRow("converting") << 1 << 3 << "task_convert.png";
}

void TestTaskModel::statusCellShowsProgressWhileRunning()
{
    QFETCH(int, type);
    QFETCH(int, status);
    QFETCH(QString, icon);
    XTaskModel model;
    XTask* task = model.addTask("http://a", type);
    task->setStatus(XTask::TASK_STATUS(status));
    task->setProgress(42);
    const QVariant shown = cell(model, task, XTaskModel::StatusColumn);
    // The type is checked before the value, because toInt() would also accept the text "42". While
    // a task runs the cell holds a number, otherwise a text.
    QCOMPARE(shown.userType(), int(QMetaType::Int));
    QCOMPARE(shown.toInt(), 42);
    QCOMPARE(XTaskModel::statusIconFile(task), icon);
    // Progress has no part in the sort value: at 42 percent a downloading task still sorts as 2,
    // so rows don't jump about while they run.
    QCOMPARE(cell(model, task, XTaskModel::StatusColumn, XTaskModel::SortRole).toInt(), status);
    // Indexed by status. The empty first entry only fills the place of status 0, which no row of
    // data uses.
    const QStringList texts = {"", "Capturing URL...", "Downloading...", "Converting..."};
    QCOMPARE(cell(model, task, XTaskModel::StatusColumn, Qt::ToolTipRole).toString(), texts[status]);
}

// A conversion shows the address and thumbnail of the download it is linked to. Before it is
// linked, it shows its own source file and the placeholder.
void TestTaskModel::linkedConversionShowsItsDownload()
{
    QTemporaryDir dir;
    XTaskModel model;
    XTask* d = addDownload(model, "http://stream");
    d->setSrcUrl("http://www.youtube.com/watch?v=1");
    const QString thumb = dir.filePath("t.jpg");
    QFile f(thumb);
    // Opening for writing creates the file and closing leaves it empty, which is enough: the model
    // asks only that the thumbnail exists.
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();
    d->setThumbFileName(thumb);
    XTask* c = addConvert(model, "/tmp/in.flv");
    QCOMPARE(cell(model, c, XTaskModel::UrlColumn).toString(), QStringLiteral("/tmp/in.flv"));
    // Checked before current() is used below, where a null skin would crash the test instead of
    // failing it.
    QVERIFY2(OxSkin::current(), "the program folder has skins");
    const QString placeholder = OxSkin::current()->fileInfo("thumbnon.png").absoluteFilePath();
    QCOMPARE(cell(model, c, XTaskModel::ThumbnailFileColumn).toString(), placeholder);
    // The link is set on the conversion alone; the download does not have to point back for the
    // conversion's cells to change.
    c->setAssociateId(d->id());
    QCOMPARE(cell(model, c, XTaskModel::UrlColumn).toString(), QStringLiteral("http://www.youtube.com/watch?v=1"));
    QCOMPARE(cell(model, c, XTaskModel::ThumbnailFileColumn).toString(), thumb);
    // A thumbnail that is gone falls back to the skin's placeholder.
    QFile::remove(thumb);
    QCOMPARE(cell(model, c, XTaskModel::ThumbnailFileColumn).toString(), placeholder);
    // The sort key is the task's own address.
    QCOMPARE(cell(model, c, XTaskModel::UrlColumn, XTaskModel::SortRole).toString(), QStringLiteral("/tmp/in.flv"));
}

void TestTaskModel::otherRoles()
{
    XTaskModel model;
    XTask* task = addDownload(model, "http://a");
    task->setFileName("/v/a.flv");
    task->setTitle("T");
    QCOMPARE(cell(model, task, 1, Qt::TextAlignmentRole).toInt(), int(Qt::AlignLeft | Qt::AlignVCenter));
    QCOMPARE(cell(model, task, 3, Qt::TextAlignmentRole).toInt(), int(Qt::AlignRight | Qt::AlignVCenter));
    QCOMPARE(cell(model, task, 4, Qt::TextAlignmentRole).toInt(), int(Qt::AlignRight | Qt::AlignVCenter));
    // Only the title is drawn as a link, underlined and blue. Columns without a special font or
    // colour answer with an invalid value, which leaves the choice to the view.
    QVERIFY(cell(model, task, 1, Qt::FontRole).value<QFont>().underline());
    QVERIFY(!cell(model, task, 2, Qt::FontRole).isValid());
    QCOMPARE(cell(model, task, 1, Qt::ForegroundRole).value<QBrush>().color(), QColor(Qt::blue));
    QVERIFY(!cell(model, task, 5, Qt::ForegroundRole).isValid());
    for (int c = 0; c < 10; ++c)
        QCOMPARE(cell(model, task, c, Qt::SizeHintRole).toSize(), QSize(26, 28));
    // The pointer travels as a 64-bit number, so a reader of this role has to cast it back by way
    // of quintptr. The model still owns the task.
    QCOMPARE(cell(model, task, 0, XTaskModel::TaskPointerRole).toLongLong(), qint64(quintptr(task)));
    QCOMPARE(cell(model, task, 0, XTaskModel::FileNameRole).toString(), QStringLiteral("/v/a.flv"));
    // An empty path, not an invalid value, until the task has finished; skinFilesAndIcons() checks
    // the finished case.
    QCOMPARE(cell(model, task, 0, XTaskModel::PlayIconRole).toString(), QString());
    QVERIFY(!cell(model, task, 0, Qt::DisplayRole).isValid());
    QVERIFY(!cell(model, task, 9, Qt::DisplayRole).isValid());
    QVERIFY(!cell(model, task, 9, Qt::ToolTipRole).isValid());
    // Roles the model does not know, its own or Qt's, give an invalid value, as does an invalid
    // index.
    QVERIFY(!cell(model, task, 0, XTaskModel::FileNameRole + 1).isValid());
    QVERIFY(!cell(model, task, 0, Qt::WhatsThisRole).isValid());
    QVERIFY(!model.data(QModelIndex(), Qt::DisplayRole).isValid());
    QCOMPARE(cell(model, task, 6, Qt::ToolTipRole), cell(model, task, 6));
}

// Sort values are the raw values behind the texts, so durations and sizes are ordered as numbers.
void TestTaskModel::sortValues()
{
    XTaskModel model;
    XTask* task = addDownload(model, "http://a");
    task->setSrcUrl("http://page");
    task->setTitle("Title");
    task->setDuration(75);
    // Larger than 32 bits can hold, so a size cut down to int anywhere on the way would fail the
    // comparison below.
    task->setFileSize(Q_INT64_C(6000000000));
    task->setSavePath("/save");
    task->setThumbFileName("/t.jpg");
    QCOMPARE(cell(model, task, 1, XTaskModel::SortRole).toString(), QStringLiteral("Title"));
    QCOMPARE(cell(model, task, 3, XTaskModel::SortRole).toInt(), 75);
    QCOMPARE(cell(model, task, 4, XTaskModel::SortRole).toLongLong(), Q_INT64_C(6000000000));
    QCOMPARE(cell(model, task, 5, XTaskModel::SortRole).toString(), QStringLiteral("http://page"));
    QCOMPARE(cell(model, task, 6, XTaskModel::SortRole).toString(), QStringLiteral("/save"));
    // The stored name is the sort value whether or not the file exists; only the displayed cell
    // falls back to the placeholder.
    QCOMPARE(cell(model, task, 7, XTaskModel::SortRole).toString(), QStringLiteral("/t.jpg"));
    // The texts are the shared duration and size texts.
    QCOMPARE(cell(model, task, 3).toString(), QStringLiteral("01:15"));
    // Units are powers of 1024: 6000000000 / 1073741824 is 5.588, shown as 5.59. Likewise 75
    // seconds are 1 minute and 15 seconds.
    QCOMPARE(cell(model, task, 4).toString(), QStringLiteral("5.59 GB"));
    // Zero stands for "not known yet" in both fields and has its own text.
    task->setDuration(0);
    task->setFileSize(0);
    QCOMPARE(cell(model, task, 3).toString(), QStringLiteral("--:--"));
    QCOMPARE(cell(model, task, 4).toString(), QStringLiteral("unknown"));
}

void TestTaskModel::skinFilesAndIcons()
{
    const OxSkin* skin = OxSkin::current();
    QVERIFY2(skin, "the program folder has skins");
    XTaskModel model;
    XTask* task = addDownload(model, "http://www.youtube.com/watch?v=1");
    // This role follows a rule of its own: with no result yet it gives task_stop.png, where
    // statusIconFile() gives task_wait.png for a waiting task.
    const QString waitIcon = cell(model, task, 0, XTaskModel::StatusIconRole).toString();
    QCOMPARE(waitIcon, skin->fileInfo("task_stop.png").absoluteFilePath());
    // Equal paths don't show that the file is there, since a path can be built for a missing file
    // too.
    QVERIFY(QFileInfo::exists(waitIcon));
    QCOMPARE(cell(model, task, 0, XTaskModel::PlayIconRole).toString(), QString());
    QVERIFY(!cell(model, task, 0, Qt::DecorationRole).value<QIcon>().isNull());
    QVERIFY(!cell(model, task, 1, Qt::DecorationRole).value<QIcon>().isNull());
    QVERIFY(!cell(model, task, 2, Qt::DecorationRole).isValid());
    QCOMPARE(cell(model, task, XTaskModel::ThumbnailFileColumn).toString(),
             skin->fileInfo("thumbnon.png").absoluteFilePath());
    // Only the result changes, not the status, so the icons checked next depend on the result
    // alone.
    task->setResult(1);
    QCOMPARE(cell(model, task, 0, XTaskModel::StatusIconRole).toString(),
             skin->fileInfo("task_done.png").absoluteFilePath());
    const QString play = cell(model, task, 0, XTaskModel::PlayIconRole).toString();
    QCOMPARE(play, skin->fileInfo("play.png").absoluteFilePath());
    QVERIFY(QFileInfo::exists(play));
    // An unknown site has no icon.
    XTask* other = addDownload(model, "http://unknown.example/v");
    QVERIFY(cell(model, other, 1, Qt::DecorationRole).value<QIcon>().isNull());
}

void TestTaskModel::profileColumn()
{
    const XProfileModel* profiles = XProfileModel::instance();
    // The test indexes the first and last profile, so an empty list has to stop it here.
    QVERIFY2(!profiles->ids().isEmpty(), "the program folder has profiles");
    const int last = profiles->ids().size() - 1;
    XTaskModel model;
    XTask* task = addConvert(model, "/a.flv");
    task->setProfileId(profiles->ids().at(0));
    // ids() and shortNames() run in parallel: the name of a profile has the same index as its id.
    // The first and last entries are both tried to catch a shift by one.
    QCOMPARE(cell(model, task, XTaskModel::ProfileColumn).toString(), profiles->shortNames().at(0));
    QCOMPARE(cell(model, task, XTaskModel::ProfileColumn, XTaskModel::SortRole).toString(), profiles->shortNames().at(0));
    task->setProfileId(profiles->ids().at(last));
    QCOMPARE(cell(model, task, XTaskModel::ProfileColumn).toString(), profiles->shortNames().at(last));
    // An id that isn't in the list, as with a profile that has been taken away, gives an empty
    // text.
    task->setProfileId("no such profile");
    QCOMPARE(cell(model, task, XTaskModel::ProfileColumn).toString(), QString());
}

// Each task falls into exactly one category, a single bit: 1 hidden, 2 and 4 running download and
// conversion, 8 and 16 finished ones, 64 failed of either type. The last two rows show that hidden
// wins over type and result.
void TestTaskModel::categories_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("result");
    QTest::addColumn<bool>("visible");
    QTest::addColumn<int>("category");
    QTest::newRow("download running") << 0 << 0 << true << 2;
    QTest::newRow("download failed") << 0 << -998 << true << 64;
    QTest::newRow("conversion failed") << 1 << -994 << true << 64;
    QTest::newRow("download finished") << 0 << 1 << true << 8;
    QTest::newRow("conversion running") << 1 << 0 << true << 4;
    QTest::newRow("conversion finished") << 1 << 1 << true << 16;
    QTest::newRow("hidden download") << 0 << 1 << false << 1;
    QTest::newRow("hidden conversion") << 1 << 0 << false << 1;
}

void TestTaskModel::categories()
{
    QFETCH(int, type);
    QFETCH(int, result);
    QFETCH(bool, visible);
    QFETCH(int, category);
    XTaskModel model;
    XTask* task = model.addTask("http://a", type);
    task->setResult(result);
    task->setVisible(visible);
    QCOMPARE(XTaskModel::taskCategory(task), category);
    // Without a task the answer is 30, that is 2 + 4 + 8 + 16: the running and finished categories
    // together, without hidden and failed.
    QCOMPARE(XTaskModel::taskCategory(nullptr), 30);
}

// Five tasks to begin with: a running, a finished and a hidden download, a running and a finished
// conversion.
void TestTaskModel::countTasksByMask()
{
    XTaskModel model;
    addDownload(model, "http://1");
    addDownload(model, "http://2")->setResult(1);
    XTask* hidden = addDownload(model, "http://3");
    hidden->setResult(1);
    hidden->setVisible(false);
    addConvert(model, "/1.flv");
    addConvert(model, "/2.flv")->setResult(1);
    // The running and the finished download; the hidden one is finished too but is left out.
    QCOMPARE(model.countTasks(TaskCategoryDownloading | TaskCategoryDownloaded), 2);
    QCOMPARE(model.countTasks(TaskCategoryAll), 4);
    QCOMPARE(model.countTasks(TaskCategoryConverted), 1);
    // Hidden tasks are not counted even when the mask asks for them, so this is 0 although one
    // exists.
    QCOMPARE(model.countTasks(TaskCategoryHidden), 0);
    QCOMPARE(model.countTasks(0), 0);
    // A failed download counts among all tasks, not among the running ones.
    addDownload(model, "http://4")->setResult(-1996);
    QCOMPARE(model.countTasks(TaskCategoryAnyVisible), 5);
    QCOMPARE(model.countTasks(TaskCategoryDownloading), 1);
    // The one-pass counts of the category list give the same numbers.
    const QVector<int> counts = model.categoryCounts();
    // Masks 0 to 127 are all the combinations of the seven lowest bits, which takes in the highest
    // category, 64.
    for (int mask = 0; mask < 128; ++mask)
        QCOMPARE(XTaskModel::countIn(counts, mask), model.countTasks(mask));
}

// Two finished downloads go; the running one and the hidden finished one stay, in their old order.
void TestTaskModel::removeFinished()
{
    XTaskModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    addDownload(model, "http://1")->setResult(1);
    addDownload(model, "http://2")->setResult(1);
    XTask* running = addDownload(model, "http://3");
    running->setStatus(XTask::STATUS_DOWNLOADING);
    XTask* hiddenDone = addDownload(model, "http://4");
    // Finished but hidden: its category is hidden, not downloaded, so removeFinished() must pass
    // it over.
    hiddenDone->setResult(1);
    hiddenDone->setVisible(false);
    QSignalSpy removed(&model, &XTaskModel::removeItem);
    model.removeFinished();
    QCOMPARE(model.rowCount(), 2);
    QCOMPARE(model.taskAt(0), running);
    QCOMPARE(model.taskAt(1), hiddenDone);
    // One removeItem for each task, even though the two rows are neighbours.
    QCOMPARE(removed.count(), 2);
}

// Removing a conversion announces the id of its linked download, and marks that download as
// removed while its row stays in the list.
void TestTaskModel::removeConversionReportsItsDownload()
{
    XTaskModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    XTask* d = addDownload(model, "http://a");
    XTask* c = addConvert(model, "/a.flv");
    d->setAssociateId(c->id());
    c->setAssociateId(d->id());
    // A copy, because the download itself is destroyed further down and its id is still compared
    // afterwards.
    const QString downloadId = d->id();
    QSignalSpy removed(&model, &XTaskModel::removeItem);
    QSignalSpy rows(&model, &QAbstractItemModel::rowsRemoved);
    // 0 means the task was removed; it is not the row, which was 1 as the rowsRemoved signal shows
    // below. A task that isn't in the list gives -1.
    QCOMPARE(model.removeTask(c), 0);
    QCOMPARE(removed.count(), 1);
    QCOMPARE(removed.at(0).at(0).toInt(), 0);
    QCOMPARE(removed.at(0).at(1).toString(), downloadId);
    QCOMPARE(rows.count(), 1);
    QCOMPARE(rows.at(0).at(1).toInt(), 1);
    QVERIFY(d->isRemoved());
    QCOMPARE(model.rowCount(), 1);
    // Removing a download reports its own id.
    const QPointer<XTask> removedDownload = d;
    QCOMPARE(model.removeTask(d), 0);
    QCOMPARE(removed.at(1).at(1).toString(), downloadId);
    QVERIFY(removedDownload.isNull());
    // A live task that is not in the list is left alone.
    FakeDownload outside(downloadId);
    QCOMPARE(model.removeTask(&outside), -1);
    QCOMPARE(model.removeTask(nullptr), -1);
    QCOMPARE(removed.count(), 2);
}

void TestTaskModel::removeRowsOutOfRange()
{
    XTaskModel model;
    addDownload(model, "http://a");
    QVERIFY(!model.removeRows(1, 1));
    QVERIFY(!model.removeRows(-1, 1));
    // A range that reaches past the end is refused as a whole: the one row that does exist stays.
    QVERIFY(!model.removeRows(0, 2));
    QCOMPARE(model.rowCount(), 1);
    addDownload(model, "http://b");
    addDownload(model, "http://c");
    QVERIFY(model.removeRows(0, 2));
    QCOMPARE(model.taskAt(0)->url(), QStringLiteral("http://c"));
}

// A run is a group of neighbouring rows taken out with one rowsRemoved signal. Rows 9, 2, 8, 3, 1
// sort to 1-3 and 8-9, hence two runs; rows 7 and 8 make one, although one is a download and the
// other a conversion.
void TestTaskModel::removeManyInRuns_data()
{
    // Rows 0 to 7 are downloads, 8 to 11 conversions.
    QTest::addColumn<QList<int>>("removed"); // rows, in the order handed over
    QTest::addColumn<int>("runs");           // row removals expected
    QTest::newRow("all") << QList<int>{11, 0, 5, 1, 2, 3, 4, 6, 7, 8, 9, 10} << 1;
    QTest::newRow("every other") << QList<int>{0, 2, 4, 6, 8, 10} << 6;
    QTest::newRow("two runs, out of order") << QList<int>{9, 2, 8, 3, 1} << 2;
    QTest::newRow("across downloads and conversions") << QList<int>{7, 8} << 1;
    // A task handed over twice is removed and counted once.
    QTest::newRow("one, twice") << QList<int>{4, 4} << 1;
    QTest::newRow("none") << QList<int>{} << 0;
}

void TestTaskModel::removeManyInRuns()
{
    QFETCH(QList<int>, removed);
    QFETCH(int, runs);
    XTaskModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    for (int i = 0; i < 8; ++i)
        addDownload(model, QStringLiteral("http://%1").arg(i));
    for (int i = 0; i < 4; ++i)
        addConvert(model, QStringLiteral("/%1.flv").arg(i));
    // The pointers are collected before anything is removed, since row numbers shift with the
    // first removal.
    QList<XTask*> all;
    for (int row = 0; row < model.rowCount(); ++row)
        all << model.taskAt(row);
    QList<XTask*> tasks;
    for (int row : removed)
        tasks << all.at(row);
    // One that is not in the list is passed over.
    FakeDownload stranger;
    // Also means that the "none" case hands over a list with only this stranger in it, not an
    // empty one.
    tasks << &stranger;
    QList<XTask*> kept;
    // The expected rest, in the old order. Taking the count from it, not from the list handed
    // over, handles duplicates: for rows 4, 4 it is 12 - 11 = 1.
    for (int row = 0; row < all.size(); ++row) {
        if (!removed.contains(row))
            kept << all.at(row);
    }

    QSignalSpy rows(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy items(&model, &XTaskModel::removeItem);
    QCOMPARE(model.removeTasks(tasks), all.size() - kept.size());
    // Views hear once for each run, while removeItem still comes once for each task.
    QCOMPARE(rows.count(), runs);
    QCOMPARE(items.count(), all.size() - kept.size());
    QCOMPARE(model.rowCount(), kept.size());
    for (int row = 0; row < kept.size(); ++row) {
        QCOMPARE(model.taskAt(row), kept.at(row));
        // Both directions are compared, so a row lookup that went stale during the removal is
        // noticed.
        QCOMPARE(model.rowOfTask(kept.at(row)), row);
    }
    // A task added afterwards still lands in its place.
    XTask* added = addDownload(model, QStringLiteral("http://new"));
    QCOMPARE(model.taskAt(model.rowOfTask(added)), added);
    QCOMPARE(model.rowCount(), kept.size() + 1);
}

// Downloads stand before conversions and each kind grows at its end. The first conversion gets row
// 0, the two downloads push in before it at 0 and 1, and the second conversion lands at 3.
void TestTaskModel::addTaskRows()
{
    XTaskModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy appended(&model, &XTaskModel::appendItem);
    addConvert(model, "/1.flv");
    XTask* d1 = addDownload(model, "http://1");
    XTask* d2 = addDownload(model, "http://2");
    addConvert(model, "/2.flv");
    QCOMPARE(inserted.count(), 4);
    const QList<int> rows = {inserted.at(0).at(1).toInt(), inserted.at(1).at(1).toInt(), inserted.at(2).at(1).toInt(),
                             inserted.at(3).at(1).toInt()};
    QCOMPARE(rows, QList<int>({0, 0, 1, 3}));
    // appendItem is sent for downloads only; the two conversions add rows without it.
    QCOMPARE(appended.count(), 2);
    QCOMPARE(appended.at(0).at(1).toString(), d1->id());
    QCOMPARE(appended.at(1).at(1).toString(), d2->id());
    // An unknown type yields no task and adds no row.
    QVERIFY(!model.addTask("http://x", 2));
    QCOMPARE(inserted.count(), 4);
}

void TestTaskModel::addTaskWithEarlierIdTakesItsRow()
{
    XTaskModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    addDownload(model, "http://now");
    // A task made after the clock was set back sorts before the others.
    XTaskStore::setTaskFactory([](int, const QString&) -> XTask* { return new FakeDownload("0000000001_00001_{x}"); });
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    XTask* early = model.addTask("http://early", 0);
    QCOMPARE(inserted.at(0).at(1).toInt(), 0);
    QCOMPARE(model.taskAt(0), early);
}

// Pairs each kind of change with the columns that must be redrawn in list view. The file name is
// in no column, so it causes no signal; a changed link or visibility touches the whole row.
void TestTaskModel::refreshedColumns_data()
{
    QTest::addColumn<int>("change");
    QTest::addColumn<QStringList>("refreshed");
    QTest::newRow("associateId") << int(XTask::DATA_ASSOCIATE_ID) << QStringList{"0-9"};
    QTest::newRow("url") << int(XTask::DATA_URL) << QStringList{"5-5"};
    QTest::newRow("title") << int(XTask::DATA_TITLE) << QStringList{"1-1"};
    QTest::newRow("savePath") << int(XTask::DATA_SAVE_PATH) << QStringList{"6-6"};
    QTest::newRow("tempSavePath") << int(XTask::DATA_TEMP_SAVE_PATH) << QStringList{"0-9"};
    QTest::newRow("profileId") << int(XTask::DATA_PROFILE_ID) << QStringList{"2-2"};
    QTest::newRow("fileName") << int(XTask::DATA_FILE_NAME) << QStringList{};
    QTest::newRow("fileSize") << int(XTask::DATA_FILE_SIZE) << QStringList{"4-4"};
    QTest::newRow("duration") << int(XTask::DATA_DURATION) << QStringList{"3-3"};
    QTest::newRow("thumbFileName") << int(XTask::DATA_THUMB_FILE_NAME) << QStringList{"7-7"};
    QTest::newRow("progress") << int(XTask::DATA_PROGRESS) << QStringList{"7-8"};
    QTest::newRow("status") << int(XTask::DATA_STATUS) << QStringList{"0-8"};
    QTest::newRow("result") << int(XTask::DATA_RESULT) << QStringList{"0-8"};
    QTest::newRow("visible") << int(XTask::DATA_VISIBLE) << QStringList{"0-9"};
}

void TestTaskModel::refreshedColumns()
{
    QFETCH(int, change);
    QFETCH(QStringList, refreshed);
    XTaskModel model;
    addDownload(model, "http://first");
    // The second task is the one tested, so its row is 1 and a signal that wrongly names row 0 is
    // caught.
    XTask* task = addDownload(model, "http://a");
    RefreshLog log(&model);
    QSignalSpy spy(&model, &QAbstractItemModel::dataChanged);
    // The signal is sent by hand with no value changed, so the test sees only how the model maps a
    // change to columns, not what the setters do.
    emit task->dataChanged(task, XTask::DATA_CHANGED(change));
    QCOMPARE(log.entries, refreshed);
    // QSignalSpy is itself a list; qAsConst keeps the loop from detaching it into a copy.
    for (const QList<QVariant>& args : qAsConst(spy))
        QCOMPARE(args.at(0).toModelIndex().row(), 1);
}

void TestTaskModel::thumbnailViewRefreshesWholeRow()
{
    XTaskModel model;
    // Outside list view each change redraws all ten columns, even a file name, which causes no
    // signal in list view.
    model.setListView(false);
    XTask* task = addDownload(model, "http://a");
    RefreshLog log(&model);
    task->setProgress(10);
    task->setFileName("/x.flv");
    QCOMPARE(log.entries, QStringList({"0-9", "0-9"}));
}

// The model passes a status change on under the id of the download concerned, so that listeners
// need to know only downloads.
void TestTaskModel::statusRelayForFeedPages()
{
    XTaskModel model;
    XTask* d = addDownload(model, "http://a");
    XTask* lone = addConvert(model, "/lone.flv");
    XTask* linked = addConvert(model, "/linked.flv");
    linked->setAssociateId(d->id());
    QSignalSpy spy(&model, &XTaskModel::statusChanged);
    d->setStatus(XTask::STATUS_CAPTURING);
    // Has no linked download to report for, so nothing is sent.
    lone->setStatus(XTask::STATUS_CONVERTING);
    linked->setStatus(XTask::STATUS_CONVERTING);
    // Progress is not a status change and must not be relayed.
    d->setProgress(5);
    QCOMPARE(spy.count(), 2);
    QCOMPARE(spy.at(0), QList<QVariant>({d->id(), 1, 1}));
    // The linked conversion reports the download's id, with the same two numbers as the download's
    // own change.
    QCOMPARE(spy.at(1), QList<QVariant>({d->id(), 1, 1}));
}

// The inner model saves its list when it is destroyed, and the reset makes the next store read it
// from disk. The second model never sees addTask() for this task, so it must connect to restored
// tasks itself.
void TestTaskModel::restoredTasksAreWatched()
{
    {
        XTaskModel model;
        addDownload(model, "http://saved")->setTitle("Saved");
    }
    XTaskStore::resetForTesting();
    XTaskModel model;
    QCOMPARE(model.rowCount(), 1);
    // Created after the model, so only the title change below is logged and nothing from loading.
    RefreshLog log(&model);
    model.taskAt(0)->setTitle("Changed");
    QCOMPARE(log.entries, QStringList({"1-1"}));
}

void TestTaskModel::destructorSavesTaskList()
{
    const QString path = XTaskStore::configFilePath("download");
    {
        XTaskModel model;
        addDownload(model, "http://a");
        addConvert(model, "/a.flv");
        // Adding tasks does not write the list at once; the file appears only when the model is
        // destroyed.
        QVERIFY(!QFile::exists(path));
    }
    QVERIFY(QFile::exists(path));
    QVERIFY(QFile::exists(XTaskStore::configFilePath("convert")));
    // The destructor's save must also settle any delayed one, so that nothing is written again
    // later.
    QVERIFY(!XTaskStore::instance()->isSavePending());
    XTaskStore::resetForTesting();
    // A fresh store reads both files without a model: one download and one conversion.
    QCOMPARE(XTaskStore::instance()->count(), 2);
}

// Creates the application object that the icons and fonts need, then runs the tests. The class is
// declared in a .cpp file, so its moc output has to be included after it.
QTEST_MAIN(TestTaskModel)
#include "tst_taskmodel.moc"
