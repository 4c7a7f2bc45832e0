// The task panel's operations on its selection, what it reports as
// possible, and the finish action once every task has ended.
#include "UiTestTasks.h"

#include "OxMessageBox.h"
#include "OxPower.h"
#include "PowerBackend.h"
#include "SharedHelpers.h"
#include "XDownConvertWidget.h"
#include "XFilterProxyModel.h"
#include "XPrefUiState.h"
#include "XPref_General.h"
#include "XTaskStore.h"
#include "XUrlCapture.h"

#include "EditionSwitch.h"
#include "OxMainWindow.h"

#include <QApplication>
#include <QAction>
#include <QDesktopServices>
#include <QDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QFile>
#include <QItemSelectionModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>

// Notes what perform() found on disk: the task list must already be saved.
class CheckingPowerBackend : public RecordingPowerBackend
{
public:
    // Samples the disk first and then delegates, so the base class still records the call and its
    // result is what the caller gets.
    bool perform(Action action) override
    {
        // The moment matters: a check made after the action has returned could not tell a list
        // saved beforehand from one saved too late.
        listSavedAtAction = QFile::exists(XTaskStore::configFilePath(QStringLiteral("download")));
        return RecordingPowerBackend::perform(action);
    }
    // Stays false until perform() runs, so it means something just for finish options that lead to
    // a power action.
    bool listSavedAtAction = false;
};

// Takes the addresses the panel asks the desktop to open.
class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    // Kept in order of arrival, so a test can read the latest with last() and detect an unwanted
    // extra one by the size.
    QList<QUrl> urls;
public slots:
    // Qt finds this slot by the name "open" passed to setUrlHandler(). Renaming it would still
    // compile, but the addresses would no longer arrive.
    void open(const QUrl& url) { urls << url; }
};

// The modal dialog that comes up next gets this done to it.
void whenModal(const std::function<void(QDialog*)>& fn)
{
    // The zero timer fires inside the dialog's own event loop, so whenModal() has to be called
    // before the call that opens the dialog; afterwards would be too late, as that call blocks. A
    // failed QVERIFY in here leaves just the lambda, not the test function.
    QTimer::singleShot(0, [fn]() {
        auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        QVERIFY(modal);
        fn(modal);
    });
}

// init() and cleanup() run around each data row, so answers, recorded messages and the power
// backend start afresh per row, while the URL handlers last for the whole suite. Message boxes are
// answered by a handler instead of being shown; tests set m_answer, act on the panel and compare
// m_asked with the expected texts.
class TstTaskOps : public QObject
{
    Q_OBJECT

    QMessageBox::StandardButton m_answer = QMessageBox::No;
    // Holds the text of notices as well as questions, so an empty list means that no message of
    // either kind came up.
    QStringList m_asked;
    // Registered with QDesktopServices by address, so it has to stay alive until cleanupTestCase()
    // has unset the handlers.
    UrlCatcher m_catcher;
    // Owned by the fixture: created in init(), deleted in cleanup() once PowerBackend has let go
    // of it.
    CheckingPowerBackend* m_power = nullptr;

    // Puts a task in a known state. Type 0 is a download and 1 a conversion; result 1 stands for
    // finished, 0 for unfinished and a negative value such as -1996 for failed. The default status
    // is stopped in each of these cases, so it is the result that tells them apart.
    static FakeTask* add(XDownConvertWidget& panel, const QString& url, int type, int result = 0,
                         XTask::TASK_STATUS status = XTask::STATUS_STOPPED)
    {
        // The static_cast is unchecked: it relies on the model creating FakeTask objects here.
        auto* task = static_cast<FakeTask*>(panel.proxyModel()->addTask(url, type));
        task->setResult(result);
        task->setVisible(true);
        task->setStatus(status);
        return task;
    }

