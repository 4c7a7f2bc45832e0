#pragma once

#include <QNetworkAccessManager>
#include <QString>
#include <QUrl>

// The manager of the mini browser's pages, the stream and thumbnail
// downloads and the site login. Requests are announced (requestCreated) to
// the capture service's mini-browser hook, except the one whose address is
// set as videoUrl (a download's own stream request).
class MiniBrowserNetworkAccessManager : public QNetworkAccessManager
{
    Q_OBJECT
public:
    static MiniBrowserNetworkAccessManager* instance();
    ~MiniBrowserNetworkAccessManager() override;

    void setVideoUrl(const QString& url) { m_videoUrl = url; }
    void clearVideoUrl() { m_videoUrl.clear(); }
    QString videoUrl() const { return m_videoUrl; }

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
    MiniBrowserNetworkAccessManager();

    QString m_videoUrl;
};
