// Every shipped profile, through the conversion job's own command line and
// the real engine, turns a 4:3 and a 16:9 source into what its device
// accepts: ffprobe reads back container, codecs, H.264 profile and level,
// frame size, frame rate and sound, and cropdetect finds the picture inside
// its bars.

#include "EngineFixtures.h"
#include "MediaSamples.h"

#include <QDir>
#include <QMutex>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <cmath>
#include <thread>

using namespace EngineFixtures;

namespace {

// What one profile promises. An empty text or 0 is not checked.
struct Expected
{
    // The id is loaded as the profile's name and also forms part of the output folder's name, so
    // it has to match the shipped id exactly.
    const char* id;
    const char* container; // one of ffprobe's format names
    const char* brand;     // major brand of the MP4 family
    const char* vcodec;    // "" for sound only
    const char* videoProfile; // as ffprobe names it
    // ffprobe gives the level as a whole number, so 31 stands for level 3.1. Where a limit is set,
    // a level of 0 or a missing one fails too.
    int maxLevel;          // H.264 level times 10
    int width, height;
    const char* frameRate;
    // An upper limit only. The measured rate is cut to whole kb/s first, so 768999 bits a second
    // still counts as 768.
    int maxVideoKbps;
    const char* acodec;
    int sampleRate;
    int channels;
};

// Apple: iPod Baseline 1.3 (768 kb/s), iPod 640 / iPhone Baseline 3.0
// (1.5 and 2.5 Mb/s), iPhone 4 / iPad / Apple TV Main 3.1; their MPEG-4
// video is Simple Profile, at most 640x480 at 30 frames. PSP: Main 3.0.
// PS3: High 4.1.
const char* const Ntsc = "30000/1001";
const char* const Simple = "Simple Profile";
// One row for each shipped profile id, in any order; tableCoversTheCatalogue fails on a missing,
// surplus or doubled row. The fields are filled by position, so a new field in Expected shifts the
// values of each row unless it goes last. The brands "qt  " and "M4V " keep their trailing spaces
// because a brand is four characters long and is compared exactly.
const Expected Catalogue[] = {
    {"3gpp2", "3g2", "3g2a", "h263", "", 0, 176, 144, "15/1", 0, "aac", 22050, 1},
    {"AppleTV_h264", "mp4", "isom", "h264", "Main", 31, 1280, 720, Ntsc, 5000, "aac", 48000, 2},
    {"BlackBerry_mp4", "mp4", "isom", "mpeg4", "", 0, 480, 360, "24/1", 0, "aac", 44100, 2},
    {"Xbox_wmv", "asf", "", "wmv2", "", 0, 1280, 720, Ntsc, 0, "wmav2", 44100, 2},
    {"divx", "avi", "", "mpeg4", "", 0, 640, 480, Ntsc, 0, "mp3", 44100, 2},
    {"iPad_h264", "mp4", "isom", "h264", "Main", 31, 1024, 768, Ntsc, 14000, "aac", 44100, 2},
    {"iPad_h264_hd", "mp4", "isom", "h264", "Main", 31, 1280, 720, Ntsc, 14000, "aac", 44100, 2},
    {"iPad_mpeg4", "mp4", "isom", "mpeg4", Simple, 0, 640, 480, Ntsc, 0, "aac", 44100, 2},
    {"iPhone_h264", "mp4", "isom", "h264", "Baseline", 30, 480, 320, Ntsc, 2500, "aac", 44100, 2},
    {"iPhone_h264_tv", "mp4", "isom", "h264", "Baseline", 30, 640, 480, Ntsc, 2500, "aac", 44100, 2},
    {"iPhone_mpeg4", "mp4", "isom", "mpeg4", Simple, 0, 480, 320, Ntsc, 0, "aac", 44100, 2},
    {"iPhone_mpeg4_tv", "mp4", "isom", "mpeg4", Simple, 0, 640, 480, Ntsc, 0, "aac", 44100, 2},
    {"iphone4_h264", "mp4", "isom", "h264", "Main", 31, 960, 640, Ntsc, 14000, "aac", 44100, 2},
    {"iphone4_mpeg4", "mp4", "isom", "mpeg4", Simple, 0, 640, 480, Ntsc, 0, "aac", 44100, 2},
    {"ipod", "mp4", "isom", "h264", "Baseline", 13, 320, 240, Ntsc, 768, "aac", 44100, 2},
    {"ipod_h264_640", "mp4", "M4V ", "h264", "Baseline", 30, 640, 480, Ntsc, 1500, "aac", 44100, 2},
    {"ipod_mpeg4", "mp4", "isom", "mpeg4", Simple, 0, 320, 240, Ntsc, 0, "aac", 44100, 2},
    {"mov", "mov", "qt  ", "h264", "", 0, 640, 480, Ntsc, 0, "aac", 44100, 2},
    {"mp2", "mp3", "", "", "", 0, 0, 0, "", 0, "mp2", 44100, 2},
    {"mp3", "mp3", "", "", "", 0, 0, 0, "", 0, "mp3", 44100, 2},
    {"mp4", "mp4", "isom", "h264", "", 0, 640, 480, Ntsc, 0, "aac", 44100, 2},
    {"mp4_mpeg4", "mp4", "isom", "mpeg4", "", 0, 640, 480, Ntsc, 0, "aac", 44100, 2},
    {"mpeg2", "mpeg", "", "mpeg2video", "", 0, 720, 480, Ntsc, 0, "mp2", 48000, 2},
    {"ps3divx", "avi", "", "mpeg4", "", 0, 720, 480, Ntsc, 0, "mp3", 48000, 2},
    {"ps3divx_hd", "avi", "", "mpeg4", "", 0, 1280, 720, Ntsc, 0, "mp3", 48000, 2},
    {"ps3h264", "mp4", "isom", "h264", "High", 41, 720, 480, Ntsc, 25000, "aac", 48000, 2},
    {"ps3h264_hd", "mp4", "isom", "h264", "High", 41, 1280, 720, Ntsc, 25000, "aac", 48000, 2},
    {"ps3mpeg2", "mpeg", "", "mpeg2video", "", 0, 720, 480, Ntsc, 0, "mp2", 48000, 2},
    {"ps3mpeg2_hd", "mpeg", "", "mpeg2video", "", 0, 1280, 720, Ntsc, 0, "mp2", 48000, 2},
    {"ps3mpeg2_hd_ts", "mpegts", "", "mpeg2video", "", 0, 1280, 720, Ntsc, 0, "mp2", 48000, 2},
    {"ps3wmv", "asf", "", "wmv2", "", 0, 720, 480, Ntsc, 0, "wmav2", 44100, 2},
    {"ps3wmv_hd", "asf", "", "wmv2", "", 0, 1280, 720, Ntsc, 0, "wmav2", 44100, 2},
    {"ps3xvid", "avi", "", "mpeg4", "", 0, 720, 480, Ntsc, 0, "mp3", 48000, 2},
    {"ps3xvid_hd", "avi", "", "mpeg4", "", 0, 1280, 720, Ntsc, 0, "mp3", 48000, 2},
    {"psp_mpeg4", "mp4", "MSNV", "mpeg4", "", 0, 320, 240, Ntsc, 0, "aac", 48000, 2},
    {"psph264", "mp4", "MSNV", "h264", "Main", 30, 480, 272, Ntsc, 10000, "aac", 48000, 2},
    {"psph264_mini", "mp4", "MSNV", "h264", "Main", 30, 320, 240, Ntsc, 10000, "aac", 48000, 2},
    {"psph264_tv", "mp4", "MSNV", "h264", "Main", 30, 720, 480, Ntsc, 10000, "aac", 48000, 2},
    {"psph264ext", "mp4", "MSNV", "h264", "Main", 30, 480, 272, Ntsc, 10000, "aac", 48000, 2},
    {"wav", "wav", "", "", "", 0, 0, 0, "", 0, "pcm_s16le", 44100, 2},
    {"wmv", "asf", "", "wmv2", "", 0, 640, 480, Ntsc, 0, "wmav2", 44100, 2},
    {"xvid", "avi", "", "mpeg4", "", 0, 640, 480, Ntsc, 0, "mp3", 44100, 2},
    {"zune_wmv", "asf", "", "wmv2", "", 0, 320, 240, Ntsc, 0, "wmav2", 44100, 2},
};

struct Source
{
    const char* name;
    int width, height;
};
// The two shapes make bars fall on different sides: in a 640x480 frame the first fills it and the
// second leaves bars above and below, while in 1280x720 the first leaves bars left and right. The
// names become file names and folder endings.
const Source Sources[] = {{"4x3", 320, 240}, {"16x9", 320, 180}};

QString q(const std::wstring& s) { return QString::fromStdWString(s); }

// A constrained Baseline is Baseline.
bool sameVideoProfile(const QString& seen, const QString& wanted)
{
    // ffprobe reports the two under different names. The constrained form uses a subset of
    // Baseline's tools, so a Baseline player can decode it. The reverse case and other profiles
    // need an exact match.
    return seen == wanted || (wanted == "Baseline" && seen == "Constrained Baseline");
}

} // namespace

