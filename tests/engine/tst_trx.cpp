// The engine program as the runner uses it: command lines as the job
// writes them, progress lines, the quit key, exit codes, and ffmpeg never
// outliving it.

#include "EngineFixtures.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <sys/types.h>

using namespace EngineFixtures;

namespace {

// Process ids whose parent is pid.
QList<qint64> childrenOf(qint64 pid)
{
    // Reads each process's stat line from /proc, which begins "812 (ffmpeg) S 800": id, name in
    // brackets, state, parent. The name may itself hold spaces or brackets, so the line is cut
    // after the last bracket. What remains is "S 800 ...", where field 0 is the state and field 1
    // the parent.
    QList<qint64> out;
    for (const QString& entry : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool ok = false;
        const qint64 id = entry.toLongLong(&ok);
        // /proc also holds folders that are not processes, and their names are not numbers.
        if (!ok)
            continue;
        QFile f("/proc/" + entry + "/stat");
        // A process may end between the listing and this open; it is then simply not a child any
        // more.
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QByteArray stat = f.readAll();
        const int close = stat.lastIndexOf(')');
        const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
        if (fields.size() > 1 && fields.at(1).toLongLong() == pid)
            out << id;
    }
    return out;
}

// A process that has ended but has not been collected by its parent still has a stat file, with
// state Z. It counts as dead here, because an ffmpeg that outlives the engine by name only is no
// longer converting.
bool processAlive(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray stat = f.readAll();
    const int close = stat.lastIndexOf(')');
    // The test for a bracket turns an empty or broken read into "not alive" instead of judging the
    // state from the wrong place.
    return close > 0 && stat.mid(close + 2, 1) != "Z";
}

// Polls until the condition holds or ms have passed. The condition is tried before the clock is
// looked at, so it runs at least once. It may have side effects: callers use it to gather output
// while they wait.
bool waitFor(const std::function<bool()>& condition, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!condition()) {
        if (t.elapsed() > ms)
            return false;
        // qWait keeps the event loop turning, so a QProcess goes on receiving output between two
        // tries; a plain sleep would not allow that.
        QTest::qWait(20);
    }
    return true;
}

} // namespace

