/*
 * Ends a request as cancelled without any network traffic, on a later turn of the event loop or at
 * once through abort().
 */
#include "HeldBackReply.h"

#include <QTimer>

HeldBackReply::HeldBackReply(QNetworkAccessManager::Operation operation, const QNetworkRequest& request, QObject* parent)
    : QNetworkReply(parent)
{
    setOperation(operation);
    setRequest(request);
    setUrl(request.url());
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    QTimer::singleShot(0, this, &HeldBackReply::finish);
}

void HeldBackReply::abort() { finish(); }

void HeldBackReply::finish()
{
    // The timer can still fire after abort(); this check keeps finished() to one emission.
    if (isFinished())
        return;
    setError(OperationCanceledError, tr("Operation canceled"));
    setFinished(true);
    emit errorOccurred(OperationCanceledError);
    emit finished();
}
