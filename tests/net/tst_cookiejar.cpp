/*
 * Exercises a cookie jar through its whole life: taking cookies from a URL, serving them, writing
 * them to a file and loading them in a new jar. Many tests put a jar in an inner block, because
 * its destructor saves pending changes, and then build a second jar to see what reached the disk.
 * The accept and keep policies live in the application's QSettings, while the cookies and the
 * exception lists live in the cookie file. All of this outlives a single test, so init() wipes it
 * before each one.
 */
#include "AutoSaver.h"
#include "CookieJar.h"

#include <QFile>
#include <QSettings>
#include <QWebSettings>
#include <QtTest>

namespace {

// Without a valid expiry date the result is a session cookie. Without a domain it is left to the
// jar to bind the cookie to the host of the URL it came from.
QNetworkCookie makeCookie(const QByteArray& name, const QDateTime& expires = QDateTime(),
                          const QString& domain = QString())
{
    QNetworkCookie cookie(name, "value-" + name);
    cookie.setPath(QStringLiteral("/"));
    if (expires.isValid())
        cookie.setExpirationDate(expires);
    if (!domain.isEmpty())
        cookie.setDomain(domain);
    return cookie;
}

QStringList names(const QList<QNetworkCookie>& cookies)
{
    QStringList out;
    for (const QNetworkCookie& c : cookies)
        out << QString::fromLatin1(c.name());
    // Sorted, so that comparisons do not depend on the order in which the jar hands cookies out.
    out.sort();
    return out;
}

// Stores the policies as the names the jar reads, which also lets a test write names that it does
// not know. Call it before the jar is built, so that the jar cannot have read older values.
void setNativePolicies(const QString& accept, const QString& keep)
{
    QSettings settings;
    settings.beginGroup(QStringLiteral("cookies"));
    settings.setValue(QStringLiteral("acceptCookies"), accept);
    settings.setValue(QStringLiteral("keepCookiesUntil"), keep);
}

const QUrl siteUrl(QStringLiteral("http://www.example.com/watch"));

} // namespace

class TestCookieJar : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void sessionCookiesAreServedButNeverSaved();
    void fileIsOwnerOnlyAndHoldsTheExceptions();
    void defaultsAndUnknownPolicyNames();
    void timeLimitCapsTheExpiry_data();
    void timeLimitCapsTheExpiry();
    void policiesAndExceptions_data();
    void policiesAndExceptions();
    void refusedDomainIsNeverStored_data();
    void refusedDomainIsNeverStored();
    void privateBrowsingServesAndStoresNothing();
    void otherFormatVersionLoadsEmpty();
    void keepUntilExitDropsCookies();
    void expiredCookiesArePurged();
    void neverLoadedJarWritesNothing();
};

// A QSettings built without arguments takes its place from these two names. They must be set
// before the first one is made, which also keeps the tests out of any real application's settings.
void TestCookieJar::initTestCase()
{
    QCoreApplication::setOrganizationName(QStringLiteral("ClipfetchTests"));
    QCoreApplication::setApplicationName(QStringLiteral("tst_cookiejar"));
}

// Runs before every test function and every data row. Private browsing is a setting of the whole
// process, so it is switched off here in case a failed test returned while it was on.
void TestCookieJar::init()
{
    QFile::remove(CookieJar::cookieFilePath());
    QSettings().clear();
    QWebSettings::globalSettings()->setAttribute(QWebSettings::PrivateBrowsingEnabled, false);
}

void TestCookieJar::sessionCookiesAreServedButNeverSaved()
{
    {
        CookieJar jar;
        const QList<QNetworkCookie> offered{makeCookie("session"),
                                            makeCookie("lasting", QDateTime::currentDateTime().addDays(5))};
        QVERIFY(jar.setCookiesFromUrl(offered, siteUrl));
        QCOMPARE(names(jar.cookiesForUrl(siteUrl)), QStringList({"lasting", "session"}));
        QVERIFY(jar.saver()->isPending());
    } // the destructor saves what is pending
    CookieJar reloaded;
    // Both cookies were served from memory, but only the one with an expiry date comes back from
    // the file.
    QCOMPARE(names(reloaded.cookiesForUrl(siteUrl)), QStringList({"lasting"}));
}

