// Downloads through the program's real road, beside curl in the same run.
//
// The built program starts on this run's HOME (bench/run_all.sh gives each
// benchmark a fresh one) with its proxy setting pointed at a server of our
// own on 127.0.0.1: it serves the video pages and their player as a proxy
// would, and each page's stream at full speed from a reused pattern (plain
// blocking sockets, a thread per connection, so it outruns every client).
// The program loads the page in its hidden view, captures the stream,
// downloads it into the save folder and renames it whole. Each download is
// timed from the stream's first byte (sent by the server) to the rename of
// the finished file, its CPU and memory read from /proc; beside it `curl -o`
// through the same proxy to the same folder, and 4 parallel curls. Quiet,
// then with a child process keeping every core busy. Medians of the rounds,
// the spread beside them.
//
// Also: the bytes of the stream fetched by anyone but the download (the
// hidden view), and the first stream's share of a 500 KB/s limit while two
// other tasks are still capturing.
//
// CLIPFETCH_BENCH_MB sets the stream's size (1024), CLIPFETCH_BENCH_ROUNDS
// the rounds (5); CLIPFETCH_BENCH_TIMELINE prints, for each run of the
// program, when each stream began and each file became whole.

#include "../BenchTools.h"
#include "LocalVideoSite.h"
#include "Ox.h"
#include "OxPref.h"
#include "SocketReads.h"
#include "TestEnv.h"
#include "XPref_Task.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QThread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using BenchTools::envInt;
using BenchTools::MiB;
qint64 g_size = 1024 * MiB;

double nowSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

QString pageUrl(int n) { return QStringLiteral("http://www.youtube.com/watch?v=road%1").arg(n); }
std::string streamUrl(int n)
{
    return "http://v7.lscache2.c.youtube.com/videoplayback?itag=34&id=road" + std::to_string(n) + "&signature=ABC.DEF";
}

// ---- the server ----------------------------------------------------------

struct Stream
{
    double firstByte = 0; // monotonic seconds
    qint64 sent = 0;
};

std::mutex g_lock;
std::vector<Stream> g_streams; // every stream request since the last reset
std::vector<char> g_pattern;
QByteArray g_pageTemplate;
QByteArray g_player;
std::atomic<int> g_slowPagesFrom{1 << 30}; // pages from this number on answer late

void sendAll(int fd, const char* data, size_t size)
{
    while (size > 0) {
        const ssize_t n = send(fd, data, size, MSG_NOSIGNAL);
        if (n <= 0)
            return;
        data += n;
        size -= size_t(n);
    }
}

void answer(int fd, const char* type, const QByteArray& body)
{
    const std::string head = std::string("HTTP/1.1 200 OK\r\nContent-Type: ") + type
        + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n";
    sendAll(fd, head.data(), head.size());
    sendAll(fd, body.constData(), size_t(body.size()));
}

void serveStream(int fd, bool headOnly)
{
    const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: video/mp4\r\nContent-Length: " + std::to_string(g_size)
        + "\r\nConnection: close\r\n\r\n";
    sendAll(fd, head.data(), head.size());
    if (headOnly)
        return;
    size_t slot;
    {
        std::lock_guard<std::mutex> lock(g_lock);
        g_streams.push_back(Stream{nowSeconds(), 0});
        slot = g_streams.size() - 1;
    }
    qint64 done = 0;
    const qint64 chunk = qint64(g_pattern.size());
    while (done < g_size) {
        const qint64 from = done % chunk;
        const ssize_t n = send(fd, g_pattern.data() + from, size_t(std::min(g_size - done, chunk - from)), MSG_NOSIGNAL);
        if (n <= 0)
            break;
        done += n;
        if ((done & (64 * MiB - 1)) < n || done == g_size) {
            std::lock_guard<std::mutex> lock(g_lock);
            if (slot < g_streams.size())
                g_streams[slot].sent = done;
        }
    }
}

