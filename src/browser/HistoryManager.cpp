/*
 * Keeps the visited pages newest first, ages them out and offers them through a chain of Qt
 * models. The manager reads the list from disk, takes new visits from WebKit and expires the
 * oldest ones by timer; its signals drive the table model. A filter on top of the table shows each
 * address once, and the day tree and the completion model both read from a filter like that.
 * Filter and tree build their row lists on first use and patch them when a visit arrives at row 0,
 * while an expired entry makes them start over. All of this relies on the list staying sorted,
 * newest first.
 */
#include "HistoryManager.h"

#include <QDataStream>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QSettings>
#include <QStandardPaths>
#include <QWebSettings>
#include <QtDebug>

#include <algorithm>

namespace {

// The only record layout the history file holds.
constexpr qint32 HistoryVersion = 23;
// The timer is never armed for longer than a week.
constexpr qint64 MaxExpiryWaitSeconds = 7 * 24 * 60 * 60;

} // namespace

HistoryManager::HistoryManager(QObject* parent)
    : QWebHistoryInterface(parent)
{
    // One shot is enough because checkForExpired() works out the next wait itself and starts the
    // timer again.
    m_expiredTimer.setSingleShot(true);
    connect(&m_expiredTimer, &QTimer::timeout, this, &HistoryManager::checkForExpired);
    // Loading comes before the models are made, so entries that expire here reach no model, and
    // the models start on a finished list.
    load();
    m_historyModel = new HistoryModel(this, this);
    m_historyFilterModel = new HistoryFilterModel(m_historyModel, this);
    m_historyTreeModel = new HistoryTreeModel(m_historyFilterModel, this);
    // From here on WebKit reports visits through addHistoryEntry() and asks historyContains()
    // whether a link counts as visited. It comes last so that the filter model is there to answer.
    QWebHistoryInterface::setDefaultInterface(this);
}

QString HistoryManager::historyFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::DataLocation) + QLatin1String("/history");
}

// The limit is a number of days, 30 when the setting is missing. A negative value switches expiry
// off, see checkForExpired().
void HistoryManager::loadSettings()
{
    QSettings settings;
    settings.beginGroup(QStringLiteral("history"));
    m_historyLimit = settings.value(QStringLiteral("historyLimit"), 30).toInt();
}

// The lookup goes to the filter's hash instead of scanning the visits, and the answer is false as
// long as the filter model has not been created.
bool HistoryManager::historyContains(const QString& url) const
{
    return m_historyFilterModel && m_historyFilterModel->historyContains(url);
}

void HistoryManager::addHistoryEntry(const QString& url)
{
    QUrl cleanUrl(url);
    cleanUrl.setPassword(QString());
    cleanUrl.setHost(cleanUrl.host().toLower());
    addHistoryItem(HistoryItem(cleanUrl.toString(), QDateTime::currentDateTime()));
}

void HistoryManager::addHistoryItem(const HistoryItem& item)
{
    // With private browsing on, the visit is dropped before the list or a model hears of it.
    if (QWebSettings::globalSettings()->testAttribute(QWebSettings::PrivateBrowsingEnabled))
        return;
    // The item goes in before the signal because the models read the list back through history()
    // and expect the new visit at row 0.
    m_history.prepend(item);
    emit entryAdded(item);
    // A list that was empty has no expiry timer running, so its first entry has to start one.
    // Later visits are newer than the last entry and do not change when that one is due.
    if (m_history.count() == 1)
        checkForExpired();
}

// Removes what is past the limit from the old end of the list, then sets the timer for the oldest
// entry that remains. It stops at the first entry still in date, which is enough because
// everything before it is newer.
void HistoryManager::checkForExpired()
{
    if (m_historyLimit < 0 || m_history.isEmpty())
        return;

    const QDateTime now = QDateTime::currentDateTime();
    qint64 wait = 0;
    while (!m_history.isEmpty()) {
        const QDateTime expires = m_history.last().dateTime.addDays(m_historyLimit);
        // With a limit of 30, a visit made 10 days ago has 20 days left, so the check comes back
        // in a week. One made 28 days ago has two days left, and the wait is 172800 seconds.
        if (now.daysTo(expires) > 7) {
            wait = MaxExpiryWaitSeconds;
            break;
        }
        wait = now.secsTo(expires);
        if (wait > 0)
            break;
        // The entry leaves the list before the signal, so a listener that reads history() no
        // longer finds it.
        const HistoryItem item = m_history.takeLast();
        emit entryRemoved(item);
    }
    // The wait stays zero or below when the list has run empty, and then no timer is set. The
    // longest waits are about a week, around 600 million milliseconds, which still fits an int.
    if (wait > 0)
        m_expiredTimer.start(int(wait * 1000));
}

