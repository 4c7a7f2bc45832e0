// The real program on displays of its own, under the openbox window manager
// and without one, at small screens and at a scale factor of 2: its windows
// lie on the screen with their frames, reopen where they were closed, and
// the feed browser comes up in front. Screenshots go to the artefacts.
#include "AppProcess.h"
#include "OxPref.h"
#include "TestEnv.h"
#include "TestFiles.h"
#include "WmDisplay.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

namespace {
// Printed by the program and awaited before any window is looked for. It has to match that output
// letter for letter, or waitForOutput() will not find it.
const QByteArray SplashLine = "command:close splash screen";

// Writes size and place in the form X tools use. A negative number brings its own minus, so only
// the others get a plus: 780x520 at (-300, -200) becomes "780x520-300-200", and at (10, 20)
// "780x520+10+20".
QString rectText(const QRect& r)
{
    return QStringLiteral("%1x%2%3%4%5%6")
        .arg(r.width())
        .arg(r.height())
        .arg(r.x() < 0 ? QString() : QStringLiteral("+"))
        .arg(r.x())
        .arg(r.y() < 0 ? QString() : QStringLiteral("+"))
        .arg(r.y());
}

// The frame of the window once it has stopped moving; null when it never showed.
QRect settledFrame(const WmDisplay& display, AppProcess& app, const QString& title, qulonglong* id = nullptr)
{
    // Asks for the frame about every 200 ms and gives up after 60 seconds or as soon as the
    // program has ended, so a crash does not cost the full wait.
    QElapsedTimer timer;
    timer.start();
    qulonglong window = 0;
    QRect last;
    int same = 0;
    while (same < 5 && timer.elapsed() < 60000 && app.running()) {
        // Asked again each time: until all are framed, the biggest may be another.
        const qulonglong now = display.findWindow(app.pid(), title);
        const QRect frame = now ? display.frameGeometry(now) : QRect();
        // Counts readings equal to the one before. A new window, a moved frame or no frame sets it
        // back to 0, so the same answer must come six times running, which takes about a second.
        same = now == window && frame == last && !frame.isNull() ? same + 1 : 0;
        window = now;
        last = frame;
        QTest::qWait(200);
    }
    // Filled in even when the window never settled, so callers should test the returned frame
    // before using the id.
    if (id)
        *id = window;
    return same >= 5 ? last : QRect();
}

// Makes the folder on the way, so the path can be written to at once.
QString shotPath(const QString& name)
{
    const QString dir = TestEnv::artifactDir() + QStringLiteral("/windowplace");
    QDir().mkpath(dir);
    return dir + QLatin1Char('/') + name + QStringLiteral(".png");
}

QString rowName()
{
    return QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('_'));
}
}

// Each test starts a display and runs the program as a separate process on it. What the two share
// is the settings file at OxPref's filePath(): the tests clear it or write to it before the start,
// and the program reads it. Windows are found by process id and by title, which for the main
// window is m_product.
class TestWindowPlace : public QObject
{
    Q_OBJECT
    QString m_product;

    // The screen size is in real pixels, also in the row with scale 2. An empty scale means that
    // the variable is not set at all.
    static void addScreens()
    {
        QTest::addColumn<QSize>("screen");
        QTest::addColumn<bool>("windowManager");
        QTest::addColumn<QString>("scale");
        QTest::newRow("openbox 800x600") << QSize(800, 600) << true << QString();
        QTest::newRow("openbox 1366x768") << QSize(1366, 768) << true << QString();
        QTest::newRow("openbox 1920x1080 scale 2") << QSize(1920, 1080) << true << QStringLiteral("2");
        QTest::newRow("no window manager 800x600") << QSize(800, 600) << false << QString();
    }