    // Replaces the current selection with these tasks; an empty list leaves nothing selected.
    static void select(XDownConvertWidget& panel, const QList<XTask*>& tasks)
    {
        auto* table = panel.findChild<QTableView*>("taskTable");
        table->selectionModel()->clearSelection();
        // Each pass adds a row to the selection. A flag that clears first would leave just the
        // last task selected.
        for (XTask* task : tasks)
            table->selectionModel()->select(panel.proxyModel()->indexOf(task),
                                            QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }

    // The panel's questions end in six spaces and the comparisons are exact, so the padding is
    // added here once. Plain notices such as "The file does not exist." are compared without it.
    static QString asked(const char* text) { return QString::fromUtf8(text) + QStringLiteral("      "); }
    // The category list's "All" entry, with its count.
    static QString allCount(XDownConvertWidget& panel)
    {
        return panel.findChild<QListWidget*>(QStringLiteral("taskTypeList"))->item(XDownConvertWidget::AllRow)->text();
    }

private slots:
    void initTestCase()
    {
        // Without handlers, openUrl() would launch the desktop's own programs during the test.
        // Handlers are per scheme, so both kinds of address used here need one.
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &m_catcher, "open");
        QDesktopServices::setUrlHandler(QStringLiteral("http"), &m_catcher, "open");
    }

    void cleanupTestCase()
    {
        // Unset while m_catcher still exists, so that no handler is left pointing at a destroyed
        // object.
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
    }

    void init()
    {
        UiTest::resetTasks();
        // The default is to decline, so a test that expects something to be deleted, stopped or
        // restarted has to opt in with Yes.
        m_answer = QMessageBox::No;
        m_asked.clear();
        m_catcher.urls.clear();
        // Questions get the row's answer and other messages get Ok. The lambda captures this,
        // which is why cleanup() removes the handler again.
        OxMessageBox::setHandler([this](const OxMessageRecord& record) {
            m_asked << record.text;
            return record.kind == OxMessageRecord::Question ? m_answer : QMessageBox::Ok;
        });
        m_power = new CheckingPowerBackend;
        PowerBackend::setInstance(m_power);
        // The notice before a power action is the framework's to test.
        OxPowerState::setCountdownSeconds(0);
        // Brings the hold count to zero, since finishOption() compares the absolute count and a
        // leftover hold would distort it.
        while (OxPowerOptionWidget::ref_StopPowerSleep() > 0)
            OxPowerOptionWidget::releaseRef_StopPowerSleep();
    }

    void cleanup()
    {
        OxMessageBox::setHandler(nullptr);
        // Drained while the recording backend is still installed, so that leftover releases reach
        // it and not whatever setInstance(nullptr) puts in place.
        while (OxPowerOptionWidget::ref_StopPowerSleep() > 0)
            OxPowerOptionWidget::releaseRef_StopPowerSleep();
        // Detached before the delete; in the other order the instance would for a moment be a
        // dangling pointer.
        PowerBackend::setInstance(nullptr);
        delete m_power;
        m_power = nullptr;
    }

    // An empty question means that none may be asked. finishedStarts also serves as the expected
    // number of deletes, because a restart does both.
    void startAsksBeforeRunningFinishedTasks_data()
    {
        QTest::addColumn<int>("unfinished");
        QTest::addColumn<bool>("withFinished");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("question");
        QTest::addColumn<int>("finishedStarts");

        // The plural wording is expected when finished tasks are mixed with unfinished ones, the
        // singular when one finished task is picked alone.
        const QString plural = asked("Some tasks have been completed. Do you want to start again?");
        const QString single = asked("The task has been completed. Do you want to restart it?");
        QTest::newRow("two and a finished one, no") << 2 << true << int(QMessageBox::No) << plural << 0;
        QTest::newRow("two and a finished one, yes") << 2 << true << int(QMessageBox::Yes) << plural << 1;
        QTest::newRow("one finished, no") << 0 << true << int(QMessageBox::No) << single << 0;
        QTest::newRow("one finished, yes") << 0 << true << int(QMessageBox::Yes) << single << 1;
        // The answer is Yes on purpose: a question asked by mistake would still show up in
        // m_asked.
        QTest::newRow("none finished") << 2 << false << int(QMessageBox::Yes) << QString() << 0;
    }

