/*
 * Turns the proxy settings, all kept as text, into a QNetworkProxy for the managers to apply, and
 * picks out the reply error that means a refused proxy login.
 */
#include "ProxySettings.h"

#include "XPref_Network.h"

QNetworkProxy proxyFromSettings(const QString& type, const QString& host, const QString& port,
                                const QString& user, const QString& password)
{
    QNetworkProxy proxy(QNetworkProxy::DefaultProxy);
    // Host, port and login are ignored when the type is empty.
    if (type.isEmpty())
        return proxy;
    proxy.setType(type == QLatin1String("http") ? QNetworkProxy::HttpProxy : QNetworkProxy::Socks5Proxy);
    proxy.setHostName(host);
    bool ok = false;
    const int number = port.toInt(&ok, 10);
    // "8080" gives 8080, while "70000", "-1" or "80a" gives port 0.
    proxy.setPort(ok && number > 0 && number <= 65535 ? quint16(number) : 0);
    proxy.setUser(user);
    proxy.setPassword(password);
    return proxy;
}

QNetworkProxy proxyFromNetworkPrefs()
{
    const XPref_Network* prefs = XPref_Network::instance();
    return proxyFromSettings(prefs->proxyType(), prefs->proxyHost(), prefs->proxyPort(),
                             prefs->proxyUser(), prefs->proxyPassword());
}

bool proxyRefusedLogin(QNetworkReply::NetworkError error)
{
    return error == QNetworkReply::ProxyAuthenticationRequiredError;
}