void TestCookieJar::fileIsOwnerOnlyAndHoldsTheExceptions()
{
    {
        CookieJar jar;
        jar.setBlockedCookies({"z.example.com", "a.example.com"});
        jar.setAllowedCookies({"allowed.example.com"});
        jar.setAllowForSessionCookies({"session.example.com"});
        // The list was handed over as z, a and comes back as a, z: the jar keeps exception lists
        // sorted.
        QCOMPARE(jar.blockedCookies(), QStringList({"a.example.com", "z.example.com"}));
        jar.setAcceptPolicy(CookieJar::AcceptNever);
        jar.saver()->saveIfPending();
    }
    // Cookies can carry logins, so no permission bit for the group or for others may be set on the
    // file.
    const QFile::Permissions perms = QFile::permissions(CookieJar::cookieFilePath());
    QCOMPARE(perms & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther),
             QFile::Permissions());
    QSettings file(CookieJar::cookieFilePath(), QSettings::IniFormat);
    QCOMPARE(file.value("Exceptions/block").toStringList(), QStringList({"a.example.com", "z.example.com"}));
    QCOMPARE(file.value("Exceptions/allowForSession").toStringList(), QStringList({"session.example.com"}));
    QCOMPARE(QSettings().value("cookies/acceptCookies").toString(), QStringLiteral("AcceptNever"));
    // The keep policy was never set in this test, yet saving writes its default out beside the
    // changed accept policy.
    QCOMPARE(QSettings().value("cookies/keepCookiesUntil").toString(), QStringLiteral("KeepUntilExpire"));

    CookieJar reloaded;
    QCOMPARE(reloaded.acceptPolicy(), CookieJar::AcceptNever);
    QCOMPARE(reloaded.allowedCookies(), QStringList({"allowed.example.com"}));
}

// Names that match no policy fall back to the defaults, as the two comparisons show.
void TestCookieJar::defaultsAndUnknownPolicyNames()
{
    setNativePolicies(QStringLiteral("Sometimes"), QStringLiteral("Forever"));
    CookieJar jar;
    QCOMPARE(jar.acceptPolicy(), CookieJar::AcceptOnlyFromSitesNavigatedTo);
    QCOMPARE(jar.keepPolicy(), CookieJar::KeepUntilExpire);
    // Setting the value it already has is no change.
    jar.setKeepPolicy(CookieJar::KeepUntilExpire);
    QVERIFY(!jar.saver()->isPending());
}

void TestCookieJar::timeLimitCapsTheExpiry_data()
{
    QTest::addColumn<int>("expiresInDays");
    QTest::addColumn<bool>("capped");
    QTest::newRow("a year is cut to 90 days") << 365 << true;
    QTest::newRow("a week keeps its date") << 7 << false;
}

// Under the time limit, a date further away than 90 days is pulled in to 90, and a nearer one
// stays as it was.
void TestCookieJar::timeLimitCapsTheExpiry()
{
    QFETCH(int, expiresInDays);
    QFETCH(bool, capped);
    setNativePolicies(QStringLiteral("AcceptAlways"), QStringLiteral("KeepUntilTimeLimit"));
    CookieJar jar;
    const QDateTime expires = QDateTime::currentDateTime().addDays(expiresInDays);
    QVERIFY(jar.setCookiesFromUrl({makeCookie("c", expires)}, siteUrl));
    const QList<QNetworkCookie> held = jar.cookiesForUrl(siteUrl);
    QCOMPARE(held.size(), 1);
    if (capped) {
        const qint64 days = QDateTime::currentDateTime().daysTo(held.first().expirationDate());
        // daysTo() counts calendar days, so 89 is right too when midnight passes between storing
        // and checking.
        QVERIFY2(days >= 89 && days <= 90, qPrintable(QString::number(days)));
    } else {
        // Compared in whole seconds, so a loss of milliseconds on the way through the jar does not
        // matter.
        QCOMPARE(held.first().expirationDate().toSecsSinceEpoch(), expires.toSecsSinceEpoch());
    }
}

