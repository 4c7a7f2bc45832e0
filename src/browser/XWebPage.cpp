#include "XWebPage.h"

#include "NetworkAccessManager.h"
#include "XWebView.h"

#include <QCoreApplication>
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
    if (type == QWebPage::NavigationTypeLinkClicked
        && ((m_keyboardModifiers & Qt::ControlModifier) || m_pressedButtons == Qt::MiddleButton)) {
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
    const QString agent = QWebPage::userAgentForUrl(url);
    const QString name = QCoreApplication::applicationName();
    const int at = name.isEmpty() ? -1 : agent.indexOf(name, 0, Qt::CaseSensitive);
    return at > 0 ? agent.left(at) : agent;
}

bool XWebPage::extension(Extension extension, const ExtensionOption* option, ExtensionReturn* output)
{
    // Content handed to handleUnsupportedContent ends the frame's load
    // with WebKit error 102 ("interrupted by policy change"); the page that was
    // there stays instead of an error page.
    if (extension == ErrorPageExtension && option) {
        const auto* error = static_cast<const ErrorPageExtensionOption*>(option);
        if (error->domain == QWebPage::WebKit && error->error == 102)
            return false;
    }
    return QWebPage::extension(extension, option, output);
}
