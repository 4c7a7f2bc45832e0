#pragma once

#include <QNetworkAccessManager>

// The manager of one download's stream requests. Qt reads the sockets of
// each manager in a thread of that manager's own, so downloads that each
// have one take their bytes off the network side by side, not one after
// another in a single thread. It applies the network settings' proxy as
// they stand when a request is made, and shares the cookies of the other
// managers. Nothing it fetches is shown to the capture service: it only
// fetches streams that were already found.
class StreamNetworkAccessManager : public QNetworkAccessManager
{
    Q_OBJECT
public:
    explicit StreamNetworkAccessManager(QObject* parent = nullptr);
    ~StreamNetworkAccessManager() override;

protected:
    QNetworkReply* createRequest(Operation op, const QNetworkRequest& request,
                                 QIODevice* outgoingData) override;
};
