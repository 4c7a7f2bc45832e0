#include "Ox.h"
#include "OxLang.h"
#include "OxPref.h"
#include "OxSkin.h"
#include "TestEnv.h"
#include "TestFiles.h"

#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

class TestOxSkin : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        qputenv("CLIPFETCH_APP_DIR", m_appDir.toLocal8Bit());
        TestEnv::resetFramework();
        OxSkinItemModel::instance()->reload();
    }

    void initTestCase() { m_appDir = TestEnv::appDir(); }

    void nativeSkinHasEveryNamedImage_data()
    {
        QTest::addColumn<QString>("file");
        for (const char* f : {"task_stop.png", "task_download.png", "task_pause.png", "task_convert.png", "task_wait.png",
                              "task_done.png", "task_error.png", "play.png", "thumbnon.png", "browser_p.png", "all_p.png",
                              "downloading_p.png", "downloaded_p.png", "converting_p.png", "finished_p.png", "youtube.ico",
                              "metacafe.ico", "dailymotion.ico", "break.ico", "aol.ico", "vimeo.ico", "revver.ico", "blip.ico",
                              "vidilife.ico", "stickam.ico", "espn.ico", "nicoico.ico", "blogtv.ico", "PBS.ico"})
            QTest::newRow(f) << QString::fromLatin1(f);
    }
    void nativeSkinHasEveryNamedImage()
    {
        QFETCH(QString, file);
        OxSkin* skin = OxSkin::current();
        QVERIFY(skin);
        QCOMPARE(skin->name(), QStringLiteral("native"));
        const QFileInfo info = skin->fileInfo(file);
        QVERIFY(info.isAbsolute());
        QVERIFY2(info.isFile(), qPrintable(info.filePath()));
        // The files are real images Qt can read (the .ico ones too).
        QImageReader reader(info.filePath());
        const QImage image = reader.read();
        QVERIFY2(!image.isNull(), qPrintable(reader.errorString()));
        // The paths the callers build from skinDir() meet the same files.
        QCOMPARE(QFileInfo(OxPref::instance()->skinDir() + QLatin1Char('/') + file), info);
        QCOMPARE(skin->fileInfo(QLatin1Char('/') + file), info);
    }

    void applicationIconIsARealIcon()
    {
        QImageReader reader(Ox::programDir() + QStringLiteral("/appicon.ico"));
        QCOMPARE(reader.format(), QByteArray("ico"));
        QVERIFY(!reader.read().isNull());
    }

    void fontSizesAreTextsInPixels()
    {
        OxSkin* skin = OxSkin::current();
        QVERIFY(!skin->currentFontFamily().isEmpty());
        const QStringList sizes = skin->fontSizeSubLevel(skin->fontSizeLevel());
        QVERIFY(sizes.size() >= 2);
        for (const QString& s : sizes) {
            QVERIFY2(s.endsWith(QLatin1String("px")), qPrintable(s));
            bool ok = false;
            QVERIFY(QString(s).remove(QStringLiteral("px")).toInt(&ok) > 0 && ok);
        }
        QVERIFY(skin->fontSizeSubLevel(-1).isEmpty());
        QVERIFY(skin->fontSizeSubLevel(99).isEmpty());
    }

    void switchingSkinsSignalsAndIsKept()
    {
        // A program folder with a second skin beside the native one.
        QTemporaryDir dir;
        QDir().mkpath(dir.filePath(QStringLiteral("skins")));
        copyDir(m_appDir + QStringLiteral("/skins/native"), dir.filePath(QStringLiteral("skins/native")));
        QVERIFY(TestFiles::write(dir.filePath(QStringLiteral("skins/dark/skin.ini")),
                                 "[Skin]\ntitle=Dark\nfont_family=Serif\nfont_size_level=0\nfont_size_0=9px,10px\n"));
        QDir().mkpath(dir.filePath(QStringLiteral("skins/not-a-skin")));
        qputenv("CLIPFETCH_APP_DIR", dir.path().toLocal8Bit());

        OxSkinItemModel* model = OxSkinItemModel::instance();
        model->reload();
        QCOMPARE(model->rowCount(), 2);
        QCOMPARE(model->currentSkin()->name(), QStringLiteral("native"));
        QSignalSpy changed(model, &OxSkinItemModel::skinChanged);
        QVERIFY(!model->setCurrentSkin(QStringLiteral("not-a-skin")));
        QVERIFY(model->setCurrentSkin(QStringLiteral("dark")));
        QVERIFY(model->setCurrentSkin(QStringLiteral("dark")));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.first().first().value<OxSkin*>(), model->currentSkin());
        QCOMPARE(OxSkin::current()->currentFontFamily(), QStringLiteral("Serif"));
        QCOMPARE(OxSkin::current()->fontSizeSubLevel(0), (QStringList{QStringLiteral("9px"), QStringLiteral("10px")}));
        QCOMPARE(OxPref::instance()->skinDir(), QDir(dir.filePath(QStringLiteral("skins/dark"))).absolutePath());

        // The next run starts with the chosen skin.
        OxPref::instance()->sync();
        OxPref::resetForTesting();
        model->reload();
        QCOMPARE(model->currentSkin()->name(), QStringLiteral("dark"));
    }

    void englishIsTheBuiltInLanguage()
    {
        OxLangItemModel* langs = OxLangItemModel::instance();
        QCOMPARE(langs->currentLangName(), QStringLiteral("en_US"));
        QCOMPARE(langs->currentLang()->name(), QStringLiteral("en_US"));
        QSignalSpy changed(langs, &OxLangItemModel::langChanged);
        QVERIFY(!langs->setCurrentLang(QStringLiteral("xx_YY")));
        QVERIFY(langs->setCurrentLang(QStringLiteral("en_US")));
        QCOMPARE(changed.count(), 0);
    }

private:
    static void copyDir(const QString& from, const QString& to)
    {
        QDir().mkpath(to);
        for (const QString& f : QDir(from).entryList(QDir::Files))
            QFile::copy(from + QLatin1Char('/') + f, to + QLatin1Char('/') + f);
    }

    QString m_appDir;
};

QTEST_MAIN(TestOxSkin)
#include "tst_oxskin.moc"
