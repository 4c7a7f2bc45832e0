/*
 * Checks the native skin's pictures, style sheet and font sizes, the fallback from theme icons to
 * the skin, and the switching of skins and languages. The skin model finds its skins below the
 * folder named by CLIPFETCH_APP_DIR. One case points that variable at a temporary folder and
 * builds a second skin there. For that reason the real folder is remembered once at the start and
 * set again before each case, followed by a reset and a reload of the model.
 */
#include "Ox.h"
#include "OxIcon.h"
#include "OxLang.h"
#include "OxPref.h"
#include "OxSkin.h"
#include "TestEnv.h"
#include "TestFiles.h"

#include <QDir>
#include <QFile>
#include <QIcon>
#include <QImageReader>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// The pictures of the program's buttons and actions, by freedesktop name.
const char* const ButtonImages[] = {
    "go-previous", "go-next", "process-stop", "view-refresh", "go-home", "go-down", "document-new", "document-open",
    "media-playback-start", "media-playback-pause", "media-playback-stop", "edit-delete", "edit-find", "edit-clear",
    "edit-select-all", "document-properties", "edit-rename", "preferences-system", "internet-web-browser",
    "view-list", "view-grid", "go-bottom", "application-exit", "system-shutdown", "system-suspend",
    "system-suspend-hibernate"};
}

class TestOxSkin : public QObject
{
    Q_OBJECT
private slots:
    // The variable must be set before the reload, since the model looks for skins in the folder it
    // names. This also undoes the redirection made by switchingSkinsSignalsAndIsKept().
    void init()
    {
        qputenv("CLIPFETCH_APP_DIR", m_appDir.toLocal8Bit());
        TestEnv::resetFramework();
        OxSkinItemModel::instance()->reload();
    }

    // QtTest calls this once, ahead of the first init(), so the folder is read while the
    // environment is still untouched.
    void initTestCase() { m_appDir = TestEnv::appDir(); }

    void nativeSkinHasEveryNamedImage_data()
    {
        QTest::addColumn<QString>("file");
        for (const char* f : {"task_stop.png", "task_download.png", "task_pause.png", "task_convert.png", "task_wait.png",
                              "task_done.png", "task_error.png", "play.png", "thumbnon.png", "browser_p.png", "all_p.png",
                              "downloading_p.png", "downloaded_p.png", "converting_p.png", "finished_p.png", "youtube.ico",
                              "metacafe.ico", "dailymotion.ico", "break.ico", "aol.ico", "vimeo.ico", "revver.ico", "blip.ico",
                              "vidilife.ico", "stickam.ico", "espn.ico", "nicoico.ico", "blogtv.ico", "PBS.ico",
                              "dropzone.png", "dropzone_0.png", "dropzone_1.png", "dropzone_2.png", "dropzone_3.png"})
            QTest::newRow(f) << QString::fromLatin1(f);
        // Each name gives two rows, one per size: "go-next" becomes icons/16x16/go-next.png and
        // icons/32x32/go-next.png.
        for (const char* name : ButtonImages)
            for (const char* size : {"16x16", "32x32"})
                QTest::newRow(name) << QStringLiteral("icons/%1/%2.png").arg(QLatin1String(size), QLatin1String(name));
    }

    void buttonImagesComeWithTheirLicence()
    {
        QFile licence(OxSkin::current()->fileInfo(QStringLiteral("icons/COPYING")).absoluteFilePath());
        QVERIFY2(licence.open(QIODevice::ReadOnly), qPrintable(licence.fileName()));
        QVERIFY(licence.readAll().contains("Public Domain"));
    }

    // A desktop theme without the name: the skin's picture is used.
    void iconFallsBackToTheSkin_data()
    {
        QTest::addColumn<QString>("name");
        for (const char* name : ButtonImages)
            QTest::newRow(name) << QString::fromLatin1(name);
    }
    void iconFallsBackToTheSkin()
    {
        QFETCH(QString, name);
        // hicolor is the base theme that other icon themes fall back to, so choosing it keeps a
        // full desktop theme from supplying the pictures.
        QIcon::setThemeName(QStringLiteral("hicolor"));
        const QIcon icon = OxIcon::themed(name);
        // QIcon doesn't scale a picture up when asked for a larger one, so getting exactly 32x32
        // back shows that a picture of that size is there.
        QCOMPARE(icon.pixmap(32, 32).size(), QSize(32, 32));
        QCOMPARE(icon.pixmap(16, 16).size(), QSize(16, 16));
        QCOMPARE(OxIcon::doubled(icon).pixmap(32, 32).size(), QSize(32, 32));
    }

    void unknownIconIsNull() { QVERIFY(OxIcon::themed(QStringLiteral("no-such-picture-anywhere")).isNull()); }

