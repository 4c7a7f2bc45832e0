#pragma once

#include <QObject>
#include <QWebPage>

class QAction;

// Ties a tool-bar action to the like action of the current web page:
// triggering the root triggers the page's action, and the root follows
// its enabled and checked states.
class WebActionMapper : public QObject
{
    Q_OBJECT
public:
    WebActionMapper(QAction* root, QWebPage::WebAction webAction, QObject* parent);

    QWebPage::WebAction webAction() const { return m_webAction; }
    void addChild(QAction* action);
    void updateCurrent(QWebPage* currentParent);

private slots:
    void rootTriggered();
    void childChanged();
    void rootDestroyed();
    void currentDestroyed();

private:
    QWebPage* m_currentParent = nullptr;
    QAction* m_root = nullptr;
    QWebPage::WebAction m_webAction;
};
