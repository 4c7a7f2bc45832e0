#pragma once

#include <QObject>

#include <functional>

class AutoSaver;

// Saves the task list soon after it changes: a burst of changes is written
// once, a second after the last one, and within 3 s of the first unsaved
// one even while changes keep coming, so a crash loses no more than that.
class TaskListAutoSave : public QObject
{
    Q_OBJECT
public:
    static constexpr int DefaultQuietMs = 1000;
    static constexpr int DefaultMaxWaitMs = 1500; // plus one quiet wait at most

    explicit TaskListAutoSave(std::function<void()> save, QObject* parent = nullptr);
    ~TaskListAutoSave() override;

    void changeOccurred();
    // Saves now when a change is waiting; true when it saved.
    bool saveIfPending();
    bool isPending() const;

    // The waits of every saver made afterwards (tests shorten them).
    static void setDelays(int quietMs, int maxMs);

public slots:
    // Called by the AutoSaver.
    void save();

private:
    std::function<void()> m_save;
    AutoSaver* m_saver;
};
