#pragma once

#include <QObject>

#include <functional>

class AutoSaver;

// Saves the task list in the cookie jar's rhythm: a burst of changes is
// written once, a few seconds after the last one, and never much later
// than 15 s after the first unsaved one.
class TaskListAutoSave : public QObject
{
    Q_OBJECT
public:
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