    void startAsksBeforeRunningFinishedTasks()
    {
        QFETCH(int, unfinished);
        QFETCH(bool, withFinished);
        QFETCH(int, answer);
        QFETCH(QString, question);
        QFETCH(int, finishedStarts);
        m_answer = QMessageBox::StandardButton(answer);

        XDownConvertWidget panel;
        QList<XTask*> picked;
        QList<FakeTask*> open;
        for (int i = 0; i < unfinished; ++i) {
            // i % 2 alternates the types, so two unfinished tasks are one download and one
            // conversion.
            open << add(panel, QStringLiteral("http://a.test/%1").arg(i), i % 2);
            picked << open.last();
        }
        FakeTask* done = nullptr;
        if (withFinished) {
            done = add(panel, QStringLiteral("http://a.test/done"), 0, 1);
            // Puts the finished task between the others: with two picked, 1 % 3 = 1. With none
            // picked, 1 % 1 = 0, the one valid position in an empty list.
            picked.insert(1 % (picked.size() + 1), done);
        }
        select(panel, picked);
        panel.start();

        // Comparing the whole list also catches a question that is asked twice.
        QCOMPARE(m_asked, question.isEmpty() ? QStringList() : QStringList{question});
        for (FakeTask* task : open) {
            QCOMPARE(task->starts, 1);
            QCOMPARE(task->deletes, 0); // unfinished work resumes, whatever the answer
        }
        if (done) {
            QCOMPARE(done->starts, finishedStarts);
            QCOMPARE(done->deletes, finishedStarts); // a restart drops the old file
        }
    }

    void stopAndStopAllAsk_data()
    {
        QTest::addColumn<bool>("all");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("question");
        QTest::addColumn<bool>("stopped");
        const QString sel = asked("Are you sure you want to stop the selected task(s)?");
        const QString all = asked("Are you sure you want to stop all tasks?");
        QTest::newRow("selected, yes") << false << int(QMessageBox::Yes) << sel << true;
        QTest::newRow("selected, no") << false << int(QMessageBox::No) << sel << false;
        QTest::newRow("all, yes") << true << int(QMessageBox::Yes) << all << true;
        QTest::newRow("all, no") << true << int(QMessageBox::No) << all << false;
    }

    void stopAndStopAllAsk()
    {
        QFETCH(bool, all);
        QFETCH(int, answer);
        QFETCH(QString, question);
        QFETCH(bool, stopped);
        m_answer = QMessageBox::StandardButton(answer);

        XDownConvertWidget panel;
        FakeTask* task = add(panel, QStringLiteral("http://a.test/run"), 0);
        // The task has to be running first. One that was never started would still be
        // STATUS_STOPPED, and the "yes" rows would pass without anything having been stopped.
        XTaskContrl::instance()->startTask(task);
        QCOMPARE(task->status(), XTask::STATUS_DOWNLOADING);
        select(panel, {task});
        QVERIFY(panel.canStopSelected());
        QVERIFY(panel.canStopAll());

        // The one task is both the selection and the whole list, so the two paths differ in their
        // question and not in their effect.
        if (all)
            panel.stopAll();
        else
            panel.stop();
        QCOMPARE(m_asked, QStringList{question});
        // Compared as a bool, so the "no" rows require that the task has not ended up stopped.
        QCOMPARE(task->status() == XTask::STATUS_STOPPED, stopped);
    }

    void deleteKeyAsksForTheSelection()
    {
        XDownConvertWidget panel;
        XTask* a = add(panel, QStringLiteral("http://a.test/a"), 0);
        XTask* b = add(panel, QStringLiteral("http://a.test/b"), 0);
        XTask* c = add(panel, QStringLiteral("http://a.test/c"), 1);
        const QString question = asked("Are you sure you want to delete the selected task(s)?");

        // With nothing selected, the Delete key must not even ask.
        select(panel, {});
        QTest::keyClick(&panel, Qt::Key_Delete);
        QVERIFY(m_asked.isEmpty());

        // Picks one download and one conversion and leaves b out, so the last checks can tell that
        // the right task survived.
        select(panel, {a, c});
        m_answer = QMessageBox::No;
        QTest::keyClick(&panel, Qt::Key_Delete);
        QCOMPARE(m_asked, QStringList{question});
        QCOMPARE(panel.proxyModel()->rowCount(), 3);

        m_answer = QMessageBox::Yes;
        QTest::keyClick(&panel, Qt::Key_Delete);
        // m_asked accumulates within a test: one entry from the declined attempt and one from the
        // accepted one.
        QCOMPARE(m_asked.size(), 2);
        QCOMPARE(panel.proxyModel()->rowCount(), 1);
        QCOMPARE(panel.proxyModel()->taskAt(0), b);
        // The category list counts again once the removal is done.
        QVERIFY(allCount(panel).endsWith(QStringLiteral("(1)")));
    }