// Reads the file from start to end and prepends each record, so a file written oldest first ends
// up newest first without sorting. A missing or unreadable file leaves the list as it was.
void HistoryManager::load()
{
    loadSettings();

    QFile file(historyFilePath());
    if (!file.exists())
        return;
    if (!file.open(QFile::ReadOnly)) {
        qWarning() << "Unable to open history file" << file.fileName();
        return;
    }

    QList<HistoryItem> list;
    QDataStream in(&file);
    bool needToSort = false;
    HistoryItem lastInsertedItem;
    QByteArray data;
    while (!in.atEnd()) {
        in >> data;
        // A cut or damaged file ends the reading; what came before stays.
        if (in.status() != QDataStream::Ok)
            break;
        // Each record is a byte array of its own with its own stream. A record that is skipped or
        // broken inside therefore does not shift the place where the next one begins.
        QDataStream stream(&data, QIODevice::ReadOnly);
        qint32 version;
        stream >> version;
        if (version != HistoryVersion)
            continue;
        HistoryItem item;
        stream >> item.url;
        stream >> item.dateTime;
        stream >> item.title;
        // A record that ends too early or has no valid date is left out, because sorting, expiry
        // and day grouping all depend on the date.
        if (stream.status() != QDataStream::Ok || !item.dateTime.isValid())
            continue;
        // Drops a record that repeats the one just taken in title, address and time. Equal records
        // further apart are both kept.
        if (item == lastInsertedItem)
            continue;
        // A record older than the one before it breaks the order that prepending gives, so the
        // list is sorted once after the loop. HistoryItem's operator< puts later dates first, and
        // the stable sort leaves visits of the same time in place.
        if (!list.isEmpty() && item.dateTime < lastInsertedItem.dateTime)
            needToSort = true;
        list.prepend(item);
        lastInsertedItem = item;
    }
    if (needToSort)
        std::stable_sort(list.begin(), list.end());

    m_history = list;
    checkForExpired();
    emit historyReset();
}

// --- HistoryModel

HistoryModel::HistoryModel(HistoryManager* history, QObject* parent)
    : QAbstractTableModel(parent)
    , m_history(history)
{
    connect(m_history, &HistoryManager::historyReset, this, &HistoryModel::historyReset);
    // An expired entry is handled like a full reset, so the filter and tree above rebuild their
    // row lists as well.
    connect(m_history, &HistoryManager::entryRemoved, this, &HistoryModel::historyReset);
    connect(m_history, &HistoryManager::entryAdded, this, &HistoryModel::entryAdded);
}

void HistoryModel::historyReset()
{
    beginResetModel();
    endResetModel();
}

// The manager has already prepended the visit, so the new row is row 0.
void HistoryModel::entryAdded()
{
    beginInsertRows(QModelIndex(), 0, 0);
    endInsertRows();
}

QVariant HistoryModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole) {
        switch (section) {
        case 0: return tr("Title");
        case 1: return tr("Address");
        }
    }
    return QAbstractTableModel::headerData(section, orientation, role);
}

QVariant HistoryModel::data(const QModelIndex& index, int role) const
{
    // The copy shares its data with the manager's list and keeps it alive, so the reference to the
    // item below stays valid until the return.
    const QList<HistoryItem> lst = m_history->history();
    if (index.row() < 0 || index.row() >= lst.size())
        return QVariant();

    const HistoryItem& item = lst.at(index.row());
    switch (role) {
    // The custom roles ignore the column. The proxy models rely on that when they ask column 0 for
    // an address or a date.
    case DateTimeRole:
        return item.dateTime;
    case DateRole:
        return item.dateTime.date();
    case UrlRole:
        return QUrl(item.url);
    case UrlStringRole:
        return item.url;
    case Qt::DisplayRole:
    case Qt::EditRole:
        if (index.column() == 0) {
            if (!item.title.isEmpty())
                return item.title;
            const QString page = QFileInfo(QUrl(item.url).path()).fileName();
            return page.isEmpty() ? item.url : page;
        }
        if (index.column() == 1)
            return item.url;
        break;
    }
    return QVariant();
}

int HistoryModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 2;
}

int HistoryModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_history->history().count();
}

