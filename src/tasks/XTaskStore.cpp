#include "XTaskStore.h"

#include "DownloadResumeRecord.h"

#include "IniTaskFile.h"
#include "Ox.h"
#include "OwnFiles.h"
#include "OxSingletons.h"
#include "StoredTaskPaths.h"
#include "TaskListAutoSave.h"
#include "VideoSiteRules.h"
#include "XDownloadTask.h"
#include "XPref_General.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QSettings>

#include <algorithm>

namespace {
const QString DownloadKind = QStringLiteral("download");
const QString ConvertKind = QStringLiteral("convert");
const QString CountKey = QStringLiteral("count");

XTaskStore::TaskFactory& taskFactory()
{
    static XTaskStore::TaskFactory factory;
    return factory;
}

QHash<int, XTaskStore::KindFactory>& kindFactories()
{
    static QHash<int, XTaskStore::KindFactory> factories{
        {0, [](const QString& id) -> XTask* { return id.isEmpty() ? new XDownloadTask : new XDownloadTask(id); }},
    };
    return factories;
}

std::unique_ptr<XTaskStore>& storeHolder()
{
    static std::unique_ptr<XTaskStore> store;
    return store;
}

QString groupName(const QString& kind, int index)
{
    return QStringLiteral("%1_%2").arg(kind).arg(index);
}

// The indices below count whose task group is present, in rising order:
// the groups that a reader going from 0 to count-1 would find, without
// walking a huge count of a broken file.
QList<int> presentGroups(const IniTaskFile::Groups& groups, const QString& kind, int count)
{
    QList<int> indices;
    const QString prefix = kind + QLatin1Char('_');
    for (auto it = groups.begin(); it != groups.end(); ++it) {
        const QString& group = it.key();
        if (!group.startsWith(prefix))
            continue;
        bool ok = false;
        const QString number = group.mid(prefix.size());
        const int index = number.toInt(&ok);
        if (ok && index >= 0 && index < count && QString::number(index) == number)
            indices.append(index);
    }
    std::sort(indices.begin(), indices.end());
    return indices;
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A task file as QSettings reads it: our own reader where it is sure to
// read the same, QSettings itself for any other form.
IniTaskFile::Groups readTaskFile(const QString& path, bool* fast = nullptr,
                                 const IniTaskFile::Groups* replacing = nullptr)
{
    IniTaskFile::Groups groups;
    const bool known = IniTaskFile::parse(readFile(path), &groups, replacing);
    if (fast)
        *fast = known;
    if (known)
        return groups;
    groups.clear();
    QSettings settings(path, QSettings::IniFormat);
    for (const QString& group : settings.childGroups()) {
        settings.beginGroup(group);
        IniTaskFile::Group& values = groups[group];
        for (const QString& key : settings.childKeys())
            values.insert(key, settings.value(key));
        settings.endGroup();
    }
    return groups;
}

// The fourteen stored fields of a task.
IniTaskFile::Group storedFields(const XTask* task)
{
    return {
        {QStringLiteral("id"), task->id()},
        {QStringLiteral("associateId"), task->associateId()},
        {QStringLiteral("srcUrl"), task->srcUrl()},
        {QStringLiteral("url"), task->url()},
        {QStringLiteral("title"), task->title()},
        {QStringLiteral("savePath"), task->savePath()},
        {QStringLiteral("tempSavePath"), task->tempSavePath()},
        {QStringLiteral("profileId"), task->profileId()},
        {QStringLiteral("fileName"), task->fileName()},
        {QStringLiteral("thumbFileName"), task->thumbFileName()},
        {QStringLiteral("fileSize"), qlonglong(task->fileSize())},
        {QStringLiteral("duration"), task->duration()},
        {QStringLiteral("result"), task->result()},
        {QStringLiteral("visible"), task->isVisible()},
    };
}

// Through QSettings, for a file whose earlier content our writer cannot
// carry over in QSettings' own form.
bool writeWithQSettings(const QString& path, const IniTaskFile::Groups& changes)
{
    QSettings settings(path, QSettings::IniFormat);
    // The file is replaced whole (written aside, then renamed over), so a
    // crash leaves the old list or the new one.
    settings.setAtomicSyncRequired(true);
    for (auto group = changes.begin(); group != changes.end(); ++group) {
        settings.beginGroup(group.key());
        for (const IniTaskFile::Group::Entry& entry : group.value().entries())
            settings.setValue(entry.first, entry.second);
        settings.endGroup();
    }
    settings.sync();
    return settings.status() == QSettings::NoError;
}

// Writes the groups over those of the file: other groups and other keys of
// the file stay, as QSettings keeps them. The file is replaced whole, so a
// crash leaves the old list or the new one.
bool writeTaskFile(const QString& path, const IniTaskFile::Groups& changes)
{
    // A link at the name is no list of ours: the list replaces it, and the
    // file it points to is neither written nor carried over.
    OwnFiles::removeLink(path);
    const bool exists = QFile::exists(path);
    bool fast = false;
    // What the file holds besides the keys written now.
    IniTaskFile::Groups groups = exists ? readTaskFile(path, &fast, &changes) : IniTaskFile::Groups();
    if (exists && !fast)
        return writeWithQSettings(path, changes);
    for (auto group = changes.begin(); group != changes.end(); ++group) {
        IniTaskFile::Group& values = groups[group.key()];
        if (values.isEmpty()) {
            values = group.value();
            continue;
        }
        for (const IniTaskFile::Group::Entry& entry : group.value().entries())
            values.insert(entry.first, entry.second);
    }
    QByteArray text;
    if (!IniTaskFile::serialize(groups, &text))
        return writeWithQSettings(path, changes);
    WholeFileWriter file(path);
    return file.open(QFileDevice::ReadOwner | QFileDevice::WriteOwner) && file.write(text) && file.commit();
}
}

XTaskStore* XTaskStore::instance()
{
    std::unique_ptr<XTaskStore>& store = storeHolder();
    if (!store) {
        store.reset(new XTaskStore);
        // Deleting the tasks stops their work, which needs the application
        // object still there.
        OxSingletons::add(store.get(), [] { storeHolder().reset(); });
        store->loadAll();
    }
    return store.get();
}

XTaskStore::XTaskStore()
    : m_autoSave(new TaskListAutoSave([this] { writeAll(); }))
{
}

XTaskStore::~XTaskStore()
{
    // Tasks at work end while the list is whole: what their end records
    // (a conversion that has just finished, say) is saved with it, and
    // nothing is saved while the tasks are being deleted.
    for (XTask* task : qAsConst(m_downloads))
        if (task->status() != XTask::STATUS_STOPPED)
            task->stop();
    for (XTask* task : qAsConst(m_converts))
        if (task->status() != XTask::STATUS_STOPPED)
            task->stop();
    m_autoSave->saveIfPending();
    qDeleteAll(m_downloads);
    m_downloads.clear();
    qDeleteAll(m_converts);
    m_converts.clear();
    m_rowsValid = false;
}

void XTaskStore::registerKind(int type, KindFactory factory) { kindFactories().insert(type, std::move(factory)); }

void XTaskStore::setTaskFactory(TaskFactory factory) { taskFactory() = std::move(factory); }

void XTaskStore::resetForTesting()
{
    if (storeHolder())
        OxSingletons::forget(storeHolder().get());
    storeHolder().reset();
}

XTask* XTaskStore::makeTask(int type, const QString& id)
{
    if (taskFactory())
        return taskFactory()(type, id);
    const KindFactory factory = kindFactories().value(type);
    return factory ? factory(id) : nullptr;
}

int XTaskStore::count() const { return m_downloads.size() + m_converts.size(); }

int XTaskStore::countOf(int type) const { return type == 0 ? m_downloads.size() : m_converts.size(); }

// Views and the scheduler walk the list by row many times a second, so the
// row order is kept in a vector, made again after each insert or removal.
void XTaskStore::ensureRows() const
{
    if (m_rowsValid)
        return;
    m_rows.clear();
    m_rows.reserve(count());
    for (XTask* task : m_downloads)
        m_rows.append(task);
    for (XTask* task : m_converts)
        m_rows.append(task);
    m_rowsValid = true;
}

int XTaskStore::rowForId(int type, const QString& id) const
{
    ensureRows();
    // The rows are the downloads, then the conversions, each in the order
    // of their ids, as the maps keep them.
    const auto begin = m_rows.cbegin() + (type == 0 ? 0 : m_downloads.size());
    const auto end = type == 0 ? begin + m_downloads.size() : m_rows.cend();
    const auto at = std::lower_bound(begin, end, id, [](const XTask* t, const QString& key) { return t->id() < key; });
    return int(at - m_rows.cbegin());
}

XTask* XTaskStore::taskAt(int row) const
{
    ensureRows();
    return row >= 0 && row < m_rows.size() ? m_rows.at(row) : nullptr;
}

int XTaskStore::rowOf(const XTask* task) const
{
    if (!task)
        return -1;
    const int type = m_downloads.value(task->id()) == task ? 0 : m_converts.value(task->id()) == task ? 1 : -1;
    if (type < 0)
        return -1;
    const int row = rowForId(type, task->id());
    return row < m_rows.size() && m_rows.at(row) == task ? row : -1;
}

XTask* XTaskStore::findTask(const QString& id) const
{
    if (XTask* task = m_downloads.value(id))
        return task;
    return m_converts.value(id);
}

XTask* XTaskStore::findTaskByUrl(const QString& url) const
{
    for (XTask* task : m_downloads) {
        if (!task->isRemoved() && task->url() == url)
            return task;
    }
    return nullptr;
}

XTask* XTaskStore::createTask(const QString& url, int type) { return createTask(url, type, {}); }

XTask* XTaskStore::createTask(const QString& url, int type, const std::function<void(int row)>& beforeInsert)
{
    if (type != 0 && type != 1)
        return nullptr;
    XTask* task = makeTask(type, QString());
    if (!task)
        return nullptr;
    task->setUrl(url);
    TaskMap& map = type == 0 ? m_downloads : m_converts;
    // New ids normally sort last, but not after the clock was set back.
    // The rows take the task in place: adding many stays linear.
    const int row = rowForId(type, task->id());
    if (beforeInsert)
        beforeInsert(row);
    map.insert(task->id(), task);
    m_rows.insert(row, task);
    watchTask(task);
    scheduleSave();
    return task;
}

int XTaskStore::removeTask(const QString& id)
{
    TaskMap* map = m_downloads.contains(id) ? &m_downloads : m_converts.contains(id) ? &m_converts : nullptr;
    if (!map)
        return -1;
    XTask* task = map->value(id);
    const QString associateId = task->associateId();
    // A task still at work is stopped first, while it is whole: its file
    // is closed before it is deleted, and the scheduler sees it end.
    if (task->status() != XTask::STATUS_STOPPED || task->isWritingFile())
        task->stop();
    task->deleteFiles();
    // Looked up after the stop, which may have removed other tasks.
    const int row = rowOf(task);
    map->remove(id);
    if (row >= 0)
        m_rows.remove(row);
    else
        m_rowsValid = false;
    delete task;
    if (!associateId.isEmpty())
        markRemoved(associateId);
    scheduleSave();
    return 0;
}

int XTaskStore::markRemoved(const QString& id)
{
    XTask* task = findTask(id);
    if (!task)
        return -1;
    if (!task->isRemoved()) {
        task->setRemoved(true);
        scheduleSave();
    }
    return 0;
}

void XTaskStore::saveAll()
{
    // A waiting auto-save is this same save: take it now instead.
    if (!m_autoSave->saveIfPending())
        writeAll();
}

void XTaskStore::writeAll()
{
    // Written with the list that names their files.
    DownloadResumeRecord::savePending();
    saveTasks(DownloadKind, m_downloads);
    saveTasks(ConvertKind, m_converts);
}

void XTaskStore::loadAll()
{
    loadTasks(DownloadKind, m_downloads);
    loadTasks(ConvertKind, m_converts);
    // A finished download keeps the record of the video it made.
    DownloadResumeRecord::keepOnly(m_downloads.keys());
    for (XTask* task : qAsConst(m_downloads))
        watchTask(task);
    for (XTask* task : qAsConst(m_converts))
        watchTask(task);
}

void XTaskStore::watchTask(XTask* task)
{
    // Progress is not stored; every other change is. The file name a
    // download is about to write, or a conversion is about to move its
    // output to, is saved at once, so a crash never leaves a file the list
    // does not know; other changes (a move of many stopped tasks, say) are
    // saved together soon after.
    QObject::connect(task, &XTask::dataChanged, m_autoSave.get(), [this](XTask* changedTask, XTask::DATA_CHANGED changed) {
        const XTask::TASK_STATUS status = changedTask->status();
        if (changed == XTask::DATA_FILE_NAME
            && (status == XTask::STATUS_DOWNLOADING || status == XTask::STATUS_CONVERTING))
            saveAll();
        else if (changed != XTask::DATA_PROGRESS)
            scheduleSave();
    });
}

void XTaskStore::saveTasks(const QString& kind, const TaskMap& tasks)
{
    if (m_unmadeKinds.contains(kind))
        return;
    IniTaskFile::Groups changes;
    changes.reserve(tasks.size() + 1);
    int i = 0;
    for (const XTask* task : tasks) {
        if (task->isRemoved())
            continue;
        changes.insert(groupName(kind, i), storedFields(task));
        ++i;
    }
    changes[kind].insert(CountKey, i);
    const QString path = configFilePath(kind);
    if (!writeTaskFile(path, changes))
        qWarning() << "task list not saved:" << path;
    // Stream addresses can carry access tokens: the file is the user's alone.
    // A replaced file keeps the permissions of the one before it.
    OwnFiles::restrictToOwner(path);
}

void XTaskStore::loadTasks(const QString& kind, TaskMap& tasks)
{
    const IniTaskFile::Groups groups = readTaskFile(configFilePath(kind));
    const int count = groups.value(kind).value(CountKey).toInt();
    if (count <= 0)
        return;
    const int type = kind == DownloadKind ? 0 : 1;
    const StoredTaskPaths::ResolvedFolders resolvedOnce;
    for (int i : presentGroups(groups, kind, count)) {
        const IniTaskFile::Group group = groups.value(groupName(kind, i));
        auto value = [&](const char* key) { return group.value(QLatin1String(key)); };
        // A group without an id is damaged: it is skipped and the tasks
        // after it still load (the next save writes them without a gap).
        const QString id = value("id").toString();
        if (id.isEmpty()) {
            qWarning() << "task group without id skipped:" << groupName(kind, i);
            continue;
        }
        // Ids name the task's own files: one that is a path is damage too.
        if (!StoredTaskPaths::isPlainName(id)) {
            qWarning() << "task group with a broken id skipped:" << groupName(kind, i);
            continue;
        }
        if (tasks.contains(id))
            continue;
        XTask* task = makeTask(type, id);
        if (!task) {
            // Nothing here makes this kind: its file must outlive this run.
            if (!m_unmadeKinds.contains(kind))
                qWarning() << "tasks of kind" << kind << "cannot be made; their file is kept as it is";
            m_unmadeKinds.insert(kind);
            continue;
        }
        tasks.insert(id, task);
        m_rowsValid = false;

        const QString srcUrl = value("srcUrl").toString();
        task->setSrcUrl(srcUrl);
        if (!srcUrl.isEmpty() && canCaptureInBackground(srcUrl))
            task->setUrl(srcUrl);
        else
            task->setUrl(value("url").toString());
        task->setAssociateId(value("associateId").toString());
        task->setTitle(value("title").toString());
        // The files a task writes, moves and deletes stay inside the
        // folders its group names; a folder that needed mending names no
        // stored file, so a new name is made in it.
        const QString storedSavePath = value("savePath").toString();
        const QString storedTempPath = value("tempSavePath").toString();
        const QString savePath = StoredTaskPaths::folder(storedSavePath);
        const QString tempSavePath = StoredTaskPaths::folder(storedTempPath);
        const bool foldersAsStored = savePath == storedSavePath && tempSavePath == storedTempPath;
        task->setSavePath(savePath);
        task->setTempSavePath(tempSavePath);
        task->setProfileId(value("profileId").toString());
        const QStringList folders{savePath, tempSavePath};
        if (foldersAsStored) {
            task->setFileName(StoredTaskPaths::fileWithin(value("fileName").toString(), folders));
            task->setThumbFileName(StoredTaskPaths::fileWithin(value("thumbFileName").toString(),
                                                               folders + QStringList(XPref_General::instance()->tempPath())));
        }
        task->setFileSize(value("fileSize").toLongLong());
        task->setDuration(value("duration").toInt());
        task->setResult(value("result").toInt());
        task->setVisible(value("visible").toBool());
        task->restored();
    }
}

QString XTaskStore::configFilePath(const QString& name)
{
    QDir dir(Ox::appDataPath());
    if (dir.mkpath(QStringLiteral("config")))
        OwnFiles::restrictToOwner(dir.filePath(QStringLiteral("config")));
    return QDir(dir.filePath(QStringLiteral("config"))).absolutePath() + QLatin1Char('/') + name + QStringLiteral(".ini");
}

void XTaskStore::scheduleSave() { m_autoSave->changeOccurred(); }

bool XTaskStore::isSavePending() const { return m_autoSave->isPending(); }
