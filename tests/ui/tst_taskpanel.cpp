// The task panel: its category list, the two views, and the automatic
// start of the unfinished tasks restored from the task files.
#include "UiTestTasks.h"

#include "OxMainWindow.h"
#include "OxPref.h"
#include "OxSkin.h"
#include "XDownConvertWidget.h"
#include "XFilterProxyModel.h"
#include "XPref_General.h"
#include "XStatusDelegate.h"
#include "XStatusEditor.h"
#include "XTaskModel.h"
#include "XThumbnailEditor.h"
#include "XTaskStore.h"
#include "XWebWrapFrame.h"

#include "EditionSwitch.h"

#include <QAction>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QListWidget>
#include <QPaintEvent>
#include <QScrollBar>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTableView>
#include <QtTest>

#include <functional>

namespace {
// Collects what a widget is asked to paint.
class PaintLog : public QObject
{
public:
    // The log only watches: its filter lets the event through, so the widget still paints. Qt
    // drops the filter when the log is destroyed, so a log on the stack may go before the widget
    // does.
    explicit PaintLog(QWidget* widget) { widget->installEventFilter(this); }
    // The union of the painted regions, in the watched widget's own coordinates, since the last
    // successful waitForQuiet().
    QRegion painted;
    int paints = 0;

    // Until a while passes without a paint (a busy machine paints late);
    // then starts afresh.
    bool waitForQuiet()
    {
        // At most 40 rounds of 250 ms, so about ten seconds. A round with even one paint in it is
        // followed by another, and false after the last one lets the caller fail instead of
        // measuring a view that is still busy.
        for (int round = 0; round < 40; ++round) {
            paints = 0;
            QTest::qWait(250);
            if (paints == 0) {
                // The count is already 0 here, but the region still holds what the noisy rounds
                // painted.
                painted = QRegion();
                return true;
            }
        }
        return false;
    }

protected:
    // An event filter sees just the events sent to the watched object itself. A child widget in a
    // cell gets paint events of its own, and those are not logged.
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            painted += static_cast<QPaintEvent*>(event)->region();
            ++paints;
        }
        return false;
    }
};

// Visible tasks in the store, unfinished ones every third.
QList<XTask*> makeVisibleTasks(int count)
{
    QList<XTask*> tasks;
    for (int i = 0; i < count; ++i) {
        XTask* task = XTaskStore::instance()->createTask(QStringLiteral("http://www.youtube.com/watch?v=n%1").arg(i), 0);
        task->setTitle(QStringLiteral("Clip %1").arg(i));
        // Indexes 0, 3, 6 and so on stay unfinished, so 90 tasks give 30 of them. Tests that need
        // an unfinished task pick it by a multiple of three.
        task->setResult(i % 3 == 0 ? 0 : 1);
        task->setVisible(true);
        tasks << task;
    }
    return tasks;
}

// The live widget of the cell, when it is there and in the cell's place;
// else null, and why in fault.
template <class Widget>
Widget* liveCell(QTableView* table, const QModelIndex& index, QString* fault)
{
    // The cast gives null both when the cell has no widget and when the widget is of another type.
    // The geometry of a cell's widget and visualRect() are both in viewport coordinates, so they
    // compare directly. Testing the centre alone lets the widget differ from the cell by a pixel
    // or a grid line, but catches one left at another row's place.
    auto* widget = qobject_cast<Widget*>(table->indexWidget(index));
    if (!widget)
        *fault = QStringLiteral("row %1: no live cell").arg(index.row());
    else if (!widget->isVisible() || !widget->geometry().contains(table->visualRect(index).center()))
        *fault = QStringLiteral("row %1: live cell not in its place").arg(index.row());
    else
        return widget;
    return nullptr;
}

// Why a row in sight does not show its status, or empty when it does: a
// live cell in the row's place, the one the delegate feeds, showing the
// row's value.
QString statusCellFault(QTableView* table, int row)
{
    // The row is one of the table's own model, the proxy, so it means the position on screen and
    // not the position in the store.
    const QModelIndex index = table->model()->index(row, XTaskModel::StatusColumn);
    QString fault;
    auto* editor = liveCell<XStatusEditor>(table, index, &fault);
    if (!editor)
        return fault;
    // The delegate finds its editor by the task pointer, passed as a number. If it still held
    // another editor for this task, later updates would go there and the cell in sight would go
    // stale, even if it shows the right value now. The column must have an XStatusDelegate set.
    auto* delegate = qobject_cast<XStatusDelegate*>(table->itemDelegateForColumn(XTaskModel::StatusColumn));
    if (delegate->editorFor(index.data(XTaskModel::TaskPointerRole).toLongLong()) != editor)
        return QStringLiteral("row %1: the delegate feeds another cell").arg(row);
    // The model gives the status either as text or as a number, and the type decides which child
    // must show it: text belongs in the label, a number in the bar. A value of 42 therefore needs
    // a visible bar standing at 42, whatever the label holds.
    const QVariant value = index.data();
    auto* label = editor->findChild<QLabel*>(QStringLiteral("statusLabel"));
    auto* bar = editor->findChild<QProgressBar*>(QStringLiteral("progressBar"));
    if (value.type() == QVariant::String ? !label->isVisible() || label->text() != value.toString()
                                         : !bar->isVisible() || bar->value() != value.toInt())
        return QStringLiteral("row %1: shows %2 instead of %3")
            .arg(row)
            .arg(label->isVisible() ? label->text() : bar->isVisible() ? QString::number(bar->value()) : "nothing")
            .arg(value.toString());
    return QString();
}

// The same for a card of the thumbnail view.
QString cardFault(QTableView* table, int row)
{
    // The card sits in a column of its own, while the title to compare with comes from the title
    // column of the same row. A card left over from another row shows up as a wrong title.
    const QModelIndex index = table->model()->index(row, XTaskModel::ThumbnailViewColumn);
    QString fault;
    auto* card = liveCell<XThumbnailEditor>(table, index, &fault);
    if (!card)
        return fault;
    const QString title = index.siblingAtColumn(XTaskModel::TitleColumn).data().toString();
    if (card->findChild<QLabel*>(QStringLiteral("titleLabel"))->text() != title)
        return QStringLiteral("row %1: the card does not show %2").arg(row).arg(title);
    return QString();
}

// The proxy rows the table shows now.
QPair<int, int> rowsInSight(QTableView* table)
{
    // rowAt() gives -1 where there is no row. When the rows end above the bottom edge, the last
    // row of the model is taken instead. An empty table gives {-1, -1}, so a loop from first to
    // last must guard against a negative first row.
    const int first = table->rowAt(0);
    int last = table->rowAt(table->viewport()->height() - 1);
    if (last < 0)
        last = table->model()->rowCount() - 1;
    return {first, last};
}
}

