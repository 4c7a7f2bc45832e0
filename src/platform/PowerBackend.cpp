/*
 * Sends power requests and the lock against sleeping to one current backend: an override if one is
 * set, else the recording one under the test variable, else logind over D-Bus. The logind backend
 * holds its lock as an open descriptor between inhibitSleep() and releaseSleep(), and its
 * destructor releases it. The recording backend only appends to a list and changes its own state.
 */
#include "PowerBackend.h"
#include "PlatformLog.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>
#include <QDBusUnixFileDescriptor>
#include <QDebug>

#include <unistd.h>

namespace {
PowerBackend* g_override = nullptr;

const char Service[] = "org.freedesktop.login1";
const char Path[] = "/org/freedesktop/login1";
const char Interface[] = "org.freedesktop.login1.Manager";
}

PowerBackend::~PowerBackend() = default;

PowerBackend* PowerBackend::instance()
{
    // Checked on each call, so an override set late still wins over a default backend that has
    // already been built.
    if (g_override)
        return g_override;
    if (!qEnvironmentVariableIsEmpty("CLIPFETCH_TEST_ROOT")) {
        static RecordingPowerBackend harmless;
        return &harmless;
    }
    static LogindPowerBackend system;
    return &system;
}

void PowerBackend::setInstance(PowerBackend* backend) { g_override = backend; }

QString PowerBackend::actionName(Action action)
{
    switch (action) {
    case Suspend:
        return QStringLiteral("suspend");
    case Hibernate:
        return QStringLiteral("hibernate");
    case PowerOff:
        return QStringLiteral("poweroff");
    }
    return QString();
}

LogindPowerBackend::LogindPowerBackend(const QDBusConnection& bus)
    : m_bus(bus)
{
}

LogindPowerBackend::~LogindPowerBackend() { releaseSleep(); }

bool LogindPowerBackend::perform(Action action)
{
    // Made anew for each request, so a login service that was absent before can be found on a
    // later try.
    QDBusInterface manager(QLatin1String(Service), QLatin1String(Path), QLatin1String(Interface),
                           m_bus);
    if (!manager.isValid()) {
        qWarning() << "Power action" << actionName(action) << "unavailable:" << manager.lastError().message();
        return false;
    }
    const char* method = action == Suspend ? "Suspend" : action == Hibernate ? "Hibernate" : "PowerOff";
    // interactive=true lets polkit ask the user when a password is needed.
    const QDBusMessage reply = manager.call(QLatin1String(method), true);
    if (reply.type() == QDBusMessage::ErrorMessage) {
        qWarning() << "Power action" << actionName(action) << "refused:" << reply.errorMessage();
        return false;
    }
    return true;
}

bool LogindPowerBackend::inhibitSleep(const QString& who, const QString& why)
{
    // Requests are not counted: a second one keeps the first lock with its texts, and a single
    // releaseSleep() ends it.
    if (m_inhibitFd >= 0)
        return true;
    QDBusInterface manager(QLatin1String(Service), QLatin1String(Path), QLatin1String(Interface),
                           m_bus);
    if (!manager.isValid())
        return false;
    QDBusReply<QDBusUnixFileDescriptor> reply =
        manager.call(QStringLiteral("Inhibit"), QStringLiteral("sleep:idle"), who, why, QStringLiteral("block"));
    if (!reply.isValid() || !reply.value().isValid()) {
        qWarning() << "Cannot keep the machine awake:" << reply.error().message();
        return false;
    }
    // The lock lasts while the descriptor is open; keep our own copy.
    m_inhibitFd = ::dup(reply.value().fileDescriptor());
    return m_inhibitFd >= 0;
}

void LogindPowerBackend::releaseSleep()
{
    if (m_inhibitFd >= 0) {
        ::close(m_inhibitFd);
        // With -1 stored, a repeated release, or the destructor after one, does not close a number
        // that may by then belong to another file.
        m_inhibitFd = -1;
    }
}

bool RecordingPowerBackend::perform(Action action)
{
    calls.append(actionName(action));
    qCDebug(lcPlatform) << "Power action (not carried out):" << actionName(action);
    // The caller gets whatever result was set to, so a refusal can be played through as well.
    return result;
}

bool RecordingPowerBackend::inhibitSleep(const QString&, const QString&)
{
    calls.append(QStringLiteral("inhibit"));
    m_inhibited = true;
    return true;
}

void RecordingPowerBackend::releaseSleep()
{
    calls.append(QStringLiteral("release"));
    m_inhibited = false;
}