void serveConnection(int fd)
{
    std::string head;
    char c[4096];
    while (head.find("\r\n\r\n") == std::string::npos) {
        const ssize_t got = recv(fd, c, sizeof c, 0);
        if (got <= 0)
            break;
        head.append(c, size_t(got));
    }
    const std::string line = head.substr(0, head.find("\r\n"));
    const bool headOnly = line.rfind("HEAD ", 0) == 0;
    const size_t page = line.find("/watch?v=road");
    if (line.find("/videoplayback?") != std::string::npos) {
        serveStream(fd, headOnly);
    } else if (page != std::string::npos) {
        const int n = std::atoi(line.c_str() + page + 13);
        if (n >= g_slowPagesFrom)
            std::this_thread::sleep_for(std::chrono::seconds(8));
        QByteArray html = g_pageTemplate;
        html.replace(LocalVideoSite::Stream.toUtf8(), QByteArray::fromStdString(streamUrl(n)));
        answer(fd, "text/html; charset=utf-8", html);
    } else if (line.find("/player.js") != std::string::npos) {
        answer(fd, "application/javascript", g_player);
    } else {
        const char notFound[] = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        sendAll(fd, notFound, sizeof notFound - 1);
    }
    shutdown(fd, SHUT_WR);
    while (recv(fd, c, sizeof c, 0) > 0) {
    }
    close(fd);
}

int startServer()
{
    g_pattern = BenchTools::streamPattern();
    const QString fixtures = TestEnv::sourceDir() + QStringLiteral("/tests/capture/fixtures/sites/");
    QFile page(fixtures + QStringLiteral("youtube.html"));
    QFile player(fixtures + QStringLiteral("player.js"));
    if (!page.open(QIODevice::ReadOnly) || !player.open(QIODevice::ReadOnly))
        return -1;
    g_pageTemplate = page.readAll();
    g_player = player.readAll();
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    const int one = 1;
    setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(listener, 64) != 0)
        return -1;
    socklen_t len = sizeof addr;
    getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
    std::thread([listener] {
        for (;;) {
            const int fd = accept(listener, nullptr, nullptr);
            if (fd < 0)
                return;
            std::thread(serveConnection, fd).detach();
        }
    }).detach();
    return ntohs(addr.sin_port);
}

std::vector<Stream> streams()
{
    std::lock_guard<std::mutex> lock(g_lock);
    return g_streams;
}

void resetStreams()
{
    std::lock_guard<std::mutex> lock(g_lock);
    g_streams.clear();
}

// ---- the program and curl ------------------------------------------------

QString g_folder;
int g_port = 0;

QString finalPath(int n) { return g_folder + QStringLiteral("/road %1.mp4").arg(n); }

// CPU seconds of a running process, from /proc.
double processCpu(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray stat = f.readAll();
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    return (fields.value(11).toDouble() + fields.value(12).toDouble()) / double(sysconf(_SC_CLK_TCK));
}

qint64 processRssKB(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return 0;
}

// The task list an earlier run would have left: n unfinished downloads of
// their pages, each under a title of its own.
void writeTaskList(int count)
{
    QDir(Ox::appDataPath() + QStringLiteral("/config")).removeRecursively();
    QSettings list(Ox::appDataPath() + QStringLiteral("/config/download.ini"), QSettings::IniFormat);
    list.setValue(QStringLiteral("download/count"), count);
    for (int n = 0; n < count; ++n) {
        const QString group = QStringLiteral("download_%1/").arg(n);
        list.setValue(group + QStringLiteral("id"), QStringLiteral("1700000000_%1_{6a1c2f0e-0d55-4a33-9f0a-2b8f7de0c%2}")
                                                        .arg(n, 5, 10, QLatin1Char('0')).arg(n, 3, 10, QLatin1Char('0')));
        list.setValue(group + QStringLiteral("url"), pageUrl(n));
        list.setValue(group + QStringLiteral("title"), QStringLiteral("road %1").arg(n));
        list.setValue(group + QStringLiteral("savePath"), g_folder);
        list.setValue(group + QStringLiteral("result"), 0);
        list.setValue(group + QStringLiteral("visible"), true);
    }
}

