/*
 * Puts real conversion tasks through the built engine and checks the files, results, process
 * states and descriptors they leave. Most tests set a task up with setUp(), start it and wait
 * until it is stopped, then probe the output or list the save folder. The pause test goes below
 * the task and watches the engine's process group through its job. The samples are made once for
 * all tests in one temporary folder, and each test function saves into its own folder below it, so
 * that counting files there stays meaningful.
 */
#include "ChildCheck.h"
#include "MediaSamples.h"
#include "TestEnv.h"
#include "Waiting.h"
#include "XConvertTask.h"
#include "XPref_Task.h"
#include "ztVideoConvertTask.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QtTest>
#include <sys/resource.h>

namespace {
// On a busy machine an engine at idle priority may wait long for a core:
// the waits end a little before the suite's own time-out, and are no
// guess at the machine's speed.
const int Patient = 200000;

// The time a process has spent on a processor, in nanoseconds, as the
// scheduler counts it; -1 when it is gone.
qint64 cpuTime(pid_t pid)
{
    // The first field of schedstat is the time spent running. A file that cannot be opened, or is
    // empty because the process has just ended, leaves ok false and gives -1.
    QFile f(QStringLiteral("/proc/%1/schedstat").arg(pid));
    bool ok = false;
    const qint64 ns = f.open(QIODevice::ReadOnly) ? f.readAll().split(' ').value(0).toLongLong(&ok) : -1;
    return ok ? ns : -1;
}

// One entry for each process of the group, so comparing two lists notices a process that came or
// went as well as one that ran.
QList<qint64> groupCpuTime(pid_t group)
{
    QList<qint64> times;
    for (pid_t pid : ChildCheck::groupMembers(group))
        times << cpuTime(pid);
    return times;
}
} // namespace

