// Download throughput, memory and speed-limit accuracy.
//
// A loopback HTTP server runs in a child process (this program started
// with --serve): plain blocking sockets, one thread per connection, a
// reused pattern buffer, so it outruns both clients and counts the bytes
// its kernel accepted (what went out on the network). The CPU counted for
// this process is therefore the download's own. In the same run:
//  1. one 1 GiB download through XDownloadTask against `curl -o` to a file
//     in the same folder: wall time, CPU, page faults, peak memory; the
//     median of a few rounds on a quiet machine and again while a child
//     process keeps every core busy;
//  2. the speed limit at 50, 500 and 5000 KB/s with one and three
//     downloads: the bytes the client took off its sockets per 2-second
//     window from the first second on (asked of the sockets themselves),
//     and those the server's peers acknowledged, against the limit,
//     beside curl --limit-rate, and the CPU the limited downloads cost.
//
// CLIPFETCH_BENCH_MB sets the download's size (1024), CLIPFETCH_BENCH_ROUNDS
// the rounds (3) and CLIPFETCH_BENCH_WINDOWS the 2-second windows of a
// limit run (4).

#include "../BenchTools.h"
#include "SocketReads.h"
#include "XDownloadTask.h"
#include "XPref_General.h"
#include "XPref_Task.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <linux/tcp.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <list>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using BenchTools::envInt;
using BenchTools::MiB;
// CPU seconds per byte of an unlimited transfer, from the throughput run.
double g_cpuPerByte = -1;
// Resident memory before the first download: growth counts from here, so
// memory kept from one round for the next still counts.
qint64 g_baseKB = 0;

// ---- the server child ------------------------------------------------

// The open connections, so a count can ask each socket how much of what
// it sent the peer has acknowledged: the bytes that really went out, not
// those waiting in the send buffer.
struct Connection
{
    int fd = -1;
    qint64 acked = 0;    // final count once closed
    bool counted = true; // false: opened before the last reset
};
std::mutex g_lock;
std::list<Connection> g_connections;

qint64 ackedBytes(int fd)
{
    tcp_info info{};
    socklen_t len = sizeof info;
    if (getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &len) != 0)
        return 0;
    return qint64(info.tcpi_bytes_acked);
}

void serveConnection(std::list<Connection>::iterator self, const std::vector<char>* pattern)
{
    const int fd = self->fd;
    std::string head;
    char c[1024];
    while (head.find("\r\n\r\n") == std::string::npos) {
        const ssize_t got = recv(fd, c, sizeof c, 0);
        if (got <= 0)
            break;
        head.append(c, size_t(got));
    }
    // GET /bytes/<n> HTTP/1.1
    qint64 size = 0;
    const size_t at = head.find("/bytes/");
    if (at != std::string::npos)
        size = std::atoll(head.c_str() + at + 7);
    const std::string answer = "HTTP/1.1 200 OK\r\nContent-Type: video/mp4\r\nContent-Length: " + std::to_string(size)
        + "\r\nConnection: close\r\n\r\n";
    send(fd, answer.data(), answer.size(), MSG_NOSIGNAL);
    qint64 done = 0;
    const qint64 chunk = qint64(pattern->size());
    while (done < size) {
        const qint64 from = done % chunk;
        const ssize_t n = send(fd, pattern->data() + from, size_t(std::min(size - done, chunk - from)), MSG_NOSIGNAL);
        if (n <= 0)
            break;
        done += n;
    }
    shutdown(fd, SHUT_WR);
    while (recv(fd, c, sizeof c, 0) > 0) {
    }
    std::lock_guard<std::mutex> lock(g_lock);
    self->acked = ackedBytes(fd);
    self->fd = -1;
    close(fd);
}

// Commands on stdin, one a line: "?" prints the bytes acknowledged on the
// connections opened since the last "reset"; "open" prints how many
// connections are still open. End of input ends the server.
void answerCommands()
{
    char line[64];
    while (std::fgets(line, sizeof line, stdin)) {
        std::lock_guard<std::mutex> lock(g_lock);
        qint64 value = 0;
        for (Connection& c : g_connections) {
            if (qstrncmp(line, "reset", 5) == 0)
                c.counted = false;
            else if (qstrncmp(line, "open", 4) == 0)
                value += c.fd >= 0 ? 1 : 0;
            else if (c.counted)
                value += c.fd >= 0 ? ackedBytes(c.fd) : c.acked;
        }
        std::printf("%lld\n", static_cast<long long>(value));
        std::fflush(stdout);
    }
}