// --- HistoryFilterModel

HistoryFilterModel::HistoryFilterModel(QAbstractItemModel* sourceModel, QObject* parent)
    : QAbstractProxyModel(parent)
{
    setSourceModel(sourceModel);
}

bool HistoryFilterModel::historyContains(const QString& url) const
{
    load();
    return m_historyHash.contains(url);
}

// The old model is disconnected first, so its signals can no longer change rows that belong to the
// new one. The row lists are only marked stale here; load() fills them when somebody asks.
void HistoryFilterModel::setSourceModel(QAbstractItemModel* newSourceModel)
{
    if (sourceModel()) {
        disconnect(sourceModel(), nullptr, this, nullptr);
    }
    QAbstractProxyModel::setSourceModel(newSourceModel);
    if (sourceModel()) {
        m_loaded = false;
        connect(sourceModel(), &QAbstractItemModel::modelReset, this, &HistoryFilterModel::sourceReset);
        connect(sourceModel(), &QAbstractItemModel::dataChanged, this, &HistoryFilterModel::sourceDataChanged);
        connect(sourceModel(), &QAbstractItemModel::rowsInserted, this, &HistoryFilterModel::sourceRowsInserted);
        connect(sourceModel(), &QAbstractItemModel::rowsRemoved, this, &HistoryFilterModel::sourceRowsRemoved);
    }
}

void HistoryFilterModel::sourceDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight)
{
    emit dataChanged(mapFromSource(topLeft), mapFromSource(bottomRight));
}

QVariant HistoryFilterModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    return sourceModel()->headerData(section, orientation, role);
}

void HistoryFilterModel::sourceReset()
{
    beginResetModel();
    // Marking the lists stale between begin and end means that views asking again after the reset
    // get freshly loaded rows.
    m_loaded = false;
    endResetModel();
}

int HistoryFilterModel::rowCount(const QModelIndex& parent) const
{
    load();
    return parent.isValid() ? 0 : m_historyHash.count();
}

int HistoryFilterModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 2;
}

// The internal id holds the source row counted from the end. With 5 source rows, id 5 is row 0 and
// id 1 is row 4; after one more visit there are 6, and id 5 correctly gives row 1.
QModelIndex HistoryFilterModel::mapToSource(const QModelIndex& proxyIndex) const
{
    load();
    if (!proxyIndex.isValid())
        return QModelIndex();
    const int sourceRow = sourceModel()->rowCount() - int(proxyIndex.internalId());
    return sourceModel()->index(sourceRow, proxyIndex.column());
}

// Only the newest visit of an address has a row here. For source addresses A, B, A the offsets are
// 3, 2, 1 and the hash holds 3 for A, so source row 2 with offset 1 maps to an invalid index.
QModelIndex HistoryFilterModel::mapFromSource(const QModelIndex& sourceIndex) const
{
    load();
    if (!sourceIndex.isValid())
        return QModelIndex();
    const QString url = sourceIndex.data(HistoryModel::UrlStringRole).toString();
    const auto it = m_historyHash.constFind(url);
    if (it == m_historyHash.constEnd())
        return QModelIndex();
    const int sourceOffset = sourceModel()->rowCount() - sourceIndex.row();
    if (it.value() != sourceOffset)
        return QModelIndex();
    const int row = m_sourceRow.indexOf(sourceOffset);
    if (row < 0)
        return QModelIndex();
    return createIndex(row, sourceIndex.column(), quintptr(sourceOffset));
}

QModelIndex HistoryFilterModel::index(int row, int column, const QModelIndex& parent) const
{
    load();
    if (row < 0 || row >= rowCount(parent) || column < 0 || column >= columnCount(parent))
        return QModelIndex();
    return createIndex(row, column, quintptr(m_sourceRow.at(row)));
}

QModelIndex HistoryFilterModel::parent(const QModelIndex&) const
{
    return QModelIndex();
}

QVariant HistoryFilterModel::data(const QModelIndex& index, int role) const
{
    return sourceModel() ? sourceModel()->data(mapToSource(index), role) : QVariant();
}

// Fills both lists in one pass over the source. It is const and works on mutable members because
// any read may be the first. Going from newest to oldest, the first time an address turns up is
// its newest visit, and later ones are skipped.
void HistoryFilterModel::load() const
{
    if (m_loaded || !sourceModel())
        return;
    m_sourceRow.clear();
    m_historyHash.clear();
    const int count = sourceModel()->rowCount();
    m_historyHash.reserve(count);
    for (int i = 0; i < count; ++i) {
        const QString url = sourceModel()->index(i, 0).data(HistoryModel::UrlStringRole).toString();
        if (!m_historyHash.contains(url)) {
            m_sourceRow.append(count - i);
            m_historyHash.insert(url, count - i);
        }
    }
    m_loaded = true;
}

