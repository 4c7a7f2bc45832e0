#pragma once

#include <QDataStream>
#include <QList>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QStringList>

class AutoSaver;
class QSettings;

// Stored form of the cookie list in cookies.ini: format version 23, the
// count, then each cookie's full Set-Cookie text.
QDataStream& operator<<(QDataStream& stream, const QList<QNetworkCookie>& list);
QDataStream& operator>>(QDataStream& stream, QList<QNetworkCookie>& list);

// The cookies of the program's HTTP traffic with the user's policies and
// per-host exceptions, kept in cookies.ini in the data folder (owner-only).
// The two policies live in the application's native settings, group
// "cookies". Both network access managers use one jar (shared()), so a
// login cookie set by the downloads' manager also reaches the capture view
// and no save drops the other manager's cookies.
class CookieJar : public QNetworkCookieJar
{
    Q_OBJECT
    Q_PROPERTY(AcceptPolicy acceptPolicy READ acceptPolicy WRITE setAcceptPolicy)
    Q_PROPERTY(KeepPolicy keepPolicy READ keepPolicy WRITE setKeepPolicy)
    Q_PROPERTY(QStringList blockedCookies READ blockedCookies WRITE setBlockedCookies)
    Q_PROPERTY(QStringList allowedCookies READ allowedCookies WRITE setAllowedCookies)
    Q_PROPERTY(QStringList allowForSessionCookies READ allowForSessionCookies WRITE setAllowForSessionCookies)
public:
    enum AcceptPolicy {
        AcceptAlways = 0,
        AcceptNever = 1,
        AcceptOnlyFromSitesNavigatedTo = 2,
    };
    Q_ENUM(AcceptPolicy)

    enum KeepPolicy {
        KeepUntilExpire = 0,
        KeepUntilExit = 1,
        KeepUntilTimeLimit = 2,
    };
    Q_ENUM(KeepPolicy)

    explicit CookieJar(QObject* parent = nullptr);
    ~CookieJar() override;

    // The jar both managers share; created on first use. Each manager
    // takes a hold on it and lets go in its destructor; the last one
    // deletes it (which saves pending changes).
    static CookieJar* acquireShared();
    static void releaseShared();

    // Where cookies.ini lives.
    static QString cookieFilePath();

    QList<QNetworkCookie> cookiesForUrl(const QUrl& url) const override;
    bool setCookiesFromUrl(const QList<QNetworkCookie>& cookieList, const QUrl& url) override;

    AcceptPolicy acceptPolicy() const;
    void setAcceptPolicy(AcceptPolicy policy);
    KeepPolicy keepPolicy() const;
    void setKeepPolicy(KeepPolicy policy);
    QStringList blockedCookies() const;
    QStringList allowedCookies() const;
    QStringList allowForSessionCookies() const;
    void setBlockedCookies(const QStringList& list);
    void setAllowedCookies(const QStringList& list);
    void setAllowForSessionCookies(const QStringList& list);

    void load();
    void purgeOldCookies();
    // What the jar does when it goes: drop the cookies under
    // KeepUntilExit and save what is pending. Runs once.
    void finish();
    AutoSaver* saver() const { return m_saveTimer; }
    // Every cookie held, session cookies too.
    QList<QNetworkCookie> cookies() const { return allCookies(); }

signals:
    void cookiesChanged();

public slots:
    void clear();
    void loadSettings();

private slots:
    void save();

private:
    void ensureLoaded() const;
    // The application's native settings, which hold the two policies.
    QSettings* nativeSettings() const;

    bool m_loaded = false;
    bool m_finished = false;
    AutoSaver* m_saveTimer = nullptr;
    AcceptPolicy m_acceptPolicy = AcceptOnlyFromSitesNavigatedTo;
    KeepPolicy m_keepPolicy = KeepUntilExpire;
    QStringList m_blockedCookies;
    QStringList m_allowedCookies;
    QStringList m_allowForSessionCookies;
    QString m_filePath;
    QString m_organization;
    QString m_application;
};

Q_DECLARE_METATYPE(CookieJar::AcceptPolicy)
Q_DECLARE_METATYPE(CookieJar::KeepPolicy)
