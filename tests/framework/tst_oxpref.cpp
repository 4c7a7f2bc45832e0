/*
 * Checks the settings store, the configured product texts and the folders the program works in.
 * Each case begins with a framework reset, writes through OxPref or OxConfig, and then reads back
 * through the store, the file system or the configuration. The folder checks compare paths with
 * the environment variables of the test home, so a path that leaves it fails.
 */
#include "Ox.h"
#include "OxConfig.h"
#include "OxPref.h"
#include "TestEnv.h"
#include "TestFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

class TestOxPref : public QObject
{
    Q_OBJECT
private slots:
    void init() { TestEnv::resetFramework(); }

    // The two values are written with different last arguments, and both must be there after the
    // store object was replaced. A key that was not written gives a null variant.
    void valuesSurviveANewStore()
    {
        OxPref::instance()->setValue(QStringLiteral("Pref_Task_SavePath"), QStringLiteral("/x/y"), false);
        OxPref::instance()->setValue(QStringLiteral("DropZonePos"), QPoint(3, 4), true);
        OxPref::resetForTesting();
        QCOMPARE(OxPref::instance()->value(QStringLiteral("Pref_Task_SavePath")).toString(), QStringLiteral("/x/y"));
        QCOMPARE(OxPref::instance()->value(QStringLiteral("DropZonePos")).toPoint(), QPoint(3, 4));
        QVERIFY(OxPref::instance()->value(QStringLiteral("missing")).isNull());
    }

    void storeIsOwnerOnlyAndInsideHome()
    {
        OxPref::instance()->setValue(QStringLiteral("k"), 1, true);
        const QString path = OxPref::instance()->filePath();
        QVERIFY2(path.startsWith(qEnvironmentVariable("XDG_CONFIG_HOME")), qPrintable(path));
        const QFileDevice::Permissions perms = QFile::permissions(path);
        QVERIFY(perms & QFileDevice::WriteOwner);
        // All group and other bits are gathered in one mask. The result of the AND must be empty,
        // so a single extra bit, such as group read, fails the case.
        const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
            | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
        QCOMPARE(perms & others, QFileDevice::Permissions());
    }

    void productTextsComeFromTheConfiguration()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("framework.ini"));
        QVERIFY(TestFiles::write(path, "[Framework]\nproduct_codename=clipfetch_youtube\n"));
        // The file sets product_codename alone, so the name checked next can't come from it.
        OxConfig::reload(path);
        QCOMPARE(OxPref::instance()->product_codename(), QStringLiteral("clipfetch_youtube"));
        // Values the file leaves out keep their defaults.
        QCOMPARE(OxPref::instance()->product_name(), QStringLiteral("Clipfetch"));
        QCOMPARE(OxPref::instance()->cipher_key(), QStringLiteral("pomu-raka-ledo"));
    }

    void foldersLieUnderTheTestHome()
    {
        const QString home = qEnvironmentVariable("CLIPFETCH_TEST_ROOT");
        QVERIFY(!home.isEmpty());
        for (const QString& p : {Ox::appDataPath(), Ox::tempPath(), Ox::outputPath(), Ox::videoPath()}) {
            QVERIFY2(p.startsWith(home), qPrintable(p));
            QVERIFY(QFileInfo(p).isDir());
        }
        // The slash is part of the prefix on purpose: without it a sibling such as /v/Videos2
        // would pass as lying inside /v/Videos.
        QVERIFY(Ox::outputPath().startsWith(Ox::videoPath() + QLatin1Char('/')));
        QVERIFY(OxPref::instance()->filePath().startsWith(Ox::configPath() + QLatin1Char('/')));
        // Test programs live elsewhere; the program folder is the built one.
        QCOMPARE(Ox::programDir(), QDir::cleanPath(TestEnv::appDir()));
    }
};

QTEST_MAIN(TestOxPref)
#include "tst_oxpref.moc"
