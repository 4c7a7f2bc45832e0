#pragma once

#include <QNetworkAccessManager>
#include <QString>
#include <QUrl>

// The manager of the capture view's and the feed browser's pages. Every
// request it creates is announced (requestCreated); the URL capture service
// listens, which is how a page's video-stream request is seen.
class NetworkAccessManager : public QNetworkAccessManager
{
    Q_OBJECT
public:
    static NetworkAccessManager* instance();
    ~NetworkAccessManager() override;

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
};
