#include "NetworkAccessManager.h"

#include "CookieJar.h"
#include "HeldBackReply.h"
#include "NetLog.h"
#include "OxSingletons.h"
#include "ProxySettings.h"
#include "XPref_Network.h"

#include <QNetworkRequest>

NetworkAccessManager* NetworkAccessManager::instance()
{
    static NetworkAccessManager* manager = nullptr;
    return OxSingletons::ensure(manager, [] { return new NetworkAccessManager; });
}

NetworkAccessManager::NetworkAccessManager()
    : QNetworkAccessManager(nullptr)
{
    loadSettings();
    connect(XPref_Network::instance(), &XPref_Network::dataChanged, this, &NetworkAccessManager::loadSettings);
    CookieJar* jar = CookieJar::acquireShared();
    setCookieJar(jar);
    // Undoes the parent set by setCookieJar(); the jar's life is governed by acquireShared() and
    // releaseShared() instead.
    jar->setParent(nullptr); // shared with the mini browser's manager
}

NetworkAccessManager::~NetworkAccessManager()
{
    CookieJar::releaseShared();
}

void NetworkAccessManager::loadSettings()
{
    setProxy(proxyFromNetworkPrefs());
}

QNetworkReply* NetworkAccessManager::createRequest(Operation op, const QNetworkRequest& request,
                                                   QIODevice* outgoingData)
{
    // Without a callback nothing is held back.
    if (m_holdBack && m_holdBack(request))
        return new HeldBackReply(op, request, this);
    QNetworkReply* reply = QNetworkAccessManager::createRequest(op, request, outgoingData);
    const QString url = request.url().toString();
    if (!m_videoUrl.isEmpty() && url == m_videoUrl)
        qCDebug(lcNet) << "It's the video url:" << url;
    else
        emit requestCreated(reply, request.url());
    return reply;
}
