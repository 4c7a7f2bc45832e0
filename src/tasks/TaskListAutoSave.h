#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <functional>

// Debounces saving of the task list: a burst of changes is written once,
// quietMs after the last change, but never later than about maxMs after the
// first unsaved one, so a steady stream of progress still gets saved.
class TaskListAutoSave : public QObject
{
    Q_OBJECT
public:
    explicit TaskListAutoSave(std::function<void()> save, QObject* parent = nullptr);
    ~TaskListAutoSave() override;

    void changeOccurred();
    // Saves now when a change is waiting; true when it saved.
    bool saveIfPending();
    // Forgets the waiting change (the owner has just saved).
    void clearPending();
    bool isPending() const { return m_firstChange.isValid(); }

    // The delays of every saver made afterwards (tests shorten them).
    static void setDelays(int quietMs, int maxMs);
    static int quietDelay();
    static int maxDelay();

private:
    std::function<void()> m_save;
    QTimer m_timer;
    QElapsedTimer m_firstChange;
};