    void deleteOfALinkedPairSurvivesTheCascade()
    {
        // A download and the conversion that waits for it, both selected:
        // removing one may take the other with it.
        XDownConvertWidget panel;
        XTask* download = add(panel, QStringLiteral("http://a.test/d"), 0);
        XTask* conversion = add(panel, QStringLiteral("/tmp/d.flv"), 1);
        // Linked in both directions, so whichever task is removed first can lead to the other. The
        // deletion must then cope with a selected task that has already gone.
        conversion->setAssociateId(download->id());
        download->setAssociateId(conversion->id());
        select(panel, {download, conversion});
        m_answer = QMessageBox::Yes;
        panel.delSelectedTask();
        QCOMPARE(panel.proxyModel()->rowCount(), 0);
    }

    void removeFinishedKeepsFailedAndStopped()
    {
        XDownConvertWidget panel;
        add(panel, QStringLiteral("http://a.test/done"), 0, 1);
        add(panel, QStringLiteral("/tmp/converted.flv"), 1, 1);
        // Neither a negative result nor 0 counts as completed, so of the four tasks just the two
        // with result 1 may go: 4 - 2 = 2 rows remain.
        XTask* failed = add(panel, QStringLiteral("http://a.test/failed"), 0, -1996);
        XTask* stopped = add(panel, QStringLiteral("http://a.test/stopped"), 1, 0);
        QVERIFY(panel.canClearFinished());

        m_answer = QMessageBox::No;
        panel.removeFinished();
        QCOMPARE(m_asked, QStringList{asked("Are you sure you want to clear all the completed tasks?")});
        QCOMPARE(panel.proxyModel()->rowCount(), 4);

        m_answer = QMessageBox::Yes;
        panel.removeFinished();
        QCOMPARE(panel.proxyModel()->rowCount(), 2);
        QVERIFY(allCount(panel).endsWith(QStringLiteral("(2)")));
        QVERIFY(panel.proxyModel()->indexOf(failed).isValid());
        QVERIFY(panel.proxyModel()->indexOf(stopped).isValid());
        // The rows that are left offer nothing to clear, so the query has to turn false again.
        QVERIFY(!panel.canClearFinished());
    }

    void queriesFollowStatusAndSelection()
    {
        XDownConvertWidget panel;
        QVERIFY(!panel.hasTasks());
        QVERIFY(!panel.canStartAll());
        QVERIFY(!panel.canStopAll());
        QCOMPARE(panel.selectedCount(), 0);
        // True for an empty selection: no selected task contradicts it. Callers that need a task
        // have to check selectedCount() as well.
        QVERIFY(panel.allSelectedStoppedOrFailed());

        XTask* done = add(panel, QStringLiteral("http://a.test/done"), 0, 1);
        QVERIFY(panel.hasTasks());
        QVERIFY(!panel.canStartAll()); // finished work is not started by start-all
        select(panel, {done});
        QVERIFY(panel.canStartSelected()); // but may be restarted on its own
        QVERIFY(panel.canPlaySelected());
        QVERIFY(panel.canShowPropertySelected());
        QVERIFY(panel.singleSelectedEnded());
        // The task's status is STATUS_STOPPED, the default of add(), but its result of 1 makes it
        // finished, and finished is not the same as stopped here.
        QVERIFY(!panel.allSelectedStoppedOrFailed());
        QVERIFY(panel.selectedCount() > 0);

        XTask* converting = add(panel, QStringLiteral("/tmp/c.flv"), 1, 0, XTask::STATUS_CONVERTING);
        XTask* failed = add(panel, QStringLiteral("http://a.test/failed"), 0, -1996);
        QVERIFY(panel.canStartAll());
        QVERIFY(panel.canPauseAll());
        // A mixed selection: one converting task is enough to allow pause and stop, and also
        // enough to make allSelectedStoppedOrFailed() false.
        select(panel, {converting, failed});
        QVERIFY(panel.canPauseSelected());
        QVERIFY(panel.canStopSelected());
        QVERIFY(!panel.canPlaySelected());
        // False because two tasks are selected.
        QVERIFY(!panel.singleSelectedEnded());
        QVERIFY(!panel.allSelectedStoppedOrFailed());
        QCOMPARE(panel.selectedConvertTaskCount(), 1);
        QCOMPARE(panel.selectedTasks(), (QList<XTask*>{converting, failed}));

        select(panel, {failed});
        QVERIFY(panel.allSelectedStoppedOrFailed());
        QVERIFY(!panel.canPauseSelected());
        QVERIFY(!panel.canStopSelected());

        panel.selectAll();
        QCOMPARE(panel.selectedTasks().size(), 3);
    }

