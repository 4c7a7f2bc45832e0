/*
 * Presents the stored download and conversion tasks to item views as a flat table, and keeps those
 * views in step as tasks are added, changed and removed. The list itself belongs to XTaskStore: a
 * read fetches the task by its row, so a model index carries no pointer. Rows have to be added and
 * removed through this model, because it wraps the store's change in Qt's begin and end calls. A
 * task's dataChanged signal arrives at taskDataChanged, which turns it into a cell refresh and,
 * for a status change, a signal with the download's id. Category masks derived from visibility,
 * kind, status and result drive the counters.
 */
#include "XTaskModel.h"
#include "TaskLog.h"

#include "OxSkin.h"
#include "SharedHelpers.h"
#include "VideoSiteRules.h"
#include "XProfileModel.h"
#include "XTaskStore.h"

#include <QBrush>
#include <QDebug>
#include <QFileInfo>
#include <QFont>
#include <QGuiApplication>
#include <QPointer>
#include <QSize>

#include <algorithm>

namespace {
// The values index StatusIconFiles and the loaded icons, so a new icon goes before IconCount and
// its file name at the same position in that array.
enum StatusIcon { IconStop, IconDownload, IconPause, IconConvert, IconWait, IconDone, IconError, IconCount };

const char* const StatusIconFiles[IconCount] = {
    "task_stop.png", "task_download.png", "task_pause.png", "task_convert.png",
    "task_wait.png", "task_done.png", "task_error.png",
};

bool hasSkin() { return OxSkin::current() != nullptr; }

// Absolute path of a file of the current skin, "" without a skin.
QString skinFilePath(const QString& name)
{
    const OxSkin* skin = OxSkin::current();
    return skin ? skin->fileInfo(name).absoluteFilePath() : QString();
}

QString profileShortName(const QString& profileId) { return XProfileModel::instance()->profileShortName(profileId); }

// The result counts only once the task is stopped: 1 gives the done icon, 0 the stop icon, -994
// the error icon. A waiting or paused task keeps its own icon whatever result it still holds.
StatusIcon statusIconOf(const XTask* task)
{
    switch (task->status()) {
    case XTask::STATUS_WAITING:
        return IconWait;
    case XTask::STATUS_CAPTURING:
    case XTask::STATUS_DOWNLOADING:
        return IconDownload;
    case XTask::STATUS_CONVERTING:
        return IconConvert;
    case XTask::STATUS_PAUSED:
        return IconPause;
    case XTask::STATUS_STOPPED:
        break;
    }
    if (task->result() > 0)
        return IconDone;
    return task->result() < 0 ? IconError : IconStop;
}

// Loaded once per process from the skin; tried again while there is none.
struct StatusIcons
{
    QIcon icons[IconCount];
    bool loaded = false;
};

// Without a skin the icons stay null and loaded stays false, so the next call tries again; callers
// get an empty QIcon meanwhile.
StatusIcons& statusIcons()
{
    static StatusIcons icons;
    if (!icons.loaded && hasSkin()) {
        for (int i = 0; i < IconCount; ++i)
            icons.icons[i] = QIcon(skinFilePath(QLatin1String(StatusIconFiles[i])));
        icons.loaded = true;
    }
    return icons;
}

// The task's address: the video page when capture recorded one.
QString addressOf(const XTask* task)
{
    return task->srcUrl().isEmpty() ? task->url() : task->srcUrl();
}

// Waiting and paused tasks do not count as running: their Status cell shows text, while a running
// task's shows its progress.
bool isRunning(const XTask* task)
{
    const XTask::TASK_STATUS status = task->status();
    return status == XTask::STATUS_CAPTURING || status == XTask::STATUS_DOWNLOADING || status == XTask::STATUS_CONVERTING;
}

// Indexed by Column, so the order must follow that enum. The macro only marks the texts for
// translation; headerData translates them when asked, and its tr() looks them up under the same
// "XTaskModel" context.
const char* const HeaderTexts[XTaskModel::ColumnCount] = {
    "",
    QT_TRANSLATE_NOOP("XTaskModel", "Title"),
    QT_TRANSLATE_NOOP("XTaskModel", "Profile"),
    QT_TRANSLATE_NOOP("XTaskModel", "Duration"),
    QT_TRANSLATE_NOOP("XTaskModel", "File Size"),
    QT_TRANSLATE_NOOP("XTaskModel", "URL"),
    QT_TRANSLATE_NOOP("XTaskModel", "Saving Path"),
    QT_TRANSLATE_NOOP("XTaskModel", "Thumbnail File"),
    QT_TRANSLATE_NOOP("XTaskModel", "Status"),
    QT_TRANSLATE_NOOP("XTaskModel", "Thumbnail View"),
};
}

