/*
 * Sends requests through the proxy of the network settings and a cookie jar held in common with
 * other managers. The constructor applies the proxy, and each dataChanged from the settings
 * applies it again. createRequest() lets Qt start the request first, then announces the reply.
 */
#include "MiniBrowserNetworkAccessManager.h"

#include "CookieJar.h"
#include "OxSingletons.h"
#include "ProxySettings.h"
#include "XPref_Network.h"

#include <QNetworkRequest>

MiniBrowserNetworkAccessManager* MiniBrowserNetworkAccessManager::instance()
{
    static MiniBrowserNetworkAccessManager* manager = nullptr;
    return OxSingletons::ensure(manager, [] { return new MiniBrowserNetworkAccessManager; });
}

MiniBrowserNetworkAccessManager::MiniBrowserNetworkAccessManager()
    : QNetworkAccessManager(nullptr)
{
    loadSettings();
    connect(XPref_Network::instance(), &XPref_Network::dataChanged, this,
            &MiniBrowserNetworkAccessManager::loadSettings);
    CookieJar* jar = CookieJar::acquireShared();
    setCookieJar(jar);
    // setCookieJar() makes this manager the jar's parent, so without this line its destruction
    // would delete a jar that others still hold.
    jar->setParent(nullptr); // shared with the capture view's manager
}

MiniBrowserNetworkAccessManager::~MiniBrowserNetworkAccessManager()
{
    CookieJar::releaseShared();
}

void MiniBrowserNetworkAccessManager::loadSettings()
{
    setProxy(proxyFromNetworkPrefs());
}

QNetworkReply* MiniBrowserNetworkAccessManager::createRequest(Operation op, const QNetworkRequest& request,
                                                              QIODevice* outgoingData)
{
    QNetworkReply* reply = QNetworkAccessManager::createRequest(op, request, outgoingData);
    // With m_videoUrl empty, each request is announced.
    if (m_videoUrl.isEmpty() || request.url().toString() != m_videoUrl)
        emit requestCreated(reply, request.url());
    return reply;
}
