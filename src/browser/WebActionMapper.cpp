/*
 * Keeps one long-lived action in step with the matching action of whichever page is current.
 * updateCurrent() switches pages and copies the state at once; after that, changes arrive through
 * actions registered with addChild(). Triggers go the other way, from root to page. Both the root
 * and the page may be destroyed first, and the destroyed signals clear the pointers.
 */
#include "WebActionMapper.h"

#include <QAction>

WebActionMapper::WebActionMapper(QAction* root, QWebPage::WebAction webAction, QObject* parent)
    : QObject(parent)
    , m_root(root)
    , m_webAction(webAction)
{
    if (!m_root)
        return;
    connect(m_root, &QAction::triggered, this, &WebActionMapper::rootTriggered);
    connect(m_root, &QObject::destroyed, this, &WebActionMapper::rootDestroyed);
    // No page is current yet, so the root stays disabled until updateCurrent() brings one.
    m_root->setEnabled(false);
}

void WebActionMapper::rootDestroyed()
{
    m_root = nullptr;
}

void WebActionMapper::currentDestroyed()
{
    updateCurrent(nullptr);
}

void WebActionMapper::addChild(QAction* action)
{
    // Actions of several pages may be registered at once; childChanged() picks out those of the
    // current page.
    if (action)
        connect(action, &QAction::changed, this, &WebActionMapper::childChanged);
}

void WebActionMapper::rootTriggered()
{
    if (m_currentParent)
        m_currentParent->action(m_webAction)->trigger();
}

void WebActionMapper::childChanged()
{
    auto* source = qobject_cast<QAction*>(sender());
    // A page's actions have the page as parent, so this drops changes from pages that are not
    // current. sender() is null when the slot is called directly.
    if (!source || !m_root || !m_currentParent || source->parent() != m_currentParent)
        return;
    m_root->setChecked(source->isChecked());
    m_root->setEnabled(source->isEnabled());
}

void WebActionMapper::updateCurrent(QWebPage* currentParent)
{
    // Without this, the later destruction of a former page would clear the current one, and
    // setting the same page twice would connect it twice.
    if (m_currentParent)
        disconnect(m_currentParent, &QObject::destroyed, this, &WebActionMapper::currentDestroyed);
    m_currentParent = currentParent;
    if (!m_root)
        return;
    if (!m_currentParent) {
        m_root->setEnabled(false);
        m_root->setChecked(false);
        return;
    }
    // The changed signal only reports later changes, so the present state has to be copied here.
    QAction* source = m_currentParent->action(m_webAction);
    m_root->setChecked(source->isChecked());
    m_root->setEnabled(source->isEnabled());
    connect(m_currentParent, &QObject::destroyed, this, &WebActionMapper::currentDestroyed);
}