int serve()
{
    const std::vector<char> pattern = BenchTools::streamPattern();
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    const int one = 1;
    setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    // The segment size of an Ethernet path, not loopback's 64 KB: window
    // updates then come in steps a real network would take.
    const int mss = envInt("CLIPFETCH_BENCH_MSS", 0);
    if (mss > 0)
        setsockopt(listener, IPPROTO_TCP, TCP_MAXSEG, &mss, sizeof mss);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(listener, 64) != 0)
        return 1;
    socklen_t len = sizeof addr;
    getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
    std::printf("%d\n", ntohs(addr.sin_port));
    std::fflush(stdout);
    std::thread([listener, &pattern] {
        for (;;) {
            const int fd = accept(listener, nullptr, nullptr);
            if (fd < 0)
                return;
            std::lock_guard<std::mutex> lock(g_lock);
            g_connections.push_back(Connection{fd, 0, true});
            std::thread(serveConnection, std::prev(g_connections.end()), &pattern).detach();
        }
    }).detach();
    answerCommands();
    _exit(0);
}

// ---- measuring -----------------------------------------------------------

struct Usage
{
    double cpu = 0;
    qint64 faults = 0;
};

Usage usageOf(int who)
{
    rusage u{};
    getrusage(who, &u);
    return {u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6,
            u.ru_minflt + u.ru_majflt};
}

qint64 statusKB(const char* key)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(int(qstrlen(key))).trimmed().split(' ').value(0).toLongLong();
    }
    return 0;
}

void resetPeakMemory()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

struct Run
{
    double seconds = 0;
    double cpu = 0;
    qint64 faults = 0;
    qint64 peakKB = 0;   // peak resident memory of the process
    qint64 growthKB = 0; // of which came during the download
    bool complete = false;
};

// Waits in an event loop; replies let go of are deleted too (this runs
// inside one long slot, where deleteLater alone would wait for its end).
void spin(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

XDownloadTask* newTask(const QString& folder, const QString& title, int limit = 0)
{
    auto* task = new XDownloadTask;
    task->setTitle(title);
    task->setTempSavePath(folder);
    task->setSpeedLimit(limit);
    return task;
}

Run ourDownload(const QString& url, const QString& folder, qint64 size)
{
    std::unique_ptr<XDownloadTask> task(newTask(folder, QStringLiteral("big")));
    spin(50); // replies let go of earlier are gone
    Run run;
    resetPeakMemory();
    if (g_baseKB == 0)
        g_baseKB = statusKB("VmRSS:");
    const Usage u0 = usageOf(RUSAGE_SELF);
    QElapsedTimer clock;
    clock.start();
    QEventLoop loop;
    QObject::connect(task.get(), &XTask::statusChanged, &loop, [&] {
        if (task->status() == XTask::STATUS_STOPPED)
            loop.quit();
    });
    task->setStatus(XTask::STATUS_CAPTURING);
    task->urlCaptured(url);
    loop.exec();
    run.seconds = clock.elapsed() / 1000.0;
    const Usage u1 = usageOf(RUSAGE_SELF);
    run.cpu = u1.cpu - u0.cpu;
    run.faults = u1.faults - u0.faults;
    run.peakKB = statusKB("VmHWM:");
    run.growthKB = run.peakKB - g_baseKB;
    run.complete = task->result() == 1 && QFileInfo(task->fileName()).size() == size;
    if (task->reStartCount() > 0)
        std::printf("  (the download restarted %d time(s))\n", task->reStartCount());
    QFile::remove(task->fileName());
    QFile::remove(XDownloadTask::partialPath(task->fileName()));
    return run;
}

// --measure <program> <args...>: runs the program to its end and prints
// its wall seconds, CPU seconds, page faults, peak memory (KB) and exit
// code. A lean process of its own does the spawning, since a child's
// peak memory starts at that of the process that spawned it.
int measure(char** argv)
{
    QElapsedTimer clock;
    clock.start();
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv, environ) != 0)
        return 1;
    int status = 0;
    rusage u{};
    wait4(pid, &status, 0, &u);
    std::printf("%f %f %ld %ld %d\n", clock.elapsed() / 1000.0,
                u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6,
                u.ru_minflt + u.ru_majflt, u.ru_maxrss, WIFEXITED(status) ? WEXITSTATUS(status) : 255);
    return 0;
}

