/*
 * Stands between the feed page's script and the program. Requests from the page come in as slots
 * and leave as signals such as createTask and feedSelected, while task model changes are relayed
 * the other way by connecting the model's signals straight to signals of this object. The list of
 * addresses the page last handed over is the state that a later downloadAll works from, so the
 * page has to set it first.
 */
#include "XJsTasksManager.h"
#include "FeedLog.h"

#include "XTask.h"
#include "XTaskModel.h"
#include "XTaskStore.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDesktopServices>
#include <QUrl>

namespace {
// The page picks a text by its position, so the order is part of the contract: index 3 is
// "Download". The macro only marks the texts; trString translates them on each call, so an answer
// follows the language in use at that time.
const char* const ContentTitles[] = {
    QT_TRANSLATE_NOOP("web_feed_contentPage", "Views"),
    QT_TRANSLATE_NOOP("web_feed_contentPage", "Loading...."),
    QT_TRANSLATE_NOOP("web_feed_contentPage", "Failed to get video data"),
    QT_TRANSLATE_NOOP("web_feed_contentPage", "Download"),
    QT_TRANSLATE_NOOP("web_feed_contentPage", "No eligible videos found for"),
    QT_TRANSLATE_NOOP("web_feed_contentPage", "No eligible videos found"),
};
}

XJsTasksManager* XJsTasksManager::instance(QObject* parent)
{
    static XJsTasksManager* manager = new XJsTasksManager(parent);
    return manager;
}

XJsTasksManager::XJsTasksManager(QObject* parent)
    : QObject(parent)
{
    // downloadAll only emits notifyDownloadAll; this connection brings the request back to
    // doDownloadAll, which turns it into createTask.
    connect(this, &XJsTasksManager::notifyDownloadAll, this, &XJsTasksManager::doDownloadAll);
}

void XJsTasksManager::setTaskModel(XTaskModel* model)
{
    // Dropping the old connections first also covers the same model being set twice, which would
    // otherwise relay each change twice.
    if (m_taskModel)
        disconnect(m_taskModel, nullptr, this, nullptr);
    m_taskModel = model;
    if (!model)
        return;
    connect(model, &XTaskModel::statusChanged, this, &XJsTasksManager::dataChanged);
    connect(model, &XTaskModel::removeItem, this, &XJsTasksManager::removeItem);
    connect(model, &XTaskModel::appendItem, this, &XJsTasksManager::appendItem);
}

// A null receiver drops every listener of these five signals, C++ ones included, so such a
// listener must connect again afterwards. The links from the task model into this object stay, as
// do the listeners of createTask, feedSelected and feedListReset.
void XJsTasksManager::disconnectPages()
{
    disconnect(this, &XJsTasksManager::dataChanged, nullptr, nullptr);
    disconnect(this, &XJsTasksManager::removeItem, nullptr, nullptr);
    disconnect(this, &XJsTasksManager::appendItem, nullptr, nullptr);
    disconnect(this, &XJsTasksManager::languageChanged, nullptr, nullptr);
    disconnect(this, &XJsTasksManager::selectFromBrowser, nullptr, nullptr);
}

QString XJsTasksManager::find(const QString& condition)
{
    const XTask* task = XTaskStore::instance()->findTaskByUrl(condition);
    return task ? task->id() : QString();
}

void XJsTasksManager::createTasks(const QStringList& tasks) { emit createTask(tasks); }

void XJsTasksManager::setFeedHrefList(const QStringList& hrefs, const QStringList&, const QStringList&,
                                      const QStringList&)
{
    // Only the addresses are kept; durations, thumbnails and titles are accepted and ignored.
    m_hrefs = hrefs;
    emit feedListReset(m_hrefs.size());
}

void XJsTasksManager::downloadAll() { emit notifyDownloadAll(); }

void XJsTasksManager::openUrl(const QString& url)
{
    // Pages hand over their own addresses only; anything else (a local
    // file, a script address) is not something to open from a feed.
    const QUrl address(url, QUrl::TolerantMode);
    const QString scheme = address.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) {
        qWarning() << "feed page asked to open a non-web address:" << url;
        return;
    }
    QDesktopServices::openUrl(address);
}

void XJsTasksManager::selectFeed(const QString& href) { emit feedSelected(find(href), href); }

void XJsTasksManager::selectOneFromBrowser(const QString&) {}

void XJsTasksManager::setFeedStartIndex(int index) { m_feedStartIndex = index; }

int XJsTasksManager::getFeedStartIndex() { return m_feedStartIndex; }

QString XJsTasksManager::trString(const QString& key, int index)
{
    if (key == QLatin1String("feedContentTitle")) {
        // With six titles, 0 to 5 are valid; -1 or 6 yields an empty string instead of a read
        // outside the array.
        if (index < 0 || index >= int(sizeof(ContentTitles) / sizeof(ContentTitles[0])))
            return QString();
        return QCoreApplication::translate("web_feed_contentPage", ContentTitles[index]);
    }
    if (key == QLatin1String("errorDesc")) {
        qCDebug(lcFeeds) << "error code=" << index;
        // The boundary belongs to conversion: 1000 gives "Failed to convert", 1001 gives "Failed
        // to download".
        return index > 1000 ? QCoreApplication::translate("web_Page", "Failed to download")
                            : QCoreApplication::translate("web_Page", "Failed to convert");
    }
    return QString();
}

void XJsTasksManager::doDownloadAll()
{
    const QStringList hrefs = m_hrefs;
    createTasks(hrefs);
}
