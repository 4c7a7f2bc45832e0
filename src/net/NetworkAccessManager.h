#pragma once

#include <QNetworkAccessManager>
#include <QString>

// The manager of the capture view's and the feed browser's pages. Every
// request it creates is shown to the URL capture service, which is how a
// page's video-stream request is seen.
class NetworkAccessManager : public QNetworkAccessManager
{
    Q_OBJECT
public:
    static NetworkAccessManager* instance();
    ~NetworkAccessManager() override;

public slots:
    void loadSettings();

protected:
    QNetworkReply* createRequest(Operation op, const QNetworkRequest& request,
                                 QIODevice* outgoingData) override;

private:
    NetworkAccessManager();

    QString m_videoUrl;
};
