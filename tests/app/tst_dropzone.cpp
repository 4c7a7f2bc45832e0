// The floating drop zone: drops handed to the main window, its speed and
// status texts from the scheduler, the animation, moving, the double
// click and where it is placed and kept.
#include "UiTestTasks.h"

#include "EditionSwitch.h"
#include "MainWindow.h"
#include "OxMessageBox.h"
#include "OxPref.h"
#include "XDropZone.h"
#include "XPrefUiState.h"
#include "XPref_General.h"
#include "XPref_Task.h"
#include "XTaskModel.h"

#include <QAction>
#include <QGuiApplication>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

namespace {
// The drop cases expect a task for this address, and the scheduler cases run a download of it.
const QString Page = QStringLiteral("http://www.youtube.com/watch?v=zone1");

QRect screenRect()
{
    return QGuiApplication::primaryScreen()->geometry();
}

// Keeps 30 pixels from the top and right edges: a 40 pixel zone on a screen 1280 wide goes to
// (1210, 30).
QPoint topRightCorner(const XDropZone& zone)
{
    return QPoint(screenRect().width() - zone.width() - 30, 30);
}

// A drag entering the zone with data of one format; whether it was taken.
bool dragEnters(XDropZone& zone, const QString& format)
{
    QMimeData data;
    data.setData(format, QByteArray("x"));
    QDragEnterEvent event(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    // Starts out refused, so an accepted event afterwards can only come from the zone's handling.
    event.ignore();
    QCoreApplication::sendEvent(&zone, &event);
    return event.isAccepted();
}

// sendEvent returns after delivery, so the data may live on the caller's stack. No drag enter is
// sent here; a test that wants one calls dragEnters first.
void drop(XDropZone& zone, QMimeData* data)
{
    QDropEvent event(QPointF(5, 5), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&zone, &event);
}

// The local and global points are passed separately and need not agree, which lets a test show
// which of them the zone follows.
void mouse(XDropZone& zone, QEvent::Type type, Qt::MouseButton button, const QPoint& local, const QPoint& global)
{
    // A move carries the held button in its buttons only.
    const bool move = type == QEvent::MouseMove;
    QMouseEvent event(type, local, global, move ? Qt::NoButton : button, button, Qt::NoModifier);
    QCoreApplication::sendEvent(&zone, &event);
}

// Compared with the picture's whole style sheet, so spacing and punctuation must match exactly.
QString sheetFor(const QString& picture)
{
    return QStringLiteral("XDropZone>QFrame#lblImage{background-image: url(") + picture + QStringLiteral(");}");
}
}

// The cases share the process-wide store, scheduler and preferences. Several compare downloads()
// with absolute numbers, so they rely on init leaving no downloads from the row before.
class TstDropZone : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    static int downloads() { return XTaskStore::instance()->countOf(0); }

    // A download run as the scheduler sees one: capture, then transfer.
    static void run(XTask* task)
    {
        // Used on a new task and, in animation, on one that was stopped, so it must not assume a
        // fresh task.
        XTaskContrl::instance()->startTask(task);
        task->setStatus(XTask::STATUS_CAPTURING);
        task->setStatus(XTask::STATUS_DOWNLOADING);
    }
    static XTask* runningDownload(const QString& url)
    {
        XTask* task = XTaskStore::instance()->createTask(url, 0);
        run(task);
        return task;
    }

private slots:
    void init()
    {
        UiTest::prepareQuietIntake(m_dir.path(), 1);
    }
    // Runs after a failed row too, so a message box handler does not carry over to the next one.
    void cleanup() { OxMessageBox::setHandler(nullptr); }

    void window()
    {
        // Passes empty flags on purpose: the tool, frameless and stay-on-top flags checked below
        // must then come from the zone itself.
        XDropZone zone(nullptr, Qt::WindowFlags());
        // The placement numbers further down count on this size: 70 there is 40 for the zone plus
        // the 30 pixel margin.
        QCOMPARE(zone.size(), QSize(40, 40));
        QVERIFY(zone.acceptDrops());
        QCOMPARE(zone.contextMenuPolicy(), Qt::ActionsContextMenu);
        const Qt::WindowFlags flags = zone.windowFlags();
        QVERIFY(flags.testFlag(Qt::Tool));
        QVERIFY(flags.testFlag(Qt::FramelessWindowHint));
        QVERIFY(flags.testFlag(Qt::WindowStaysOnTopHint));
        QVERIFY(zone.testAttribute(Qt::WA_TranslucentBackground));
        QVERIFY(zone.testAttribute(Qt::WA_AlwaysShowToolTips));
        // Found by type alone, so a second QTimer child of the zone would make this lookup
        // ambiguous.
        auto* timer = zone.findChild<QTimer*>();
        QVERIFY(timer);
        QVERIFY(timer->isActive());
        QCOMPARE(timer->interval(), 1000);
    }

