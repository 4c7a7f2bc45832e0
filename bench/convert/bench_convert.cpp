// Conversion overhead: the same 60 s 640x480 source converted with three
// profiles through the whole road (conversion task, job, engine) and with
// the plain ffmpeg command that the engine runs for it, in the same run.
//
// The engine's ffmpeg command is learnt from a first run through a small
// recording wrapper; the timed runs use ffmpeg itself. Prints, per profile,
// the median wall time of both ways, their ratio and the fixed cost (the
// difference in ms). Targets: ipod at most 1.05 times ffmpeg, mp3 at most
// 150 ms of fixed cost.

#include "Ox.h"
#include "OxPref.h"
#include "XConvertTask.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>
#include <algorithm>
#include <cstdio>

namespace {

const int SourceSeconds = 60;
const int Rounds = 3;

bool runProcess(const QString& program, const QStringList& args, int timeoutMs = 600000)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.setStandardOutputFile(QProcess::nullDevice());
    p.start(program, args);
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
        return false;
    }
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Converts source with the profile through a conversion task; returns the
// wall time in ms, or -1 when the conversion did not finish.
qint64 convertThroughTask(const QString& source, const QString& profileId, const QString& saveDir,
                          QString* output)
{
    XConvertTask task;
    task.setUrl(QStringLiteral("file://") + source);
    task.setProfileId(profileId);
    task.setSavePath(saveDir);
    task.setTitle(profileId);
    QElapsedTimer t;
    t.start();
    if (task.start() != 0)
        return -1;
    while (task.status() != XTask::STATUS_STOPPED) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    const qint64 ms = t.elapsed();
    if (output)
        *output = task.fileName();
    return task.result() == 1 ? ms : -1;
}

QStringList readRecordedArgs(const QString& file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QStringList args;
    for (const QByteArray& a : f.readAll().split('\0'))
        if (!a.isEmpty())
            args << QString::fromUtf8(a);
    return args;
}

qint64 median(QList<qint64> v)
{
    std::sort(v.begin(), v.end());
    return v.isEmpty() ? -1 : v.at(v.size() / 2);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QTextStream out(stdout);
    const QString appDir = Ox::programDir();
    if (!QFileInfo(appDir + QStringLiteral("/trx")).isExecutable()) {
        out << "bench_convert: no engine in " << appDir << " (set CLIPFETCH_APP_DIR)\n";
        return 1;
    }
    const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    if (ffmpeg.isEmpty()) {
        out << "bench_convert: ffmpeg not found\n";
        return 1;
    }
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("source.mp4"));
    out << "making a " << SourceSeconds << " s source...\n";
    out.flush();
    if (!runProcess(ffmpeg, {"-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                             QStringLiteral("testsrc=size=640x480:rate=25:duration=%1").arg(SourceSeconds), "-f",
                             "lavfi", "-i", QStringLiteral("sine=frequency=440:duration=%1").arg(SourceSeconds),
                             "-shortest", "-c:v", "libx264", "-preset", "veryfast", "-c:a", "aac", source})) {
        out << "bench_convert: cannot make the source\n";
        return 1;
    }

    // The wrapper records the engine's ffmpeg arguments, then runs ffmpeg.
    const QString record = dir.filePath(QStringLiteral("args"));
    const QString wrapper = dir.filePath(QStringLiteral("ffmpeg-recorder"));
    {
        QFile w(wrapper);
        w.open(QIODevice::WriteOnly);
        w.write("#!/bin/sh\nprintf '%s\\0' \"$@\" > \"$BENCH_RECORD.$$\"\nexec \"$BENCH_FFMPEG\" \"$@\"\n");
        w.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    const QStringList profiles{"ipod", "psph264", "mp3"};
    out << QStringLiteral("%1 %2 %3 %4 %5\n")
               .arg(QStringLiteral("profile"), -10)
               .arg(QStringLiteral("task ms"), 10)
               .arg(QStringLiteral("ffmpeg ms"), 10)
               .arg(QStringLiteral("ratio"), 8)
               .arg(QStringLiteral("fixed ms"), 9);
    int status = 0;
    for (const QString& id : profiles) {
        const QString saveDir = dir.filePath(id);
        // learn the engine's ffmpeg command (untimed)
        qputenv("BENCH_RECORD", QFile::encodeName(record));
        qputenv("BENCH_FFMPEG", QFile::encodeName(ffmpeg));
        qputenv("CLIPFETCH_FFMPEG", QFile::encodeName(wrapper));
        QString produced;
        const bool learnt = convertThroughTask(source, id, saveDir + QStringLiteral("-learn"), &produced) >= 0;
        qunsetenv("CLIPFETCH_FFMPEG");
        // the conversion's own command: not a test run, not the thumbnail
        QStringList args;
        for (const QFileInfo& f : QDir(dir.path()).entryInfoList({QStringLiteral("args.*")}, QDir::Files)) {
            const QStringList run = readRecordedArgs(f.filePath());
            QFile::remove(f.filePath());
            const QString target = run.isEmpty() ? QString() : QString(run.last()).remove(QRegularExpression("^file:"));
            if (target.startsWith(saveDir + QStringLiteral("-learn/")) && !target.contains(QStringLiteral("/tq_test/"))
                && !target.endsWith(QStringLiteral(".THM")))
                args = run;
        }
        if (!learnt || args.isEmpty()) {
            out << id << ": conversion failed\n";
            status = 1;
            continue;
        }
        // the same command, writing elsewhere
        const QString engineOutput = args.last();
        args.last() = QStringLiteral("file:") + dir.filePath(QStringLiteral("plain-") + QFileInfo(engineOutput).fileName());

        QList<qint64> taskMs, plainMs;
        for (int round = 0; round < Rounds; ++round) {
            QDir(saveDir).removeRecursively();
            taskMs << convertThroughTask(source, id, saveDir, nullptr);
            QFile::remove(QString(args.last()).mid(5));
            QElapsedTimer t;
            t.start();
            plainMs << (runProcess(ffmpeg, args) ? t.elapsed() : -1);
        }
        const qint64 task = median(taskMs);
        const qint64 plain = median(plainMs);
        const double ratio = plain > 0 ? double(task) / double(plain) : 0.0;
        out << QStringLiteral("%1 %2 %3 %4 %5\n")
                   .arg(id, -10)
                   .arg(task, 10)
                   .arg(plain, 10)
                   .arg(ratio, 8, 'f', 3)
                   .arg(task - plain, 9);
        out.flush();
        if (task < 0 || plain < 0)
            status = 1;
    }
    return status;
}