    void selectionFoldersAndProfiles()
    {
        QTemporaryDir folder;
        // A known path that differs from "/tmp/old", so the last comparison shows that the
        // temporary path was really replaced.
        XPref_General::instance()->setTempPath(folder.path() + QStringLiteral("/temp"));
        XDownConvertWidget panel;
        XTask* download = add(panel, QStringLiteral("http://a.test/d"), 0);
        XTask* conversion = add(panel, QStringLiteral("/tmp/c.flv"), 1);
        download->setProfileId(QStringLiteral("p-old"));
        download->setTempSavePath(QStringLiteral("/tmp/old"));
        conversion->setProfileId(QStringLiteral("p-conv"));
        select(panel, {download, conversion});

        panel.setSelectedSavePath(folder.path());
        QCOMPARE(panel.selectedSavePaths(), (QStringList{folder.path(), folder.path()}));

        // An empty id resets the download's profile and temporary path, while the conversion keeps
        // "p-conv".
        panel.setSelectedProfileId(QString());
        QCOMPARE(panel.selectedProfileIds(), (QStringList{QString(), QStringLiteral("p-conv")}));
        QCOMPARE(download->tempSavePath(), QString());

        // A real id reaches both tasks, and the download's temporary path now follows the general
        // preference.
        panel.setSelectedProfileId(QStringLiteral("p-new"));
        QCOMPARE(panel.selectedProfileIds(), (QStringList{QStringLiteral("p-new"), QStringLiteral("p-new")}));
        QCOMPARE(download->tempSavePath(), XPref_General::instance()->tempPath());
    }

