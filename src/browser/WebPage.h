#pragma once

#include <QUrl>
#include <QWebPage>

class QNetworkReply;

// The mini browser's page. Its network access manager is set by the mini
// browser; a failed request that WebKit cannot show gets an error page.
class WebPage : public QWebPage
{
    Q_OBJECT
public:
    explicit WebPage(QObject* parent = nullptr);

    // The HTML shown for a failed request: the template with its fields
    // filled in and the warning icon embedded.
    QString errorPageHtml(const QUrl& url, const QString& errorString) const;

    Qt::KeyboardModifiers m_keyboardModifiers = Qt::NoModifier;
    Qt::MouseButtons m_pressedButtons = Qt::NoButton;
    QUrl m_loadingUrl;

signals:
    void loadingUrl(const QUrl& url);

protected slots:
    void handleUnsupportedContent(QNetworkReply* reply);

protected:
    QWebPage* createWindow(QWebPage::WebWindowType type) override;
    bool acceptNavigationRequest(QWebFrame* frame, const QNetworkRequest& request,
                                 QWebPage::NavigationType type) override;
    QString userAgentForUrl(const QUrl& url) const override;
    bool extension(Extension extension, const ExtensionOption* option = nullptr,
                   ExtensionReturn* output = nullptr) override;

private:
    void showErrorPage(const QUrl& replyUrl, const QString& errorString);
};
