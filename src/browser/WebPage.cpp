#include "WebPage.h"

#include "PageBehaviour.h"
#include "WebView.h"

#include <QAction>
#include <QBuffer>
#include <QFile>
#include <QNetworkReply>
#include <QQueue>
#include <QStyle>
#include <QWebFrame>

// The error page template lives in this static library's resources.
static void initBrowserResources()
{
    Q_INIT_RESOURCE(browser);
}

WebPage::WebPage(QObject* parent)
    : QWebPage(parent)
{
    initBrowserResources();
    connect(this, &QWebPage::unsupportedContent, this, &WebPage::handleUnsupportedContent);
    action(QWebPage::SelectAll)->setEnabled(true);
}

QWebPage* WebPage::createWindow(QWebPage::WebWindowType)
{
    return this;
}

bool WebPage::acceptNavigationRequest(QWebFrame* frame, const QNetworkRequest& request,
                                      QWebPage::NavigationType type)
{
    // Ctrl- or middle-click opens the link in this same view.
    if (opensLinkInSameView(type, m_keyboardModifiers, m_pressedButtons)) {
        if (auto* view = qobject_cast<WebView*>(parent())) {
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

QString WebPage::userAgentForUrl(const QUrl& url) const
{
    // Sites get the plain WebKit agent, without the program's name.
    return agentWithoutProgramName(QWebPage::userAgentForUrl(url));
}

QString WebPage::errorPageHtml(const QUrl& url, const QString& errorString) const
{
    QFile file(QStringLiteral(":/notfound.html"));
    if (!file.open(QIODevice::ReadOnly))
        return QString();

    // The fields come from the network and the page is shown in the
    // failing site's origin, so they are inserted as text, never as markup.
    const QString title = tr("Error loading page: %1").arg(url.toString());
    QString html = QString::fromLatin1(file.readAll())
                       .arg(title.toHtmlEscaped(), errorString.toHtmlEscaped(), url.toString().toHtmlEscaped());

    QWidget* widget = view();
    QStyle* style = widget ? widget->style() : nullptr;
    if (style) {
        const QIcon icon = style->standardIcon(QStyle::SP_MessageBoxWarning, nullptr, widget);
        const QPixmap pixmap = icon.pixmap(QSize(32, 32), QIcon::Normal, QIcon::Off);
        QBuffer imageBuffer;
        imageBuffer.open(QBuffer::ReadWrite);
        if (pixmap.save(&imageBuffer, "PNG"))
            html.replace(QLatin1String("IMAGE_BINARY_DATA_HERE"), QString::fromLatin1(imageBuffer.buffer().toBase64()));
    }
    return html;
}

void WebPage::handleUnsupportedContent(QNetworkReply* reply)
{
    if (!reply)
        return;
    // The reply is ours now. An HTTP error is only set on the reply once
    // its (small) body has arrived, so such a reply is judged when done.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->isRunning() && reply->error() == QNetworkReply::NoError && status >= 400) {
        connect(reply, &QNetworkReply::finished, this, [this, reply] { handleUnsupportedContent(reply); });
        return;
    }
    if (reply->error() != QNetworkReply::NoError)
        showErrorPage(reply->url(), reply->errorString());
    // Content that is not shown is not downloaded either.
    reply->abort();
    reply->deleteLater();
}

void WebPage::showErrorPage(const QUrl& replyUrl, const QString& errorString)
{
    const QString html = errorPageHtml(replyUrl, errorString);

    QQueue<QWebFrame*> frames;
    frames.enqueue(mainFrame());
    while (!frames.isEmpty()) {
        QWebFrame* frame = frames.dequeue();
        // A frame whose first load failed has no URL yet, only the one it asked for.
        const QUrl frameUrl = frame->url().isEmpty() ? frame->requestedUrl() : frame->url();
        if (frameUrl == replyUrl) {
            frame->setHtml(html, replyUrl);
            return;
        }
        const QList<QWebFrame*> children = frame->childFrames();
        for (QWebFrame* child : children)
            frames.enqueue(child);
    }
    if (m_loadingUrl == replyUrl)
        mainFrame()->setHtml(html, replyUrl);
}

bool WebPage::extension(Extension extension, const ExtensionOption* option, ExtensionReturn* output)
{
    // Content handed to handleUnsupportedContent ends the frame's load with
    // WebKit error 102 ("interrupted by policy change"): the page stays.
    if (isPolicyChangeInterruption(extension, option))
        return false;
    return QWebPage::extension(extension, option, output);
}
