/*
 * Keeps the browser's cookies and per-host exceptions in an ini file, and the accept and keep
 * policies in the program's native settings. Nothing is read until a getter, a setter or a request
 * needs it; ensureLoaded then fills the jar. Changes go to the AutoSaver, which calls save() a
 * little later, while finish() forces a pending save at the end. One jar can be shared through
 * counted holds, and a post routine finishes it while the application object still exists.
 */
#include "CookieJar.h"

#include "AutoSaver.h"
#include "NetLog.h"
#include "OwnFiles.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaEnum>
#include <QScopedPointer>
#include <QSettings>
#include <QStandardPaths>
#include <QWebSettings>

#include <algorithm>

namespace {

// Written ahead of the cookies; data with another number is read as an empty list, so raising it
// discards the cookies stored so far.
const qint32 CookieFormatVersion = 23;
const int TimeLimitDays = 90;

CookieJar* g_shared = nullptr;
// The shared jar lives while this is above zero, so each acquireShared needs its own
// releaseShared.
int g_sharedHolds = 0;

bool privateBrowsing()
{
    return QWebSettings::globalSettings()->testAttribute(QWebSettings::PrivateBrowsingEnabled);
}

bool containsSorted(const QStringList& list, const QString& host)
{
    return std::binary_search(list.constBegin(), list.constEnd(), host);
}

// Policies are stored by enumerator name, so renumbering an enum keeps old settings valid but
// renaming an enumerator does not. Text that is no known name, including empty text, gives the
// fallback.
template <typename Enum>
Enum enumFromName(const QString& name, Enum fallback)
{
    bool ok = false;
    const int value = QMetaEnum::fromType<Enum>().keyToValue(name.toLatin1().constData(), &ok);
    return ok ? Enum(value) : fallback;
}

template <typename Enum>
QString enumName(Enum value)
{
    return QString::fromLatin1(QMetaEnum::fromType<Enum>().valueToKey(value));
}

// QSettings can turn the cookie list into a stored value and back just when its stream operators
// are registered, so load() calls this before its first read. The static makes the registration
// run once.
void registerCookieListType()
{
    static const bool done = [] {
        qRegisterMetaTypeStreamOperators<QList<QNetworkCookie>>("QList<QNetworkCookie>");
        return true;
    }();
    Q_UNUSED(done);
}

} // namespace

// Layout: version, number of cookies, then each cookie's full raw text as a byte array. The
// reading operator must follow the same order.
QDataStream& operator<<(QDataStream& stream, const QList<QNetworkCookie>& list)
{
    stream << CookieFormatVersion;
    stream << qint32(list.size());
    for (const QNetworkCookie& cookie : list)
        stream << cookie.toRawForm(QNetworkCookie::Full);
    return stream;
}

QDataStream& operator>>(QDataStream& stream, QList<QNetworkCookie>& list)
{
    list.clear();
    qint32 version = 0;
    stream >> version;
    if (version != CookieFormatVersion)
        return stream;
    qint32 count = 0;
    stream >> count;
    // The check for the end of the stream stops the loop when the data is shorter than its count
    // says.
    for (qint32 i = 0; i < count && !stream.atEnd(); ++i) {
        QByteArray raw;
        stream >> raw;
        const QList<QNetworkCookie> parsed = QNetworkCookie::parseCookies(raw);
        if (parsed.isEmpty() && !raw.isEmpty()) {
            // The cookie's text is a secret: shown only when asked for.
            qWarning() << "CookieJar: Unable to parse saved cookie:" << raw.size() << "bytes";
            qCDebug(lcNet) << "CookieJar: unparsable cookie text:" << raw;
        }
        list += parsed;
    }
    return stream;
}

// The timer object is a child of the jar because it finds save() by name on its parent. No file is
// touched here.
CookieJar::CookieJar(QObject* parent)
    : QNetworkCookieJar(parent)
    , m_saveTimer(new AutoSaver(this))
{
}

