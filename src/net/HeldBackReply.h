#pragma once

#include <QNetworkReply>

// The answer to a request that is never sent: it ends as cancelled, with no
// headers and no body, once the caller has had the chance to connect.
class HeldBackReply : public QNetworkReply
{
    Q_OBJECT
public:
    HeldBackReply(QNetworkAccessManager::Operation operation, const QNetworkRequest& request, QObject* parent);

    void abort() override;
    qint64 bytesAvailable() const override { return 0; }
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char*, qint64) override { return -1; }

private:
    void finish();
};