// The block list beats every policy tried here, and the allow and session lists beat AcceptNever.
// An empty list name means that the host is in no exception list.
void TestCookieJar::policiesAndExceptions_data()
{
    QTest::addColumn<QString>("policy");
    QTest::addColumn<QString>("list"); // which exception list holds the host
    QTest::addColumn<bool>("stored");

    QTest::newRow("default takes cookies") << "AcceptOnlyFromSitesNavigatedTo" << "" << true;
    QTest::newRow("default, blocked host") << "AcceptOnlyFromSitesNavigatedTo" << "block" << false;
    QTest::newRow("always, blocked host") << "AcceptAlways" << "block" << false;
    QTest::newRow("never") << "AcceptNever" << "" << false;
    QTest::newRow("never, allowed host") << "AcceptNever" << "allow" << true;
    QTest::newRow("never, allowed for session") << "AcceptNever" << "allowForSession" << true;
    QTest::newRow("never, blocked host") << "AcceptNever" << "block" << false;
}

void TestCookieJar::policiesAndExceptions()
{
    QFETCH(QString, policy);
    QFETCH(QString, list);
    QFETCH(bool, stored);
    setNativePolicies(policy, QStringLiteral("KeepUntilExpire"));
    CookieJar jar;
    const QStringList hosts{"www.example.com"};
    if (list == QLatin1String("block"))
        jar.setBlockedCookies(hosts);
    else if (list == QLatin1String("allow"))
        jar.setAllowedCookies(hosts);
    else if (list == QLatin1String("allowForSession"))
        jar.setAllowForSessionCookies(hosts);

    const QDateTime later = QDateTime::currentDateTime().addDays(30);
    // One lasting and one session cookie are offered together, so each row shows that a policy
    // admits or refuses both kinds alike. The return value must agree with what is then held.
    QCOMPARE(jar.setCookiesFromUrl({makeCookie("a", later), makeCookie("b")}, siteUrl), stored);
    QCOMPARE(jar.cookiesForUrl(siteUrl).size(), stored ? 2 : 0);
    if (list == QLatin1String("allowForSession")) {
        // Admitted like the allow list, lifetime untouched.
        for (const QNetworkCookie& c : jar.cookiesForUrl(siteUrl)) {
            // Only "a" was given an expiry date, so only there can a changed lifetime show.
            if (c.name() == "a")
                QCOMPARE(c.expirationDate().toSecsSinceEpoch(), later.toSecsSinceEpoch());
        }
    }
}

void TestCookieJar::refusedDomainIsNeverStored_data()
{
    QTest::addColumn<QString>("policy");
    QTest::newRow("always") << "AcceptAlways";
    QTest::newRow("default") << "AcceptOnlyFromSitesNavigatedTo";
}

void TestCookieJar::refusedDomainIsNeverStored()
{
    QFETCH(QString, policy);
    setNativePolicies(policy, QStringLiteral("KeepUntilExpire"));
    CookieJar jar;
    const QDateTime later = QDateTime::currentDateTime().addDays(30);
    // Another site's domain and a bare top-level domain.
    QVERIFY(!jar.setCookiesFromUrl({makeCookie("x", later, QStringLiteral(".other.org")),
                                    makeCookie("y", later, QStringLiteral(".com"))},
                                   siteUrl));
    // cookies() lists what is held whatever the URL, so a cookie that was stored but is not served
    // to this site would show up here.
    QVERIFY(jar.cookies().isEmpty());
    QVERIFY(jar.cookiesForUrl(QUrl(QStringLiteral("http://www.other.org/"))).isEmpty());
    // A refused offer must not count as a change, or each one would lead to a needless save.
    QVERIFY(!jar.saver()->isPending());
}

