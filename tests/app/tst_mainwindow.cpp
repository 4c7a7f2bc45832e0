// The main window inside the program's application object: messages from
// a second start, the exit question, start-up choices.
#include "MainWindow.h"
#include "OxApplication.h"
#include "OxMessageBox.h"
#include "OxPref.h"
#include "OxSingleInstance.h"
#include "OxSingletons.h"
#include "TestEnv.h"
#include "XPref_General.h"
#include "XPref_Task.h"
#include "XTaskContrl.h"
#include "XTaskModel.h"
#include "XTaskStore.h"
#include "EditionSwitch.h"
#include "XFeedDialog.h"
#include "XJsTasksManager.h"
#include "XPrefUiState.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <memory>

namespace {
// Closes the modal dialog that opens next, noting the texts of its fields.
struct ModalCloser
{
    // Texts of the modal's line edits, in the order findChildren returns them. They stay empty if
    // no dialog came up.
    QStringList fieldTexts;
    bool seen = false;
    // Call this before the step that opens the dialog: a modal dialog runs its own event loop
    // inside that call, and the timer set here fires in that loop. The closer must outlive the
    // wait, because the timer's lambda holds this.
    void arm()
    {
        QTimer::singleShot(0, [this] { closeNow(); });
    }
    void closeNow()
    {
        // Null while no modal dialog is up. The timer can fire too early, for instance when events
        // are processed before the dialog opens, so the check repeats after 20 ms until one
        // appears.
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal) {
            QTimer::singleShot(20, [this] { closeNow(); });
            return;
        }
        seen = true;
        // The texts are taken before close(), since the blocked caller goes on once the dialog
        // ends and may destroy it.
        for (QLineEdit* edit : modal->findChildren<QLineEdit*>())
            fieldTexts << edit->text();
        modal->close();
    }
};
}

