// The real program killed with SIGKILL in the middle of a conversion: its
// engine and the engine's ffmpeg end with it, and the next start leaves only
// finished outputs in the save folder.
#include "AppProcess.h"
#include "Ox.h"
#include "TestEnv.h"
#include "TestFiles.h"
#include "OxPref.h"
#include "XPref_General.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>
#include <QtTest>

#include <functional>

#include <csignal>

namespace {

const QByteArray SplashLine = "command:close splash screen";

// The processes whose command line holds text (the save folder names every
// engine and ffmpeg of the conversion), with their program names.
QStringList processesMentioning(const QString& text)
{
    QStringList found;
    for (const QString& name : QDir("/proc").entryList(QDir::Dirs)) {
        bool ok = false;
        name.toInt(&ok);
        if (!ok)
            continue;
        QFile cmdline("/proc/" + name + "/cmdline");
        if (!cmdline.open(QIODevice::ReadOnly))
            continue;
        const QByteArray args = cmdline.readAll();
        if (!args.contains(text.toUtf8()))
            continue;
        QFile stat("/proc/" + name + "/stat");
        if (stat.open(QIODevice::ReadOnly) && stat.readAll().contains(") Z "))
            continue; // a zombie has ended
        found << QFileInfo(QString::fromUtf8(args.left(args.indexOf('\0')))).fileName();
    }
    return found;
}

bool makeClip(const QString& path, const QString& size, int seconds)
{
    QProcess make;
    make.start("ffmpeg", {"-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                          QString("testsrc=size=%1:rate=25:duration=%2").arg(size).arg(seconds), "-f", "lavfi", "-i",
                          QString("sine=frequency=440:duration=%1").arg(seconds), "-c:v", "libx264", "-preset",
                          "ultrafast", "-c:a", "aac", path});
    return make.waitForFinished(120000) && make.exitCode() == 0;
}

// The unfinished conversion of a task file, which the program starts by itself.
QByteArray conversionList(const QString& source, const QString& profile, const QString& save, const QString& title)
{
    return QString("[convert]\ncount=1\n\n[convert_0]\nid=1700000000_1\nurl=%1\nprofileId=%2\nsavePath=%3\n"
                   "title=%4\nvisible=true\n")
        .arg(QUrl::fromLocalFile(source).toString(), profile, save, title)
        .toUtf8();
}

bool waitUntil(const std::function<bool()>& cond, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!cond()) {
        if (t.elapsed() > ms)
            return false;
        QThread::msleep(50);
    }
    return true;
}

} // namespace

class TestKillConvert : public QObject
{
    Q_OBJECT
private slots:
    void killedDuringAConversionLeavesNoEngineAndNoPartialFile()
    {
        TestEnv::resetFramework();
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString source = dir.filePath("long clip #1.mp4");
        QVERIFY(makeClip(source, "640x480", 60));
        const QString save = dir.filePath("save");
        QVERIFY(TestFiles::write(save + "/done.mp4")); // a finished output of earlier
        // one unfinished conversion, which the program starts by itself
        const QString list = Ox::appDataPath() + "/config/convert.ini";
        QVERIFY(TestFiles::write(list, conversionList(source, "ps3h264_hd", save, "long")));
        {
            AppProcess app;
            QVERIFY2(app.waitForOutput(SplashLine), app.errors().constData());
            QVERIFY2(waitUntil([&] { return processesMentioning(save).contains("ffmpeg"); }, 30000),
                     qPrintable(processesMentioning(save).join(' ')));
            QVERIFY(waitUntil([&] { return QDir(save).entryList(QDir::Files).size() > 1; }, 30000));
            QCOMPARE(app.signalAndWait(SIGKILL), -2);
            QTest::qWait(3000);
            QCOMPARE(processesMentioning(save), QStringList());
        }
        // The next start reads the list back, without starting the
        // conversion again, and clears what the killed run had written.
        XPref_General::instance()->setAutoTask(false);
        XPref_General::instance()->save();
        AppProcess next;
        QVERIFY2(next.waitForOutput(SplashLine), next.errors().constData());
        QCOMPARE(next.signalAndWait(SIGTERM), 0);
        QCOMPARE(QDir(save).entryList(QDir::Files | QDir::Hidden), QStringList{"done.mp4"});
        QCOMPARE(QDir(save).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList());
    }

    // Killed just after the output is in place: the list already says the
    // conversion finished and where its files went, so the next start
    // neither converts again nor makes a second copy.
    void killedJustAfterTheFinishConvertsOnce()
    {
        TestEnv::resetFramework();
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString source = dir.filePath("clip.mp4");
        QVERIFY(makeClip(source, "320x240", 6)); // the thumbnail is cut 3 s in
        const QString save = dir.filePath("save");
        const QString list = Ox::appDataPath() + "/config/convert.ini";
        // the PSP profile makes a thumbnail beside the video
        QVERIFY(TestFiles::write(list, conversionList(source, "psph264", save, "clip")));
        XPref_General::instance()->setAutoTask(true); // the test before turned it off
        XPref_General::instance()->save();
        OxPref::instance()->sync();
        {
            AppProcess app;
            QVERIFY2(app.waitForOutput(SplashLine), app.errors().constData());
            QVERIFY2(waitUntil([&] { return QFile::exists(save + "/clip.mp4"); }, 60000),
                     qPrintable(QDir(save).entryList(QDir::Files).join(' ') + "\n" + app.errors()));
            QCOMPARE(app.signalAndWait(SIGKILL), -2);
        }
        AppProcess next;
        QVERIFY2(next.waitForOutput(SplashLine), next.errors().constData());
        // time enough for a conversion that the list calls unfinished to start
        QTest::qWait(3000);
        QCOMPARE(processesMentioning(save), QStringList());
        QCOMPARE(next.signalAndWait(SIGTERM), 0);
        QCOMPARE(QDir(save).entryList(QDir::Files | QDir::Hidden, QDir::Name), (QStringList{"clip.THM", "clip.mp4"}));
        QSettings stored(list, QSettings::IniFormat);
        QCOMPARE(stored.value("convert_0/result").toInt(), 1);
        QCOMPARE(stored.value("convert_0/fileName").toString(), save + "/clip.mp4");
    }
};

QTEST_GUILESS_MAIN(TestKillConvert)
#include "tst_killconvert.moc"