CookieJar::~CookieJar()
{
    finish();
}

// Runs its work once, whether the post routine or the destructor comes first. Under KeepUntilExit
// the clear() comes before the save, so that the emptied jar is what gets written.
void CookieJar::finish()
{
    if (m_finished)
        return;
    m_finished = true;
    if (m_keepPolicy == KeepUntilExit)
        clear();
    m_saveTimer->saveIfPending();
}

// The managers are function-local statics that go after the application
// object; the shared jar's last save runs while the application still
// stands.
static void finishSharedJar()
{
    // Null when the last hold was released before the application ended.
    if (g_shared)
        g_shared->finish();
}

CookieJar* CookieJar::acquireShared()
{
    if (!g_shared) {
        g_shared = new CookieJar;
        qAddPostRoutine(finishSharedJar);
    }
    ++g_sharedHolds;
    return g_shared;
}

void CookieJar::releaseShared()
{
    // A release without a matching hold is ignored, so the count never goes below zero.
    if (g_sharedHolds > 0 && --g_sharedHolds == 0) {
        delete g_shared;
        g_shared = nullptr;
    }
}

QString CookieJar::cookieFilePath()
{
    QString dir = QStandardPaths::writableLocation(QStandardPaths::DataLocation);
    // Without a standard data location the file goes to a dot folder in the home folder, named
    // after the application.
    if (dir.isEmpty())
        dir = QDir::homePath() + QStringLiteral("/.") + QCoreApplication::applicationName();
    return dir + QStringLiteral("/cookies.ini");
}

void CookieJar::ensureLoaded() const
{
    // The const getters load on first use too, and loading fills members, hence the cast.
    if (!m_loaded)
        const_cast<CookieJar*>(this)->load();
}

// The cookies are read before loadSettings, which may drop them again depending on the keep policy
// and which also marks the jar as loaded.
void CookieJar::load()
{
    if (m_loaded)
        return;
    registerCookieListType();
    // Kept from now on: the jar may save at exit, after the application
    // object that knows these names is gone.
    m_filePath = cookieFilePath();
    m_organization = QCoreApplication::organizationName();
    m_application = QCoreApplication::applicationName();
    QSettings file(m_filePath, QSettings::IniFormat);
    setAllCookies(file.value(QStringLiteral("cookies")).value<QList<QNetworkCookie>>());
    file.beginGroup(QStringLiteral("Exceptions"));
    m_blockedCookies = file.value(QStringLiteral("block")).toStringList();
    m_allowedCookies = file.value(QStringLiteral("allow")).toStringList();
    m_allowForSessionCookies = file.value(QStringLiteral("allowForSession")).toStringList();
    // The file may have been edited by hand, and containsSorted relies on this order.
    m_blockedCookies.sort();
    m_allowedCookies.sort();
    m_allowForSessionCookies.sort();
    loadSettings();
}

// The caller owns the result. The names remembered at load time are used, so that save() reaches
// the same settings that were read.
QSettings* CookieJar::nativeSettings() const
{
    if (m_application.isEmpty() && m_organization.isEmpty())
        return new QSettings;
    return new QSettings(QSettings::UserScope, m_organization, m_application);
}

void CookieJar::loadSettings()
{
    // Fills in the path and names when the settings are read without load() having run first.
    if (m_filePath.isEmpty()) {
        m_filePath = cookieFilePath();
        m_organization = QCoreApplication::organizationName();
        m_application = QCoreApplication::applicationName();
    }
    QScopedPointer<QSettings> native(nativeSettings());
    QSettings& settings = *native;
    settings.beginGroup(QStringLiteral("cookies"));
    m_acceptPolicy = enumFromName(settings.value(QStringLiteral("acceptCookies"),
                                                 QStringLiteral("AcceptOnlyFromSitesNavigatedTo")).toString(),
                                  AcceptOnlyFromSitesNavigatedTo);
    m_keepPolicy = enumFromName(settings.value(QStringLiteral("keepCookiesUntil"),
                                               QStringLiteral("KeepUntilExpire")).toString(),
                                KeepUntilExpire);
    // Drops cookies left in the file by an earlier run, for instance one that ended without
    // finish().
    if (m_keepPolicy == KeepUntilExit)
        setAllCookies(QList<QNetworkCookie>());
    // Set before the signal: a slot that calls a getter would otherwise start loading again.
    m_loaded = true;
    emit cookiesChanged();
}

