#pragma once

#include <QNetworkProxy>
#include <QString>

// The proxy the network settings ask for: Qt's application-wide default
// when no type is set, an HTTP proxy for exactly "http", SOCKS 5 for any
// other type.
QNetworkProxy proxyFromSettings(const QString& type, const QString& host, const QString& port,
                                const QString& user, const QString& password);
// The same, from XPref_Network.
QNetworkProxy proxyFromNetworkPrefs();
