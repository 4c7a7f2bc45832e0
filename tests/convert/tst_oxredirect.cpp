#include "ChildCheck.h"
#include "OxRedirect.h"
#include "StandIn.h"
#include "Waiting.h"
#include "ztReDirect.h"
#include "ztString.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QtTest>
#include <mutex>
#include <sys/resource.h>

namespace {

std::wstring w(const QString& s) { return s.toStdWString(); }

// Records every handler call, in order, from whatever thread makes it.
class RecordingRunner : public OxRedirect
{
public:
    // The stop has to happen here and not in the base destructor: by then the recorder's members
    // would be gone and its handlers no longer be reached, while a reading thread might still call
    // them.
    ~RecordingRunner() override { Stop(StopDestroyed); }

    // Hands out a copy made under the lock, so the caller can look at it while handlers go on
    // recording.
    QStringList events() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_events;
    }
    QByteArray out() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_out;
    }
    QByteArray err() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_err;
    }
    bool exited() const { return m_exitSeen; }
    int exitCode() const { return m_exitCode; }

protected:
    void OnChildStarted(const wchar_t*) override { add(QStringLiteral("started")); }
    void OnStdOut(const char* b, int n) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Neighbouring chunks count as one event, since how the output is cut into reads is a
        // matter of timing. Three reads in a row still give a single "out".
        if (m_events.isEmpty() || m_events.last() != QLatin1String("out"))
            m_events << QStringLiteral("out");
        m_out.append(b, n);
    }
    // Adds no event: standard error comes through its own pipe, so its place among the other
    // events would not be predictable.
    void OnStdErr(const char* b, int n) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_err.append(b, n);
    }
    void OnChildExit(int code) override
    {
        // The flag is set last. Whoever sees exited() return true can then rely on the exit code
        // and the "exit" event being there.
        m_exitCode = code;
        add(QStringLiteral("exit"));
        m_exitSeen = true;
    }

private:
    void add(const QString& e)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_events << e;
    }
    mutable std::mutex m_mutex;
    QStringList m_events;
    QByteArray m_out, m_err;
    std::atomic<bool> m_exitSeen{false};
    std::atomic<int> m_exitCode{0};
};

// Quoting makes the whole script one argument, as sh takes only the argument right after -c for
// its script.
std::wstring shell(const QString& script)
{
    return L"\"/bin/sh\" -c " + ztQuoteArg(w(script));
}

// Only the program's path is quoted here; args go in as they are, so callers quote their own
// paths.
std::wstring standIn(const QString& args)
{
    return ztQuoteArg(w(StandIn::program())) + L" " + w(args);
}

} // namespace