Run spawnMeasured(const QStringList& args, const QString& output, qint64 size)
{
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), QStringList{QStringLiteral("--measure")} + args);
    child.waitForFinished(-1);
    const QList<QByteArray> f = child.readAllStandardOutput().trimmed().split(' ');
    Run run;
    run.seconds = f.value(0).toDouble();
    run.cpu = f.value(1).toDouble();
    run.faults = f.value(2).toLongLong();
    run.peakKB = f.value(3).toLongLong();
    run.growthKB = run.peakKB;
    run.complete = f.value(4) == "0" && QFileInfo(output).size() == size;
    QFile::remove(output);
    return run;
}

Run curlDownload(const QString& url, const QString& folder, qint64 size)
{
    const QString output = folder + QStringLiteral("/curl.mp4");
    return spawnMeasured({QStringLiteral("curl"), QStringLiteral("-s"), QStringLiteral("-o"), output, url}, output,
                         size);
}

Run median(QList<Run> runs)
{
    std::sort(runs.begin(), runs.end(), [](const Run& a, const Run& b) { return a.seconds < b.seconds; });
    return runs.at(runs.size() / 2);
}

void printRun(const char* who, const Run& r, qint64 size)
{
    std::printf("  %-9s %6.2f s %7.0f MB/s  cpu %5.2f s  %8lld faults  peak %4lld MiB (+%lld)  %s\n", who,
                r.seconds, size / 1e6 / r.seconds, r.cpu, static_cast<long long>(r.faults),
                static_cast<long long>(r.peakKB / 1024), static_cast<long long>(r.growthKB / 1024),
                r.complete ? "complete" : "INCOMPLETE");
}

void throughput(const QString& base, const QString& folder, bool loaded)
{
    const qint64 size = envInt("CLIPFETCH_BENCH_MB", 1024) * MiB;
    const int rounds = envInt("CLIPFETCH_BENCH_ROUNDS", 3);
    const QString url = base + QStringLiteral("/bytes/%1").arg(size);
    pid_t loader = 0;
    if (loaded) {
        const QByteArray self = QCoreApplication::applicationFilePath().toLocal8Bit();
        char* argv[] = {const_cast<char*>(self.constData()), const_cast<char*>("--load"), nullptr};
        posix_spawn(&loader, argv[0], nullptr, nullptr, argv, environ);
        QThread::msleep(300);
    }
    QList<Run> ours;
    QList<Run> curls;
    for (int i = 0; i < rounds; ++i) {
        curls << curlDownload(url, folder, size);
        ours << ourDownload(url, folder, size);
    }
    if (loader) {
        kill(loader, SIGKILL);
        waitpid(loader, nullptr, 0);
    }
    const Run o = median(ours);
    const Run c = median(curls);
    if (!loaded)
        g_cpuPerByte = o.cpu / double(size);
    std::printf("one %lld MiB download to disk, %s machine%s, median of %d\n", static_cast<long long>(size / MiB),
                loaded ? "loaded" : "quiet", loaded ? " (every core kept busy)" : "", rounds);
    printRun("clipfetch", o, size);
    printRun("curl -o", c, size);
    std::printf("  throughput %.2f x curl's (target >= 0.95), cpu %.2f x curl's (target <= 1.20), "
                "peak growth %lld MiB (target < 64)\n",
                c.seconds / o.seconds, o.cpu / c.cpu, static_cast<long long>(o.growthKB / 1024));
}

// ---- speed limit on the network side ---------------------------------

