#pragma once

#include "XTask.h"

#include <QAbstractItemModel>
#include <QIcon>

// The category of a task, as masks: the filter of the task views and the
// counters combine them.
enum TaskCategory {
    TaskCategoryHidden = 1,          // not visible, whatever the kind
    TaskCategoryDownloading = 2,     // a visible download not finished and not failed
    TaskCategoryConverting = 4,      // a visible conversion not finished and not failed
    TaskCategoryDownloaded = 8,      // a visible finished download
    TaskCategoryConverted = 16,      // a visible finished conversion
    TaskCategoryAll = 30,            // the filter of every visible task
    TaskCategoryFailed = 64,         // a visible task that ended in an error
    TaskCategoryAnyVisible = TaskCategoryAll | TaskCategoryFailed, // counts every visible task
};

// The flat item model over the task store: one row per task in the store's
// order, ten columns. It refreshes the cells a task change touches, relays
// task events to the feed pages, and saves the task list when it goes.
class XTaskModel : public QAbstractItemModel
{
    Q_OBJECT
public:
    enum Column {
        StatusIconColumn = 0,
        TitleColumn,
        ProfileColumn,
        DurationColumn,
        FileSizeColumn,
        UrlColumn,
        SavePathColumn,
        ThumbnailFileColumn,
        StatusColumn,
        ThumbnailViewColumn,
        ColumnCount,
    };
    enum Role {
        SortRole = Qt::UserRole,
        TaskPointerRole,
        StatusIconRole,
        PlayIconRole,
        FileNameRole,
    };

    explicit XTaskModel(QObject* parent = nullptr);
    ~XTaskModel() override;

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool removeRows(int row, int count, const QModelIndex& parent = QModelIndex()) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    XTask* taskAt(int row) const;
    XTask* findTask(const QString& id) const;
    XTask* findTaskByUrl(const QString& url) const;
    int rowOfTask(XTask* task) const;
    int removeTask(XTask* task);
    // Removes those of the tasks that are in the list, in as few row
    // removals as their rows allow; the number removed.
    int removeTasks(const QList<XTask*>& tasks);
    XTask* addTask(const QString& url, int type);
    void removeFinished();
    int countTasks(int mask) const;
    // The visible tasks of every category in one pass: entry i counts the
    // category 1 << i (entry 5 the tasks of no known kind). countIn adds up
    // the entries a mask names.
    QVector<int> categoryCounts() const;
    static int countIn(const QVector<int>& counts, int mask);
    // The entry of categoryCounts a task counts in, -1 for none (hidden).
    static int categorySlot(const XTask* task);
    static constexpr int CategorySlotCount = 7;
    void setListView(bool listView) { m_listView = listView; }
    bool isListView() const { return m_listView; }

    static int taskCategory(const XTask* task);
    // The sort value of the status columns: the status, or for a stopped
    // task 101 finished, 100 stopped, 99 failed.
    static int statusRank(const XTask* task);
    // The text the Status column shows for a stopped task of this result,
    // or for the task's status.
    static QString statusText(const XTask* task);
    static QString resultText(int result);
    // The skin file of the task's status icon.
    static QString statusIconFile(const XTask* task);

signals:
    void statusChanged(const QString& id, int, int);
    void removeItem(int, const QString& id);
    void appendItem(int, const QString& id);

public slots:
    void taskDataChanged(XTask* task, XTask::DATA_CHANGED changed);

private:
    void connectAllTasks();
    // The download a conversion came from, or null.
    XTask* linkedDownload(const XTask* task) const;
    QString displayText(const XTask* task, int column) const;
    QVariant sortValue(const XTask* task, int column) const;
    QIcon statusIcon(const XTask* task) const;

    bool m_listView = true;
};
