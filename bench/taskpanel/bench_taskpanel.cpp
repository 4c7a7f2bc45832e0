// The task panel with a large list: how long until the first show, how
// much memory the list takes, and what keeping the table current costs
// while ten tasks report progress.
#include "TestEnv.h"
#include "XDownConvertWidget.h"
#include "XPref_General.h"
#include "XTask.h"
#include "XTaskModel.h"
#include "XTaskContrl.h"
#include "XTaskStore.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QListWidget>
#include <QTest>
#include <QTextStream>
#include <cstdio>

namespace {

constexpr int TaskCount = 10000;
constexpr int ReportingTasks = 10;
constexpr int ProgressSteps = 100;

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
        return id.isEmpty() ? new IdleTask(type) : new IdleTask(type, id);
    });
    XTaskStore::resetForTesting();

    const long rssStart = residentKB();
    XTaskStore* store = XTaskStore::instance();
    QList<XTask*> running;
    for (int i = 0; i < TaskCount; ++i) {
        XTask* task = store->createTask(QStringLiteral("http://www.youtube.com/watch?v=%1").arg(i), i % 5 == 0 ? 1 : 0);
        task->setTitle(QStringLiteral("Video number %1").arg(i));
        task->setFileSize(qint64(i) * 104729);
        task->setDuration(i % 3600);
        task->setResult(i % 3 == 0 ? 1 : 0);
        if (running.size() < ReportingTasks && task->taskType() == 0 && task->result() == 0) {
            task->setStatus(XTask::STATUS_DOWNLOADING);
            running << task;
        }
    }
    const long rssTasks = residentKB();

    QElapsedTimer timer;
    timer.start();
    auto* panel = new XDownConvertWidget;
    panel->setListView(true);
    panel->findChild<QListWidget*>(QStringLiteral("taskTypeList"))->setCurrentRow(XDownConvertWidget::AllRow);
    panel->resize(1000, 700);
    panel->show();
    QTest::qWaitForWindowExposed(panel);
    QApplication::processEvents();
    const qint64 firstShowMs = timer.elapsed();
    const long rssPanel = residentKB();

    timer.restart();
    for (int step = 1; step <= ProgressSteps; ++step) {
        for (XTask* task : qAsConst(running))
            task->setProgress(step);
        QApplication::processEvents();
    }
    const qint64 progressMs = timer.elapsed();

    QTextStream out(stdout);
    out << "tasks: " << TaskCount << "\n"
        << "first show: " << firstShowMs << " ms\n"
        << "memory of the task list: " << (rssTasks - rssStart) << " KB\n"
        << "memory of the panel: " << (rssPanel - rssTasks) << " KB\n"
        << "progress updates: " << ReportingTasks * ProgressSteps << " in " << progressMs << " ms ("
        << QString::number(double(progressMs) * 1000.0 / (ReportingTasks * ProgressSteps), 'f', 1)
        << " us each, painting included)\n";
    out.flush();

    XTaskContrl::instance()->stopAllTasks();
    delete panel;
    return 0;
}