    // Starts from the display's own environment, so the program opens its windows there and not on
    // the display the test runs on.
    static QProcessEnvironment programEnvironment(const WmDisplay& display, const QString& scale)
    {
        QProcessEnvironment env = display.environment();
        if (!scale.isEmpty())
            env.insert(QStringLiteral("QT_SCALE_FACTOR"), scale);
        return env;
    }

private slots:
    void initTestCase() { m_product = OxPref::instance()->product_name(); }

    // Runs once for each row but not between the program runs inside a row, so what one run stores
    // is there for the next.
    void init()
    {
        // Every row begins as a first run.
        TestEnv::resetFramework();
        QFile::remove(OxPref::instance()->filePath());
        TestEnv::resetFramework();
    }

    void liesOnTheScreenAndReopensWhereItWasClosed_data() { addScreens(); }
    void liesOnTheScreenAndReopensWhereItWasClosed()
    {
        QFETCH(QSize, screen);
        QFETCH(bool, windowManager);
        QFETCH(QString, scale);
        WmDisplay display(screen, windowManager);
        QVERIFY2(display.start(), "no X display");
        const QRect whole(QPoint(0, 0), screen);
        QList<QRect> frames;
        // The runs share one display and one settings file, while the process is new each time.
        // That makes each run after the first a true reopening.
        for (int run = 1; run <= 4; ++run) {
            AppProcess app({}, programEnvironment(display, scale));
            QVERIFY2(app.waitForOutput(SplashLine), app.errors().constData());
            const QRect frame = settledFrame(display, app, m_product);
            QVERIFY2(!frame.isNull(), "the main window never showed");
            if (run == 1 || run == 4)
                QVERIFY(display.screenshot(shotPath(rowName() + QStringLiteral("_run%1").arg(run))));
            // The frame includes the window manager's border and title bar, so a window whose
            // contents fit but whose title bar sticks out fails.
            QVERIFY2(whole.contains(frame), qPrintable(QStringLiteral("run %1: %2 on a screen of %3")
                                                          .arg(run)
                                                          .arg(rectText(frame), rectText(whole))));
            frames << frame;
            // The program must end in good order on SIGTERM, with exit code 0, as the next run
            // depends on the place kept from this one.
            QCOMPARE(app.signalAndWait(SIGTERM), 0);
        }
        // Three restarts after the first run: where it was left, give or take a pixel or two.
        const QPoint moved = frames.last().topLeft() - frames.first().topLeft();
        // The last run is compared with the first and not with the one before it, so that small
        // shifts add up: one pixel per restart makes 3 after three restarts and fails, while a
        // single rounding step passes.
        QVERIFY2(qAbs(moved.x()) <= 2 && qAbs(moved.y()) <= 2,
                 qPrintable(QStringLiteral("from %1 to %2").arg(rectText(frames.first()), rectText(frames.last()))));
        QCOMPARE(frames.last().size(), frames.first().size());
    }

    // A place and size kept from a bigger screen, or a screen that is gone,
    // or a window left hanging over the top left corner.
    void aStoredPlaceOffTheScreenIsBroughtBack_data()
    {
        QTest::addColumn<QString>("key");
        // A QVariant column lets the rows store a point, a rectangle or a flag, each under the key
        // that goes with it.
        QTest::addColumn<QVariant>("value");
        QTest::newRow("an earlier version's place") << "pos" << QVariant(QPoint(1700, 1300));
        QTest::newRow("off the screen") << "client" << QVariant(QRect(1700, 1300, 1600, 1200));
        QTest::newRow("over the top left corner") << "client" << QVariant(QRect(-300, -200, 780, 520));
        QTest::newRow("maximized when it was left") << "maximized" << QVariant(true);
    }
    void aStoredPlaceOffTheScreenIsBroughtBack()
    {
        QFETCH(QString, key);
        QFETCH(QVariant, value);
        QSettings store(OxPref::instance()->filePath(), QSettings::IniFormat);
        store.setValue(QStringLiteral("OxWindowGeometry/OxWidgetFrame/") + key, value);
        // Written in every row, so even the maximized one has a normal size of 1600x1200 behind
        // it, twice as wide and as high as the screen used here.
        store.setValue(QStringLiteral("OxWindowGeometry/OxWidgetFrame/size"), QSize(1600, 1200));
        // The program is another process and sees only what is in the file, so the values must be
        // written out before it starts.
        store.sync();
        WmDisplay display(QSize(800, 600), true);
        QVERIFY2(display.start(), "no X display");
        AppProcess app({}, display.environment());
        QVERIFY2(app.waitForOutput(SplashLine), app.errors().constData());
        const QRect frame = settledFrame(display, app, m_product);
        QVERIFY(display.screenshot(shotPath(QStringLiteral("stored_") + rowName())));
        QVERIFY2(QRect(0, 0, 800, 600).contains(frame), qPrintable(rectText(frame)));
        QCOMPARE(app.signalAndWait(SIGTERM), 0);
    }

