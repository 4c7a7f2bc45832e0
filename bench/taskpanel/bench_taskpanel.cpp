// The task panel with a large list, beside the panel with an empty list
// (the anchor) in the same run: how long until the first show and how much
// memory the panel takes, in both views; and what a progress report of
// many running tasks costs and how much of the view it repaints, beside
// the same running tasks in a list of their own; and how long deleting
// every task (select all, Delete) and clearing the completed ones take,
// per task, beside a list a tenth the size; and what a download's start and
// stop cost in a list of 50,000 beside a list of 1,000.
#include "OxMessageBox.h"
#include "TaskListAutoSave.h"
#include "TestEnv.h"
#include "XDownConvertWidget.h"
#include "XDownloadTask.h"
#include "XPref_General.h"
#include "XPref_Task.h"
#include "XTask.h"
#include "XTaskModel.h"
#include "XTaskContrl.h"
#include "XTaskStore.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QListWidget>
#include <QPaintEvent>
#include <QTableView>
#include <QTest>
#include <QTextStream>
#include <cstdio>

namespace {

constexpr int TaskCount = 10000;
constexpr int ReportingTasks = 100;
constexpr int ProgressSteps = 20;

// A task that never runs: the benchmark drives its fields by hand.
class IdleTask : public XTask
{
public:
    explicit IdleTask(int type) : m_type(type) {}
    IdleTask(int type, const QString& id) : XTask(id), m_type(type) {}
    int taskType() const override { return m_type; }
    int start() override { return 0; }
    int stop() override { return 0; }
    int pause() override { return -1; }

private:
    int m_type;
};

// A download that finds its stream and receives at once when started, so
// the scheduler shares the limit anew on each start and stop.
class ReceivingTask : public XDownloadTask
{
public:
    ReceivingTask() = default;
    explicit ReceivingTask(const QString& id) : XDownloadTask(id) {}
    ~ReceivingTask() override { m_status = STATUS_STOPPED; }
    int start() override
    {
        m_result = 0;
        setStatus(STATUS_CAPTURING);
        setStatus(STATUS_DOWNLOADING);
        return 0;
    }
    int stop() override
    {
        setStatus(STATUS_STOPPED);
        return 0;
    }
};

long residentKB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> lines = status.readAll().split('\n');
    for (const QByteArray& line : lines) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    }
    return -1;
}

void quietMessages(QtMsgType type, const QMessageLogContext&, const QString& msg)
{
    if (type >= QtWarningMsg)
        fprintf(stderr, "%s\n", qPrintable(msg));
}

// The share of the viewport's area painted, summed over its paints.
class PaintedArea : public QObject
{
public:
    explicit PaintedArea(QWidget* viewport) : m_viewport(viewport) { viewport->installEventFilter(this); }
    // In rows of that height across the whole viewport.
    double rows(int rowHeight) const
    {
        const double row = double(m_viewport->width()) * rowHeight;
        return row > 0 ? m_area / row : 0;
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            for (const QRect& r : static_cast<QPaintEvent*>(event)->region())
                m_area += double(r.width()) * r.height();
        }
        return false;
    }

private:
    QWidget* m_viewport;
    double m_area = 0;
};

struct Figures
{
    qint64 firstShowMs = 0;
    long panelKB = 0;
    double reportUs = 0;       // per progress report, painting included
    double paintedPerReport = 0; // rows painted per report
    double noticesPerReport = 0; // the panel's change notices per report
};

// A panel over the store's tasks, shown with every category in sight.
XDownConvertWidget* showPanel(bool listView)
{
    auto* panel = new XDownConvertWidget;
    panel->setListView(listView);
    panel->findChild<QListWidget*>(QStringLiteral("taskTypeList"))->setCurrentRow(XDownConvertWidget::AllRow);
    panel->resize(1000, 700);
    panel->show();
    if (!QTest::qWaitForWindowExposed(panel))
        fprintf(stderr, "panel not shown\n");
    QApplication::processEvents();
    return panel;
}