// Conversion tasks driving the real engine of the built program folder.
class TestRealEngine : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        if (!QFileInfo(TestEnv::appDir() + "/trx").isExecutable())
            QSKIP("the engine is not built");
        QVERIFY(QFile::exists(TestEnv::appDir() + "/Profiles/mp4.prf"));
        QVERIFY(m_dir.isValid());
        QVERIFY(!MediaSamples::make(m_dir.path(), *MediaSamples::find("clip.mp4")).isEmpty());
        QVERIFY(!MediaSamples::make(m_dir.path(), *MediaSamples::find("random.mp4")).isEmpty());
        // The long sample has the same file name as the short one and needs a folder of its own to
        // leave that one alone.
        m_long = m_dir.filePath("long/clip.mp4");
        QDir().mkpath(m_dir.filePath("long"));
        QVERIFY(!MediaSamples::make(m_dir.filePath("long"), *MediaSamples::find("clip.mp4"), 60).isEmpty());
    }
    void init() { TestEnv::resetFramework(); }
    void cleanup() { QVERIFY(ChildCheck::noChildren()); }

    void conversionsGetFreeNames()
    {
        const QString save = m_dir.filePath("named");
        QStringList names;
        for (int i = 0; i < 3; ++i) {
            XConvertTask task;
            // The colon is dropped from the file name, and the same title three times makes the
            // later conversions step aside with -1 and -2.
            setUp(task, m_dir.filePath("clip.mp4"), save, "My: clip");
            QCOMPARE(task.start(), 0);
            QVERIFY(Waiting::until([&] { return task.status() == XTask::STATUS_STOPPED; }, Patient));
            QCOMPARE(task.result(), 1);
            QCOMPARE(task.fileSize(), QFileInfo(task.fileName()).size());
            names << QFileInfo(task.fileName()).fileName();
        }
        QCOMPARE(names, (QStringList{"My clip.mp4", "My clip-1.mp4", "My clip-2.mp4"}));
        // what the profile promises: MP4 with H.264 at 640x480 and AAC
        const QJsonObject probe = MediaSamples::probe(save + "/My clip.mp4");
        QVERIFY(probe.value("format").toObject().value("format_name").toString().contains("mp4"));
        // Without these flags a file with no streams would pass, since the loop would then compare
        // nothing.
        bool video = false, audio = false;
        for (const QJsonValue& v : probe.value("streams").toArray()) {
            const QJsonObject st = v.toObject();
            if (st.value("codec_type") == "video") {
                video = true;
                QCOMPARE(st.value("codec_name").toString(), QStringLiteral("h264"));
                QCOMPARE(st.value("width").toInt(), 640);
                QCOMPARE(st.value("height").toInt(), 480);
            } else if (st.value("codec_type") == "audio") {
                audio = true;
                QCOMPARE(st.value("codec_name").toString(), QStringLiteral("aac"));
            }
        }
        QVERIFY(video && audio);
        // Exactly the three results: a scratch file left beside them would make it four.
        QCOMPARE(QDir(save).entryList(QDir::Files).size(), 3);
    }

    void rotatedPhoneVideoComesOutUpright()
    {
        // 640x360 turned by 90 degrees: a 9:16 picture between bars
        const QString source = MediaSamples::makeRotated(m_dir.path());
        QVERIFY(!source.isEmpty());
        const QString save = m_dir.filePath("rotated");
        XConvertTask task;
        setUp(task, source, save, "phone");
        // Replaces the mp4 profile that setUp() chose; this one makes 320x240.
        task.setProfileId("ipod");
        QCOMPARE(task.start(), 0);
        QVERIFY(Waiting::until([&] { return task.status() == XTask::STATUS_STOPPED; }, Patient));
        QCOMPARE(task.result(), 1);
        const QJsonObject probe = MediaSamples::probe(task.fileName());
        QJsonObject video;
        for (const QJsonValue& v : probe.value("streams").toArray())
            if (v.toObject().value("codec_type") == "video")
                video = v.toObject();
        QCOMPARE(video.value("width").toInt(), 320);
        QCOMPARE(video.value("height").toInt(), 240);
        QVERIFY(!video.contains("side_data_list")); // no turn left for the player
        // Turned upright the picture is 360x640. Fitted into a height of 240 it is 240 * 9 / 16 =
        // 135 wide, with bars filling the rest of the 320. The few pixels of tolerance allow for
        // blurred edges and rounding.
        const QSize area = MediaSamples::pictureArea(task.fileName());
        QVERIFY2(qAbs(area.height() - 240) <= 4 && qAbs(area.width() - 135) <= 6,
                 qPrintable(QString("%1x%2").arg(area.width()).arg(area.height())));
    }

    void brokenSourceFails()
    {
        const QString save = m_dir.filePath("broken");
        XConvertTask task;
        setUp(task, m_dir.filePath("random.mp4"), save, "broken");
        // Even a source that cannot be converted starts with 0; the failure comes later, as the
        // task's result.
        QCOMPARE(task.start(), 0);
        QVERIFY(Waiting::until([&] { return task.status() == XTask::STATUS_STOPPED; }, Patient));
        QCOMPARE(task.result(), -994);
        QCOMPARE(QDir(save).entryList(QDir::Files), QStringList());
        QVERIFY(QFile::exists(m_dir.filePath("random.mp4")));
    }

    void pauseResumePriorityAndStop()
    {
        // Set before the start, so the engine's processes are expected at nice 19 when they are
        // checked below.
        XPref_Task::instance()->setConvertPriorLevel(0); // idle
        const QString save = m_dir.filePath("stopped");
        XConvertTask task;
        setUp(task, m_long, save, "long");
        QCOMPARE(task.start(), 0);
        // The engine leads its own process group, so its pid also names the group in which its
        // helper is found.
        const pid_t group = task.job()->GetEnginePid();
        QVERIFY(Waiting::until([&] { return task.job()->GetProcessedTime() > 0; }, Patient));
        QVERIFY(Waiting::until([&] { return ChildCheck::groupMembers(group).size() >= 2; }, Patient)); // trx and ffmpeg

        // Looks at each process by itself, because the one doing the heavy work is a child of the
        // engine and has to be at the low priority too.
        for (pid_t pid : ChildCheck::groupMembers(group))
            QCOMPARE(::getpriority(PRIO_PROCESS, id_t(pid)), 19);

        task.pause();
        QCOMPARE(task.status(), XTask::STATUS_PAUSED);
        // Polled, because a stop signal takes effect a little after it is sent, and not in all
        // processes at once.
        QVERIFY(Waiting::until([&] {
            for (pid_t pid : ChildCheck::groupMembers(group))
                if (ChildCheck::state(pid) != 'T')
                    return false;
            return true;
        }));
        // Stopped processes use no processor time, however long one looks.
        const QList<qint64> used = groupCpuTime(group);
        QTest::qWait(500);
        QCOMPARE(groupCpuTime(group), used);
        // What the engine wrote before it stopped may still be read.
        const qint64 frozen = task.job()->GetProcessedTime();

        task.pause(); // resumes
        QCOMPARE(task.status(), XTask::STATUS_CONVERTING);
        // More than the frozen time, not merely some progress, shows that the engine went on after
        // the pause.
        QVERIFY(Waiting::until([&] { return task.job()->GetProcessedTime() > frozen; }, Patient));
        // The conversion must still be under way, or the stop below would have nothing to
        // interrupt.
        QVERIFY(task.progress() < 100);

        // There is no wait after stop(): when it returns, the whole group has to be gone and the
        // unfinished output removed. Result 0 tells a stop from success (1) and failure (-994).
        QCOMPARE(task.stop(), 0);
        QCOMPARE(task.status(), XTask::STATUS_STOPPED);
        QCOMPARE(task.result(), 0);
        QCOMPARE(ChildCheck::groupMembers(group), QList<pid_t>());
        QCOMPARE(QDir(save).entryList(QDir::Files), QStringList());
        XPref_Task::instance()->setConvertPriorLevel(1);
    }

    // Every way a conversion can end gives back the engine's pipes, even
    // while the task itself stays in the list.
    void endedConversionsCloseTheirDescriptors_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("end"); // finish, stop or pause-stop
        QTest::addColumn<int>("result");
        QTest::newRow("finished") << "clip.mp4" << "finish" << 1;
        QTest::newRow("failed") << "random.mp4" << "finish" << -994;
        QTest::newRow("stopped") << "long/clip.mp4" << "stop" << 0;
        QTest::newRow("paused then stopped") << "long/clip.mp4" << "pause-stop" << 0;
    }
    void endedConversionsCloseTheirDescriptors()
    {
        QFETCH(QString, source);
        QFETCH(QString, end);
        QFETCH(int, result);
        const QString save = m_dir.filePath("descriptors");
        {
            // the first conversion opens what the process keeps for good
            XConvertTask warmUp;
            setUp(warmUp, m_dir.filePath("clip.mp4"), save, "warm");
            warmUp.start();
            QVERIFY(Waiting::until([&] { return warmUp.status() == XTask::STATUS_STOPPED; }, 60000));
        }
        // Counted after the warm-up task is destroyed, so nothing of that task is part of the
        // baseline.
        const int before = ChildCheck::openDescriptors();
        QList<XConvertTask*> tasks;
        // Three conversions make a small leak add up: one descriptor kept by each would end at
        // before + 3.
        for (int i = 0; i < 3; ++i) {
            auto* task = new XConvertTask;
            tasks << task;
            setUp(*task, m_dir.filePath(source), save, "fd");
            QCOMPARE(task->start(), 0);
            // A conversion that is to be stopped must first have made progress, so that the engine
            // is running with its pipes open.
            if (end != "finish")
                QVERIFY(Waiting::until([&] { return task->job() && task->job()->GetProcessedTime() > 0; }, 30000));
            if (end == "pause-stop") {
                task->pause();
                QCOMPARE(task->status(), XTask::STATUS_PAUSED);
            }
            if (end != "finish")
                task->stop();
            QVERIFY(Waiting::until([&] { return task->status() == XTask::STATUS_STOPPED; }, 60000));
            QCOMPARE(task->result(), result);
        }
        // Counted while the tasks are still alive, since their destructors could close what the
        // end of a conversion had left open. The comparison comes after the deletion because a
        // failing QCOMPARE returns at once and would leave them behind.
        const int after = ChildCheck::openDescriptors();
        qDeleteAll(tasks);
        QCOMPARE(after, before);
    }

private:
    // Prepares a task without starting it, so a test can still change a setting, such as the
    // profile.
    void setUp(XConvertTask& task, const QString& source, const QString& save, const QString& title)
    {
        task.setUrl(source);
        task.setProfileId("mp4");
        task.setSavePath(save);
        task.setTitle(title);
    }

    QTemporaryDir m_dir;
    QString m_long;
};

QTEST_MAIN(TestRealEngine)
#include "tst_realengine.moc"
