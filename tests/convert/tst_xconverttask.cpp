/*
 * Drives XConvertTask through whole conversions and judges it by what can be seen from outside:
 * the arguments its engine was run with, the files left in the save folder, and the status, result
 * and names it reports. init() builds a new folder tree before each test row and points
 * CLIPFETCH_APP_DIR at it; cleanup() checks that no child process is left. A typical test sets the
 * engine's run time and exit code with StandIn::configure, fills a task with setUp(), starts it
 * and waits for STATUS_STOPPED. The configuring comes before start(), because the engine may run
 * at once. Later tests also rebuild tasks from an id or through XTaskStore, as a new program run
 * would.
 */
#include "ChildCheck.h"
#include "MediaSamples.h"
#include "StandIn.h"
#include "Waiting.h"
#include "TestEnv.h"
#include "TestFiles.h"
#include "XConvertTask.h"
#include "XPref_Task.h"
#include "XProfileModel.h"
#include "XTaskStore.h"
#include "ztProfile.h"
#include "ztVideoConvertTask.h"
#include "NiceRights.h"
#include "OxPopWidget.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>
#include <sys/resource.h>

namespace {

// %1 stands here twice and %2 once. For "test-psp" and "psp" the text reads ID=test-psp, Name=Test
// test-psp and Format=psp. The extension is mp4 in both profiles, so only Format differs, and that
// is what makes the psp one produce a thumbnail as well.
const char TestProfile[] = "[Profile]\nID=%1\nName=Test %1\nSName=MP4\nFormat=%2\nExt=mp4\nType=1\nZoom=0\n"
                           "Aspect=1.3333\n[Items]\nvcodec=h264\ns=320x240\nacodec=aac\n";

} // namespace

// The conversion task over a program folder whose engine is the recording
// stand-in and whose Profiles folder holds small test profiles.
class TestXConvertTask : public QObject
{
    Q_OBJECT
private slots:
    // The samples are made once for the whole run. Tests that change or replace a source work on
    // copies, so one test cannot spoil a clip for the next.
    void initTestCase()
    {
        QVERIFY(m_samples.isValid());
        for (const char* name : {"clip.mp4", "silent.mp4", "nodur.h264", "random.mp4"})
            QVERIFY(!MediaSamples::make(m_samples.path(), *MediaSamples::find(name)).isEmpty());
    }

    // Resetting m_dir deletes the tree of the previous row, so nothing written there carries over.
    // The save folder is only named here, not made: tests that open files in it with QFile call
    // mkpath first, and the others leave its making to the task.
    void init()
    {
        TestEnv::resetFramework();
        m_dir.reset(new QTemporaryDir);
        m_app = m_dir->filePath("app");
        QDir().mkpath(m_app + "/Profiles");
        QVERIFY(QFile::link(StandIn::program(), m_app + "/trx"));
        writeProfile("test-mp4", "mp4");
        writeProfile("test-psp", "psp");
        qputenv("CLIPFETCH_APP_DIR", QFile::encodeName(m_app));
        m_save = m_dir->filePath("save");
        m_record = m_dir->filePath("record");
        StandIn::configure(m_record, "plain", 0, 0);
        m_source = m_dir->filePath("src.mp4");
        // The source is a copy of its own for each row, so tests may delete it and put another
        // clip under the same path.
        QVERIFY(QFile::copy(m_samples.filePath("clip.mp4"), m_source));
    }
    void cleanup()
    {
        // By now the test's local tasks are destroyed, so a child still there means that neither
        // stop() nor a task's end took its engine down.
        QVERIFY(ChildCheck::noChildren());
        qputenv("CLIPFETCH_APP_DIR", QFile::encodeName(TestEnv::appDir()));
    }

