// The task table: category filter and sorting over the real task model,
// the title link of the table view, and the status cells as drawn.
#include "UiTestTasks.h"

#include "XFilterProxyModel.h"
#include "XMouseEventTableView.h"
#include "XStatusDelegate.h"
#include "XStatusEditor.h"
#include "XTableItemDelegate.h"
#include "XTaskModel.h"

#include <QHeaderView>
#include <QStandardItemModel>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QtTest>

// Checks what the proxy lists, counts, finds and sorts, and then what the table view and the
// delegates make of the same rows. Qt Test runs init() and cleanup() around each test function and
// each of its data rows, so no case sees tasks of another. A function ending in _data fills the
// table that its namesake reads with QFETCH, and column names and types must agree between the
// two. The status editor takes new data through the event loop, so its checks poll with QTRY
// macros, and the delegate finds an editor by the address of its task, not by row.
Q_DECLARE_METATYPE(QList<int>)

class TstTaskTable : public QObject
{
    Q_OBJECT

    XTaskModel* m_model = nullptr;
    // The tests add, look up and sort tasks through the proxy; the model behind it is touched in
    // init() and cleanup() alone.
    XFilterProxyModel* m_proxy = nullptr;

    // The defaults give a visible, stopped task with result 0, which counts as unfinished. Result
    // 1 makes it finished and a negative result such as -1996 makes it failed, even while the
    // status stays STATUS_STOPPED, so category and status order depend on both values.
    XTask* addTask(const QString& url, int type, int result = 0, bool visible = true,
                   XTask::TASK_STATUS status = XTask::STATUS_STOPPED)
    {
        XTask* task = m_proxy->addTask(url, type);
        task->setResult(result);
        task->setVisible(visible);
        task->setStatus(status);
        return task;
    }

    // The urls of the proxy rows, top to bottom.
    QStringList listed() const
    {
        // Walks proxy rows, so the list reflects the filter and the sort order in force at the
        // time of the call. Each row must have a task, since the pointer from taskAt() is used
        // unchecked.
        QStringList urls;
        for (int row = 0; row < m_proxy->rowCount(); ++row)
            urls << m_proxy->taskAt(row)->url();
        return urls;
    }

private slots:
    void init()
    {
        // The reset comes before the new model is created, so that the model starts without the
        // tasks of the previous case; counts() relies on this when it expects 0 at first.
        UiTest::resetTasks();
        m_model = new XTaskModel;
        m_proxy = new XFilterProxyModel;
        m_proxy->setSourceModel(m_model);
        // With the dynamic mode off, a change to a task does not re-sort the rows. They move when
        // a test calls sort(), which keeps the row order under the control of the test.
        m_proxy->setDynamicSortFilter(false);
    }
    void cleanup()
    {
        // Reverse order of creation: the proxy goes while the source model it refers to still
        // exists.
        delete m_proxy;
        delete m_model;
        m_proxy = nullptr;
        m_model = nullptr;
    }

    // The filter value is a sum of categories: 30 is 2 + 4 + 8 + 16, the four values also tried
    // one by one. The failed task is the special case, listed under 30 and under 64 but neither
    // under 2 nor under 8.
    void categoryFilter_data()
    {
        QTest::addColumn<int>("filter");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("all visible") << 30 << QStringList{"d-run", "d-done", "d-fail", "c-run", "c-done"};
        QTest::newRow("downloading: not the failed") << 2 << QStringList{"d-run"};
        QTest::newRow("downloaded: no hidden, no unfinished") << 8 << QStringList{"d-done"};
        QTest::newRow("converting") << 4 << QStringList{"c-run"};
        QTest::newRow("finished") << 16 << QStringList{"c-done"};
        QTest::newRow("hidden") << 1 << QStringList{"d-hidden"};
        QTest::newRow("failed") << 64 << QStringList{"d-fail"};
    }
    // One task for each category is added before the filter is set, so setFilterType() has to
    // filter rows that are already there. Both lists are sorted before the comparison because
    // membership is tested here, not order.
    void categoryFilter()
    {
        QFETCH(int, filter);
        QFETCH(QStringList, expected);
        addTask("d-run", 0, 0, true, XTask::STATUS_DOWNLOADING);
        addTask("d-done", 0, 1);
        addTask("d-fail", 0, -1996);
        addTask("d-hidden", 0, 1, false);
        addTask("c-run", 1, 0, true, XTask::STATUS_CONVERTING);
        addTask("c-done", 1, 1);
        m_proxy->setFilterType(filter);
        QStringList got = listed();
        got.sort();
        expected.sort();
        QCOMPARE(got, expected);
    }

