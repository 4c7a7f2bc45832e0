/*
 * Checks how the program's windows are shown, placed, closed and torn down, using real widgets on
 * the test screen. Placement passes through the settings store: a window's object name selects its
 * keys, a run saves its place there, and the next run restores it and fits it to the screen. The
 * cases play several runs in one process by destroying the singletons and resetting the framework
 * in between. Calls that block, such as exec() or the about box, are preceded by a zero timer that
 * acts from inside their event loop.
 */
#include "OxDialog.h"
#include "OxMainWindow.h"
#include "OxPopWidget.h"
#include "OxPref.h"
#include "OxScreenFit.h"
#include "OxSingletons.h"
#include "OxWidgetHelper.h"
#include "OxWidgetPosManager.h"
#include "TestEnv.h"

#include <QAction>
#include <QCloseEvent>
#include <QMenu>
#include <QScreen>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

namespace {
// A main window that can refuse to close, as the program's does while
// tasks run.
class Window : public OxMainWindow
{
public:
    // Set to false by a case that wants the close refused.
    bool allowClose = true;
    int retranslated = 0;
    // Counts the calls and still passes them on, so the base class keeps its own texts up to date.
    void retranslate() override
    {
        ++retranslated;
        OxMainWindow::retranslate();
    }

protected:
    void closeEvent(QCloseEvent* event) override
    {
        if (!allowClose) {
            // An ignored close event makes QWidget::close() return false and leaves the window
            // open. The base class is not called, so it can't act on a close that was refused.
            event->ignore();
            return;
        }
        OxMainWindow::closeEvent(event);
    }
};

class Dialog : public OxDialog
{
public:
    int retranslated = 0;
    void retranslate() override { ++retranslated; }
};

// Runs the event loop until quit or the guard fires; true when it quit.
bool loopQuits()
{
    bool timedOut = false;
    QTimer guard;
    guard.setSingleShot(true);
    // The exit code 1 and the flag both tell a timeout from a normal quit, so a loop that nobody
    // ends fails after ten seconds instead of hanging the test.
    QObject::connect(&guard, &QTimer::timeout, [&] { timedOut = true; qApp->exit(1); });
    guard.start(10000);
    return qApp->exec() == 0 && !timedOut;
}
}

class TestOxWindows : public QObject
{
    Q_OBJECT
    // What one program run does with its main window and a buddy window.
    static void placeOneRun(QWidget& main, QWidget& buddy)
    {
        // The object names become part of the store keys, as in OxWindowGeometry/dropZone/pos, so
        // they have to be set before the manager looks up a place.
        main.setObjectName(QStringLiteral("OxWidgetFrame"));
        buddy.setObjectName(QStringLiteral("dropZone"));
        main.show();
        buddy.show();
        OxWidgetPosManager::instance()->setMainWidget(&main);
        OxWidgetPosManager::instance()->addBuddyWidget(&buddy);
        // Comes last, when both widgets are known to the manager, because this is the step after
        // which the cases expect the stored places to be applied.
        OxWidgetPosManager::instance()->initAll();
    }

private slots:
    void init()
    {
        // Every case starts as a first run.
        TestEnv::resetFramework();
        // filePath() needs a store to ask, so the file is removed between two resets; the second
        // one starts over without it.
        QFile::remove(OxPref::instance()->filePath());
        TestEnv::resetFramework();
        OxPopWidget::clearShown();
    }

    void noticesAreShownAndPass()
    {
        OxPopWidget::setDisplayMs(200);
        OxPopWidget::showText(QString(), QStringLiteral("Newly added 2 downloading task(s)."), false, Qt::AlignCenter);
        QCOMPARE(OxPopWidget::shown().size(), 1);
        QCOMPARE(OxPopWidget::shown().first().alignment, Qt::Alignment(Qt::AlignCenter));
        // A guarded pointer, because the notice may delete itself when its time is up; it then
        // reads as null instead of dangling.
        QPointer<OxPopWidget> pop = OxPopWidget::current();
        QVERIFY(pop);
        QVERIFY(pop->isVisible());
        QCOMPARE(pop->bodyText(), QStringLiteral("Newly added 2 downloading task(s)."));
        // It takes no focus from the window being worked in.
        QVERIFY(pop->testAttribute(Qt::WA_ShowWithoutActivating));
        // A second notice replaces the first in the same place.
        OxPopWidget::showText(QStringLiteral("Title"), QStringLiteral("second"), false, Qt::AlignLeft);
        QCOMPARE(OxPopWidget::current(), pop.data());
        QCOMPARE(pop->titleText(), QStringLiteral("Title"));
        // Hidden and deleted both count as gone. The macro keeps the event loop running while it
        // waits, which the notice's timer needs.
        QTRY_VERIFY(!pop || !pop->isVisible());
    }

