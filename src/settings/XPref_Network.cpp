/*
 * Keeps the proxy settings in memory and moves them to and from the preference store under the
 * keys below. The password passes through the cipher only in its getter and setter; load() and
 * save() move the enciphered text as it is. Neither the setters nor save() raise a signal, so the
 * caller ends a change with notifyDataChanged().
 */
#include "XPref_Network.h"

#include "OxSingletons.h"
#include "PasswordCipher.h"
#include "PrefStore.h"

using namespace PrefStore;

namespace {
const char kProxyType[] = "Pref_Network_ProxyType";
const char kProxyHost[] = "Pref_Network_ProxyHost";
const char kProxyPort[] = "Pref_Network_ProxyPort";
const char kProxyUser[] = "Pref_Network_ProxyUser";
const char kProxyPassword[] = "Pref_Network_ProxyPswd";
const char kDefaultPort[] = "80";
}

XPref_Network* XPref_Network::instance()
{
    static XPref_Network* self = nullptr;
    return OxSingletons::ensure(self, [] { return new XPref_Network; });
}

XPref_Network::XPref_Network()
{
    // Defaults come first so that load() has the last word; the other way round they would wipe
    // what was loaded.
    restoreDefaults();
    load();
}

void XPref_Network::restoreDefaults()
{
    m_proxyType.clear();
    m_proxyHost.clear();
    m_proxyPort = QLatin1String(kDefaultPort);
    m_proxyUser.clear();
    m_proxyPassword.clear();
}

void XPref_Network::load()
{
    readText(kProxyType, m_proxyType);
    readText(kProxyHost, m_proxyHost);
    readText(kProxyPort, m_proxyPort);
    // A port stored as empty text also becomes "80", so after a load the port has a value.
    if (m_proxyPort.isEmpty())
        m_proxyPort = QLatin1String(kDefaultPort);
    readText(kProxyUser, m_proxyUser);
    readText(kProxyPassword, m_proxyPassword);
}

void XPref_Network::save()
{
    write(kProxyType, m_proxyType);
    write(kProxyHost, m_proxyHost);
    write(kProxyPort, m_proxyPort);
    write(kProxyUser, m_proxyUser);
    write(kProxyPassword, m_proxyPassword);
}

QString XPref_Network::proxyPassword() const
{
    return PasswordCipher::decipher(m_proxyPassword);
}

void XPref_Network::setProxyPassword(const QString& password)
{
    m_proxyPassword = PasswordCipher::encipher(password);
}

void XPref_Network::notifyDataChanged()
{
    emit dataChanged();
}
