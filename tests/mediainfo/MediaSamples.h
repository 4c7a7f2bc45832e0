#pragma once

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSize>
#include <QString>
#include <QStringList>

// Small media files made by the ffmpeg program for the tests: a few seconds
// of test picture and tone in the common containers, and the odd cases.
namespace MediaSamples {

struct Sample {
    const char* name;   // file name inside the sample folder
    const char* args;   // ffmpeg arguments after the inputs; "" for special files
    bool video;
    bool audio;
};

// name, encoder arguments, has video, has audio
inline const QList<Sample>& all()
{
    static const QList<Sample> samples = {
        {"clip.mp4", "-c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac -b:a 96k", true, true},
        {"clip.flv", "-c:v flv -b:v 300k -c:a libmp3lame -ar 44100 -b:a 64k", true, true},
        {"clip.avi", "-c:v mpeg4 -q:v 5 -c:a libmp3lame -b:a 64k", true, true},
        {"clip.mov", "-c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac -b:a 96k", true, true},
        {"tone.mp3", "-vn -c:a libmp3lame -b:a 128k", false, true},
        {"silent.mp4", "-an -c:v libx264 -preset ultrafast -pix_fmt yuv420p", true, false},
        {"pcm.wav", "-vn -c:a pcm_s16le -ac 2 -ar 22050", false, true},
        {"wide.avi", "-an -c:v mpeg4 -vf scale=720:480,setsar=32/27", true, false},
        {"slow.mp4", "-an -c:v libx264 -preset ultrafast -r 12.5", true, false},
        {"nodur.h264", "-an -c:v libx264 -preset ultrafast -f h264", true, false},
        // broadcast video: two fields a frame, either one first
        {"tff.ts", "-an -vf tinterlace=mode=interleave_top,setfield=tff -c:v mpeg2video -flags +ilme+ildct -top 1", true,
         false},
        {"bff.ts", "-an -vf tinterlace=mode=interleave_bottom,setfield=bff -c:v mpeg2video -flags +ilme+ildct -top 0",
         true, false},
        {"random.mp4", "", false, false},
    };
    return samples;
}

inline bool run(const QString& program, const QStringList& args, QByteArray* out = nullptr)
{
    QProcess p;
    p.setProgram(program);
    p.setArguments(args);
    p.start();
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished();
        return false;
    }
    if (out)
        *out = p.readAllStandardOutput();
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Makes one file of seconds' length in dir; returns its path ("" on failure).
inline QString make(const QString& dir, const Sample& s, double seconds = 3.0)
{
    const QString path = QDir(dir).filePath(QString::fromLatin1(s.name));
    if (QFile::exists(path))
        return path;
    if (QString::fromLatin1(s.args).isEmpty()) {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            return QString();
        QByteArray bytes(64 * 1024, 0);
        QRandomGenerator gen(7);
        for (char& c : bytes)
            c = char(gen.bounded(256));
        f.write(bytes);
        return path;
    }
    QStringList args{"-hide_banner", "-loglevel", "error", "-y",
                     "-f", "lavfi", "-i", QStringLiteral("testsrc=size=320x240:rate=25:duration=%1").arg(seconds),
                     "-f", "lavfi", "-i", QStringLiteral("sine=frequency=440:sample_rate=44100:duration=%1").arg(seconds),
                     "-shortest"};
    args += QString::fromLatin1(s.args).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    args << path;
    return run(QStringLiteral("ffmpeg"), args) ? path : QString();
}

inline const Sample* find(const char* name)
{
    for (const Sample& s : all())
        if (qstrcmp(s.name, name) == 0)
            return &s;
    return nullptr;
}

// A phone video: a 640x360 white picture with tone whose display matrix
// turns it by 90 degrees, so it shows 360 wide and 640 high. The rotation
// is set on a stream copy, where ffmpeg writes it into the matrix.
inline QString makeRotated(const QString& dir, double seconds = 1.0)
{
    const QString path = QDir(dir).filePath(QStringLiteral("rotated.mp4"));
    if (QFile::exists(path))
        return path;
    const QString flat = QDir(dir).filePath(QStringLiteral("rotated-flat.mp4"));
    const QString t = QString::number(seconds);
    if (!run(QStringLiteral("ffmpeg"),
             {"-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
              QStringLiteral("color=c=white:size=640x360:rate=25:duration=%1").arg(t), "-f", "lavfi", "-i",
              QStringLiteral("sine=frequency=440:sample_rate=44100:duration=%1").arg(t), "-shortest", "-c:v",
              "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac", flat}))
        return QString();
    const bool ok = run(QStringLiteral("ffmpeg"), {"-hide_banner", "-loglevel", "error", "-y", "-i", flat, "-c", "copy",
                                                   "-metadata:s:v:0", "rotate=90", path});
    QFile::remove(flat);
    return ok ? path : QString();
}

// The picture area inside the black bars of a video made from a plain
// white source, as cropdetect finds it; empty when it finds none.
inline QSize pictureArea(const QString& path)
{
    QProcess p;
    p.start(QStringLiteral("ffmpeg"), {"-hide_banner", "-nostats", "-i", path, "-vf",
                                       "cropdetect=limit=0.2:round=2:reset=0", "-an", "-f", "null", "-"});
    if (!p.waitForFinished(60000))
        return QSize();
    const QString log = QString::fromUtf8(p.readAllStandardError());
    const QRegularExpression crop(QStringLiteral("crop=(\\d+):(\\d+):"));
    QSize last;
    for (auto it = crop.globalMatch(log); it.hasNext();) {
        const auto m = it.next();
        last = QSize(m.captured(1).toInt(), m.captured(2).toInt());
    }
    return last;
}

// ffprobe's own view of a file: {"format": {...}, "streams": [...]}.
inline QJsonObject probe(const QString& path)
{
    QByteArray out;
    if (!run(QStringLiteral("ffprobe"),
             {"-v", "error", "-show_format", "-show_streams", "-of", "json", path}, &out))
        return QJsonObject();
    return QJsonDocument::fromJson(out).object();
}

} // namespace MediaSamples