    void stickyNoticeStays()
    {
        OxPopWidget::setDisplayMs(50);
        OxPopWidget::showText(QStringLiteral("t"), QStringLiteral("stays"), true, Qt::AlignLeft);
        QPointer<OxPopWidget> pop = OxPopWidget::current();
        // Six times the display time of 50 ms, so a notice that ignored the sticky flag would have
        // gone by now.
        QTest::qWait(300);
        QVERIFY(pop && pop->isVisible());
        QTest::mouseClick(pop, Qt::LeftButton);
        QTRY_VERIFY(!pop || !pop->isVisible());
        OxPopWidget::setDisplayMs(5000);
    }

    void placementIsKeptAcrossRuns()
    {
        {
            QWidget main, buddy;
            placeOneRun(main, buddy);
            // Differs from what placeOneRun() left, so the second run can't match by chance. The
            // events are processed afterwards so that the move and resize arrive before the run
            // ends.
            main.setGeometry(140, 90, 640, 420);
            buddy.move(33, 44);
            QCoreApplication::processEvents();
            // The end of a run: the singletons go, the store is written.
            OxSingletons::destroyAll();
        }
        TestEnv::resetFramework();
        QWidget main, buddy;
        // A size other than the saved 640x420, so that the comparison below proves a restore.
        main.resize(800, 600);
        placeOneRun(main, buddy);
        QCOMPARE(main.size(), QSize(640, 420));
        QCOMPARE(main.geometry().topLeft(), QPoint(140, 90));
        QCOMPARE(buddy.pos(), QPoint(33, 44));
        // The manager was given pointers to these local widgets, so it has to go before they do.
        OxSingletons::destroyAll();
    }

    void placeOffEveryScreenIsNotUsed()
    {
        // Position and size are judged separately: the position lies off every screen and is
        // dropped, which leaves the buddy at 20,30, while the stored 120x90 is still used.
        OxPref::instance()->setValue(QStringLiteral("OxWindowGeometry/dropZone/pos"), QPoint(30000, 30000));
        OxPref::instance()->setValue(QStringLiteral("OxWindowGeometry/dropZone/size"), QSize(120, 90));
        QWidget main, buddy;
        buddy.move(20, 30);
        placeOneRun(main, buddy);
        QCOMPARE(buddy.pos(), QPoint(20, 30));
        QCOMPARE(buddy.size(), QSize(120, 90));
        OxSingletons::destroyAll();
    }

    // A window with a place and size of its own that the screen cannot hold.
    void aWindowIsFittedIntoTheScreen_data()
    {
        QTest::addColumn<QRect>("given");
        QTest::newRow("bigger than the screen") << QRect(50, 40, 3000, 2000);
        QTest::newRow("past the bottom right") << QRect(500, 400, 640, 480);
        QTest::newRow("over the top left") << QRect(-200, -100, 640, 480);
    }
    void aWindowIsFittedIntoTheScreen()
    {
        QFETCH(QRect, given);
        QWidget window;
        window.setMinimumSize(200, 100);
        window.setGeometry(given);
        window.show();
        // The frame around a window is known once the window manager has shown it, and the fitting
        // counts that frame in.
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        bool fitted = false;
        // The callback must have run by the time the call returns, since the flag is read on the
        // next line without waiting.
        OxScreenFit::keepOnScreen(&window, [&fitted] { fitted = true; });
        QVERIFY(fitted);
        const QRect area = window.screen()->availableGeometry();
        QVERIFY2(area.contains(window.frameGeometry()),
                 qPrintable(QStringLiteral("%1,%2 %3x%4").arg(window.x()).arg(window.y()).arg(window.width()).arg(window.height())));
        // Only what did not fit changed.
        const QSize border = window.frameGeometry().size() - window.size();
        QCOMPARE(window.width(), qMin(given.width(), area.width() - border.width()));
        QCOMPARE(window.height(), qMin(given.height(), area.height() - border.height()));
    }