void clearFolder()
{
    QDir(g_folder).removeRecursively();
    QDir().mkpath(g_folder);
}

struct Figures
{
    double seconds = 0; // first stream byte to the last file whole
    double cpu = 0;
    double growthMiB = 0;
    double viewBytes = 0; // stream bytes beyond the downloads' own
    double stagger = 0;   // the last stream's first byte after the first's
    bool complete = false;
};

void settle()
{
    // The files of the round before leave the page cache's dirty list.
    sync();
    QThread::msleep(300);
}

Figures program(int count)
{
    clearFolder();
    writeTaskList(count);
    settle();
    resetStreams();
    QProcess app;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The hand-over after each capture in 100 ms, so the downloads overlap.
    env.insert(QStringLiteral("CLIPFETCH_CAPTURE_TIME_SCALE"), QStringLiteral("0.05"));
    app.setProcessEnvironment(env);
    app.setProgram(TestEnv::appDir() + QStringLiteral("/clipfetch"));
    app.start();
    Figures f;
    if (!app.waitForStarted(10000))
        return f;
    const qint64 pid = app.processId();
    qint64 baseKB = 0;
    qint64 peakKB = 0;
    double cpu0 = 0;
    const double deadline = nowSeconds() + 120;
    std::vector<double> ends(size_t(count), 0.0);
    while (nowSeconds() < deadline && app.state() == QProcess::Running) {
        const std::vector<Stream> seen = streams();
        if (seen.empty()) {
            baseKB = processRssKB(pid);
            cpu0 = processCpu(pid);
        } else {
            peakKB = qMax(peakKB, processRssKB(pid));
        }
        int whole = 0;
        for (int n = 0; n < count; ++n) {
            const bool done = QFileInfo(finalPath(n)).size() == g_size;
            whole += done;
            if (done && ends[size_t(n)] == 0)
                ends[size_t(n)] = nowSeconds();
        }
        if (whole == count) {
            const double end = nowSeconds();
            f.seconds = end - seen.front().firstByte;
            f.cpu = processCpu(pid) - cpu0;
            f.growthMiB = double(peakKB - baseKB) / 1024.0;
            qint64 sent = 0;
            for (const Stream& s : seen)
                sent += s.sent;
            f.viewBytes = double(qMax<qint64>(0, sent - count * g_size)) / count;
            f.stagger = seen.back().firstByte - seen.front().firstByte;
            if (qEnvironmentVariableIsSet("CLIPFETCH_BENCH_TIMELINE")) {
                for (size_t i = 0; i < seen.size(); ++i)
                    std::fprintf(stderr, "  stream %zu: first byte %.3f s\n", i, seen[i].firstByte - seen.front().firstByte);
                for (int n = 0; n < count; ++n)
                    std::fprintf(stderr, "  file %d: whole %.3f s\n", n, ends[size_t(n)] - seen.front().firstByte);
            }
            f.complete = true;
            break;
        }
        QThread::usleep(2000);
    }
    ::kill(pid_t(pid), SIGTERM);
    if (!app.waitForFinished(30000)) {
        app.kill();
        app.waitForFinished(10000);
    }
    return f;
}

