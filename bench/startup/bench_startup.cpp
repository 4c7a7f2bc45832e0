// Start-up and shutdown with large task lists, beside the same program with
// an empty list (the anchor) in the same run: the time from starting the
// program to its start-up line ("command:close splash screen"), its memory
// then, the time from SIGTERM to its exit (which writes the whole list
// back), and the share of a core it takes while it sits idle with
// thousands of unfinished tasks started and waiting.
//
// Run through bench/run_all.sh, which gives it a HOME of its own.

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSaveFile>
#include <QSettings>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTextStream>
#include <QThread>

#include <algorithm>
#include <csignal>
#include <unistd.h>

namespace {

struct Scenario
{
    const char* name;
    int tasks;
    int viewType;       // 0 thumbnails, 1 list
    bool unfinished;    // every task unfinished and started at start-up
    int runs;
};

struct Run
{
    qint64 startMs = -1;
    long rssKB = -1;
    double idleCore = -1;   // share of one core while idle
    qint64 exitMs = -1;
    int saved = -1;
};

constexpr int IdleSettleMs = 2500;   // the automatic start comes after 1 s
constexpr int IdleMeasureMs = 5000;

QString dataConfigDir()
{
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
        + QStringLiteral("/Clipfetch/config");
    QDir().mkpath(dir);
    return dir;
}

QString settingsPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/Clipfetch/settings.ini");
}

// The list as the program writes it (keys sorted, Qt's quoting), written
// directly: QSettings itself takes seconds for 50,000 groups.
void writeTaskList(const Scenario& s, quint16 stallPort)
{
    QFile::remove(dataConfigDir() + QStringLiteral("/convert.ini"));
    QSaveFile file(dataConfigDir() + QStringLiteral("/download.ini"));
    file.open(QIODevice::WriteOnly);
    QByteArray text = "[download]\ncount=" + QByteArray::number(s.tasks) + "\n";
    const QByteArray folder = QFile::encodeName(QDir::tempPath() + QStringLiteral("/bench-videos"));
    QVector<int> order(s.tasks);
    for (int i = 0; i < s.tasks; ++i)
        order[i] = i;
    // Groups in the order QSettings writes them: by name.
    std::sort(order.begin(), order.end(), [](int a, int b) { return QByteArray::number(a) < QByteArray::number(b); });
    for (int i : order) {
        const QByteArray n = QByteArray::number(i);
        const QByteArray url = s.unfinished
            ? "http://127.0.0.1:" + QByteArray::number(stallPort) + "/video" + n + ".flv"
            : "\"http://www.youtube.com/watch?v=bench" + n + "\"";
        text += "\n[download_" + n + "]\nassociateId=\nduration=" + QByteArray::number(60 + i % 600)
            + "\nfileName=" + folder + "/video" + n + ".flv\nfileSize=" + QByteArray::number(1000000 + i)
            + "\nid=1700000000_" + QByteArray::number(i + 1).rightJustified(5, '0') + "_{00000000-0000-0000-0000-"
            + n.rightJustified(12, '0') + "}\nprofileId=\nresult=" + (s.unfinished || i % 3 ? "0" : "1")
            + "\nsavePath=" + folder + "\nsrcUrl=\ntempSavePath=\nthumbFileName=\ntitle=Benchmark video number " + n
            + "\nurl=" + url + "\nvisible=true\n";
    }
    file.write(text);
    file.commit();

    QSettings prefs(settingsPath(), QSettings::IniFormat);
    // Only the started scenario starts its tasks, against a local server
    // that takes the connections and never answers.
    prefs.setValue(QStringLiteral("Pref_General_AutoTask"), s.unfinished);
    prefs.setValue(QStringLiteral("TaskViewType"), s.viewType);
    prefs.sync();
}

long residentKB(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    }
    return -1;
}

// User and system time of a process, in clock ticks.
qint64 cpuTicks(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray text = stat.readAll();
    // Fields after the command name, which ends with the last ')'.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    return fields.size() > 12 ? fields.at(11).toLongLong() + fields.at(12).toLongLong() : -1;
}

int savedCount()
{
    QSettings saved(dataConfigDir() + QStringLiteral("/download.ini"), QSettings::IniFormat);
    return saved.value(QStringLiteral("download/count"), -1).toInt();
}