// Private browsing hides the held cookies without dropping them. "before" returns once the mode is
// off, while "during" was refused and never appears.
void TestCookieJar::privateBrowsingServesAndStoresNothing()
{
    CookieJar jar;
    QVERIFY(jar.setCookiesFromUrl({makeCookie("before")}, siteUrl));
    QWebSettings::globalSettings()->setAttribute(QWebSettings::PrivateBrowsingEnabled, true);
    QVERIFY(jar.cookiesForUrl(siteUrl).isEmpty());
    QVERIFY(!jar.setCookiesFromUrl({makeCookie("during")}, siteUrl));
    QWebSettings::globalSettings()->setAttribute(QWebSettings::PrivateBrowsingEnabled, false);
    QCOMPARE(names(jar.cookiesForUrl(siteUrl)), QStringList({"before"}));
}

void TestCookieJar::otherFormatVersionLoadsEmpty()
{
    {
        CookieJar jar;
        jar.setCookiesFromUrl({makeCookie("kept", QDateTime::currentDateTime().addDays(3))}, siteUrl);
    }
    QFile file(CookieJar::cookieFilePath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QByteArray text = file.readAll();
    file.close();
    // The settings store writes the version as the escaped bytes \0\0\0\x17.
    const QByteArray version23 = "QList<QNetworkCookie>\\0\\0\\0\\0\\x17";
    // Makes sure the bytes to be replaced are really there and prints the file when they are not.
    QVERIFY2(text.contains(version23), text.constData());
    {
        CookieJar jar;
        // The untouched file loads, so the empty jar at the end can only come from the altered
        // version, 0x17 (23) turned into 0x16 (22).
        QCOMPARE(names(jar.cookiesForUrl(siteUrl)), QStringList({"kept"}));
    }
    text.replace(version23, "QList<QNetworkCookie>\\0\\0\\0\\0\\x16");
    // A size of its own, so the settings cache sees a changed file even
    // within the same second.
    text.append("\n\n");
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
    file.close();
    CookieJar jar;
    QVERIFY(jar.cookiesForUrl(siteUrl).isEmpty());
}

// Under KeepUntilExit a cookie saved earlier is not served, and a new one lasts only as long as
// its jar.
void TestCookieJar::keepUntilExitDropsCookies()
{
    {
        CookieJar jar;
        jar.setCookiesFromUrl({makeCookie("kept", QDateTime::currentDateTime().addDays(3))}, siteUrl);
    }
    setNativePolicies(QStringLiteral("AcceptAlways"), QStringLiteral("KeepUntilExit"));
    {
        CookieJar jar;
        QVERIFY(jar.cookiesForUrl(siteUrl).isEmpty());
        QVERIFY(jar.setCookiesFromUrl({makeCookie("new", QDateTime::currentDateTime().addDays(3))}, siteUrl));
    } // cleared and saved at exit
    // Back to a policy that does keep cookies, so the last jar is empty because the file holds
    // none and not because the policy hides them.
    setNativePolicies(QStringLiteral("AcceptAlways"), QStringLiteral("KeepUntilExpire"));
    CookieJar jar;
    QVERIFY(jar.cookiesForUrl(siteUrl).isEmpty());
}

void TestCookieJar::expiredCookiesArePurged()
{
    CookieJar jar;
    jar.setCookiesFromUrl({makeCookie("soon", QDateTime::currentDateTime().addSecs(1)),
                           makeCookie("later", QDateTime::currentDateTime().addDays(1))},
                          siteUrl);
    // Waits past the one-second lifetime of "soon". The spy is made after this, so that it counts
    // the signal of the purge and not the one from storing the cookies.
    QTest::qWait(1100);
    QSignalSpy changed(&jar, &CookieJar::cookiesChanged);
    jar.purgeOldCookies();
    QCOMPARE(changed.count(), 1);
    // Reads cookies() and not cookiesForUrl(), which may skip expired cookies by itself and so
    // hide a purge that did nothing.
    QCOMPARE(names(jar.cookies()), QStringList({"later"}));
}

// Nothing has asked this jar for cookies or policies when it is cleared. init() removed the file,
// so finding one afterwards would mean that the jar had written it.
void TestCookieJar::neverLoadedJarWritesNothing()
{
    {
        CookieJar jar;
        jar.clear();
    }
    QVERIFY(!QFile::exists(CookieJar::cookieFilePath()));
}

QTEST_MAIN(TestCookieJar)
#include "tst_cookiejar.moc"
