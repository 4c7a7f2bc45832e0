/*
 * Restores the placement of registered windows once and then stores it again whenever they move,
 * resize, hide or change state. Until initAll runs, track just lists a window; from then on it
 * also restores and watches a new one at once. OxWidgetHelper's static functions do all the
 * reading and writing.
 */
#include "OxWidgetPosManager.h"

#include "OxSingletons.h"
#include "OxWidgetHelper.h"

#include <QEvent>
#include <QWidget>

OxWidgetPosManager* OxWidgetPosManager::instance()
{
    static OxWidgetPosManager* manager = nullptr;
    if (!manager) {
        manager = new OxWidgetPosManager;
        // The cleanup also nulls the pointer, so a later call builds a new manager instead of
        // returning the deleted one.
        OxSingletons::add(manager, [] { delete manager; manager = nullptr; });
    }
    return manager;
}

OxWidgetPosManager::~OxWidgetPosManager() { saveAll(); }

void OxWidgetPosManager::setMainWidget(QWidget* widget)
{
    m_main = widget;
    track(widget);
}

void OxWidgetPosManager::addBuddyWidget(QWidget* widget, int) { track(widget); }

void OxWidgetPosManager::track(QWidget* widget)
{
    if (!widget)
        return;
    for (const QPointer<QWidget>& w : qAsConst(m_widgets)) {
        if (w == widget)
            return;
    }
    m_widgets.append(widget);
    if (m_initialised) {
        // Restored before the filter goes in, so events sent by the restore are not stored.
        OxWidgetHelper::restoreGeometry(widget);
        widget->installEventFilter(this);
    }
}

void OxWidgetPosManager::initAll()
{
    m_initialised = true;
    for (const QPointer<QWidget>& w : qAsConst(m_widgets)) {
        if (!w)
            continue;
        OxWidgetHelper::restoreGeometry(w);
        w->installEventFilter(this);
    }
}

void OxWidgetPosManager::saveAll()
{
    // Before initAll the windows may still have their default placement, which would overwrite the
    // stored one.
    if (!m_initialised)
        return;
    for (const QPointer<QWidget>& w : qAsConst(m_widgets)) {
        if (w)
            OxWidgetHelper::saveGeometry(w);
    }
}

bool OxWidgetPosManager::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Hide:
    case QEvent::WindowStateChange:
        if (auto* w = qobject_cast<QWidget*>(watched); w && w->isWindow())
            OxWidgetHelper::saveGeometry(w);
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