class TestOxRedirect : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        m_dir.reset(new QTemporaryDir);
        StandIn::configure(m_dir->filePath("record"));
    }
    void cleanup() { QVERIFY(ChildCheck::noChildren()); }

    void missingProgramStartsNothing_data()
    {
        QTest::addColumn<QString>("line");
        QTest::newRow("missing file") << "\"/nonexistent/trx\" -@ ";
        QTest::newRow("not executable") << "\"/etc/hostname\"";
        QTest::newRow("empty") << "";
    }
    // After a failed start there is nothing to undo: Stop() must do no harm, and neither "started"
    // nor "exit" may be reported.
    void missingProgramStartsNothing()
    {
        QFETCH(QString, line);
        RecordingRunner r;
        QVERIFY(!r.Start(w(line).c_str(), false));
        QVERIFY(!r.IsRunning());
        r.Stop(OxRedirect::StopByUser);
        QVERIFY(r.events().isEmpty());
    }

    void exitCodeReachesHandler_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<int>("code");
        QTest::newRow("three") << "exit 3" << 3;
        QTest::newRow("zero") << "exit 0" << 0;
        // The shell kills itself with signal 9, which is reported the way shells do it: 128 + 9 =
        // 137.
        QTest::newRow("killed") << "kill -9 $$" << 128 + 9;
    }
    void exitCodeReachesHandler()
    {
        QFETCH(QString, script);
        QFETCH(int, code);
        const int descriptors = ChildCheck::openDescriptors();
        RecordingRunner r;
        QVERIFY(r.Start(shell(script).c_str(), false));
        QVERIFY(Waiting::until([&] { return r.exited(); }));
        QCOMPARE(r.exitCode(), code);
        QVERIFY(!r.IsRunning());
        // the pipes went with the run, though the runner is still there
        QCOMPARE(ChildCheck::openDescriptors(), descriptors);
        r.Stop(OxRedirect::StopByUser); // nothing left to stop: the code stays
        QCOMPARE(r.exitCode(), code);
        QCOMPARE(r.events().first(), QStringLiteral("started"));
        QCOMPARE(r.events().last(), QStringLiteral("exit"));
    }

    void stopRightAfterOwnEndWaitsForThreads()
    {
        for (int i = 0; i < 5; ++i) {
            auto* r = new RecordingRunner;
            QVERIFY(r->Start(shell(QStringLiteral("echo done")).c_str(), false));
            // The pauses of 0, 20, 40, 60 and 80 ms let Stop() fall before, around and after the
            // child's own end. The runner is deleted right afterwards, so a watcher still at work
            // would use freed memory.
            QThread::msleep(20 * i);
            r->Stop(OxRedirect::StopByUser);
            QVERIFY(r->exited()); // the watcher is done before Stop returns
            delete r;
        }
    }

    // Both amounts are larger than a pipe usually holds, so the child would block for good if
    // either pipe were left unread. The word printed just before the exit shows that the rest is
    // read before OnChildExit: 300000 + 4 bytes.
    void readsAllOutputToTheEnd()
    {
        RecordingRunner r;
        QVERIFY(r.Start(shell(QStringLiteral("head -c 300000 /dev/zero | tr '\\\\0' o; "
                                             "head -c 200000 /dev/zero | tr '\\\\0' e >&2; printf last"))
                            .c_str(),
                        false));
        QVERIFY(Waiting::until([&] { return r.exited(); }, 20000));
        QCOMPARE(r.out().size(), 300000 + 4);
        QVERIFY(r.out().endsWith("last"));
        QCOMPARE(r.err().size(), 200000);
        const QStringList events = r.events();
        QCOMPARE(events, (QStringList{"started", "out", "exit"}));
    }

    void descendantHoldingThePipeDoesNotHangTheWatcher()
    {
        RecordingRunner r;
        // The descendant keeps the pipes open far longer than the wait: the
        // watcher has to end without the pipes' end of file.
        QVERIFY(r.Start(shell(QStringLiteral("sleep 60 & echo hi")).c_str(), false));
        // The limit is half of the descendant's 60 seconds, so passing it means the watcher did
        // not wait for the pipes to close.
        QVERIFY(Waiting::until([&] { return r.exited(); }, 30000));
        QCOMPARE(r.out(), QByteArray("hi\n"));
        r.Stop(OxRedirect::StopByUser);
        // the orphan belongs to the child's group; end it for the next check
        ::kill(-r.ChildPid(), SIGKILL);
    }

    void quitKeyStopsTheEngine()
    {
        StandIn::configure(m_dir->filePath("record"), QString(), 20000);
        RecordingRunner r;
        QVERIFY(r.Start(standIn(QStringLiteral("-@ -i \"x\" -y \"%1\"").arg(m_dir->filePath("o.mp4"))).c_str(), false));
        // Waits for progress in the output, so that the engine is known to be running before it is
        // asked to quit.
        QVERIFY(Waiting::until([&] { return r.out().contains("|Time>>> 1"); }));
        r.Stop(OxRedirect::StopByUser);
        QVERIFY(r.exited());
        // For a stopped child the handler gets the reason given to Stop(), not the code the child
        // itself ended with.
        QCOMPARE(r.exitCode(), int(OxRedirect::StopByUser));
        QVERIFY2(quitSeen(), "the engine read q and was not killed");
    }

    void engineIgnoringQuitKeyIsEnded_data()
    {
        QTest::addColumn<bool>("engine");
        QTest::newRow("engine ignoring q") << true;
        QTest::newRow("other program, given no key") << false;
    }
    void engineIgnoringQuitKeyIsEnded()
    {
        QFETCH(bool, engine);
        StandIn::configure(m_dir->filePath("record"), QString(), 20000, 0, true);
        RecordingRunner r;
        // With exec the shell turns into sleep, so the pid is that of the program to be ended and
        // no second process is involved.
        const std::wstring line = engine ? standIn(QStringLiteral("-@ -i \"x\"")) : shell(QStringLiteral("exec sleep 30"));
        QVERIFY(r.Start(line.c_str(), false));
        QThread::msleep(200);
        // The pid is kept from before the stop, to ask afterwards whether that process is really
        // gone.
        const pid_t pid = r.ChildPid();
        r.Stop(OxRedirect::StopByUser);
        QVERIFY(r.exited());
        QCOMPARE(r.exitCode(), int(OxRedirect::StopByUser));
        QCOMPARE(ChildCheck::state(pid), char(0));
    }

    void suspendsAddUp()
    {
        StandIn::configure(m_dir->filePath("record"), QString(), 20000);
        RecordingRunner r;
        QVERIFY(r.Start(standIn(QStringLiteral("-@ -i \"x\"")).c_str(), false));
        const pid_t pid = r.ChildPid();
        QVERIFY(Waiting::until([&] { return r.out().contains("|Time>>> 0"); }));
        // Pauses are counted: two Suspend() calls make 2, the first Resume() leaves 1 and the
        // child stopped, the second reaches 0 and lets it run. A third stays at 0, so it cannot
        // cancel a later pause.
        r.Suspend();
        r.Suspend();
        QVERIFY(Waiting::until([&] { return ChildCheck::state(pid) == 'T'; }));
        r.Resume();
        // Leaves time for a wrongly continued child to show itself; an immediate look could still
        // see the old state.
        QThread::msleep(100);
        QCOMPARE(ChildCheck::state(pid), 'T');
        QCOMPARE(r.SuspendCount(), 1);
        r.Resume();
        QVERIFY(Waiting::until([&] { return ChildCheck::state(pid) != 'T'; }));
        r.Resume(); // more resumes than pauses change nothing
        QCOMPARE(r.SuspendCount(), 0);
        // A paused engine still stops politely.
        r.Suspend();
        // A stopped process reads no input, so the engine has to be continued before the quit key
        // can reach it.
        r.Stop(OxRedirect::StopByUser);
        QVERIFY(r.exited());
        QVERIFY(quitSeen());
    }

    void priorityClassesBecomeNiceValues_data()
    {
        QTest::addColumn<uint>("cls");
        QTest::addColumn<int>("nice");
        QTest::newRow("idle") << uint(OxRedirect::IdlePriority) << 19;
        QTest::newRow("below normal") << uint(OxRedirect::BelowNormalPriority) << 10;
        QTest::newRow("normal") << uint(OxRedirect::NormalPriority) << 0;
        QTest::newRow("high") << uint(OxRedirect::HighPriority) << -10;
        QTest::newRow("real time") << uint(OxRedirect::RealtimePriority) << -20;
    }
    void priorityClassesBecomeNiceValues()
    {
        QFETCH(uint, cls);
        QFETCH(int, nice);
        if (nice < 0 && ::geteuid() != 0)
            QSKIP("raising a priority needs root");
        StandIn::configure(m_dir->filePath("record"), QString(), 20000);
        RecordingRunner r;
        // False means only that nothing could be changed yet; the class is still kept for the
        // coming start.
        QVERIFY(!r.SetPriority(cls)); // stored, but no process yet
        // the stored class applies from the start, to the whole group
        QVERIFY(r.Start(standIn(QStringLiteral("-@")).c_str(), false));
        errno = 0;
        QCOMPARE(::getpriority(PRIO_PROCESS, static_cast<id_t>(r.ChildPid())), nice);
        QVERIFY(r.SetPriority(OxRedirect::IdlePriority));
        // For a group getpriority() gives the lowest nice value among its members, so 19 means
        // that not one of them runs at a higher priority.
        QCOMPARE(::getpriority(PRIO_PGRP, static_cast<id_t>(r.ChildPid())), 19);
        QVERIFY(!r.SetPriority(12345));
        r.Stop(OxRedirect::StopOther);
        QCOMPARE(r.exitCode(), int(OxRedirect::StopOther));
    }

    void quotedPathArrivesWhole()
    {
        // The name holds spaces, quotes, something that looks like an option, and backslashes
        // right before a quote. Wrong quoting would split it into several arguments, or let -y
        // pass as one.
        const QString path = m_dir->filePath(QStringLiteral("a\" -y \"b\\\\\" c.mp4"));
        RecordingRunner r;
        QVERIFY(r.Start(standIn(QStringLiteral("-@ -i ") + QString::fromStdWString(ztQuoteArg(w(path)))).c_str(), false));
        QVERIFY(Waiting::until([&] { return r.exited(); }));
        const auto runs = StandIn::runs(m_dir->filePath("record"));
        // A quit is recorded as an entry of its own, so a single entry also shows that the engine
        // ended by itself.
        QCOMPARE(runs.size(), 1);
        QCOMPARE(runs[0], (QStringList{"-@", "-i", path}));
    }

    void destructorStopsARunningChild()
    {
        // Declared outside the block because the runner's destructor at its end is what is tested;
        // no Stop() is called.
        pid_t pid = 0;
        {
            StandIn::configure(m_dir->filePath("record"), QString(), 20000);
            RecordingRunner r;
            QVERIFY(r.Start(standIn(QStringLiteral("-@")).c_str(), false));
            pid = r.ChildPid();
        }
        QCOMPARE(ChildCheck::state(pid), char(0));
    }

private:
    bool quitSeen() const
    {
        for (const QStringList& run : StandIn::runs(m_dir->filePath("record")))
            if (run == QStringList{"<quit>"})
                return true;
        return false;
    }
    QScopedPointer<QTemporaryDir> m_dir;
};

QTEST_GUILESS_MAIN(TestOxRedirect)
#include "tst_oxredirect.moc"