void CookieJar::save()
{
    // An unread jar has empty lists, and writing them would wipe the stored cookies and
    // exceptions.
    if (!m_loaded)
        return;
    purgeOldCookies();
    const QString path = m_filePath;
    QDir().mkpath(QFileInfo(path).absolutePath());
    // Created owner-only before the first write; later atomic writes keep
    // the permissions of the file they replace. QSettings would write
    // through a link at the name: one there is dropped first.
    OwnFiles::removeLink(path);
    if (!QFile::exists(path)) {
        QFile create(path);
        if (create.open(QIODevice::WriteOnly))
            create.close();
    }
    OwnFiles::restrictToOwner(path);

    QList<QNetworkCookie> kept = allCookies();
    // Session cookies are removed from a copy, so they stay usable in the running program but do
    // not reach the disk.
    kept.erase(std::remove_if(kept.begin(), kept.end(),
                              [](const QNetworkCookie& c) { return c.isSessionCookie(); }),
               kept.end());
    {
        // The inner block destroys this object before the permissions are set again, so it cannot
        // write the file afterwards.
        QSettings file(path, QSettings::IniFormat);
        file.setValue(QStringLiteral("cookies"), QVariant::fromValue(kept));
        file.beginGroup(QStringLiteral("Exceptions"));
        file.setValue(QStringLiteral("block"), m_blockedCookies);
        file.setValue(QStringLiteral("allow"), m_allowedCookies);
        file.setValue(QStringLiteral("allowForSession"), m_allowForSessionCookies);
        file.endGroup();
        file.sync();
    }
    OwnFiles::restrictToOwner(path);

    // The policies go where loadSettings looks for them, not into the cookie file.
    QScopedPointer<QSettings> native(nativeSettings());
    QSettings& settings = *native;
    OwnFiles::removeLink(settings.fileName());
    settings.beginGroup(QStringLiteral("cookies"));
    settings.setValue(QStringLiteral("acceptCookies"), enumName(m_acceptPolicy));
    settings.setValue(QStringLiteral("keepCookiesUntil"), enumName(m_keepPolicy));
}

// Called from save(), so it does not report a change to the timer: the purged list is about to be
// written anyway. The signal is sent just when something was removed.
void CookieJar::purgeOldCookies()
{
    QList<QNetworkCookie> cookies = allCookies();
    if (cookies.isEmpty())
        return;
    const QDateTime now = QDateTime::currentDateTime();
    const int before = cookies.size();
    cookies.erase(std::remove_if(cookies.begin(), cookies.end(),
                                 [&](const QNetworkCookie& c) {
                                     // A session cookie has no expiry date to compare, so it is
                                     // ruled out first and kept.
                                     return !c.isSessionCookie() && c.expirationDate() < now;
                                 }),
                  cookies.end());
    if (cookies.size() != before) {
        setAllCookies(cookies);
        emit cookiesChanged();
    }
}

QList<QNetworkCookie> CookieJar::cookiesForUrl(const QUrl& url) const
{
    ensureLoaded();
    // Private browsing hides the stored cookies without deleting them; they are sent again once it
    // is switched off.
    if (privateBrowsing())
        return QList<QNetworkCookie>();
    return QNetworkCookieJar::cookiesForUrl(url);
}