    // Counts are asked for without setting a filter first. Task c is hidden and drops out of each
    // count: 30 gives a, b and d, 10 is 2 + 8 and gives a and b, 16 gives d, and 24 is 8 + 16 and
    // gives b and d.
    void counts()
    {
        QCOMPARE(m_proxy->countOfCategory(30), 0);
        addTask("a", 0, 0);
        addTask("b", 0, 1);
        addTask("c", 0, 1, false);
        addTask("d", 1, 1);
        QCOMPARE(m_proxy->countOfCategory(30), 3);
        QCOMPARE(m_proxy->countOfCategory(10), 2);   // downloads, finished or not
        QCOMPARE(m_proxy->countOfCategory(16), 1);
        QCOMPARE(m_proxy->countOfCategory(24), 2);
    }

    // Both lookups must tolerate a miss. A task that the filter rejects and a null task give an
    // invalid index, and row 5, past the single listed row, gives a null task instead of reading
    // out of range.
    void taskAtAndIndexOf()
    {
        XTask* first = addTask("first", 0, 1);
        XTask* hidden = addTask("hidden", 0, 1, false);
        m_proxy->setFilterType(30);
        const QModelIndex index = m_proxy->indexOf(first);
        QVERIFY(index.isValid());
        QCOMPARE(index.column(), 0);
        QCOMPARE(m_proxy->taskAt(index.row()), first);
        QVERIFY(!m_proxy->indexOf(hidden).isValid());
        QVERIFY(!m_proxy->indexOf(nullptr).isValid());
        QCOMPARE(m_proxy->taskAt(5), static_cast<XTask*>(nullptr));
    }

    // A source that is not a task model must leave the proxy usable: its rows pass unfiltered, and
    // the task calls answer with null or 0.
    void withoutTaskModel()
    {
        QStandardItemModel plain(2, 1);
        XFilterProxyModel proxy;
        proxy.setSourceModel(&plain);
        QCOMPARE(proxy.rowCount(), 2);   // everything accepted
        QCOMPARE(proxy.taskAt(0), static_cast<XTask*>(nullptr));
        QCOMPARE(proxy.addTask("x", 0), static_cast<XTask*>(nullptr));
        QCOMPARE(proxy.countOfCategory(30), 0);
    }