void HistoryFilterModel::sourceRowsInserted(const QModelIndex& parent, int start, int end)
{
    Q_UNUSED(end);
    // If nothing has been loaded yet there is nothing to patch, as the next load() will read the
    // new row too.
    if (!m_loaded || parent.isValid())
        return;
    const QModelIndex idx = sourceModel()->index(start, 0, parent);
    const QString url = idx.data(HistoryModel::UrlStringRole).toString();
    const auto it = m_historyHash.constFind(url);
    // An address seen before first loses its old row and then returns at the top. With A and B at
    // offsets 2 and 1, a new visit to B removes row 1 and inserts B at row 0 with offset 3, giving
    // B, A.
    if (it != m_historyHash.constEnd()) {
        const int row = m_sourceRow.indexOf(it.value());
        if (row >= 0) {
            beginRemoveRows(QModelIndex(), row, row);
            m_sourceRow.removeAt(row);
            m_historyHash.remove(url);
            endRemoveRows();
        }
    }
    const int count = sourceModel()->rowCount();
    beginInsertRows(QModelIndex(), 0, 0);
    m_historyHash.insert(url, count - start);
    m_sourceRow.insert(0, count - start);
    endInsertRows();
}

// Offsets count from the end, so losing the oldest row makes every remaining offset one too large.
// The lists are therefore rebuilt instead of patched.
void HistoryFilterModel::sourceRowsRemoved(const QModelIndex&, int, int)
{
    sourceReset();
}

// --- HistoryCompletionModel

HistoryCompletionModel::HistoryCompletionModel(QObject* parent)
    : QAbstractProxyModel(parent)
{
}

QVariant HistoryCompletionModel::data(const QModelIndex& index, int role) const
{
    if (sourceModel() && (role == Qt::EditRole || role == Qt::DisplayRole) && index.isValid()) {
        const QModelIndex idx = mapToSource(index);
        const QString urlString = idx.data(HistoryModel::UrlStringRole).toString();
        if (index.row() % 2 == 0)
            return urlString;
        const QUrl url(urlString);
        return url.toString(QUrl::RemoveScheme | QUrl::RemoveUserInfo | QUrl::StripTrailingSlash).mid(2);
    }
    return QAbstractProxyModel::data(index, role);
}

int HistoryCompletionModel::rowCount(const QModelIndex& parent) const
{
    return (parent.isValid() || !sourceModel()) ? 0 : sourceModel()->rowCount(parent) * 2;
}

int HistoryCompletionModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 1;
}

// A source row stands for two rows here, and the even one, with the full address, is returned.
// Source column 1 gives an invalid index because this model has a single column.
QModelIndex HistoryCompletionModel::mapFromSource(const QModelIndex& sourceIndex) const
{
    if (!sourceIndex.isValid())
        return QModelIndex();
    return index(sourceIndex.row() * 2, sourceIndex.column());
}

QModelIndex HistoryCompletionModel::mapToSource(const QModelIndex& proxyIndex) const
{
    if (!sourceModel() || !proxyIndex.isValid())
        return QModelIndex();
    // Halving brings both forms back to one source row: rows 4 and 5 both lead to source row 2.
    return sourceModel()->index(proxyIndex.row() / 2, proxyIndex.column());
}

QModelIndex HistoryCompletionModel::index(int row, int column, const QModelIndex& parent) const
{
    if (row < 0 || row >= rowCount(parent) || column < 0 || column >= columnCount(parent))
        return QModelIndex();
    return createIndex(row, column);
}

QModelIndex HistoryCompletionModel::parent(const QModelIndex&) const
{
    return QModelIndex();
}

void HistoryCompletionModel::setSourceModel(QAbstractItemModel* newSourceModel)
{
    if (sourceModel())
        disconnect(sourceModel(), nullptr, this, nullptr);
    QAbstractProxyModel::setSourceModel(newSourceModel);
    if (newSourceModel) {
        connect(newSourceModel, &QAbstractItemModel::modelReset, this, &HistoryCompletionModel::sourceReset);
        // An insertion at the top moves all rows down by two, and it is passed on as a plain
        // reset.
        connect(newSourceModel, &QAbstractItemModel::rowsInserted, this, &HistoryCompletionModel::sourceReset);
        connect(newSourceModel, &QAbstractItemModel::rowsRemoved, this, &HistoryCompletionModel::sourceReset);
    }
    sourceReset();
}