XTaskModel::XTaskModel(QObject* parent)
    : QAbstractItemModel(parent)
{
    // Covers the tasks the store already holds; those created later are connected in addTask.
    connectAllTasks();
}

XTaskModel::~XTaskModel()
{
    XTaskStore::instance()->saveAll();
}

void XTaskModel::connectAllTasks()
{
    XTaskStore* store = XTaskStore::instance();
    // taskAt returns null past the last row, which ends the loop. The unique connection keeps a
    // task from being connected twice, which would refresh its cells twice per change.
    for (int row = 0; XTask* task = store->taskAt(row); ++row)
        connect(task, &XTask::dataChanged, this, &XTaskModel::taskDataChanged, Qt::UniqueConnection);
}

QModelIndex XTaskModel::index(int row, int column, const QModelIndex& parent) const
{
    if (parent.isValid() || row < 0 || row >= rowCount() || column < 0 || column >= ColumnCount)
        return QModelIndex();
    // Only row and column are stored. After rows move, the same numbers can mean another task, so
    // data looks the task up afresh on each call.
    return createIndex(row, column);
}

QModelIndex XTaskModel::parent(const QModelIndex&) const { return QModelIndex(); }

// A flat list: rows have no children, so views and proxies never look for
// a second level.
int XTaskModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : XTaskStore::instance()->count(); }

int XTaskModel::columnCount(const QModelIndex&) const { return ColumnCount; }

XTask* XTaskModel::taskAt(int row) const { return XTaskStore::instance()->taskAt(row); }

XTask* XTaskModel::findTask(const QString& id) const { return XTaskStore::instance()->findTask(id); }

XTask* XTaskModel::findTaskByUrl(const QString& url) const { return XTaskStore::instance()->findTaskByUrl(url); }

int XTaskModel::rowOfTask(XTask* task) const { return task ? XTaskStore::instance()->rowOf(task) : -1; }

XTask* XTaskModel::linkedDownload(const XTask* task) const
{
    // Null also comes back when the linked download is no longer in the store, so callers fall
    // back to the conversion's own values.
    if (task->taskType() != 1 || task->associateId().isEmpty())
        return nullptr;
    return findTask(task->associateId());
}

// The order of the tests matters: hidden wins over everything, then failed, then finished or not.
// A visible download stopped with result -994 is Failed (64); once it is waiting again it is
// Downloading (2), even if the old result is still set. A null task or an unknown kind yields the
// combined mask 30.
int XTaskModel::taskCategory(const XTask* task)
{
    if (!task)
        return TaskCategoryAll;
    if (!task->isVisible())
        return TaskCategoryHidden;
    const bool finished = task->result() >= 1;
    // Not running and not to be counted as such, until it is started again.
    const bool failed = task->status() == XTask::STATUS_STOPPED && task->result() < 0;
    if (failed && (task->taskType() == 0 || task->taskType() == 1))
        return TaskCategoryFailed;
    if (task->taskType() == 0)
        return finished ? TaskCategoryDownloaded : TaskCategoryDownloading;
    if (task->taskType() == 1)
        return finished ? TaskCategoryConverted : TaskCategoryConverting;
    return TaskCategoryAll;
}

