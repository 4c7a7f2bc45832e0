#pragma once

#include "EditionFlags.h"
#include "OxMessageBox.h"
#include "XPref_General.h"
#include "XPref_Task.h"
#include "XTask.h"
#include "XTaskModel.h"
#include "XTaskContrl.h"
#include "XTaskStore.h"
#include "TestEnv.h"

#include <QFile>
#include <QListWidget>
#include <QStringList>
#include <QTableView>
#include <QTest>

// A task that runs nothing: start, pause and stop only change its status,
// so the task panel and the scheduler can be watched without a network.
class FakeTask : public XTask
{
public:
    explicit FakeTask(int type) : m_type(type) {}
    FakeTask(int type, const QString& id) : XTask(id), m_type(type) {}
    int taskType() const override { return m_type; }
    int start() override
    {
        ++starts;
        setStatus(m_type == 0 ? STATUS_DOWNLOADING : STATUS_CONVERTING);
        return 0;
    }
    int stop() override
    {
        if (status() != STATUS_STOPPED)
            setStatus(STATUS_STOPPED);
        return 0;
    }
    int pause() override { return -1; }
    void deleteFiles() override { ++deletes; }
    int speed() const override { return kbPerSecond; }

    int starts = 0;
    int deletes = 0;
    int kbPerSecond = 0;

private:
    int m_type;
};

namespace UiTest {
// Shows the panel's table with a category row in a window of ordinary
// size: its status cells and cards are live widgets for the rows in sight.
template <class Panel>
inline bool showTable(Panel& panel, int categoryRow = 1, const QSize& size = QSize(1000, 700))
{
    panel.resize(size);
    panel.show();
    if (!QTest::qWaitForWindowExposed(&panel))
        return false;
    panel.template findChild<QListWidget*>(QStringLiteral("taskTypeList"))->setCurrentRow(categoryRow);
    auto* table = panel.template findChild<QTableView*>(QStringLiteral("taskTable"));
    return QTest::qWaitFor([table] { return table->isVisible() && table->viewport()->height() > 100; });
}

// A fresh preference store, task store and scheduler whose tasks are fakes.
inline void resetTasks()
{
    TestEnv::resetFramework();
    EditionFlags::reload();
    XTaskStore::setTaskFactory([](int type, const QString& id) -> XTask* {
        if (type != 0 && type != 1)
            return nullptr;
        return id.isEmpty() ? new FakeTask(type) : new FakeTask(type, id);
    });
    XTaskStore::resetForTesting();
    // The store loads its files on first use: start from an empty list.
    QFile::remove(XTaskStore::configFilePath(QStringLiteral("download")));
    QFile::remove(XTaskStore::configFilePath(QStringLiteral("convert")));
    XTaskContrl::instance()->resetForTesting();
}

// A quiet main window for intake tests: every question answered No, no
// auto-hide, auto start or notices, tasks saved into saveFolder, and new
// tasks started at once (startedFlag 0) or only added (1).
inline void prepareQuietIntake(const QString& saveFolder, int startedFlag)
{
    resetTasks();
    OxMessageBox::clearShown();
    OxMessageBox::setHandler([](const OxMessageRecord&) { return QMessageBox::No; });
    XPref_General::instance()->setAutoHide(false);
    XPref_General::instance()->setAutoTask(false);
    XPref_General::instance()->setShowTipWindow(false);
    XPref_Task::instance()->setSavePath(saveFolder);
    XPref_Task::instance()->setDiskLimitWriteSize(1);
    XPref_Task::instance()->setStartedFlag(startedFlag);
}
}