// Qt Test runs each private slot as a test, once per row of its _data slot if it has one. The task
// store, the preferences, the edition and the application font are shared by the whole process.
// Tests therefore set them before they build a panel, and those that change the edition or the
// font put it back at the end.
class TstTaskPanel : public QObject
{
    Q_OBJECT

    static QStringList labels(XDownConvertWidget& panel)
    {
        // The texts come in row order, so an index into the result can be one of the panel's row
        // constants, such as ConvertingRow.
        auto* list = panel.findChild<QListWidget*>("taskTypeList");
        QStringList texts;
        for (int row = 0; row < list->count(); ++row)
            texts << list->item(row)->text();
        return texts;
    }

    // Tasks written to the task files, then the store dropped, so the
    // panel finds them as a new run of the program would.
    static void storeTasks(const QList<QPair<int, int>>& typeAndResult)
    {
        // Each pair is the task type and the result. Type 0 is a download and type 1 a conversion;
        // result 0 is unfinished, 1 is done and a negative one has failed. So {0, 1} is counted as
        // Downloaded and {1, 0} as Converting.
        for (const auto& kindAndResult : typeAndResult) {
            // The random number gives the tasks different addresses.
            XTask* task = XTaskStore::instance()->createTask(QStringLiteral("http://www.youtube.com/watch?v=%1")
                                                                 .arg(QRandomGenerator::global()->generate()),
                                                             kindAndResult.first);
            task->setResult(kindAndResult.second);
            task->setVisible(true);
        }
        // The order matters: a store dropped before it is saved would leave nothing in the task
        // files for the panel to restore.
        XTaskStore::instance()->saveAll();
        XTaskStore::resetForTesting();
        XTaskContrl::instance()->resetForTesting();
    }

    // The view type and the column of its live cells.
    static void bothViews()
    {
        // The view type is the value of the TaskViewType preference: 1 for the list, 0 for the
        // thumbnails. The columns are cast to int because a test data row must hold exactly the
        // declared types.
        QTest::addColumn<int>("viewType");
        QTest::addColumn<int>("column");
        QTest::newRow("list") << 1 << int(XTaskModel::StatusColumn);
        QTest::newRow("thumbnails") << 0 << int(XTaskModel::ThumbnailViewColumn);
    }

    // Adds up how often the tasks in the store were started. The static_cast is not checked at run
    // time, so each task in the store must be a FakeTask, including those read back from the task
    // files.
    static int startsOf()
    {
        int starts = 0;
        for (int row = 0; row < XTaskStore::instance()->count(); ++row)
            starts += static_cast<FakeTask*>(XTaskStore::instance()->taskAt(row))->starts;
        return starts;
    }

private slots:
    // Qt Test calls this before each test function and again before each of its data rows, so no
    // test sees the tasks of the one before.
    void init()
    {
        UiTest::resetTasks();
    }

    void emptyListCounts()
    {
        XDownConvertWidget panel;
        QCOMPARE(labels(panel), (QStringList{"Browser", "All(0)", "Downloading(0)", "Downloaded(0)",
                                             "Converting(0)", "Finished(0)"}));
        auto* list = panel.findChild<QListWidget*>("taskTypeList");
        // The panel opens on the browser row. A test that needs the table must choose another row
        // first, by itself or through UiTest::showTable().
        QCOMPARE(list->currentRow(), 0);
        QVERIFY(panel.findChild<QTableView*>("taskTable"));
    }

    void miniBrowserHandsVideosToTheList()
    {
        XDownConvertWidget panel;
        auto* frame = panel.findChild<XWebWrapFrame*>("webWrapView");
        QVERIFY(frame);
        QVERIFY(frame->miniBrowser());
        // A stream caught in the browser becomes a task as it is.
        const QString stream = QStringLiteral("http://v.example.com/stream.flv");
        // The test emits the frame's signal itself, so what is tested is the panel's side of the
        // connection and no page has to load. The slot has done its work when emit returns, so the
        // store can be asked at once.
        emit frame->downloadCapturedUrl(stream);
        QVERIFY(XTaskStore::instance()->findTaskByUrl(stream));
        // The Download button on a page: only a supported video page.
        const QString page = QStringLiteral("http://www.youtube.com/watch?v=mini");
        emit frame->downloadPageUrl(page);
        QVERIFY(XTaskStore::instance()->findTaskByUrl(page));
        // An address that is not a supported video page is dropped without a task, unlike the
        // captured stream above, which is taken from any site.
        const QString other = QStringLiteral("http://example.com/not-a-video");
        emit frame->downloadPageUrl(other);
        QVERIFY(!XTaskStore::instance()->findTaskByUrl(other));
    }

    void countsFollowTasks()
    {
        // One task for each of the four categories, so a task put in the wrong one changes two
        // labels.
        storeTasks({{0, 0}, {0, 1}, {1, 1}, {1, 0}});
        XDownConvertWidget panel;
        QCOMPARE(labels(panel), (QStringList{"Browser", "All(4)", "Downloading(1)", "Downloaded(1)",
                                             "Converting(1)", "Finished(1)"}));
        // A download that finishes moves between the counts.
        XTask* running = nullptr;
        // The tasks written by storeTasks() went with the old store, so the restored one has to be
        // looked up by its type and result.
        for (int row = 0; row < XTaskStore::instance()->count(); ++row) {
            XTask* t = XTaskStore::instance()->taskAt(row);
            if (t->taskType() == 0 && t->result() == 0)
                running = t;
        }
        QVERIFY(running);
        // The result is set first, so that it is already in place when the status change is
        // reported. Passing through DOWNLOADING makes the step to STOPPED a real change, whatever
        // status the restored task had.
        running->setResult(1);
        running->setStatus(XTask::STATUS_DOWNLOADING);
        running->setStatus(XTask::STATUS_STOPPED);
        // Takes rows 2 and 3. The task leaves Downloading, which goes from 1 to 0, and joins
        // Downloaded, which goes from 1 to 2.
        QCOMPARE(labels(panel).mid(2, 2), (QStringList{"Downloading(0)", "Downloaded(2)"}));
    }

