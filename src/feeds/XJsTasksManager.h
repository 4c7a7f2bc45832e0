#pragma once

#include "XTaskModel.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

// The feed page's "tasksManager": finds tasks by page address, keeps the
// page's list of video addresses and its paging position, turns the page's
// requests into createTask, translates the page's texts and passes task
// list and language changes on to the page. One per process, never freed.
class XJsTasksManager : public QObject
{
    Q_OBJECT
public:
    // The one instance; the parent counts only for the call that creates it.
    static XJsTasksManager* instance(QObject* parent = nullptr);

    void setTaskModel(XTaskModel* model);
    XTaskModel* taskModel() const { return m_taskModel; }
    QStringList feedHrefs() const { return m_hrefs; }

    // Drops the page scripts' connections (dataChanged, removeItem,
    // appendItem, languageChanged, selectFromBrowser): a script's handler
    // must not outlive its document, or the next task change calls into a
    // dead page.
    void disconnectPages();

    Q_INVOKABLE QString trString(const QString& key, int index);

public slots:
    // Id of the first download (not removed) of that exact address, or "".
    QString find(const QString& condition);
    void createTasks(const QStringList& tasks);
    void setFeedHrefList(const QStringList& hrefs, const QStringList& durations,
                         const QStringList& thumbnails, const QStringList& titles);
    void downloadAll();
    void openUrl(const QString& url);
    void selectFeed(const QString& href);
    void selectOneFromBrowser(const QString& taskId);
    void setFeedStartIndex(int index);
    int getFeedStartIndex();

signals:
    void createTask(const QStringList& urls);
    void dataChanged(const QString& id, int start, int end);
    void removeItem(int type, const QString& id);
    void appendItem(int type, const QString& id);
    void languageChanged(const QString& lang);
    void feedSelected(const QString& id, const QString& href);
    void notifyDownloadAll();
    void feedListReset(int count);
    void selectFromBrowser(const QString& taskId);

private slots:
    void doDownloadAll();

private:
    explicit XJsTasksManager(QObject* parent);

    // Guarded: the task panel that owns the model may go first.
    QPointer<XTaskModel> m_taskModel;
    QStringList m_hrefs;
    int m_feedStartIndex = 1;
};
