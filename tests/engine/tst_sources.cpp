// Sources shaped like real downloads, through the conversion job's own
// command line and the real engine: a video without sound for the PSP,
// whose muxer wants a sound track, and interlaced broadcast video, which
// must come out without comb lines while progressive video is left alone.

#include "EngineFixtures.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

using namespace EngineFixtures;

namespace {

// How ffmpeg's idet filter judged the frames of a file.
struct FieldCounts
{
    int interlaced = 0; // top or bottom field first
    int progressive = 0;
    int total() const { return interlaced + progressive; }
};

// idet looks for combs line by line, so the picture is brought back to the
// source's line count first: an upscaled comb is still a comb there.
FieldCounts detectFields(const QString& path, int width, int height)
{
    QProcess p;
    p.start(QStringLiteral("ffmpeg"), {"-hide_banner", "-nostats", "-nostdin", "-i", path, "-vf",
                                       QStringLiteral("scale=%1:%2,idet").arg(width).arg(height), "-an", "-f", "null", "-"});
    FieldCounts counts;
    if (!p.waitForFinished(60000))
        return counts;
    const QRegularExpression multi(
        QStringLiteral("Multi frame detection: TFF: *(\\d+) BFF: *(\\d+) Progressive: *(\\d+)"));
    const QRegularExpressionMatch m = multi.match(QString::fromUtf8(p.readAllStandardError()));
    if (m.hasMatch()) {
        counts.interlaced = m.captured(1).toInt() + m.captured(2).toInt();
        counts.progressive = m.captured(3).toInt();
    }
    return counts;
}

QList<QJsonObject> streamsOf(const QJsonObject& info, const QString& type)
{
    QList<QJsonObject> out;
    for (const QJsonValue& s : info.value("streams").toArray())
        if (s.toObject().value("codec_type").toString() == type)
            out << s.toObject();
    return out;
}

double seconds(const QJsonObject& stream)
{
    return stream.value("duration").toString().toDouble();
}

} // namespace

class TestSources : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        ztVideoConvertTask::SetEngineDir(TestEnv::appDir().toStdWString().c_str());
        QVERIFY(makeMedia(m_dir.filePath("silent.mp4"), {"-f", "lavfi", "-i", "testsrc=size=320x240:rate=25",
                                                         "-t", "2", "-c:v", "libx264", "-pix_fmt", "yuv420p"}));
        // PAL broadcast video: 50 pictures a second woven into 25 frames of
        // two fields each, moving fast enough that the fields differ.
        const QString moving = "testsrc2=size=720x576:rate=50,scroll=horizontal=0.01";
        const QStringList mpeg2 = {"-c:v", "mpeg2video", "-b:v", "8M", "-aspect", "4:3", "-an", "-f", "mpegts"};
        QVERIFY(makeMedia(m_dir.filePath("tff.ts"), QStringList{"-f", "lavfi", "-i", moving, "-t", "2", "-vf",
                                                                 "tinterlace=mode=interleave_top,setfield=tff",
                                                                 "-flags", "+ilme+ildct", "-top", "1"} + mpeg2));
        QVERIFY(makeMedia(m_dir.filePath("bff.ts"), QStringList{"-f", "lavfi", "-i", moving, "-t", "2", "-vf",
                                                                 "tinterlace=mode=interleave_bottom,setfield=bff",
                                                                 "-flags", "+ilme+ildct", "-top", "0"} + mpeg2));
        // the same fields coded as H.264, as television recordings are
        QVERIFY(makeMedia(m_dir.filePath("h264i.ts"), {"-i", m_dir.filePath("tff.ts"), "-c:v", "libx264", "-flags",
                                                       "+ildct+ilme", "-x264opts", "tff=1", "-f", "mpegts"}));
        QVERIFY(makeMedia(m_dir.filePath("progressive.ts"),
                          QStringList{"-f", "lavfi", "-i", moving, "-t", "2", "-r", "25"} + mpeg2));
    }

    // The PSP plays nothing without a sound track, so a silent source gets
    // a silent one of the profile's rate and channels.
    void pspGivesASilentSourceSound_data()
    {
        QTest::addColumn<QString>("profile");
        for (const char* id : {"psp_mpeg4", "psph264", "psph264_mini", "psph264_tv", "psph264ext"})
            QTest::newRow(id) << QString(id);
    }
    void pspGivesASilentSourceSound()
    {
        QFETCH(QString, profile);
        const JobSource source{m_dir.filePath("silent.mp4"), 320, 240, 4.0 / 3.0, false};
        const JobRun run = convertWithProfile(profile, source, m_dir.filePath("psp-" + profile));
        QVERIFY2(run.problem.isEmpty(), qPrintable(run.problem));
        const QJsonObject info = probe(run.output);
        QCOMPARE(info.value("format").toObject().value("tags").toObject().value("major_brand").toString(),
                 QString("MSNV"));
        const QList<QJsonObject> video = streamsOf(info, "video");
        const QList<QJsonObject> audio = streamsOf(info, "audio");
        QCOMPARE(video.size(), 1);
        QCOMPARE(audio.size(), 1);
        QCOMPARE(audio.first().value("codec_name").toString(), QString("aac"));
        QCOMPARE(audio.first().value("sample_rate").toString(), QString("48000"));
        QCOMPARE(audio.first().value("channels").toInt(), 2);
        // the sound lasts as long as the picture, not forever
        QVERIFY2(qAbs(seconds(audio.first()) - seconds(video.first())) < 0.2,
                 qPrintable(QString("%1 / %2").arg(seconds(audio.first())).arg(seconds(video.first()))));
    }

    // Interlaced sources are deinterlaced before they are scaled; a
    // progressive one is never touched, and the engine says which it did.
    void interlacedSourcesComeOutProgressive_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<bool>("interlaced");
        QTest::newRow("576i top field first") << "tff.ts" << true;
        QTest::newRow("576i bottom field first") << "bff.ts" << true;
        QTest::newRow("576i H.264") << "h264i.ts" << true;
        QTest::newRow("576p") << "progressive.ts" << false;
    }
    void interlacedSourcesComeOutProgressive()
    {
        QFETCH(QString, source);
        QFETCH(bool, interlaced);
        const QString path = m_dir.filePath(source);
        // the sources are what they claim
        const FieldCounts in = detectFields(path, 720, 576);
        QVERIFY(in.total() > 0);
        QCOMPARE(in.interlaced > in.progressive, interlaced);

        const JobRun run = convertWithProfile("iPad_h264", {path, 720, 576, 4.0 / 3.0, false},
                                              m_dir.filePath("ipad-" + source));
        QVERIFY2(run.problem.isEmpty(), qPrintable(run.problem));
        const QJsonObject video = stream(probe(run.output), "video");
        QCOMPARE(video.value("width").toInt(), 1024);
        QCOMPARE(video.value("height").toInt(), 768);
        const FieldCounts out = detectFields(run.output, 720, 576);
        QVERIFY(out.total() > 0);
        QVERIFY2(out.interlaced * 10 <= out.total(),
                 qPrintable(QString("%1 of %2 frames combed").arg(out.interlaced).arg(out.total())));
        QCOMPARE(run.messages.contains("deinterlac"), interlaced);
    }

private:
    QTemporaryDir m_dir;
};

QTEST_GUILESS_MAIN(TestSources)
#include "tst_sources.moc"
