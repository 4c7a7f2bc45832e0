#pragma once

#include <QNetworkProxy>
#include <QNetworkReply>
#include <QString>

// The proxy the network settings ask for: Qt's application-wide default
// when no type is set, an HTTP proxy for exactly "http", SOCKS 5 for any
// other type.
QNetworkProxy proxyFromSettings(const QString& type, const QString& host, const QString& port,
                                const QString& user, const QString& password);
// The same, from XPref_Network.
QNetworkProxy proxyFromNetworkPrefs();
// True when the reply ended because the proxy refused the login of the
// settings (or asked for one they do not hold); asking again is no use.
bool proxyRefusedLogin(QNetworkReply::NetworkError error);