    void dragEnter_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("text") << "text/plain" << true << true;
        QTest::newRow("uri list") << "text/uri-list" << true << true;
        QTest::newRow("image") << "image/png" << true << false;
        // Differs from the first row only in the enabled flag; disabling the zone stands for a
        // running dialog.
        QTest::newRow("text while a dialog runs") << "text/plain" << false << false;
    }
    void dragEnter()
    {
        QFETCH(QString, format);
        QFETCH(bool, enabled);
        QFETCH(bool, accepted);
        XDropZone zone;
        zone.setEnabled(enabled);
        QCOMPARE(dragEnters(zone, format), accepted);
    }

    // Drops reach the main window's intake, which keeps web addresses and
    // leaves other schemes alone.
    void dropReachesMainWindow_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<QUrl>>("urls");
        QTest::addColumn<QStringList>("created");
        QTest::newRow("text address") << Page << QList<QUrl>() << QStringList{Page};
        const QString https = QStringLiteral("https://www.youtube.com/watch?v=zone2");
        // Three addresses go in and two tasks come out: http and https are kept, ftp is not.
        QTest::newRow("uri list")
            << QString()
            << QList<QUrl>{QUrl(Page), QUrl(https), QUrl(QStringLiteral("ftp://example.org/a.flv"))}
            << QStringList{Page, https};
        QTest::newRow("plain words") << QStringLiteral("not an address") << QList<QUrl>() << QStringList();
    }
    void dropReachesMainWindow()
    {
        QFETCH(QString, text);
        QFETCH(QList<QUrl>, urls);
        QFETCH(QStringList, created);
        // Declared before the zone, so it is destroyed after it and the zone's drop target
        // outlives the zone.
        MainWindow window;
        XDropZone zone;
        zone.setDropTarget(&window);
        QMimeData data;
        // Only the format under test is set. An empty text would still add text/plain, and
        // formats().first() could then name that instead of the URI list.
        if (!text.isEmpty())
            data.setText(text);
        if (!urls.isEmpty())
            data.setUrls(urls);
        QVERIFY(dragEnters(zone, data.formats().first()));
        drop(zone, &data);
        // The count catches tasks too many, the lookups below catch wrong addresses; neither check
        // would do alone.
        QCOMPARE(downloads(), created.size());
        for (const QString& url : created)
            QVERIFY2(XTaskStore::instance()->findTaskByUrl(url), qPrintable(url));
    }

    void dropIgnored_data()
    {
        QTest::addColumn<bool>("withTarget");
        QTest::addColumn<bool>("enabled");
        // Each row takes away just one condition, so a drop that gets through points to the check
        // that failed.
        QTest::newRow("no target yet") << false << true;
        QTest::newRow("while a dialog runs") << true << false;
    }
    void dropIgnored()
    {
        QFETCH(bool, withTarget);
        QFETCH(bool, enabled);
        MainWindow window;
        XDropZone zone;
        if (withTarget)
            zone.setDropTarget(&window);
        zone.setEnabled(enabled);
        QMimeData data;
        data.setText(Page);
        // Sent without a drag enter, so the drop handling itself has to refuse it and can't lean
        // on an earlier refusal.
        drop(zone, &data);
        QCOMPARE(downloads(), 0);
    }

    void speedText_data()
    {
        QTest::addColumn<int>("kbPerSecond");
        QTest::addColumn<QString>("text");
        QTest::newRow("none") << 0 << "0KB/s";
        QTest::newRow("512") << 512 << "512KB/s";
        // The unit changes at 1024, not 1000: 1023 stays in KB, 1024 / 1024 gives 1.0M and 1536 /
        // 1024 gives 1.5M. Exactly 102400 is still written out as 100.0M; one more is capped.
        QTest::newRow("1023") << 1023 << "1023KB/s";
        QTest::newRow("1024") << 1024 << "1.0M/s";
        QTest::newRow("1536") << 1536 << "1.5M/s";
        QTest::newRow("102400") << 102400 << "100.0M/s";
        QTest::newRow("102401") << 102401 << ">100M/s";
    }
    void speedText()
    {
        QFETCH(int, kbPerSecond);
        QFETCH(QString, text);
        QCOMPARE(XDropZone::speedText(kbPerSecond), text);
    }

    void statusText_data()
    {
        QTest::addColumn<QString>("codename");
        QTest::addColumn<QString>("lines");
        QTest::newRow("converting edition")
            << "videoconverter" << "Speed:1.5M/s, 2 item(s)\nConverting:1 item(s)\nPaused: 3 item(s)";
        QTest::newRow("download only") << "youtubedownloader" << "Speed:1.5M/s, 2 item(s)\nPaused: 3 item(s)";
    }
    void statusText()
    {
        QFETCH(QString, codename);
        QFETCH(QString, lines);
        // Must come before the expected text is built, since both the product name and the
        // converting line can depend on the edition.
        switchEdition(codename);
        TaskStatistics stats;
        // The counts all differ, so a swapped pair would show. The 7 waiting items appear in
        // neither edition's text, and the converting item only in the first.
        stats.downloadSpeed = 1536;
        stats.downloadingNum = 2;
        stats.convertingNum = 1;
        stats.pausedNum = 3;
        stats.waitingNum = 7;
        QCOMPARE(XDropZone::statusText(stats), OxPref::instance()->product_name() + QStringLiteral("\n") + lines);
    }

    void statusFromScheduler()
    {
        XDropZone zone;
        auto* title = zone.findChild<QLabel*>(QStringLiteral("lblTitle"));
        QVERIFY(title);
        // The text stays empty until the first updateStatusInfo call; building the zone does not
        // fill it.
        QVERIFY(zone.statusInfo().isEmpty());

        // No download runs: no speed under the picture, the tool tip still has it.
        zone.updateStatusInfo();
        QCOMPARE(title->text(), QString());
        QVERIFY(zone.statusInfo().contains(QStringLiteral("Speed:0KB/s, 0 item(s)")));
        QCOMPARE(zone.toolTip(), zone.statusInfo());

        runningDownload(Page);
        QCOMPARE(XTaskContrl::instance()->downloadingNum(), 1);
        zone.updateStatusInfo();
        // The speed is still 0; what brings the text out is the running download, not a speed
        // above zero.
        QCOMPARE(title->text(), QStringLiteral("0KB/s"));
        QVERIFY(zone.statusInfo().contains(QStringLiteral("Speed:0KB/s, 1 item(s)")));
        QCOMPARE(zone.toolTip(), zone.statusInfo());
    }

    // Under the 40 pixel picture the whole speed shows, however long.
    void speedTextIsNeverCut_data()
    {
        QTest::addColumn<int>("speed");
        QTest::newRow("0KB/s") << 0;
        QTest::newRow("1023KB/s") << 1023;
        QTest::newRow("100.0M/s") << 102400;
        // Far beyond the limit, to measure the capped text; the other rows give the longest texts
        // of their units.
        QTest::newRow(">100M/s") << 999999;
    }
    void speedTextIsNeverCut()
    {
        QFETCH(int, speed);
        // The scheduler adds the speeds of the rows of its model; kept for
        // the rest of the run, as the program's own model is.
        static XTaskModel* model = new XTaskModel;
        XTaskContrl::instance()->setModel(model);
        XDropZone zone;
        // Shown so that the layout gives the label a real size to measure.
        zone.show();
        auto* title = zone.findChild<QLabel*>(QStringLiteral("lblTitle"));
        // The cast holds only as long as the test's store creates FakeTask objects; their
        // kbPerSecond sets the speed directly.
        auto* task = static_cast<FakeTask*>(runningDownload(Page));
        task->kbPerSecond = speed;
        zone.updateStatusInfo();
        // Lets the layout take in the new text before the label is measured.
        QCoreApplication::processEvents();
        QCOMPARE(title->text(), XDropZone::speedText(speed));
        const int needs = title->fontMetrics().horizontalAdvance(title->text());
        QVERIFY2(needs <= title->contentsRect().width(),
                 qPrintable(QStringLiteral("needs %1 px, has %2").arg(needs).arg(title->contentsRect().width())));
        QVERIFY(title->fontMetrics().height() <= title->contentsRect().height());
    }

    // Where the zone first goes: the top right corner when the main window
    // leaves it free, another free corner when not, and over the task list,
    // away from the window's buttons, when the window covers every corner.
    void firstPlaceKeepsClearOfTheMainWindow_data()
    {
        QTest::addColumn<QRect>("window");
        QTest::addColumn<QRect>("list");
        QTest::addColumn<QPoint>("expected");
        const QRect area(0, 0, 1280, 1024);
        // The window ends at x = 810, so the zone's place at (1210, 30) is free.
        QTest::newRow("small window at the left") << QRect(10, 10, 800, 600) << QRect(150, 100, 650, 450)
                                                  << QPoint(1280 - 40 - 30, 30);
        // This window covers the top right corner but ends at y = 600, so the zone goes down to
        // (1210, 954).
        QTest::newRow("window at the top right") << QRect(400, 0, 880, 600) << QRect(550, 100, 700, 450)
                                                 << QPoint(1280 - 40 - 30, 1024 - 40 - 30);
        // No corner is free, so the place is counted from the list's lower right end, (1270, 950),
        // less 70 each way: (1200, 880).
        QTest::newRow("window over the whole screen") << area << QRect(150, 100, 1120, 850)
                                                      << QPoint(150 + 1120 - 40 - 30, 100 + 850 - 40 - 30);
    }
    void firstPlaceKeepsClearOfTheMainWindow()
    {
        QFETCH(QRect, window);
        QFETCH(QRect, list);
        QFETCH(QPoint, expected);
        // A static function of plain rectangles, so the result does not depend on the screen the
        // test runs on.
        QCOMPARE(XDropZone::firstPosition(QRect(0, 0, 1280, 1024), QSize(40, 40), window, list), expected);
    }

    void aStoredPlaceIsNotMoved()
    {
        setDropZonePos(QPoint(100, 120));
        XDropZone zone;
        zone.placeClearOf(screenRect(), QRect(200, 200, 400, 400));
        QCOMPARE(zone.pos(), QPoint(100, 120));
        // Zero stands for a place never stored. It is set while the zone above still lives: a zone
        // stores its place when destroyed, which would overwrite this value if it went in between.
        setDropZonePos(QPoint(0, 0));
        XDropZone first;
        first.placeClearOf(screenRect(), QRect(200, 200, 400, 400));
        // The window fills the screen, so the list decides: its far edges are at 600, and 600 - 70
        // gives 530 both ways.
        QCOMPARE(first.pos(), QPoint(200 + 400 - 70, 200 + 400 - 70));
    }

    void animation()
    {
        XDropZone zone;
        // The skin assigns the pictures through the style sheet.
        zone.setStyleSheet(QStringLiteral("XDropZone{qproperty-image0: \"a0.png\"; qproperty-image1: \"a1.png\";"
                                          "qproperty-image2: \"a2.png\"; qproperty-image3: \"a3.png\";"
                                          "qproperty-defaultImage: \"idle.png\";}"));
        // Style sheet properties are assigned when a widget is polished, which normally waits
        // until it is shown; this zone never is.
        zone.ensurePolished();
        QCOMPARE(zone.image2(), QStringLiteral("a2.png"));
        auto* picture = zone.findChild<QFrame*>(QStringLiteral("lblImage"));
        QVERIFY(picture);

        zone.showImages();
        QCOMPARE(picture->styleSheet(), sheetFor("idle.png"));

        XTask* task = runningDownload(Page);
        QStringList shown;
        // One call more than there are pictures, so the fifth shows the step from the last back to
        // the first.
        for (int i = 0; i < 5; ++i) {
            zone.showImages();
            shown << picture->styleSheet();
        }
        QCOMPARE(shown, (QStringList{sheetFor("a0.png"), sheetFor("a1.png"), sheetFor("a2.png"), sheetFor("a3.png"),
                                     sheetFor("a0.png")}));

        // A pause in the downloads does not restart the animation.
        XTaskContrl::instance()->stopTask(task);
        QCOMPARE(XTaskContrl::instance()->downloadingNum(), 0);
        zone.showImages();
        QCOMPARE(picture->styleSheet(), sheetFor("idle.png"));
        run(task);
        QCOMPARE(XTaskContrl::instance()->downloadingNum(), 1);
        // The five calls ended on a0, and the idle picture did not move the counter, so a1 is
        // next; a restart would show a0 again.
        zone.showImages();
        QCOMPARE(picture->styleSheet(), sheetFor("a1.png"));
    }

    void placement_data()
    {
        const QRect screen = screenRect();
        QTest::addColumn<QPoint>("stored");
        QTest::addColumn<bool>("used");
        QTest::newRow("inside") << QPoint(100, 120) << true;
        QTest::newRow("never stored") << QPoint(0, 0) << false;
        QTest::newRow("x at the edge") << QPoint(0, 120) << false;
        QTest::newRow("y at the edge") << QPoint(100, 0) << false;
        QTest::newRow("negative") << QPoint(-5, 120) << false;
        // Both coordinates must be above 0 and more than 30 pixels from the far edge. On a screen
        // 1280 wide, 1250 is refused and 1249, the next row, is used.
        QTest::newRow("right edge") << QPoint(screen.width() - 30, 120) << false;
        QTest::newRow("just inside right") << QPoint(screen.width() - 31, 120) << true;
        QTest::newRow("bottom edge") << QPoint(100, screen.height() - 30) << false;
    }
    void placement()
    {
        QFETCH(QPoint, stored);
        QFETCH(bool, used);
        setDropZonePos(stored);
        XDropZone zone;
        // A refused place is not pulled back to the nearest edge: the zone goes to the top right
        // corner, even when only one coordinate was bad.
        QCOMPARE(zone.pos(), used ? stored : topRightCorner(zone));
    }

    void dragAndKeepPosition()
    {
        setDropZonePos(QPoint(100, 120));
        // On the heap, so the test chooses when it is destroyed and can read the stored place
        // before and after.
        auto* zone = new XDropZone;
        // Only the left button moves it.
        mouse(*zone, QEvent::MouseButtonPress, Qt::RightButton, QPoint(10, 10), QPoint(110, 130));
        mouse(*zone, QEvent::MouseMove, Qt::RightButton, QPoint(50, 50), QPoint(150, 170));
        QCOMPARE(zone->pos(), QPoint(100, 120));

        mouse(*zone, QEvent::MouseButtonPress, Qt::LeftButton, QPoint(10, 10), QPoint(110, 130));
        // The press at global (110,130) on a zone at (100,120) holds it by the offset (10,10), so
        // global (300,200) puts it at (290,190). The local point (50,50) would give another result
        // if it were used.
        mouse(*zone, QEvent::MouseMove, Qt::LeftButton, QPoint(50, 50), QPoint(300, 200));
        QCOMPARE(zone->pos(), QPoint(290, 190));
        mouse(*zone, QEvent::MouseButtonRelease, Qt::LeftButton, QPoint(10, 10), QPoint(300, 200));
        // The move still reports the left button as held, so it is the release that has to end the
        // drag, not the button state.
        mouse(*zone, QEvent::MouseMove, Qt::LeftButton, QPoint(60, 60), QPoint(400, 300));
        QCOMPARE(zone->pos(), QPoint(290, 190));

        // Kept only when the zone goes.
        QCOMPARE(dropZonePos(), QPoint(100, 120));
        delete zone;
        QCOMPARE(dropZonePos(), QPoint(290, 190));
    }

    void doubleClick_data()
    {
        QTest::addColumn<QString>("actionName");
        QTest::addColumn<int>("button");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<int>("triggered");
        QTest::newRow("left") << "actionHideOrShowWindow" << int(Qt::LeftButton) << true << 1;
        QTest::newRow("right") << "actionHideOrShowWindow" << int(Qt::RightButton) << true << 0;
        // The zone picks the action by object name, so an action under another name must stay
        // untouched.
        QTest::newRow("no such action") << "actionOther" << int(Qt::LeftButton) << true << 0;
        QTest::newRow("while a dialog runs") << "actionHideOrShowWindow" << int(Qt::LeftButton) << false << 0;
    }
    void doubleClick()
    {
        QFETCH(QString, actionName);
        QFETCH(int, button);
        QFETCH(bool, enabled);
        QFETCH(int, triggered);
        XDropZone zone;
        // Comes first in the zone's action list and has no name, so the search has to pass over it
        // to reach the real action.
        QAction separator(&zone);
        separator.setSeparator(true);
        QAction action(&zone);
        action.setObjectName(actionName);
        zone.addAction(&separator);
        zone.addAction(&action);
        zone.setEnabled(enabled);
        QSignalSpy spy(&action, &QAction::triggered);
        // The button travels through the table as an int and is cast back here.
        mouse(zone, QEvent::MouseButtonDblClick, Qt::MouseButton(button), QPoint(5, 5), QPoint(105, 125));
        QCOMPARE(spy.count(), triggered);
    }
};

// Widgets need the application object this macro creates. The moc file is included below because
// the Q_OBJECT class is defined in a source file.
QTEST_MAIN(TstDropZone)
#include "tst_dropzone.moc"
