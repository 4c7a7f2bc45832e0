/*
 * Keeps a user name and a password for each login address, in three lists that share one index.
 * inRange() checks the address list alone, so the three must stay equally long. Passwords are
 * enciphered in the setter and deciphered in the getter, while load() and save() pass the
 * enciphered text through. The setters change memory only; save() and notifyDataChanged() are
 * separate steps for the caller.
 */
#include "XPref_VideoWebSite.h"

#include "OxPref.h"
#include "OxSingletons.h"
#include "PasswordCipher.h"

namespace {
const char kLoginUrl[] = "https://secure.nicovideo.jp/secure/login?site=niconico";

QString userKey(int i) { return QStringLiteral("Pref_VideoWeb_User_%1").arg(i); }
QString passwordKey(int i) { return QStringLiteral("Pref_VideoWeb_Pswd_%1").arg(i); }
}

XPref_VideoWebSite* XPref_VideoWebSite::instance()
{
    static XPref_VideoWebSite* self = nullptr;
    return OxSingletons::ensure(self, [] { return new XPref_VideoWebSite; });
}

XPref_VideoWebSite::XPref_VideoWebSite()
{
    load();
}

void XPref_VideoWebSite::load()
{
    // load() appends, so a second call without clearing would double the lists.
    m_urls.clear();
    m_users.clear();
    m_passwords.clear();
    m_urls.append(QLatin1String(kLoginUrl));
    OxPref* pref = OxPref::instance();
    // The index is part of the key, so an address's position decides its account: index 0 reads
    // Pref_VideoWeb_User_0 and Pref_VideoWeb_Pswd_0. A missing value becomes empty text, which
    // keeps the lists level.
    for (int i = 0; i < m_urls.size(); ++i) {
        m_users.append(pref->value(userKey(i), QVariant()).toString());
        m_passwords.append(pref->value(passwordKey(i), QVariant()).toString());
    }
}

void XPref_VideoWebSite::save()
{
    OxPref* pref = OxPref::instance();
    for (int i = 0; i < m_urls.size(); ++i) {
        pref->setValue(userKey(i), m_users.at(i), false);
        pref->setValue(passwordKey(i), m_passwords.at(i), false);
    }
}

QString XPref_VideoWebSite::user(int i) const
{
    return inRange(i) ? m_users.at(i) : QString();
}

QString XPref_VideoWebSite::password(int i) const
{
    return inRange(i) ? PasswordCipher::decipher(m_passwords.at(i)) : QString();
}

void XPref_VideoWebSite::setUser(const QString& user, int i)
{
    if (inRange(i))
        m_users[i] = user;
}

void XPref_VideoWebSite::setPassword(const QString& password, int i)
{
    if (inRange(i))
        m_passwords[i] = PasswordCipher::encipher(password);
}

void XPref_VideoWebSite::notifyDataChanged(int index)
{
    emit dataChanged(index);
}
