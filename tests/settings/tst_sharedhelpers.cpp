/*
 * Checks a set of free helper functions: reading typed addresses, formatting durations and sizes,
 * file name and folder rules, new-task notices and the keep-awake count. Most tests are tables of
 * input and expected output. The file tests work in one temporary folder, filled at the start and
 * made the current directory, so that relative input has a known meaning. The notice and
 * keep-awake tests work on state shared by the whole process and have to clear it or bring it back
 * to zero themselves. Several test slots carry the name of the function they test, which is why
 * those calls are written with a leading ::.
 */
#include "OxPopWidget.h"
#include "OxPower.h"
#include "SharedHelpers.h"
#include "TestEnv.h"
#include "XPref_General.h"

#include <QDir>
#include <QFile>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

#include <unistd.h>

class TestSharedHelpers : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        TestEnv::resetFramework();
        QVERIFY(m_dir.isValid());
        QDir::setCurrent(m_dir.path());
        writeFile(QStringLiteral("clip.flv"));
        writeFile(QStringLiteral("clip.MP4"));
        // Percent, hash and question mark all have a meaning in a URL, so this name is found only
        // if a file URL is encoded and decoded correctly.
        writeFile(QStringLiteral("100% #1?.mp4"));
        writeFile(QStringLiteral("clip.avi"));
        writeFile(QStringLiteral("noext"));
        // A folder with a matching suffix, to show that the suffix alone does not make a video
        // file.
        QDir(m_dir.path()).mkdir(QStringLiteral("folder.mp4"));
    }

    void urlFromUserInput_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QUrl>("expected");
        // Taken from currentPath and not from m_dir, because the system may report the folder
        // under another path when symbolic links are involved.
        const QString here = QDir::currentPath();
        QTest::newRow("full http") << "http://www.youtube.com/watch?v=abc" << QUrl("http://www.youtube.com/watch?v=abc");
        QTest::newRow("blanks around") << "  \thttp://vimeo.com/1 \n" << QUrl("http://vimeo.com/1");
        QTest::newRow("host and path") << "www.youtube.com/watch?v=abc" << QUrl("http://www.youtube.com/watch?v=abc");
        QTest::newRow("bare host") << "example.org" << QUrl("http://example.org");
        QTest::newRow("ftp host") << "ftp.example.org/pub" << QUrl("ftp://ftp.example.org/pub");
        QTest::newRow("FTP host any case") << "FTP.Example.org/x" << QUrl("ftp://FTP.Example.org/x");
        // The prefix that selects ftp is "ftp." with its dot, so "ftps." is an ordinary host name
        // and gets http.
        QTest::newRow("ftps is not ftp") << "ftps.example.org" << QUrl("http://ftps.example.org");
        QTest::newRow("other scheme") << "mms://stream.example.org/a" << QUrl("mms://stream.example.org/a");
        QTest::newRow("file url") << "file:///tmp/a.flv" << QUrl("file:///tmp/a.flv");
        QTest::newRow("encoded") << "http://a.example/%E3%81%82" << QUrl::fromEncoded("http://a.example/%E3%81%82");
        QTest::newRow("non-ascii host path") << "example.org/\u00e9t\u00e9" << QUrl::fromEncoded("http://example.org/%C3%A9t%C3%A9");
        // Without a dot, a scheme or a port the text is taken as a file name in the current
        // directory.
        QTest::newRow("no dot, no scheme") << "videos" << QUrl::fromLocalFile(here + QStringLiteral("/videos"));
        // The leading slash decides before the dot does; otherwise "My.Videos" could pass for a
        // host name.
        QTest::newRow("absolute path") << "/home/u/My.Videos/a.flv" << QUrl::fromLocalFile("/home/u/My.Videos/a.flv");
        // Read by the usual URL rules, "localhost" before the colon would be a scheme. The port
        // number after it shows that a host is meant.
        QTest::newRow("host with port") << "localhost:8080/watch" << QUrl("http://localhost:8080/watch");
        QTest::newRow("address with port") << "127.0.0.1:8080" << QUrl("http://127.0.0.1:8080");
        QTest::newRow("empty") << "   " << QUrl();
    }
    void urlFromUserInput()
    {
        QFETCH(QString, text);
        QFETCH(QUrl, expected);
        QCOMPARE(::urlFromUserInput(text), expected);
    }

    void formatDuration_data()
    {
        QTest::addColumn<int>("seconds");
        QTest::addColumn<QString>("text");
        // Zero stands for an unknown length, just like a negative value, and is not shown as
        // 00:00.
        QTest::newRow("0") << 0 << "--:--";
        QTest::newRow("negative") << -5 << "--:--";
        QTest::newRow("1") << 1 << "00:01";
        QTest::newRow("59") << 59 << "00:59";
        QTest::newRow("75") << 75 << "01:15";
        QTest::newRow("3599") << 3599 << "59:59";
        QTest::newRow("3600") << 3600 << "1:00:00";
        // 3725 = 1 * 3600 + 2 * 60 + 5. Minutes and seconds are padded to two digits, the hours
        // are not, and they run on past 99 without turning into days.
        QTest::newRow("3725") << 3725 << "1:02:05";
        QTest::newRow("100 hours") << 360000 << "100:00:00";
    }
    void formatDuration()
    {
        QFETCH(int, seconds);
        QFETCH(QString, text);
        QCOMPARE(::formatDuration(seconds), text);
    }

    void formatFileSize_data()
    {
        QTest::addColumn<quint64>("bytes");
        QTest::addColumn<QString>("text");
        // Zero means that the size is not known, so it gets a word and not "0 Byte".
        QTest::newRow("0") << quint64(0) << "unknown";
        QTest::newRow("1") << quint64(1) << "1 Byte";
        QTest::newRow("999") << quint64(999) << "999 Byte";
        // The unit changes at 1000, but the division is by 1024: 1000 / 1024 = 0.98. This keeps
        // the number before the point to three digits, except in the last unit.
        QTest::newRow("1000") << quint64(1000) << "0.98 KB";
        QTest::newRow("1024") << quint64(1024) << "1.00 KB";
        QTest::newRow("999999") << quint64(999999) << "976.56 KB";
        // 1,000,000 / 1,048,576 = 0.95, while one byte less still shows as 976.56 KB.
        QTest::newRow("1000000") << quint64(1000000) << "0.95 MB";
        QTest::newRow("1 MiB") << quint64(1048576) << "1.00 MB";
        QTest::newRow("999999999") << quint64(999999999) << "953.67 MB";
        QTest::newRow("1e9") << quint64(1000000000) << "0.93 GB";
        QTest::newRow("whole MiB only") << quint64(1073741824 + 1048575) << "1.00 GB";
        QTest::newRow("just below TB band") << quint64(999999) * 1048576 << "976.56 GB";
        // This is exactly 1,000,000 MiB, where TB begins: 1,000,000 / 1,048,576 = 0.95. One MiB
        // less, in the row above, is still given in GB.
        QTest::newRow("1048576000000") << quint64(1048576000000ull) << "0.95 TB";
        // The largest value must not overflow on the way. It holds just under 2^44 MiB, and
        // divided by 2^20 that rounds to 16777216.
        QTest::newRow("max") << quint64(~0ull) << "16777216.00 TB";
    }
    void formatFileSize()
    {
        QFETCH(quint64, bytes);
        QFETCH(QString, text);
        QCOMPARE(::formatFileSize(bytes), text);
    }

    void freeDiskSpace_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("hasSpace");
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("relative") << QStringLiteral("videos") << false;
        QTest::newRow("windows drive") << QStringLiteral("C:\\video") << false;
        QTest::newRow("existing folder") << m_dir.path() << true;
        QTest::newRow("existing file") << m_dir.filePath(QStringLiteral("clip.flv")) << true;
        // A download folder may be made later, so a missing path is answered with the space of the
        // volume that will hold it.
        QTest::newRow("not yet created") << m_dir.filePath(QStringLiteral("a/b/c")) << true;
        QTest::newRow("root") << QStringLiteral("/") << true;
    }
    void freeDiskSpace()
    {
        QFETCH(QString, path);
        QFETCH(bool, hasSpace);
        const quint64 mb = freeDiskSpaceMB(path);
        if (!hasSpace) {
            QCOMPARE(mb, quint64(0));
            return;
        }
        // The volume that holds the folder, counted in whole MiB.
        const QStorageInfo volume(path == QLatin1String("/") ? path : m_dir.path());
        // Shifting by 20 bits divides by 1,048,576 and drops the rest: 5,368,709,120 bytes give
        // 5120.
        const quint64 expected = quint64(volume.bytesFree()) >> 20;
        QVERIFY(mb > 0);
        // Other programs write meanwhile; the figure must be that volume's.
        QVERIFY2(qAbs(qint64(mb) - qint64(expected)) < 512, qPrintable(QString::number(mb)));
    }

    void isFlvOrMp4_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("expected");
        QTest::newRow("flv") << m_dir.filePath(QStringLiteral("clip.flv")) << true;
        QTest::newRow("upper MP4") << m_dir.filePath(QStringLiteral("clip.MP4")) << true;
        QTest::newRow("file url") << QStringLiteral("file://") + m_dir.filePath(QStringLiteral("clip.flv")) << true;
        QTest::newRow("encoded file url")
            << QUrl::fromLocalFile(m_dir.filePath(QStringLiteral("100% #1?.mp4"))).toString() << true;
        QTest::newRow("avi") << m_dir.filePath(QStringLiteral("clip.avi")) << false;
        QTest::newRow("no suffix") << m_dir.filePath(QStringLiteral("noext")) << false;
        // The file must exist; a matching suffix on a missing path is not enough.
        QTest::newRow("missing") << m_dir.filePath(QStringLiteral("gone.mp4")) << false;
        QTest::newRow("folder") << m_dir.filePath(QStringLiteral("folder.mp4")) << false;
        QTest::newRow("empty") << QString() << false;
    }
    void isFlvOrMp4()
    {
        QFETCH(QString, text);
        QFETCH(bool, expected);
        QCOMPARE(isFlvOrMp4File(text), expected);
    }

    void suffixAfterLastDot_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("suffix");
        // A dot in first place does not start a suffix here. fileNameExtension differs on this
        // point and gives "profile" for ".profile".
        QTest::newRow(".flv") << ".flv" << "";
        QTest::newRow("flv") << "flv" << "";
        QTest::newRow("a.b.flv") << "a.b.flv" << "flv";
        QTest::newRow("trailing dot") << "a." << "";
        // The letter case is kept, so callers that compare suffixes must allow for "Mp4".
        QTest::newRow("path") << "/x.y/clip.Mp4" << "Mp4";
        QTest::newRow("empty") << "" << "";
    }
    void suffixAfterLastDot()
    {
        QFETCH(QString, text);
        QFETCH(QString, suffix);
        QCOMPARE(::suffixAfterLastDot(text), suffix);
    }

    void fileNameExtension_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("ext");
        QTest::newRow("tar.gz") << "/d/a.tar.gz" << "gz";
        QTest::newRow("name.") << "/d/name." << "";
        QTest::newRow("name") << "/d/name" << "";
        // Only the part after the last slash is searched, so the dot in "d.x" does not count.
        QTest::newRow("dot in folder only") << "/d.x/name" << "";
        QTest::newRow("hidden") << "/d/.profile" << "profile";
        QTest::newRow("no slash") << "clip.flv" << "flv";
    }
    void fileNameExtension()
    {
        QFETCH(QString, path);
        QFETCH(QString, ext);
        QCOMPARE(::fileNameExtension(path), ext);
    }

    void removeInvalidFileNameChars_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("clean");
        QTest::newRow("all twelve") << "\\/:*?\"<>|`!#" << "";
        // The characters are removed and nothing takes their place: "<cut>|`x`" closes up to
        // "cutx", while the blanks between words stay.
        QTest::newRow("title") << "Who? Me! #1: \"Best\" <cut>|`x`" << "Who Me 1 Best cutx";
        QTest::newRow("kept") << "a-b_c.d (e) [f] & 'g' \u65e5\u672c" << "a-b_c.d (e) [f] & 'g' \u65e5\u672c";
        // Dots are kept, so ".." survives inside the name, but with all slashes gone the result is
        // a single file name.
        QTest::newRow("path") << "/tmp/../etc/passwd" << "tmp..etcpasswd";
    }
    void removeInvalidFileNameChars()
    {
        QFETCH(QString, name);
        QFETCH(QString, clean);
        QCOMPARE(::removeInvalidFileNameChars(name), clean);
    }

    void validateOutputDir_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<bool>("ok");
        // In all rows this equals the input: the check must not tidy up the text it was given,
        // even when it refuses it.
        QTest::addColumn<QString>("after");
        const QString base = m_dir.path();
        QTest::newRow("empty") << QString() << false << QString();
        QTest::newRow("relative") << "videos" << false << "videos";
        QTest::newRow("windows text") << "C:\\a\\b" << false << "C:\\a\\b";
        // Only the plain form of a path is accepted. A trailing slash, a doubled slash and ".."
        // are refused although the system could resolve them; the root is the one path that may
        // end in a slash.
        QTest::newRow("trailing slash") << base + "/" << false << base + "/";
        QTest::newRow("doubled slash") << base + "//x" << false << base + "//x";
        QTest::newRow("dot dot") << base + "/x/../y" << false << base + "/x/../y";
        QTest::newRow("root") << "/" << true << "/";
        QTest::newRow("existing") << base << true << base;
        // A folder that does not exist yet is accepted, provided the path itself is well formed.
        QTest::newRow("not yet created") << base + "/a/b" << true << base + "/a/b";
        QTest::newRow("question mark") << base + "/a?b" << false << base + "/a?b";
        QTest::newRow("colon") << base + "/a:b" << false << base + "/a:b";
        QTest::newRow("hash") << "/#" << false << "/#";
        QTest::newRow("a file, not a folder") << base + "/clip.flv" << false << base + "/clip.flv";
        QTest::newRow("blanks and unicode") << base + "/My Videos/\u65e5\u672c" << true << base + "/My Videos/\u65e5\u672c";
    }
    void validateOutputDir()
    {
        QFETCH(QString, folder);
        QFETCH(bool, ok);
        QFETCH(QString, after);
        QCOMPARE(::validateOutputDir(folder), ok);
        QCOMPARE(folder, after);
    }

    void validateOutputDirRefusesReadOnlyFolder()
    {
        // Permission bits do not hold root back, so the folder would be writable and the test
        // would fail for no good reason.
        if (geteuid() == 0)
            QSKIP("root may write into any folder");
        QString folder = m_dir.filePath(QStringLiteral("locked"));
        QVERIFY(QDir().mkpath(folder));
        // The owner can still list and enter the folder, so the missing write permission is the
        // only ground for refusing it.
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        QCOMPARE(::validateOutputDir(folder), false);
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    void newTasksNotice_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("converting");
        QTest::addColumn<bool>("tips");
        QTest::addColumn<QString>("text"); // "" means no notice
        QTest::newRow("downloads") << 3 << false << true << "Newly added 3 downloading task(s).";
        QTest::newRow("conversions") << 1 << true << true << "Newly added 1 converting task(s).";
        QTest::newRow("none added") << 0 << false << true << "";
        QTest::newRow("negative") << -2 << true << true << "";
        QTest::newRow("tips off") << 5 << false << false << "";
    }
    void newTasksNotice()
    {
        QFETCH(int, count);
        QFETCH(bool, converting);
        QFETCH(bool, tips);
        QFETCH(QString, text);
        // The preference is shared and outlives a row, so each row sets the value it needs.
        XPref_General::instance()->setShowTipWindow(tips);
        // Notices from earlier rows would still be in the record and would be counted below.
        OxPopWidget::clearShown();
        showNewTasksNotice(count, converting);
        const QList<OxPopRecord> shown = OxPopWidget::shown();
        if (text.isEmpty()) {
            QVERIFY(shown.isEmpty());
            return;
        }
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown.first().title, QString());
        QCOMPARE(shown.first().text, text);
        QCOMPARE(shown.first().sticky, false);
        // QCOMPARE needs the same type on both sides, so the single enum value is wrapped as a set
        // of flags.
        QCOMPARE(shown.first().alignment, Qt::Alignment(Qt::AlignCenter));
    }

    void keepAwakeReferenceIsTakenOnce()
    {
        QCOMPARE(OxPowerOptionWidget::ref_StopPowerSleep(), 0);
        QCOMPARE(checkPowerOptionAndStopSleep(), false);
        // A second call while the reference is already held must not take another one: the count
        // goes from 0 to 1 and stays there, so one release is enough.
        QCOMPARE(checkPowerOptionAndStopSleep(), false);
        QCOMPARE(OxPowerOptionWidget::ref_StopPowerSleep(), 1);
        releaseStopPowerSleep();
        QCOMPARE(OxPowerOptionWidget::ref_StopPowerSleep(), 0);
        // Without a note of what was taken, this second release would bring the count to -1 or
        // take away a reference that belongs to someone else.
        releaseStopPowerSleep(); // nothing left to give back
        QCOMPARE(OxPowerOptionWidget::ref_StopPowerSleep(), 0);
    }

    void foreignReferenceIsLeftAlone()
    {
        OxPowerOptionWidget::addRef_StopPowerSleep(false);
        OxPowerOptionWidget::addRef_StopPowerSleep(false);
        // The helper has taken nothing itself, so the two references made directly above are not
        // its own to release.
        releaseStopPowerSleep();
        QCOMPARE(OxPowerOptionWidget::ref_StopPowerSleep(), 2);
        // The machine is already kept awake by others, so the helper adds no reference and the
        // count stays at 2.
        QCOMPARE(checkPowerOptionAndStopSleep(), false);
        QCOMPARE(OxPowerOptionWidget::ref_StopPowerSleep(), 2);
        // Both direct references are given back here, because the count belongs to the process and
        // would carry over into later tests.
        OxPowerOptionWidget::releaseRef_StopPowerSleep();
        OxPowerOptionWidget::releaseRef_StopPowerSleep();
        QCOMPARE(OxPowerOptionWidget::ref_StopPowerSleep(), 0);
    }

private:
    void writeFile(const QString& name)
    {
        QFile f(m_dir.filePath(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("x");
    }

    QTemporaryDir m_dir;
};

// The notices involve a widget, so this program needs the full application object, where the other
// tests manage without a GUI.
QTEST_MAIN(TestSharedHelpers)
#include "tst_sharedhelpers.moc"