void HistoryCompletionModel::sourceReset()
{
    beginResetModel();
    endResetModel();
}

// --- HistoryTreeModel

HistoryTreeModel::HistoryTreeModel(QAbstractItemModel* sourceModel, QObject* parent)
    : QAbstractProxyModel(parent)
{
    setSourceModel(sourceModel);
}

QVariant HistoryTreeModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    return sourceModel()->headerData(section, orientation, role);
}

QVariant HistoryTreeModel::data(const QModelIndex& index, int role) const
{
    if ((role == Qt::EditRole || role == Qt::DisplayRole)) {
        const int start = index.internalId();
        // Internal id 0 marks a day row. Visit rows carry their day's row plus one and fall
        // through to the base class, which fetches their data from the source.
        if (start == 0) {
            const int offset = sourceDateRow(index.row());
            if (index.column() == 0) {
                const QModelIndex idx = sourceModel()->index(offset, 0);
                const QDate date = idx.data(HistoryModel::DateRole).toDate();
                if (date == QDate::currentDate())
                    return tr("Earlier Today");
                return date.toString(QStringLiteral("dddd, MMMM d, yyyy"));
            }
            // The count is asked of the column 0 sibling, since rowCount() reports no children for
            // other columns.
            if (index.column() == 1)
                return tr("%1 items").arg(rowCount(index.sibling(index.row(), 0)));
        }
    }
    if (role == Qt::DecorationRole && index.column() == 0 && !index.parent().isValid())
        return QIcon(QStringLiteral(":history.png"));
    if (role == HistoryModel::DateRole && index.column() == 0 && index.internalId() == 0) {
        const int offset = sourceDateRow(index.row());
        return sourceModel()->index(offset, 0).data(HistoryModel::DateRole);
    }
    return QAbstractProxyModel::data(index, role);
}

int HistoryTreeModel::columnCount(const QModelIndex& parent) const
{
    return sourceModel()->columnCount(mapToSource(parent));
}

// Notes the source row at which each day starts. Dates of Monday, Monday, Sunday, Saturday give 0,
// 2, 3. This needs visits of one day to lie next to each other, which the newest-first order
// ensures. An empty cache means it has not been built yet.
const QList<int>& HistoryTreeModel::dayRows() const
{
    if (m_sourceRowCache.isEmpty() && sourceModel()) {
        const int total = sourceModel()->rowCount();
        QDate currentDate;
        for (int row = 0; row < total; ++row) {
            const QDate date = sourceModel()->index(row, 0).data(HistoryModel::DateRole).toDate();
            if (row == 0 || date != currentDate) {
                m_sourceRowCache.append(row);
                currentDate = date;
            }
        }
    }
    return m_sourceRowCache;
}

int HistoryTreeModel::rowCount(const QModelIndex& parent) const
{
    if (parent.internalId() != 0 || parent.column() > 0 || !sourceModel())
        return 0;
    const QList<int>& days = dayRows();
    if (!parent.isValid())
        return days.count();
    const int row = parent.row();
    if (row < 0 || row >= days.count())
        return 0;
    // A day reaches up to the start of the next one, and the last day up to the end of the source.
    // With starts 0, 4, 8 and 10 source rows, the days have 4, 4 and 2 visits.
    const int end = row + 1 < days.count() ? days.at(row + 1) : sourceModel()->rowCount();
    return end - days.at(row);
}

int HistoryTreeModel::sourceDateRow(int row) const
{
    const QList<int>& days = dayRows();
    if (row <= 0)
        return 0;
    if (row >= days.count())
        return sourceModel()->rowCount();
    return days.at(row);
}

// Day rows have no source row and give an invalid index. With day starts 0, 4, 8, a visit at row 2
// with id 2 belongs to day row 1 and is source row 4 + 2 = 6.
QModelIndex HistoryTreeModel::mapToSource(const QModelIndex& proxyIndex) const
{
    const int offset = int(proxyIndex.internalId());
    if (offset == 0)
        return QModelIndex();
    const int startDateRow = sourceDateRow(offset - 1);
    return sourceModel()->index(startDateRow + proxyIndex.row(), proxyIndex.column());
}