Run runOnce(const QString& program, bool measureIdle)
{
    Run run;
    QProcess p;
    p.setProgram(program);
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer clock;
    clock.start();
    p.start();
    if (!p.waitForStarted(10000))
        return run;
    QByteArray out;
    while (p.state() == QProcess::Running && !out.contains("command:close splash screen")) {
        p.waitForReadyRead(5);
        out += p.readAllStandardOutput();
    }
    run.startMs = clock.elapsed();
    run.rssKB = residentKB(p.processId());
    if (measureIdle) {
        QThread::msleep(IdleSettleMs);
        const qint64 before = cpuTicks(p.processId());
        QElapsedTimer idle;
        idle.start();
        QThread::msleep(IdleMeasureMs);
        const qint64 ticks = cpuTicks(p.processId()) - before;
        run.idleCore = double(ticks) / double(sysconf(_SC_CLK_TCK)) / (idle.elapsed() / 1000.0);
    }
    clock.restart();
    ::kill(pid_t(p.processId()), SIGTERM);
    p.waitForFinished(300000);
    run.exitMs = clock.elapsed();
    run.saved = savedCount();
    return run;
}

qint64 median(QVector<qint64> v)
{
    std::sort(v.begin(), v.end());
    return v.isEmpty() ? -1 : v.at(v.size() / 2);
}

struct Figures
{
    qint64 startMs;
    long rssKB;
    qint64 exitMs;
    double idleCore;
    bool listWhole;
};

Figures measure(const QString& program, const Scenario& s, quint16 stallPort, bool measureIdle)
{
    QVector<qint64> starts, exits, rss;
    double idle = -1;
    bool whole = true;
    for (int i = 0; i < s.runs; ++i) {
        writeTaskList(s, stallPort);
        const Run r = runOnce(program, measureIdle);
        starts << r.startMs;
        exits << r.exitMs;
        rss << r.rssKB;
        idle = qMax(idle, r.idleCore);
        whole = whole && r.saved == s.tasks;
    }
    return {median(starts), long(median(rss)), median(exits), idle, whole};
}

QString ratio(double value, double anchor)
{
    return anchor > 0 ? QString::number(value / anchor, 'f', 1) + QLatin1Char('x') : QStringLiteral("-");
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    const QString appDir = qEnvironmentVariable("CLIPFETCH_APP_DIR");
    const QString program = appDir + QStringLiteral("/clipfetch");
    if (appDir.isEmpty() || !QFileInfo::exists(program)) {
        out << "clipfetch not found; set CLIPFETCH_APP_DIR\n";
        return 1;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");

    // Takes the downloads' connections and never answers: they stay
    // running, the rest wait their turn.
    QTcpServer stall;
    stall.listen(QHostAddress::LocalHost);

    const Scenario anchor{"empty list (anchor)", 0, 0, false, 5};
    const Scenario scenarios[] = {
        {"10,000 tasks, thumbnails", 10000, 0, false, 5},
        {"10,000 tasks, list", 10000, 1, false, 3},
        {"50,000 tasks, thumbnails", 50000, 0, false, 1},
    };
    const Scenario started{"3,000 unfinished, started", 3000, 0, true, 1};

    const Figures base = measure(program, anchor, stall.serverPort(), true);
    out << QString::asprintf("%-28s %9s %7s %9s %7s %9s %7s %10s\n", "", "start ms", "ratio", "RSS MiB", "ratio",
                             "exit ms", "ratio", "idle core")
        << QString::asprintf("%-28s %9lld %7s %9.0f %7s %9lld %7s %9.1f%%\n", anchor.name, base.startMs, "1.0x",
                             base.rssKB / 1024.0, "1.0x", base.exitMs, "1.0x", base.idleCore * 100);
    out.flush();
    bool whole = base.listWhole;
    const auto print = [&](const Scenario& s, const Figures& f) {
        out << QString::asprintf("%-28s %9lld %7s %9.0f %7s %9lld %7s", s.name, f.startMs,
                                 qPrintable(ratio(f.startMs, base.startMs)), f.rssKB / 1024.0,
                                 qPrintable(ratio(f.rssKB, base.rssKB)), f.exitMs,
                                 qPrintable(ratio(f.exitMs, base.exitMs)));
        if (f.idleCore >= 0)
            out << QString::asprintf(" %9.1f%%", f.idleCore * 100);
        out << (f.listWhole ? "" : "  (list saved at exit NOT whole)") << "\n";
        out.flush();
        whole = whole && f.listWhole;
    };
    for (const Scenario& s : scenarios)
        print(s, measure(program, s, stall.serverPort(), false));
    print(started, measure(program, started, stall.serverPort(), true));
    out << "start: to the start-up line; exit: SIGTERM to the end, the list saved; "
           "idle core: share of one core over "
        << IdleMeasureMs / 1000 << " s, " << IdleSettleMs / 1000.0 << " s after the start-up line\n";
    return whole ? 0 : 1;
}
