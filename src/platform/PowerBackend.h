#pragma once

#include <QDBusConnection>
#include <QString>
#include <QStringList>

// What the machine can be asked to do when all work is done, and the
// keep-awake lock held while work runs. The program talks only to
// PowerBackend::instance(); tests put a recording one in its place.
class PowerBackend
{
public:
    enum Action { Suspend, Hibernate, PowerOff };

    virtual ~PowerBackend();

    // Asks for the action; false when the system refused or cannot do it.
    virtual bool perform(Action action) = 0;
    // Keeps the machine from sleeping until releaseSleep(); true when held.
    virtual bool inhibitSleep(const QString& who, const QString& why) = 0;
    virtual void releaseSleep() = 0;
    virtual bool sleepInhibited() const = 0;

    // The backend in use. By default the system's (logind); inside the
    // test harness (CLIPFETCH_TEST_ROOT set) a harmless one that only logs,
    // so no test can ever put the machine to sleep or switch it off.
    static PowerBackend* instance();
    // Puts another backend in place (not owned); null restores the default.
    static void setInstance(PowerBackend* backend);

    static QString actionName(Action action);
};

// logind over the system bus: Suspend, Hibernate and PowerOff of
// org.freedesktop.login1.Manager; the keep-awake lock is an Inhibit
// descriptor held open.
class LogindPowerBackend : public PowerBackend
{
public:
    // bus: the system bus unless another is given (tests run a bus of
    // their own).
    explicit LogindPowerBackend(const QDBusConnection& bus = QDBusConnection::systemBus());
    ~LogindPowerBackend() override;
    bool perform(Action action) override;
    bool inhibitSleep(const QString& who, const QString& why) override;
    void releaseSleep() override;
    bool sleepInhibited() const override { return m_inhibitFd >= 0; }

private:
    QDBusConnection m_bus;
    int m_inhibitFd = -1;
};

// Does nothing but note what it was asked (tests and the test harness).
class RecordingPowerBackend : public PowerBackend
{
public:
    bool perform(Action action) override;
    bool inhibitSleep(const QString& who, const QString& why) override;
    void releaseSleep() override;
    bool sleepInhibited() const override { return m_inhibited; }

    // "suspend", "hibernate", "poweroff", "inhibit", "release", in order.
    QStringList calls;
    bool result = true;

private:
    bool m_inhibited = false;
};