    void playFileOpensOnlyAnExistingOutput()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("clip.mp4"));
        XDownConvertWidget panel;
        XTask* done = add(panel, QStringLiteral("http://a.test/done"), 0, 1);
        done->setFileName(path);
        select(panel, {done});

        // Played before the file exists: the user gets a notice and nothing is opened.
        panel.playFile();
        QCOMPARE(m_asked, QStringList{QStringLiteral("The file does not exist.")});
        QVERIFY(m_catcher.urls.isEmpty());

        // An empty file will do, since what counts is that it exists and not that it can be
        // played.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        panel.playFile();
        QCOMPARE(m_catcher.urls, QList<QUrl>{QUrl::fromLocalFile(path)});

        // An unfinished task plays nothing and says nothing.
        XTask* running = add(panel, QStringLiteral("http://a.test/run"), 0);
        // Points at the file that exists by now, so it is the unfinished state that prevents
        // playing and not a missing output.
        running->setFileName(path);
        select(panel, {running});
        panel.playFile();
        // Both counts still include the earlier steps, one address and one notice; unchanged
        // numbers mean this call did nothing.
        QCOMPARE(m_catcher.urls.size(), 1);
        QCOMPARE(m_asked.size(), 1);
    }

    void openUrlOfAConversionPrefersItsDownload()
    {
        XDownConvertWidget panel;
        XTask* download = add(panel, QStringLiteral("http://a.test/page"), 0);
        XTask* conversion = add(panel, QStringLiteral("/tmp/source.flv"), 1);
        conversion->setAssociateId(download->id());

        // A null task is accepted and opens nothing.
        panel.openUrl(nullptr);
        QVERIFY(m_catcher.urls.isEmpty());
        panel.openUrl(conversion);
        QCOMPARE(m_catcher.urls.last(), QUrl(QStringLiteral("http://a.test/page")));

        // The link is cleared before the download is removed, because removing one of a linked
        // pair may take the other along, and the conversion is still needed below.
        conversion->setAssociateId(QString());
        panel.proxyModel()->removeTask(download);
        panel.openUrl(conversion);
        // With no download to lead to, the conversion's own source is opened, as a local file URL.
        QCOMPARE(m_catcher.urls.last(), QUrl::fromLocalFile(QStringLiteral("/tmp/source.flv")));
    }

    void renameSetsTheTitleOfTheOnlySelectedTask_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("title");
        QTest::newRow("accepted") << "holiday" << true << "holiday";
        QTest::newRow("cancelled") << "holiday" << false << "before";
        // The dialog is accepted here, yet a name of nothing but spaces leaves the old title in
        // place.
        QTest::newRow("blank") << "   " << true << "before";
    }

    void renameSetsTheTitleOfTheOnlySelectedTask()
    {
        QFETCH(QString, typed);
        QFETCH(bool, accepted);
        QFETCH(QString, title);
        XDownConvertWidget panel;
        XTask* task = add(panel, QStringLiteral("http://a.test/a"), 0);
        task->setTitle(QStringLiteral("before"));
        select(panel, {task});
        // Set up before rename(), which does not return until the dialog has been closed.
        whenModal([typed, accepted](QDialog* dialog) {
            auto* edit = dialog->findChild<QLineEdit*>("nameLineEdit");
            QVERIFY(edit);
            edit->setText(typed);
            accepted ? dialog->accept() : dialog->reject();
        });
        panel.rename();
        QCOMPARE(task->title(), title);
    }

    void propertiesOfAnUnreadableFileAlertAndLeaveNoDialog()
    {
        XDownConvertWidget panel;
        XTask* done = add(panel, QStringLiteral("http://a.test/done"), 0, 1);
        done->setFileName(QStringLiteral("/nonexistent/clip.mp4"));
        select(panel, {done});
        panel.showProperty();
        QCOMPARE(m_asked.size(), 1);
        // Retried while events are processed, because a dialog may be deleted from the event loop
        // after showProperty() has returned.
        QTRY_VERIFY(!panel.findChild<QDialog*>("mediaInfo"));
    }

    void propertiesShowARealClip()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("clip.mp4"));
        QProcess ffmpeg;
        // Makes a one-second test clip of ten frames, so the ffmpeg program has to be on the path.
        // If it cannot be started, the wait below returns false and the test fails there.
        ffmpeg.start(QStringLiteral("ffmpeg"), {"-v", "error", "-f", "lavfi", "-i", "testsrc=size=160x120:rate=10",
                                                "-t", "1", "-pix_fmt", "yuv420p", path});
        QVERIFY(ffmpeg.waitForFinished(30000));
        QCOMPARE(ffmpeg.exitCode(), 0);

        XDownConvertWidget panel;
        XTask* done = add(panel, QStringLiteral("http://a.test/done"), 0, 1);
        done->setFileName(path);
        select(panel, {done});
        // Set from inside the dialog's event loop. It stays false if no dialog came up or if it
        // was a different one.
        bool seen = false;
        whenModal([&seen](QDialog* dialog) {
            seen = dialog->objectName() == QLatin1String("mediaInfo");
            dialog->accept();
        });
        panel.showProperty();
        QVERIFY(seen);
        QVERIFY(m_asked.isEmpty());
        QTRY_VERIFY(!panel.findChild<QDialog*>("mediaInfo"));
    }

    void finishOption_data()
    {
        // Lists the complete expected sequence: "inhibit" comes from the hold the test takes,
        // "release" from the panel's reaction, and a third entry is the power action. The hold has
        // to be released before the action.
        QTest::addColumn<QString>("option");
        QTest::addColumn<QStringList>("calls");
        QTest::newRow("nothing") << "actionFinishNone" << QStringList{"inhibit", "release"};
        // Like an unknown name, "null" must lead to no action.
        QTest::newRow("reset") << "null" << QStringList{"inhibit", "release"};
        QTest::newRow("unknown") << "actionFinishSomething" << QStringList{"inhibit", "release"};
        QTest::newRow("shut down") << "actionFinishShutdown" << QStringList{"inhibit", "release", "poweroff"};
        QTest::newRow("hibernate") << "actionFinishSleep" << QStringList{"inhibit", "release", "hibernate"};
        QTest::newRow("stand by") << "actionFinishStandby" << QStringList{"inhibit", "release", "suspend"};
    }

    void finishOption()
    {
        QFETCH(QString, option);
        QFETCH(QStringList, calls);
        XDownConvertWidget panel;
        add(panel, QStringLiteral("http://a.test/done"), 0, 1);
        setTaskFinishOption(option);
        // Takes the hold that the finish handling is expected to give back; without it there would
        // be nothing to release.
        OxPowerOptionWidget::addRef_StopPowerSleep(true);

        emit XTaskContrl::instance()->tasksFinished();
        QCOMPARE(m_power->calls, calls);
        QCOMPARE(OxPowerOptionWidget::ref_StopPowerSleep(), 0);
        // More than two calls means that perform() ran; in the shorter rows the flag was never
        // set.
        if (calls.size() > 2)
            QVERIFY(m_power->listSavedAtAction);
    }

    void finishQuitSavesTheListFirst()
    {
        XDownConvertWidget panel;
        add(panel, QStringLiteral("http://a.test/done"), 0, 1);
        setTaskFinishOption(QStringLiteral("actionFinishQuit"));
        const QString list = XTaskStore::configFilePath(QStringLiteral("download"));
        // Makes sure that no list is left from before; otherwise the check after the signal would
        // pass without a save.
        QVERIFY(!QFile::exists(list));

        emit XTaskContrl::instance()->tasksFinished();
        QVERIFY(QFile::exists(list));
        // The quit is queued; this suite goes on.
        QCoreApplication::removePostedEvents(QCoreApplication::instance(), QEvent::MetaCall);
    }

    void terminatedOnlyReleasesTheHold()
    {
        XDownConvertWidget panel;
        setTaskFinishOption(QStringLiteral("actionFinishShutdown"));
        OxPowerOptionWidget::addRef_StopPowerSleep(true);
        // The same option and hold as in the "shut down" row of finishOption(), but this signal
        // must not add "poweroff".
        emit XTaskContrl::instance()->tasksTerminated();
        QCOMPARE(m_power->calls, (QStringList{"inhibit", "release"}));
    }

    void missingSiteLoginOffersTheLoginTab_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<int>("triggers");
        QTest::newRow("yes") << int(QMessageBox::Yes) << 1;
        QTest::newRow("no") << int(QMessageBox::No) << 0;
    }

    void missingSiteLoginOffersTheLoginTab()
    {
        QFETCH(int, answer);
        QFETCH(int, triggers);
        m_answer = QMessageBox::StandardButton(answer);
        switchEdition(QStringLiteral("clipfetch_nico"));
        // Starts on tab 0, so that finding 3 at the end shows the panel chose the login tab, and
        // finding 0 after "no" shows it left the setting alone.
        setSettingTabIndex(0);
        OxWidgetFrame frame;
        auto* settings = new QAction(&frame);
        // The action is a child of the frame under this name, which lets the panel reach the
        // settings without a real main window.
        settings->setObjectName(QStringLiteral("actionSetting"));
        int triggered = 0;
        connect(settings, &QAction::triggered, [&triggered] { ++triggered; });
        // No account is set: the panel's login ends at once with its state.
        new XDownConvertWidget(&frame);
        QCOMPARE(XUrlCapture::instance()->loginState(), -1995);
        QVERIFY(m_asked.isEmpty()); // told from the event loop, not from inside the capture
        // Runs the event loop until the question arrives; the check just before has to come first,
        // as it shows that nothing was asked synchronously.
        QTRY_VERIFY(!m_asked.isEmpty());
        QCOMPARE(m_asked.size(), 1);
        QCOMPARE(m_asked.first(),
                 QStringLiteral("The website login information must be set in order to process the downloading "
                                "tasks.\r\nDo you want to set it now?      "));
        QCOMPARE(triggered, triggers);
        // Yes gives one trigger and tab 3; No gives no trigger and leaves tab 0.
        QCOMPARE(settingTabIndex(), triggers ? 3 : 0);
        switchEdition(QStringLiteral("clipfetch"));
    }
};

// Supplies main() with an application object, which the widgets need. The .moc include after it is
// required because classes with Q_OBJECT are defined in this .cpp file.
QTEST_MAIN(TstTaskOps)
#include "tst_taskops.moc"
