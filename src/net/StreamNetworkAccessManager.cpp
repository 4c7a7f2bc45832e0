#include "StreamNetworkAccessManager.h"

#include "CookieJar.h"
#include "ProxySettings.h"

StreamNetworkAccessManager::StreamNetworkAccessManager(QObject* parent)
    : QNetworkAccessManager(parent)
{
    CookieJar* jar = CookieJar::acquireShared();
    setCookieJar(jar);
    jar->setParent(nullptr); // shared with the pages' managers
}

StreamNetworkAccessManager::~StreamNetworkAccessManager()
{
    CookieJar::releaseShared();
}

QNetworkReply* StreamNetworkAccessManager::createRequest(Operation op, const QNetworkRequest& request,
                                                         QIODevice* outgoingData)
{
    // A changed setting holds from the next request on, a restart's included.
    setProxy(proxyFromNetworkPrefs());
    return QNetworkAccessManager::createRequest(op, request, outgoingData);
}
