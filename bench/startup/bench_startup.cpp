// Start-up with a large task list: the time from starting the program to
// its first shown window (the "command:close splash screen" line), and
// from SIGTERM to its exit, which writes the whole list back.
//
// Run through bench/run_all.sh, which gives it a HOME of its own.

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTextStream>

#include <algorithm>
#include <csignal>

namespace {
const int TaskCount = 10000;
const int Runs = 5;

QString dataConfigDir()
{
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
        + QStringLiteral("/Clipfetch/config");
    QDir().mkpath(dir);
    return dir;
}

void writeTaskList()
{
    QSettings ini(dataConfigDir() + QStringLiteral("/download.ini"), QSettings::IniFormat);
    ini.clear();
    const QString folder = QDir::tempPath() + QStringLiteral("/bench-videos");
    for (int i = 0; i < TaskCount; ++i) {
        ini.beginGroup(QStringLiteral("download_%1").arg(i));
        ini.setValue(QStringLiteral("id"), QStringLiteral("1700000000_%1_{00000000-0000-0000-0000-%2}")
                                               .arg(i + 1, 5, 10, QLatin1Char('0'))
                                               .arg(i, 12, 10, QLatin1Char('0')));
        ini.setValue(QStringLiteral("associateId"), QString());
        ini.setValue(QStringLiteral("srcUrl"), QString());
        ini.setValue(QStringLiteral("url"), QStringLiteral("http://www.youtube.com/watch?v=bench%1").arg(i));
        ini.setValue(QStringLiteral("title"), QStringLiteral("Benchmark video number %1").arg(i));
        ini.setValue(QStringLiteral("savePath"), folder);
        ini.setValue(QStringLiteral("tempSavePath"), QString());
        ini.setValue(QStringLiteral("profileId"), QString());
        ini.setValue(QStringLiteral("fileName"), folder + QStringLiteral("/video%1.flv").arg(i));
        ini.setValue(QStringLiteral("thumbFileName"), QString());
        ini.setValue(QStringLiteral("fileSize"), qlonglong(1000000 + i));
        ini.setValue(QStringLiteral("duration"), 60 + i % 600);
        ini.setValue(QStringLiteral("result"), i % 3 == 0 ? 1 : 0);
        ini.setValue(QStringLiteral("visible"), true);
        ini.endGroup();
    }
    ini.setValue(QStringLiteral("download/count"), TaskCount);
    ini.sync();

    // Restored tasks must not try to reach the network here.
    QSettings prefs(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
                        + QStringLiteral("/Clipfetch/settings.ini"),
                    QSettings::IniFormat);
    prefs.setValue(QStringLiteral("Pref_General_AutoTask"), false);
    prefs.sync();
}

struct Run
{
    qint64 shownMs = -1;
    qint64 exitMs = -1;
};

Run runOnce(const QString& program)
{
    Run run;
    QProcess p;
    p.setProgram(program);
    QElapsedTimer clock;
    clock.start();
    p.start();
    if (!p.waitForStarted(10000))
        return run;
    QByteArray out;
    while (p.state() == QProcess::Running && !out.contains("command:close splash screen")) {
        p.waitForReadyRead(50);
        out += p.readAllStandardOutput();
    }
    run.shownMs = clock.elapsed();
    clock.restart();
    ::kill(pid_t(p.processId()), SIGTERM);
    p.waitForFinished(60000);
    run.exitMs = clock.elapsed();
    return run;
}

qint64 median(QVector<qint64> v)
{
    std::sort(v.begin(), v.end());
    return v.isEmpty() ? -1 : v.at(v.size() / 2);
}
}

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

    QVector<qint64> shown, exited;
    for (int i = 0; i < Runs; ++i) {
        writeTaskList();
        const Run r = runOnce(program);
        shown << r.shownMs;
        exited << r.exitMs;
    }
    // The list the program wrote back on its way out must be whole.
    QSettings saved(dataConfigDir() + QStringLiteral("/download.ini"), QSettings::IniFormat);
    const int savedCount = saved.value(QStringLiteral("download/count")).toInt();
    out << "start-up with " << TaskCount << " tasks, median of " << Runs << " runs:\n";
    out << "  start to first shown window: " << median(shown) << " ms\n";
    out << "  SIGTERM to exit (list saved): " << median(exited) << " ms\n";
    out << "  tasks in the list saved at exit: " << savedCount << "\n";
    return savedCount == TaskCount ? 0 : 1;
}
