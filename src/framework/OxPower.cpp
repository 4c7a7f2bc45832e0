/*
 * Carries out power actions and keeps the machine awake while something asks for it. OxPowerState
 * counts down, saves the settings and calls the backend. The option widget's functions share one
 * reference count: the sleep lock is asked for when the first reference comes, if the stored
 * option or the caller's force flag says so, and given back when the last one goes.
 */
#include "OxPower.h"

#include "OxMessageBox.h"
#include "OxPowerCountdown.h"
#include "OxPref.h"
#include "PowerBackend.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QEvent>
#include <QVBoxLayout>
#include <QLabel>

namespace {
const char KeepAwakeKey[] = "OxPower_KeepAwake";
int g_refs = 0;
int g_countdownSeconds = 30;

void takeLock()
{
    PowerBackend::instance()->inhibitSleep(OxPref::instance()->product_name(),
                                           QCoreApplication::translate("OxPowerOptionWidget", "Tasks are running"));
}
}

OxPowerState::OxPowerState(int state, QWidget* parent)
    : m_state(state)
    , m_parent(parent)
{
}

bool OxPowerState::exec()
{
    // Quit needs no countdown and no backend, so it is handled before the switch.
    if (m_state == Quit) {
        // Queued, so the caller's own work (saving, notices) ends first.
        QMetaObject::invokeMethod(QCoreApplication::instance(), "quit", Qt::QueuedConnection);
        return QCoreApplication::instance() != nullptr;
    }
    PowerBackend::Action action;
    QString what;
    switch (m_state) {
    case Standby:
        action = PowerBackend::Suspend;
        what = QCoreApplication::translate("OxPowerState", "stand by");
        break;
    case Sleep:
        action = PowerBackend::Hibernate;
        what = QCoreApplication::translate("OxPowerState", "hibernate");
        break;
    case Shutdown:
        action = PowerBackend::PowerOff;
        what = QCoreApplication::translate("OxPowerState", "shut down");
        break;
    default:
        return false;
    }
    // The user may still be at the machine.
    if (!OxPowerCountdown(what, g_countdownSeconds, m_parent).run())
        return false;
    // Nothing may be lost if the machine goes down under us.
    OxPref::instance()->sync();
    // Reached once the countdown has agreed; a refusal by the backend gives the user an alert as
    // well as the caller a false.
    if (PowerBackend::instance()->perform(action))
        return true;
    OxMessageBox::alert(QCoreApplication::translate("OxPowerState", "The system refused to %1 the computer.").arg(what),
                        OxPref::instance()->product_name(), m_parent, false);
    return false;
}

void OxPowerState::setCountdownSeconds(int seconds) { g_countdownSeconds = seconds; }

OxPowerOptionWidget::OxPowerOptionWidget(QWidget* parent)
    : QWidget(parent)
{
    // One above the other: side by side the choice's text is cut in a
    // dialog of the Settings dialog's width.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("powerStatusLabel"));
    m_check = new QCheckBox(this);
    m_check->setObjectName(QStringLiteral("keepAwakeCheck"));
    // Set before the signal is connected, so loading the stored value is not reported as a change.
    m_check->setChecked(storedOption());
    layout->addWidget(m_status);
    layout->addWidget(m_check);
    connect(m_check, &QCheckBox::stateChanged, this, &OxPowerOptionWidget::checkStateChanged);
    retranslate();
}

void OxPowerOptionWidget::setStatusLable(const QString& text) { m_status->setText(text); }
bool OxPowerOptionWidget::isChecked() const { return m_check->isChecked(); }

void OxPowerOptionWidget::comfirmOption()
{
    const bool on = m_check->isChecked();
    OxPref::instance()->setValue(QLatin1String(KeepAwakeKey), on);
    // With no reference held there is no lock to change; the next first reference reads the value
    // just stored. Otherwise the new choice takes effect at once.
    if (g_refs <= 0)
        return;
    if (on)
        takeLock();
    else
        PowerBackend::instance()->releaseSleep();
}

// Changes the box alone; comfirmOption() has to follow for the value to be stored and applied.
void OxPowerOptionWidget::restoreDefaultOption() { m_check->setChecked(true); }

bool OxPowerOptionWidget::storedOption()
{
    // Without a stored value the option counts as on.
    return OxPref::instance()->value(QLatin1String(KeepAwakeKey), true).toBool();
}

int OxPowerOptionWidget::alertUserMode(QWidget*) { return 0; }
int OxPowerOptionWidget::ref_StopPowerSleep() { return g_refs; }

void OxPowerOptionWidget::addRef_StopPowerSleep(bool force)
{
    // Just the step from 0 to 1 looks at force and the option; a second call makes the count 2 and
    // does nothing more.
    if (++g_refs == 1 && (force || storedOption()))
        takeLock();
}

void OxPowerOptionWidget::releaseRef_StopPowerSleep()
{
    // An extra release is ignored, so the count stays at 0 and the next addRef still makes it 1.
    if (g_refs <= 0)
        return;
    if (--g_refs == 0)
        PowerBackend::instance()->releaseSleep();
}

void OxPowerOptionWidget::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QWidget::changeEvent(event);
}

void OxPowerOptionWidget::retranslate() { m_check->setText(tr("Keep the computer from going to sleep")); }
