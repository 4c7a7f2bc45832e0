// Load and save of a task list of 10,000 tasks beside those of an empty
// list (the anchor) in the same run, and the row walks that the views and
// the scheduler make over the list. Prints what it measured.

#include "XConvertTask.h"
#include "XTask.h"
#include "XTaskContrl.h"
#include "XTaskModel.h"
#include "XTaskStore.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTextStream>

#include <ctime>

namespace {
// Together these make the 10,000 tasks named in the table heading that main() prints, which is
// fixed text and has to change with them.
constexpr int Downloads = 8000;
constexpr int Converts = 2000;

QTextStream& out()
{
    static QTextStream stream(stdout);
    return stream;
}

// Divides as double: 50,000,000 ns over 10,000 items prints 50.00 ms and 5.00 us per task.
void report(const char* what, qint64 ns, int items)
{
    out() << QString::asprintf("%-34s %10.2f ms  (%7.2f us per task)\n", what, ns / 1e6, ns / 1e3 / items);
    // Flushed after each row, so that a run that stops early still shows what it had measured.
    out().flush();
}

// Apart from the thumbnail name, which takes the task's id, the values depend on i alone, so two
// lists of the same size carry the same data. Odd tasks get a profile and even ones none; every
// third has result 1.
void fill(XTask* task, int i)
{
    task->setSrcUrl(QStringLiteral("http://www.youtube.com/watch?v=%1").arg(i));
    task->setTitle(QStringLiteral("A video title of ordinary length, number %1").arg(i));
    task->setSavePath(QStringLiteral("/home/user/Videos/Clipfetch"));
    task->setTempSavePath(QStringLiteral("/home/user/Videos/Clipfetch/temp"));
    task->setProfileId(i % 2 ? QStringLiteral("mp4-default") : QString());
    task->setFileName(QStringLiteral("/home/user/Videos/Clipfetch/temp/video %1.flv").arg(i));
    task->setThumbFileName(QStringLiteral("/home/user/Videos/Clipfetch/temp/%1.jpg").arg(task->id()));
    // Widened before the multiplication: from i = 2048 on, the product no longer fits a 32-bit
    // int.
    task->setFileSize(qint64(i) * 1048576);
    task->setDuration(i % 7200);
    task->setResult(i % 3 == 0 ? 1 : 0);
}

// CPU time of this thread: on a shared machine it varies less than the
// wall time.
qint64 cpuNs()
{
    // Work handed to another thread shows up in the wall time but not here.
    timespec t {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

struct Timing
{
    qint64 wallNs = 0;
    qint64 cpuNs = 0;
};

// The wall clock starts before the CPU clock and is read first at the end; a braced list is
// evaluated left to right, so the order matches the fields of Timing.
template <class Work>
Timing timed(Work work)
{
    QElapsedTimer timer;
    timer.start();
    const qint64 cpu = cpuNs();
    work();
    return {timer.nsecsElapsed(), cpuNs() - cpu};
}

// The three timings of one run, with the number of tasks found after the reload, which main()
// checks.
struct LoadAndSave
{
    Timing save;
    Timing saveAgain;
    Timing load;
    int loaded = 0;
};

// Fills the store, saves it twice, drops it and loads it back.
LoadAndSave loadAndSave(int downloads, int converts)
{
    // The files go before instance() is called, or the tasks of an earlier run would be read back
    // and added to these.
    XTaskStore::resetForTesting();
    QFile::remove(XTaskStore::configFilePath(QStringLiteral("download")));
    QFile::remove(XTaskStore::configFilePath(QStringLiteral("convert")));
    XTaskStore* store = XTaskStore::instance();
    // The first tasks are created with kind 0 and the rest with 1. With 0 and 0 the loop does not
    // run, which leaves the empty list for the anchor.
    for (int i = 0; i < downloads + converts; ++i)
        fill(store->createTask(QStringLiteral("http://stream.example/%1.flv").arg(i), i < downloads ? 0 : 1), i);
    LoadAndSave r;
    r.save = timed([store] { store->saveAll(); });
    r.saveAgain = timed([store] { store->saveAll(); });
    XTaskStore::resetForTesting();
    // The reset dropped the store, so this instance() call has to build it again from the files;
    // that is the load being timed.
    r.load = timed([&r] { r.loaded = XTaskStore::instance()->count(); });
    return r;
}
}

int main(int argc, char** argv)
{
    // Never touch the user's own task list: every file goes to a folder of
    // the run's own.
    QTemporaryDir home;
    // Set before the first store call, so that the paths it asks for already lie in the temporary
    // folder. The folder is declared ahead of app and so is removed after it.
    qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toLocal8Bit());
    QCoreApplication app(argc, argv);
    // As the program does before its list opens: the store makes
    // conversions only once their kind is known.
    XConvertTask::registerKind();
    const int total = Downloads + Converts;
    const LoadAndSave anchor = loadAndSave(0, 0);
    const LoadAndSave big = loadAndSave(Downloads, Converts);
    out() << QString::asprintf("%-31s %25s %25s\n", "", "empty list: wall, CPU", "10,000 tasks: wall, CPU");
    const auto row = [](const char* what, const Timing& a, const Timing& t) {
        out() << QString::asprintf("%-31s %11.2f ms %9.2f ms %11.2f ms %9.2f ms\n", what, a.wallNs / 1e6, a.cpuNs / 1e6,
                                   t.wallNs / 1e6, t.cpuNs / 1e6);
    };
    row("save both task files", anchor.save, big.save);
    row("save again over the old files", anchor.saveAgain, big.saveAgain);
    row("load both task files", anchor.load, big.load);
    out().flush();
    if (big.loaded != total) {
        out() << "error: loaded " << big.loaded << " tasks\n";
        return 1;
    }
    // The second half builds its own list, so the store and files left by loadAndSave() must go
    // first.
    XTaskStore::resetForTesting();
    QFile::remove(XTaskStore::configFilePath(QStringLiteral("download")));
    QFile::remove(XTaskStore::configFilePath(QStringLiteral("convert")));

    out() << "\ntask list of " << total << " tasks (" << Downloads << " downloads, " << Converts << " conversions)\n";

    QElapsedTimer timer;
    timer.start();
    XTaskStore* store = XTaskStore::instance();
    for (int i = 0; i < total; ++i)
        fill(store->createTask(QStringLiteral("http://stream.example/%1.flv").arg(i), i < Downloads ? 0 : 1), i);
    report("create and fill", timer.nsecsElapsed(), total);

    timer.restart();
    store->saveAll();
    report("save both task files", timer.nsecsElapsed(), total);
    // Integer division, so the sizes are rounded down to whole KiB.
    out() << "  download.ini " << QFileInfo(XTaskStore::configFilePath("download")).size() / 1024 << " KiB, convert.ini "
          << QFileInfo(XTaskStore::configFilePath("convert")).size() / 1024 << " KiB\n";

    timer.restart();
    store->saveAll();
    report("save again over the old files", timer.nsecsElapsed(), total);

    timer.restart();
    XTaskStore::resetForTesting();
    report("delete every task", timer.nsecsElapsed(), total);

    timer.restart();
    store = XTaskStore::instance();
    // Read before the report and the count check, so that neither is part of the load time.
    const qint64 loadNs = timer.nsecsElapsed();
    report("load both task files", loadNs, total);
    if (store->count() != total) {
        out() << "error: loaded " << store->count() << " tasks\n";
        return 1;
    }

    auto* model = new XTaskModel;
    XTaskContrl::instance()->setModel(model);
    timer.restart();
    // The titles are thrown away; the time covers rowCount(), index() and data() for each row.
    for (int row = 0; row < model->rowCount(); ++row)
        model->data(model->index(row, XTaskModel::TitleColumn));
    report("title of every row", timer.nsecsElapsed(), total);

    timer.restart();
    const int rounds = 10;
    for (int n = 0; n < rounds; ++n)
        XTaskContrl::instance()->getStatistics();
    report("statistics pass (each)", timer.nsecsElapsed() / rounds, total);

    timer.restart();
    // The count check above ensures that this row exists. The progress runs from 0 to 99 over and
    // over, so no two calls in a row carry the same value.
    XTask* last = store->taskAt(total - 1);
    for (int n = 0; n < 1000; ++n)
        last->setProgress(n % 100);
    report("1000 progress notices of one row", timer.nsecsElapsed(), 1000);

    timer.restart();
    // No task was created with this address, so no early match can shorten the search.
    store->findTaskByUrl(QStringLiteral("not there"));
    report("address lookup, a miss", timer.nsecsElapsed(), total);

    timer.restart();
    delete model;
    report("model goes (saves the list)", timer.nsecsElapsed(), total);
    XTaskStore::resetForTesting();
    return 0;
}
