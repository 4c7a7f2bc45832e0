#pragma once

#include <QNetworkAccessManager>
#include <QString>
#include <QUrl>

#include <functional>

// The manager of the capture view's and the feed browser's pages. Every
// request it creates is announced (requestCreated); the URL capture service
// listens, and first sees each request before it is sent (setHoldBack): a
// page's video stream is taken there and never fetched by the page itself.
class NetworkAccessManager : public QNetworkAccessManager
{
    Q_OBJECT
public:
    static NetworkAccessManager* instance();
    ~NetworkAccessManager() override;

    // Asked for every request before it is sent; a request it answers true
    // for is not sent and not announced, and its reply ends as cancelled.
    using HoldBack = std::function<bool(const QNetworkRequest&)>;
    void setHoldBack(HoldBack holdBack) { m_holdBack = std::move(holdBack); }

signals:
    // Each request this manager creates, but a download's own stream
    // request; the capture service looks for streams among them.
    void requestCreated(QNetworkReply* reply, const QUrl& url);

public slots:
    void loadSettings();

protected:
    QNetworkReply* createRequest(Operation op, const QNetworkRequest& request,
                                 QIODevice* outgoingData) override;

private:
    NetworkAccessManager();

    QString m_videoUrl;
    HoldBack m_holdBack;
};
