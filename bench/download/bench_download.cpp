// Download throughput and speed-limit accuracy.
//
// A loopback HTTP server runs in a child process (this program started
// with --serve), so the CPU counted for this process is the download's
// own. In the same run:
//  1. one large download through XDownloadTask against curl fetching the
//     same address: wall time, MB/s and CPU seconds of each, best of three;
//  2. the speed share at 50, 500 and 5000 KB/s with one and three
//     downloads over 10 s: the bytes on disk against the limit.

#include "OxPref.h"
#include "TestHttpServer.h"
#include "XDownloadTask.h"
#include "XPref_General.h"
#include "XPref_Task.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <sys/resource.h>

#include <cstdio>
#include <memory>

namespace {

const int BigMB = 256;
const int StreamMB = 64;
// CLIPFETCH_BENCH_SECONDS shortens the limit runs (a quick look).
int limitSeconds()
{
    bool ok = false;
    const int s = qEnvironmentVariableIntValue("CLIPFETCH_BENCH_SECONDS", &ok);
    return ok && s > 0 ? s : 10;
}
const int Rounds = 5;

QByteArray pattern(qint64 size)
{
    QByteArray data(int(size), '\0');
    quint32 x = 88172645u;
    for (qint64 i = 0; i < size; i += 4) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        memcpy(data.data() + i, &x, size_t(qMin<qint64>(4, size - i)));
    }
    return data;
}