int XTaskModel::statusRank(const XTask* task)
{
    // Tasks that are not stopped sort by the numeric value of their status, so the order of
    // TASK_STATUS is the order of the rows.
    if (task->status() != XTask::STATUS_STOPPED)
        return int(task->status());
    return task->result() > 0 ? 101 : task->result() == 0 ? 100 : 99;
}

QString XTaskModel::resultText(int result)
{
    if (result > 0)
        return tr("Finished");
    if (result == 0)
        return tr("Stopped");
    switch (result) {
    case -993:
        return tr("The server sent a page instead of the video!");
    case -994:
        return tr("Conversion failed!");
    case -995:
    case -996:
    case -997:
        return tr("Reading/writing to file failed!");
    case -1995:
    case -1998:
        return tr("Login failed!");
    case -2001:
        return tr("The proxy refused the login!");
    // Any negative code without a case of its own ends here.
    default:
        return tr("Network error!");
    }
}

QString XTaskModel::statusText(const XTask* task)
{
    switch (task->status()) {
    case XTask::STATUS_WAITING:
        return tr("Waiting...");
    case XTask::STATUS_CAPTURING:
        return tr("Capturing URL...");
    case XTask::STATUS_DOWNLOADING:
        return tr("Downloading...");
    case XTask::STATUS_CONVERTING:
        return tr("Converting...");
    case XTask::STATUS_PAUSED:
        return tr("Paused");
    case XTask::STATUS_STOPPED:
        break;
    }
    return resultText(task->result());
}

QString XTaskModel::statusIconFile(const XTask* task) { return QLatin1String(StatusIconFiles[statusIconOf(task)]); }

QIcon XTaskModel::statusIcon(const XTask* task) const { return statusIcons().icons[statusIconOf(task)]; }

QString XTaskModel::displayText(const XTask* task, int column) const
{
    switch (column) {
    case TitleColumn:
        return task->title().isEmpty() ? addressOf(task) : task->title();
    case ProfileColumn:
        return profileShortName(task->profileId());
    case DurationColumn:
        return formatDuration(task->duration());
    case FileSizeColumn:
        // A negative size is raised to 0 first, since the cast to unsigned would turn -1 into an
        // enormous number.
        return formatFileSize(quint64(qMax<qint64>(0, task->fileSize())));
    case UrlColumn: {
        // A conversion shows the address of the download it came from, and its own only when there
        // is no such download.
        const XTask* download = linkedDownload(task);
        return addressOf(download ? download : task);
    }
    case SavePathColumn:
        return task->savePath();
    case ThumbnailFileColumn: {
        // Tries the task's own thumbnail, then for a conversion that of its download, then the
        // skin's placeholder. The placeholder also replaces a recorded file that no longer exists
        // on disk; without a skin the text is empty.
        QString thumb = task->thumbFileName();
        if (thumb.isEmpty() && task->taskType() == 1) {
            if (const XTask* download = linkedDownload(task))
                thumb = download->thumbFileName();
        }
        if (thumb.isEmpty() || !QFileInfo::exists(thumb))
            thumb = skinFilePath(QStringLiteral("thumbnon.png"));
        return thumb;
    }
    case StatusColumn:
        return statusText(task);
    default:
        return QString();
    }
}

// Durations and sizes are returned as numbers, not as the formatted text of displayText: as text,
// "10" would sort before "9".
QVariant XTaskModel::sortValue(const XTask* task, int column) const
{
    switch (column) {
    case StatusIconColumn:
    case StatusColumn:
    case ThumbnailViewColumn:
        return statusRank(task);
    case TitleColumn:
        return task->title();
    case ProfileColumn:
        return profileShortName(task->profileId());
    case DurationColumn:
        return task->duration();
    case FileSizeColumn:
        return task->fileSize();
    case UrlColumn:
        return addressOf(task);
    case SavePathColumn:
        return task->savePath();
    case ThumbnailFileColumn:
        return task->thumbFileName();
    default:
        return QVariant();
    }
}

