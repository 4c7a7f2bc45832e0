/*
 * Runs the power actions, the sleep lock and the termination signals against a recording backend,
 * so a case can read the calls meant for the system as plain strings. Before a case starts,
 * m_backend is put in as the shared instance and the static state (lock count, countdown, message
 * boxes) is put back to a known start. The case then drives OxPowerState or OxPowerOptionWidget
 * and compares m_backend.calls with the expected list. Cases that enter an event loop set up their
 * timer first, because the call that follows blocks.
 */
#include "OxMessageBox.h"
#include "OxPower.h"
#include "OxPref.h"
#include "PowerBackend.h"
#include "TerminationSignals.h"
#include "TestEnv.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

#include <csignal>

// QtTest runs the private slots in the order of declaration. A slot with a _data partner runs once
// per row, and init() and cleanup() surround each of these runs.
class TestOxPower : public QObject
{
    Q_OBJECT
private slots:
    // The order matters: the backend must be in place before the leftover references are released,
    // and the call list is emptied after that.
    void init()
    {
        TestEnv::resetFramework();
        m_backend = RecordingPowerBackend();
        PowerBackend::setInstance(&m_backend);
        // The count is static and outlives a case. A failed QVERIFY returns from its slot at once,
        // so the releases at the end of that slot may not have run.
        while (OxPowerOptionWidget::ref_StopPowerSleep() > 0)
            OxPowerOptionWidget::releaseRef_StopPowerSleep();
        // Draining the count can itself record a "release", which would upset the cases that
        // compare the whole list.
        m_backend.calls.clear();
        // No notice unless a test asks for one.
        OxPowerState::setCountdownSeconds(0);
        OxMessageBox::clearShown();
        OxMessageBox::setHandler([](const OxMessageRecord&) { return QMessageBox::Ok; });
    }
    // The backend and the handler are installed as shared state, so both are taken out again
    // before the next case or the end of the test object.
    void cleanup()
    {
        PowerBackend::setInstance(nullptr);
        OxMessageBox::setHandler(nullptr);
    }

    // With no backend set, instance() must still hand out a recording one. The cast gives null for
    // another type, and the check then fails.
    void theHarnessNeverReachesTheSystem()
    {
        PowerBackend::setInstance(nullptr);
        QVERIFY(!qEnvironmentVariableIsEmpty("CLIPFETCH_TEST_ROOT"));
        QVERIFY(dynamic_cast<RecordingPowerBackend*>(PowerBackend::instance()));
    }