// A panel over `tasks` tasks, of which `running` report progress.
Figures measure(int tasks, int running, bool listView)
{
    XTaskStore::resetForTesting();
    XTaskContrl::instance()->resetForTesting();
    XTaskStore* store = XTaskStore::instance();
    QList<XTask*> reporting;
    for (int i = 0; i < tasks; ++i) {
        XTask* task = store->createTask(QStringLiteral("http://www.youtube.com/watch?v=%1").arg(i), i % 5 == 0 ? 1 : 0);
        task->setTitle(QStringLiteral("Video number %1").arg(i));
        task->setFileSize(qint64(i) * 104729);
        task->setDuration(i % 3600);
        task->setVisible(true);
        const bool runs = i % (qMax(1, tasks / qMax(1, running))) == 0 && reporting.size() < running;
        task->setResult(runs || i % 3 ? 0 : 1);
        if (runs) {
            task->setStatus(XTask::STATUS_DOWNLOADING);
            reporting << task;
        }
    }
    QApplication::processEvents();
    Figures f;
    const long rssBefore = residentKB();
    QElapsedTimer timer;
    timer.start();
    auto* panel = showPanel(listView);
    f.firstShowMs = timer.elapsed();
    f.panelKB = residentKB() - rssBefore;

    if (!reporting.isEmpty()) {
        auto* table = panel->findChild<QTableView*>(QStringLiteral("taskTable"));
        // The running tasks on top, in sight.
        table->sortByColumn(0, Qt::AscendingOrder);
        QTest::qWait(50);
        PaintedArea painted(table->viewport());
        int notices = 0;
        QObject::connect(panel, &XDownConvertWidget::taskDataChanged, [&notices] { ++notices; });
        timer.restart();
        for (int step = 1; step <= ProgressSteps; ++step) {
            for (XTask* task : qAsConst(reporting))
                task->setProgress(step);
            QApplication::processEvents();
        }
        const int reports = reporting.size() * ProgressSteps;
        f.reportUs = timer.nsecsElapsed() / 1e3 / reports;
        f.paintedPerReport = painted.rows(table->rowHeight(0)) / reports;
        // Those still due are told within a moment.
        QTest::qWait(300);
        f.noticesPerReport = double(notices) / reports;
    }
    XTaskContrl::instance()->stopAllTasks();
    delete panel;
    return f;
}

// Microseconds per task for deleting all `tasks` tasks, and for clearing
// the completed ones (every third) of a fresh list of that size.
QPair<double, double> removal(int tasks)
{
    QPair<double, double> us;
    // Every question answered Yes, as the user would.
    OxMessageBox::setHandler([](const OxMessageRecord&) { return QMessageBox::Yes; });
    for (const bool finishedOnly : {false, true}) {
        XTaskStore::resetForTesting();
        XTaskContrl::instance()->resetForTesting();
        XTaskStore* store = XTaskStore::instance();
        for (int i = 0; i < tasks; ++i) {
            XTask* task = store->createTask(QStringLiteral("http://www.youtube.com/watch?v=%1").arg(i), i % 5 == 0 ? 1 : 0);
            task->setTitle(QStringLiteral("Video number %1").arg(i));
            task->setVisible(true);
            task->setResult(i % 3 ? 0 : 1);
        }
        auto* panel = showPanel(true);
        const int removed = finishedOnly ? (tasks + 2) / 3 : tasks;
        QElapsedTimer timer;
        timer.start();
        if (finishedOnly) {
            panel->removeFinished();
        } else {
            panel->selectAll();
            panel->delSelectedTask();
        }
        QApplication::processEvents();
        const double perTask = timer.nsecsElapsed() / 1e3 / qMax(1, removed);
        if (store->count() != tasks - removed)
            fprintf(stderr, "%d tasks left, expected %d\n", store->count(), tasks - removed);
        (finishedOnly ? us.second : us.first) = perTask;
        delete panel;
    }
    return us;
}

