// The power backend against a login manager of our own on a private bus:
// the calls, their arguments and the keep-awake descriptor are what
// logind takes, yet nothing reaches the machine.
#include "PowerBackend.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>
#include <QMutex>
#include <QProcess>
#include <QThread>
#include <QtTest>

#include <atomic>

#include <fcntl.h>
#include <unistd.h>

// Plays the login manager on the private bus and notes each call as a line of text. Its slots run
// on the service thread while the tests read the notes from their own, so the list is guarded by a
// mutex. QDBusContext gives the slots access to the current call, which the error reply needs.
class FakeLogind : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")
public:
    QStringList calls()
    {
        QMutexLocker lock(&m_mutex);
        return m_calls;
    }
    // Set by the test thread and read by the service thread, hence atomic.
    std::atomic<bool> refuse{false};
    // Read end of the pipe made by the latest Inhibit call, or -1 before the first. It is set
    // before the reply leaves, so it can be read once the backend's call has returned. The test
    // closes it.
    int heldReadEnd = -1;

public slots:
    // The bool is formatted as a number, so an interactive request is noted as "Suspend 1".
    void Suspend(bool interactive) { note(QStringLiteral("Suspend %1").arg(interactive)); }
    void Hibernate(bool interactive) { note(QStringLiteral("Hibernate %1").arg(interactive)); }
    void PowerOff(bool interactive) { note(QStringLiteral("PowerOff %1").arg(interactive)); }
    QDBusUnixFileDescriptor Inhibit(const QString& what, const QString& who, const QString& why, const QString& mode)
    {
        note(QStringList{QStringLiteral("Inhibit"), what, who, why, mode}.join(QLatin1Char(' ')));
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0)
            return QDBusUnixFileDescriptor();
        // Reading must not block: while the lock is held the pipe is empty, and a blocking read
        // would hang the test.
        heldReadEnd = fds[0];
        ::fcntl(heldReadEnd, F_SETFL, O_NONBLOCK);
        // The wrapper duplicates the descriptor, so the local write end can be closed. Left open,
        // it would keep the read end from ever seeing end of file, even after the client let go.
        QDBusUnixFileDescriptor handed(fds[1]); // a copy travels
        ::close(fds[1]);
        return handed;
    }

private:
    void note(const QString& call)
    {
        {
            QMutexLocker lock(&m_mutex);
            m_calls << call;
        }
        // The error reply takes the place of the slot's normal one, so the caller gets a single
        // answer.
        if (refuse)
            sendErrorReply(QDBusError::AccessDenied, QStringLiteral("Not allowed"));
    }

    QMutex m_mutex;
    QStringList m_calls;
};