bool CookieJar::setCookiesFromUrl(const QList<QNetworkCookie>& cookieList, const QUrl& url)
{
    ensureLoaded();
    if (privateBrowsing())
        return false;

    const QString host = url.host();
    const bool eBlock = containsSorted(m_blockedCookies, host);
    const bool eAllow = containsSorted(m_allowedCookies, host);
    const bool eAllowForSession = containsSorted(m_allowForSessionCookies, host);
    // Under AcceptNever a host must be on one of the two allow lists. Under the other policies it
    // is enough not to be on the block list.
    const bool take = (m_acceptPolicy != AcceptNever && !eBlock)
        || (m_acceptPolicy == AcceptNever && (eAllow || eAllowForSession));
    if (!take)
        return false;

    const QDateTime now = QDateTime::currentDateTime();
    const QDateTime limit = now.addDays(TimeLimitDays);
    bool stored = false;
    for (QNetworkCookie cookie : cookieList) {
        // With a limit of 90 days, a cookie meant to last 365 days is cut to 90 and one meant for
        // 30 days keeps its date. The loop works on copies, so the caller's list stays as it was.
        if (m_keepPolicy == KeepUntilTimeLimit && !cookie.isSessionCookie() && cookie.expirationDate() > limit)
            cookie.setExpirationDate(limit);
        // A cookie that Qt's domain check refuses (another site's domain,
        // a public suffix) is dropped under every policy.
        if (QNetworkCookieJar::setCookiesFromUrl(QList<QNetworkCookie>() << cookie, url))
            stored = true;
        else
            qCDebug(lcNet) << "CookieJar: refused a cookie for" << host;
    }
    // One report covers the whole list, however many of its cookies were stored.
    if (stored) {
        m_saveTimer->changeOccurred();
        emit cookiesChanged();
    }
    return stored;
}

CookieJar::AcceptPolicy CookieJar::acceptPolicy() const
{
    ensureLoaded();
    return m_acceptPolicy;
}

void CookieJar::setAcceptPolicy(AcceptPolicy policy)
{
    // Loading must come first: a load after the assignment would replace the new policy with the
    // stored one. The setters below depend on the same order.
    ensureLoaded();
    if (policy == m_acceptPolicy)
        return;
    m_acceptPolicy = policy;
    m_saveTimer->changeOccurred();
}

CookieJar::KeepPolicy CookieJar::keepPolicy() const
{
    ensureLoaded();
    return m_keepPolicy;
}

void CookieJar::setKeepPolicy(KeepPolicy policy)
{
    ensureLoaded();
    if (policy == m_keepPolicy)
        return;
    // Cookies already in the jar keep their dates; a time limit applies to those set later, and
    // KeepUntilExit takes effect in finish() or at the next load.
    m_keepPolicy = policy;
    m_saveTimer->changeOccurred();
}

QStringList CookieJar::blockedCookies() const
{
    ensureLoaded();
    return m_blockedCookies;
}

QStringList CookieJar::allowedCookies() const
{
    ensureLoaded();
    return m_allowedCookies;
}

QStringList CookieJar::allowForSessionCookies() const
{
    ensureLoaded();
    return m_allowForSessionCookies;
}

void CookieJar::setBlockedCookies(const QStringList& list)
{
    ensureLoaded();
    m_blockedCookies = list;
    // Callers may pass hosts in any order, and the getter returns them sorted. Duplicates stay in
    // the list but do not disturb the search.
    m_blockedCookies.sort();
    m_saveTimer->changeOccurred();
}

void CookieJar::setAllowedCookies(const QStringList& list)
{
    ensureLoaded();
    m_allowedCookies = list;
    m_allowedCookies.sort();
    m_saveTimer->changeOccurred();
}

void CookieJar::setAllowForSessionCookies(const QStringList& list)
{
    ensureLoaded();
    m_allowForSessionCookies = list;
    m_allowForSessionCookies.sort();
    m_saveTimer->changeOccurred();
}

// Removes the cookies alone; the exception lists and policies stay. The file follows when the
// timer fires, or at once when finish() is the caller.
void CookieJar::clear()
{
    setAllCookies(QList<QNetworkCookie>());
    m_saveTimer->changeOccurred();
    emit cookiesChanged();
}
