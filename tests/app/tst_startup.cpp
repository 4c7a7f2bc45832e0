// The real program, started and ended from outside.
#include "AppProcess.h"
#include "Ox.h"
#include "OxConfig.h"
#include "OxPref.h"
#include "OxSingleInstance.h"
#include "TestEnv.h"
#include "TestFiles.h"
#include "TestHttpServer.h"
#include "XPref_General.h"

#include <QLocalServer>
#include <QSettings>
#include <QStandardPaths>
#include <QtTest>

#include <csignal>

namespace {
const QByteArray SplashLine = "command:close splash screen";
}

class TestStartup : public QObject
{
    Q_OBJECT
    static QByteArray findWindow(const QString& name, qint64 pid)
    {
        QProcess search;
        search.start(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                 QStringLiteral("--pid"), QString::number(pid), QStringLiteral("--name"), name});
        search.waitForFinished(10000);
        return search.readAllStandardOutput().trimmed();
    }

private slots:
    void init() { TestEnv::resetFramework(); }

    void startsAndEndsOnSignal_data()
    {
        QTest::addColumn<int>("signalNumber");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGINT") << int(SIGINT);
    }
    void startsAndEndsOnSignal()
    {
        QFETCH(int, signalNumber);
        AppProcess app;
        QVERIFY2(app.waitForOutput(SplashLine), app.errors().constData());
        QCOMPARE(app.signalAndWait(signalNumber), 0);
        // The line once, with no line end, and nothing else on stdout.
        QCOMPARE(app.output(), SplashLine);
        // The normal way out ran: the window placement reached the store.
        QSettings store(OxPref::instance()->filePath(), QSettings::IniFormat);
        QVERIFY2(store.contains(QStringLiteral("OxWindowGeometry/OxWidgetFrame/size")),
                 qPrintable(store.allKeys().join(QLatin1Char(' '))));
    }

    void endingOnASignalSavesTheTaskList()
    {
        // A task list of an earlier run, written without the keys a save
        // adds: finding them afterwards shows the list was written out.
        const QString path = Ox::appDataPath() + QStringLiteral("/config/download.ini");
        QVERIFY(TestFiles::write(path, "[download]\ncount=1\n\n[download_0]\nid=1700000000_1\n"
                                       "url=http://127.0.0.1:9/v.flv\ntitle=kept\nvisible=true\n"));
        AppProcess app;
        QVERIFY2(app.waitForOutput(SplashLine), app.errors().constData());
        QCOMPARE(app.signalAndWait(SIGTERM), 0);
        QSettings tasks(path, QSettings::IniFormat);
        QCOMPARE(tasks.value(QStringLiteral("download/count")).toInt(), 1);
        QCOMPARE(tasks.value(QStringLiteral("download_0/title")).toString(), QStringLiteral("kept"));
        QVERIFY2(tasks.contains(QStringLiteral("download_0/fileSize")), qPrintable(tasks.allKeys().join(QLatin1Char(' '))));
    }

    // Hundreds of unfinished tasks, started at start-up: a few downloading
    // from a server that keeps them waiting, the rest queued. A signal ends
    // the program and the whole list is written back.
    void endingWithManyStartedTasksSavesTheList()
    {
        TestHttpServer server;
        TestHttpServer::Response slow = TestHttpServer::Response::ok(QByteArray(1000, 'v'), "video/x-flv");
        slow.delayMs = 3000;
        server.route(QStringLiteral("/v.flv"), slow);
        QVERIFY(server.start());
        const int tasks = 300;
        QByteArray text = "[download]\ncount=" + QByteArray::number(tasks) + "\n";
        for (int i = 0; i < tasks; ++i) {
            const QByteArray n = QByteArray::number(i);
            text += "[download_" + n + "]\nid=1700000000_" + QByteArray::number(i + 1).rightJustified(5, '0')
                + "\nurl=\"" + server.urlText(QStringLiteral("/v.flv")).toLatin1() + "?n=" + n
                + "\"\ntitle=clip " + n + "\nresult=0\nvisible=true\n";
        }
        const QString path = Ox::appDataPath() + QStringLiteral("/config/download.ini");
        QVERIFY(TestFiles::write(path, text));
        XPref_General::instance()->setAutoTask(true);
        XPref_General::instance()->save();
        AppProcess app;
        QVERIFY2(app.waitForOutput(SplashLine), app.errors().constData());
        QTRY_VERIFY_WITH_TIMEOUT(!server.requests().isEmpty(), 20000);
        QCOMPARE(app.signalAndWait(SIGTERM), 0);
        QSettings saved(path, QSettings::IniFormat);
        QCOMPARE(saved.value(QStringLiteral("download/count")).toInt(), tasks);
        QStringList titles;
        for (int i = 0; i < tasks; ++i)
            titles << saved.value(QStringLiteral("download_%1/title").arg(i)).toString();
        titles.sort();
        QCOMPARE(titles.first(), QStringLiteral("clip 0"));
        QCOMPARE(titles.removeDuplicates(), 0);
        QVERIFY2(saved.contains(QStringLiteral("download_0/fileSize")), qPrintable(saved.allKeys().join(QLatin1Char(' '))));
    }

    void windowIsShownOnARealDisplay()
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY") || QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
            QSKIP("needs an X display and xdotool");
        AppProcess app;
        QVERIFY2(app.waitForOutput(SplashLine), app.errors().constData());
        // The frame is a mapped top-level window titled with the product.
        QByteArray found;
        QTRY_VERIFY_WITH_TIMEOUT(!(found = findWindow(QStringLiteral("^Clipfetch$"), app.pid())).isEmpty(), 15000);
        QCOMPARE(app.signalAndWait(SIGTERM), 0);
    }

    // A plain X server has no tray: auto hide must not leave the user
    // without a window, and a second start shows it in any case.
    void autoHideWithoutATrayLeavesTheWindowShown()
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY") || QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
            QSKIP("needs an X display and xdotool");
        XPref_General::instance()->setAutoHide(true);
        XPref_General::instance()->save();
        AppProcess app;
        QVERIFY2(app.waitForOutput(SplashLine), app.errors().constData());
        QByteArray found;
        QTRY_VERIFY_WITH_TIMEOUT(!(found = findWindow(QStringLiteral("^Clipfetch$"), app.pid())).isEmpty(), 15000);
        // Still there once the start has settled.
        QTest::qWait(1000);
        QVERIFY(!findWindow(QStringLiteral("^Clipfetch$"), app.pid()).isEmpty());
        AppProcess second;
        QCOMPARE(second.waitForExit(), 0);
        QVERIFY(!findWindow(QStringLiteral("^Clipfetch$"), app.pid()).isEmpty());
        QCOMPARE(app.signalAndWait(SIGTERM), 0);
        XPref_General::instance()->setAutoHide(false);
        XPref_General::instance()->save();
    }

    void secondStartEndsAtOnce_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("plain") << QStringList();
        QTest::newRow("page address") << QStringList{QStringLiteral("http://127.0.0.1:9/watch?v=1")};
    }
    void secondStartEndsAtOnce()
    {
        QFETCH(QStringList, args);
        AppProcess first;
        QVERIFY2(first.waitForOutput(SplashLine), first.errors().constData());
        AppProcess second(args);
        QCOMPARE(second.waitForExit(), 0);
        QCOMPARE(second.output(), QByteArray());
        QVERIFY(first.running());
        QCOMPARE(first.signalAndWait(SIGTERM), 0);
    }

    // A running copy that takes the connection and never answers (it
    // hangs): the later start says so in a box and ends with a failure.
    void aRunningCopyThatNeverAnswers()
    {
        QLocalServer hung;
        QVERIFY2(hung.listen(OxSingleInstance::serverNameFor(OxConfig::instance().productKey)),
                 qPrintable(hung.errorString()));
        AppProcess second({QStringLiteral("http://127.0.0.1:9/watch?v=3")});
        QTRY_VERIFY2_WITH_TIMEOUT(second.errors().contains("does not answer") || !second.running(),
                                  second.errors().constData(), 30000);
        QVERIFY2(second.running(), second.errors().constData());
        // On a real display the box is a window of its own.
        if (!qEnvironmentVariableIsEmpty("DISPLAY") && !QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
            QTRY_VERIFY_WITH_TIMEOUT(!findWindow(QStringLiteral("^Clipfetch$"), second.pid()).isEmpty(), 15000);
        // Closing the box (here: the end asked for from outside) ends the start.
        const int code = second.signalAndWait(SIGTERM);
        QVERIFY2(code > 0, qPrintable(QString::number(code)));
        QVERIFY(!second.output().contains(SplashLine));
    }

    // What the user sees on the terminal is a warning or an error, never
    // the program's own debug lines; each line is marked with its kind.
    void terminalShowsNoDebugLines()
    {
        const QString path = Ox::appDataPath() + QStringLiteral("/config/download.ini");
        QVERIFY(TestFiles::write(path, "[download]\ncount=2\n\n[download_0]\nid=1700000000_1\n"
                                       "url=http://127.0.0.1:9/a.flv\ntitle=one\nvisible=true\n\n"
                                       "[download_1]\nid=1700000000_2\nurl=http://127.0.0.1:9/b.flv\n"
                                       "title=two\nresult=1\nvisible=true\n"));
        qputenv("QT_MESSAGE_PATTERN", "%{type}: %{message}");
        AppProcess app;
        qunsetenv("QT_MESSAGE_PATTERN");
        QVERIFY2(app.waitForOutput(SplashLine), app.errors().constData());
        // Time for the list to be laid out and painted.
        QTest::qWait(1500);
        QCOMPARE(app.signalAndWait(SIGTERM), 0);
        const QList<QByteArray> lines = app.errors().split('\n');
        for (const QByteArray& line : lines) {
            QVERIFY2(!line.startsWith("debug: ") && !line.startsWith("info: "), line.constData());
            QVERIFY2(!line.contains("connectSlotsByName"), line.constData());
        }
    }

    void aCrashLeavesNothingInTheWay()
    {
        {
            AppProcess crashed;
            QVERIFY(crashed.waitForOutput(SplashLine));
            QCOMPARE(crashed.signalAndWait(SIGKILL), -2);
        }
        AppProcess next;
        QVERIFY2(next.waitForOutput(SplashLine), next.errors().constData());
        QCOMPARE(next.signalAndWait(SIGTERM), 0);
    }

    void signalDuringTheStartDialogStillEnds()
    {
        // The New Download dialog opens before the window shows.
        AppProcess app({QStringLiteral("http://127.0.0.1:9/watch?v=2")});
        QTest::qWait(1500);
        QVERIFY(app.running());
        QCOMPARE(app.signalAndWait(SIGTERM), 0);
    }

    void optionsAnswerWithoutAWindow_data()
    {
        QTest::addColumn<QString>("option");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("version") << QStringLiteral("--version") << QByteArray("Clipfetch 1.0.0\n");
        QTest::newRow("help") << QStringLiteral("--help") << QByteArray("--version");
    }
    void optionsAnswerWithoutAWindow()
    {
        QFETCH(QString, option);
        QFETCH(QByteArray, expected);
        AppProcess app({option});
        QCOMPARE(app.waitForExit(), 0);
        QVERIFY2(app.output().contains(expected), app.output().constData());
        QVERIFY(!app.output().contains(SplashLine));
    }
};

QTEST_GUILESS_MAIN(TestStartup)
#include "tst_startup.moc"
