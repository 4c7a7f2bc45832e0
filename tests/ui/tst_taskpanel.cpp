// The task panel: its category list, the two views, and the automatic
// start of the unfinished tasks restored from the task files.
#include "UiTestTasks.h"

#include "OxPref.h"
#include "XDownConvertWidget.h"
#include "XFilterProxyModel.h"
#include "XPref_General.h"
#include "XStatusEditor.h"
#include "XTaskModel.h"

#include "../capture/EditionSwitch.h"

#include <QHeaderView>
#include <QListWidget>
#include <QTableView>
#include <QtTest>

class TstTaskPanel : public QObject
{
    Q_OBJECT

    static QStringList labels(XDownConvertWidget& panel)
    {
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
        for (const auto& spec : typeAndResult) {
            XTask* task = XTaskStore::instance()->createTask(QStringLiteral("http://www.youtube.com/watch?v=%1")
                                                                 .arg(qrand()),
                                                             spec.first);
            task->setResult(spec.second);
            task->setVisible(true);
        }
        XTaskStore::instance()->saveAll();
        XTaskStore::resetForTesting();
        XTaskContrl::instance()->resetForTesting();
    }

    static int startsOf()
    {
        int starts = 0;
        for (int row = 0; row < XTaskStore::instance()->count(); ++row)
            starts += static_cast<FakeTask*>(XTaskStore::instance()->taskAt(row))->starts;
        return starts;
    }

private slots:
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
        QCOMPARE(list->currentRow(), 0);
        QVERIFY(panel.findChild<QTableView*>("taskTable"));
    }

    void countsFollowTasks()
    {
        storeTasks({{0, 0}, {0, 1}, {1, 1}, {1, 0}});
        XDownConvertWidget panel;
        QCOMPARE(labels(panel), (QStringList{"Browser", "All(4)", "Downloading(1)", "Downloaded(1)",
                                             "Converting(1)", "Finished(1)"}));
        // A download that finishes moves between the counts.
        XTask* running = nullptr;
        for (int row = 0; row < XTaskStore::instance()->count(); ++row) {
            XTask* t = XTaskStore::instance()->taskAt(row);
            if (t->taskType() == 0 && t->result() == 0)
                running = t;
        }
        QVERIFY(running);
        running->setResult(1);
        running->setStatus(XTask::STATUS_DOWNLOADING);
        running->setStatus(XTask::STATUS_STOPPED);
        QCOMPARE(labels(panel).mid(2, 2), (QStringList{"Downloading(0)", "Downloaded(2)"}));
    }

    void downloadOnlyEdition()
    {
        switchEdition(QStringLiteral("online_download"));
        QVERIFY(EditionFlags::downloadOnly());
        XDownConvertWidget panel;
        QCOMPARE(labels(panel).size(), 4);
        panel.setListView(true);
        QVERIFY(panel.findChild<QTableView*>("taskTable")->isColumnHidden(2));
        OxConfig::reload();
        EditionFlags::reload();
    }

    void autoStart_data()
    {
        QTest::addColumn<bool>("setting");
        QTest::addColumn<bool>("unfinished");
        QTest::addColumn<bool>("starts");
        QTest::newRow("on, unfinished tasks") << true << true << true;
        QTest::newRow("off, unfinished tasks") << false << true << false;
        QTest::newRow("on, only finished tasks") << true << false << false;
    }
    void autoStart()
    {
        QFETCH(bool, setting);
        QFETCH(bool, unfinished);
        QFETCH(bool, starts);
        if (unfinished)
            storeTasks({{0, 0}, {1, -994}, {0, 1}});
        else
            storeTasks({{0, 1}, {1, 1}});
        XPref_General::instance()->setAutoTask(setting);
        XDownConvertWidget panel;
        QCOMPARE(startsOf(), 0);   // nothing starts while the window is being built
        if (starts) {
            QTRY_COMPARE_WITH_TIMEOUT(startsOf(), 2, 5000);
        } else {
            QTest::qWait(XDownConvertWidget::AutoStartDelayMs + 500);
            QCOMPARE(startsOf(), 0);
        }
    }

    void switchViews()
    {
        storeTasks({{0, 0}, {0, 1}});
        OxPref::instance()->setValue("TaskViewType", 0);
        XDownConvertWidget panel;
        auto* table = panel.findChild<QTableView*>("taskTable");
        QVERIFY(!panel.isListView());
        QVERIFY(table->horizontalHeader()->isHidden());
        QVERIFY(!table->isColumnHidden(9));
        QVERIFY(table->isColumnHidden(1));

        panel.setListView(true);
        QCOMPARE(OxPref::instance()->value("TaskViewType").toInt(), 1);
        QVERIFY(!table->horizontalHeader()->isHidden());
        for (int column : {0, 1, 2, 3, 4, 8})
            QVERIFY2(!table->isColumnHidden(column), qPrintable(QString::number(column)));
        for (int column : {5, 6, 7, 9})
            QVERIFY2(table->isColumnHidden(column), qPrintable(QString::number(column)));
        QCOMPARE(table->rowHeight(0), 26);
        QCOMPARE(table->findChildren<XStatusEditor*>().size(), 2);

        // The current view again: nothing is written or rebuilt.
        const QList<XStatusEditor*> editors = table->findChildren<XStatusEditor*>();
        OxPref::instance()->setValue("TaskViewType", QStringLiteral("1"));
        panel.setListView(true);
        QCOMPARE(OxPref::instance()->value("TaskViewType").toString(), QStringLiteral("1"));
        QCOMPARE(table->findChildren<XStatusEditor*>(), editors);
    }

    void categorySelection()
    {
        storeTasks({{0, 0}, {0, 1}});
        XDownConvertWidget panel;
        panel.setListView(true);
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
        table->selectAll();
        list->setCurrentRow(XDownConvertWidget::DownloadedRow);
        QCOMPARE(panel.proxyModel()->filterType(), 8);
        QCOMPARE(panel.proxyModel()->rowCount(), 1);
        QVERIFY(!table->selectionModel()->hasSelection());

        // The browser row leaves the selection alone.
        table->selectAll();
        list->setCurrentRow(XDownConvertWidget::BrowserRow);
        QVERIFY(table->selectionModel()->hasSelection());
        QVERIFY(browser->isVisible());
    }

    void hiddenCaptureView()
    {
        XDownConvertWidget panel;
        QWidget* view = panel.findChild<QWidget*>("webView");
        QVERIFY(view);
        QCOMPARE(view->maximumHeight(), 0);
        QCOMPARE(view->maximumWidth(), 1);
    }
};

QTEST_MAIN(TstTaskPanel)
#include "tst_taskpanel.moc"