    // An empty call stands for "the backend is not asked at all". States 3 and -1 are such rows:
    // exec() must return false and leave the list empty.
    void powerStatesAskTheSystem_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("call");
        QTest::addColumn<bool>("started");
        QTest::newRow("standby") << 1 << QStringLiteral("suspend") << true;
        QTest::newRow("sleep") << 2 << QStringLiteral("hibernate") << true;
        QTest::newRow("shutdown") << 4 << QStringLiteral("poweroff") << true;
        QTest::newRow("unknown") << 3 << QString() << false;
        QTest::newRow("negative") << -1 << QString() << false;
    }
    void powerStatesAskTheSystem()
    {
        QFETCH(int, state);
        QFETCH(QString, call);
        QFETCH(bool, started);
        // Settings reach the disk before the machine goes down.
        OxPref::instance()->setValue(QStringLiteral("probe"), state);
        QCOMPARE(OxPowerState(state).exec(), started);
        // State 4 expects the one-entry list {"poweroff"}, while state 3 expects an empty list. A
        // second call for one action would fail as well.
        QCOMPARE(m_backend.calls, call.isEmpty() ? QStringList() : QStringList{call});
        if (started) {
            QSettings onDisk(OxPref::instance()->filePath(), QSettings::IniFormat);
            QCOMPARE(onDisk.value(QStringLiteral("probe")).toInt(), state);
        }
    }

    void refusedActionIsReported()
    {
        // The backend now answers false. exec() has to pass that on as its own result and also
        // leave one message box in the record.
        m_backend.result = false;
        QVERIFY(!OxPowerState(OxPowerState::Shutdown).exec());
        // The user is told, not only the debug output.
        QCOMPARE(OxMessageBox::shown().size(), 1);
        QVERIFY2(OxMessageBox::shown().first().text.contains(QLatin1String("refused")),
                 qPrintable(OxMessageBox::shown().first().text));
    }

    // A notice counts down first; Cancel keeps the machine running.
    void countdownComesFirst_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<bool>("cancel");
        QTest::addColumn<QString>("call");
        QTest::newRow("shutdown, waited") << 4 << false << QStringLiteral("poweroff");
        QTest::newRow("shutdown, cancelled") << 4 << true << QString();
        QTest::newRow("hibernate, cancelled") << 2 << true << QString();
        QTest::newRow("standby, waited") << 1 << false << QStringLiteral("suspend");
    }
    void countdownComesFirst()
    {
        QFETCH(int, state);
        QFETCH(bool, cancel);
        QFETCH(QString, call);
        OxPowerState::setCountdownSeconds(1);
        QString notice;
        bool hadCancel = false;
        // exec() blocks while the notice is up, so the look at it is scheduled beforehand and runs
        // inside the notice's own event loop. 100 ms is well within the countdown of one second.
        QTimer::singleShot(100, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            QVERIFY(modal);
            for (QLabel* label : modal->findChildren<QLabel*>())
                notice += label->text();
            // Nothing asked yet while the notice is up.
            QVERIFY(m_backend.calls.isEmpty());
            // Button texts may carry an ampersand that marks the shortcut key, so it is removed
            // before the comparison.
            for (QPushButton* button : modal->findChildren<QPushButton*>())
                if (button->text().remove(QLatin1Char('&')) == QLatin1String("Cancel")) {
                    // Set in the waited rows too: the button must be there even when nobody
                    // presses it. It also catches a lambda that left early, since a failed QVERIFY
                    // inside it ends the lambda and not the test.
                    hadCancel = true;
                    if (cancel)
                        button->click();
                }
        });
        // Cancelled rows expect false and no call; waited rows expect true and the call once the
        // second has passed.
        QCOMPARE(OxPowerState(state).exec(), !cancel);
        QVERIFY(hadCancel);
        QVERIFY2(notice.contains(QLatin1String("1 second")), qPrintable(notice));
        QCOMPARE(m_backend.calls, call.isEmpty() ? QStringList() : QStringList{call});
    }

    // The quit is asked for before the application's loop runs, so it has to take effect once the
    // loop has started. The guard ends the loop with code 1 after ten seconds, which turns a lost
    // quit into a failure instead of a hang.
    void quitEndsTheEventLoop()
    {
        bool timedOut = false;
        QTimer guard;
        guard.setSingleShot(true);
        connect(&guard, &QTimer::timeout, [&] { timedOut = true; qApp->exit(1); });
        guard.start(10000);
        QVERIFY(OxPowerState(OxPowerState::Quit).exec());
        QCOMPARE(qApp->exec(), 0);
        QVERIFY(!timedOut);
        QVERIFY(m_backend.calls.isEmpty());
    }

    // Traces the count 0, 1, 2, 1, 0. The first reference records "inhibit", the second nothing;
    // the release down to 1 keeps the lock and the one down to 0 records "release".
    void keepAwakeIsReferenceCounted()
    {
        QCOMPARE(OxPowerOptionWidget::ref_StopPowerSleep(), 0);
        OxPowerOptionWidget::addRef_StopPowerSleep(false);
        OxPowerOptionWidget::addRef_StopPowerSleep(false);
        QCOMPARE(OxPowerOptionWidget::ref_StopPowerSleep(), 2);
        QCOMPARE(m_backend.calls, QStringList{QStringLiteral("inhibit")});
        OxPowerOptionWidget::releaseRef_StopPowerSleep();
        QVERIFY(m_backend.sleepInhibited());
        OxPowerOptionWidget::releaseRef_StopPowerSleep();
        QVERIFY(!m_backend.sleepInhibited());
        // More releases than references change nothing.
        OxPowerOptionWidget::releaseRef_StopPowerSleep();
        QCOMPARE(OxPowerOptionWidget::ref_StopPowerSleep(), 0);
        QCOMPARE(m_backend.calls, (QStringList{QStringLiteral("inhibit"), QStringLiteral("release")}));
        QCOMPARE(OxPowerOptionWidget::alertUserMode(nullptr), 0);
    }

    void theChoiceDecidesTheLock()
    {
        OxPowerOptionWidget widget;
        QSignalSpy changed(&widget, &OxPowerOptionWidget::checkStateChanged);
        widget.setStatusLable(QStringLiteral("While downloading or converting"));
        QVERIFY(widget.isChecked());
        widget.findChild<QCheckBox*>()->setChecked(false);
        QCOMPARE(changed.count(), 1);
        // Not stored until confirmed.
        QVERIFY(OxPowerOptionWidget::storedOption());
        widget.comfirmOption();
        QVERIFY(!OxPowerOptionWidget::storedOption());

        // With the stored option off, a reference taken with false leaves the lock alone, while
        // one taken with true gets it regardless.
        OxPowerOptionWidget::addRef_StopPowerSleep(false);
        QVERIFY(!m_backend.sleepInhibited());
        OxPowerOptionWidget::releaseRef_StopPowerSleep();
        OxPowerOptionWidget::addRef_StopPowerSleep(true);
        QVERIFY(m_backend.sleepInhibited());
        OxPowerOptionWidget::releaseRef_StopPowerSleep();

        // Switching back on while work runs takes the lock at once.
        OxPowerOptionWidget::addRef_StopPowerSleep(false);
        // Restoring the default changes the check box alone. The lock follows at comfirmOption(),
        // because a reference is still held at that moment.
        widget.restoreDefaultOption();
        QVERIFY(widget.isChecked());
        QVERIFY(!m_backend.sleepInhibited());
        widget.comfirmOption();
        QVERIFY(m_backend.sleepInhibited());
        OxPowerOptionWidget::releaseRef_StopPowerSleep();
        QVERIFY(!m_backend.sleepInhibited());
    }

    void terminationSignalsArriveOnTheEventLoop_data()
    {
        QTest::addColumn<int>("signalNumber");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGINT") << int(SIGINT);
    }
    void terminationSignalsArriveOnTheEventLoop()
    {
        QFETCH(int, signalNumber);
        // The watcher must exist before the signal is raised: the default action of SIGTERM and
        // SIGINT would end the test program.
        TerminationSignals signalsWatcher;
        QVERIFY(signalsWatcher.isActive());
        QSignalSpy spy(&signalsWatcher, &TerminationSignals::terminationRequested);
        ::raise(signalNumber);
        // Still alive; the request comes through the loop.
        QTRY_COMPARE(spy.count(), 1);
        QCOMPARE(spy.first().first().toInt(), signalNumber);
    }

private:
    // init() assigns a new value to this same object, so the pointer given to setInstance() stays
    // valid from case to case.
    RecordingPowerBackend m_backend;
};

QTEST_MAIN(TestOxPower)
#include "tst_oxpower.moc"
