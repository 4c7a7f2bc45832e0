// The real program killed with SIGKILL in the middle of a conversion: its
// engine and the engine's ffmpeg end with it, and the next start leaves only
// finished outputs in the save folder.
#include "AppProcess.h"
#include "Ox.h"
#include "TestEnv.h"
#include "TestFiles.h"
#include "XPref_General.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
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
        QProcess make;
        make.start("ffmpeg", {"-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                              "testsrc=size=640x480:rate=25:duration=60", "-f", "lavfi", "-i",
                              "sine=frequency=440:duration=60", "-c:v", "libx264", "-preset", "ultrafast",
                              "-c:a", "aac", source});
        QVERIFY(make.waitForFinished(120000) && make.exitCode() == 0);
        const QString save = dir.filePath("save");
        QVERIFY(TestFiles::write(save + "/done.mp4")); // a finished output of earlier
        // one unfinished conversion, which the program starts by itself
        const QString list = Ox::appDataPath() + "/config/convert.ini";
        QVERIFY(TestFiles::write(list, QString("[convert]\ncount=1\n\n[convert_0]\nid=1700000000_1\nurl=%1\n"
                                               "profileId=ps3h264_hd\nsavePath=%2\ntitle=long\nvisible=true\n")
                                           .arg(QUrl::fromLocalFile(source).toString(), save)
                                           .toUtf8()));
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
};

QTEST_GUILESS_MAIN(TestKillConvert)
#include "tst_killconvert.moc"
