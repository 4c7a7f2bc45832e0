// The main window's commands: actions, menus, tool buttons, finish options,
// feed browser toggle, tray icon and status line.
#include "EditionSwitch.h"
#include "MainWindow.h"
#include "OxApplication.h"
#include "OxMessageBox.h"
#include "OxPref.h"
#include "TestEnv.h"
#include "XDownConvertWidget.h"
#include "XFilterProxyModel.h"
#include "XPrefUiState.h"
#include "XPref_General.h"
#include "XStatusWidget.h"
#include "XOutSettingWidget.h"
#include "XProfileModel.h"
#include <QComboBox>
#include "../ui/UiTestTasks.h"

#include <QAction>
#include <QDialog>
#include <QTableView>
#include <QMenu>
#include <QMenuBar>
#include <QToolButton>
#include <QScreen>
#include <QtTest>

namespace {
// Drives a MainWindow built afresh in each test that needs one and checks that its actions, menus,
// tool buttons, tray icon and status line agree with each other and with stored state. Free
// helpers find actions and buttons by object name, list menus, measure icon colour, and add or
// select tasks. The edition, the preferences, the task list and the finish option live outside the
// window. A test therefore sets them before it constructs the window whose start-up it checks, and
// init() puts the common ones back between tests. Effects that arrive through the event loop are
// awaited with the QTRY macros, the others are checked at once.
const QStringList kTaskActions = {
    "actionStartOnce", "actionPauseOnce", "actionStopOnce", "actionDelete", "actionStartAll", "actionPauseAll",
    "actionStopAll", "actionProperty", "actionSelectAll", "actionRename", "actionClearFinished", "actionPlayVideo"};

// Searches the whole tree of children under the window. Callers use the result without a null
// check, so the warning names the missing action before the test goes down on it.
QAction* action(const MainWindow& window, const QString& name)
{
    QAction* found = window.findChild<QAction*>(name);
    if (!found)
        qWarning("no action %s", qPrintable(name));
    return found;
}

// Returns null without a warning when the window has no such button.
QToolButton* button(const MainWindow& window, const QString& name) { return window.findChild<QToolButton*>(name); }

// Object names of the menu's entries, "-" for a separator.
QStringList entries(const QMenu* menu)
{
    QStringList names;
    // A submenu is listed by the object name of its QMenu, not of the action that opens it, which
    // is why the finish options appear as "menu" inside menuOperate. Hidden actions are listed
    // too, so this tells what a menu holds, not what the user sees.
    for (QAction* entry : menu->actions())
        names << (entry->isSeparator() ? QStringLiteral("-")
                                       : entry->menu() ? entry->menu()->objectName() : entry->objectName());
    return names;
}

// Counts the paints a widget receives.
struct PaintCounter : QObject
{
    // Reset by the test between two steps, so that only paints after the reset count.
    int count = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++count;
        // False passes the event on, so the widget still paints as usual while it is being
        // counted.
        return false;
    }
};

// The share of the icon's own pixels (those unlike the button's ground)
// that have a clear colour.
double colourShare(const QImage& image)
{
    // One pixel in from the corner is taken as the ground, so the icon must not reach that far.
    const QColor ground = image.pixelColor(1, 1);
    int marked = 0;
    int coloured = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // The distance is the sum of the lightness and saturation differences. On a ground of
            // lightness 240 and saturation 0, a grey of lightness 220 gives 20 and is skipped as
            // ground, while one of lightness 180 gives 60 and counts as part of the icon.
            if (qAbs(c.lightness() - ground.lightness()) + qAbs(c.hsvSaturation() - ground.hsvSaturation()) < 40)
                continue;
            ++marked;
            // The value limit keeps out near-black pixels: RGB (10, 0, 0) has the full saturation
            // of 255 but a value of only 10, and looks black.
            if (c.hsvSaturation() > 100 && c.value() > 60)
                ++coloured;
        }
    }
    // An image with nothing on it gives 0.0 instead of a division by zero.
    return marked ? double(coloured) / marked : 0.0;
}
}

// A task of the panel's list with the given end result.
XTask* addTask(XDownConvertWidget* panel, const QString& url, int result)
{
    XTask* task = panel->proxyModel()->addTask(url, 0);
    task->setResult(result);
    task->setVisible(true);
    // Tasks made here are all stopped, so callers tell them apart only by the result they pass, 1
    // or 0.
    task->setStatus(XTask::STATUS_STOPPED);
    return task;
}