    // A stored place is fitted before the window shows, with the frame the
    // window manager drew around it last time, so its first frame is whole
    // on the screen: a run may end before the window manager's report of
    // the place came, or the screen may have become smaller.
    void aStoredPlaceIsFittedBeforeTheWindowShows_data()
    {
        QTest::addColumn<QRect>("stored");
        QTest::addColumn<QRect>("expected");
        QTest::newRow("kept before the frame was told") << QRect(0, 0, 640, 480) << QRect(1, 20, 640, 480);
        QTest::newRow("over the top left") << QRect(-300, -200, 640, 480) << QRect(1, 20, 640, 480);
        // The limits follow from the 800x600 screen and the border stored below: 800 - 1 - 640 =
        // 159 across and 600 - 5 - 480 = 115 down.
        QTest::newRow("past the bottom right") << QRect(400, 300, 640, 480) << QRect(159, 115, 640, 480);
        // The largest client size is 800 - 1 - 1 = 798 by 600 - 20 - 5 = 575, placed at 1,20 so
        // that the left and top borders stay visible.
        QTest::newRow("bigger than the screen") << QRect(50, 40, 1000, 900) << QRect(1, 20, 798, 575);
        QTest::newRow("on the screen") << QRect(100, 80, 640, 480) << QRect(100, 80, 640, 480);
    }
    void aStoredPlaceIsFittedBeforeTheWindowShows()
    {
        QFETCH(QRect, stored);
        QFETCH(QRect, expected);
        const QString key = QStringLiteral("OxWindowGeometry/OxWidgetFrame/");
        OxPref::instance()->setValue(key + QStringLiteral("client"), stored);
        OxPref::instance()->setValue(key + QStringLiteral("size"), stored.size());
        // The widths of the frame in the order left, top, right, bottom. The expected places of
        // the rows depend on these four numbers.
        OxPref::instance()->setValue(key + QStringLiteral("border"), QVariantList{1, 20, 1, 5});
        QWidget window;
        window.setObjectName(QStringLiteral("OxWidgetFrame"));
        window.setMinimumSize(200, 100);
        // The expected rectangles are worked out for this screen, so another size is reported here
        // and not as a wrong placement.
        QCOMPARE(window.screen()->availableGeometry(), QRect(0, 0, 800, 600));
        QVERIFY(OxWidgetHelper::restoreGeometry(&window));
        QCOMPARE(window.geometry(), expected);
    }

    void firstRunKeepsTheDefaultSize()
    {
        Window window;
        window.initialize();
        // The size is set before the window shows and must survive initAll(), which finds nothing
        // stored on a first run.
        window.widgetHelper()->setDefaultSize(800, 600);
        window.show(true);
        OxWidgetPosManager::instance()->setMainWidget(window.widgetFrame());
        OxWidgetPosManager::instance()->initAll();
        QCOMPARE(window.widgetFrame()->size(), QSize(800, 600));
        OxSingletons::destroyAll();
    }

    void mainWindowLivesInItsFrame()
    {
        Window window;
        // Has to come before widgetFrame() is used: after it the window is a child inside a
        // separate top-level frame.
        QCOMPARE(window.initialize(), 0);
        QWidget* frame = window.widgetFrame();
        QVERIFY(frame);
        QCOMPARE(frame->metaObject()->className(), "OxWidgetFrame");
        QVERIFY(frame->isWindow());
        QVERIFY(!window.isWindow());
        QCOMPARE(window.window(), frame);
        QCOMPARE(frame->windowTitle(), OxPref::instance()->product_name());
        // Actions of the form are found from the frame.
        auto* action = new QAction(&window);
        action->setObjectName(QStringLiteral("actionNewDownload"));
        // findChild() searches all levels below the frame, so an action owned by the embedded
        // window is found as well.
        QCOMPARE(frame->findChild<QAction*>(QStringLiteral("actionNewDownload")), action);

        // The framework's own commands: Exit closes the File menu, About
        // has a menu of its own, and both close a tray menu.
        QMenu* file = frame->findChild<QMenu*>(QStringLiteral("menuFile"));
        QVERIFY(file);
        QCOMPARE(file->actions().last(), window.exitAction());
        QVERIFY(!window.aboutAction()->text().isEmpty());
        QMenu tray;
        window.addFrameworkActions(&tray);
        QCOMPARE(tray.actions().last(), window.exitAction());
        QVERIFY(tray.actions().contains(window.aboutAction()));

        window.setAutoCheckUpdate(true);
        window.setAutoCheckUpdateInterval(30);
        QVERIFY(window.autoCheckUpdate());
        QCOMPARE(window.autoCheckUpdateInterval(), 30);
        window.showAllSkinMenu(false);
        QVERIFY(!window.skinMenuShown());

        window.show(true);
        QVERIFY(frame->isVisible());
        QVERIFY(window.isVisible());
        // Showing the window may already have translated it, so the check measures the increase.
        // sendEvent() delivers at once, without the event loop.
        const int before = window.retranslated;
        QEvent change(QEvent::LanguageChange);
        QCoreApplication::sendEvent(&window, &change);
        QCOMPARE(window.retranslated, before + 1);
    }

