/*
 * Puts a link at a name the program is about to write, lets the program write there, and checks
 * that what the link points to has kept its permissions and contents. Each data row gives a writer
 * and says whether the link stands for a folder. nameOf() turns the writer into a path and write()
 * sets off the real code for it; both go by the same strings, so a new row needs both to know its
 * writer.
 */
#include "Autostart.h"
#include "AutoSaver.h"
#include "CookieJar.h"
#include "Ox.h"
#include "OxPref.h"
#include "TestEnv.h"
#include "TestFiles.h"
#include "XTaskStore.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QNetworkCookie>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

// The files of the settings that the program rewrites, and their folders:
// a link found at such a name is replaced by a file (or folder) of our
// own, never written through, and the permissions of what it points to
// stay as they were.
class TestOwnSettingFiles : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // QSettings() builds its file name from these two, and nameOf() asks it for one, so they
        // are set before any row runs.
        QCoreApplication::setOrganizationName(QStringLiteral("ClipfetchTests"));
        QCoreApplication::setApplicationName(QStringLiteral("tst_ownsettingfiles"));
        QVERIFY(m_dir.isValid());
    }
    void init() { TestEnv::resetFramework(); }

    void linksAtTheNamesOfSettings_data()
    {
        QTest::addColumn<QString>("writer");
        QTest::addColumn<bool>("folder"); // the link is at a folder's name
        QTest::newRow("autostart entry") << "autostart" << false;
        QTest::newRow("settings file") << "settings" << false;
        QTest::newRow("settings folder") << "settings" << true;
        QTest::newRow("task files' folder") << "taskfolder" << true;
        QTest::newRow("cookie file") << "cookies" << false;
        QTest::newRow("cookie policies") << "policies" << false;
    }
    void linksAtTheNamesOfSettings()
    {
        QFETCH(QString, writer);
        QFETCH(bool, folder);
        const QString name = nameOf(writer, folder);
        // A writer unknown to nameOf() must stop here: an empty path means the current folder to
        // QDir, and removeRecursively() below would empty it.
        QVERIFY(!name.isEmpty());
        const QString victim = m_dir.filePath(QStringLiteral("victim-%1").arg(++m_count));
        if (folder)
            QVERIFY(QDir().mkpath(victim) && TestFiles::write(victim + "/inside", "the user's"));
        else
            QVERIFY(TestFiles::write(victim, "the user's own bytes\n"));
        const QFile::Permissions open = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
            | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;
        QVERIFY(QFile::setPermissions(victim, open));
        // Read back instead of compared with the flags just set, because Qt may also report the
        // flags of the current user.
        const QFile::Permissions permissions = QFile::permissions(victim);
        const QByteArray bytes = folder ? QByteArray() : TestFiles::read(victim);
        const QDateTime modified = QFileInfo(victim).lastModified();
        // The order matters. QFile::remove() takes away a link itself, whereas removeRecursively()
        // on a link to a folder would empty the folder behind it.
        QFile::remove(name);
        QDir(name).removeRecursively();
        QVERIFY(QDir().mkpath(QFileInfo(name).path()));
        QVERIFY(QFile::link(victim, name));

        write(writer);

        QCOMPARE(QFile::permissions(victim), permissions);
        if (folder) {
            // a folder of the user's linked in stays theirs to open up
            QCOMPARE(TestFiles::read(victim + "/inside"), QByteArray("the user's"));
        } else {
            QCOMPARE(QFileInfo(victim).lastModified(), modified);
            QCOMPARE(TestFiles::read(victim), bytes);
            // isFile() follows links and would be true with the link still in place, so the link
            // is ruled out first.
            QVERIFY(!QFileInfo(name).isSymLink());
            QVERIFY(QFileInfo(name).isFile());
            QVERIFY(!TestFiles::read(name).isEmpty());
        }
        QFile::remove(name);
    }

private:
    // The folder flag changes the answer for "settings" only, where the link is either at
    // settings.ini or one level up.
    QString nameOf(const QString& writer, bool folder) const
    {
        if (writer == "autostart")
            return Autostart::entryPath(Autostart::userFolder(), QStringLiteral("Clipfetch"));
        if (writer == "settings")
            return folder ? Ox::configPath() : Ox::configPath() + "/settings.ini";
        if (writer == "taskfolder")
            return Ox::appDataPath() + "/config";
        if (writer == "cookies")
            return CookieJar::cookieFilePath();
        if (writer == "policies")
            return QSettings().fileName();
        return QString();
    }

    // Cookie file and policies share the last branch: one run stores a cookie and changes the
    // policy, and each row looks at its own file.
    void write(const QString& writer) const
    {
        if (writer == "autostart") {
            QVERIFY(Autostart::install(nameOf(writer, false), QString(), "Clipfetch", "/opt/clipfetch/clipfetch"));
        } else if (writer == "settings") {
            OxPref::resetForTesting();
            OxPref::instance()->setValue(QStringLiteral("written"), 1, true);
        } else if (writer == "taskfolder") {
            // The returned path is dropped; asking for it is all this row does to the folder.
            XTaskStore::configFilePath(QStringLiteral("download"));
        } else {
            CookieJar jar;
            QNetworkCookie cookie("lasting", "value");
            cookie.setPath(QStringLiteral("/"));
            // Without an expiry date this would be a session cookie, which is not meant to outlive
            // the program.
            cookie.setExpirationDate(QDateTime::currentDateTime().addDays(5));
            QVERIFY(jar.setCookiesFromUrl({cookie}, QUrl(QStringLiteral("http://www.example.com/watch"))));
            jar.setAcceptPolicy(CookieJar::AcceptNever);
            // Saved by hand, since no event loop runs here for a delayed save.
            jar.saver()->saveIfPending();
        }
    }

    QTemporaryDir m_dir;
    int m_count = 0;
};

QTEST_MAIN(TestOwnSettingFiles)
#include "tst_ownsettingfiles.moc"
