/*
 * Shows a modal notice whose text is rewritten once a second until the time is up or the user
 * cancels. The timer is built stopped: run() starts it and enters the dialog's event loop, where
 * tick() accepts at zero and the Cancel button rejects.
 */
#include "OxPowerCountdown.h"

#include "OxPref.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

OxPowerCountdown::OxPowerCountdown(const QString& what, int seconds, QWidget* parent)
    : QDialog(parent)
    , m_what(what)
    , m_left(seconds)
{
    setObjectName(QStringLiteral("powerCountdown"));
    setWindowTitle(OxPref::instance()->product_name());
    setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);
    auto* layout = new QVBoxLayout(this);
    m_text = new QLabel(this);
    m_text->setObjectName(QStringLiteral("countdownLabel"));
    layout->addWidget(m_text);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    m_timer = new QTimer(this);
    m_timer->setInterval(1000);
    connect(m_timer, &QTimer::timeout, this, &OxPowerCountdown::tick);
    showLeft();
}

bool OxPowerCountdown::run()
{
    // Zero or less skips the notice: nothing is shown and the answer is the same as after a full
    // count.
    if (m_left <= 0)
        return true;
    m_timer->start();
    return exec() == QDialog::Accepted;
}

void OxPowerCountdown::tick()
{
    // From 3 the text goes 3, 2, 1 and the third tick accepts, so 0 is not displayed.
    if (--m_left <= 0) {
        m_timer->stop();
        accept();
        return;
    }
    showLeft();
}

void OxPowerCountdown::showLeft()
{
    m_text->setText(m_left == 1 ? tr("All tasks have finished. The computer will %1 in 1 second.").arg(m_what)
                                : tr("All tasks have finished. The computer will %1 in %2 seconds.").arg(m_what).arg(m_left));
}