    // A task that failed is neither downloading nor converting: the
    // category list counts and lists it under All alone, as the status line
    // does not count it among the running ones.
    void failedTasksAreNotRunning()
    {
        // Two failed tasks and two unfinished ones, one of each type. All counts the four of them,
        // while Downloading and Converting count just the one with result 0.
        storeTasks({{0, -1996}, {1, -994}, {0, 0}, {1, 0}});
        XDownConvertWidget panel;
        QCOMPARE(labels(panel), (QStringList{"Browser", "All(4)", "Downloading(1)", "Downloaded(0)",
                                             "Converting(1)", "Finished(0)"}));
        // The statistics count tasks that are at work. None has been started yet, so even the two
        // unfinished tasks, which the category list does count, give 0 here.
        const TaskStatistics stats = XTaskContrl::instance()->getStatistics();
        QCOMPARE(stats.convertingNum, 0);
        QCOMPARE(stats.downloadingNum, 0);
        auto* list = panel.findChild<QListWidget*>("taskTypeList");
        // The list must agree with its labels: either category shows one row, and that row is the
        // unfinished task, not the failed one.
        for (int row : {int(XDownConvertWidget::DownloadingRow), int(XDownConvertWidget::ConvertingRow)}) {
            list->setCurrentRow(row);
            QCOMPARE(panel.proxyModel()->rowCount(), 1);
            QCOMPARE(panel.proxyModel()->taskAt(0)->result(), 0);
        }
        list->setCurrentRow(XDownConvertWidget::AllRow);
        QCOMPARE(panel.proxyModel()->rowCount(), 4);

        // Started again, a failed task is running once more.
        XTask* failed = nullptr;
        // Only one stored task has the result -994, so it identifies the failed conversion.
        for (int row = 0; row < XTaskStore::instance()->count(); ++row) {
            if (XTaskStore::instance()->taskAt(row)->result() == -994)
                failed = XTaskStore::instance()->taskAt(row);
        }
        QVERIFY(failed);
        // The test leaves the result at -994 and changes the status alone, so a running status
        // must outweigh an old failure. The count goes from 1 to 2.
        failed->setStatus(XTask::STATUS_CONVERTING);
        QCOMPARE(labels(panel).at(XDownConvertWidget::ConvertingRow), QStringLiteral("Converting(2)"));
    }

    // Every count reads in full, however many tasks and whatever the size.
    void countsAreNeverCut_data()
    {
        QTest::addColumn<int>("tasks");
        QTest::addColumn<QSize>("size");
        // The labels grow with the number of tasks, from "All(5)" to "All(1000)", and a column
        // wide enough for the first may cut the second.
        QTest::newRow("a few, 800x600") << 5 << QSize(800, 600);
        QTest::newRow("a few, 1920x1080") << 5 << QSize(1920, 1080);
        QTest::newRow("a thousand, 800x600") << 1000 << QSize(800, 600);
        QTest::newRow("a thousand, 1920x1080") << 1000 << QSize(1920, 1080);
    }
    void countsAreNeverCut()
    {
        QFETCH(int, tasks);
        QFETCH(QSize, size);
        makeVisibleTasks(tasks);
        OxPref::instance()->setValue("TaskViewType", 1);
        XDownConvertWidget panel;
        QVERIFY(UiTest::showTable(panel, XDownConvertWidget::AllRow, size));
        auto* list = panel.findChild<QListWidget*>("taskTypeList");
        QVERIFY(labels(panel).at(1).endsWith(QStringLiteral("(%1)").arg(tasks)));
        for (int row = 0; row < list->count(); ++row) {
            const QModelIndex index = list->model()->index(row, 0);
            // The size hint is the width the item asks for with its full text. If it were wider
            // than the viewport, the text would be cut or the list would have to scroll sideways.
            QVERIFY2(list->sizeHintForIndex(index).width() <= list->viewport()->width(),
                     qPrintable(QStringLiteral("%1 needs %2 of %3").arg(index.data().toString())
                                    .arg(list->sizeHintForIndex(index).width()).arg(list->viewport()->width())));
            QCOMPARE(list->visualRect(index).width(), list->viewport()->width());
        }
        // The picture is for looking at afterwards; the result of save() is not checked, so a
        // picture that cannot be written does not fail the test.
        panel.grab().save(TestEnv::artifactDir() + QStringLiteral("/taskpanel-counts-%1-%2x%3.png")
                                                       .arg(tasks).arg(size.width()).arg(size.height()));
    }

    void downloadOnlyEdition()
    {
        // The edition has to be switched before the panel is built, as the panel is expected to
        // come up with the shorter list: four rows instead of the six of the full edition.
        switchEdition(QStringLiteral("online_download"));
        QVERIFY(EditionFlags::downloadOnly());
        XDownConvertWidget panel;
        QCOMPARE(labels(panel).size(), 4);
        panel.setListView(true);
        // The list view of the full edition shows column 2, as switchViews() checks; here it stays
        // hidden even after the list view is chosen.
        QVERIFY(panel.findChild<QTableView*>("taskTable")->isColumnHidden(2));
        // Puts the edition back for the tests that follow. The configuration is reloaded first and
        // the flags after it.
        OxConfig::reload();
        EditionFlags::reload();
    }

    void autoStart_data()
    {
        QTest::addColumn<bool>("setting");
        QTest::addColumn<QString>("tasks");
        QTest::addColumn<bool>("starts");
        // The last column tells whether the tasks are to start. Failed tasks are started again
        // just as unfinished ones are, and finished ones never.
        QTest::newRow("on, unfinished tasks") << true << "unfinished" << true;
        QTest::newRow("off, unfinished tasks") << false << "unfinished" << false;
        QTest::newRow("on, only finished tasks") << true << "finished" << false;
        QTest::newRow("on, only failed tasks") << true << "failed" << true;
    }
    void autoStart()
    {
        QFETCH(bool, setting);
        QFETCH(QString, tasks);
        QFETCH(bool, starts);
        // Both sets that lead to a start hold exactly two tasks that are not finished: results 0
        // and -994 in the first, -1996 and -994 in the second. This is why the test below waits
        // for two starts in either case; the finished task in the first set must not add a third.
        if (tasks == QLatin1String("unfinished"))
            storeTasks({{0, 0}, {1, -994}, {0, 1}});
        else if (tasks == QLatin1String("failed"))
            storeTasks({{0, -1996}, {1, -994}});
        else
            storeTasks({{0, 1}, {1, 1}});
        // The setting and the clock both come before the panel. The setting must be in place when
        // the panel is built, and a clock started later could measure less than the real delay.
        XPref_General::instance()->setAutoTask(setting);
        QElapsedTimer clock;
        clock.start();
        XDownConvertWidget panel;
        // The start-up's own deferred work runs; the tasks still wait.
        QCoreApplication::processEvents();
        QCOMPARE(startsOf(), 0);
        if (starts) {
            // The total has to reach two. The ten seconds are only an upper limit, and the check
            // after it makes sure that the starts did not come too early. Its 50 ms allow for a
            // timer that fires slightly ahead of time.
            QTRY_COMPARE_WITH_TIMEOUT(startsOf(), 2, 10000);
            // A busy machine only makes the wait longer, never shorter.
            QVERIFY2(clock.elapsed() >= XDownConvertWidget::AutoStartDelayMs - 50,
                     qPrintable(QString::number(clock.elapsed())));
        } else {
            // That nothing starts can only be shown by waiting past the moment when it would have,
            // here by half a second.
            QTest::qWait(XDownConvertWidget::AutoStartDelayMs + 500);
            QCOMPARE(startsOf(), 0);
        }
    }

