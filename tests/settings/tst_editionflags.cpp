/*
 * Checks how the product code name decides which sites, which profile family and which login
 * option an edition has. fromCodename works the flags out from a string alone, while the other
 * accessors return values held since the last EditionFlags::reload, which takes the name from the
 * configuration. A change therefore needs two steps in order: OxConfig::reload, then
 * EditionFlags::reload. siteLogin also looks at the last mini browser address, so that address is
 * cleared before each test.
 */
#include "EditionFlags.h"
#include "OxConfig.h"
#include "OxPref.h"
#include "TestEnv.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

// Lets the enum be used as a column of test data. The macro has to stand outside any namespace and
// before the first use of the type in addColumn.
Q_DECLARE_METATYPE(EditionFlags::ProfileFamily)

namespace {
// Points the framework at a configuration with the given code name.
bool writeConfig(const QTemporaryDir& dir, const QString& codename)
{
    const QString path = dir.filePath(QStringLiteral("framework.ini"));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write("[Framework]\nproduct_codename=" + codename.toUtf8() + "\n");
    f.close();
    OxConfig::reload(path);
    return OxPref::instance()->product_codename() == codename;
}
}

class TestEditionFlags : public QObject
{
    Q_OBJECT
private slots:
    // A leftover .jp address would make siteLogin true and upset the rows of fromCodename, which
    // expect it to equal the nico flag.
    void init() { setLastMiniBrowserUrl(QString()); }
    // Runs after a failed row too, so a temporary configuration does not leak into the next one.
    // The configuration goes first because the flags are computed from it.
    void cleanup()
    {
        OxConfig::reload();
        EditionFlags::reload();
    }

    void fromCodename_data()
    {
        QTest::addColumn<QString>("codename");
        QTest::addColumn<bool>("downloadOnly");
        QTest::addColumn<bool>("allSites");
        QTest::addColumn<bool>("youtube");
        QTest::addColumn<bool>("nico");
        QTest::addColumn<bool>("dailymotion");
        QTest::addColumn<EditionFlags::ProfileFamily>("family");
        using E = EditionFlags;
        QTest::newRow("empty") << "" << false << false << false << false << false << E::None;
        QTest::newRow("online") << "clipfetch_online" << false << true << false << false << false << E::None;
        // The site words are found in any letter case and anywhere in the name, so
        // "Clipfetch_ONLINE" still counts as online.
        QTest::newRow("online upper case") << "Clipfetch_ONLINE" << false << true << false << false << false << E::None;
        QTest::newRow("youtube") << "clipfetch_youtube" << false << false << true << false << false << E::None;
        QTest::newRow("YouTube mixed") << "ClipFetch_YouTube_psp" << false << false << true << false << false << E::Psp;
        QTest::newRow("nico") << "clipfetch_nico" << false << false << false << true << false << E::None;
        QTest::newRow("NICO") << "NicoFetch" << false << false << false << true << false << E::None;
        QTest::newRow("dailymotion") << "dailymotion_ipod" << false << false << false << false << true << E::IPod;
        QTest::newRow("download only") << "youtube_download" << true << false << true << false << false << E::None;
        // downloadOnly and the families test the code name as it is.
        QTest::newRow("Download capital") << "youtube_Download_psp" << false << false << true << false << false << E::Psp;
        // A name with "download" gets no profile family, even when "ipod" is there as well.
        QTest::newRow("download beats ipod") << "online_ipod_download" << true << true << false << false << false << E::None;
        QTest::newRow("ipod") << "online_ipod" << false << true << false << false << false << E::IPod;
        // The site flag ignores case but the family does not: ONLINE would still match, IPOD does
        // not.
        QTest::newRow("IPOD not a family") << "online_IPOD" << false << true << false << false << false << E::None;
        QTest::newRow("mp3") << "online_mp3" << false << true << false << false << false << E::Audio;
        QTest::newRow("psp") << "online_psp" << false << true << false << false << false << E::Psp;
        QTest::newRow("iphone") << "online_iphone" << false << true << false << false << false << E::IPhone;
        QTest::newRow("ipad") << "online_ipad" << false << true << false << false << false << E::IPad;
        // The list order decides, not the place in the code name.
        QTest::newRow("ipad then ipod") << "ipad_ipod" << false << false << false << false << false << E::IPod;
        // Together these rows fix part of the order: mp3 is tried before psp, and both ipod and
        // iphone before ipad. Moving an entry changes the family of names that contain two of the
        // words.
        QTest::newRow("psp then mp3") << "psp_mp3" << false << false << false << false << false << E::Audio;
        QTest::newRow("iphone before ipad") << "ipad_iphone" << false << false << false << false << false << E::IPhone;
    }
    void fromCodename()
    {
        QFETCH(QString, codename);
        QFETCH(bool, downloadOnly);
        QFETCH(bool, allSites);
        QFETCH(bool, youtube);
        QFETCH(bool, nico);
        QFETCH(bool, dailymotion);
        QFETCH(EditionFlags::ProfileFamily, family);

        const EditionFlags::Values v = EditionFlags::fromCodename(codename);
        QCOMPARE(v.downloadOnly, downloadOnly);
        QCOMPARE(v.allSites, allSites);
        QCOMPARE(v.youtubeSites, youtube);
        QCOMPARE(v.nicoSites, nico);
        QCOMPARE(v.dailymotionSites, dailymotion);
        QCOMPARE(v.profileFamily, family);
        if (codename.isEmpty())
            return; // the configuration keeps its shipped edition for an empty value

        // Through the framework's configuration, as the program reads it.
        QTemporaryDir dir;
        QVERIFY(writeConfig(dir, codename));
        EditionFlags::reload();
        QCOMPARE(EditionFlags::downloadOnly(), downloadOnly);
        QCOMPARE(EditionFlags::allSites(), allSites);
        QCOMPARE(EditionFlags::youtubeSites(), youtube);
        QCOMPARE(EditionFlags::nicoSites(), nico);
        QCOMPARE(EditionFlags::dailymotionSites(), dailymotion);
        QCOMPARE(EditionFlags::profileFamily(), family);
        // With no mini browser address set, the login option depends on the nico flag alone.
        QCOMPARE(EditionFlags::siteLogin(), nico);
    }