    // Reopened at start because it was open at the last exit: in front of
    // the main window, not behind it.
    void theFeedBrowserReopensInFront_data()
    {
        QTest::addColumn<QSize>("screen");
        QTest::addColumn<QString>("scale");
        QTest::newRow("openbox 1366x768") << QSize(1366, 768) << QString();
        QTest::newRow("openbox 1920x1080 scale 2") << QSize(1920, 1080) << QStringLiteral("2");
    }
    void theFeedBrowserReopensInFront()
    {
        QFETCH(QSize, screen);
        QFETCH(QString, scale);
        QTemporaryDir dir;
        const QString config = dir.filePath(QStringLiteral("framework.ini"));
        // The program gets a framework file of its own with another codename. The product name
        // stays as it was, because the main window is looked up by it further down.
        QVERIFY(TestFiles::write(config, "[Framework]\nproduct_name=" + m_product.toUtf8()
                                             + "\nproduct_codename=clipfetch_youtube\n"));
        {
            // The inner block matters: the store writes its value to the file when it is destroyed
            // at the closing brace, ahead of the program's start.
            QSettings store(OxPref::instance()->filePath(), QSettings::IniFormat);
            store.setValue(QStringLiteral("feedDialogVisible"), true);
        }
        WmDisplay display(screen, true);
        QVERIFY2(display.start(), "no X display");
        QProcessEnvironment env = programEnvironment(display, scale);
        env.insert(QStringLiteral("CLIPFETCH_FRAMEWORK_CONFIG"), config);
        AppProcess app({}, env);
        QVERIFY2(app.waitForOutput(SplashLine), app.errors().constData());
        qulonglong main = 0;
        qulonglong feed = 0;
        // Both windows have to come to rest before the stacking order is read, since a window that
        // is still opening may yet change it.
        QVERIFY(!settledFrame(display, app, m_product, &main).isNull());
        const QRect feedFrame = settledFrame(display, app, QStringLiteral("YouTube Video Browser"), &feed);
        QVERIFY2(!feedFrame.isNull(), "the feed browser did not reopen");
        QVERIFY(display.screenshot(shotPath(QStringLiteral("feed_browser_") + rowName())));
        const QList<qulonglong> stack = display.stacking();
        // indexOf() gives -1 for a window that is not in the list, and any place of the feed
        // browser would beat that. Both must be present for the next comparison to mean anything.
        QVERIFY2(stack.contains(main) && stack.contains(feed), qPrintable(QString::number(stack.size())));
        // The list runs from the bottom to the top, so the higher index is the window in front.
        QVERIFY2(stack.indexOf(feed) > stack.indexOf(main),
                 qPrintable(QStringLiteral("the feed browser (%1) lies behind the main window (%2) in %3")
                                .arg(feed)
                                .arg(main)
                                .arg(QString::number(stack.indexOf(feed)) + QLatin1Char('<') + QString::number(stack.indexOf(main)))));
        QCOMPARE(app.signalAndWait(SIGTERM), 0);
    }
};

QTEST_MAIN(TestWindowPlace)
#include "tst_windowplace.moc"
