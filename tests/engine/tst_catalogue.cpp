// Every shipped profile, through the conversion job's own command line and
// the real engine, gives a file that ffprobe reads back with the profile's
// container, codecs and picture size.

#include "EngineFixtures.h"
#include "ztClip.h"
#include "ztProfile.h"
#include "ztVideoConvertTask.h"

#include <QDir>
#include <QMutex>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <thread>

using namespace EngineFixtures;

namespace {

struct Expected
{
    QString formatName; // one of ffprobe's names for the container
    QString brand;      // major brand of the MP4 family, else empty
};

Expected expectedContainer(const QString& format)
{
    const QString f = format.toLower();
    if (f == "mp4")
        return {"mp4", "isom"};
    if (f == "psp" || f == "pspext")
        return {"mp4", "MSNV"};
    if (f == "ipod")
        return {"mp4", "M4V "};
    if (f == "qt" || f == "mov")
        return {"mov", "qt  "};
    if (f == "3g2")
        return {"3g2", "3g2a"};
    if (f == "wmv" || f == "asf")
        return {"asf", ""};
    if (f == "vob")
        return {"mpeg", ""};
    if (f == "mp2")
        return {"mp3", ""}; // ffprobe reads every MPEG audio layer as mp3
    return {f, ""};
}

QString expectedCodec(const QString& item)
{
    const QString c = item.toLower();
    if (c == "xvid")
        return "mpeg4";
    if (c == "libfaac")
        return "aac";
    return c;
}

QString q(const std::wstring& s) { return QString::fromStdWString(s); }

} // namespace

class TestCatalogue : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_source = m_dir.filePath("source.mp4");
        QVERIFY(makeSample(m_source, 1.0));
        ztVideoConvertTask::SetEngineDir(TestEnv::appDir().toStdWString().c_str());
    }

    void everyProfileConverts()
    {
        const std::wstring folder = (TestEnv::appDir() + "/Profiles").toStdWString();
        ztManager* manager = ztManager::GetInstance();
        QVERIFY(manager->Load(folder.c_str()));
        const std::vector<ztProfileInfo> profiles = manager->m_ProfileList;
        QVERIFY(profiles.size() >= 40);

        QMutex mutex;
        QStringList failures;
        std::atomic<size_t> next{0};
        auto worker = [&] {
            for (size_t i = next++; i < profiles.size(); i = next++) {
                const QString problem = convertAndCheck(folder, profiles[i].GetID());
                if (!problem.isEmpty()) {
                    QMutexLocker lock(&mutex);
                    failures << q(profiles[i].GetID()) + ": " + problem;
                }
            }
        };
        const unsigned count = std::max(2u, std::min(8u, std::thread::hardware_concurrency() / 2));
        std::vector<std::thread> threads;
        for (unsigned t = 0; t < count; ++t)
            threads.emplace_back(worker);
        for (std::thread& t : threads)
            t.join();
        failures.sort();
        QCOMPARE(failures.join('\n'), QString());
    }

private:
    // "" when the profile's output is right, else what is wrong.
    QString convertAndCheck(const std::wstring& folder, const std::wstring& id)
    {
        ztProfile profile;
        profile.SetID(id.c_str());
        if (!profile.Load(folder.c_str()))
            return "does not load";
        const QString outDir = m_dir.filePath(q(id));
        QDir().mkpath(outDir);
        const QString outName = "out." + q(profile.GetExtName());

        ztVideoConvertTask job;
        job.SetProfile(&profile);
        ztClip clip;
        clip.SetPath(m_source.toStdWString().c_str());
        clip.SetWidth(320);
        clip.SetHeight(240);
        clip.SetAspect(4.0 / 3.0);
        job.AddClip(clip);
        job.SetOutputDir(outDir.toStdWString().c_str());
        job.SetOutputFileName(outName.toStdWString().c_str());
        const QStringList args = splitOptions(QString::fromStdWString(job.BuildCommandLine()));
        if (args.size() < 2 || QFileInfo(args.first()).fileName() != "trx")
            return "no engine command line";

        QProcess engine;
        engine.start(args.first(), args.mid(1));
        if (!engine.waitForFinished(120000) || engine.exitCode() != 0)
            return "engine failed: " + args.mid(1).join(' ') + "\n" + engine.readAllStandardError();
        const QString output = outDir + "/" + outName;
        const QJsonObject info = probe(output);
        if (info.isEmpty())
            return "ffprobe cannot read " + output;

        QStringList wrong;
        const Expected container = expectedContainer(q(profile.GetFormat()));
        const QJsonObject format = info.value("format").toObject();
        if (!format.value("format_name").toString().split(',').contains(container.formatName))
            wrong << "container " + format.value("format_name").toString();
        if (!container.brand.isEmpty() &&
            format.value("tags").toObject().value("major_brand").toString() != container.brand)
            wrong << "brand " + format.value("tags").toObject().value("major_brand").toString();

        const QJsonObject video = stream(info, "video");
        const QJsonObject audio = stream(info, "audio");
        if (profile.GetType() == PROFILE_TYPE_AUDIO) {
            if (!video.isEmpty())
                wrong << "video stream in a sound profile";
        } else {
            if (video.value("codec_name").toString() != expectedCodec(q(profile.GetItemValue(L"vcodec"))))
                wrong << "video codec " + video.value("codec_name").toString();
            int w = 0, h = 0;
            profile.GetSize(w, h);
            if (video.value("width").toInt() != w || video.value("height").toInt() != h)
                wrong << QString("size %1x%2").arg(video.value("width").toInt()).arg(video.value("height").toInt());
            const QString tag = video.value("codec_tag_string").toString();
            if (q(profile.GetSName()).trimmed().compare("DivX", Qt::CaseInsensitive) == 0 && tag != "DX50")
                wrong << "tag " + tag;
            if (!profile.GetItemValue(L"vtag").empty() && tag != q(profile.GetItemValue(L"vtag")))
                wrong << "tag " + tag;
        }
        if (audio.value("codec_name").toString() != expectedCodec(q(profile.GetItemValue(L"acodec"))))
            wrong << "audio codec " + audio.value("codec_name").toString();
        const QString rate = q(profile.GetItemValue(L"ar"));
        if (!rate.isEmpty() && audio.value("sample_rate").toString() != rate)
            wrong << "sample rate " + audio.value("sample_rate").toString();
        if (QDir(outDir + "/tq_test").exists())
            wrong << "test folder left behind";
        return wrong.join(", ");
    }

    QTemporaryDir m_dir;
    QString m_source;
};

QTEST_GUILESS_MAIN(TestCatalogue)
#include "tst_catalogue.moc"
