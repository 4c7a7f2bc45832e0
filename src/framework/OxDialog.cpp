/*
 * Ties a QDialog to its helper and turns language changes into retranslate() calls. The sizing
 * methods switch between a locked and a free size and note the last choice in m_sizing, while the
 * other overrides pass straight to QDialog.
 */
#include "OxDialog.h"

#include "OxWidgetHelper.h"

#include <QEvent>
#include <QLayout>

OxDialog::OxDialog(QWidget* parent, Qt::WindowFlags flags)
    : QDialog(parent, flags)
{
    m_helper = new OxWidgetHelper(this);
    // A dialog opens where it was last closed, unless its maker turns this off.
    m_helper->enableRestoreFrameGeometry(true, false, false);
}

int OxDialog::exec() { return QDialog::exec(); }

void OxDialog::show() { QDialog::show(); }

void OxDialog::setMyFixedSize(int width, int height)
{
    m_sizing = false;
    setSizeGripEnabled(false);
    setFixedSize(width, height);
}

void OxDialog::setSizingEnabled(bool on)
{
    m_sizing = on;
    if (on) {
        // setFixedSize() works by making minimum and maximum equal, so both limits have to be
        // opened again.
        setMinimumSize(0, 0);
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        if (layout())
            layout()->setSizeConstraint(QLayout::SetDefaultConstraint);
    } else {
        setFixedSize(size());
    }
}

bool OxDialog::event(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    return QDialog::event(event);
}

bool OxDialog::eventFilter(QObject* watched, QEvent* event) { return QDialog::eventFilter(watched, event); }

void OxDialog::done(int result) { QDialog::done(result); }