    // The expected lists follow from the values in sorting(). For the file size, 4294967296 is 2
    // to the power of 32, so cutting it to 32 bits would leave 0 and move "run" ahead of "wait"
    // with its 10 bytes.
    void sorting_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<QStringList>("ascending");
        // Status values: waiting 0, downloading 2, failed 99, stopped 100, finished 101.
        QTest::newRow("status icon") << 0 << QStringList{"wait", "run", "fail", "stop", "done"};
        QTest::newRow("status text") << 8 << QStringList{"wait", "run", "fail", "stop", "done"};
        QTest::newRow("title") << 1 << QStringList{"done", "fail", "run", "stop", "wait"};
        QTest::newRow("duration") << 3 << QStringList{"stop", "wait", "run", "done", "fail"};
        QTest::newRow("file size beyond 32 bits") << 4 << QStringList{"wait", "fail", "run", "stop", "done"};
    }
    // The rows "done" and "fail" carry STATUS_STOPPED like "stop"; their results 1 and -1996 are
    // what must sort them as 101 and 99 around its 100.
    void sorting()
    {
        QFETCH(int, column);
        QFETCH(QStringList, ascending);
        struct Row { const char* url; int result; XTask::TASK_STATUS status; int duration; qint64 size; };
        const Row rows[] = {
            {"stop", 0, XTask::STATUS_STOPPED, 1, 5000000000LL},
            {"done", 1, XTask::STATUS_STOPPED, 30, 6000000000LL},
            {"fail", -1996, XTask::STATUS_STOPPED, 40, 20},
            {"wait", 0, XTask::STATUS_WAITING, 2, 10},
            {"run", 0, XTask::STATUS_DOWNLOADING, 3, 4294967296LL},
        };
        for (const Row& r : rows) {
            XTask* task = addTask(r.url, 0, r.result, true, r.status);
            task->setTitle(r.url);
            task->setDuration(r.duration);
            task->setFileSize(r.size);
        }
        // No two rows share a value in a tested column, so there are no ties and the descending
        // order must be the exact reverse of the ascending one.
        m_proxy->sort(column, Qt::AscendingOrder);
        QCOMPARE(listed(), ascending);
        m_proxy->sort(column, Qt::DescendingOrder);
        std::reverse(ascending.begin(), ascending.end());
        QCOMPARE(listed(), ascending);
    }

    // The title text, starting 20 pixels into the column, is the link;
    // its last pixel counts, the pixel after does not.
    void titleLink_data()
    {
        // The values 10000, 10001, 20000 and 20001 are markers, not offsets. The size of the text
        // is known only once the font has been read, so titleLink() replaces them with positions
        // computed from the text width and height; small values are added to the text's top left
        // corner as they are.
        QTest::addColumn<int>("dx");
        QTest::addColumn<int>("dy");
        QTest::addColumn<bool>("onLink");
        QTest::newRow("text start") << 0 << 0 << true;
        QTest::newRow("icon area") << -1 << 0 << false;
        QTest::newRow("last pixel of width") << 10000 << 0 << true;
        QTest::newRow("after the text") << 10001 << 0 << false;
        QTest::newRow("last pixel of height") << 1 << 20000 << true;
        QTest::newRow("below the text") << 1 << 20001 << false;
    }
    void titleLink()
    {
        QFETCH(int, dx);
        QFETCH(int, dy);
        QFETCH(bool, onLink);
        // The view is a child of the panel and dies with it at the end of the function, before
        // cleanup() deletes the proxy that the view shows.
        QWidget panel;
        auto* view = new XMouseEventTableView(&panel);
        view->setModel(m_proxy);
        view->resize(600, 200);
        view->setColumnWidth(1, 300);
        XTask* task = addTask("http://example.test/v", 0, 1);
        task->setTitle("A title");
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));

        // Measures with the font the model hands out for the title cell, because the link area has
        // to match the text as drawn in that font, not in the font of the widget.
        const QFontMetrics metrics(m_proxy->index(0, 1).data(Qt::FontRole).value<QFont>());
        const int w = metrics.horizontalAdvance(task->title());
        const int h = metrics.height();
        // The text is centred vertically in its row: with a row height of 30 and a text height of
        // 16, top lies (30 - 16) / 2 = 7 pixels below the top of the row.
        const int left = view->columnViewportPosition(1) + 20;
        const int top = view->rowViewportPosition(0) + (view->rowHeight(0) - h) / 2;
        const int x = dx == 10000 ? left + w : dx == 10001 ? left + w + 1 : left + dx;
        const int y = dy == 20000 ? top + h : dy == 20001 ? top + h + 1 : top + dy;
        QCOMPARE(view->linkTaskAt(QPoint(x, y)) == task, onLink);
        // Other columns are never links.
        QCOMPARE(view->linkTaskAt(QPoint(view->columnViewportPosition(0) + 2, y)), static_cast<XTask*>(nullptr));
    }

    // The type of the value picks the display: an integer asks for the bar, a string for the
    // label. In the text rows the percent column is a filler that the test does not read.
    void statusEditorShowsBarOrText_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<bool>("bar");
        QTest::addColumn<int>("percent");
        QTest::addColumn<QString>("text");
        QTest::newRow("progress") << QVariant(42) << true << 42 << QString();
        QTest::newRow("empty bar") << QVariant(0) << true << 0 << QString();
        QTest::newRow("unknown size: busy bar") << QVariant(-1) << true << -1 << QString();
        QTest::newRow("status text") << QVariant(QStringLiteral("Stopped")) << false << 0 << QStringLiteral("Stopped");
        QTest::newRow("empty text") << QVariant(QString()) << false << 0 << QString();
    }
    // The editor is shown first, since isVisible() on a child is true only when its parents are
    // visible too. Directly after setData() the label must still hold its initial text with the
    // bar hidden; only then does the test let the event loop run.
    void statusEditorShowsBarOrText()
    {
        QFETCH(QVariant, value);
        QFETCH(bool, bar);
        QFETCH(int, percent);
        QFETCH(QString, text);
        XStatusEditor editor;
        editor.show();
        auto* label = editor.findChild<QLabel*>("statusLabel");
        auto* progress = editor.findChild<QProgressBar*>("progressBar");
        editor.setData(value);
        // The change waits for the event loop, after the paint that set it.
        QCOMPARE(label->text(), QStringLiteral("Finished"));
        QVERIFY(!progress->isVisible());
        if (bar) {
            QTRY_VERIFY(progress->isVisible());
            QVERIFY(!label->isVisible());
            // A QProgressBar whose minimum and maximum are both 0 draws itself as busy, so -1 is
            // checked through the maximum. Its value has no meaning then and is not compared.
            QCOMPARE(progress->maximum(), percent < 0 ? 0 : 100);
            if (percent >= 0)
                QCOMPARE(progress->value(), percent);
        } else {
            // Waiting for the text matters for the empty string too: the label starts with
            // "Finished", so an empty label proves that the new value has arrived.
            QTRY_COMPARE(label->text(), text);
            QVERIFY(label->isVisible());
            QVERIFY(!progress->isVisible());
        }
    }

    // The red sheet is written straight to the label as a marker. If setSelected(false) applied
    // the style on every call, the marker would be overwritten; it survives because the selection
    // state has not changed.
    void statusEditorSelectedStyle()
    {
        XStatusEditor editor;
        auto* label = editor.findChild<QLabel*>("statusLabel");
        editor.setProperty("statusLabelStyle", "color: rgb(1, 2, 3);");
        editor.setProperty("statusLabelSelectedStyle", "color: rgb(250, 250, 250);");
        QCOMPARE(label->styleSheet(), QStringLiteral("color: rgb(250, 250, 250);"));   // selected at start
        editor.setSelected(false);
        QCOMPARE(label->styleSheet(), QStringLiteral("color: rgb(1, 2, 3);"));
        // The same state again does not set the sheet again...
        label->setStyleSheet("color: red;");
        editor.setSelected(false);
        QCOMPARE(label->styleSheet(), QStringLiteral("color: red;"));
        // ...unless the label has lost its sheet.
        label->setStyleSheet(QString());
        editor.setSelected(false);
        QCOMPARE(label->styleSheet(), QStringLiteral("color: rgb(1, 2, 3);"));
    }

    // The Status column drawn in a real table: a running task's cell is a
    // progress bar filled to its percentage, a stopped one its text.
    void statusCellsDrawn()
    {
        // Uses a plain QTableView, so that what is drawn in column 8 comes from the delegate and
        // its editors.
        QTableView view;
        auto* delegate = new XStatusDelegate(&view);
        view.setItemDelegateForColumn(8, delegate);
        view.setModel(m_proxy);
        XTask* running = addTask("run", 0, 0, true, XTask::STATUS_DOWNLOADING);
        running->setProgress(75);
        XTask* stopped = addTask("stop", 0, 0, true, XTask::STATUS_STOPPED);
        // Leaves the Status column as the only visible one; as the last section it stretches over
        // the view and gives the bar enough pixels to measure.
        for (int column = 0; column < 10; ++column)
            view.setColumnHidden(column, column != 8);
        view.horizontalHeader()->setStretchLastSection(true);
        view.resize(400, 120);
        for (int row = 0; row < m_proxy->rowCount(); ++row)
            view.openPersistentEditor(m_proxy->index(row, 8));
        QCOMPARE(delegate->editorCount(), 2);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));

        // The key is the address of the task as a 64-bit number. It stays the same when rows move,
        // which is what lets an editor keep to its task after the sort below.
        XStatusEditor* runEditor = delegate->editorFor(qint64(quintptr(running)));
        XStatusEditor* stopEditor = delegate->editorFor(qint64(quintptr(stopped)));
        QVERIFY(runEditor && stopEditor);
        QTRY_VERIFY(runEditor->findChild<QProgressBar*>()->isVisible());
        QCOMPARE(runEditor->findChild<QProgressBar*>()->value(), 75);
        QTRY_VERIFY(stopEditor->findChild<QLabel*>()->isVisible());
        QCOMPARE(stopEditor->findChild<QLabel*>()->text(), QStringLiteral("Stopped"));

        // Render the table and find the bar's chunk: the highlight colour
        // covers about three quarters of the bar and stops there.
        QImage image(view.size(), QImage::Format_ARGB32);
        // A new QImage has undefined pixels, so it is filled before rendering; leftovers could
        // otherwise pass for the chunk colour.
        image.fill(Qt::white);
        view.render(&image);
        QProgressBar* bar = runEditor->findChild<QProgressBar*>();
        const QRect barRect(bar->mapTo(&view, QPoint(0, 0)), bar->size());
        const QColor chunk = bar->palette().color(QPalette::Highlight);
        const int y = barRect.center().y();
        int first = -1, last = -1;
        // Scans the middle line of the bar and notes the first and last pixel within 40 of the
        // highlight colour in each channel. The tolerance allows for shading by the style.
        for (int x = barRect.left(); x <= barRect.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (qAbs(c.red() - chunk.red()) < 40 && qAbs(c.green() - chunk.green()) < 40
                && qAbs(c.blue() - chunk.blue()) < 40) {
                if (first < 0)
                    first = x;
                last = x;
            }
        }
        QVERIFY2(first >= 0, "no progress chunk drawn");
        // In a bar 400 pixels wide, a chunk that ends 300 pixels from the left gives 0.75. The
        // wide limits leave room for frames and margins of the style, yet an empty or a full bar
        // fails.
        const double filled = double(last - barRect.left()) / barRect.width();
        QVERIFY2(filled > 0.55 && filled < 0.9, qPrintable(QString::number(filled)));

        // Sorting moves rows but each row keeps its own editor.
        m_proxy->sort(8, Qt::DescendingOrder);
        // In descending order the stopped task (100) stands above the downloading one (2). The new
        // progress must still reach the editor of the running task, and the other editor must keep
        // its text.
        running->setProgress(10);
        view.viewport()->repaint();
        QTRY_COMPARE(runEditor->findChild<QProgressBar*>()->value(), 10);
        QCOMPARE(stopEditor->findChild<QLabel*>()->text(), QStringLiteral("Stopped"));
    }

    // A deleted editor leaves the map; a second editor for the same task
    // replaces the first, whose deletion then leaves the second in place.
    void statusEditorMap()
    {
        // createEditor() is called directly, without the view opening an editor, so the test alone
        // decides when each editor is deleted.
        QTableView view;
        auto* delegate = new XStatusDelegate(&view);
        view.setItemDelegateForColumn(8, delegate);
        view.setModel(m_proxy);
        XTask* task = addTask("a", 0, 0);
        const QModelIndex index = m_proxy->index(0, 8);
        const qint64 key = qint64(quintptr(task));
        QStyleOptionViewItem option;
        QWidget* first = delegate->createEditor(view.viewport(), option, index);
        QWidget* second = delegate->createEditor(view.viewport(), option, index);
        QCOMPARE(delegate->editorCount(), 1);
        QCOMPARE(delegate->editorFor(key), second);
        // The first editor is no longer the registered one, so its deletion must not remove the
        // entry by key alone; that would lose the second editor, which is still alive.
        delete first;
        QCOMPARE(delegate->editorFor(key), second);
        delete second;
        QCOMPARE(delegate->editorCount(), 0);
        QCOMPARE(delegate->sizeHint(option, index), QSize(60, 28));
    }

    // Both options share palette, font and rectangle, because b is copied from a, and differ in
    // state only. The stock delegate paints the expected image and XTableItemDelegate the tested
    // one.
    void plainDelegateDropsFocus()
    {
        // Paint into an image with a focused, inactive selected cell: the
        // result must equal the active cell without focus.
        QStandardItemModel plain(1, 1);
        plain.setData(plain.index(0, 0), "text");
        QTableView view;
        view.setModel(&plain);
        XTableItemDelegate delegate;
        QStyleOptionViewItem a;
        a.initFrom(&view);
        a.rect = QRect(0, 0, 120, 26);
        a.state = QStyle::State_Selected | QStyle::State_HasFocus | QStyle::State_Enabled;
        QStyleOptionViewItem b = a;
        b.state = QStyle::State_Selected | QStyle::State_Active | QStyle::State_Enabled;
        QImage ia(120, 26, QImage::Format_ARGB32), ib(120, 26, QImage::Format_ARGB32);
        ia.fill(Qt::white);
        ib.fill(Qt::white);
        {
            // The inner scope ends the painter before the image is compared; a QImage should not
            // be read while a painter is still active on it.
            QPainter p(&ia);
            delegate.paint(&p, a, plain.index(0, 0));
        }
        {
            QPainter p(&ib);
            QStyledItemDelegate().paint(&p, b, plain.index(0, 0));
        }
        QCOMPARE(ia, ib);
    }
};

// Creates the QApplication that the widgets need and runs the private slots. The moc include below
// is needed because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TstTaskTable)
#include "tst_tasktable.moc"