    void flagsAreFixedUntilReloaded()
    {
        // Starts from the shipped configuration, which has no youtube flag, so the change below
        // can be seen.
        EditionFlags::reload();
        const bool all = EditionFlags::allSites();
        QTemporaryDir dir;
        QVERIFY(writeConfig(dir, QStringLiteral("other_youtube")));
        // The configuration already says "other_youtube" here, but the flags keep their old values
        // until the next reload.
        QCOMPARE(EditionFlags::allSites(), all);
        QCOMPARE(EditionFlags::youtubeSites(), false);
        EditionFlags::reload();
        QCOMPARE(EditionFlags::youtubeSites(), true);
    }

    void siteLoginFollowsTheMiniBrowser_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("login");
        QTest::newRow("none") << QString() << false;
        QTest::newRow("jp site") << "http://www.nicovideo.jp/watch/sm1" << true;
        QTest::newRow("jp root") << "http://example.jp/" << true;
        // The rows agree with a case-sensitive search for ".jp/": without the slash, or with JP in
        // capitals, there is no match.
        QTest::newRow("jp without slash") << "http://example.jp" << false;
        QTest::newRow("upper JP") << "http://example.JP/x" << false;
        QTest::newRow("other site") << "http://www.youtube.com/watch?v=1" << false;
    }
    void siteLoginFollowsTheMiniBrowser()
    {
        QFETCH(QString, url);
        QFETCH(bool, login);
        OxConfig::reload();
        EditionFlags::reload();
        // A precondition: in a nico edition siteLogin would be true for any address, and the rows
        // would not test the address at all.
        QVERIFY(!EditionFlags::nicoSites());
        setLastMiniBrowserUrl(url);
        QCOMPARE(lastMiniBrowserUrl(), url);
        QCOMPARE(EditionFlags::siteLogin(), login);
        // A later request elsewhere replaces the address.
        setLastMiniBrowserUrl(QStringLiteral("http://www.youtube.com/"));
        QCOMPARE(EditionFlags::siteLogin(), false);
    }
};

QTEST_GUILESS_MAIN(TestEditionFlags)
#include "tst_editionflags.moc"