class SentCounter
{
public:
    explicit SentCounter(QProcess* server) : m_server(server) {}
    qint64 now() { return ask("?\n"); }
    // Counts only connections opened from now on.
    void reset() { ask("reset\n"); }
    qint64 openConnections() { return ask("open\n"); }

private:
    qint64 ask(const char* command)
    {
        m_server->write(command);
        m_server->waitForBytesWritten(1000);
        while (!m_server->canReadLine())
            m_server->waitForReadyRead(1000);
        return m_server->readLine().trimmed().toLongLong();
    }

    QProcess* m_server;
};

// One sample: what went out on the network, what the client read.
struct Mark
{
    qint64 ms = 0;
    qint64 sent = 0;
    qint64 read = 0;
    qint64 disk = 0;
};

Mark markNow(SentCounter& sent, SocketReadCounter& reads, const QElapsedTimer& clock,
             const QList<XDownloadTask*>& tasks = {})
{
    Mark m;
    // Bytes land in the partial file until the whole file is renamed.
    for (XDownloadTask* task : tasks) {
        if (!task->fileName().isEmpty())
            m.disk += QFileInfo(task->fileName()).size() + QFileInfo(XDownloadTask::partialPath(task->fileName())).size();
    }
    m.sent = sent.now();
    m.read = reads.now();
    m.ms = clock.elapsed();
    return m;
}

struct Windows
{
    QList<double> rates; // KB/s per window
    double worst = 0;    // largest deviation from the limit, in %
    double mean = 0;     // over all windows, KB/s
    double firstSecondKB = 0;
};

// marks[0] at the start, marks[1] one second later, then every 2 s.
Windows windowsOf(const QList<Mark>& marks, qint64 Mark::*field, double limit)
{
    Windows w;
    w.firstSecondKB = (marks.at(1).*field - marks.at(0).*field) / 1000.0;
    for (int i = 2; i < marks.size(); ++i) {
        const double rate = (marks.at(i).*field - marks.at(i - 1).*field) / double(marks.at(i).ms - marks.at(i - 1).ms);
        w.rates << rate;
        w.worst = qMax(w.worst, qAbs(rate - limit) * 100.0 / limit);
    }
    w.mean = (marks.last().*field - marks.at(1).*field) / double(marks.last().ms - marks.at(1).ms);
    return w;
}

void printWindows(const char* who, const char* what, int limit, int downloads, const Windows& w)
{
    QString rates;
    for (double r : w.rates)
        rates += QString::asprintf(" %7.1f", r);
    std::printf("  %-9s %5d KB/s x%d %-8s first second %7.1f KB, windows%s KB/s, mean %7.1f, worst %5.1f%%\n", who,
                limit, downloads, what, w.firstSecondKB, qPrintable(rates), w.mean, w.worst);
}

void ourLimit(SentCounter& sent, int port, const QString& url, const QString& folder, int limit, int downloads,
              int windows)
{
    QList<XDownloadTask*> tasks;
    for (int i = 0; i < downloads; ++i)
        tasks << newTask(folder, QStringLiteral("limit-%1").arg(i), limit / downloads); // the scheduler's share
    spin(50);
    sent.reset();
    const Usage u0 = usageOf(RUSAGE_SELF);
    QElapsedTimer clock;
    clock.start();
    SocketReadCounter reads(getpid(), port);
    QList<Mark> marks{markNow(sent, reads, clock)};
    for (XDownloadTask* task : tasks) {
        task->setStatus(XTask::STATUS_CAPTURING);
        task->urlCaptured(url);
    }
    for (int i = 0; i <= windows; ++i) {
        spin(int(qMax<qint64>(0, 1000 + i * 2000 - clock.elapsed())));
        marks << markNow(sent, reads, clock, tasks);
    }
    const double seconds = clock.elapsed() / 1000.0;
    const double cpu = usageOf(RUSAGE_SELF).cpu - u0.cpu;
    for (XDownloadTask* task : tasks) {
        task->stop();
        QFile::remove(task->fileName());
        QFile::remove(XDownloadTask::partialPath(task->fileName()));
        delete task;
    }
    spin(300);
    const double allowed = (limit / downloads) * downloads;
    printWindows("clipfetch", "read", limit, downloads, windowsOf(marks, &Mark::read, allowed));
    printWindows("", "network", limit, downloads, windowsOf(marks, &Mark::sent, allowed));
    printWindows("", "disk", limit, downloads, windowsOf(marks, &Mark::disk, allowed));
    std::printf("  %-9s cpu %.2f%% of a core", "", cpu * 100.0 / seconds);
    if (g_cpuPerByte >= 0) {
        const double transfer = g_cpuPerByte * marks.last().read;
        std::printf(", of which the limit's own %.2f%%", qMax(0.0, cpu - transfer) * 100.0 / seconds);
    }
    std::printf("\n");
    if (const qint64 open = sent.openConnections())
        std::printf("  %lld connection(s) still open after the downloads were stopped\n", static_cast<long long>(open));
}