QVariant XTaskModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= ColumnCount || role > FileNameRole)
        return QVariant();
    const XTask* task = taskAt(index.row());
    if (!task)
        return QVariant();
    const int column = index.column();

    switch (role) {
    case Qt::DisplayRole:
        if (column == StatusIconColumn || column == ThumbnailViewColumn)
            return QVariant();
        // The cell holds a number while the task runs and text otherwise, so whatever draws this
        // column must handle both.
        if (column == StatusColumn && isRunning(task))
            return task->progress();
        return displayText(task, column);
    case Qt::DecorationRole:
        if (column == StatusIconColumn)
            return statusIcon(task);
        if (column == TitleColumn) {
            const XTask* download = linkedDownload(task);
            return siteIcon(addressOf(download ? download : task));
        }
        return QVariant();
    case Qt::ToolTipRole:
        if (column == StatusIconColumn || column == StatusColumn)
            return statusText(task);
        if (column == ThumbnailViewColumn)
            return QVariant();
        return displayText(task, column);
    case Qt::FontRole:
        if (column == TitleColumn) {
            QFont font = QGuiApplication::font();
            font.setUnderline(true);
            return font;
        }
        return QVariant();
    case Qt::TextAlignmentRole:
        if (column == DurationColumn || column == FileSizeColumn)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        return int(Qt::AlignLeft | Qt::AlignVCenter);
    case Qt::ForegroundRole:
        if (column == TitleColumn)
            return QBrush(Qt::blue);
        return QVariant();
    case Qt::SizeHintRole:
        return QSize(26, 28);
    case SortRole:
        return sortValue(task, column);
    case TaskPointerRole:
        // The address travels as an integer; a reader casts it back through quintptr. It is valid
        // only while the task is in the store.
        return qint64(quintptr(task));
    case StatusIconRole:
        if (!hasSkin())
            return QVariant();
        return skinFilePath(statusIconFile(task));
    case PlayIconRole:
        if (task->result() >= 1 && hasSkin())
            return skinFilePath(QStringLiteral("play.png"));
        return QString();
    case FileNameRole:
        return task->fileName();
    default:
        return QVariant();
    }
}

QVariant XTaskModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role == Qt::SizeHintRole)
        return QSize(26, 26);
    if (role == Qt::DisplayRole && orientation == Qt::Horizontal && section >= 0 && section < ColumnCount)
        return section == StatusIconColumn ? QString() : tr(HeaderTexts[section]);
    return QVariant();
}

Qt::ItemFlags XTaskModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled;
}

bool XTaskModel::removeRows(int row, int count, const QModelIndex& parent)
{
    if (parent.isValid() || row < 0 || count < 1 || row + count > rowCount())
        return false;
    // The pointers are collected before anything is removed, because rows shift during removal and
    // the pointers do not.
    QList<XTask*> tasks;
    for (int r = row; r < row + count; ++r)
        tasks.append(taskAt(r));
    removeTasks(tasks);
    return true;
}

int XTaskModel::removeTask(XTask* task)
{
    // A null task, or one not in the list, is filtered out by removeTasks and gives -1.
    return removeTasks({task}) == 1 ? 0 : -1;
}