    // The skin's style sheet names its pictures by absolute paths.
    void styleSheetPointsIntoTheSkin()
    {
        const QString sheet = OxSkin::current()->styleSheet();
        // A placeholder left in the sheet would mean that the skin's folder was not filled in
        // everywhere.
        QVERIFY(!sheet.contains(QLatin1String("${skin}")));
        // Captures the text between two quotes when it ends in .png, without the quotes
        // themselves.
        const QRegularExpression quoted(QStringLiteral("\"([^\"]+\\.png)\""));
        int files = 0;
        for (auto it = quoted.globalMatch(sheet); it.hasNext(); ++files) {
            const QString file = it.next().captured(1);
            QVERIFY2(QFileInfo(file).isAbsolute() && QFileInfo::exists(file), qPrintable(file));
        }
        // Keeps the loop from passing on a sheet where the pattern matches nothing. Adding a
        // picture to the sheet or removing one means changing this number.
        QCOMPARE(files, 5);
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
        // A leading slash must not turn the name into an absolute path: "/play.png" and "play.png"
        // lead to the same file in the skin.
        QCOMPARE(skin->fileInfo(QLatin1Char('/') + file), info);
    }

    void applicationIconIsARealIcon()
    {
        QImageReader reader(Ox::programDir() + QStringLiteral("/appicon.ico"));
        // The format is found from the content of the file, so a PNG that was merely renamed to
        // .ico would not pass.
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
            // "9px" becomes "9" and then 9. toInt() gives 0 for a text that is no number, so such
            // an entry fails too.
            QVERIFY(QString(s).remove(QStringLiteral("px")).toInt(&ok) > 0 && ok);
        }
        // Levels outside the list, below or above it, give an empty list rather than the nearest
        // level.
        QVERIFY(skin->fontSizeSubLevel(-1).isEmpty());
        QVERIFY(skin->fontSizeSubLevel(99).isEmpty());
    }

    void switchingSkinsSignalsAndIsKept()
    {
        // A program folder with a second skin beside the native one.
        QTemporaryDir dir;
        QDir().mkpath(dir.filePath(QStringLiteral("skins")));
        copyDir(m_appDir + QStringLiteral("/skins/native"), dir.filePath(QStringLiteral("skins/native")));
        // The two sizes are separated by a comma, which an INI file read by QSettings yields as a
        // list; the check on sub-level 0 below relies on that.
        QVERIFY(TestFiles::write(dir.filePath(QStringLiteral("skins/dark/skin.ini")),
                                 "[Skin]\ntitle=Dark\nfont_family=Serif\nfont_size_level=0\nfont_size_0=9px,10px\n"));
        QDir().mkpath(dir.filePath(QStringLiteral("skins/not-a-skin")));
        qputenv("CLIPFETCH_APP_DIR", dir.path().toLocal8Bit());

        OxSkinItemModel* model = OxSkinItemModel::instance();
        model->reload();
        // Three folders lie under skins, but the empty one has no skin.ini and must not be
        // counted.
        QCOMPARE(model->rowCount(), 2);
        QCOMPARE(model->currentSkin()->name(), QStringLiteral("native"));
        QSignalSpy changed(model, &OxSkinItemModel::skinChanged);
        QVERIFY(!model->setCurrentSkin(QStringLiteral("not-a-skin")));
        QVERIFY(model->setCurrentSkin(QStringLiteral("dark")));
        QVERIFY(model->setCurrentSkin(QStringLiteral("dark")));
        // Three calls, one signal: the unknown name is refused, the first "dark" switches, and the
        // second finds it already chosen and returns true without a signal.
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.first().first().value<OxSkin*>(), model->currentSkin());
        QCOMPARE(OxSkin::current()->currentFontFamily(), QStringLiteral("Serif"));
        QCOMPARE(OxSkin::current()->fontSizeSubLevel(0), (QStringList{QStringLiteral("9px"), QStringLiteral("10px")}));
        QCOMPARE(OxPref::instance()->skinDir(), QDir(dir.filePath(QStringLiteral("skins/dark"))).absolutePath());

        // The next run starts with the chosen skin.
        OxPref::instance()->sync();
        // The store object is dropped after the sync, so the reload has to take the name of the
        // skin from what was saved.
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
        // Neither call changes the language: the unknown one is refused and en_US is already in
        // use, so it is accepted silently.
        QCOMPARE(changed.count(), 0);
    }

private:
    // Copies the files lying directly in the folder and leaves out its subfolders, so the copied
    // native skin comes without its icons directory. QFile::copy() doesn't overwrite, so the
    // target should be new.
    static void copyDir(const QString& from, const QString& to)
    {
        QDir().mkpath(to);
        for (const QString& f : QDir(from).entryList(QDir::Files))
            QFile::copy(from + QLatin1Char('/') + f, to + QLatin1Char('/') + f);
    }

    // The real program folder, kept here because the environment variable does not hold it
    // throughout.
    QString m_appDir;
};

QTEST_MAIN(TestOxSkin)
#include "tst_oxskin.moc"