    void finishedConversionIsNamedFromTitle_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("existing");
        QTest::addColumn<QString>("name");
        QTest::newRow("cleaned title") << "a/b" << QStringList() << "ab.mp4";
        QTest::newRow("first free number") << "a/b" << QStringList{"ab.mp4", "ab-1.mp4"} << "ab-2.mp4";
        QTest::newRow("empty title") << "" << QStringList() << "convert.mp4";
        // 255 bytes at most: two-byte letters, then the number and extension
        const QString e(QChar(0xe9));
        // In UTF-8 this letter takes two bytes: 125 of them and ".mp4" make 254 bytes, while 126
        // would make 256 and break the limit. With "-1" added only 124 fit: 248 + 2 + 4 = 254. The
        // cut thus has to allow for the number and fall between whole letters.
        QTest::newRow("long title is cut") << e.repeated(200) << QStringList() << e.repeated(125) + ".mp4";
        QTest::newRow("long title with a number")
            << e.repeated(200) << QStringList{e.repeated(125) + ".mp4"} << e.repeated(124) + "-1.mp4";
    }
    void finishedConversionIsNamedFromTitle()
    {
        QFETCH(QString, title);
        QFETCH(QStringList, existing);
        QFETCH(QString, name);
        QDir().mkpath(m_save);
        for (const QString& e : existing)
            QVERIFY(QFile(m_save + "/" + e).open(QIODevice::WriteOnly));
        // 300 ms keeps the engine busy long enough for the checks right after start() to find the
        // task still converting, and for the second start() to be turned down with -1000.
        StandIn::configure(m_record, "plain", 300, 0);
        XConvertTask task;
        setUp(task, title);
        QCOMPARE(task.start(), 0);
        QCOMPARE(task.status(), XTask::STATUS_CONVERTING);
        QCOMPARE(task.start(), -1000);
        QVERIFY(Waiting::until([&] { return task.status() == XTask::STATUS_STOPPED; }));
        QCOMPARE(task.result(), 1);
        QCOMPARE(task.fileName(), m_save + "/" + name);
        QCOMPARE(Waiting::contents(task.fileName()), QByteArray("complete"));
        QCOMPARE(task.fileSize(), qint64(8));
        QCOMPARE(task.progress(), 0);
        // While it runs, a conversion writes to a scratch file named after the task's id. Only a
        // finished output gets the name made from the title, so the scratch name must be gone by
        // now.
        QVERIFY(!QFile::exists(m_save + "/" + task.id() + ".mp4"));
        if (title.isEmpty())
            QCOMPARE(task.title(), QStringLiteral("convert"));
        // the engine saw the real source and wrote into the save folder
        const QStringList run = StandIn::runs(m_record).last();
        // The argument after "-i" is the input, and the last argument is the output. The output is
        // still the scratch name here, because the move to the final name happens after the engine
        // has ended.
        QCOMPARE(run.at(run.indexOf("-i") + 1), m_source);
        QCOMPARE(run.last(), m_save + "/" + task.id() + ".mp4");
    }

    void failedConversionLeavesNothing_data()
    {
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<bool>("engine");
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("logged"); // what the log tells of the failure
        // Both rows end in the same result, -994, so only the log text tells them apart. This
        // pattern also wants the engine's early and late output lines in the message, not just its
        // exit code.
        QTest::newRow("engine fails") << 3 << true << -994 << "exited with code 3.*engine said:\nworking 0\n.*working 200";
        QTest::newRow("no engine") << 0 << false << -994 << "could not be started";
    }
    void failedConversionLeavesNothing()
    {
        QFETCH(int, exitCode);
        QFETCH(bool, engine);
        QFETCH(int, result);
        QFETCH(QString, logged);
        if (!engine)
            QFile::remove(m_app + "/trx");
        // The expected warning has to be registered before start(). Qt fails the test if it never
        // comes, so this line is itself a check. The dot must match line breaks because the
        // message quotes several lines of engine output.
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression("conversion of .*src.mp4.*failed:.*" + logged,
                                                QRegularExpression::DotMatchesEverythingOption));
        StandIn::configure(m_record, "plain", 300, exitCode);
        XConvertTask task;
        setUp(task, "t");
        // start() returns 0 even when there is no engine to run; the failure shows only later, in
        // the status and the result.
        QCOMPARE(task.start(), 0);
        QVERIFY(Waiting::until([&] { return task.status() == XTask::STATUS_STOPPED; }));
        QCOMPARE(task.result(), result);
        QCOMPARE(QDir(m_save).entryList(QDir::Files), QStringList());
        // nothing was made, so nothing is named or sized
        QCOMPARE(task.fileName(), QString());
        QCOMPARE(task.fileSize(), qint64(0));
    }

    // Files that lie in the save folder, or come there while a conversion
    // runs, are the user's: no conversion ever replaces one.
    void userFilesAreNeverReplaced_data()
    {
        QTest::addColumn<QString>("profile");
        QTest::addColumn<QString>("when"); // before, during, after-stop, after-finish
        QTest::addColumn<QStringList>("userFiles");
        QTest::addColumn<QString>("storedName");
        QTest::addColumn<QStringList>("made");
        QTest::newRow("stopped, then the name is taken")
            << "test-mp4" << "after-stop" << QStringList{"t.mp4"} << "" << QStringList{"t-1.mp4"};
        QTest::newRow("stored name of an unfinished conversion")
            << "test-mp4" << "before" << QStringList{"mine.mp4"} << "mine.mp4" << QStringList{"t.mp4"};
        QTest::newRow("taken while converting")
            << "test-mp4" << "during" << QStringList{"t.mp4"} << "" << QStringList{"t-1.mp4"};
        QTest::newRow("own result replaced by the user")
            << "test-mp4" << "after-finish" << QStringList{"t.mp4"} << "" << QStringList{"t-1.mp4"};
        // Only the thumbnail's name is taken here, yet the video must move to t-1 too, since the
        // two files have to share one base name.
        QTest::newRow("thumbnail name taken")
            << "test-psp" << "before" << QStringList{"t.THM"} << "" << QStringList{"t-1.mp4", "t-1.THM"};
    }
    void userFilesAreNeverReplaced()
    {
        QFETCH(QString, profile);
        QFETCH(QString, when);
        QFETCH(QStringList, userFiles);
        QFETCH(QString, storedName);
        QFETCH(QStringList, made);
        QDir().mkpath(m_save);
        // A QVERIFY inside a lambda returns from the lambda only. The row is marked as failed, but
        // the test body goes on after the call.
        auto writeUserFiles = [&] {
            for (const QString& name : userFiles) {
                QFile::remove(m_save + "/" + name); // a new file in the old one's place
                QVERIFY(TestFiles::write(m_save + "/" + name, "user"));
            }
        };
        if (when == "before")
            writeUserFiles();
        XConvertTask task;
        setUp(task, "t");
        task.setProfileId(profile);
        if (!storedName.isEmpty())
            task.setFileName(m_save + "/" + storedName); // as an older task file may name it
        // One whole run of the task. A processed time above 0 proves that the engine is really at
        // work, so the stop, or the user's file, comes in the middle of a conversion and not
        // before it. job() is tested first because it can be null.
        auto run = [&](int runMs, bool stop) {
            StandIn::configure(m_record, "plain", runMs, 0);
            QCOMPARE(task.start(), 0);
            if (stop) {
                QVERIFY(Waiting::until([&] { return task.job() && task.job()->GetProcessedTime() > 0; }));
                task.stop();
            } else if (when == "during") {
                QVERIFY(Waiting::until([&] { return task.job() && task.job()->GetProcessedTime() > 0; }));
                writeUserFiles();
            }
            QVERIFY(Waiting::until([&] { return task.status() == XTask::STATUS_STOPPED; }));
        };
        if (when == "after-stop") {
            // 20 seconds is far longer than the test needs, so this run can end only through
            // stop(), never by finishing first.
            run(20000, true);
            QCOMPARE(task.result(), 0);
            QCOMPARE(task.fileName(), QString()); // nothing was made, nothing is named
            QCOMPARE(QDir(m_save).entryList(QDir::Files), QStringList());
            writeUserFiles();
        } else if (when == "after-finish") {
            // The first run makes t.mp4 the task's own result, then the user's file takes its
            // place under the same name. The second run must see that the file is no longer its
            // own and go to t-1.mp4, though its stored name still says t.mp4.
            run(0, false);
            QCOMPARE(task.fileName(), m_save + "/t.mp4");
            writeUserFiles();
        }
        // 1500 ms leaves time to write the user's file after the engine has begun and before the
        // output is moved into place. The other rows need no such gap.
        run(when == "during" ? 1500 : 0, false);
        QCOMPARE(task.result(), 1);
        QCOMPARE(task.fileName(), m_save + "/" + made.first());
        for (const QString& name : made)
            QCOMPARE(Waiting::contents(m_save + "/" + name), QByteArray("complete"));
        for (const QString& name : userFiles)
            QCOMPARE(Waiting::contents(m_save + "/" + name), QByteArray("user"));
        // The whole folder is compared, so a scratch file left behind fails the row just as a lost
        // user file does. Both lists are sorted the same way, because the folder listing has an
        // order of its own.
        QStringList all = userFiles + made;
        all.sort();
        QStringList there = QDir(m_save).entryList(QDir::Files);
        there.sort();
        QCOMPARE(there, all);
    }

    void oddSourceNamesConvert_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("asFileUrl"); // New Convert and a drop give file URLs, a download a path
        // '#', '?' and '%' have a meaning in URLs. "a%23b.mp4" is the hardest case: decoded once
        // too often it becomes "a#b.mp4", which is another file. Every name is tried both as an
        // encoded URL and as a plain path.
        for (const char* name : {"a#b.mp4", "100%.mp4", "what?.mp4", "a%23b.mp4", "x y [1] & 'z'.mp4"}) {
            QTest::newRow(qPrintable(QString("url %1").arg(name))) << QString(name) << true;
            QTest::newRow(qPrintable(QString("path %1").arg(name))) << QString(name) << false;
        }
    }
    void oddSourceNamesConvert()
    {
        QFETCH(QString, name);
        QFETCH(bool, asFileUrl);
        const QString source = m_dir->filePath(name);
        QVERIFY(QFile::copy(m_samples.filePath("clip.mp4"), source));
        XConvertTask task;
        // This must come before setUp(), which sets an address as well; the one given first is the
        // one the task keeps.
        task.setUrl(asFileUrl ? QUrl::fromLocalFile(source).toString() : source); // the first address stays
        setUp(task, "t", source);
        QCOMPARE(task.start(), 0);
        QVERIFY(Waiting::until([&] { return task.status() == XTask::STATUS_STOPPED; }));
        QCOMPARE(task.result(), 1);
        QCOMPARE(task.duration(), 3); // the probe read it too
        const QStringList run = StandIn::runs(m_record).last();
        QCOMPARE(run.at(run.indexOf("-i") + 1), source);
        QVERIFY(QFile::exists(source));
    }

    void stoppedOrFailedPspConversionLeavesNoThumbnail_data()
    {
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<bool>("stopped");
        QTest::newRow("stopped") << 0 << true;
        QTest::newRow("failed") << 3 << false;
    }
    void stoppedOrFailedPspConversionLeavesNoThumbnail()
    {
        QFETCH(int, exitCode);
        QFETCH(bool, stopped);
        // The conversion lasts 1500 ms, so it is still going when the second recorded run appears
        // and the 300 ms wait is over. By then there can be a thumbnail on disk for the stop or
        // the failure to clear away.
        StandIn::configure(m_record, "plain", 1500, exitCode);
        XConvertTask task;
        setUp(task, "t");
        task.setProfileId("test-psp");
        QCOMPARE(task.start(), 0);
        // the thumbnail run is done while the conversion goes on
        QVERIFY(Waiting::until([&] { return StandIn::runs(m_record).size() >= 2; }));
        QTest::qWait(300);
        if (stopped)
            task.stop();
        QVERIFY(Waiting::until([&] { return task.status() == XTask::STATUS_STOPPED; }));
        QCOMPARE(QDir(m_save).entryList(QDir::Files), QStringList());
    }

    void startLeavesTestRunsAndThumbnailToRunOn()
    {
        // the panel goes on while the engine's short runs do their work
        StandIn::configure(m_record, "plain", 1500, 0);
        QFile::remove(m_source);
        QVERIFY(QFile::copy(m_samples.filePath("random.mp4"), m_source)); // only a test run can tell
        XConvertTask unknown;
        setUp(unknown, "u");
        QCOMPARE(unknown.start(), 0);
        // start() has returned while no conversion engine exists yet, which shows that it does not
        // wait for the test run. The pid turns positive only once the test run is over and the
        // conversion itself begins.
        QCOMPARE(unknown.job()->GetEnginePid(), -1); // the test run is still going
        QVERIFY(Waiting::until([&] { return unknown.job() && unknown.job()->GetEnginePid() > 0; }));
        QVERIFY(StandIn::runs(m_record).first().contains("-trial"));
        unknown.stop();

        QFile::remove(m_source);
        QVERIFY(QFile::copy(m_samples.filePath("clip.mp4"), m_source));
        XConvertTask psp;
        setUp(psp, "t");
        psp.setProfileId("test-psp");
        QCOMPARE(psp.start(), 0);
        // This clip can be read without waiting for a test run, so the conversion's engine is
        // there as soon as start() returns. The thumbnail is made beside it, under the scratch
        // name, and is not complete yet.
        QVERIFY(psp.job()->GetEnginePid() > 0);
        const QString thumbnail = m_save + "/" + psp.id() + ".THM";
        QVERIFY(Waiting::contents(thumbnail) != "complete"); // still being made
        QVERIFY(Waiting::until([&] { return psp.status() == XTask::STATUS_STOPPED; }));
        QCOMPARE(psp.result(), 1);
        QCOMPARE(Waiting::contents(m_save + "/t.THM"), QByteArray("complete"));
    }

    void strayOutputsOfAKilledRunGoAtTheNextStart()
    {
        // what a conversion had written when the program was killed
        QDir().mkpath(m_save);
        // This task is never started. It only supplies an id, and since scratch names are built
        // from the id, a second task made with the same id looks for the same files.
        XConvertTask killed;
        setUp(killed, "t");
        for (const QString& name : {killed.id() + ".mp4", killed.id() + ".THM", QString("keep.mp4")})
            QVERIFY(QFile(m_save + "/" + name).open(QIODevice::WriteOnly));
        XConvertTask restored(killed.id());
        setUp(restored, "t");
        restored.removeStrayOutputs();
        QCOMPARE(QDir(m_save).entryList(QDir::Files), QStringList{"keep.mp4"});

        // A finished conversion's output is in place: nothing of its own
        // name is touched, whatever lies there.
        XConvertTask finished;
        setUp(finished, "t");
        const QString named = m_save + "/" + finished.id() + ".mp4";
        QVERIFY(QFile(named).open(QIODevice::WriteOnly));
        XConvertTask finishedRestored(finished.id());
        setUp(finishedRestored, "t");
        // The result is what decides: with 1 recorded, removeStrayOutputs() must leave even a file
        // with the scratch name alone, while the unfinished task above had the same kind of file
        // removed.
        finishedRestored.setResult(1);
        finishedRestored.removeStrayOutputs();
        QVERIFY(QFile::exists(named));
    }

    void unfinishedConversionReadBackNamesNoFile()
    {
        // an older task file, or an edited one, names the user's file
        QVERIFY(TestFiles::write(m_save + "/mine.mp4", "user"));
        XConvertTask restored;
        setUp(restored, "t");
        restored.setFileName(m_save + "/mine.mp4");
        // No result was set, so the task counts as unfinished and the read-back drops the name it
        // was given. Without that, the new title and save path below could rename or move the
        // user's file.
        restored.restored();
        QCOMPARE(restored.fileName(), QString());
        restored.setTitle("renamed"); // a new title moves only a file of the task's own
        restored.setSavePath(m_dir->filePath("elsewhere"));
        QCOMPARE(QDir(m_save).entryList(QDir::Files), QStringList{"mine.mp4"});
        QCOMPARE(Waiting::contents(m_save + "/mine.mp4"), QByteArray("user"));
    }

    // The list records a finished conversion, with its size, before its
    // output is moved into place; killed in between, the read-back finishes
    // the move. A restart cut short leaves a partial output of another size.
    void finishedOutputIsPutInPlaceOnReadBack_data()
    {
        QTest::addColumn<QStringList>("userFiles");
        QTest::addColumn<QByteArray>("scratch");
        QTest::addColumn<QString>("placed"); // empty: the scratch output goes
        // readBackAsFinished() records a size of 8 bytes. "complete" has 8 and is moved into
        // place; "partial" has 7, so it is taken for the rest of a restart and deleted.
        QTest::newRow("name free") << QStringList() << QByteArray("complete") << "t.mp4";
        QTest::newRow("name taken since") << QStringList{"t.mp4", "t.THM"} << QByteArray("complete") << "t-1.mp4";
        QTest::newRow("restart cut short") << QStringList{"t.mp4"} << QByteArray("partial") << "";
    }
    void finishedOutputIsPutInPlaceOnReadBack()
    {
        QFETCH(QStringList, userFiles);
        QFETCH(QByteArray, scratch);
        QFETCH(QString, placed);
        QDir().mkpath(m_save);
        for (const QString& name : userFiles)
            QVERIFY(TestFiles::write(m_save + "/" + name, "user"));
        XConvertTask killed;
        for (const QString& name : {killed.id() + ".mp4", killed.id() + ".THM"})
            QVERIFY(TestFiles::write(m_save + "/" + name, scratch));
        XConvertTask restored(killed.id());
        readBackAsFinished(restored);
        QCOMPARE(restored.result(), 1);
        for (const QString& name : userFiles)
            QCOMPARE(Waiting::contents(m_save + "/" + name), QByteArray("user"));
        // With the scratch output rejected, the recorded name t.mp4 stays as it was, and the
        // folder holds just the user's files.
        if (placed.isEmpty()) {
            QCOMPARE(restored.fileName(), m_save + "/t.mp4");
            QCOMPARE(QDir(m_save).entryList(QDir::Files), userFiles);
            return;
        }
        QCOMPARE(restored.fileName(), m_save + "/" + placed);
        QCOMPARE(Waiting::contents(restored.fileName()), QByteArray("complete"));
        // The thumbnail follows the video's new name: for t-1.mp4 it is t-1.THM. Exactly two files
        // more than the user's means that both scratch names are gone.
        QCOMPARE(Waiting::contents(m_save + "/" + QFileInfo(placed).completeBaseName() + ".THM"), QByteArray("complete"));
        QCOMPARE(QDir(m_save).entryList(QDir::Files).size(), userFiles.size() + 2);
    }

    // A link at the scratch name is no output of the task's, even with the
    // recorded size: it is never put in place as the video.
    void linkAtTheScratchNameIsNotPutInPlace()
    {
        QDir().mkpath(m_save);
        const QString victim = m_dir->filePath("victim.mp4");
        // The target holds "complete", so its size seen through the link equals the recorded 8
        // bytes. A check of the size alone would accept it.
        QVERIFY(TestFiles::write(victim, "complete"));
        XConvertTask killed;
        QVERIFY(QFile::link(victim, m_save + "/" + killed.id() + ".mp4"));
        XConvertTask restored(killed.id());
        readBackAsFinished(restored);
        QVERIFY(!QFileInfo(restored.fileName()).isSymLink());
        QVERIFY(!QFileInfo(m_save + "/t.mp4").isSymLink());
        QCOMPARE(Waiting::contents(victim), QByteArray("complete"));
    }

    void refusedPriorityIsReportedAndRunsNormal()
    {
        // without the right to raise priorities the system refuses "high"
        if (!NiceRights::drop())
            QSKIP("cannot give up the right to raise priorities here");
        OxPopWidget::clearShown();
        XPref_Task::instance()->setConvertPriorLevel(2);
        StandIn::configure(m_record, "plain", 20000, 0);
        XConvertTask task;
        setUp(task, "t");
        task.start();
        // The engine's pid serves as a process group id too, so the priority read is that of the
        // whole group. It is 0 because the refused "high" leaves the engine at normal priority and
        // still converting.
        const pid_t group = task.job()->GetEnginePid();
        QCOMPARE(::getpriority(PRIO_PGRP, id_t(group)), 0);
        QCOMPARE(task.status(), XTask::STATUS_CONVERTING);
        task.stop();
        XConvertTask second;
        setUp(second, "u");
        second.start();
        second.stop();
        // The rights and the level are put back before the popup checks, since a failing check
        // leaves the function at once.
        NiceRights::restore();
        XPref_Task::instance()->setConvertPriorLevel(1);
        QCOMPARE(OxPopWidget::shown().size(), 1); // once, not for every conversion
        QVERIFY(OxPopWidget::shown().first().text.contains("priority", Qt::CaseInsensitive));
    }

    void noSaveFolderFailsWithoutRunningTheEngine()
    {
        // setUp() is not used here because it would set a save folder.
        XConvertTask task; // as a task file without a save folder gives it
        task.setUrl("file://" + m_source);
        task.setProfileId("test-mp4");
        task.setTitle("t");
        QVERIFY(task.savePath().isEmpty());
        QList<int> statuses;
        connect(&task, &XTask::dataChanged, this, [&](XTask* t, XTask::DATA_CHANGED c) {
            if (c == XTask::DATA_STATUS)
                statuses << t->status();
        });
        const QString here = QDir::currentPath();
        const QStringList before = QDir(here).entryList(QDir::Files);
        QCOMPARE(task.start(), 0);
        // Both changes have arrived by the time start() returns, with no wait for events. The task
        // passes through converting even though it fails, so listeners see a normal start and end.
        QCOMPARE(statuses, (QList<int>{XTask::STATUS_CONVERTING, XTask::STATUS_STOPPED}));
        QCOMPARE(task.result(), -994);
        QVERIFY(!task.job());
        // Not even a test run may have been made. The current folder is compared as well, since a
        // file name without a folder would end up there.
        QVERIFY(StandIn::runs(m_record).isEmpty());
        QCOMPARE(QDir(here).entryList(QDir::Files), before);
    }

    void engineExitingZeroWithoutOutputIsAFailure()
    {
        // a run whose output is not there is not a finished conversion
        StandIn::configure(m_record, "plain", 0, 0);
        // The engine inherits this variable when it is started, so it must be set before start()
        // and can be cleared once the task has stopped.
        qputenv("STANDIN_NO_OUTPUT", "1");
        XConvertTask task;
        setUp(task, "t");
        task.start();
        QVERIFY(Waiting::until([&] { return task.status() == XTask::STATUS_STOPPED; }));
        qunsetenv("STANDIN_NO_OUTPUT");
        QCOMPARE(task.result(), -994);
        QCOMPARE(QDir(m_save).entryList(QDir::Files), QStringList());
    }

    void pauseResumeAndStop()
    {
        StandIn::configure(m_record, "plain", 20000, 0);
        XConvertTask task;
        setUp(task, "t");
        // pause() returns -1 in every case tried here, whether it pauses, resumes or does nothing,
        // so only the status tells what it did.
        QCOMPARE(task.pause(), -1); // not started: nothing
        QCOMPARE(task.start(), 0);
        // The pid is kept because the job is gone after stop(), and the process state still has to
        // be checked then.
        const int pid = task.job()->GetEnginePid();
        QCOMPARE(task.start(), -1000); // converting already
        QCOMPARE(task.job()->GetEnginePid(), pid);
        QCOMPARE(task.pause(), -1);
        QCOMPARE(task.status(), XTask::STATUS_PAUSED);
        // 'T' is the state of a process halted by a signal. The signal may take a moment to act,
        // so the state is waited for, while the task's own status changes at once.
        QVERIFY(Waiting::until([&] { return ChildCheck::state(pid) == 'T'; }));
        QCOMPARE(task.pause(), -1); // twice: running again
        QCOMPARE(task.status(), XTask::STATUS_CONVERTING);
        QVERIFY(Waiting::until([&] { return ChildCheck::state(pid) != 'T'; }));
        task.pause();
        QCOMPARE(task.start(), 0); // a paused task resumes
        QCOMPARE(task.status(), XTask::STATUS_CONVERTING);
        QCOMPARE(task.stop(), 0);
        QCOMPARE(task.status(), XTask::STATUS_STOPPED);
        QCOMPARE(task.result(), 0);
        QVERIFY(!task.job());
        // Nothing is waited for after stop(): when it returns, the engine must be ended and
        // collected, the job dropped and the scratch output removed.
        QCOMPARE(ChildCheck::state(pid), char(0));
        QCOMPARE(QDir(m_save).entryList(QDir::Files), QStringList());
        QCOMPARE(task.stop(), 0); // stopped already: nothing
    }

    void priorityFollowsTheSetting_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<int>("nice");
        QTest::newRow("idle") << 0 << 19;
        QTest::newRow("normal") << 1 << 0;
        QTest::newRow("high") << 2 << -10;
        QTest::newRow("real time") << 3 << -20;
        // A level outside 0 to 3 falls back to the gentlest priority, the same as idle.
        QTest::newRow("other") << 7 << 19;
    }
    void priorityFollowsTheSetting()
    {
        QFETCH(int, level);
        QFETCH(int, nice);
        if (nice < 0 && ::geteuid() != 0)
            QSKIP("raising a priority needs root");
        XPref_Task::instance()->setConvertPriorLevel(level);
        StandIn::configure(m_record, "plain", 20000, 0);
        XConvertTask task;
        setUp(task, "t");
        task.start();
        QCOMPARE(::getpriority(PRIO_PGRP, id_t(task.job()->GetEnginePid())), nice);
        task.stop();
    }

    void progressIsWholeAndCapped_data()
    {
        QTest::addColumn<QByteArray>("step"); // seconds of source the stand-in claims per 100 ms
        // For a 3 s clip, one step of 100 s is already about 3333 percent. In the other row four
        // steps come to 9.592 x 10^16 us, and a hundred times that is past the 64-bit limit of
        // about 9.22 x 10^18, so multiplying before capping would overflow.
        QTest::newRow("past the end of a 3 s clip") << QByteArray("100");
        // times whose percentage would not fit 64 bits (about 10^17 us)
        QTest::newRow("past any 64-bit percentage") << QByteArray("23980000000");
    }
    void progressIsWholeAndCapped()
    {
        QFETCH(QByteArray, step);
        qputenv("STANDIN_STEP_S", step);
        StandIn::configure(m_record, "plain", 600, 0);
        XConvertTask task;
        setUp(task, "t");
        QList<int> seen;
        connect(&task, &XTask::dataChanged, this, [&](XTask* t, XTask::DATA_CHANGED c) {
            if (c == XTask::DATA_PROGRESS)
                seen << t->progress();
        });
        task.start();
        QVERIFY(Waiting::until([&] { return task.status() == XTask::STATUS_STOPPED; }));
        qunsetenv("STANDIN_STEP_S");
        QCOMPARE(task.result(), 1);
        // 100 must really have been reported, or the range check below would pass with the cap
        // never reached. The values are collected as they change because progress() is back at 0
        // once a conversion has finished.
        QVERIFY(seen.contains(100));
        for (int p : seen)
            QVERIFY2(p >= 0 && p <= 100, qPrintable(QString::number(p)));
        QCOMPARE(task.duration(), 3);
    }

    void sourceWithoutAudio()
    {
        QFile::remove(m_source);
        QVERIFY(QFile::copy(m_samples.filePath("silent.mp4"), m_source));
        StandIn::configure(m_record, "plain", 20000, 0);
        XConvertTask task;
        setUp(task, "t");
        task.start();
        // A source without sound has to switch audio off in the job's own profile, though the test
        // profile asks for aac. The profile is read while the job exists, before stop() drops it.
        QCOMPARE(QString::fromStdWString(task.job()->GetProfile()->GetItemValue(L"an")), QStringLiteral("true"));
        task.stop();
        const auto runs = StandIn::runs(m_record);
        QVERIFY(!runs.isEmpty());
        QVERIFY(runs.first().contains("-an")); // the test run already has it
        QVERIFY(runs.at(runs.size() - 2).contains("-an"));
    }

    void sourceIsNeverOverwritten()
    {
        // a task whose file name is its own source converts beside it
        StandIn::configure(m_record, "plain", 0, 0);
        const QByteArray original = Waiting::contents(m_source);
        XConvertTask task;
        // Title "src" in the source's own folder gives src.mp4, which is the source itself, and
        // the stored name points there too. The task must not take it for an earlier result to
        // write over, so it ends at src-1.mp4.
        setUp(task, "src");
        task.setSavePath(m_dir->path());
        task.setFileName(m_source);
        task.start();
        QVERIFY(Waiting::until([&] { return task.status() == XTask::STATUS_STOPPED; }));
        QCOMPARE(task.result(), 1);
        QCOMPARE(Waiting::contents(m_source), original);
        QCOMPARE(task.fileName(), m_dir->filePath("src-1.mp4"));
    }

    void restartWritesOverItsOwnResult()
    {
        StandIn::configure(m_record, "plain", 0, 0);
        XConvertTask task;
        setUp(task, "t");
        task.start();
        QVERIFY(Waiting::until([&] { return task.status() == XTask::STATUS_STOPPED; }));
        const QString first = task.fileName();
        task.start();
        QVERIFY(Waiting::until([&] { return task.status() == XTask::STATUS_STOPPED; }));
        // Unlike a file the user has put there, an untouched result of the same task is replaced
        // by the next run, so the name stays t.mp4 and no t-1.mp4 appears.
        QCOMPARE(task.fileName(), first);
        QCOMPARE(QDir(m_save).entryList(QDir::Files), QStringList{"t.mp4"});
    }

    void unprobeableSourceKeepsItsName()
    {
        // the user's file is read where and as it is, never renamed
        const QString folder = m_dir->filePath("nodur.d");
        QDir().mkpath(folder);
        const QString source = folder + "/nodur.h264";
        QVERIFY(QFile::copy(m_samples.filePath("nodur.h264"), source));
        StandIn::configure(m_record, "plain", 20000, 0);
        XConvertTask task;
        setUp(task, "t", source);
        task.start();
        QVERIFY(Waiting::until([&] { return !StandIn::runs(m_record).isEmpty(); }));
        QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList{"nodur.h264"});
        // The probe finds no length in this raw stream, and the task must convert it all the same,
        // with its duration left at 0.
        QCOMPARE(task.duration(), 0);
        const QStringList run = StandIn::runs(m_record).last();
        QCOMPARE(run.at(run.indexOf("-i") + 1), source);
        task.stop();
        QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList{"nodur.h264"});
    }

    void taskWithoutProfileTakesTheCurrentOne()
    {
        XProfileModel::instance()->setCurrentProfileId("test-psp");
        StandIn::configure(m_record, "plain", 0, 0);
        XConvertTask task;
        setUp(task, "t");
        // This clears the profile that setUp() gave. The extension must be right even before the
        // start, and after the run the task itself names the profile it used.
        task.setProfileId(QString());
        QCOMPARE(task.outputExtension(), QStringLiteral("mp4"));
        task.start();
        QVERIFY(Waiting::until([&] { return task.status() == XTask::STATUS_STOPPED; }));
        QCOMPARE(task.profileId(), QStringLiteral("test-psp"));
        QCOMPARE(task.result(), 1);
        QCOMPARE(task.fileName(), m_save + "/t.mp4");
        // the psp thumbnail carries the video's name
        QCOMPARE(QDir(m_save).entryList(QDir::Files), (QStringList{"t.mp4", "t.THM"}));
    }

    void mediaInfoRecord()
    {
        const XConvertTask::SourceMediaInfo info = XConvertTask::readMediaInfo(m_samples.filePath("clip.mp4"));
        QCOMPARE(info.vwidth, 320);
        QCOMPARE(info.vheight, 240);
        QVERIFY(info.hasAudio);
        // Durations are in microseconds here: 3 s is 3000000, with a tenth of a second allowed
        // either way. The task's own duration() counts whole seconds.
        QVERIFY(qAbs(info.duration - 3000000) < 100000);
        QVERIFY(info.abitrate > 0);
        // A file that cannot be read gives a usable empty record: no length, no audio, and an
        // aspect ratio of 1.0 rather than 0.
        const XConvertTask::SourceMediaInfo none = XConvertTask::readMediaInfo(m_dir->filePath("missing.mp4"));
        QCOMPARE(none.duration, qint64(0));
        QCOMPARE(none.aspectRatio, 1.0);
        QVERIFY(!none.hasAudio);
        QCOMPARE(XConvertTask::priorityClassForLevel(2), 0x80u);
    }

    // Once registered, the task list makes conversions and loads them again.
    void registeredKindIsMadeAndLoadedByTheStore()
    {
        XConvertTask::registerKind();
        XTaskStore::setTaskFactory({});
        XTaskStore::resetForTesting();
        XTaskStore* store = XTaskStore::instance();
        XTask* made = store->createTask(QStringLiteral("file:///a.flv"), 1);
        QVERIFY(qobject_cast<XConvertTask*>(made));
        const QString id = made->id();
        store->saveAll();
        // Dropping the store makes the next instance() load the list again, so the task found must
        // come from what was saved. Only the id is carried across, as the old pointer belongs to
        // the store that is gone.
        XTaskStore::resetForTesting();
        XTask* loaded = XTaskStore::instance()->findTask(id);
        QVERIFY(qobject_cast<XConvertTask*>(loaded));
        QCOMPARE(loaded->url(), QStringLiteral("file:///a.flv"));
        XTaskStore::resetForTesting();
    }

    // The program ends just as a conversion's engine has finished, before
    // the task has heard of it: the task list records the finish and the
    // next start finds the output in place.
    void finishHeardOfOnlyAtExitIsRecorded()
    {
        XConvertTask::registerKind();
        XTaskStore::setTaskFactory({});
        XTaskStore::resetForTesting();
        StandIn::configure(m_record, "plain", 0, 0);
        auto* task = qobject_cast<XConvertTask*>(XTaskStore::instance()->createTask("file://" + m_source, 1));
        QVERIFY(task);
        const QString id = task->id();
        task->setProfileId("test-mp4");
        task->setSavePath(m_save);
        task->setTitle("t");
        QCOMPARE(task->start(), 0);
        // no events: the task does not hear of the end before the store goes
        QElapsedTimer waited;
        waited.start();
        // This sleeps instead of using Waiting::until, so no events are handled. The job's state
        // reaches finished on its own while the task still believes it is converting. The time
        // limit keeps a stuck engine from hanging the test.
        while (task->job()->GetState() != ztVideoConvertTask::JOB_FINISHED && waited.elapsed() < 20000)
            QThread::msleep(10);
        QCOMPARE(task->job()->GetState(), int(ztVideoConvertTask::JOB_FINISHED));
        // Dropping the store here stands for the program's exit. It has to notice the finished job
        // and record the result, so that the loaded task has result 1 and its output is t.mp4, not
        // the scratch name.
        XTaskStore::resetForTesting();
        XTask* loaded = XTaskStore::instance()->findTask(id);
        QVERIFY(loaded);
        QCOMPARE(loaded->result(), 1);
        QCOMPARE(loaded->fileName(), m_save + "/t.mp4");
        QCOMPARE(QDir(m_save).entryList(QDir::Files), QStringList{"t.mp4"});
        XTaskStore::resetForTesting();
    }

