#pragma once

// Media files made with ffmpeg, read back with ffprobe, and engine runs
// from command-line texts, for the engine suites.

#include "TestEnv.h"
#include "ztClip.h"
#include "ztProfile.h"
#include "ztString.h"
#include "ztVideoConvertTask.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStringList>
#include <QtTest>

namespace EngineFixtures {

inline QString trxPath()
{
    return TestEnv::appDir() + QStringLiteral("/trx");
}

// Runs ffmpeg to make a test file; lavfi sources give picture and tone.
inline bool makeMedia(const QString& path, const QStringList& args)
{
    QProcess p;
    p.start(QStringLiteral("ffmpeg"), QStringList{"-hide_banner", "-loglevel", "error", "-y"} + args + QStringList{path});
    return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0 &&
           QFile::exists(path);
}

// A clip of test picture and tone.
inline bool makeSample(const QString& path, double seconds, const QString& size = QStringLiteral("320x240"),
                       int rate = 25, const QStringList& codecs = {"-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac"})
{
    const QString t = QString::number(seconds, 'f', 2);
    return makeMedia(path, QStringList{"-f", "lavfi", "-i", QStringLiteral("testsrc=size=%1:rate=%2").arg(size).arg(rate),
                                       "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100", "-t", t} +
                               codecs);
}

// ffprobe's view of a file: {"streams": [...], "format": {...}}; empty
// when ffprobe cannot read it.
inline QJsonObject probe(const QString& path)
{
    QProcess p;
    p.start(QStringLiteral("ffprobe"), {"-v", "error", "-print_format", "json", "-show_streams", "-show_format", path});
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return QJsonObject();
    return QJsonDocument::fromJson(p.readAllStandardOutput()).object();
}

inline QJsonObject stream(const QJsonObject& info, const QString& type)
{
    for (const QJsonValue& s : info.value("streams").toArray())
        if (s.toObject().value("codec_type").toString() == type)
            return s.toObject();
    return QJsonObject();
}

// The engine's arguments from a command line written as the job writes
// it, split as the runner splits it.
inline QStringList splitOptions(const QString& options)
{
    QStringList out;
    for (const std::wstring& a : ztSplitCommandLine(options.toStdWString()))
        out << QString::fromStdWString(a);
    return out;
}

inline QString quoted(const QString& path)
{
    return QString::fromStdWString(ztQuoteArg(path.toStdWString()));
}

// The seconds of every "|Time>>> " line in the output.
inline QList<double> progressValues(const QByteArray& output)
{
    QList<double> values;
    for (const QByteArray& line : output.split('\n'))
        if (line.startsWith("|Time>>> "))
            values << line.mid(9).trimmed().toDouble();
    return values;
}

inline std::wstring profilesFolder()
{
    return (TestEnv::appDir() + QStringLiteral("/Profiles")).toStdWString();
}

// A source as the conversion task hands it to the job.
struct JobSource
{
    QString path;
    int width, height;
    double aspect;
    bool sound;
};

// What one conversion through the job and the real engine left.
struct JobRun
{
    QString problem;     // "" when the engine made its output
    QString output;      // the output's path
    QByteArray messages; // what the engine wrote on its standard error
};

// Converts the source with the profile through the job's own command line
// and the real engine into outDir (the suite sets the engine folder once,
// before its threads start). A source without sound gets the profile item
// that the conversion task sets for it.
inline JobRun convertWithProfile(const QString& profileId, const JobSource& source, const QString& outDir)
{
    JobRun run;
    ztProfile profile;
    profile.SetID(profileId.toStdWString().c_str());
    if (!profile.Load(profilesFolder().c_str())) {
        run.problem = QStringLiteral("does not load");
        return run;
    }
    if (!source.sound)
        profile.SetItemValue(L"an", L"true");
    QDir().mkpath(outDir);
    const QString outName = "out." + QString::fromStdWString(profile.GetExtName());
    run.output = outDir + "/" + outName;

    ztVideoConvertTask job;
    job.SetProfile(&profile);
    ztClip clip;
    clip.SetPath(source.path.toStdWString().c_str());
    clip.SetWidth(source.width);
    clip.SetHeight(source.height);
    clip.SetAspect(source.aspect);
    job.AddClip(clip);
    job.SetOutputDir(outDir.toStdWString().c_str());
    job.SetOutputFileName(outName.toStdWString().c_str());
    const QStringList args = splitOptions(QString::fromStdWString(job.BuildCommandLine()));
    if (args.size() < 2 || QFileInfo(args.first()).fileName() != "trx") {
        run.problem = QStringLiteral("no engine command line");
        return run;
    }
    QProcess engine;
    engine.start(args.first(), args.mid(1));
    const bool ended = engine.waitForFinished(120000);
    run.messages = engine.readAllStandardError();
    if (!ended || engine.exitCode() != 0)
        run.problem = "engine failed: " + args.mid(1).join(' ') + "\n" + QString::fromUtf8(run.messages);
    return run;
}

} // namespace EngineFixtures