void curlLimit(SentCounter& sent, int port, const QString& url, int limit, int windows)
{
    sent.reset();
    QElapsedTimer clock;
    clock.start();
    QProcess curl;
    curl.start(QStringLiteral("curl"), {QStringLiteral("-s"), QStringLiteral("-o"), QStringLiteral("/dev/null"),
                                        QStringLiteral("--limit-rate"), QStringLiteral("%1K").arg(limit), url});
    curl.waitForStarted();
    SocketReadCounter reads(pid_t(curl.processId()), port);
    if (!reads.isValid())
        std::printf("  curl's sockets cannot be asked here (pidfd_open refused): its read figures are 0\n");
    QList<Mark> marks{markNow(sent, reads, clock)};
    for (int i = 0; i <= windows; ++i) {
        QThread::msleep(ulong(qMax<qint64>(0, 1000 + i * 2000 - clock.elapsed())));
        marks << markNow(sent, reads, clock);
    }
    curl.kill();
    curl.waitForFinished(5000);
    QThread::msleep(200);
    // curl counts a kilobyte as 1024 bytes.
    printWindows("curl", "read", limit, 1, windowsOf(marks, &Mark::read, limit * 1.024));
    printWindows("", "network", limit, 1, windowsOf(marks, &Mark::sent, limit * 1.024));
}

} // namespace

static int runAll();

int main(int argc, char** argv)
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    if (argc > 1 && qstrcmp(argv[1], "--serve") == 0)
        return serve();
    if (argc > 1 && qstrcmp(argv[1], "--load") == 0)
        BenchTools::keepCoresBusy();
    if (argc > 2 && qstrcmp(argv[1], "--measure") == 0)
        return measure(argv + 2);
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
    std::printf("read block %d bytes, files in %s\n", XPref_Task::instance()->cacheSize(), qPrintable(dir.path()));
    const QStringList only = qEnvironmentVariable("CLIPFETCH_BENCH_ONLY").split(QLatin1Char(','), Qt::SkipEmptyParts);
    auto wanted = [&](const char* part) { return only.isEmpty() || only.contains(QLatin1String(part)); };
    if (wanted("quiet"))
        throughput(base, dir.path(), false);
    if (wanted("loaded"))
        throughput(base, dir.path(), true);

    if (wanted("limit")) {
        const int windows = envInt("CLIPFETCH_BENCH_WINDOWS", 4);
        SentCounter sent(&server);
        const QString url = base + QStringLiteral("/bytes/%1").arg(256 * MiB);
        std::printf("speed limit, per 2 s window from the first second on: the bytes the client read from its\n"
                    "sockets (read; target: within 5%% of the limit) and those the server's peers acknowledged\n"
                    "(network: the same plus what the kernel's receive buffers hold); the limit's own cpu\n"
                    "under 2%% of a core\n");
        QList<int> limits{50, 500, 5000};
        if (qEnvironmentVariableIsSet("CLIPFETCH_BENCH_LIMITS")) {
            limits.clear();
            for (const QString& l : qEnvironmentVariable("CLIPFETCH_BENCH_LIMITS").split(QLatin1Char(',')))
                limits << l.toInt();
        }
        for (int limit : limits) {
            if (wanted("curl"))
                curlLimit(sent, port, url, limit, windows);
            for (int downloads : {1, 3})
                ourLimit(sent, port, url, dir.path(), limit, downloads, windows);
        }
    }
    server.closeWriteChannel();
    server.waitForFinished(5000);
    return 0;
}
