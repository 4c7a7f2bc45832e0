#pragma once

#include <QObject>
#include <QString>

// Proxy preferences. The password is held and stored enciphered.
class XPref_Network : public QObject
{
    Q_OBJECT
public:
    static XPref_Network* instance();

    void load();
    void save();
    void restoreDefaults();

    // "" (no proxy of our own), "http" or "socks5".
    QString proxyType() const { return m_proxyType; }
    QString proxyHost() const { return m_proxyHost; }
    QString proxyPort() const { return m_proxyPort; }
    QString proxyUser() const { return m_proxyUser; }
    // The deciphered password.
    QString proxyPassword() const;

    void setProxyType(const QString& type) { m_proxyType = type; }
    void setProxyHost(const QString& host) { m_proxyHost = host; }
    void setProxyPort(const QString& port) { m_proxyPort = port; }
    void setProxyUser(const QString& user) { m_proxyUser = user; }
    void setProxyPassword(const QString& password);

    // Tells the listeners to take the proxy again (after a save).
    void notifyDataChanged();

signals:
    void dataChanged();

private:
    XPref_Network();

    QString m_proxyType;
    QString m_proxyHost;
    QString m_proxyPort;
    QString m_proxyUser;
    QString m_proxyPassword; // enciphered hex
};