int XTaskModel::removeTasks(const QList<XTask*>& tasks)
{
    XTaskStore* store = XTaskStore::instance();
    // Stopped first, outside any removal: a stop may remove a linked task,
    // which would move rows under a removal under way.
    QList<QPointer<XTask>> kept;
    for (XTask* task : tasks) {
        // The lookup reads the task's id, so a pointer passed in must be null or point to a living
        // task.
        if (rowOfTask(task) >= 0)
            kept.append(task);
    }
    for (const QPointer<XTask>& task : qAsConst(kept)) {
        // Follows the same condition as the store's removeTask, so that the store does not have to
        // stop the task between beginRemoveRows and endRemoveRows. The QPointer is null by now if
        // an earlier stop deleted the task.
        if (task && (task->status() != XTask::STATUS_STOPPED || task->isWritingFile()))
            task->stop();
    }
    // Rows are looked up only after all the stops, which may have shifted them or removed some of
    // the tasks.
    QVector<int> rows;
    for (const QPointer<XTask>& task : qAsConst(kept)) {
        if (const int row = rowOfTask(task); row >= 0)
            rows.append(row);
    }
    std::sort(rows.begin(), rows.end());
    // A task passed twice would give its row twice and be counted twice.
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    // Bottom up, one removal per run of neighbouring rows: the views and
    // the proxy then do their work once per run, not once per task.
    for (int end = rows.size(); end > 0;) {
        // Rows 2, 3, 4 and 7 give two removals: first 7 to 7, then 2 to 4. Working from the end
        // keeps the lower row numbers valid.
        int begin = end - 1;
        while (begin > 0 && rows.at(begin - 1) == rows.at(begin) - 1)
            --begin;
        const int first = rows.at(begin);
        const int last = rows.at(end - 1);
        QList<XTask*> run;
        for (int r = first; r <= last; ++r)
            run.append(taskAt(r));
        beginRemoveRows(QModelIndex(), first, last);
        for (int i = run.size() - 1; i >= 0; --i) {
            XTask* task = run.at(i);
            qCDebug(lcTasks) << "remove:" << first + i << task->id();
            // The feed pages know a conversion by its download's id.
            const QString reportedId = task->taskType() == 0 ? task->id() : task->associateId();
            // Changes the task reports while it is being deleted must not reach the views as cell
            // updates in the middle of a row removal.
            disconnect(task, &XTask::dataChanged, this, &XTaskModel::taskDataChanged);
            store->removeTask(task->id());
            emit removeItem(0, reportedId);
        }
        endRemoveRows();
        end = begin;
    }
    // Tasks that disappeared during the stops are not in this number.
    return rows.size();
}

XTask* XTaskModel::addTask(const QString& url, int type)
{
    if (type != 0 && type != 1)
        return nullptr;
    bool inserting = false;
    // The store calls back just before it inserts, with the row the task will take, because Qt
    // wants beginInsertRows before the data changes. If no task can be made the callback does not
    // run, and inserting keeps endInsertRows from being called without its begin.
    XTask* task = XTaskStore::instance()->createTask(url, type, [this, &inserting](int row) {
        beginInsertRows(QModelIndex(), row, row);
        inserting = true;
    });
    if (task) {
        connect(task, &XTask::dataChanged, this, &XTaskModel::taskDataChanged, Qt::UniqueConnection);
        if (type == 0)
            emit appendItem(0, task->id());
    }
    if (inserting)
        endInsertRows();
    return task;
}

void XTaskModel::removeFinished()
{
    // Collected first, since removing inside the loop would shift the rows it walks. Hidden
    // finished tasks have the category Hidden and therefore stay.
    QList<XTask*> finished;
    for (int row = 0; XTask* task = taskAt(row); ++row) {
        const int category = taskCategory(task);
        if (category == TaskCategoryDownloaded || category == TaskCategoryConverted)
            finished.append(task);
    }
    removeTasks(finished);
}

int XTaskModel::countTasks(int mask) const
{
    int n = 0;
    XTaskStore* store = XTaskStore::instance();
    for (int row = 0; XTask* task = store->taskAt(row); ++row) {
        // The visibility test makes the Hidden mask count nothing. A task of unknown kind has
        // category 30, so any mask sharing a bit with 30 counts it.
        if (task->isVisible() && (taskCategory(task) & mask))
            ++n;
    }
    return n;
}