// The first two tests compare the table with the shipped profiles without converting anything; the
// last one converts each row from both sources. The sources are made once and then only read,
// which lets the conversions run side by side.
class TestCatalogue : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        for (const Source& s : Sources) {
            // white picture: cropdetect tells the bars from it exactly
            const QString path = m_dir.filePath(QString("%1.mp4").arg(s.name));
            // One second is enough for the checks and keeps the many conversions short. The sound
            // track is needed because the jobs are told that the source has sound.
            QVERIFY(makeMedia(path, {"-f", "lavfi", "-i", QString("color=c=white:size=%1x%2:rate=25").arg(s.width).arg(s.height),
                                     "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100", "-t", "1",
                                     "-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac"}));
        }
        ztVideoConvertTask::SetEngineDir(TestEnv::appDir().toStdWString().c_str());
    }

    void tableCoversTheCatalogue()
    {
        ztManager* manager = ztManager::GetInstance();
        // The manager is one shared instance, so each test that lists the profiles passes a null
        // filter and loads again instead of relying on what an earlier test left in it.
        manager->SetIDFilter(nullptr);
        QVERIFY(manager->Load(profilesFolder().c_str()));
        QStringList shipped, listed;
        for (const ztProfileInfo& info : manager->m_ProfileList)
            shipped << q(info.GetID());
        for (const Expected& e : Catalogue)
            listed << e.id;
        shipped.sort();
        listed.sort();
        // Both lists are sorted, so only their contents count. A doubled id also shows up, because
        // the lists then differ in length or at some position.
        QCOMPARE(shipped, listed);
    }

    // A size in a profile's shown name is the size it makes.
    void namesShowTheSize()
    {
        ztManager* manager = ztManager::GetInstance();
        manager->SetIDFilter(nullptr);
        QVERIFY(manager->Load(profilesFolder().c_str()));
        // The size must stand in round brackets at the very end of the name: a name ending in
        // "(640x480)" gives 640 and 480, while one with text after the bracket does not match.
        const QRegularExpression size(QStringLiteral("\\((\\d+)x(\\d+)\\)$"));
        for (const Expected& e : Catalogue) {
            const auto info = std::find_if(manager->m_ProfileList.begin(), manager->m_ProfileList.end(),
                                           [&](const ztProfileInfo& i) { return q(i.GetID()) == e.id; });
            // This has to come before info is used, since the end iterator must not be
            // dereferenced. The row's id is the failure message.
            QVERIFY2(info != manager->m_ProfileList.end(), e.id);
            const QString name = q(info->GetName());
            const QRegularExpressionMatch m = size.match(name);
            // A row without a video codec is a sound profile, and its name must not show a size at
            // all.
            if (!*e.vcodec) {
                QVERIFY2(!m.hasMatch(), qPrintable(name));
                continue;
            }
            QVERIFY2(m.hasMatch(), qPrintable(name));
            QCOMPARE(QSize(m.captured(1).toInt(), m.captured(2).toInt()), QSize(e.width, e.height));
        }
    }

    void everyProfileGivesWhatItsDeviceTakes()
    {
        // Each profile is paired with each source. The pointers stay valid because both tables are
        // constants that live as long as the program.
        std::vector<std::pair<const Expected*, const Source*>> runs;
        for (const Expected& e : Catalogue)
            for (const Source& s : Sources)
                runs.emplace_back(&e, &s);

        QMutex mutex;
        QStringList failures;
        // The shared position in runs. The increment is atomic and hands back the old value, so no
        // two workers get the same pair, and a worker that finishes early simply takes the next
        // one. The list itself is not changed while they run.
        std::atomic<size_t> next{0};
        auto worker = [&] {
            for (size_t i = next++; i < runs.size(); i = next++) {
                // The worker collects text instead of using QVERIFY, which on failure would only
                // return from this lambda and leave the test function running.
                const QString problem = convertAndCheck(*runs[i].first, *runs[i].second);
                if (!problem.isEmpty()) {
                    // The lock covers only the append; the conversion before it runs unlocked, or
                    // the workers would wait for each other.
                    QMutexLocker lock(&mutex);
                    failures << QString("%1 (%2): %3").arg(runs[i].first->id, runs[i].second->name, problem);
                }
            }
        };
        // Half the processor's threads, but at least 2 and at most 8, since the encoders use
        // threads of their own. With 12 this gives 6, with 32 it gives 8. An unknown count is
        // reported as 0 and gives 2.
        const unsigned count = std::max(2u, std::min(8u, std::thread::hardware_concurrency() / 2));
        std::vector<std::thread> threads;
        for (unsigned t = 0; t < count; ++t)
            threads.emplace_back(worker);
        // Joining comes before failures is read, which is why the lines below need no lock. A
        // std::thread that is destroyed while still joinable would end the program.
        for (std::thread& t : threads)
            t.join();
        // The order in which workers finish changes from run to run; sorting keeps the report the
        // same.
        failures.sort();
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join('\n')));
    }