    void closingTheFrameAsksTheWindow()
    {
        Window window;
        window.initialize();
        window.show(true);
        window.allowClose = false;
        // The close goes to the frame but the embedded window decides: its ignored event must make
        // the frame's close() return false.
        QVERIFY(!window.widgetFrame()->close());
        QVERIFY(window.widgetFrame()->isVisible());
        window.allowClose = true;
        // Runs the close from inside the loop that loopQuits() starts, so that the quit it causes
        // reaches a running loop.
        QTimer::singleShot(0, window.widgetFrame(), &QWidget::close);
        QVERIFY(loopQuits());
        QVERIFY(!window.widgetFrame()->isVisible());
    }

    void exitCommandEndsTheLoop()
    {
        Window window;
        window.initialize();
        window.show(true);
        QTimer::singleShot(0, window.exitAction(), &QAction::trigger);
        QVERIFY(loopQuits());
    }

    void aboutBoxIsModal()
    {
        Window window;
        window.initialize();
        window.show(true);
        QString title;
        bool modal = false;
        // on_helpAbout() returns only after the box is closed, so the box is examined and closed
        // from a timer that fires within its own loop.
        QTimer::singleShot(0, [&] {
            QWidget* box = QApplication::activeModalWidget();
            // Without a box the flag stays false and the title empty, and the checks after the
            // call fail.
            if (!box)
                return;
            title = box->windowTitle();
            modal = box->isModal();
            box->close();
        });
        window.on_helpAbout();
        QVERIFY(modal);
        QVERIFY(title.contains(OxPref::instance()->product_name()));
    }

    void dialogSizing()
    {
        Dialog dialog;
        // A fixed size is an equal minimum and maximum; enabling sizing afterwards lifts the
        // maximum to Qt's upper limit.
        dialog.setMyFixedSize(532, 350);
        QCOMPARE(dialog.minimumSize(), QSize(532, 350));
        QCOMPARE(dialog.maximumSize(), QSize(532, 350));
        dialog.setSizingEnabled(true);
        QVERIFY(dialog.sizingEnabled());
        QCOMPARE(dialog.maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
        QEvent change(QEvent::LanguageChange);
        QCoreApplication::sendEvent(&dialog, &change);
        QCOMPARE(dialog.retranslated, 1);
        dialog.widgetHelper()->setAllWindowTitle(QStringLiteral("Properties - a.mp4"));
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Properties - a.mp4"));
        // exec() blocks until the dialog is done and then returns the code given to done(), here
        // 7.
        QTimer::singleShot(0, &dialog, [&] { dialog.done(7); });
        QCOMPARE(dialog.exec(), 7);
    }

    void dialogsOpenWhereTheyWereClosed()
    {
        {
            Dialog dialog;
            dialog.setObjectName(QStringLiteral("someDialog"));
            dialog.show();
            dialog.move(110, 70);
            // Lets the move reach the dialog before it is hidden, as the place it is closed at is
            // the one to be kept.
            QCoreApplication::processEvents();
            dialog.hide();
        }
        Dialog again;
        // A different object: the shared name is what ties it to the stored place.
        again.setObjectName(QStringLiteral("someDialog"));
        again.show();
        QCOMPARE(again.pos(), QPoint(110, 70));
        Dialog unplaced;
        unplaced.setObjectName(QStringLiteral("someDialog"));
        // With restoring switched off, the place set by hand must win over the one stored under
        // the same name.
        unplaced.widgetHelper()->enableRestoreFrameGeometry(false, false, false);
        unplaced.move(5, 6);
        unplaced.show();
        QCOMPARE(unplaced.pos(), QPoint(5, 6));
    }

    void singletonsGoNewestFirst()
    {
        // Clears what earlier cases registered, so that the order and the final count concern this
        // case alone.
        OxSingletons::destroyAll();
        QStringList order;
        // The addresses serve as keys and the values are never read.
        int a, b, c;
        OxSingletons::add(&a, [&] { order << QStringLiteral("a"); });
        OxSingletons::add(&b, [&] {
            order << QStringLiteral("b");
            // Made while tearing down: still torn down.
            OxSingletons::add(&c, [&] { order << QStringLiteral("c"); });
        });
        // Registered last, so it would be torn down first if forget() did not take it off the
        // list.
        int gone;
        OxSingletons::add(&gone, [&] { order << QStringLiteral("gone"); });
        OxSingletons::forget(&gone);
        OxSingletons::destroyAll();
        // b is the newest left and goes first. It adds c, which is then the newest and goes next,
        // and a comes last.
        QCOMPARE(order, (QStringList{QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("a")}));
        QCOMPARE(OxSingletons::count(), 0);
    }
};

// Supplies main() with the application object the widgets need. The .moc file is included below
// because the Q_OBJECT class is declared in a source file.
QTEST_MAIN(TestOxWindows)
#include "tst_oxwindows.moc"