QVector<int> XTaskModel::categoryCounts() const
{
    QVector<int> counts(CategorySlotCount, 0);
    XTaskStore* store = XTaskStore::instance();
    for (int row = 0; XTask* task = store->taskAt(row); ++row) {
        const int slot = categorySlot(task);
        if (slot >= 0)
            ++counts[slot];
    }
    return counts;
}

// The last entry counts the tasks of no known kind, which every category
// mask takes in.
int XTaskModel::categorySlot(const XTask* task)
{
    if (!task || !task->isVisible())
        return -1;
    const int category = taskCategory(task);
    // Tested before the loop because 30 is no single bit. Entry 5 is free for it, as no category
    // uses the value 32.
    if (category == TaskCategoryAll)
        return 5;
    for (int bit = 0; bit < CategorySlotCount; ++bit) {
        if (category == 1 << bit)
            return bit;
    }
    return -1;
}

// With counts {0, 3, 1, 2, 0, 1, 4}, the mask TaskCategoryAll gives 3 + 1 + 2 + 0 + 1 = 7 and
// TaskCategoryAnyVisible adds the 4 failed ones for 11. The result equals countTasks for the same
// mask, without another walk through the list.
int XTaskModel::countIn(const QVector<int>& counts, int mask)
{
    int n = 0;
    for (int bit = 0; bit < counts.size(); ++bit) {
        const int categoryMask = bit == 5 ? int(TaskCategoryAll) : 1 << bit;
        if (mask & categoryMask)
            n += counts.at(bit);
    }
    return n;
}

void XTaskModel::taskDataChanged(XTask* task, XTask::DATA_CHANGED changed)
{
    const int row = rowOfTask(task);
    if (row < 0)
        return;
    // The whole row is refreshed unless list view narrows it below.
    int first = 0;
    int last = ColumnCount - 1;
    if (m_listView) {
        switch (changed) {
        case XTask::DATA_URL:
            first = last = UrlColumn;
            break;
        case XTask::DATA_TITLE:
            first = last = TitleColumn;
            break;
        case XTask::DATA_SAVE_PATH:
            first = last = SavePathColumn;
            break;
        case XTask::DATA_PROFILE_ID:
            first = last = ProfileColumn;
            break;
        case XTask::DATA_FILE_SIZE:
            first = last = FileSizeColumn;
            break;
        case XTask::DATA_DURATION:
            first = last = DurationColumn;
            break;
        case XTask::DATA_THUMB_FILE_NAME:
            first = last = ThumbnailFileColumn;
            break;
        case XTask::DATA_PROGRESS:
            first = ThumbnailFileColumn;
            last = StatusColumn;
            break;
        case XTask::DATA_RESULT:
            // A stopped task's icon and status order read its result.
            first = StatusIconColumn;
            last = StatusColumn;
            break;
        case XTask::DATA_STATUS:
            // The Status cell shows the status too, and a task that ends
            // sets its result without a notice of its own.
            first = StatusIconColumn;
            last = StatusColumn;
            break;
        case XTask::DATA_FILE_NAME:
            // No column shows the file name, so -1 suppresses the refresh.
            first = -1;
            break;
        case XTask::DATA_ASSOCIATE_ID:
        case XTask::DATA_TEMP_SAVE_PATH:
        case XTask::DATA_VISIBLE:
            // The whole row stays selected: a new associate id, for one, can change a conversion's
            // site icon, address and thumbnail together.
            break;
        }
    }
    // Sent in either view mode. A conversion reports under its download's id, and one without a
    // link reports nothing.
    if (changed == XTask::DATA_STATUS) {
        if (task->taskType() == 0)
            emit statusChanged(task->id(), 1, 1);
        else if (!task->associateId().isEmpty())
            emit statusChanged(task->associateId(), 1, 1);
    }
    if (first >= 0)
        emit dataChanged(index(row, first), index(row, last));
}