private:
    // "" when the output keeps every promise of the row, else what is wrong.
    QString convertAndCheck(const Expected& e, const Source& s)
    {
        // A folder for each pair, such as "mp4-16x9". The output file is called "out" plus the
        // extension in each run, so runs sharing a folder would overwrite each other, and the
        // check for a leftover folder could see another run's.
        const QString outDir = m_dir.filePath(QString("%1-%2").arg(e.id, s.name));
        // Without the cast to double the division would be done in whole numbers, and 320 / 240
        // would give 1 instead of 1.333.
        const JobSource source{m_dir.filePath(QString("%1.mp4").arg(s.name)), s.width, s.height,
                               double(s.width) / s.height, true};
        const JobRun run = convertWithProfile(e.id, source, outDir);
        if (!run.problem.isEmpty())
            return run.problem;
        const QString& output = run.output;
        const QJsonObject info = probe(output);
        if (info.isEmpty())
            return "ffprobe cannot read " + output;

        QStringList wrong;
        // Mismatches are collected rather than returned at once, so one run reports everything
        // that is wrong with a profile.
        auto check = [&](const QString& what, const QVariant& seen, const QVariant& wanted) {
            if (seen != wanted)
                wrong << QString("%1 %2 (wanted %3)").arg(what, seen.toString(), wanted.toString());
        };
        const QJsonObject format = info.value("format").toObject();
        // ffprobe names a family of formats in one text, such as "mov,mp4,m4a,3gp,3g2,mj2".
        // Splitting it compares whole names, so "mpeg" does not match "mpegts". Rows for mp4, mov
        // and 3g2 all match this one list; only the brand below tells them apart.
        if (!format.value("format_name").toString().split(',').contains(e.container))
            wrong << "container " + format.value("format_name").toString();
        if (*e.brand)
            check("brand", format.value("tags").toObject().value("major_brand").toString(), QString(e.brand));

        const QJsonObject video = stream(info, "video");
        if (!*e.vcodec) {
            if (!video.isEmpty())
                wrong << "video stream in a sound profile";
        } else {
            check("video codec", video.value("codec_name").toString(), QString(e.vcodec));
            if (*e.videoProfile && !sameVideoProfile(video.value("profile").toString(), e.videoProfile))
                wrong << QString("video profile %1 (wanted %2)").arg(video.value("profile").toString(), e.videoProfile);
            if (e.maxLevel && (video.value("level").toInt() <= 0 || video.value("level").toInt() > e.maxLevel))
                wrong << QString("H.264 level %1 (at most %2)").arg(video.value("level").toInt()).arg(e.maxLevel);
            check("size", QSize(video.value("width").toInt(), video.value("height").toInt()), QSize(e.width, e.height));
            // The rate is compared as the fraction ffprobe prints, so "30000/1001" must match
            // exactly and a rounded 29.97 written as another fraction fails.
            check("frame rate", video.value("r_frame_rate").toString(), QString(e.frameRate));
            const int kbps = video.value("bit_rate").toString().toInt() / 1000;
            if (e.maxVideoKbps && kbps > e.maxVideoKbps)
                wrong << QString("video %1 kb/s (at most %2)").arg(kbps).arg(e.maxVideoKbps);
            // the source's picture, fitted inside the frame with bars
            const double aspect = double(s.width) / s.height;
            // The wider shape decides which side is filled. A 16:9 source in 640x480 has 1.778 >
            // 1.333, so the width stays and the height is 640 / 1.778 = 360. A 4:3 source in
            // 480x272 keeps the height, and the width is 272 * 1.333 = 362.67, rounded to 363.
            const QSize fitted = aspect > double(e.width) / e.height
                ? QSize(e.width, int(std::lround(e.width / aspect)))
                : QSize(int(std::lround(e.height * aspect)), e.height);
            const QSize area = MediaSamples::pictureArea(output);
            // Each side may be off by up to 6 pixels, so an expected width of 363 accepts 357 to
            // 369.
            if (std::abs(area.width() - fitted.width()) > 6 || std::abs(area.height() - fitted.height()) > 6)
                wrong << QString("picture %1x%2 (wanted about %3x%4)")
                             .arg(area.width()).arg(area.height()).arg(fitted.width()).arg(fitted.height());
        }
        const QJsonObject audio = stream(info, "audio");
        check("audio codec", audio.value("codec_name").toString(), QString(e.acodec));
        // ffprobe writes the sample rate as a text and the channel count as a number, hence the
        // two ways of reading them.
        check("sample rate", audio.value("sample_rate").toString().toInt(), e.sampleRate);
        check("channels", audio.value("channels").toInt(), e.channels);
        if (QDir(outDir + "/tq_test").exists())
            wrong << "test folder left behind";
        // With nothing collected the join gives "", which the caller takes as success.
        return wrong.join(", ");
    }

    // Holds the sources and all outputs, and removes them when the test object is destroyed.
    QTemporaryDir m_dir;
};

QTEST_GUILESS_MAIN(TestCatalogue)
#include "tst_catalogue.moc"