// Each test starts the engine as a separate process and judges it from outside: exit code, output,
// the files left and the process table. The input files are made once and shared, so a test must
// leave them unchanged for those that follow.
class TestTrx : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(QFile::exists(trxPath()));
        m_short = m_dir.filePath("short.mp4");
        m_long = m_dir.filePath("long.mp4");
        m_mov = m_dir.filePath("clip.mov");
        m_avi = m_dir.filePath("clip.avi");
        m_noise = m_dir.filePath("noise.flv");
        QVERIFY(makeSample(m_short, 2.0));
        // Sixty seconds of small pictures are quick to make. The tests that interrupt a conversion
        // scale them up to 1280x720, so that it is still running when they act.
        QVERIFY(makeSample(m_long, 60.0, "160x120", 10));
        QVERIFY(makeSample(m_mov, 1.0));
        // An AVI with sound and picture that play normally, so when the QuickTime reader refuses
        // it, the container is the reason and not damaged content.
        QVERIFY(makeSample(m_avi, 1.0, "320x240", 25, {"-c:v", "mpeg4", "-c:a", "mp3"}));
        QFile noise(m_noise);
        QVERIFY(noise.open(QIODevice::WriteOnly));
        QByteArray bytes(64 * 1024, '\0');
        // The fixed start value gives the same bytes on each run, so a failure can be repeated.
        // The product wraps at 32 bits, which is well defined for an unsigned type. The top byte
        // is taken because the low bits of such a sequence repeat quickly; the first byte is 0xD3.
        quint32 x = 12345;
        for (char& c : bytes) {
            x = x * 1103515245u + 12345u;
            c = char(x >> 24);
        }
        noise.write(bytes);
    }

    // Faults in the command line or the input end the engine at once,
    // before any conversion, with a code that is not 0.
    void rejectsAtOnce_data()
    {
        QTest::addColumn<QString>("options");
        // All rows name the same output, which must not exist after the engine has refused.
        const QString out = quoted(m_dir.filePath("rejected.mp4"));
        const QString in = quoted(m_short);
        QTest::newRow("unknown option") << " -@  -i " + in + " -frobnicate 3 -y " + out;
        // The option stands last, so there is no further argument that could be taken for its
        // value.
        QTest::newRow("missing value") << " -@  -i " + in + " -y " + out + " -s";
        QTest::newRow("bad size") << " -@  -i " + in + " -s 320by240 -y " + out;
        // A comma is the decimal sign in some locales. The number has to be refused whole, not
        // read as 29 with the rest dropped.
        QTest::newRow("bad number in the C locale") << " -@  -i " + in + " -r 29,97 -y " + out;
        QTest::newRow("bad zoom") << " -@  -zoom 7  -i " + in + " -y " + out;
        QTest::newRow("no input") << " -@  -vcodec h264 -y " + out;
        QTest::newRow("no output") << " -@  -i " + in + " -vcodec h264 -y";
        QTest::newRow("two outputs") << " -@  -i " + in + " " + out + " -y " + out;
        QTest::newRow("missing input") << " -@  -i " + quoted(m_dir.filePath("nosuch.mp4")) + " -y " + out;
        QTest::newRow("folder as input") << " -@  -i " + quoted(m_dir.path()) + " -y " + out;
        // After the C++ escapes the command line holds "DS:\\" in quotes: the prefix with no path
        // behind it.
        QTest::newRow("empty directshow path") << " -@  -i \"DS:\\\\\" -y " + out;
        // Numbers that are not finite, wherever the job writes a number.
        const QStringList options = {"-vol", "-threads", "-ar", "-ac", "-g", "-bf", "-cropleft", "-cropright",
                                     "-croptop", "-cropbottom", "-padleft", "-padright", "-padtop", "-padbottom",
                                     "-ss", "-t", "-zoom", "-r", "-aspect", "-b", "-ab", "-maxrate", "-minrate",
                                     "-bufsize", "-bt", "-level", "-qscale", "-vframes", "-aq"};
        // These are spellings that C's strtod accepts as numbers, so a parser that only asks
        // whether the text converts would let them through. Comparisons with a NaN are false, so a
        // plain range check can miss it as well. Each spelling is tried with each option.
        for (const QString& value : {"nan", "NAN", "-nan", "inf", "-inf", "infinity", "nan(1)"}) {
            for (const QString& option : options)
                QTest::newRow(qPrintable(option + " " + value))
                    << " -@  -i " + in + " " + option + " " + value + " -vcodec h264 -y " + out;
            // The next four rows put the value inside a larger one: either side of the x in a
            // size, after the colon of an aspect, and before the k of a bit rate.
            QTest::newRow(qPrintable("-s " + value + "x240")) << " -@  -i " + in + " -s " + value + "x240 -y " + out;
            QTest::newRow(qPrintable("-s 320x" + value)) << " -@  -i " + in + " -s 320x" + value + " -y " + out;
            QTest::newRow(qPrintable("-aspect 4:" + value)) << " -@  -i " + in + " -aspect 4:" + value + " -y " + out;
            QTest::newRow(qPrintable("-b " + value + "k")) << " -@  -i " + in + " -b " + value + "k -y " + out;
        }
    }
    void rejectsAtOnce()
    {
        QFETCH(QString, options);
        // Removes what an earlier row may have left, so the last check speaks only for this one.
        QFile::remove(m_dir.filePath("rejected.mp4"));
        QProcess p;
        QElapsedTimer t;
        t.start();
        p.start(trxPath(), splitOptions(options));
        QVERIFY(p.waitForFinished(5000));
        // The wait above allows 5000 ms, so an engine that is merely slow fails here with this
        // message and not as a bare timeout.
        QVERIFY2(t.elapsed() < 2000, "the engine must not start a conversion first");
        // The exit code means something only after a normal exit. A crash would also give a code
        // other than 0 and must not pass as a refusal.
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QVERIFY(p.exitCode() != 0);
        QVERIFY(!p.readAllStandardError().isEmpty());
        QVERIFY(!QFile::exists(m_dir.filePath("rejected.mp4")));
    }

    // Conversions that cannot succeed end with a code other than 0. A file
    // the engine began is removed; a file that was there before it started
    // is left as it was.
    void failuresAreNotSuccess_data()
    {
        QTest::addColumn<QString>("options");
        // The output is a column of its own because the test has to look at the file itself,
        // without parsing the command line.
        QTest::addColumn<QString>("output");
        const QString failed = m_dir.filePath("failed.mp4");
        const QString out = quoted(failed);
        QTest::newRow("random bytes") << " -@  -i " + quoted(m_noise) + " -vcodec h264 -y " + out << failed;
        QTest::newRow("quicktime reader on an avi") << " -@  -f qt -i " + quoted(m_avi) + " -y " + out << failed;
        QTest::newRow("unknown codec") << " -@  -i " + quoted(m_short) + " -vcodec nosuchcodec -y " + out << failed;
        QTest::newRow("picture too large for the encoder")
            << " -@  -i " + quoted(m_short) + " -s 100000x100000 -vcodec h264 -y " + out << failed;
        // The same failure as above, but without leave to overwrite. The output does not exist
        // beforehand, so the refusal comes from the picture size, and a file that was begun must
        // still go.
        QTest::newRow("picture too large, without -y")
            << " -@  -i " + quoted(m_short) + " -s 100000x100000 -vcodec h264 " + out << failed;
        QTest::newRow("sound only into a video container")
            << " -@  -i " + quoted(m_short) + " -vn -acodec aac -f psp -y " + out << failed;
        QTest::newRow("output folder missing")
            << " -@  -i " + quoted(m_short) + " -y " + quoted(m_dir.filePath("nofolder/out.mp4"))
            << m_dir.filePath("nofolder/out.mp4");
        // The output is clip.mov, an input of later tests. Losing or changing it would break those
        // as well.
        QTest::newRow("existing output without -y") << " -@  -i " + quoted(m_short) + " " + quoted(m_mov) << m_mov;
    }
    void failuresAreNotSuccess()
    {
        QFETCH(QString, options);
        QFETCH(QString, output);
        // Only failed.mp4 is cleared. The file of the last row has to stay, since its survival is
        // what that row tests.
        QFile::remove(m_dir.filePath("failed.mp4"));
        QFile before(output);
        // Whether the output existed, and its bytes, are taken before the engine starts;
        // afterwards there would be nothing to compare with.
        const bool existed = before.open(QIODevice::ReadOnly);
        const QByteArray bytes = existed ? before.readAll() : QByteArray();
        before.close();
        QProcess p;
        p.start(trxPath(), splitOptions(options));
        QVERIFY(p.waitForFinished(30000));
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QVERIFY(p.exitCode() != 0);
        QFile after(output);
        if (!existed) {
            QVERIFY2(!after.exists(), qPrintable(QString("%1 bytes left").arg(after.size())));
        } else {
            QVERIFY(after.open(QIODevice::ReadOnly));
            // Comparing the whole content also catches a file that was rewritten at the same
            // length.
            QVERIFY(after.readAll() == bytes);
        }
    }

    // However ffmpeg fails, even silently or by a crash, the engine says
    // how it ended, so that a failed conversion can be explained.
    void failureSaysHowFfmpegEnded_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("says");
        QTest::newRow("silent failure") << "exit 3" << "exit code 3";
        // In a shell script $$ is the shell's own process id, so the script ends itself by the
        // signal. On Linux SIGSEGV is 11 and SIGKILL is 9.
        QTest::newRow("crash") << "kill -SEGV $$" << "signal 11";
        QTest::newRow("killed") << "kill -KILL $$" << "signal 9";
    }
    void failureSaysHowFfmpegEnded()
    {
        QFETCH(QString, script);
        QFETCH(QString, says);
        const QString fake = m_dir.filePath("fake-ffmpeg");
        QFile f(fake);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The first line tells the system which program runs the script; without it the file could
        // not be started directly.
        f.write(("#!/bin/sh\n" + script + "\n").toUtf8());
        // Closing writes the buffered text out, and it must come before the start: Linux refuses
        // to execute a file that is still open for writing.
        f.close();
        QVERIFY(f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        const QString out = m_dir.filePath("fake.mp4");
        QProcess p;
        // The variable is added to a copy of the current environment, so the engine keeps PATH and
        // the rest, and other tests still use the real ffmpeg.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("CLIPFETCH_FFMPEG", fake);
        p.setProcessEnvironment(env);
        p.start(trxPath(), splitOptions(" -@  -i " + quoted(m_short) + " -vcodec h264 -y " + quoted(out)));
        QVERIFY(p.waitForFinished(30000));
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        // The engine's own code is 1 in all three cases; how ffmpeg ended is found only in the
        // message.
        QCOMPARE(p.exitCode(), 1);
        const QString errors = QString::fromUtf8(p.readAllStandardError());
        QVERIFY2(errors.contains(says), qPrintable(errors));
        QVERIFY(!QFile::exists(out));
    }

    // A program that lets the system reap its children hands that on to
    // the engine it starts; the engine still learns how ffmpeg ended.
    void convertsForAParentThatIgnoresChildren()
    {
        class IgnoringChildren : public QProcess
        {
        protected:
            // This runs in the child between fork and exec, so the test program's own signal
            // handling stays as it is. An ignored signal stays ignored across exec, so the engine
            // starts with SIGCHLD ignored. The system then discards the status of ended children,
            // and waiting for one fails instead of giving its exit code.
            void setupChildProcess() override { ::signal(SIGCHLD, SIG_IGN); }
        };
        const QString out = m_dir.filePath("reaped.mp4");
        IgnoringChildren p;
        p.start(trxPath(), splitOptions(" -@  -i " + quoted(m_short) + " -vcodec h264 -acodec aac -y " + quoted(out)));
        QVERIFY(p.waitForFinished(30000));
        QVERIFY2(p.exitCode() == 0, p.readAllStandardError().constData());
        QCOMPARE(stream(probe(out), "video").value("codec_name").toString(), QString("h264"));
    }

    // A whole conversion, with standard input closed from the start: the
    // end of input is not a stop.
    void convertsWithProgress()
    {
        const QString out = m_dir.filePath("whole.mp4");
        QProcess p;
        // The picture is 364 wide with 58 of padding on each side, 364 + 58 + 58 = 480, and 272
        // high. The aspect 1.7647 is that of the padded frame, 480 / 272.
        p.start(trxPath(), splitOptions(" -@  -zoom 0  -i " + quoted(m_short) +
                                        " -s 364x272 -aspect 1.7647 -padleft 58 -padright 58   -vol 512 " +
                                        " -vcodec h264 -acodec aac -ab 96k -f psp -r 29.97 -threads 2 -y " +
                                        quoted(out)));
        QVERIFY(p.waitForStarted());
        p.closeWriteChannel();
        QVERIFY(p.waitForFinished(30000));
        QCOMPARE(p.exitCode(), 0);
        const QList<double> progress = progressValues(p.readAllStandardOutput());
        QVERIFY(!progress.isEmpty());
        // Times may repeat but must not go back, or a progress bar fed from them would jump.
        for (int i = 1; i < progress.size(); ++i)
            QVERIFY(progress.at(i) >= progress.at(i - 1));
        // The source lasts 2 seconds. The margin leaves room for the last frame and sound packet,
        // yet shows that the conversion reached the end.
        QVERIFY2(progress.last() > 1.9 && progress.last() < 2.2, qPrintable(QString::number(progress.last())));

        const QJsonObject info = probe(out);
        QCOMPARE(info.value("format").toObject().value("tags").toObject().value("major_brand").toString(),
                 QString("MSNV"));
        const QJsonObject video = stream(info, "video");
        QCOMPARE(video.value("codec_name").toString(), QString("h264"));
        QCOMPARE(video.value("width").toInt(), 480);
        QCOMPARE(video.value("height").toInt(), 272);
        // 480:272 divided by 16 is 30:17, so the pixels are square and the aspect option has not
        // stretched the frame.
        QCOMPARE(video.value("display_aspect_ratio").toString(), QString("30:17"));
        QCOMPARE(stream(info, "audio").value("codec_name").toString(), QString("aac"));
    }

    // Other option forms the job writes, each giving a complete file.
    void optionForms_data()
    {
        QTest::addColumn<QString>("options");
        QTest::addColumn<QString>("output");
        QTest::addColumn<QString>("vcodec");
        QTest::addColumn<QString>("acodec");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        // The %1 in each row is replaced by the quoted output path when the row runs. An empty
        // codec means that the file must have no such stream, and a width of 0 leaves the size
        // unchecked.
        QTest::newRow("quicktime reader") << " -@  -f qt -i " + quoted(m_mov) + " -vcodec mpeg4 -acodec aac -y %1"
                                          << "qt.mp4" << "mpeg4" << "aac" << 320 << 240;
        QTest::newRow("directshow prefix opens plainly")
            << " -@  -i \"DS:\\\\" + m_avi + "\" -vcodec h264 -acodec aac -y %1" << "ds.mp4" << "h264" << "aac" << 320
            << 240;
        // Of 240 lines, 30 are cropped at the top and 30 at the bottom. The remaining 180 are
        // scaled to 420x272, and 30 of padding on each side makes it 480 wide.
        QTest::newRow("crops and pads") << " -@  -i " + quoted(m_short) +
                                               " -croptop 30 -cropbottom 30 -s 420x272 -aspect 1.7647 -padleft 30"
                                               " -padright 30  -vcodec h264 -acodec aac -y %1"
                                        << "crop.mp4" << "h264" << "aac" << 480 << 272;
        QTest::newRow("trim before the input") << " -@  -ss 0.50 -t 1.00 -i " + quoted(m_short) +
                                                      " -vcodec mpeg4 -acodec mp3 -f avi -y %1"
                                               << "trim.avi" << "mpeg4" << "mp3" << 320 << 240;
        // Here -aq has no value and -vn follows directly. If the engine took -vn as the value, it
        // would be lost as an option.
        QTest::newRow("mp3 quality with an empty row") << " -@  -i " + quoted(m_short) +
                                                              "  -flags 2  -aq  -vn -acodec mp3 -y %1"
                                                       << "empty.mp3" << "" << "mp3" << 0 << 0;
        QTest::newRow("mp3 quality") << " -@  -i " + quoted(m_short) + "  -flags 2  -aq 5 -vn -acodec mp3 -y %1"
                                     << "vbr.mp3" << "" << "mp3" << 0 << 0;
        QTest::newRow("wma lossless as wma") << " -@  -i " + quoted(m_short) +
                                                    " -ab  128k  -vcodec wmv2 -acodec wmalsl -y %1"
                                             << "a.wmv" << "wmv2" << "wmav2" << 320 << 240;
        // -an has to win over the sound codec named before it.
        QTest::newRow("no audio") << " -@  -i " + quoted(m_short) + " -vcodec mpeg4 -acodec aac -an -y %1"
                                  << "silent.mp4" << "mpeg4" << "" << 320 << 240;
        // No size is given: the target sets it, and at 25 frames a second DV is 720x576.
        QTest::newRow("dv") << " -@  -i " + quoted(m_short) + " -r 25 -target dv  -y %1" << "a.dv" << "dvvideo"
                            << "pcm_s16le" << 720 << 576;
        // The percent sign must reach the file name as it is and not be read as the start of a
        // number pattern, as it is in the image sequence below.
        QTest::newRow("percent sign in a title") << " -@  -i " + quoted(m_short) + " -vcodec mpeg4 -acodec aac -y %1"
                                                 << "100% fun.mp4" << "mpeg4" << "aac" << 320 << 240;
        QTest::newRow("dvd target before the input") << " -@  -target dvd -i " + quoted(m_short) + "  -y %1"
                                                     << "a.mpg" << "mpeg2video" << "ac3" << 720 << 576;
        QTest::newRow("mpeg-2 program stream") << " -@  -i " + quoted(m_short) +
                                                    " -vcodec mpeg2video -acodec mp2 -r 29.97 -f vob -y %1"
                                             << "a.vob" << "mpeg2video" << "mp2" << 320 << 240;
    }
    void optionForms()
    {
        QFETCH(QString, options);
        QFETCH(QString, output);
        QFETCH(QString, vcodec);
        QFETCH(QString, acodec);
        QFETCH(int, width);
        QFETCH(int, height);
        const QString out = m_dir.filePath(output);
        QProcess p;
        p.start(trxPath(), splitOptions(options.arg(quoted(out))));
        QVERIFY(p.waitForFinished(30000));
        QVERIFY2(p.exitCode() == 0, p.readAllStandardError().constData());
        const QJsonObject info = probe(out);
        QVERIFY(!info.isEmpty());
        const QJsonObject video = stream(info, "video");
        // For a missing stream the lookup gives an empty object, whose codec name is "". This is
        // how the rows with an empty codec prove that there is no such stream.
        QCOMPARE(video.value("codec_name").toString(), vcodec);
        QCOMPARE(stream(info, "audio").value("codec_name").toString(), acodec);
        if (width) {
            QCOMPARE(video.value("width").toInt(), width);
            QCOMPARE(video.value("height").toInt(), height);
        }
    }

    // An image-sequence profile: one picture every half second, numbered.
    void imageSequence()
    {
        // The folder has to exist beforehand, since a missing output folder counts as a failure.
        QDir(m_dir.path()).mkpath("seq");
        QProcess p;
        // 1.0/0.5000 is 2 pictures a second, so the 2 second source gives about 4. The check below
        // allows up to 6 for extra pictures at the ends.
        p.start(trxPath(), splitOptions(" -@  -i " + quoted(m_short) + " -s 160x120 -aspect 1.3333   -vcodec mjpeg" +
                                        " -an -r 1.0/0.5000 -bt 100.00K -threads 1  -y " +
                                        quoted(m_dir.filePath("seq/clip_%02d.jpg"))));
        QVERIFY(p.waitForFinished(30000));
        QCOMPARE(p.exitCode(), 0);
        // Sorting by name puts the lowest number first, so the check below shows that counting
        // starts at 1 with two digits.
        const QStringList files = QDir(m_dir.filePath("seq")).entryList({"clip_*.jpg"}, QDir::Files, QDir::Name);
        QVERIFY2(files.size() >= 4 && files.size() <= 6, qPrintable(files.join(' ')));
        QCOMPARE(files.first(), QString("clip_01.jpg"));
        QCOMPARE(stream(probe(m_dir.filePath("seq/clip_01.jpg")), "video").value("width").toInt(), 160);
    }

    // The thumbnail command of the PSP profiles, started without pipes as
    // the job starts it (standard input is the null device).
    void thumbnail()
    {
        const QString out = m_dir.filePath("movie.THM");
        QProcess p;
        p.setStandardInputFile(QProcess::nullDevice());
        // The output name has no number pattern although 5 frames are asked for. The command must
        // still succeed and leave one readable picture of the size given.
        p.start(trxPath(), splitOptions(" -@ -y -i " + quoted(m_short) +
                                        " -ss 0.50  -f image2 -vcodec mjpeg  -vframes 5 -s 160x120 -an  " +
                                        quoted(out)));
        QVERIFY(p.waitForFinished(30000));
        QCOMPARE(p.exitCode(), 0);
        const QJsonObject video = stream(probe(out), "video");
        QCOMPARE(video.value("codec_name").toString(), QString("mjpeg"));
        QCOMPARE(video.value("width").toInt(), 160);
        QCOMPARE(video.value("height").toInt(), 120);
    }

    // The job's trial runs (marked -trial on the command line) convert only
    // the first moments, with the real options, and report how that went;
    // a folder's name makes no trial: a save folder called tq_test gets the
    // whole conversion.
    void trialRuns_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("mark");
        QTest::addColumn<bool>("succeeds");
        QTest::addColumn<bool>("whole");
        // An input far longer than a trial shows that the length comes from the trial and not from
        // the end of the source.
        QTest::newRow("plain input") << " -i " + quoted(m_long) << "-trial" << true << false;
        QTest::newRow("quicktime reader on a mov") << " -f qt -i " + quoted(m_mov) << "-trial" << true << false;
        QTest::newRow("quicktime reader on an avi") << " -f qt -i " + quoted(m_avi) << "-trial" << false << false;
        // The same folder as in the rows above, but without the mark, so the folder's name is all
        // that could make this a trial.
        QTest::newRow("save folder named tq_test") << " -i " + quoted(m_mov) << "" << true << true;
    }
    void trialRuns()
    {
        QFETCH(QString, input);
        QFETCH(QString, mark);
        QFETCH(bool, succeeds);
        QFETCH(bool, whole);
        QDir(m_dir.path()).mkpath("job/tq_test");
        const QString out = m_dir.filePath("job/tq_test/out.mp4");
        // All rows share this output; a file from an earlier row could otherwise be measured in
        // place of this one's.
        QFile::remove(out);
        QProcess p;
        p.setStandardInputFile(QProcess::nullDevice());
        p.start(trxPath(), splitOptions(" -@ " + mark + input + " -s 320x240 -aspect 1.3333  -vcodec h264 -acodec aac" +
                                        " -r 29.97 -y " + quoted(out)));
        QVERIFY(p.waitForFinished(30000));
        QCOMPARE(p.exitCode() == 0, succeeds);
        if (succeeds) {
            const double seconds = probe(out).value("format").toObject().value("duration").toString().toDouble();
            if (whole)
                QVERIFY2(seconds > 0.9, qPrintable(QString::number(seconds)));
            else
                QVERIFY2(seconds > 0.1 && seconds < 0.6, qPrintable(QString::number(seconds)));
        }
    }

    // The quit key ends a running conversion within 2000 ms with a code
    // that is not 0; progress came at least every 500 ms until then.
    void quitKeyStops()
    {
        const QString out = m_dir.filePath("stopped.mp4");
        QProcess p;
        p.start(trxPath(), splitOptions(" -@  -i " + quoted(m_long) +
                                        " -s 1280x720 -vcodec h264 -acodec aac -r 29.97 -threads 2 -y " + quoted(out)));
        QVERIFY(p.waitForStarted());
        QByteArray output;
        // Each read empties the process's buffer, so the pieces are joined and counted together; a
        // line split between two reads would otherwise be lost.
        QVERIFY(waitFor([&] {
            output += p.readAllStandardOutput();
            return !progressValues(output).isEmpty();
        }, 5000));
        // Lines come every 250 ms; over 1500 ms at least two must arrive,
        // however busy the machine.
        const int before = progressValues(output).size();
        QTest::qWait(1500);
        output += p.readAllStandardOutput();
        QVERIFY(progressValues(output).size() >= before + 2);
        // If the conversion had already ended, the key would prove nothing.
        QCOMPARE(p.state(), QProcess::Running);
        // ffmpeg's id has to be noted now. Once the engine is gone its child gets another parent
        // and can no longer be found through it.
        const QList<qint64> ffmpeg = childrenOf(p.processId());
        QCOMPARE(ffmpeg.size(), 1);

        QElapsedTimer t;
        t.start();
        // A single byte without a line end, as a key press gives. The wait that follows also sends
        // it.
        p.write("q");
        QVERIFY(p.waitForFinished(3000));
        // Waiting up to 3000 ms lets an engine that stops too late fail here, with its time in the
        // message.
        QVERIFY2(t.elapsed() <= 2000, qPrintable(QString::number(t.elapsed())));
        QVERIFY(p.exitCode() != 0);
        QVERIFY(!processAlive(ffmpeg.first()));
        output += p.readAllStandardOutput();
        // The last line must be complete even when the conversion is cut short, since a reader
        // works line by line.
        QVERIFY(output.endsWith("\n"));
        // The source lasts 60 seconds, so a smaller last time shows that the conversion was
        // stopped and did not run through.
        QVERIFY(progressValues(output).last() < 60.0);
    }

    // Killing the engine, as the runner's forced stop does, takes ffmpeg
    // along; so does a plain termination signal.
    void ffmpegDiesWithTheEngine_data()
    {
        QTest::addColumn<int>("signal");
        // SIGKILL cannot be caught, so the engine gets no chance to stop ffmpeg itself. SIGTERM
        // can be caught, and without handling it would end the engine alone.
        QTest::newRow("kill") << int(SIGKILL);
        QTest::newRow("terminate") << int(SIGTERM);
    }
    void ffmpegDiesWithTheEngine()
    {
        QFETCH(int, signal);
        QProcess p;
        p.start(trxPath(), splitOptions(" -@  -i " + quoted(m_long) + " -s 1280x720 -vcodec h264 -threads 2 -y " +
                                        quoted(m_dir.filePath("killed.mp4"))));
        QVERIFY(p.waitForStarted());
        QList<qint64> ffmpeg;
        // The lambda stores the list while it tests it, so the id is kept for the check after the
        // engine has gone. The first tries may find nothing, because the engine needs a moment to
        // start ffmpeg.
        QVERIFY(waitFor([&] { return !(ffmpeg = childrenOf(p.processId())).isEmpty(); }, 5000));
        ::kill(pid_t(p.processId()), signal);
        QVERIFY(p.waitForFinished(3000));
        // ffmpeg may end slightly after the engine, so its end is polled for and not demanded at
        // once.
        QVERIFY(waitFor([&] { return !processAlive(ffmpeg.first()); }, 2000));
    }

    // Standard input closed in the middle of a conversion does not stop it.
    void endOfInputIsNotAStop()
    {
        QProcess p;
        p.start(trxPath(), splitOptions(" -@  -i " + quoted(m_long) + " -s 640x480 -vcodec h264 -an -threads 2 -y " +
                                        quoted(m_dir.filePath("eof.mp4"))));
        QVERIFY(p.waitForStarted());
        QByteArray output;
        // Waiting for the first progress line makes sure that the input is closed during the
        // conversion and not before it, which convertsWithProgress covers.
        QVERIFY(waitFor([&] {
            output += p.readAllStandardOutput();
            return !progressValues(output).isEmpty();
        }, 5000));
        p.closeWriteChannel();
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitCode(), 0);
        output += p.readAllStandardOutput();
        // An exit code of 0 alone could also come from a clean early stop. A last time close to
        // the full 60 seconds shows that nothing was cut off.
        QVERIFY(progressValues(output).last() > 59.0);
    }

private:
    // Removed with all its files when the test object is destroyed, so the tests need not delete
    // their outputs.
    QTemporaryDir m_dir;
    QString m_short, m_long, m_mov, m_avi, m_noise;
};

// No window system is needed, but the application object is: QProcess and qWait work through its
// event handling.
QTEST_GUILESS_MAIN(TestTrx)
#include "tst_trx.moc"
