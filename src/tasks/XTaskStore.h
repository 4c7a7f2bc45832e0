#pragma once

#include <QHash>
#include <QSet>
#include <QMap>
#include <QVector>
#include <QString>

#include <functional>
#include <memory>

class TaskListAutoSave;
class XTask;

// Owns every task and keeps the task list across runs in two INI files,
// config/download.ini and config/convert.ini in the data folder. Rows are
// the downloads in id order, then the conversions in id order; since ids
// begin with the creation time, that is the order of creation.
class XTaskStore
{
public:
    using TaskMap = QMap<QString, XTask*>;
    // Makes a task of a kind (0 download, 1 conversion); an empty id asks
    // for a new one. Null for any other kind.
    using TaskFactory = std::function<XTask*(int type, const QString& id)>;
    // Makes a task of one kind; an empty id asks for a new one.
    using KindFactory = std::function<XTask*(const QString& id)>;

    static XTaskStore* instance();
    ~XTaskStore();

    int count() const;
    int countOf(int type) const;
    XTask* taskAt(int row) const;
    // The row of a task, or -1.
    int rowOf(const XTask* task) const;
    XTask* findTask(const QString& id) const;
    XTask* findTaskByUrl(const QString& url) const;

    XTask* createTask(const QString& url, int type);
    // As above; beforeInsert gets the row the new task is about to take,
    // just before it is inserted (the task model announces the row there).
    XTask* createTask(const QString& url, int type, const std::function<void(int row)>& beforeInsert);
    int removeTask(const QString& id);
    int markRemoved(const QString& id);

    void saveAll();
    void loadAll();
    void saveTasks(const QString& kind, const TaskMap& tasks);
    void loadTasks(const QString& kind, TaskMap& tasks);
    static QString configFilePath(const QString& name);

    // Notes a change of the stored list: it is written a few seconds after
    // the last change, and at the latest some 15 s after the first, so a
    // crash loses no more than that.
    void scheduleSave();
    bool isSavePending() const;

    // The library of a task kind registers how to make it, before the
    // first instance(); downloads are known from the start. A kind nobody
    // registered is not made (createTask and the loader give none).
    static void registerKind(int type, KindFactory factory);

    // Tests: the factory makes the tasks of createTask and of the loader
    // (null restores the real kinds); resetForTesting drops the store, its
    // tasks included, so the next instance() loads the files again.
    static void setTaskFactory(TaskFactory factory);
    static void resetForTesting();

private:
    XTaskStore();
    static XTask* makeTask(int type, const QString& id);
    void watchTask(XTask* task);
    void writeAll();
    void ensureRows() const;
    // Where a task of that type and id stands, or would stand, in the rows.
    int rowForId(int type, const QString& id) const;

    TaskMap m_downloads;
    TaskMap m_converts;
    std::unique_ptr<TaskListAutoSave> m_autoSave;
    mutable QVector<XTask*> m_rows;
    mutable bool m_rowsValid = false;
    // Kinds whose stored tasks could not be made: their files are not written.
    QSet<QString> m_unmadeKinds;
};
