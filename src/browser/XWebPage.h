#pragma once

#include <QUrl>
#include <QWebPage>

#include <functional>

class QNetworkReply;

// The page of the capture view and the feed browser. Its requests go
// through the shared NetworkAccessManager; new windows load into the page
// itself; the agent string drops the program's own name.
class XWebPage : public QWebPage
{
    Q_OBJECT
public:
    explicit XWebPage(QObject* parent = nullptr);

    // Decides where the main frame may go; an address it refuses is not
    // loaded (the filter may open it elsewhere). Without one, all may.
    void setMainFrameFilter(std::function<bool(const QUrl&)> filter) { m_mainFrameFilter = std::move(filter); }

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
    std::function<bool(const QUrl&)> m_mainFrameFilter;
};
