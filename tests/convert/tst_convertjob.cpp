#include "ChildCheck.h"
#include "JobFixtures.h"
#include "StandIn.h"
#include "Waiting.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <thread>

using namespace JobFixtures;
using Waiting::contents;
using Waiting::until;

namespace {

// Builds the text expected from the job, so it has to follow the job's own rule for the thread
// count. hardware_concurrency() may return 0 when the number is unknown; max() turns that into
// -threads 1.
QString threads()
{
    return QStringLiteral(" -threads %1").arg(std::max(1u, std::thread::hardware_concurrency()));
}

// Creates or overwrites a file, which the QFile destructor closes before the caller goes on.
// QVERIFY returns from this helper only: if the file cannot be opened the test is marked failed,
// but the calling slot keeps running.
void touch(const QString& path, const QByteArray& content = "x")
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(content);
}

} // namespace

// Qt Test runs the private slots one by one; a slot ending in _data fills the table whose rows its
// partner reads with QFETCH. A failing QVERIFY or QCOMPARE returns from the slot, so local jobs
// are still destroyed. Profiles are declared before the jobs that get their raw pointer and
// therefore outlive them.
class TestConvertJob : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        // Replacing the pointer deletes the previous row's directory with its contents, so file
        // names can be reused from row to row without one row seeing another's files.
        m_dir.reset(new QTemporaryDir);
        m_out = m_dir->filePath("out");
        QDir().mkpath(m_out);
        // The record lies beside the output folder, not in it, so a listing of m_out holds output
        // files alone. It does not exist until the first engine run, and StandIn::runs gives an
        // empty list for it until then.
        m_record = m_dir->filePath("record");
        // With just the record path given, the modes plain, qt and DS all open and a run converts
        // for 0 ms and exits with 0. This also undoes what an earlier row set, such as a 20000 ms
        // run.
        StandIn::configure(m_record);
        // The directory is static in the task class. missingEngineFailsEveryTest points it at a
        // folder that is not there, so it has to be set back before the next test.
        ztVideoConvertTask::SetEngineDir(w(StandIn::dir()).c_str());
    }
    // Runs after the slot has returned and its local jobs are destroyed. An engine that still
    // runs, or one that ended but was not waited for, makes this fail.
    void cleanup() { QVERIFY(ChildCheck::noChildren()); }

    // The rows show when -f is written: mp4 in an m4v file needs it, qt is translated to mov, and
    // vob gets it although format and extension agree. Short names are compared without their
    // outer blanks, as " dpg3 " shows, and rates are rounded to two decimals, 23.976 becoming
    // 23.98.
    void outputOptions_data()
    {
        QTest::addColumn<QString>("head");
        QTest::addColumn<QString>("items");
        QTest::addColumn<QString>("middle"); // between the option string and the threads
        QTest::newRow("format is extension") << "Format=mp4\nExt=mp4" << "" << "";
        QTest::newRow("format differs") << "Format=mp4\nExt=m4v" << "" << " -f mp4";
        QTest::newRow("qt is written mov") << "Format=qt\nExt=mov" << "" << " -f mov";
        QTest::newRow("vob always named") << "Format=vob\nExt=vob" << "" << " -f vob";
        QTest::newRow("xwmv pixel format") << "Format=xwmv\nExt=wmv" << "" << " -pix_fmt yuv420p -f xwmv";
        QTest::newRow("rmvb pixel format") << "Format=RMVB\nExt=rmvb" << "" << " -pix_fmt yuv420p";
        QTest::newRow("divx tag") << "Format=avi\nExt=avi\nSName=divx" << "" << " -vtag DX50";
        QTest::newRow("dpg3 trimmed") << "Format=dpg\nExt=dpg\nSName= dpg3 " << "" << " -dpg_type 3";
        QTest::newRow("swf html") << "Format=swf\nExt=swf\nSName=SWF+HTML" << "" << " -web_flash";
        QTest::newRow("rate 0") << "Format=mp4\nExt=mp4" << "r=0" << "";
        QTest::newRow("rate rounded") << "Format=mp4\nExt=mp4" << "r=23.976" << " -r 23.98";
        QTest::newRow("no rate for dv") << "Format=dv\nExt=dv" << "r=25" << "";
    }
    void outputOptions()
    {
        QFETCH(QString, head);
        QFETCH(QString, items);
        QFETCH(QString, middle);
        auto p = profile(head, items);
        QVERIFY(p);
        ztVideoConvertTask job;
        job.SetProfile(p.get());
        job.SetOutputDir(w(m_out).c_str());
        // The name stays id.mp4 in rows with another Ext, such as m4v or avi: for these formats
        // the job takes the file name as it was set.
        job.SetOutputFileName(L"id.mp4");
        // The profile's own option string is asked for rather than spelled out, so this test pins
        // down just what the job adds around it and in which order, blanks included.
        const QString trx = q(p->GetTrxString(true));
        QCOMPARE(q(job.GetOutputOptions(false, -1)),
                 " " + trx + middle + threads() + "  \"" + m_out + "/id.mp4\"");
        // a test run writes into the test folder and has no threads option
        QCOMPARE(q(job.GetOutputOptions(true, 0)), " " + trx + middle + "  \"" + m_out + "/tq_test/id.mp4\"");
        // Asking for the options of a test run is enough to create the test folder; no engine has
        // been started here.
        QVERIFY(QFileInfo(m_out + "/tq_test").isDir());
    }

    // One picture every 2 seconds gives the rate 1.0/2.0000. A Duration of 12000000 is 12 seconds,
    // so 6 pictures are expected and the number needs one digit: a_%01d.jpg. Unlike the other
    // formats, a sequence is given one thread whatever the machine has.
    void imageSequenceOptions()
    {
        auto p = profile("Format=image2\nExt=jpg\nType=3\nDuration=12000000", "pcodec=mjpeg\npi=2");
        ztVideoConvertTask job;
        job.SetProfile(p.get());
        job.SetOutputDir(w(m_out).c_str());
        job.SetOutputFileName(L"a.jpg");
        QCOMPARE(q(job.GetOutputOptions(false, -1)),
                 " " + q(p->GetTrxString(true)) + " -r 1.0/2.0000 -bt 400.00K -threads 1  \"" + m_out + "/a_%01d.jpg\"");
    }

    // Volume is scaled so that 100% would be 256: 125% gives 320 and 25% gives 64. The VBR quality
    // is translated per codec, 5 becoming 300 for libfaac and 9 becoming 0.99 for Vorbis, while
    // mp3 passes its 4 on unchanged. Codec names and the vbr word are accepted in different letter
    // cases.
    void audioOptions_data()
    {
        QTest::addColumn<QString>("items");
        QTest::addColumn<QString>("options");
        QTest::newRow("volume 125%") << "vol=125%" << " -vol 320";
        QTest::newRow("volume 25%") << "vol=25%" << " -vol 64";
        QTest::newRow("volume 110%") << "vol=110%" << "";
        QTest::newRow("two pass") << "2-pass=TRUE" << " ";
        QTest::newRow("faac vbr 5") << "acodec=libfaac\ncbrorvbr=vbr\nvbrquality=5" << " -flags 2  -aq 300";
        QTest::newRow("faac vbr 05") << "acodec=libfaac\ncbrorvbr=vbr\nvbrquality=05" << " -flags 2  -aq ";
        QTest::newRow("vorbis vbr 9") << "acodec=Vorbis\ncbrorvbr=VBR\nvbrquality=9" << " -flags 2  -aq 0.99";
        QTest::newRow("mp3 vbr 4") << "acodec=mp3\ncbrorvbr=VBR\nvbrquality=4" << " -flags 2  -aq 4";
        QTest::newRow("mp3 cbr") << "acodec=mp3\ncbrorvbr=CBR\nvbrquality=4" << "";
        QTest::newRow("wmalsl") << "acodec=wmalsl" << " -ab  128k ";
        QTest::newRow("aac") << "acodec=aac\ncbrorvbr=VBR\nvbrquality=4" << "";
    }
    void audioOptions()
    {
        QFETCH(QString, items);
        QFETCH(QString, options);
        auto p = profile("Format=mp4\nExt=mp4", items);
        ztVideoConvertTask job;
        job.SetProfile(p.get());
        // The whole string is compared, so leading, doubled and trailing blanks in the table
        // count.
        QCOMPARE(q(job.GetAudioOptions()), options);
    }

    // DV knows two picture sizes here. 720x480 selects 29.97 frames per second; 720x576 selects
    // 25, and so does any size outside the two, which is then replaced: 640x480 ends as 720x576.
    void dvRule_data()
    {
        QTest::addColumn<QString>("size");
        QTest::addColumn<QString>("options");
        QTest::addColumn<QString>("sizeAfter");
        QTest::newRow("pal") << "720x576" << " -r 25 -target dv " << "720x576";
        QTest::newRow("ntsc") << "720x480" << " -r 29.97 -target dv " << "720x480";
        QTest::newRow("other size becomes pal") << "640x480" << " -r 25 -target dv " << "720x576";
        QTest::newRow("no size") << "" << " -r 25 -target dv " << "720x576";
    }
    void dvRule()
    {
        QFETCH(QString, size);
        QFETCH(QString, options);
        QFETCH(QString, sizeAfter);
        auto p = profile("Format=dv\nExt=dv\nType=0", size.isEmpty() ? QString() : "s=" + size);
        ztVideoConvertTask job;
        job.SetProfile(p.get());
        job.AddClip(clip(m_dir->filePath("src.avi")));
        job.SetOutputDir(w(m_out).c_str());
        job.SetOutputFileName(L"id.dv");
        const QString line = q(job.BuildCommandLine());
        QVERIFY2(line.contains(options), qPrintable(line));
        // Building the line also corrects the size in the job's profile, so the item has to be
        // read after BuildCommandLine.
        QCOMPARE(q(job.GetProfile()->GetItemValue(L"s")), sizeAfter);
    }

    // Start=30000000 and Duration=60000000 are microseconds and come out as -ss 30.00 -t 60.00,
    // placed before the input. The blank in "a b.avi" shows that the input path is quoted.
    void commandLineOrder()
    {
        auto p = profile("Format=mpeg\nExt=mpg\nSName=VCD\nType=1\nZoom=2\nStart=30000000\nDuration=60000000",
                         "s=352x240\nvcodec=mpeg1video\nvol=50%");
        ztVideoConvertTask job;
        job.SetProfile(p.get());
        job.AddClip(clip(m_dir->filePath("a b.avi")));
        job.SetOutputDir(w(m_out).c_str());
        job.SetOutputFileName(L"id.mpg");
        const QString line = q(job.BuildCommandLine());
        const QString engine = "\"" + StandIn::program() + "\"";
        QVERIFY2(line.startsWith(engine + " -@  -zoom 2  -target vcd -ss 30.00 -t 60.00 -i \"" + m_dir->filePath("a b.avi")
                                 + "\""),
                 qPrintable(line));
        // indexOf gives -1 for a missing option. The chained comparison below catches that as well
        // as a wrong order, since each position must be greater than the one before and the first
        // greater than 0. The volume of 50% is 128 of 256.
        const int geometry = line.indexOf(" -s ");
        const int volume = line.indexOf(" -vol 128");
        const int out = line.indexOf("  \"" + m_out + "/id.mpg\"");
        QVERIFY(geometry > 0 && volume > geometry && out > volume);
        QVERIFY(line.endsWith(threads() + "  \"" + m_out + "/id.mpg\""));
        // the test folder the job made for its probe is gone again
        QVERIFY(!QFileInfo::exists(m_out + "/tq_test"));
    }

    // BuildCommandLine makes a test run whose output goes to tq_test. If that folder was there
    // before and holds a file of the user, the job may remove its own id.mp4 but neither the other
    // file nor the folder.
    void usersTestFolderIsKept()
    {
        QDir().mkpath(m_out + "/tq_test");
        touch(m_out + "/tq_test/mine.txt");
        auto p = profile("Format=mp4\nExt=mp4");
        ztVideoConvertTask job;
        job.SetProfile(p.get());
        job.AddClip(clip(m_dir->filePath("a.avi")));
        job.SetOutputDir(w(m_out).c_str());
        job.SetOutputFileName(L"id.mp4");
        job.BuildCommandLine();
        QVERIFY(QFile::exists(m_out + "/tq_test/mine.txt"));
        QVERIFY(!QFile::exists(m_out + "/tq_test/id.mp4"));
    }

    void testRunsOfTwoJobsInOneFolderKeepEachOthersFiles()
    {
        auto p = profile("Format=mp4\nExt=mp4");
        // Both jobs get the same source and folder and differ in their file name alone, which is
        // what keeps their test outputs apart inside the shared tq_test.
        auto job = [&](ztVideoConvertTask& j, const wchar_t* name) {
            j.SetProfile(p.get());
            j.AddClip(clip(m_dir->filePath("a.avi")));
            j.SetOutputDir(w(m_out).c_str());
            j.SetOutputFileName(name);
        };
        ztVideoConvertTask first, second;
        job(first, L"first.mp4");
        job(second, L"second.mp4");
        // the first makes the test folder; the second's test run writes there
        QCOMPARE(q(first.GetOutputFileName(true)), m_out + "/tq_test/first.mp4");
        QCOMPARE(q(second.GetOutputFileName(true)), m_out + "/tq_test/second.mp4");
        // Plays the unfinished output of a test run by the second job while the first one cleans
        // up. Clearing the whole folder instead of one file would lose it.
        touch(m_out + "/tq_test/second.mp4", "partial");
        first.BuildCommandLine();
        QVERIFY(!QFile::exists(m_out + "/tq_test/first.mp4"));
        QCOMPARE(contents(m_out + "/tq_test/second.mp4"), QByteArray("partial"));
        // Leaves tq_test empty but still there. The second job then has to remove the folder after
        // its own test run, although it was the first job that created it.
        QFile::remove(m_out + "/tq_test/second.mp4");
        second.BuildCommandLine();
        QVERIFY(!QFileInfo::exists(m_out + "/tq_test")); // the last one out removes it
    }

    // The digits of the pattern come from duration divided by interval: 12 s at 0.5 s are 24
    // pictures, hence %02d. An interval of 0.01 is raised to 0.1, giving 120 pictures and %03d. If
    // a frame of the pattern exists, the base gets (1), then (2), until no frame is in the way.
    void outputFileNames_data()
    {
        QTest::addColumn<QString>("head");
        QTest::addColumn<QString>("items");
        QTest::addColumn<QStringList>("existing");
        QTest::addColumn<QString>("name");
        QTest::newRow("gif is one file") << "Ext=gif\nDuration=12000000" << "pcodec=GiF\npi=0.5" << QStringList() << "a.jpg";
        QTest::newRow("mjpeg pattern") << "Ext=jpg\nDuration=12000000" << "pcodec=mjpeg\npi=0.5" << QStringList() << "a_%02d.jpg";
        QTest::newRow("first taken") << "Ext=jpg\nDuration=12000000" << "pcodec=mjpeg\npi=0.5" << QStringList{"a_01.jpg"}
                                     << "a(1)_%02d.jpg";
        QTest::newRow("second taken") << "Ext=jpg\nDuration=12000000" << "pcodec=mjpeg\npi=0.5"
                                      << QStringList{"a_01.jpg", "a(1)_01.jpg"} << "a(2)_%02d.jpg";
        QTest::newRow("interval at least 0.1") << "Ext=jpg\nDuration=12000000" << "pcodec=mjpeg\npi=0.01" << QStringList()
                                               << "a_%03d.jpg";
        QTest::newRow("no duration") << "Ext=jpg" << "pcodec=mjpeg\npi=1" << QStringList{"a_1.jpg"} << "a(1)_%00d.jpg";
        QTest::newRow("extension from name") << "Ext=\nDuration=12000000" << "pcodec=png\npi=1" << QStringList() << "a_%02d.jpg";
    }
    void outputFileNames()
    {
        QFETCH(QString, head);
        QFETCH(QString, items);
        QFETCH(QStringList, existing);
        QFETCH(QString, name);
        // The files have to be on disk before the name is asked for, because the job looks in the
        // output folder to choose a free base.
        for (const QString& e : existing)
            touch(m_out + "/" + e);
        auto p = profile("Format=image2\n" + head, items);
        ztVideoConvertTask job;
        job.SetProfile(p.get());
        job.SetOutputDir(w(m_out).c_str());
        job.SetOutputFileName(L"a.jpg");
        QCOMPARE(q(job.GetOutputFileName(false)), m_out + "/" + name);
        // A job without a profile has nothing to derive a name from and returns an empty one
        // instead of failing.
        ztVideoConvertTask noProfile;
        QCOMPARE(q(noProfile.GetOutputFileName(false)), QString());
    }

    // A .MOV file is tried plainly and then with qt, an .flv file just plainly, and an .rmvb file
    // just through DS. DS is also the answer when the other tries fail: the flv row that accepts
    // only qt ends in DS without DS having been tried. In the 5000 ms row the engine is still busy
    // when it is judged, and one plain try must do.
    void probing_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("accept");
        QTest::addColumn<int>("runMs");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QStringList>("tested"); // modes tried, in order
        QTest::newRow("mov opens plainly") << "a.MOV" << "plain" << 0 << "" << QStringList{"plain"};
        QTest::newRow("mov needs qt") << "a.MOV" << "qt" << 0 << "qt" << QStringList{"plain", "qt"};
        QTest::newRow("mp4 neither") << "a.mp4" << "" << 0 << "DS" << QStringList{"plain", "qt"};
        QTest::newRow("flv fails plainly") << "a.flv" << "qt" << 0 << "DS" << QStringList{"plain"};
        QTest::newRow("flv opens") << "a.flv" << "plain" << 0 << "" << QStringList{"plain"};
        QTest::newRow("rmvb through DS") << "a.rmvb" << "DS" << 0 << "DS" << QStringList{"DS"};
        QTest::newRow("rmvb without DS") << "a.rmvb" << "plain" << 0 << "" << QStringList{"DS"};
        QTest::newRow("swf untested") << "a.swf" << "" << 0 << "" << QStringList();
        QTest::newRow("ds prefix untested") << "ds:/v/a.mp4" << "" << 0 << "" << QStringList();
        QTest::newRow("still converting counts") << "a.avi" << "plain" << 5000 << "" << QStringList{"plain"};
    }
    void probing()
    {
        QFETCH(QString, file);
        QFETCH(QString, accept);
        QFETCH(int, runMs);
        QFETCH(QString, mode);
        QFETCH(QStringList, tested);
        StandIn::configure(m_record, accept, runMs);
        // A ds: path is no file in the temporary directory, so it is handed over as it stands.
        const QString path = file.startsWith("ds:") ? file : m_dir->filePath(file);
        auto p = profile("Format=mp4\nExt=mp4\nType=1", "s=320x240\nvcodec=libx264");
        ztVideoConvertTask job;
        job.SetProfile(p.get());
        job.AddClip(clip(path));
        job.SetOutputDir(w(m_out).c_str());
        job.SetOutputFileName(L"id.mp4");
        QCOMPARE(q(job.ProbeInputMode(0)), mode);
        // The job has one clip, so index 5 names none. The call must give no mode and start no
        // engine; an extra run would show up in the list compared at the end.
        QCOMPARE(q(job.ProbeInputMode(5)), QString());

        const auto runs = StandIn::runs(m_record);
        QStringList seen;
        for (const QStringList& run : runs) {
            const int i = run.indexOf("-i");
            QVERIFY(i > 0);
            // In a plain run -i directly follows -@, so i is 1 and run[i - 2] would lie before the
            // list; i >= 2 guards that. With "-@ -f qt -i" i is 3 and both words are found.
            const bool qt = i >= 2 && run[i - 2] == "-f" && run[i - 1] == "qt";
            const bool ds = run[i + 1].startsWith("DS:\\\\");
            seen << (qt ? "qt" : ds ? "DS" : "plain");
            QCOMPARE(run[i + 1], ds ? "DS:\\\\" + path : path);
            QCOMPARE(run.first(), QStringLiteral("-@"));
            QVERIFY(!run.contains("-threads"));
            QCOMPARE(run.last(), m_out + "/tq_test/id.mp4");
            QVERIFY(run.contains("-s")); // geometry of a scaled profile
        }
        QCOMPARE(seen, tested);
    }

    // A test run that cannot be started counts as failed, so the .mov file falls through plain and
    // qt to DS. Start() knows of the failure before it returns, hence no waiting, and SetPriority
    // reports false as there is no engine to act on.
    void missingEngineFailsEveryTest()
    {
        ztVideoConvertTask::SetEngineDir(w(m_dir->filePath("no-engine")).c_str());
        auto p = profile("Format=mp4\nExt=mp4");
        ztVideoConvertTask job;
        job.SetProfile(p.get());
        job.AddClip(clip(m_dir->filePath("a.mov")));
        job.SetOutputDir(w(m_out).c_str());
        job.SetOutputFileName(L"id.mp4");
        QCOMPARE(q(job.ProbeInputMode(0)), QStringLiteral("DS"));
        job.Start();
        QCOMPARE(job.GetState(), int(ztVideoConvertTask::JOB_FAILED));
        QVERIFY(!job.SetPriority(0x40));
    }

    // Start() without a clip or without a profile changes nothing: the job stays idle instead of
    // becoming failed, and the processed time stays 0.
    void startNeedsClipAndProfile()
    {
        auto p = profile("Format=mp4\nExt=mp4");
        ztVideoConvertTask noClip;
        noClip.SetProfile(p.get());
        noClip.Start();
        QCOMPARE(noClip.GetState(), int(ztVideoConvertTask::JOB_IDLE));
        ztVideoConvertTask noProfile;
        noProfile.SetProfile(nullptr);
        noProfile.AddClip(clip("/v/a.mp4"));
        noProfile.Start();
        QCOMPARE(noProfile.GetState(), int(ztVideoConvertTask::JOB_IDLE));
        QCOMPARE(noProfile.GetProcessedTime(), int64_t(0));
    }

    void engineRuns_data()
    {
        QTest::addColumn<int>("runMs");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("state");
        QTest::addColumn<QByteArray>("output"); // empty: no output file
        QTest::newRow("finishes") << 300 << 0 << "" << 5 << QByteArray("complete");
        QTest::newRow("ends before start returns") << 0 << 0 << "" << 5 << QByteArray("complete");
        QTest::newRow("fails") << 300 << 3 << "" << 7 << QByteArray();
        QTest::newRow("fails at once") << 0 << 1 << "" << 7 << QByteArray();
        QTest::newRow("stopped by user") << 20000 << 0 << "user" << 4 << QByteArray();
        QTest::newRow("stopped otherwise") << 20000 << 0 << "other" << 3 << QByteArray("partial");
        QTest::newRow("stopped while paused") << 20000 << 0 << "pause user" << 4 << QByteArray();
    }
    void engineRuns()
    {
        QFETCH(int, runMs);
        QFETCH(int, exitCode);
        QFETCH(QString, action);
        QFETCH(int, state);
        QFETCH(QByteArray, output);
        StandIn::configure(m_record, "plain", 0, 0);
        auto p = profile("Format=mp4\nExt=mp4");
        ztVideoConvertTask job;
        job.SetProfile(p.get());
        job.AddClip(clip(m_dir->filePath("a.avi")));
        job.SetOutputDir(w(m_out).c_str());
        job.SetOutputFileName(L"id.mp4");
        // the probe runs with the stand-in converting nothing; the real run as the row says
        StandIn::configure(m_record, "plain", runMs, exitCode);
        job.Start();
        if (action.contains("pause")) {
            QVERIFY(until([&] { return job.GetProcessedTime() > 0; }));
            job.Pause();
            QCOMPARE(job.GetState(), int(ztVideoConvertTask::JOB_PAUSED));
        }
        if (action.contains("user"))
            job.Stop(true);
        else if (action.contains("other"))
            job.Stop(false);
        // 3 is the lowest state in the table, and running or paused jobs lie below it. Waiting for
        // any ended state, not for the expected one, lets a wrong ending fail at the next
        // comparison instead of after the full timeout.
        QVERIFY(until([&] { return job.GetState() >= 3; }));
        QCOMPARE(job.GetState(), state);
        job.Stop(true); // an ended job stays as it ended
        QCOMPARE(job.GetState(), state);
        const QString out = m_out + "/id.mp4";
        // Looked at after the second Stop(true), so this also shows that stopping an ended job as
        // the user neither deletes a complete file nor the partial one kept by the other kind of
        // stop.
        QCOMPARE(QFile::exists(out), !output.isEmpty());
        if (!output.isEmpty())
            QCOMPARE(contents(out), output);
    }

    // A numbered image sequence that fails or is stopped takes its frames
    // with it; frames that were there before stay.
    void imageSequenceRemovesOnlyItsFrames_data()
    {
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<bool>("stop");
        QTest::addColumn<QStringList>("left");
        QTest::newRow("finishes") << 0 << false << QStringList{"a(1)_01.jpg", "a(1)_02.jpg", "a(1)_03.jpg", "a_05.jpg"};
        QTest::newRow("fails") << 3 << false << QStringList{"a_05.jpg"};
        QTest::newRow("stopped") << 0 << true << QStringList{"a_05.jpg"};
    }
    void imageSequenceRemovesOnlyItsFrames()
    {
        QFETCH(int, exitCode);
        QFETCH(bool, stop);
        QFETCH(QStringList, left);
        touch(m_out + "/a_05.jpg", "user");
        auto p = profile("Format=image2\nExt=jpg\nType=3\nDuration=12000000", "pcodec=mjpeg\npi=0.5");
        ztVideoConvertTask job;
        job.SetProfile(p.get());
        job.AddClip(clip(m_dir->filePath("a.avi")));
        job.SetOutputDir(w(m_out).c_str());
        job.SetOutputFileName(L"a.jpg");
        // Skips the test runs, so the first run in the record is the real conversion, whose output
        // pattern is checked below.
        job.SetInputModeKnown(true);
        StandIn::configure(m_record, "plain", stop ? 20000 : 300, exitCode);
        job.Start();
        if (stop) {
            QVERIFY(until([&] { return job.GetProcessedTime() > 0; }));
            job.Stop(true);
        }
        QVERIFY(until([&] { return job.GetState() >= 3; }));
        // the user's frame takes the sequence to a base of its own
        QCOMPARE(StandIn::runs(m_record).first().last(), m_out + "/a(1)_%02d.jpg");
        // entryList sorts by name, which puts "a(1)_01.jpg" before "a_05.jpg" as in the table.
        QCOMPARE(QDir(m_out).entryList(QDir::Files), left);
        QCOMPARE(contents(m_out + "/a_05.jpg"), QByteArray("user"));
    }

    void hostilePathsStayWhole()
    {
        // quotes, blanks and option-like text in both paths reach the engine
        // as exactly two arguments
        const QString folder = m_dir->filePath("o\" -f null \"x\\");
        QDir().mkpath(folder);
        // Were the quotes in this name not escaped, the text would split and -y would arrive as an
        // argument of its own; the counts of -y and -i below would then be wrong or the input cut
        // short.
        const QString source = m_dir->filePath("a\" -y \"evil.mp4");
        StandIn::configure(m_record, "plain", 0, 0);
        auto p = profile("Format=mp4\nExt=mp4");
        ztVideoConvertTask job;
        job.SetProfile(p.get());
        job.AddClip(clip(source));
        job.SetOutputDir(w(folder).c_str());
        job.SetOutputFileName(L"id.mp4");
        job.Start();
        QVERIFY(until([&] { return job.GetState() >= 3; }));
        QCOMPARE(job.GetState(), int(ztVideoConvertTask::JOB_FINISHED));
        // Test runs are recorded before the conversion, so the last line of the record is the real
        // run.
        const QStringList run = StandIn::runs(m_record).last();
        QCOMPARE(run.count("-y"), 0); // the engine makes its output where nothing is
        QCOMPARE(run.count("-i"), 1);
        QCOMPARE(run.at(run.indexOf("-i") + 1), source);
        QCOMPARE(run.last(), folder + "/id.mp4");
        QCOMPARE(contents(folder + "/id.mp4"), QByteArray("complete"));
    }

    // Pausing freezes the engine process itself rather than merely ignoring its progress: its
    // state letter becomes T, the processed time stands still, and one Resume() sets it going
    // again even after two calls of Pause().
    void pauseAndResume()
    {
        StandIn::configure(m_record, "plain", 20000);
        auto p = profile("Format=mp4\nExt=mp4");
        ztVideoConvertTask job;
        job.SetProfile(p.get());
        job.AddClip(clip(m_dir->filePath("a.avi")));
        job.SetOutputDir(w(m_out).c_str());
        job.SetOutputFileName(L"id.mp4");
        job.Start();
        QCOMPARE(job.GetState(), int(ztVideoConvertTask::JOB_RUNNING));
        QVERIFY(until([&] { return job.GetProcessedTime() >= 1000000; }));
        job.Resume(); // not paused: nothing
        QCOMPARE(job.GetState(), int(ztVideoConvertTask::JOB_RUNNING));
        job.Pause();
        job.Pause(); // already paused: nothing more to resume later
        QCOMPARE(job.GetState(), int(ztVideoConvertTask::JOB_PAUSED));
        // The process takes a moment to reach the stopped state after Pause() has returned, so it
        // is polled.
        QVERIFY(until([&] { return ChildCheck::state(job.GetEnginePid()) == 'T'; }));
        QThread::msleep(200); // what was in the pipe before the pause is read
        const int64_t frozen = job.GetProcessedTime();
        QThread::msleep(300);
        QCOMPARE(job.GetProcessedTime(), frozen);
        job.Resume();
        QCOMPARE(job.GetState(), int(ztVideoConvertTask::JOB_RUNNING));
        QVERIFY(until([&] { return job.GetProcessedTime() > frozen; }));
        QVERIFY(job.SetPriority(0x40));
        job.Stop(true);
        QCOMPARE(job.GetState(), int(ztVideoConvertTask::JOB_STOPPED_BY_USER));
    }

    // PSP and pspext both get a thumbnail, whatever the letter case of the format. It takes the
    // base name of the output with the extension THM.
    void pspGetsThumbnail_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<bool>("thumbnail");
        QTest::newRow("psp") << "PSP" << true;
        QTest::newRow("pspext") << "pspext" << true;
        QTest::newRow("mp4") << "mp4" << false;
    }
    void pspGetsThumbnail()
    {
        QFETCH(QString, format);
        QFETCH(bool, thumbnail);
        auto p = profile("Format=" + format + "\nExt=mp4");
        ztVideoConvertTask job;
        job.SetProfile(p.get());
        job.AddClip(clip(m_dir->filePath("src.avi")));
        job.SetOutputDir(w(m_out).c_str());
        job.SetOutputFileName(L"abc.mp4");
        job.Start();
        QVERIFY(until([&] { return job.GetState() >= 3; }));
        // Checked as soon as the job has ended, so the thumbnail has to be complete before the job
        // reports an ended state.
        QCOMPARE(QFile::exists(m_out + "/abc.THM"), thumbnail);
        if (!thumbnail)
            return;
        // The record also holds the test run and the conversion; the image2 argument tells the
        // thumbnail run apart from them. Here -ss follows -i, unlike in the conversion line, where
        // the start time precedes the input.
        const auto runs = StandIn::runs(m_record);
        QStringList thumbRun;
        for (const QStringList& run : runs)
            if (run.contains("image2"))
                thumbRun = run;
        QCOMPARE(thumbRun, (QStringList{"-@", "-i", m_dir->filePath("src.avi"), "-ss", "3.00", "-f", "image2",
                                        "-vcodec", "mjpeg", "-vframes", "5", "-s", "160x120", "-an",
                                        m_out + "/abc.THM"}));
    }

private:
    // Owns the directory in which m_out and m_record lie; both are just paths and point to nothing
    // once it is replaced or destroyed.
    QScopedPointer<QTemporaryDir> m_dir;
    QString m_out;
    QString m_record;
};

// Creates a QCoreApplication without a display, which Waiting::until needs to process events. The
// moc file is included after it because the Q_OBJECT class is defined in this source and not in a
// header.
QTEST_GUILESS_MAIN(TestConvertJob)
#include "tst_convertjob.moc"