// All tests share one OxApplication, built in main, and its singletons; each test that needs a
// window builds its own on the stack. Preferences, the edition and the tray override therefore
// carry over from test to test unless init or the test itself puts them back.
class TestMainWindow : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test runs this before each test function and again before each data row, so a row doesn't
    // see boxes or handlers left by the row before it.
    void init()
    {
        TestEnv::resetFramework();
        OxMessageBox::clearShown();
        OxMessageBox::setHandler(nullptr);
        // The auto-hide tests leave this switched on and rely on the next init to turn it off.
        // With it on, a shown window could vanish in the middle of an unrelated test.
        XPref_General::instance()->setAutoHide(false);
    }
    // Also runs after a failed check has left a test early. That matters for handlers that capture
    // a test's locals by reference, as the exit question's does.
    void cleanup() { OxMessageBox::setHandler(nullptr); }

    void messageFromASecondStart_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("address");
        QTest::newRow("address after the marker") << QStringLiteral("clipfetch -show -url,http://127.0.0.1/v?a=1")
                                                  << QStringLiteral("http://127.0.0.1/v?a=1");
        // The cut is made at the first "-url,", so the second one stays in the address as plain
        // text.
        QTest::newRow("first marker counts") << QStringLiteral("x -url,-url,http://h/")
                                             << QStringLiteral("-url,http://h/");
        QTest::newRow("empty address") << QStringLiteral("x -url,") << QString();
        // A marker at position 0 is not taken; in the rows that do open a dialog, the marker has
        // text and a space before it.
        QTest::newRow("marker at the start") << QStringLiteral("-url,http://127.0.0.1/v") << QStringLiteral("<none>");
        QTest::newRow("no marker") << QStringLiteral("clipfetch -show") << QStringLiteral("<none>");
        QTest::newRow("other case") << QStringLiteral("x -URL,http://h/") << QStringLiteral("<none>");
    }
    void messageFromASecondStart()
    {
        QFETCH(QString, message);
        QFETCH(QString, address);
        MainWindow window;
        window.show(true);
        QSignalSpy opened(&window, &MainWindow::createDialogRequested);
        ModalCloser closer;
        // Armed only where a dialog is due, since a closer with nothing to close would go on
        // polling.
        if (address != QLatin1String("<none>"))
            closer.arm();
        // Returns only after the dialog has closed, which is why the spy and the closer can be
        // checked straight afterwards without running the event loop.
        window.on_messageRecv(message);
        if (address == QLatin1String("<none>")) {
            QCOMPARE(opened.count(), 0);
            return;
        }
        QCOMPARE(opened.count(), 1);
        QCOMPARE(opened.first().first().toString(), address);
        QVERIFY(closer.seen);
        // For the empty address only the opening counts. Otherwise one of the dialog's fields must
        // hold the address, and a failure prints the texts that were found.
        QVERIFY2(address.isEmpty() || closer.fieldTexts.contains(address), qPrintable(closer.fieldTexts.join(QLatin1Char('|'))));
    }

    void messageBringsTheWindowBack_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<bool>("hidden");
        QTest::addColumn<bool>("fullScreen");
        QTest::addColumn<bool>("visibleAfter");
        QTest::newRow("minimized") << int(Qt::WindowMinimized) << false << false << true;
        // Both flags are set at once: the minimized one must be gone afterwards, while the window
        // that was maximized underneath is expected to report full screen.
        QTest::newRow("minimized from maximized") << int(Qt::WindowMinimized | Qt::WindowMaximized) << false << true << true;
        // A second start always brings the window back.
        QTest::newRow("hidden to the tray") << int(Qt::WindowNoState) << true << false << true;
    }
    void messageBringsTheWindowBack()
    {
        QFETCH(int, state);
        QFETCH(bool, hidden);
        QFETCH(bool, fullScreen);
        QFETCH(bool, visibleAfter);
        MainWindow window;
        window.show(true);
        QWidget* frame = window.widgetFrame();
        // The first size has settled (the tool bar's width rule) first.
        QTest::qWait(50);
        // The state is set directly on the frame, after show, so the message meets a window that
        // is already minimized or hidden.
        frame->setWindowState(Qt::WindowStates(state));
        if (hidden)
            frame->hide();
        ModalCloser closer;
        closer.arm();
        window.on_messageRecv(QStringLiteral("clipfetch -url,http://127.0.0.1/v"));
        // The New Download dialog opens in every case.
        QVERIFY(closer.seen);
        QVERIFY(!frame->isMinimized());
        QCOMPARE(frame->isFullScreen(), fullScreen);
        QCOMPARE(frame->isVisible(), visibleAfter);
    }

    void messageTravelsFromAnotherStart()
    {
        OxApplication* app = OxApplication::instance();
        // This process must be the first copy. If another one held the name, the message sent
        // below would go there instead.
        QVERIFY(!app->isRunning());
        MainWindow window;
        window.show(true);
        app->setActivationWindow(window.widgetFrame(), true);
        QSignalSpy opened(&window, &MainWindow::createDialogRequested);
        ModalCloser closer;
        closer.arm();
        const QString name = OxPref::instance()->product_key();
        bool sent = false;
        // Sending waits for the receiver, so it runs in its own thread while this one keeps its
        // event loop turning to take the message. The lambda uses name and sent by reference, so
        // both must outlive the thread.
        std::unique_ptr<QThread> sender(QThread::create([&] {
            OxSingleInstance other(name);
            sent = other.sendMessage(OxApplication::startMessage({QStringLiteral("clipfetch"), QStringLiteral("http://127.0.0.1/w")}));
        }));
        sender->start();
        // This wait turns the event loop in which the message arrives and the dialog opens and is
        // closed.
        QTRY_COMPARE(opened.count(), 1);
        // The thread has to be finished before sent is read, as it is a plain bool written over
        // there.
        QVERIFY(sender->wait(5000));
        QVERIFY(sent);
        QCOMPARE(opened.first().first().toString(), QStringLiteral("http://127.0.0.1/w"));
        // The application outlives this test's window, so its pointer to the frame is withdrawn
        // before the window is destroyed.
        app->setActivationWindow(nullptr, false);
    }

    void aboutBoxBlocksTheTrayMenu()
    {
        MainWindow window;
        window.show(true);
        QMenu* menu = window.trayIcon()->contextMenu();
        QVERIFY(menu);
        bool blockedWhileOpen = false;
        ModalCloser closer;
        // Runs inside the about box's own event loop. The tray menu is looked at first and the box
        // closed afterwards, since closing it gives the menu back.
        QTimer::singleShot(0, [&] {
            blockedWhileOpen = window.trayIcon()->contextMenu() == nullptr;
            closer.closeNow();
        });
        window.on_helpAbout();
        QVERIFY(closer.seen);
        QVERIFY(blockedWhileOpen);
        // The same menu object must return, not a newly built one.
        QCOMPARE(window.trayIcon()->contextMenu(), menu);
    }

    // The walk goes up to the last object that has no parent: leaf leads through middle to root,
    // and root gives itself. A null start gives null, and a MainWindow ends at its frame.
    void topLevelParentFollowsParents()
    {
        QCOMPARE(MainWindow::topLevelParent(nullptr), static_cast<QObject*>(nullptr));
        QObject root;
        auto* middle = new QObject(&root);
        auto* leaf = new QObject(middle);
        QCOMPARE(MainWindow::topLevelParent(leaf), &root);
        QCOMPARE(MainWindow::topLevelParent(&root), &root);
        MainWindow window;
        QCOMPARE(MainWindow::topLevelParent(&window), static_cast<QObject*>(window.widgetFrame()));
    }

    void exitWithoutRunningTasksAsksNothing()
    {
        MainWindow window;
        window.show(true);
        QVERIFY(window.confirmExit());
        QVERIFY(OxMessageBox::shown().isEmpty());
    }

    void exitWithAPausedTaskAsks()
    {
        MainWindow window;
        window.show(true);
        XTaskModel model;
        // The controller is a singleton and the model a local, so the model is taken back at the
        // end of the test before it goes out of scope.
        XTaskContrl::instance()->setModel(&model);
        XTask* task = model.addTask(QStringLiteral("http://127.0.0.1:9/v"), 0);
        QVERIFY(task);
        // A paused task counts as running for the exit question, although nothing is being
        // downloaded.
        task->setStatus(XTask::STATUS_PAUSED);

        // Captured by reference, so changing this variable later changes what the handler replies
        // to the next box.
        QMessageBox::StandardButton answer = QMessageBox::No;
        OxMessageBox::setHandler([&](const OxMessageRecord&) { return answer; });
        // close() returns false when the close event is refused, which is what the answer No must
        // lead to.
        QVERIFY(!window.widgetFrame()->close());
        QVERIFY(window.widgetFrame()->isVisible());
        QCOMPARE(OxMessageBox::shown().size(), 1);
        const OxMessageRecord asked = OxMessageBox::shown().first();
        QCOMPARE(asked.kind, OxMessageRecord::Question);
        QCOMPARE(asked.text, QStringLiteral("There are one or more tasks running. Are you sure you want to exit?      "));
        QCOMPARE(asked.title, OxPref::instance()->product_name());
        QCOMPARE(asked.buttons, QMessageBox::Yes | QMessageBox::No);
        QCOMPARE(asked.defaultButton, QMessageBox::No);
        // The framework's exit command asks the same question.
        window.exitAction()->trigger();
        QCOMPARE(OxMessageBox::shown().size(), 2);
        QVERIFY(window.widgetFrame()->isVisible());

        answer = QMessageBox::Yes;
        // Asked directly rather than through close(), so the answer Yes can be checked while the
        // window stays open.
        QVERIFY(window.confirmExit());
        task->setStatus(XTask::STATUS_STOPPED);
        XTaskContrl::instance()->setModel(nullptr);
    }

    void updateIntervalFollowsThePeriod_data()
    {
        QTest::addColumn<int>("period");
        QTest::addColumn<int>("days");
        QTest::newRow("0") << 0 << 1;
        QTest::newRow("1") << 1 << 7;
        QTest::newRow("2") << 2 << 30;
        // Only 1 and 2 lengthen the interval, to 7 and 30 days; values outside the known range,
        // above or below, fall back to one day.
        QTest::newRow("other") << 5 << 1;
        QTest::newRow("negative") << -1 << 1;
    }
    void updateIntervalFollowsThePeriod()
    {
        QFETCH(int, period);
        QFETCH(int, days);
        XPref_General::instance()->setAutoUpdatePeriod(period);
        MainWindow window;
        QCOMPARE(window.autoCheckUpdateInterval(), days);
        XPref_General::instance()->setAutoUpdatePeriod(0);
    }

    void autoHideHidesOnceTheLoopRuns()
    {
        // Forces the answer to whether a tray exists, so the result doesn't depend on the desktop
        // running the test. The -1 at the end lifts the override for later tests.
        MainWindow::setTrayAvailableForTesting(1);
        XPref_General::instance()->setAutoHide(true);
        MainWindow window;
        window.show(true);
        // Hiding is deferred: the window is still visible right after show() and disappears once
        // the wait below lets the event loop run.
        QVERIFY(window.widgetFrame()->isVisible());
        QTRY_VERIFY(!window.widgetFrame()->isVisible());
        QVERIFY(window.trayIcon());
        MainWindow::setTrayAvailableForTesting(-1);
    }

    // No tray to bring it back from: the window stays.
    void autoHideWithoutATrayKeepsTheWindow()
    {
        MainWindow::setTrayAvailableForTesting(0);
        XPref_General::instance()->setAutoHide(true);
        MainWindow window;
        window.show(true);
        // Gives a deferred hide time to happen; checking at once would pass even if the window
        // were about to go.
        QTest::qWait(100);
        QVERIFY(window.widgetFrame()->isVisible());
        MainWindow::setTrayAvailableForTesting(-1);
    }

    void plainSecondStartShowsTheHiddenWindow()
    {
        MainWindow window;
        window.show(true);
        QWidget* frame = window.widgetFrame();
        frame->hide();
        // A message without an address shows the hidden frame and opens no dialog, so no closer is
        // needed.
        window.on_messageRecv(QStringLiteral("clipfetch -show"));
        QVERIFY(frame->isVisible());
    }

    void feedPagesCreateDownloads()
    {
        // A page of a served site, kept from starting: nothing leaves the machine.
        const QString address = QStringLiteral("http://www.youtube.com/watch?v=feed");
        QTemporaryDir saveDir;
        XPref_Task::instance()->setSavePath(saveDir.path());
        XPref_Task::instance()->setDiskLimitWriteSize(1);
        XPref_Task::instance()->setStartedFlag(1); // added, not started
        // Any question raised on the way is answered No at once instead of waiting for a user.
        OxMessageBox::setHandler([](const OxMessageRecord&) { return QMessageBox::No; });
        MainWindow window;
        window.show(true);
        // The address must be unknown beforehand, or finding it later would not show that
        // createTasks added it.
        QVERIFY(!XTaskStore::instance()->findTaskByUrl(address));
        XJsTasksManager::instance()->createTasks({address});
        XTask* task = XTaskStore::instance()->findTaskByUrl(address);
        QVERIFY(task);
        QCOMPARE(task->savePath(), saveDir.path());
        QCOMPARE(task->status(), XTask::STATUS_STOPPED);
        XPref_Task::instance()->setStartedFlag(0);
    }

    void feedDialogOnlyInTheYoutubeEdition_data()
    {
        QTest::addColumn<QString>("codename");
        QTest::addColumn<bool>("hasDialog");
        QTest::newRow("youtube") << "clipfetch_youtube" << true;
        QTest::newRow("all sites") << "clipfetch_online" << false;
        QTest::newRow("niconico") << "clipfetch_nico" << false;
    }

    void feedDialogOnlyInTheYoutubeEdition()
    {
        QFETCH(QString, codename);
        QFETCH(bool, hasDialog);
        // Edition and stored visibility are set before the window is built, because the window
        // decides during its start whether there is a feed dialog and whether to open it.
        switchEdition(codename);
        setFeedDialogVisible(true);
        {
            // The enclosing block destroys the window before the last loop looks for leftover
            // dialogs.
            MainWindow window;
            window.show(true);
            XFeedDialog* dialog = nullptr;
            for (QWidget* top : QApplication::topLevelWidgets()) {
                if (top->objectName() == QLatin1String("feedDialog"))
                    dialog = qobject_cast<XFeedDialog*>(top);
            }
            QCOMPARE(dialog != nullptr, hasDialog);
            if (dialog) {
                // Open at the last run, so it opens again once placement is set up.
                QTRY_VERIFY(dialog->isVisible());
                // The signal is emitted by hand, with true for hidden, so the stored visibility
                // must become the opposite value.
                emit dialog->feedDialogHide(true);
                QVERIFY(!feedDialogVisible());
                emit dialog->feedDialogHide(false);
                QVERIFY(feedDialogVisible());
            }
        }
        // The dialog goes with the window.
        for (QWidget* top : QApplication::topLevelWidgets())
            QVERIFY(top->objectName() != QLatin1String("feedDialog"));
        setFeedDialogVisible(false);
        switchEdition(QStringLiteral("clipfetch_online"));
    }

    void framePlacementIsSetUpAfterConstruction()
    {
        // A first run: nothing kept from the tests before.
        for (const char* key : {"pos", "size", "maximized", "client"})
            OxPref::instance()->remove(QStringLiteral("OxWindowGeometry/OxWidgetFrame/") + QLatin1String(key));
        MainWindow window;
        window.show(true);
        QCOMPARE(window.widgetFrame()->size(), QSize(800, 600));
        // Placement is connected only once the event loop has run. Without this turn the move
        // below would not be recorded; the second turn lets the move itself be handled.
        QCoreApplication::processEvents();
        window.widgetFrame()->move(61, 72);
        QCoreApplication::processEvents();
        QCOMPARE(OxPref::instance()->value(QStringLiteral("OxWindowGeometry/OxWidgetFrame/pos")).toPoint(), QPoint(61, 72));
    }
};

int main(int argc, char** argv)
{
    // Built here rather than by a Qt Test macro, because the tests need an OxApplication instance.
    // Declared before the test object, it is also destroyed after it.
    OxApplication app(QString(), argc, argv);
    app.initCfg(nullptr, true);
    TestMainWindow test;
    const int result = QTest::qExec(&test, argc, argv);
    return result;
}
#include "tst_mainwindow.moc"