QModelIndex HistoryTreeModel::index(int row, int column, const QModelIndex& parent) const
{
    if (row < 0 || column < 0 || column >= columnCount(parent) || parent.column() > 0)
        return QModelIndex();
    if (!parent.isValid())
        return createIndex(row, column, quintptr(0));
    // The plus one keeps the visits of day row 0 apart from the day rows themselves, which use id
    // 0. parent() takes it off again.
    return createIndex(row, column, quintptr(parent.row() + 1));
}

QModelIndex HistoryTreeModel::parent(const QModelIndex& index) const
{
    const int offset = int(index.internalId());
    if (offset == 0 || !index.isValid())
        return QModelIndex();
    return createIndex(offset - 1, 0, quintptr(0));
}

// Answered from the depth alone, without counting: the root and the day rows say true, visit rows
// false.
bool HistoryTreeModel::hasChildren(const QModelIndex& parent) const
{
    const QModelIndex grandparent = parent.parent();
    if (!grandparent.isValid())
        return true;
    return false;
}

Qt::ItemFlags HistoryTreeModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsDragEnabled;
}

void HistoryTreeModel::setSourceModel(QAbstractItemModel* newSourceModel)
{
    if (sourceModel())
        disconnect(sourceModel(), nullptr, this, nullptr);
    QAbstractProxyModel::setSourceModel(newSourceModel);
    if (newSourceModel) {
        connect(newSourceModel, &QAbstractItemModel::modelReset, this, &HistoryTreeModel::sourceReset);
        connect(newSourceModel, &QAbstractItemModel::layoutChanged, this, &HistoryTreeModel::sourceReset);
        connect(newSourceModel, &QAbstractItemModel::rowsInserted, this, &HistoryTreeModel::sourceRowsInserted);
        connect(newSourceModel, &QAbstractItemModel::rowsRemoved, this, &HistoryTreeModel::sourceRowsRemoved);
    }
    sourceReset();
}

void HistoryTreeModel::sourceReset()
{
    beginResetModel();
    // The day starts must go whenever the source rows are renumbered, and dayRows() builds them
    // again on the next request.
    m_sourceRowCache.clear();
    endResetModel();
}

void HistoryTreeModel::sourceRowsInserted(const QModelIndex& parent, int start, int end)
{
    Q_UNUSED(end);
    // Patching works for a new row at the very top and needs existing day starts. Because the
    // cache is not empty, there was at least one row before, so the read of source row 1 below
    // finds the former newest visit.
    if (parent.isValid() || start != 0 || m_sourceRowCache.isEmpty()) {
        sourceReset();
        return;
    }
    const QDate newDate = sourceModel()->index(0, 0).data(HistoryModel::DateRole).toDate();
    const QDate firstDate = sourceModel()->index(1, 0).data(HistoryModel::DateRole).toDate();
    if (newDate == firstDate) {
        // A new first child of the newest day: later days start one row further.
        beginInsertRows(index(0, 0), 0, 0);
        for (int i = 1; i < m_sourceRowCache.count(); ++i)
            ++m_sourceRowCache[i];
        endInsertRows();
    } else {
        beginInsertRows(QModelIndex(), 0, 0);
        // The first visit of a new day pushes all known days down by one and opens its own at 0.
        // Starts 0, 3, 7 become 0, 1, 4, 8, whereas a visit on the same day would give 0, 4, 8.
        for (int& row : m_sourceRowCache)
            ++row;
        m_sourceRowCache.prepend(0);
        endInsertRows();
    }
}

QModelIndex HistoryTreeModel::mapFromSource(const QModelIndex& sourceIndex) const
{
    if (!sourceIndex.isValid())
        return QModelIndex();
    const QList<int>& days = dayRows();
    // Finds the first day starting after the row; the one before it holds the row. For source row
    // 6 and starts 0, 4, 8 that is 8, so the visit is row 2 of day row 1, the reverse of
    // mapToSource().
    const auto it = std::upper_bound(days.begin(), days.end(), sourceIndex.row());
    if (it == days.begin())
        return QModelIndex();
    const int dateRow = int(it - days.begin()) - 1;
    const int row = sourceIndex.row() - days.at(dateRow);
    return createIndex(row, sourceIndex.column(), quintptr(dateRow + 1));
}

void HistoryTreeModel::sourceRowsRemoved(const QModelIndex&, int, int)
{
    // Removals come from expiry, rare and at the old end: a rebuild is simplest.
    sourceReset();
}