// Microseconds for one start and one stop of a download in a list of
// `tasks` tasks shown in the panel, with three other downloads receiving.
double startStop(int tasks)
{
    constexpr int Running = 4;
    const int Rounds = qEnvironmentVariableIntValue("CLIPFETCH_BENCH_ROUNDS") > 0 ? qEnvironmentVariableIntValue("CLIPFETCH_BENCH_ROUNDS") : 200;
    // The list is saved every second or so while changes come, however many
    // they are: a cost of the time the rounds take, not of a change, and
    // left out of this figure.
    TaskListAutoSave::setDelays(3600 * 1000, 3600 * 1000);
    XTaskStore::resetForTesting();
    XTaskContrl::instance()->resetForTesting();
    XPref_Task::instance()->setMaxDownloadNum(Running);
    XPref_Task::instance()->setGlobalSpeed(500);
    XTaskStore* store = XTaskStore::instance();
    QList<XTask*> downloads;
    for (int i = 0; i < tasks; ++i) {
        XTask* task = store->createTask(QStringLiteral("http://www.youtube.com/watch?v=%1").arg(i), i % 5 == 0 ? 1 : 0);
        task->setTitle(QStringLiteral("Video number %1").arg(i));
        task->setVisible(true);
        if (task->taskType() == 0 && downloads.size() < Running)
            downloads << task;
    }
    auto* panel = showPanel(true);
    XTaskContrl* contrl = XTaskContrl::instance();
    for (int i = 1; i < downloads.size(); ++i)
        contrl->startTask(downloads[i]);
    QApplication::processEvents();
    QElapsedTimer timer;
    timer.start();
    for (int round = 0; round < Rounds; ++round) {
        contrl->startTask(downloads[0]);
        contrl->stopTask(downloads[0]);
    }
    QApplication::processEvents();
    const double us = timer.nsecsElapsed() / 1e3 / Rounds;
    if (downloads[1]->status() != XTask::STATUS_DOWNLOADING || static_cast<XDownloadTask*>(downloads[1])->speedLimit() != 500 / (Running - 1))
        fprintf(stderr, "the other downloads do not hold their share\n");
    contrl->stopAllTasks();
    delete panel;
    XPref_Task::instance()->setGlobalSpeed(-1);
    TaskListAutoSave::setDelays(TaskListAutoSave::DefaultQuietMs, TaskListAutoSave::DefaultMaxWaitMs);
    return us;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    qInstallMessageHandler(quietMessages);
    TestEnv::resetFramework();
    XPref_General::instance()->setAutoTask(false);
    XTaskStore::setTaskFactory([](int type, const QString& id) -> XTask* {
        if (type != 0 && type != 1)
            return nullptr;
        if (type == 0)
            return id.isEmpty() ? new ReceivingTask : new ReceivingTask(id);
        return id.isEmpty() ? new IdleTask(type) : new IdleTask(type, id);
    });

    QTextStream out(stdout);
    out << QString::asprintf("%-40s %8s %9s %13s %19s %15s\n", "", "show ms", "panel KB", "us per report",
                             "rows painted/report", "notices/report");
    const auto print = [&](const QString& name, const Figures& f) {
        out << QString::asprintf("%-40s %8lld %9ld", qPrintable(name), f.firstShowMs, f.panelKB);
        if (f.reportUs > 0)
            out << QString::asprintf(" %13.1f %19.3f %15.3f", f.reportUs, f.paintedPerReport, f.noticesPerReport);
        out << "\n";
        out.flush();
    };
    const QString only = qEnvironmentVariable("CLIPFETCH_BENCH_ONLY");
    const bool removalOnly = only == QLatin1String("removal");
    for (const bool list : {false, true}) {
        if (!only.isEmpty())
            break;
        const QString view = list ? QStringLiteral("list") : QStringLiteral("thumbnails");
        print(QStringLiteral("empty list (anchor), ") + view, measure(0, 0, list));
        print(QStringLiteral("%1 running alone (anchor), ").arg(ReportingTasks) + view,
              measure(ReportingTasks, ReportingTasks, list));
        print(QStringLiteral("%1 tasks, %2 running, ").arg(TaskCount).arg(ReportingTasks) + view,
              measure(TaskCount, ReportingTasks, list));
    }
    out << "a report is one task's progress change, the running tasks sorted on top; rows painted/report: "
           "the area painted per report, in rows of the view; notices/report: the panel's change notices, on each of "
           "which the main window looks at the whole list for its tool bar\n";
    if (only.isEmpty() || removalOnly) {
        out << QString::asprintf("\n%-40s %16s %20s\n", "", "delete all, us", "clear completed, us");
        out.flush();
        removal(TaskCount / 100); // warms up what a first deletion loads
        for (const int tasks : {TaskCount / 10, TaskCount}) {
            const QPair<double, double> us = removal(tasks);
            out << QString::asprintf("%-40s %16.1f %20.1f\n",
                                     qPrintable(QStringLiteral("%1 tasks%2").arg(tasks).arg(tasks < TaskCount ? QStringLiteral(" (anchor)") : QString())),
                                     us.first, us.second);
            out.flush();
        }
        out << "per task removed; the same figure for both sizes means the removal grows with the tasks removed alone\n";
    }
    if (removalOnly)
        return 0;
    out << QString::asprintf("\n%-40s %20s\n", "", "start + stop, us");
    out.flush();
    startStop(100); // warms up
    for (const int tasks : {1000, 50000}) {
        out << QString::asprintf("%-40s %20.1f\n",
                                 qPrintable(QStringLiteral("%1 tasks%2").arg(tasks).arg(tasks == 1000 ? QStringLiteral(" (anchor)") : QString())),
                                 startStop(tasks));
        out.flush();
    }
    out << "one download started and stopped by the scheduler while three others receive their stream under a shared "
           "limit; the same figure for both sizes means a change of status costs the running downloads, not the list\n";
    return 0;
}
