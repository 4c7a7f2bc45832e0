/*
 * Holds stateless helpers that page and view overrides call to decide about clicks, agent strings,
 * load errors and wheel events. The bool results tell the caller whether to replace the default
 * handling or go on to the base class.
 */
#include "PageBehaviour.h"

#include <QApplication>
#include <QWebView>
#include <QWheelEvent>

bool opensLinkInSameView(QWebPage::NavigationType type, Qt::KeyboardModifiers modifiers,
                         Qt::MouseButtons buttons)
{
    // Ctrl may come with other modifiers, but the middle button must be the only one pressed: left
    // and middle together do not match.
    return type == QWebPage::NavigationTypeLinkClicked
        && ((modifiers & Qt::ControlModifier) || buttons == Qt::MiddleButton);
}

QString agentWithoutProgramName(const QString& agent)
{
    const QString name = QCoreApplication::applicationName();
    const int at = name.isEmpty() ? -1 : agent.indexOf(name, 0, Qt::CaseSensitive);
    // With the name "Foo", "Mozilla/5.0 Foo/1.0 Safari" becomes "Mozilla/5.0 ", so what follows
    // the name goes too. A match at 0 keeps the whole string, as cutting there would leave an
    // empty agent.
    return at > 0 ? agent.left(at) : agent;
}

bool isPolicyChangeInterruption(QWebPage::Extension extension, const QWebPage::ExtensionOption* option)
{
    if (extension != QWebPage::ErrorPageExtension || !option)
        return false;
    // This cast is valid only after the check above, since the extension value tells which option
    // type was passed.
    const auto* error = static_cast<const QWebPage::ErrorPageExtensionOption*>(option);
    return error->domain == QWebPage::WebKit && error->error == 102;
}

bool zoomTextOnCtrlWheel(QWebView* view, QWheelEvent* event)
{
    if (!(QApplication::keyboardModifiers() & Qt::ControlModifier))
        return false;
    // The delta is in eighths of a degree and a usual wheel step is 15 degrees: 120 / 8 / 15 gives
    // 1, -240 gives -2. A small delta such as 60 gives 0, yet the event still counts as handled.
    const int steps = (event->angleDelta().y() / 8) / 15;
    view->setTextSizeMultiplier(view->textSizeMultiplier() + steps * 0.1);
    event->accept();
    return true;
}
