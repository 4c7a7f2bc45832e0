#include "XWebPage.h"

#include "NetworkAccessManager.h"
#include "PageBehaviour.h"
#include "XWebView.h"

#include <QNetworkReply>
#include <QWebFrame>

XWebPage::XWebPage(QObject* parent)
    : QWebPage(parent)
{
    setNetworkAccessManager(NetworkAccessManager::instance());
    connect(this, &QWebPage::unsupportedContent, this, &XWebPage::handleUnsupportedContent);
}

void XWebPage::handleUnsupportedContent(QNetworkReply* reply)
{
    // Nothing is saved and no error page is shown; the reply stays with
    // the network manager, which deletes it with the page's other replies.
    if (!reply)
        return;
    Q_UNUSED(reply->error());
    reply->abort();
    reply->deleteLater();
}

QWebPage* XWebPage::createWindow(QWebPage::WebWindowType)
{
    return this;
}

bool XWebPage::acceptNavigationRequest(QWebFrame* frame, const QNetworkRequest& request,
                                       QWebPage::NavigationType type)
{
    // A request for a new window has no frame yet: it loads into this page.
    const bool mainFrameGoes = !frame || frame == mainFrame();
    if (mainFrameGoes && m_mainFrameFilter && !m_mainFrameFilter(request.url()))
        return false;
    if (opensLinkInSameView(type, m_keyboardModifiers, m_pressedButtons)) {
        if (auto* view = qobject_cast<XWebView*>(parent())) {
            view->load(request);
            m_keyboardModifiers = Qt::NoModifier;
            m_pressedButtons = Qt::NoButton;
            return false;
        }
    }
    if (frame == mainFrame()) {
        m_loadingUrl = request.url();
        emit loadingUrl(m_loadingUrl);
    }
    return QWebPage::acceptNavigationRequest(frame, request, type);
}

QString XWebPage::userAgentForUrl(const QUrl& url) const
{
    return agentWithoutProgramName(QWebPage::userAgentForUrl(url));
}

bool XWebPage::extension(Extension extension, const ExtensionOption* option, ExtensionReturn* output)
{
    // Content handed to handleUnsupportedContent ends the frame's load
    // with WebKit error 102 ("interrupted by policy change"); the page that was
    // there stays instead of an error page.
    if (isPolicyChangeInterruption(extension, option))
        return false;
    return QWebPage::extension(extension, option, output);
}