// Replaces the selection of the task table; an empty list just deselects. The selection model
// signals each change directly, so the window passes through "none", then "one", then "two" when
// two tasks are given, and the tests can check the commands right after the call without running
// the event loop.
void select(XDownConvertWidget* panel, const QList<XTask*>& tasks)
{
    auto* table = panel->findChild<QTableView*>("taskTable");
    table->selectionModel()->clearSelection();
    for (XTask* task : tasks)
        table->selectionModel()->select(panel->proxyModel()->indexOf(task),
                                        QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

// Holds no members: what one test could leave to the next is process-wide state. Qt Test runs the
// private slots in the order of their declaration and calls a slot once per row of its _data()
// partner.
class TestMainActions : public QObject
{
    Q_OBJECT
private slots:
    // Runs before each test and each data row. The reset comes first, so that the preference and
    // the edition set after it stay in force.
    void init()
    {
        TestEnv::resetFramework();
        OxMessageBox::clearShown();
        XPref_General::instance()->setAutoHide(false);
        switchEdition(QStringLiteral("clipfetch_online"));
    }
    // Runs after a failed test as well, because a failing check only returns from the test
    // function. Tests that switch the edition therefore need not switch it back.
    void cleanup() { switchEdition(QStringLiteral("clipfetch_online")); }

    void taskCommandsStartDisabled()
    {
        MainWindow window;
        window.show(true);
        // No task is added or selected here, so the commands on the whole list, such as
        // actionSelectAll and actionStartAll, must be off too, not just those on a selection.
        for (const QString& name : kTaskActions)
            QVERIFY2(!action(window, name)->isEnabled(), qPrintable(name));
        for (const char* name : {"tbStartOnce", "tbPauseOnce", "tbStopOnce", "tbDelete", "tbStartAll", "tbPauseAll",
                                 "tbStopAll"})
            QVERIFY2(!button(window, name)->isEnabled(), name);
        QVERIFY(button(window, "tbNewDownload")->isEnabled());
        // A tool button takes text, icon and enabled state from its default action and triggers it
        // on a click. Sharing the very same action object is what keeps button and menu entry in
        // step.
        QCOMPARE(button(window, "tbNewDownload")->defaultAction(), action(window, "actionNewDownload"));
    }

    // The tool bar's task commands look enabled when they are and disabled
    // when they are not: the enabled picture has colour, the disabled one is
    // grey.
    void transportButtonsLookTheirState_data()
    {
        QTest::addColumn<QString>("button");
        for (const char* name : {"tbStartOnce", "tbPauseOnce", "tbStopOnce", "tbStartAll", "tbPauseAll", "tbStopAll"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }
    void transportButtonsLookTheirState()
    {
        QFETCH(QString, button);
        MainWindow window;
        window.show(true);
        // The fetched variable hides the button() helper, and the local action below hides
        // action(), so the button is looked up directly.
        auto* tool = window.findChild<QToolButton*>(button);
        QVERIFY(tool);
        QAction* action = tool->defaultAction();
        QVERIFY(action);

        // The state is set on the action, not on the button, to go the way the program goes. The
        // button follows directly and grab() renders at once, so no wait is needed between the two
        // pictures.
        action->setEnabled(true);
        const QImage enabled = tool->grab().toImage();
        action->setEnabled(false);
        const QImage disabled = tool->grab().toImage();
        // This arg() fills only %1, the lowest marker, and leaves %2 for the two saves below,
        // giving for example transport-tbStartOnce-enabled.png. The pictures are written before
        // the checks, so they are there to look at when a check fails.
        const QString artifact = TestEnv::artifactDir() + QStringLiteral("/transport-%1-%2.png").arg(button);
        enabled.save(artifact.arg("enabled"));
        disabled.save(artifact.arg("disabled"));

        // With 400 icon pixels, more than 120 must be coloured when enabled and fewer than 20 when
        // disabled. The wide gap leaves room for differences in rendering, and the message shows
        // the share measured.
        QVERIFY2(colourShare(enabled) > 0.3, qPrintable(QString::number(colourShare(enabled))));
        QVERIFY2(colourShare(disabled) < 0.05, qPrintable(QString::number(colourShare(disabled))));
    }
    void menusInOrder()
    {
        MainWindow window;
        QStringList bar;
        for (QAction* entry : window.menuBar()->actions())
            if (entry->menu())
                bar << entry->menu()->objectName();
        // Only the first four menus are fixed; others may follow them.
        QCOMPARE(bar.mid(0, 4), QStringList({"menuFile", "menuEdit", "menuOperate", "menuTools"}));
        // The framework puts its Exit command at the end of the File menu.
        QCOMPARE(entries(window.findChild<QMenu*>("menuFile")).mid(0, 4),
                 QStringList({"actionNewDownload", "actionNewConvert", "-", "actionProperty"}));
        QCOMPARE(entries(window.findChild<QMenu*>("menuEdit")),
                 QStringList({"actionSelectAll", "-", "actionDelete", "actionRename", "-", "actionClearFinished"}));
        QCOMPARE(entries(window.findChild<QMenu*>("menuOperate")),
                 QStringList({"actionStartOnce", "actionPauseOnce", "actionStopOnce", "-", "actionStartAll",
                              "actionPauseAll", "actionStopAll", "-", "menu"}));
        QCOMPARE(entries(window.findChild<QMenu*>("menu")),
                 QStringList({"actionFinishNone", "actionFinishQuit", "actionFinishShutdown", "actionFinishSleep",
                              "actionFinishStandby"}));
        // The leading separator is really in the menu, although a QMenu by default does not draw
        // separators at its ends.
        QCOMPARE(entries(window.findChild<QMenu*>("menuTools")),
                 QStringList({"-", "actionBrowser", "actionDropZone", "-", "actionIconList", "actionTableList", "-",
                              "actionPlayVideo", "-", "actionSetting"}));
        QCOMPARE(window.findChild<QMenu*>("menu")->title(), QStringLiteral("Task &Finished"));
        QCOMPARE(action(window, "actionDropZone")->iconText(), QStringLiteral("Drop Zone"));
        QVERIFY(!action(window, "actionStartOnce")->isIconVisibleInMenu());
        QVERIFY(action(window, "actionRename")->isIconVisibleInMenu());
    }

    void retranslateRestoresTexts()
    {
        MainWindow window;
        // Overwriting the text first makes the check below prove that retranslate() wrote it, not
        // that it was still there from construction.
        action(window, "actionNewConvert")->setText(QStringLiteral("x"));
        // Searched from the top-level window, because this action is not looked for among the main
        // window's own children.
        QAction* hideShow = window.window()->findChild<QAction*>("actionHideOrShowWindow");
        QVERIFY(hideShow);
        hideShow->setText(QStringLiteral("x"));
        window.retranslate();
        QCOMPARE(action(window, "actionNewConvert")->text(), QStringLiteral("New Conver&t..."));
        QCOMPARE(button(window, "tbBrowser_Show")->toolTip(), QStringLiteral("Browse videos"));
        QCOMPARE(hideShow->text(), QStringLiteral("&Hide/Show %1").arg(OxPref::instance()->product_name()));
        QVERIFY(hideShow->font().bold());
    }

    void selectionEnablesCommands()
    {
        // The list must hold just the two tasks added below: the last check selects everything and
        // expects exactly two.
        UiTest::resetTasks();
        MainWindow window;
        window.show(true);
        XDownConvertWidget* panel = window.taskPanel();
        XTask* first = addTask(panel, QStringLiteral("http://127.0.0.1/a"), 1);
        XTask* second = addTask(panel, QStringLiteral("http://127.0.0.1/b"), 1);
        QAction* property = action(window, "actionProperty");
        QAction* rename = action(window, "actionRename");
        QAction* remove = action(window, "actionDelete");
        QAction* play = action(window, "actionPlayVideo");

        select(panel, {first});
        QVERIFY(property->isEnabled());
        QVERIFY(rename->isEnabled());
        QVERIFY(remove->isEnabled());
        // Whether a single task can be played is for the panel to decide, so the action is
        // compared with the panel's answer. With two tasks selected the expected state is fixed:
        // off.
        QCOMPARE(play->isEnabled(), panel->canPlaySelected());
        QVERIFY(button(window, "tbDelete")->isEnabled());

        select(panel, {first, second});
        QVERIFY(!property->isEnabled());
        QVERIFY(!rename->isEnabled());
        QVERIFY(!play->isEnabled());
        QVERIFY(remove->isEnabled());

        select(panel, {});
        QVERIFY(!remove->isEnabled());
        QVERIFY(!button(window, "tbDelete")->isEnabled());
        QVERIFY(!action(window, "actionStartOnce")->isEnabled());
        // With nothing selected, the commands on a selection go off, but those on the whole list
        // still depend on the tasks in it.
        QVERIFY(action(window, "actionSelectAll")->isEnabled());
        QCOMPARE(action(window, "actionClearFinished")->isEnabled(), panel->canClearFinished());
        QCOMPARE(action(window, "actionStartAll")->isEnabled(), panel->canStartAll());

        // The command reaches the panel.
        action(window, "actionSelectAll")->trigger();
        QCOMPARE(panel->selectedTasks().size(), 2);
    }

    void outputBarFollowsSelection()
    {
        UiTest::resetTasks();
        MainWindow window;
        window.show(true);
        XDownConvertWidget* panel = window.taskPanel();
        auto* bar = window.findChild<XOutSettingWidget*>("outSettingFrame");
        QVERIFY(bar);
        QTemporaryDir folder;
        // Several tasks are used so that a path given only to the first or the current one would
        // fail.
        QList<XTask*> tasks;
        for (const char* url : {"http://127.0.0.1/a", "http://127.0.0.1/b", "http://127.0.0.1/c"})
            tasks << addTask(panel, QString::fromLatin1(url), 0);
        select(panel, tasks);
        QVERIFY(bar->taskMode());
        // Calls the slot directly, as if a folder had been picked in the bar. In task mode the
        // path must reach each selected task.
        window.on_outSetting_pathChanged(folder.path());
        for (XTask* task : tasks)
            QCOMPARE(task->savePath(), folder.path());
        select(panel, {});
        QVERIFY(!bar->taskMode());
    }

    // Back from the tasks' profile, the bar shows the profile new tasks get.
    void outputBarShowsTheCurrentProfileAfterTheSelection()
    {
        UiTest::resetTasks();
        MainWindow window;
        window.show(true);
        XDownConvertWidget* panel = window.taskPanel();
        auto* combo = window.findChild<XOutSettingWidget*>("outSettingFrame")->findChild<QComboBox*>("formatComboBox");
        // Remembered before any selection, as the value the bar must return to.
        const QString shown = combo->currentData().toString();
        QCOMPARE(shown, XProfileModel::instance()->currentProfileId());
        XTask* task = addTask(panel, QStringLiteral("http://127.0.0.1/a"), 0);
        // Set before the task is selected, since the bar is expected to take the profile over at
        // the moment of selection.
        task->setProfileId(QStringLiteral("mp3"));
        select(panel, {task});
        QCOMPARE(combo->currentData().toString(), QStringLiteral("mp3"));
        select(panel, {});
        QCOMPARE(combo->currentData().toString(), shown);
    }

    void settingsDialogSizeAndGuard_data()
    {
        QTest::addColumn<QString>("lastPage");
        QTest::addColumn<QSize>("size");
        QTest::newRow("plain") << "http://127.0.0.1/v" << QSize(532, 522);
        QTest::newRow("site login") << "http://127.0.0.1.jp/v" << QSize(572, 586);
    }
    void settingsDialogSizeAndGuard()
    {
        QFETCH(QString, lastPage);
        QFETCH(QSize, size);
        MainWindow window;
        window.show(true);
        setLastMiniBrowserUrl(lastPage);
        // Ties the two data rows to the edition flag: only the row with the wider dialog expects
        // the site login, and the rows differ in nothing but the last page visited.
        QCOMPARE(EditionFlags::siteLogin(), size.width() == 572);
        QMenu* menu = window.trayIcon()->contextMenu();
        QVERIFY(menu);
        QString name;
        QSize shown;
        bool trayBlocked = false;
        // The trigger below does not return while the modal dialog is open, so the dialog has to
        // be examined and closed from a timer running inside its event loop. Until a dialog is the
        // active modal widget, the function schedules itself again every 20 ms. It is a
        // std::function because a plain lambda could not name itself.
        std::function<void()> closer = [&] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!dialog) {
                QTimer::singleShot(20, closer);
                return;
            }
            // Values are only recorded here and compared after the trigger returns. A failing
            // check inside the lambda would leave just the lambda, before reject(), and the dialog
            // would stay open.
            name = dialog->objectName();
            shown = dialog->size();
            trayBlocked = window.trayIcon()->contextMenu() == nullptr;
            dialog->reject();
        };
        QTimer::singleShot(0, closer);
        action(window, "actionSetting")->trigger();
        QCOMPARE(name, QStringLiteral("preferenceDialog"));
        QCOMPARE(shown, size);
        QVERIFY(trayBlocked);
        // The same menu object must come back, not a new one.
        QCOMPARE(window.trayIcon()->contextMenu(), menu);
        // The last page outlives the window, so it is emptied for the tests that follow.
        setLastMiniBrowserUrl(QString());
    }

    void newConvertOnlyOutsideDownloadEdition_data()
    {
        QTest::addColumn<QString>("codename");
        QTest::addColumn<bool>("convert");
        QTest::newRow("full") << "clipfetch_online" << true;
        QTest::newRow("download only") << "clipfetch_download_online" << false;
    }
    void newConvertOnlyOutsideDownloadEdition()
    {
        QFETCH(QString, codename);
        QFETCH(bool, convert);
        // Must come before the window is constructed, so that the window is built for this
        // edition.
        switchEdition(codename);
        MainWindow window;
        window.show(true);
        QCOMPARE(action(window, "actionNewConvert")->isVisible(), convert);
        QCOMPARE(button(window, "tbNewConvert")->isVisible(), convert);
        QCOMPARE(button(window, "tbNewDownload")->isVisible(), true);
        QStringList tray = entries(window.trayIcon()->contextMenu());
        // The download edition leaves the convert command out of the tray menu instead of hiding
        // it: entries() would list a hidden action, but here the separator moves up to the tenth
        // place.
        QCOMPARE(tray.mid(0, 10), QStringList({"actionHideOrShowWindow", "-", "actionDropZone", "-", "actionStartAll",
                                               "actionPauseAll", "actionStopAll", "-", "actionNewDownload",
                                               convert ? "actionNewConvert" : "-"}));
        QVERIFY(tray.contains("actionSetting"));
    }

    void finishOptionIsStoredAndResetAtStart()
    {
        // A value other than the default, so that the check after construction shows that the
        // window itself reset it.
        setTaskFinishOption(QStringLiteral("actionFinishQuit"));
        {
            MainWindow window;
            QCOMPARE(taskFinishOption(), QStringLiteral("null"));
            QVERIFY(action(window, "actionFinishNone")->isChecked());
            action(window, "actionFinishStandby")->trigger();
            QCOMPARE(taskFinishOption(), QStringLiteral("actionFinishStandby"));
            QVERIFY(!action(window, "actionFinishNone")->isChecked());
            // Unchecking is not a choice.
            window.on_actionFinishShutdown_triggered(false);
            // If the slot ignored its argument, the stored option would now be
            // actionFinishShutdown.
            QCOMPARE(taskFinishOption(), QStringLiteral("actionFinishStandby"));
        }
        // The first window is gone, but the option it stored remains, so this start has a real
        // choice to reset.
        MainWindow again;
        QCOMPARE(taskFinishOption(), QStringLiteral("null"));
        QVERIFY(action(again, "actionFinishNone")->isChecked());
        QVERIFY(!action(again, "actionFinishStandby")->isChecked());
    }

    void storedViewType_data()
    {
        QTest::addColumn<int>("type");
        QTest::newRow("list") << 1;
        QTest::newRow("thumbnails") << 0;
    }
    void storedViewType()
    {
        QFETCH(int, type);
        // Stored before construction, because the window reads the view type when it starts.
        setTaskViewType(type);
        MainWindow window;
        window.show(true);
        QCOMPARE(action(window, "actionTableList")->isChecked(), type == 1);
        // Holds for both rows: a stored 0 starts with thumbnails but with neither action checked.
        // Only picking a view checks its action.
        QVERIFY(!action(window, "actionIconList")->isChecked());
        QCOMPARE(window.taskPanel()->isListView(), type == 1);
        // The two views exclude each other once picked.
        action(window, "actionIconList")->trigger();
        QVERIFY(!action(window, "actionTableList")->isChecked());
        QVERIFY(!window.taskPanel()->isListView());
        // Goes through the tool button this time, so both ways to change the view are covered.
        button(window, "tbTableList")->click();
        QVERIFY(window.taskPanel()->isListView());
        QVERIFY(!action(window, "actionIconList")->isChecked());
    }

    void middleToolbarSettlesAtOddWidth()
    {
        MainWindow window;
        window.show(true);
        QWidget* frame = window.widgetFrame();
        auto* mid = window.findChild<QWidget*>("frmToolBarMid");
        auto* bar = window.findChild<QWidget*>("frmMainToolBar");
        QVERIFY(mid && bar);
        // Lets the first layout finish, since the size hints read below depend on it.
        QCoreApplication::processEvents();
        // Two neighbouring widths where the bar fits: one of them leaves the
        // middle frame even.
        const int fits = qMax(window.minimumSizeHint().width(), frame->minimumWidth()) + 40;
        const QRect area = frame->screen()->availableGeometry();
        for (int width : {fits, fits + 1}) {
            // At the left edge there is room to widen by a pixel, unless the width already fills
            // the screen.
            frame->move(area.topLeft());
            frame->resize(width, 600);
            // The correction follows the resize through the event loop, so it is awaited. If the
            // middle frame is 401 wide at the first width, nothing changes; at the next it would
            // be 402, and the window has to move by one pixel.
            QTRY_COMPARE(mid->width() % 2, 1);
            // One pixel wider, or narrower where wider would leave the screen.
            const bool room = area.left() + width + 1 <= area.right() + 1;
            // QRect::right() is left plus width minus one, hence the extra 1 in the test for room.
            // On an area from 0 to 1919, a window of 1919 may grow to 1920, while one of 1920 must
            // shrink to 1919.
            QVERIFY2(frame->width() == width || frame->width() == (room ? width + 1 : width - 1),
                     qPrintable(QStringLiteral("%1 from %2 on %3").arg(frame->width()).arg(width).arg(area.width())));
            QCOMPARE(frame->height(), 600);
        }
        // At the right edge of the screen the window keeps inside it.
        for (int width : {fits, fits + 1}) {
            // Stops where the screen is too narrow to leave a spare pixel on either side of the
            // tested width.
            if (width + 2 > area.width())
                break;
            frame->resize(width, 600);
            // Puts the outer frame flush with the edge: on an area ending at 1919, a frame 1001
            // wide goes to x = 919 and covers 919 to 1919. Growing in place would then push it off
            // the screen.
            frame->move(area.right() + 1 - frame->frameGeometry().width(), area.top());
            QTRY_COMPARE(mid->width() % 2, 1);
            QVERIFY2(frame->frameGeometry().right() <= area.right(),
                     qPrintable(QStringLiteral("%1 > %2").arg(frame->frameGeometry().right()).arg(area.right())));
        }
        // Narrower than the bar: the window must not creep wider.
        if (bar->minimumSizeHint().width() <= frame->minimumWidth())
            return;
        // A hundred pixels less than the bar wants, but never below the window's own minimum: with
        // a bar of 900 and a minimum of 700 this is 800, with a bar of 750 it is 700.
        const int squeezed = qMax(frame->minimumWidth(), bar->minimumSizeHint().width() - 100);
        for (int width : {squeezed, squeezed + 1}) {
            frame->resize(width, 600);
            // Run twice so that a correction queued during the first pass is carried out in the
            // second. A QTRY check would pass at once, before any creeping could show.
            QCoreApplication::processEvents();
            QCoreApplication::processEvents();
            QCOMPARE(frame->width(), width);
        }
    }

    void maximizedWindowKeepsItsWidth()
    {
        MainWindow window;
        window.show(true);
        QWidget* frame = window.widgetFrame();
        frame->showMaximized();
        QTRY_VERIFY(frame->isMaximized());
        QCoreApplication::processEvents();
        const QSize size = frame->size();
        // Called directly, because a maximized window gets no resize here that would lead to it.
        // The odd-width correction must leave such a window alone.
        window.onToolbarSize();
        QCoreApplication::processEvents();
        QCOMPARE(frame->size(), size);
    }

    void browserToggle_data()
    {
        QTest::addColumn<QString>("codename");
        QTest::addColumn<bool>("feeds");
        QTest::newRow("youtube") << "clipfetch_youtube" << true;
        QTest::newRow("all sites") << "clipfetch_online" << false;
    }
    void browserToggle()
    {
        QFETCH(QString, codename);
        QFETCH(bool, feeds);
        switchEdition(codename);
        setFeedDialogVisible(false);
        MainWindow window;
        window.show(true);
        QAction* browser = action(window, "actionBrowser");
        QToolButton* hide = button(window, "tbBrowser_Hide");
        QToolButton* show = button(window, "tbBrowser_Show");
        QCOMPARE(browser->isVisible(), feeds);
        // Without feeds neither button may show, and there is nothing to toggle.
        if (!feeds) {
            QVERIFY(hide->isHidden() && show->isHidden());
            return;
        }
        // Exactly one of the two buttons shows at a time. isHidden() asks for the widget's own
        // state, whether or not its parents are on screen.
        QVERIFY(hide->isHidden() && !show->isHidden());
        browser->trigger();
        QVERIFY(feedDialogVisible());
        QVERIFY(browser->isChecked());
        QVERIFY(!hide->isHidden() && show->isHidden());
        QWidget* dialog = nullptr;
        // The dialog is a window of its own, so it is searched for among the top-level widgets.
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->objectName() == QLatin1String("feedDialog"))
                dialog = top;
        QVERIFY(dialog);
        QTRY_VERIFY(dialog->isVisible());
        // The dialog closed by itself.
        window.onFeedDialogHide(true);
        QVERIFY(!feedDialogVisible());
        QVERIFY(!browser->isChecked());
        QVERIFY(hide->isHidden() && !show->isHidden());
        setFeedDialogVisible(false);
    }

    void trayDoubleClickToggles()
    {
        MainWindow window;
        window.show(true);
        QWidget* frame = window.widgetFrame();
        QSystemTrayIcon* tray = window.trayIcon();
        // The signals are emitted by hand, so no click on a real tray is needed. These three
        // reasons must leave the window as it is.
        for (auto reason : {QSystemTrayIcon::Trigger, QSystemTrayIcon::Context, QSystemTrayIcon::MiddleClick})
            emit tray->activated(reason);
        QVERIFY(frame->isVisible());
        emit tray->activated(QSystemTrayIcon::DoubleClick);
        QVERIFY(!frame->isVisible());
        emit tray->activated(QSystemTrayIcon::DoubleClick);
        QVERIFY(frame->isVisible());
        // A minimized window still counts as visible in Qt. A toggle that asked only isVisible()
        // would hide it here instead of restoring it, hence the two checks after the double-click.
        frame->showMinimized();
        QTRY_VERIFY(frame->isMinimized());
        emit tray->activated(QSystemTrayIcon::DoubleClick);
        QVERIFY(frame->isVisible());
        QVERIFY(!frame->isMinimized());
    }

    void blockedTrayHasNoMenuAndIgnoresDoubleClicks()
    {
        MainWindow window;
        window.show(true);
        QWidget* frame = window.widgetFrame();
        QSystemTrayIcon* tray = window.trayIcon();
        QMenu* menu = tray->contextMenu();
        QVERIFY(menu);
        window.setTrayMenuBlocked(true);
        QVERIFY(!tray->contextMenu());
        emit tray->activated(QSystemTrayIcon::DoubleClick);
        QVERIFY(frame->isVisible());
        window.setTrayMenuBlocked(false);
        // A second unblock must not make one double-click count twice.
        window.setTrayMenuBlocked(false);
        QCOMPARE(tray->contextMenu(), menu);
        // With the handler connected twice, this one double-click would hide the window and show
        // it again, and the check below would find it visible.
        emit tray->activated(QSystemTrayIcon::DoubleClick);
        QVERIFY(!frame->isVisible());
    }

    void statusLineWithoutTasks_data()
    {
        QTest::addColumn<QString>("codename");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("toolTip");
        QTest::newRow("full") << "clipfetch_online"
                              << "Downloading Speed: 0KB/s; Total: 0 item(s); Converting: 0 item(s); Paused: 0 item(s)"
                              << "Clipfetch\nSpeed:0KB/s, 0 item(s)\nConverting:0 item(s)\nPaused: 0 item(s)";
        QTest::newRow("download only") << "clipfetch_download_online"
                                       << "Downloading Speed: 0KB/s; Total: 0 item(s); Paused: 0 item(s)"
                                       << "Clipfetch\nSpeed:0KB/s, 0 item(s)\nPaused: 0 item(s)";
    }
    void statusLineWithoutTasks()
    {
        QFETCH(QString, codename);
        QFETCH(QString, text);
        QFETCH(QString, toolTip);
        switchEdition(codename);
        MainWindow window;
        window.show(true);
        auto* status = window.findChild<XStatusWidget*>("statusFrame");
        QVERIFY(status);
        // Until the first tick the tray shows only the product name.
        QCOMPARE(window.trayIcon()->toolTip(), OxPref::instance()->product_name());
        // The timer's first tick comes a second after start.
        QTRY_COMPARE(status->progressBar()->text(), text);
        QCOMPARE(status->progressBar()->value(), 0);
        // The tray shows the drop zone's summary of the same figures.
        QCOMPARE(window.trayIcon()->toolTip(), toolTip);
    }

    void dropZoneFollowsItsActionAndTheSetting()
    {
        XPref_General::instance()->setShowDropZone(true);
        MainWindow window;
        window.show(true);
        QWidget* zone = nullptr;
        // The zone is a separate top-level window, recognised by its class name, so its header is
        // not needed here.
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (top->inherits("XDropZone"))
                zone = top;
        }
        QVERIFY(zone);
        auto* action = window.findChild<QAction*>("actionDropZone");
        QVERIFY(action && action->isChecked());
        QVERIFY(zone->isVisible());
        // Its right-click menu offers the tray menu's commands.
        QVERIFY(zone->actions().contains(action));
        // One trigger must do three things: uncheck the action, hide the zone and store the
        // setting.
        action->trigger();
        QVERIFY(!zone->isVisible());
        QVERIFY(!XPref_General::instance()->showDropZone());
        // The Settings dialog changes the setting: the zone and the action follow.
        XPref_General::instance()->setShowDropZone(true);
        // Checked without running the event loop, so the zone has to follow the setting directly.
        QVERIFY(zone->isVisible());
        QVERIFY(action->isChecked());
    }

    void statusValues_data()
    {
        // Values from 3 to 99 are shown as they are; 1, 2 and 100 are shown as an empty bar. The
        // rows stand on both sides of each limit.
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("shown");
        QTest::newRow("0") << 0 << 0;
        QTest::newRow("1") << 1 << 0;
        QTest::newRow("2") << 2 << 0;
        QTest::newRow("3") << 3 << 3;
        QTest::newRow("50") << 50 << 50;
        QTest::newRow("99") << 99 << 99;
        QTest::newRow("100") << 100 << 0;
    }
    void statusValues()
    {
        QFETCH(int, value);
        QFETCH(int, shown);
        XStatusWidget status;
        QCOMPARE(status.progressBar()->value(), 0);
        // The bar's built-in text display is off, yet text() must still return the line that was
        // set.
        QVERIFY(!status.progressBar()->isTextVisible());
        status.setStatus(QStringLiteral("line"), value);
        QCOMPARE(status.progressBar()->value(), shown);
        QCOMPARE(status.progressBar()->text(), QStringLiteral("line"));
    }

    void sameStatusTextPaintsOnce()
    {
        XTextProgressBar bar;
        bar.resize(300, 24);
        bar.show();
        // Waits for the window and drains its first paints before the counter is installed, so
        // that only paints caused by setText() are counted.
        QVERIFY(QTest::qWaitForWindowExposed(&bar));
        QCoreApplication::processEvents();
        PaintCounter counter;
        bar.installEventFilter(&counter);
        bar.setText(QStringLiteral("Downloading Speed: 1KB/s"));
        QTRY_VERIFY(counter.count > 0);
        // The first text may be painted more than once, so the count starts again from zero before
        // the same text is set a second time.
        counter.count = 0;
        bar.setText(QStringLiteral("Downloading Speed: 1KB/s"));
        // An update() is carried out later through the event loop. Two passes give an unwanted
        // repaint the time to arrive and be counted.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        QCOMPARE(counter.count, 0);
    }
};

// Written out instead of using QTEST_MAIN, because the windows need an OxApplication, configured
// before the first test runs. The exit code is that of qExec(), so it is zero only if no test
// failed.
int main(int argc, char** argv)
{
    OxApplication app(QString(), argc, argv);
    app.initCfg(nullptr, true);
    TestMainActions test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_mainactions.moc"
