#pragma once

// Media files made with ffmpeg, read back with ffprobe, and engine runs
// from command-line texts, for the engine suites.

#include "TestEnv.h"
#include "ztString.h"

#include <QByteArray>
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

} // namespace EngineFixtures