private:
    void writeProfile(const QString& id, const QString& format)
    {
        QFile f(m_app + "/Profiles/" + id + ".prf");
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The two-argument arg() fills both places in one pass, so a '%' within the id or the
        // format would not be taken for another place marker.
        f.write(QString::fromLatin1(TestProfile).arg(id, format).toUtf8());
    }
    // Read back from a list that records the task as finished into t.mp4.
    void readBackAsFinished(XConvertTask& task)
    {
        // The order matters: the file name is set after title and folder, since changing those can
        // move a file the task counts as its own. The result must be set before restored(), which
        // treats a task without one as unfinished and clears its name.
        setUp(task, "t");
        task.setFileName(m_save + "/t.mp4");
        task.setFileSize(qint64(QByteArray("complete").size()));
        task.setResult(1);
        task.restored();
    }

    // Fills in what a task needs to start. Tests that want another profile, folder or file name
    // set it after this call, but another address has to be set before it or passed as source.
    void setUp(XConvertTask& task, const QString& title, const QString& source = QString())
    {
        task.setUrl("file://" + (source.isEmpty() ? m_source : source));
        task.setProfileId("test-mp4");
        task.setSavePath(m_save);
        task.setTitle(title);
    }

    QTemporaryDir m_samples;
    // Held by pointer so that init() can replace the whole tree; the paths below all lie inside it
    // and are set again each time.
    QScopedPointer<QTemporaryDir> m_dir;
    QString m_app, m_save, m_record, m_source;
};

// The test class is declared in a source file, not a header, so the code moc generates for it has
// to be included at the end, after the class is complete.
QTEST_MAIN(TestXConvertTask)
#include "tst_xconverttask.moc"