class TestLogind : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // Without forking the daemon stays a child of this process and can be ended in
        // cleanupTestCase(). It prints the address it chose, which is read below.
        m_daemon.start(QStringLiteral("dbus-daemon"),
                       {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address"),
                        QStringLiteral("--address=unix:dir=") + QDir::tempPath()});
        if (!m_daemon.waitForStarted(5000))
            QSKIP("dbus-daemon is not installed");
        QTRY_VERIFY_WITH_TIMEOUT(m_daemon.canReadLine(), 10000);
        m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
        QVERIFY(!m_address.isEmpty());

        // The service answers on a thread of its own: the backend's calls block.
        m_serviceThread.start();
        // It has no parent, because an object with a parent cannot be moved to another thread.
        m_service = new FakeLogind;
        m_service->moveToThread(&m_serviceThread);
        QDBusConnection service = QDBusConnection::connectToBus(m_address, QStringLiteral("service"));
        QVERIFY(service.isConnected());
        QVERIFY(service.registerService(QStringLiteral("org.freedesktop.login1")));
        QVERIFY(service.registerObject(QStringLiteral("/org/freedesktop/login1"), m_service, QDBusConnection::ExportAllSlots));
        m_client = QDBusConnection::connectToBus(m_address, QStringLiteral("client"));
        QVERIFY(m_client.isConnected());
        // Inhibit answers with a descriptor, which a bus connection without this capability could
        // not carry.
        QVERIFY(m_client.connectionCapabilities() & QDBusConnection::UnixFileDescriptorPassing);
    }

    void cleanupTestCase()
    {
        QDBusConnection::disconnectFromBus(QStringLiteral("client"));
        QDBusConnection::disconnectFromBus(QStringLiteral("service"));
        // The thread is stopped before the service object living on it is deleted.
        m_serviceThread.quit();
        m_serviceThread.wait(5000);
        delete m_service;
        m_daemon.terminate();
        m_daemon.waitForFinished(5000);
    }

    void actionsReachTheManager_data()
    {
        QTest::addColumn<int>("action");
        QTest::addColumn<QString>("call");
        QTest::newRow("suspend") << int(PowerBackend::Suspend) << QStringLiteral("Suspend 1");
        QTest::newRow("hibernate") << int(PowerBackend::Hibernate) << QStringLiteral("Hibernate 1");
        QTest::newRow("power off") << int(PowerBackend::PowerOff) << QStringLiteral("PowerOff 1");
    }
    void actionsReachTheManager()
    {
        QFETCH(int, action);
        QFETCH(QString, call);
        LogindPowerBackend backend(m_client);
        // The service keeps its notes over the rows and tests, so the number so far marks where
        // this call's note begins.
        const int before = m_service->calls().size();
        QVERIFY(backend.perform(PowerBackend::Action(action)));
        QCOMPARE(m_service->calls().mid(before), QStringList{call});
    }

    void refusalIsReported()
    {
        LogindPowerBackend backend(m_client);
        m_service->refuse = true;
        const bool done = backend.perform(PowerBackend::PowerOff);
        // Reset before the check, because a failing QVERIFY leaves the function at once and later
        // tests would be refused as well.
        m_service->refuse = false;
        QVERIFY(!done);
    }

    void noManagerMeansNoAction()
    {
        // No socket exists at this path, so the connection is never established and both requests
        // have to report failure.
        QDBusConnection none = QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"), QStringLiteral("none"));
        LogindPowerBackend backend(none);
        QVERIFY(!backend.perform(PowerBackend::Suspend));
        QVERIFY(!backend.inhibitSleep(QStringLiteral("Clipfetch"), QStringLiteral("Tasks are running")));
        QDBusConnection::disconnectFromBus(QStringLiteral("none"));
    }

    void keepAwakeHoldsTheDescriptorUntilReleased()
    {
        LogindPowerBackend backend(m_client);
        QVERIFY(backend.inhibitSleep(QStringLiteral("Clipfetch"), QStringLiteral("Tasks are running")));
        QVERIFY(backend.sleepInhibited());
        // The arguments are noted in order: what is "sleep:idle", who is "Clipfetch", why is the
        // given reason, and mode is "block".
        QVERIFY(m_service->calls().contains(QStringLiteral("Inhibit sleep:idle Clipfetch Tasks are running block")));
        // A second request keeps the one lock.
        const int calls = m_service->calls().size();
        QVERIFY(backend.inhibitSleep(QStringLiteral("Clipfetch"), QStringLiteral("again")));
        QCOMPARE(m_service->calls().size(), calls);

        // While held, the manager's end sees no end of file.
        const int readEnd = m_service->heldReadEnd;
        QVERIFY(readEnd >= 0);
        char byte;
        QTest::qWait(100);
        // -1 means that the pipe is empty but its write end is still open somewhere; end of file
        // would give 0.
        QCOMPARE(::read(readEnd, &byte, 1), ssize_t(-1));
        backend.releaseSleep();
        QVERIFY(!backend.sleepInhibited());
        // Release closes the last write end, and the read turns from -1 to 0. It is retried
        // because the closing may take a moment to show.
        QTRY_COMPARE(::read(readEnd, &byte, 1), ssize_t(0));
        ::close(readEnd);
    }

private:
    QProcess m_daemon;
    QString m_address;
    QThread m_serviceThread;
    FakeLogind* m_service = nullptr;
    // A connection object needs a name; this one refers to no open connection until initTestCase()
    // assigns the real one.
    QDBusConnection m_client{QStringLiteral("unset")};
};

QTEST_GUILESS_MAIN(TestLogind)
#include "tst_logind.moc"