double cpuSeconds(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec
        + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

int serve()
{
    TestHttpServer server;
    server.routeData(QStringLiteral("/big.mp4"), pattern(qint64(BigMB) << 20), "video/mp4");
    server.routeData(QStringLiteral("/stream.mp4"), pattern(qint64(StreamMB) << 20), "video/mp4");
    if (!server.start())
        return 1;
    std::printf("%d\n", server.port());
    std::fflush(stdout);
    // Ends when the parent closes our input.
    char buffer[16];
    while (std::fread(buffer, 1, sizeof buffer, stdin) > 0) {
    }
    return 0;
}

// Waits in a real event loop (so replies let go of are deleted too).
void spin(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

struct Run
{
    double seconds = 0;
    double cpu = 0;
    qint64 bytes = 0;
};

XDownloadTask* newTask(const QString& folder, const QString& title)
{
    auto* task = new XDownloadTask;
    task->setTitle(title);
    task->setTempSavePath(folder);
    return task;
}

Run ourDownload(const QString& url, const QString& folder, int round)
{
    std::unique_ptr<XDownloadTask> task(newTask(folder, QStringLiteral("big-%1").arg(round)));
    Run run;
    const double cpuBefore = cpuSeconds(RUSAGE_SELF);
    QElapsedTimer clock;
    clock.start();
    task->setStatus(XTask::STATUS_CAPTURING);
    task->urlCaptured(url);
    QEventLoop loop;
    QObject::connect(task.get(), &XTask::statusChanged, &loop, [&] {
        if (task->status() == XTask::STATUS_STOPPED)
            loop.quit();
    });
    loop.exec();
    run.seconds = clock.elapsed() / 1000.0;
    run.cpu = cpuSeconds(RUSAGE_SELF) - cpuBefore;
    run.bytes = task->result() == 1 ? QFileInfo(task->fileName()).size() : -1;
    QFile::remove(task->fileName());
    return run;
}

Run curlDownload(const QString& url)
{
    Run run;
    const double cpuBefore = cpuSeconds(RUSAGE_CHILDREN);
    QElapsedTimer clock;
    clock.start();
    QProcess curl;
    curl.start(QStringLiteral("curl"), {"-s", "-o", "/dev/null", "-w", "%{size_download}", url});
    curl.waitForFinished(-1);
    run.seconds = clock.elapsed() / 1000.0;
    run.cpu = cpuSeconds(RUSAGE_CHILDREN) - cpuBefore;
    run.bytes = curl.readAllStandardOutput().trimmed().toLongLong();
    return run;
}

Run best(const QList<Run>& runs)
{
    Run b = runs.first();
    for (const Run& r : runs) {
        if (r.seconds < b.seconds)
            b = r;
    }
    return b;
}

void throughput(const QString& url, const QString& folder)
{
    QList<Run> ours;
    QList<Run> curls;
    for (int i = 0; i < Rounds; ++i) {
        curls << curlDownload(url);
        ours << ourDownload(url, folder, i);
    }
    const Run o = best(ours);
    const Run c = best(curls);
    const double mb = double(qint64(BigMB) << 20) / 1e6;
    std::printf("one %d MiB download, best of %d\n", BigMB, Rounds);
    std::printf("  clipfetch  %6.2f s  %8.1f MB/s  cpu %5.2f s  %s\n", o.seconds, mb / o.seconds, o.cpu,
                o.bytes == (qint64(BigMB) << 20) ? "complete" : "INCOMPLETE");
    std::printf("  curl       %6.2f s  %8.1f MB/s  cpu %5.2f s  %s\n", c.seconds, mb / c.seconds, c.cpu,
                c.bytes == (qint64(BigMB) << 20) ? "complete" : "INCOMPLETE");
    std::printf("  clipfetch throughput is %.1f%% of curl's (target: at least 95%%)\n",
                100.0 * c.seconds / o.seconds);
}

void speedLimit(const QString& url, const QString& folder, int limitKB, int downloads)
{
    QList<XDownloadTask*> tasks;
    for (int i = 0; i < downloads; ++i) {
        XDownloadTask* task = newTask(folder, QStringLiteral("limit-%1-%2-%3").arg(limitKB).arg(downloads).arg(i));
        // The scheduler's share of the global limit.
        task->setSpeedLimit(limitKB / downloads);
        tasks << task;
    }
    for (XDownloadTask* task : tasks) {
        task->setStatus(XTask::STATUS_CAPTURING);
        task->urlCaptured(url);
    }
    // Measured from the first byte on disk, over LimitSeconds.
    auto onDisk = [&] {
        qint64 sum = 0;
        for (XDownloadTask* task : tasks) {
            // Bytes land in the partial file until the whole file is renamed.
            if (!task->fileName().isEmpty())
                sum += QFileInfo(task->fileName()).size() + QFileInfo(XDownloadTask::partialPath(task->fileName())).size();
        }
        return sum;
    };
    QElapsedTimer waiting;
    waiting.start();
    while (onDisk() == 0 && waiting.elapsed() < 20000)
        spin(5);
    if (onDisk() == 0) {
        std::printf("  limit %5d KB/s, %d downloads: no data arrived (status %d, result %d)\n", limitKB, downloads,
                    int(tasks.first()->status()), tasks.first()->result());
    }
    const qint64 start = onDisk();
    QElapsedTimer clock;
    clock.start();
    spin(limitSeconds() * 1000);
    const qint64 bytes = onDisk() - start;
    const double seconds = clock.elapsed() / 1000.0;
    const double rate = bytes / seconds / 1000.0;
    const double allowed = (limitKB / downloads) * downloads;
    std::printf("  limit %5d KB/s, %d download%s: %8.1f KB/s  (%+.1f%%)\n", limitKB, downloads,
                downloads > 1 ? "s" : " ", rate, 100.0 * (rate - allowed) / allowed);
    for (XDownloadTask* task : tasks) {
        task->stop();
        QFile::remove(task->fileName());
        QFile::remove(XDownloadTask::partialPath(task->fileName()));
        delete task;
    }
    spin(100);
}

} // namespace

static int runAll();

int main(int argc, char** argv)
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    if (argc > 1 && qstrcmp(argv[1], "--serve") == 0) {
        QCoreApplication app(argc, argv);
        return serve();
    }
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("bench_download"));
    if (QStandardPaths::findExecutable(QStringLiteral("curl")).isEmpty()) {
        std::printf("curl is not installed\n");
        return 1;
    }
    int rc = 0;
    QTimer::singleShot(0, [&] {
        rc = runAll();
        QCoreApplication::exit(rc);
    });
    app.exec();
    return rc;
}

int runAll()
{
    QProcess server;
    server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    server.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--serve")});
    if (!server.waitForReadyRead(60000)) {
        std::printf("the server did not start\n");
        return 1;
    }
    const int port = server.readLine().trimmed().toInt();
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(port);

    QTemporaryDir dir;
    XPref_General::instance()->setTempPath(dir.filePath(QStringLiteral("temp")));
    std::printf("read block %d bytes\n", XPref_Task::instance()->cacheSize());
    throughput(base + QStringLiteral("/big.mp4"), dir.path());

    std::printf("speed limit over %d s, bytes on disk\n", limitSeconds());
    for (int downloads : {1, 3}) {
        for (int limit : {50, 500, 5000})
            speedLimit(base + QStringLiteral("/stream.mp4"), dir.path(), limit, downloads);
    }
    server.closeWriteChannel();
    server.waitForFinished(5000);
    return 0;
}