    void listHeadersShowTheirTitles_data()
    {
        QTest::addColumn<int>("pointSize"); // 0: the usual font
        QTest::newRow("usual font") << 0;
        QTest::newRow("a large font") << 16;
    }

    void listHeadersShowTheirTitles()
    {
        // A larger system font (or a longer translation) must not cut the
        // titles of the narrow columns, their sort arrow included.
        QFETCH(int, pointSize);
        // The font belongs to the whole application, so it is kept here and put back at the end
        // for the other tests.
        const QFont before = QApplication::font();
        QFont font = before;
        if (pointSize > 0)
            font.setPointSize(pointSize);
        QApplication::setFont(font);
        storeTasks({{0, 0}});
        OxPref::instance()->setValue("TaskViewType", 1);
        {
            // The inner block ends the panel's life before the old font comes back, so the panel
            // knows only the font under test.
            XDownConvertWidget panel;
            QVERIFY(UiTest::showTable(panel));
            auto* table = panel.findChild<QTableView*>("taskTable");
            QHeaderView* header = table->horizontalHeader();
            QVERIFY(!header->isHidden());
            // The room a title needs besides its text: the header's margin on both sides and the
            // size of the sort arrow. With a margin of 4 and an arrow of 16 that is 2 * 4 + 16 =
            // 24 pixels, so a title 50 pixels wide needs a section of at least 74.
            const int margins = 2 * header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header)
                + header->style()->pixelMetric(QStyle::PM_HeaderMarkSize, nullptr, header);
            for (int column : {int(XTaskModel::DurationColumn), int(XTaskModel::FileSizeColumn),
                               int(XTaskModel::StatusColumn)}) {
                const QString title = table->model()->headerData(column, Qt::Horizontal).toString();
                const int needed = header->fontMetrics().horizontalAdvance(title) + margins;
                QVERIFY2(header->sectionSize(column) >= needed,
                         qPrintable(QStringLiteral("%1: %2 px of %3").arg(title).arg(header->sectionSize(column)).arg(needed)));
            }
        }
        QApplication::setFont(before);
    }

    void switchViews()
    {
        storeTasks({{0, 0}, {0, 1}});
        // Starts in the thumbnail view, so that the switch to the list below is a real change.
        OxPref::instance()->setValue("TaskViewType", 0);
        XDownConvertWidget panel;
        QVERIFY(UiTest::showTable(panel));
        auto* table = panel.findChild<QTableView*>("taskTable");
        QVERIFY(!panel.isListView());
        QVERIFY(table->horizontalHeader()->isHidden());
        // Column 9 holds the cards and stands in for the ordinary columns; the two views never
        // show both.
        QVERIFY(!table->isColumnHidden(9));
        QVERIFY(table->isColumnHidden(1));

        panel.setListView(true);
        // The switch also writes the preference, so the next panel opens in the view last chosen.
        QCOMPARE(OxPref::instance()->value("TaskViewType").toInt(), 1);
        QVERIFY(!table->horizontalHeader()->isHidden());
        // Together the two loops cover columns 0 to 9, so a column that is wrongly shown is found
        // as well as one that is wrongly hidden.
        for (int column : {0, 1, 2, 3, 4, 8})
            QVERIFY2(!table->isColumnHidden(column), qPrintable(QString::number(column)));
        for (int column : {5, 6, 7, 9})
            QVERIFY2(table->isColumnHidden(column), qPrintable(QString::number(column)));
        QCOMPARE(table->rowHeight(0), 26);
        // The live cells are made later, from the event loop, so the test waits for them: one for
        // each of the two tasks.
        QTRY_COMPARE(table->findChildren<XStatusEditor*>().size(), 2);

        // The current view again: nothing is written or rebuilt.
        const QList<XStatusEditor*> editors = table->findChildren<XStatusEditor*>();
        OxPref::instance()->setValue("TaskViewType", QStringLiteral("1"));
        panel.setListView(true);
        QCOMPARE(OxPref::instance()->value("TaskViewType").toString(), QStringLiteral("1"));
        // The same pointers in the same order show that the cells were kept. Rebuilt cells would
        // pass a comparison of their number but not this one.
        QCOMPARE(table->findChildren<XStatusEditor*>(), editors);
    }

    void categorySelection()
    {
        storeTasks({{0, 0}, {0, 1}});
        // This test shows the panel itself instead of using UiTest::showTable(), because it needs
        // to begin on the browser row.
        XDownConvertWidget panel;
        panel.setListView(true);
        // isVisible() is true only when the parents are shown too, so without this the checks
        // below would fail for the browser as well.
        panel.show();
        auto* list = panel.findChild<QListWidget*>("taskTypeList");
        auto* table = panel.findChild<QTableView*>("taskTable");
        QWidget* browser = panel.findChild<QWidget*>("webWrapView");
        QVERIFY(browser->isVisible());
        QVERIFY(!table->isVisible());

        list->setCurrentRow(XDownConvertWidget::AllRow);
        QVERIFY(table->isVisible());
        QVERIFY(!browser->isVisible());
        QCOMPARE(panel.proxyModel()->rowCount(), 2);
        // Everything is selected first, so that the later check for an empty selection proves that
        // changing the category clears it.
        table->selectAll();
        list->setCurrentRow(XDownConvertWidget::DownloadedRow);
        // The filter holds a category value, not a row of the list: the Downloaded row stands for
        // the value 8.
        QCOMPARE(panel.proxyModel()->filterType(), 8);
        QCOMPARE(panel.proxyModel()->rowCount(), 1);
        QVERIFY(!table->selectionModel()->hasSelection());

        // The browser row leaves the selection alone.
        table->selectAll();
        list->setCurrentRow(XDownConvertWidget::BrowserRow);
        QVERIFY(table->selectionModel()->hasSelection());
        QVERIFY(browser->isVisible());
    }

    // The table starts sorted by status, newest states on top, and sorts
    // again when a status changes; a task whose category changes leaves
    // the shown category together with its status cell.
    void statusOrderAndCategoryFollowChanges()
    {
        OxPref::instance()->setValue("TaskViewType", 1);
        XDownConvertWidget panel;
        QVERIFY(UiTest::showTable(panel));
        auto* table = panel.findChild<QTableView*>("taskTable");
        QCOMPARE(table->horizontalHeader()->sortIndicatorSection(), 0);
        QCOMPARE(table->horizontalHeader()->sortIndicatorOrder(), Qt::DescendingOrder);
        XFilterProxyModel* proxy = panel.proxyModel();
        // addTask() returns the new task, or null when it makes none, so the three pointers are
        // checked before use.
        XTask* a = proxy->addTask(QStringLiteral("http://www.youtube.com/watch?v=a"), 0);
        XTask* b = proxy->addTask(QStringLiteral("http://www.youtube.com/watch?v=b"), 0);
        XTask* c = proxy->addTask(QStringLiteral("http://www.youtube.com/watch?v=c"), 0);
        QVERIFY(a && b && c);
        // A hidden task belongs to no category and is not listed even under All, so new tasks have
        // to be made visible before rows are counted.
        for (XTask* t : {a, b, c})
            t->setVisible(true);

        panel.findChild<QListWidget*>("taskTypeList")->setCurrentRow(XDownConvertWidget::AllRow);
        // Now c is finished and a is waiting, while b stays as it was created. In descending order
        // that gives c, b, a, so c is expected in row 0 and a in row 2.
        c->setResult(1);
        c->setStatus(XTask::STATUS_DOWNLOADING);
        c->setStatus(XTask::STATUS_STOPPED);
        a->setStatus(XTask::STATUS_WAITING);
        QCOMPARE(proxy->rowCount(), 3);
        QCOMPARE(proxy->taskAt(0), c);   // finished
        QCOMPARE(proxy->taskAt(2), a);   // waiting

        auto* status = qobject_cast<XStatusDelegate*>(table->itemDelegateForColumn(8));
        QVERIFY(status);
        panel.findChild<QListWidget*>("taskTypeList")->setCurrentRow(XDownConvertWidget::DownloadingRow);
        // Only a and b are still unfinished. The next lines finish b, and its row must go at once,
        // without the event loop running.
        QCOMPARE(proxy->rowCount(), 2);
        b->setResult(1);
        b->setStatus(XTask::STATUS_DOWNLOADING);
        b->setStatus(XTask::STATUS_STOPPED);
        QCOMPARE(proxy->rowCount(), 1);
        QCOMPARE(proxy->taskAt(0), a);
        // The row is gone already, but its status cell may be removed later, so this check waits.
        // The cell that is left must be the one for a, looked up by its pointer value, the same
        // key the model gives as TaskPointerRole.
        QTRY_COMPARE(status->editorCount(), 1);
        QVERIFY(status->editorFor(qint64(quintptr(a))));
    }

    // The table's context menu takes the window frame's actions in a fixed
    // order; the download-only edition has no New Convert.
    void contextMenu_data()
    {
        QTest::addColumn<QString>("codename");
        QTest::addColumn<QStringList>("entries");
        // An empty string stands for a separator. The download-only list below loses a single
        // entry and keeps its separators.
        const QStringList all{"actionNewDownload", "actionNewConvert", "", "actionDelete", "actionRename", "",
                              "actionStartAll", "actionPauseAll", "actionStopAll", "", "actionClearFinished", "",
                              "actionPlayVideo", "actionProperty"};
        QStringList downloadOnly = all;
        downloadOnly.removeAll(QStringLiteral("actionNewConvert"));
        // An empty codename means that the edition is left as it is.
        QTest::newRow("full edition") << QString() << all;
        QTest::newRow("download-only edition") << QStringLiteral("online_download") << downloadOnly;
    }
    void contextMenu()
    {
        QFETCH(QString, codename);
        QFETCH(QStringList, entries);
        if (!codename.isEmpty())
            switchEdition(codename);
        OxWidgetFrame frame;
        // Created in another order than the menu's, plus one it leaves out.
        QStringList names = entries;
        // Separators are not actions of the frame, so they are taken out. New Convert is added
        // even for the download-only edition, so that it exists there and its absence from the
        // menu is the panel's decision. For the full edition it is now in the list twice, and the
        // search in the loop below keeps it from being created twice.
        names.removeAll(QString());
        names << QStringLiteral("actionNewConvert") << QStringLiteral("actionSetting");
        std::reverse(names.begin(), names.end());
        for (const QString& name : names) {
            if (!frame.findChild<QAction*>(name))
                (new QAction(&frame))->setObjectName(name);
        }
        // The actions must exist before the panel is built, because the panel collects them from
        // the frame it is given. The frame is also its parent and deletes it.
        auto* panel = new XDownConvertWidget(&frame);
        auto* table = panel->findChild<QTableView*>("taskTable");
        QCOMPARE(table->contextMenuPolicy(), Qt::ActionsContextMenu);
        QStringList got;
        for (QAction* action : table->actions())
            got << (action->isSeparator() ? QString() : action->objectName());
        QCOMPARE(got, entries);
        OxConfig::reload();
        EditionFlags::reload();
    }

    void noContextMenuOutsideTheWindowFrame()
    {
        // An ordinary widget as the parent: the panel finds no window frame to take actions from,
        // so the table gets none and keeps the default policy.
        QWidget window;
        auto* panel = new XDownConvertWidget(&window);
        auto* table = panel->findChild<QTableView*>("taskTable");
        QVERIFY(table->actions().isEmpty());
        QCOMPARE(table->contextMenuPolicy(), Qt::DefaultContextMenu);
    }

    // In the list view a new skin leaves the status cells as they are.
    void skinChangeKeepsStatusEditors()
    {
        storeTasks({{0, 0}, {0, 1}});
        OxPref::instance()->setValue("TaskViewType", 1);
        XDownConvertWidget panel;
        QVERIFY(UiTest::showTable(panel));
        auto* table = panel.findChild<QTableView*>("taskTable");
        QTRY_COMPARE(table->findChildren<XStatusEditor*>().size(), 2);
        const QList<XStatusEditor*> editors = table->findChildren<XStatusEditor*>();
        // The signal is emitted directly, with no skin, and the event loop then runs once, so that
        // a rebuild put off until later would also be seen in the comparison.
        emit OxSkinItemModel::instance()->skinChanged(nullptr);
        QCoreApplication::processEvents();
        QCOMPARE(table->findChildren<XStatusEditor*>(), editors);
    }

    // Each view has a live widget per row in sight (status cells in the
    // list, cards in the thumbnails), none for the rows out of sight, and
    // scrolling brings them along.
    void liveCellsOnlyForRowsInSight_data() { bothViews(); }
    void liveCellsOnlyForRowsInSight()
    {
        QFETCH(int, viewType);
        QFETCH(int, column);
        makeVisibleTasks(300);
        OxPref::instance()->setValue("TaskViewType", viewType);
        XDownConvertWidget panel;
        QVERIFY(UiTest::showTable(panel));
        auto* table = panel.findChild<QTableView*>("taskTable");
        XFilterProxyModel* proxy = panel.proxyModel();
        QCOMPARE(proxy->rowCount(), 300);
        // Captures by reference, so changing the variable column later points the same check at
        // the other view. It goes through all the rows, not just those in sight, and fails both
        // for a row in sight without a widget and for a widget left on a row out of sight. A table
        // that shows no row yet counts as not ready, and the caller tries again.
        const auto liveOnlyInSight = [&] {
            const QPair<int, int> sight = rowsInSight(table);
            if (sight.first < 0)
                return false;
            for (int row = 0; row < proxy->rowCount(); ++row) {
                const bool inSight = row >= sight.first && row <= sight.second;
                if (bool(table->indexWidget(proxy->index(row, column))) != inSight)
                    return false;
            }
            return true;
        };
        QTRY_VERIFY(liveOnlyInSight());
        // Counts all widgets of the view's kind below the table, including any that no longer
        // belong to a cell. Old ones that were taken from their rows but never deleted would push
        // the number past 40.
        const int widgets = viewType == 1 ? table->findChildren<XStatusEditor*>().size()
                                          : table->findChildren<XThumbnailEditor*>().size();
        QVERIFY2(widgets < 40, qPrintable(QString::number(widgets)));

        table->verticalScrollBar()->setValue(table->verticalScrollBar()->maximum() / 2);
        QTRY_VERIFY(liveOnlyInSight());
        // Row 0 has scrolled out of sight, so its widget must be gone and not merely covered.
        QVERIFY(!table->indexWidget(proxy->index(0, column)));
        table->scrollToBottom();
        QTRY_VERIFY(liveOnlyInSight());
        QVERIFY(table->indexWidget(proxy->index(proxy->rowCount() - 1, column)));

        // A task that finishes moves and re-sorts; the rows in sight keep
        // their widgets.
        XTask* task = proxy->taskAt(proxy->rowCount() - 1);
        task->setStatus(XTask::STATUS_DOWNLOADING);
        task->setStatus(XTask::STATUS_STOPPED);
        QTRY_VERIFY(liveOnlyInSight());

        // The other view takes over with its own widgets.
        panel.setListView(viewType != 1);
        const int other = viewType == 1 ? int(XTaskModel::ThumbnailViewColumn) : int(XTaskModel::StatusColumn);
        column = other;
        QTRY_VERIFY(liveOnlyInSight());
    }

    // While tasks run, every view switch, category change, sort and scroll
    // leaves each row in sight with its status cell (or its card) showing
    // that row.
    void statusCellsAfterEveryMove()
    {
        const QList<XTask*> tasks = makeVisibleTasks(120);
        // Every fourth of the 120 tasks runs, which makes 30, at indexes 0, 4 and so on up to 116.
        // The changes made between the moves below stay within these 30.
        for (int i = 0; i < tasks.size(); i += 4)
            tasks.at(i)->setStatus(XTask::STATUS_DOWNLOADING);
        OxPref::instance()->setValue("TaskViewType", 1);
        XDownConvertWidget panel;
        QVERIFY(UiTest::showTable(panel));
        auto* table = panel.findChild<QTableView*>("taskTable");
        auto* list = panel.findChild<QListWidget*>("taskTypeList");
        // Checks the rows from top to bottom and stops at the first fault, whose text then ends up
        // in the failure message. The fitting check depends on the view shown at that moment. A
        // category without tasks passes: the loop does not run, and the row count is 0.
        const auto rowsShowTheirStatus = [&](QString* fault) {
            const QPair<int, int> sight = rowsInSight(table);
            for (int row = qMax(sight.first, 0); row <= sight.second; ++row) {
                *fault = panel.isListView() ? statusCellFault(table, row) : cardFault(table, row);
                if (!fault->isEmpty())
                    return false;
            }
            return sight.first >= 0 || table->model()->rowCount() == 0;
        };
        int tick = 0;
        // The order matters, as each move starts from the view, category, sorting and scroll
        // position left by the one before. The names only appear in failure messages.
        const QList<QPair<QString, std::function<void()>>> moves = {
            {"thumbnails, scrolled down, then list",
             [&] {
                 panel.setListView(false);
                 // The scroll range is worked out only when the cards are laid out. As long as the
                 // maximum is 0, setting a position would do nothing and the move would test an
                 // unscrolled view.
                 QTRY_VERIFY(table->verticalScrollBar()->maximum() > 0);
                 table->verticalScrollBar()->setValue(table->verticalScrollBar()->maximum() * 3 / 4);
                 // Gives the view a chance to make its cards at this position, so that the switch
                 // back has live widgets to clear away.
                 QCoreApplication::processEvents();
                 panel.setListView(true);
             }},
            {"Downloading", [&] { list->setCurrentRow(XDownConvertWidget::DownloadingRow); }},
            {"sort by title", [&] { table->sortByColumn(XTaskModel::TitleColumn, Qt::AscendingOrder); }},
            {"scroll to the end", [&] { table->scrollToBottom(); }},
            {"All", [&] { list->setCurrentRow(XDownConvertWidget::AllRow); }},
            {"thumbnails at the end, then list",
             [&] {
                 panel.setListView(false);
                 table->scrollToBottom();
                 QCoreApplication::processEvents();
                 panel.setListView(true);
             }},
            {"sort by status", [&] { table->sortByColumn(XTaskModel::StatusColumn, Qt::DescendingOrder); }},
            {"scroll to the middle",
             [&] { table->verticalScrollBar()->setValue(table->verticalScrollBar()->maximum() / 2); }},
            {"Downloaded", [&] { list->setCurrentRow(XDownConvertWidget::DownloadedRow); }},
            {"browser and back", [&] {
                 list->setCurrentRow(XDownConvertWidget::BrowserRow);
                 list->setCurrentRow(XDownConvertWidget::AllRow);
             }},
            {"list at the end, then thumbnails",
             [&] {
                 // Scrolls the list to its end and lets it settle, so that the thumbnail view has
                 // to start from there and not from the top.
                 table->scrollToBottom();
                 QCoreApplication::processEvents();
                 panel.setListView(false);
             }},
            {"thumbnails sorted by title", [&] { table->sortByColumn(XTaskModel::TitleColumn, Qt::DescendingOrder); }},
            {"thumbnails, Downloading", [&] { list->setCurrentRow(XDownConvertWidget::DownloadingRow); }},
            {"thumbnails scrolled to the top", [&] { table->scrollToTop(); }},
        };
        for (const auto& move : moves) {
            move.second();
            // The tasks go on meanwhile: progress, and one of them stops.
            for (XTask* task : tasks) {
                // Each running task gets the next value of the counter, so the numbers in the
                // cells differ and a cell that shows another row's progress is noticed.
                if (task->status() == XTask::STATUS_DOWNLOADING)
                    task->setProgress(++tick % 100);
            }
            // Both indexes are multiples of 4 from 0 to 116, so they always name one of the 30
            // tasks started at first. If just those 30 run in the first round, tick ends at 30:
            // task 0 is stopped, and (30 + 7) % 30 = 7 names task 28 to be downloading. The status
            // changes may also move rows or take them out of the category.
            tasks.at(4 * (tick % 30))->setStatus(XTask::STATUS_STOPPED);
            tasks.at(4 * ((tick + 7) % 30))->setStatus(XTask::STATUS_DOWNLOADING);
            QString fault;
            QTRY_VERIFY2(rowsShowTheirStatus(&fault), qPrintable(move.first + ": " + fault));
        }
        table->window()->grab().save(TestEnv::artifactDir() + "/taskpanel-status-cells.png");
    }

    // A progress report names a task's row: it moves no rows and paints
    // that row alone, and nothing at all when the row is out of sight. A
    // status change still sorts again.
    void progressPaintsOnlyItsRow_data() { bothViews(); }
    void progressPaintsOnlyItsRow()
    {
        QFETCH(int, viewType);
        makeVisibleTasks(60);
        OxPref::instance()->setValue("TaskViewType", viewType);
        XDownConvertWidget panel;
        QVERIFY(UiTest::showTable(panel));
        auto* table = panel.findChild<QTableView*>("taskTable");
        XFilterProxyModel* proxy = panel.proxyModel();
        // Sorted by title, the rows stay where they are when a status or a progress changes, so a
        // paint can be tied to one row.
        table->sortByColumn(XTaskModel::TitleColumn, Qt::AscendingOrder);
        QTRY_VERIFY(rowsInSight(table).first == 0);
        XTask* shown = proxy->taskAt(1);
        XTask* unseen = proxy->taskAt(proxy->rowCount() - 1);
        // Both tasks are started before the log and the spy exist, so that only the progress
        // reports are measured. The checks after this make sure that one row is in sight and the
        // other below it.
        for (XTask* task : {shown, unseen})
            task->setStatus(XTask::STATUS_DOWNLOADING);
        const int shownRow = proxy->indexOf(shown).row();
        const QPair<int, int> sight = rowsInSight(table);
        QVERIFY(shownRow >= sight.first && shownRow <= sight.second);
        QVERIFY(proxy->indexOf(unseen).row() > sight.second);

        QSignalSpy moved(proxy, &QAbstractItemModel::layoutChanged);
        // A table paints its rows on its viewport, so that is the widget to watch.
        PaintLog log(table->viewport());
        QVERIFY(log.waitForQuiet());
        // The task out of sight comes first, while the log is still empty. A paint would come
        // later through the event loop, so the test gives it 100 ms before it counts none.
        unseen->setProgress(10);
        QTest::qWait(100);
        QCOMPARE(log.paints, 0);
        shown->setProgress(20);
        QTRY_VERIFY(log.paints > 0);
        // Waits on after the first paint, so that a second, larger one that follows is in the
        // region too.
        QTest::qWait(100);
        // The band of the row across the viewport, in the same coordinates as the logged region.
        // The bounding rectangle of everything painted must lie inside it, so even one pixel of a
        // neighbouring row fails the test.
        const QRect rowBand(0, table->rowViewportPosition(shownRow), table->viewport()->width(),
                            table->rowHeight(shownRow));
        QVERIFY2(rowBand.contains(log.painted.boundingRect()),
                 qPrintable(QStringLiteral("%1,%2 %3x%4").arg(log.painted.boundingRect().x())
                                .arg(log.painted.boundingRect().y()).arg(log.painted.boundingRect().width())
                                .arg(log.painted.boundingRect().height())));
        QCOMPARE(moved.count(), 0);

        // Sorted by status, a status change moves its row.
        table->sortByColumn(XTaskModel::StatusIconColumn, Qt::DescendingOrder);
        // The sorting just asked for counts as a layout change itself, so the spy starts again
        // from zero.
        moved.clear();
        shown->setStatus(XTask::STATUS_STOPPED);
        QCOMPARE(moved.count(), 1);
    }

    // Each change moves only its own row, one by one or many at once; after
    // every kind of change the rows shown are those of the category, in
    // status order, and the counts are those of the whole list.
    void orderAndCountsFollowEachChange()
    {
        // Answers each message box with Yes at once, so no step can stop and wait for a user.
        OxMessageBox::setHandler([](const OxMessageRecord&) { return QMessageBox::Yes; });
        const QList<XTask*> tasks = makeVisibleTasks(60);
        OxPref::instance()->setValue("TaskViewType", 1);
        XDownConvertWidget panel;
        QVERIFY(UiTest::showTable(panel));
        XFilterProxyModel* proxy = panel.proxyModel();
        auto* list = panel.findChild<QListWidget*>("taskTypeList");
        // Works out the expected rows anew from the whole task model, independently of the proxy,
        // and compares them with what the proxy shows. It waits for nothing, so each change must
        // be complete when the call that made it returns.
        const auto check = [&](const char* step) {
            QSet<XTask*> expected;
            for (int row = 0; row < panel.taskModel()->rowCount(); ++row) {
                XTask* task = panel.taskModel()->taskAt(row);
                // Under All, everything that is not hidden is expected; under any other filter,
                // only the tasks of exactly that category.
                const int category = XTaskModel::taskCategory(task);
                if (proxy->filterType() == TaskCategoryAll ? category != TaskCategoryHidden : category == proxy->filterType())
                    expected << task;
            }
            QSet<XTask*> shown;
            int previous = INT_MAX;
            for (int row = 0; row < proxy->rowCount(); ++row) {
                // Ranks may stay equal or fall from row to row: 3, 3, 1 passes and 1, 3 fails.
                // Starting from INT_MAX lets the first row have any rank.
                const int rank = XTaskModel::statusRank(proxy->taskAt(row));
                QVERIFY2(rank <= previous, qPrintable(QStringLiteral("%1: row %2 out of order").arg(step).arg(row)));
                previous = rank;
                shown << proxy->taskAt(row);
            }
            // Comparing sets finds missing rows as well as surplus ones; the order has been
            // checked by the loop above.
            QVERIFY2(shown == expected, step);
            // The counts come from the whole list, so they must be the same whichever category is
            // chosen. mid(1) leaves out the browser row, which has no count.
            const QVector<int> counts = panel.taskModel()->categoryCounts();
            QCOMPARE(labels(panel).mid(1), (QStringList{
                QStringLiteral("All(%1)").arg(XTaskModel::countIn(counts, TaskCategoryAnyVisible)),
                QStringLiteral("Downloading(%1)").arg(XTaskModel::countIn(counts, TaskCategoryDownloading)),
                QStringLiteral("Downloaded(%1)").arg(XTaskModel::countIn(counts, TaskCategoryDownloaded)),
                QStringLiteral("Converting(%1)").arg(XTaskModel::countIn(counts, TaskCategoryConverting)),
                QStringLiteral("Finished(%1)").arg(XTaskModel::countIn(counts, TaskCategoryConverted))}));
        };
        // The same steps run twice. Under All a visible task changes its place at most, while
        // under Downloading it also enters and leaves the rows shown.
        for (const int category : {int(XDownConvertWidget::AllRow), int(XDownConvertWidget::DownloadingRow)}) {
            list->setCurrentRow(category);
            check("category chosen");
            tasks.at(0)->setStatus(XTask::STATUS_DOWNLOADING);
            tasks.at(3)->setStatus(XTask::STATUS_WAITING);
            check("two started");
            // Only the result changes here, with the task still running, and rows and labels have
            // to be right without a status change to set them off.
            tasks.at(0)->setResult(1);
            check("a result alone");
            tasks.at(0)->setStatus(XTask::STATUS_STOPPED);
            check("one finished");
            tasks.at(6)->setResult(-1996);
            tasks.at(6)->setStatus(XTask::STATUS_STOPPED);
            check("one failed");
            tasks.at(9)->setVisible(false);
            check("one hidden");
            panel.startAll();
            check("all started");
            panel.stopAll();
            check("all stopped");
            // The category number in the address keeps the two passes from adding the same one.
            XTask* added = proxy->addTask(QStringLiteral("http://www.youtube.com/watch?v=added%1").arg(category), 0);
            added->setVisible(true);
            check("one added");
            // Another task changes just before the removal, so the check covers a changed and a
            // removed row together.
            tasks.at(12)->setStatus(XTask::STATUS_DOWNLOADING);
            proxy->removeTask(added);
            check("one removed");
            // Undoes the results, the hiding and the start from the steps above, so that the
            // second pass finds the same unfinished, visible tasks as the first.
            tasks.at(12)->setStatus(XTask::STATUS_STOPPED);
            tasks.at(0)->setResult(0);
            tasks.at(6)->setResult(0);
            tasks.at(9)->setVisible(true);
            check("back as before");
        }
    }

    // Many running tasks report progress many times a second; what listens
    // to the panel (the tool bar's states, which look at the whole list)
    // hears of it a few times a second, and of the last report too. A
    // status change is told at once.
    void progressReportsAreToldInBatches()
    {
        const QList<XTask*> tasks = makeVisibleTasks(40);
        XDownConvertWidget panel;
        QVERIFY(UiTest::showTable(panel));
        for (XTask* task : tasks)
            task->setStatus(XTask::STATUS_DOWNLOADING);
        // Starting the tasks causes notices too; they are given time to go out before the spy
        // begins to count.
        QTest::qWait(300);
        QSignalSpy changed(&panel, &XDownConvertWidget::taskDataChanged);
        QElapsedTimer clock;
        clock.start();
        // Ten steps for 40 tasks make the 400 reports. The event loop runs after each one, so a
        // timer that is due can fire during the flood and not only after it.
        for (int step = 1; step <= 10; ++step) {
            for (XTask* task : tasks) {
                task->setProgress(step);
                QCoreApplication::processEvents();
            }
        }
        // The time is taken before the waits below, so the limit covers the reporting loop alone.
        // The division drops the remainder: 450 ms allow 450 / 200 + 2 = 4 notices.
        const qint64 elapsed = clock.elapsed();
        QTRY_VERIFY(changed.count() >= 1);
        // Longer than one 200 ms interval, so that the notice for the last reports is counted too.
        QTest::qWait(300);
        // 400 reports; one notice per 200 ms at most, and the one after.
        QVERIFY2(changed.count() <= elapsed / 200 + 2,
                 qPrintable(QStringLiteral("%1 notices in %2 ms").arg(changed.count()).arg(elapsed)));
        changed.clear();
        tasks.first()->setStatus(XTask::STATUS_STOPPED);
        // There is no wait before this check: a notice for a status change that was held back like
        // those for progress would be missed here.
        QVERIFY(changed.count() >= 1);
    }

    // Starting a long list changes the status of every unfinished task; the
    // rows are sorted once, not once per task, and end in status order.
    void startAllSortsOnce()
    {
        makeVisibleTasks(90);
        OxPref::instance()->setValue("TaskViewType", 1);
        XDownConvertWidget panel;
        QVERIFY(UiTest::showTable(panel));
        XFilterProxyModel* proxy = panel.proxyModel();
        // Sorted by status, the starts really affect the order. The spies are made afterwards, so
        // this sorting is not counted.
        panel.findChild<QTableView*>("taskTable")->sortByColumn(XTaskModel::StatusIconColumn, Qt::DescendingOrder);
        QSignalSpy moved(proxy, &QAbstractItemModel::layoutChanged);
        QSignalSpy changed(&panel, &XDownConvertWidget::taskDataChanged);
        panel.startAll();
        QCOMPARE(moved.count(), 1);
        QVERIFY(changed.count() >= 1);
        int running = 0;
        int previous = INT_MAX;
        for (int row = 0; row < proxy->rowCount(); ++row) {
            // Reads the rank through the model's sort role, the value that the rows are to be
            // ordered by.
            const int rank = proxy->index(row, XTaskModel::StatusIconColumn).data(XTaskModel::SortRole).toInt();
            QVERIFY(rank <= previous);
            previous = rank;
            // The comparison adds 1 for each running task and 0 for the others.
            running += proxy->taskAt(row)->status() == XTask::STATUS_DOWNLOADING;
        }
        // A third of the 90 tasks is unfinished, which makes 30; the finished ones must not be
        // started again.
        QCOMPARE(running, 30);
        QCOMPARE(labels(panel).at(2), QStringLiteral("Downloading(30)"));
    }

    void hiddenCaptureView()
    {
        XDownConvertWidget panel;
        QWidget* view = panel.findChild<QWidget*>("webView");
        QVERIFY(view);
        // A height of 0 keeps this view out of sight. It is a different widget from webWrapView,
        // the browser that the user sees.
        QCOMPARE(view->maximumHeight(), 0);
        QCOMPARE(view->maximumWidth(), 1);
    }
};

// Creates the application object and runs the slots. The .moc file has to be included after it
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TstTaskPanel)
#include "tst_taskpanel.moc"