Figures curls(int count)
{
    clearFolder();
    settle();
    resetStreams();
    const std::string proxy = "http://127.0.0.1:" + std::to_string(g_port);
    std::vector<pid_t> pids;
    std::vector<std::string> outs, urls;
    for (int n = 0; n < count; ++n) {
        outs.push_back((g_folder + QStringLiteral("/curl %1.mp4").arg(n)).toStdString());
        urls.push_back(streamUrl(n));
    }
    // The test environment tells every client to bypass proxies: curl is
    // sent through ours as the program is.
    std::vector<char*> env;
    for (char** e = environ; *e; ++e) {
        if (qstrncmp(*e, "no_proxy=", 9) != 0 && qstrncmp(*e, "NO_PROXY=", 9) != 0)
            env.push_back(*e);
    }
    env.push_back(nullptr);
    for (int n = 0; n < count; ++n) {
        const char* argv[] = {"curl", "-s", "-o", outs[size_t(n)].c_str(), "-x", proxy.c_str(), urls[size_t(n)].c_str(), nullptr};
        pid_t pid = 0;
        if (posix_spawnp(&pid, "curl", nullptr, nullptr, const_cast<char**>(argv), env.data()) == 0)
            pids.push_back(pid);
    }
    Figures f;
    double end = 0;
    bool ok = int(pids.size()) == count;
    for (pid_t pid : pids) {
        int status = 0;
        rusage u{};
        wait4(pid, &status, 0, &u);
        end = nowSeconds();
        f.cpu += u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
        ok = ok && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    const std::vector<Stream> seen = streams();
    if (ok && !seen.empty())
        f.seconds = end - seen.front().firstByte;
    f.complete = ok;
    clearFolder();
    return f;
}

// The first download's rate in the seconds 1 to 4 after its first byte,
// under a 500 KB/s limit, while the two other tasks' pages take 8 s.
double limitShare()
{
    XPref_Task::instance()->setGlobalSpeed(500);
    XPref_Task::instance()->save();
    OxPref::instance()->sync();
    clearFolder();
    writeTaskList(3);
    g_slowPagesFrom = 1;
    resetStreams();
    QProcess app;
    app.setProgram(TestEnv::appDir() + QStringLiteral("/clipfetch"));
    app.start();
    double share = 0;
    if (app.waitForStarted(10000)) {
        SocketReadCounter reads(pid_t(app.processId()), g_port);
        const double deadline = nowSeconds() + 60;
        while (streams().empty() && nowSeconds() < deadline)
            QThread::msleep(5);
        if (!streams().empty() && reads.isValid()) {
            const double first = streams().front().firstByte;
            while (nowSeconds() < first + 1)
                QThread::msleep(5);
            const qint64 from = reads.now();
            const double t0 = nowSeconds();
            while (nowSeconds() < first + 4)
                QThread::msleep(5);
            share = double(reads.now() - from) / (nowSeconds() - t0) / 500000.0;
        } else {
            std::fprintf(stderr, "limit run: %s\n", streams().empty() ? "no stream asked for" : "the program's sockets cannot be read");
        }
        ::kill(pid_t(app.processId()), SIGTERM);
        if (!app.waitForFinished(30000))
            app.kill();
        app.waitForFinished(10000);
    }
    g_slowPagesFrom = 1 << 30;
    XPref_Task::instance()->setGlobalSpeed(-1);
    XPref_Task::instance()->save();
    OxPref::instance()->sync();
    clearFolder();
    return share;
}

// ---- reporting -----------------------------------------------------------

struct Spread
{
    double median = 0, low = 0, high = 0;
};

Spread spreadOf(std::vector<double> v)
{
    Spread s;
    if (v.empty())
        return s;
    std::sort(v.begin(), v.end());
    s.median = v[v.size() / 2];
    s.low = v.front();
    s.high = v.back();
    return s;
}

void row(const char* name, const std::vector<double>& values, const char* anchor, const char* target)
{
    const Spread s = spreadOf(values);
    std::printf("  %-44s %7.2f (%.2f-%.2f)  %-22s %s\n", name, s.median, s.low, s.high, anchor, target);
    std::fflush(stdout);
}

void runRounds(int rounds, bool loaded)
{
    std::vector<double> oneRate, oneCpu, fourRate, fourGrowth, fourStagger, viewBytes;
    std::vector<double> curlOne, curlFour;
    int failed = 0;
    for (int r = 0; r < rounds; ++r) {
        const Figures curl1 = curls(1);
        const Figures ours1 = program(1);
        const Figures curl4 = curls(4);
        const Figures ours4 = program(4);
        if (!curl1.complete || !ours1.complete || !curl4.complete || !ours4.complete) {
            std::fprintf(stderr, "round %d incomplete: curl %d, program %d, 4 curls %d, program with 4 %d\n", r + 1,
                         curl1.complete, ours1.complete, curl4.complete, ours4.complete);
            ++failed;
            continue;
        }
        oneRate.push_back(curl1.seconds / ours1.seconds);
        oneCpu.push_back(ours1.cpu / curl1.cpu);
        fourRate.push_back(curl4.seconds / ours4.seconds);
        fourGrowth.push_back(ours4.growthMiB);
        fourStagger.push_back(ours4.stagger);
        viewBytes.push_back(std::max(ours1.viewBytes, ours4.viewBytes));
        curlOne.push_back(double(g_size) / MiB / curl1.seconds);
        curlFour.push_back(4.0 * double(g_size) / MiB / curl4.seconds);
    }
    std::printf("%s machine, %d round(s)%s; median (lowest-highest)\n", loaded ? "loaded (every core kept busy)" : "quiet",
                rounds - failed, failed ? QStringLiteral(", %1 incomplete left out").arg(failed).toLatin1().constData() : "");
    char anchor[64];
    std::snprintf(anchor, sizeof anchor, "curl %.0f MiB/s", spreadOf(curlOne).median);
    row("one download: throughput / curl", oneRate, anchor, "target >= 0.95");
    row(loaded ? "one download: CPU / curl" : "one download: CPU / curl", oneCpu, "curl -o, same run", "target <= 1.1");
    std::snprintf(anchor, sizeof anchor, "4 curls %.0f MiB/s", spreadOf(curlFour).median);
    row("4 overlapping downloads: throughput / 4 curls", fourRate, anchor, "target >= 0.8");
    row("4 overlapping downloads: memory growth, MiB", fourGrowth, "", "target < 64");
    row("4 overlapping downloads: last stream's start, s", fourStagger, "after the first's", "(captures in turn)");
    row("stream bytes the capture view fetched, per capture", viewBytes, "", "target 0");
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && qstrcmp(argv[1], "--load") == 0)
        BenchTools::keepCoresBusy();
    QCoreApplication app(argc, argv);
    g_size = qint64(envInt("CLIPFETCH_BENCH_MB", 1024)) * MiB;
    const int rounds = envInt("CLIPFETCH_BENCH_ROUNDS", 5);
    if (!QFileInfo(TestEnv::appDir() + QStringLiteral("/clipfetch")).isExecutable()) {
        std::fprintf(stderr, "the program is not at CLIPFETCH_APP_DIR (%s)\n", qPrintable(TestEnv::appDir()));
        return 1;
    }
    g_port = startServer();
    if (g_port <= 0)
        return 1;
    g_folder = QDir::tempPath() + QStringLiteral("/bench_road");
    LocalVideoSite::saveProgramSettings(quint16(g_port), g_folder, QDir::tempPath() + QStringLiteral("/bench_road_work"),
                                        QString(), true);
    // Four at once, as a user who wants four sets it (the default runs three
    // and queues the fourth).
    XPref_Task::instance()->setMaxDownloadNum(4);
    XPref_Task::instance()->save();
    OxPref::instance()->sync();
    std::printf("%lld MiB stream through the program (page, capture, proxy, stream) against curl -o through the same proxy,\n"
                "to the same folder %s; each timed from the stream's first byte to the finished file\n",
                static_cast<long long>(g_size / MiB), qPrintable(g_folder));
    runRounds(rounds, false);

    pid_t loader = 0;
    char self[] = "--load";
    char* loadArgv[] = {argv[0], self, nullptr};
    posix_spawn(&loader, "/proc/self/exe", nullptr, nullptr, loadArgv, environ);
    runRounds(rounds, true);
    if (loader > 0) {
        ::kill(loader, SIGKILL);
        waitpid(loader, nullptr, 0);
    }

    std::printf("first stream's share of a 500 KB/s limit while two other tasks still capture (target 1.00): %.2f\n",
                limitShare());
    QDir(g_folder).removeRecursively();
    return 0;
}
