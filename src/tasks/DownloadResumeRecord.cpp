/*
 * Remembers for each task what identifies its stream and which file it writes, so that a partial
 * download is continued only with bytes of the same source. fromReply() reads a server's answer,
 * sameSourceAs() and joinedWith() compare and merge it with the kept record, and matchesFile()
 * checks the file on disk. Records live in an INI file with one group per task, behind two
 * collections in memory that hold removals and records still to be written. load() asks those two
 * before the file. They are shared without a lock, so the calls belong on one thread.
 */
#include "DownloadResumeRecord.h"

#include "OwnFiles.h"
#include "XTaskStore.h"

#include <QFile>
#include <QHash>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QSet>
#include <QSettings>

namespace {
const QString FileName = QStringLiteral("resume");

QString groupOf(const QString& taskId)
{
    // Task ids hold braces; hex keeps the group name plain.
    return QString::fromLatin1(taskId.toUtf8().toHex());
}

// Removals, and the records of finished files, wait in memory for the next
// write of the file. Written at once, they would wait in its fsync for the
// whole video to reach the disk, right after a large download. A record
// lost with the program costs no file: a finished video without one is
// only no longer moved or deleted along with its task.
QSet<QString>& pendingRemovals()
{
    static QSet<QString> groups;
    return groups;
}

// A task's group is in at most one of the two collections: saveLater() and remove() each take it
// out of the other before adding it.
QHash<QString, DownloadResumeRecord>& pendingRecords()
{
    static QHash<QString, DownloadResumeRecord> records;
    return records;
}

void writeRecord(QSettings& settings, const QString& group, const DownloadResumeRecord& record)
{
    settings.beginGroup(group);
    settings.setValue(QStringLiteral("etag"), record.etag);
    settings.setValue(QStringLiteral("lastModified"), record.lastModified);
    settings.setValue(QStringLiteral("total"), qlonglong(record.total));
    settings.setValue(QStringLiteral("takesRanges"), record.takesRanges);
    settings.setValue(QStringLiteral("file"), record.file);
    // The bytes can have any value, so they are stored as hex text, which load() turns back.
    settings.setValue(QStringLiteral("head"), QString::fromLatin1(record.head.toHex()));
    settings.endGroup();
}

// What waits in memory goes into the file with this write.
void writePending(QSettings& settings)
{
    for (const QString& group : qAsConst(pendingRemovals()))
        settings.remove(group);
    pendingRemovals().clear();
    for (auto it = pendingRecords().constBegin(); it != pendingRecords().constEnd(); ++it)
        writeRecord(settings, it.key(), it.value());
    pendingRecords().clear();
}

// QSettings writes through a link found at its name: one there is
// dropped first, so the record is read and written as a file of our own.
QString recordPath()
{
    const QString path = XTaskStore::configFilePath(FileName);
    OwnFiles::removeLink(path);
    return path;
}

void writeOut(QSettings& settings)
{
    // sync() comes first because on a first write it is what creates the file.
    settings.sync();
    // Stream addresses are not kept here, but the folder is the user's alone.
    OwnFiles::restrictToOwner(settings.fileName());
}
}

DownloadResumeRecord DownloadResumeRecord::fromReply(const QNetworkReply* reply)
{
    DownloadResumeRecord r;
    const QByteArray etag = reply->rawHeader("ETag").trimmed();
    // For a weak tag such as W/"a1" the field stays empty, and validator() falls back to
    // Last-Modified.
    if (!etag.startsWith("W/"))
        r.etag = etag;
    r.lastModified = reply->rawHeader("Last-Modified").trimmed();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status == 206) {
        static const QRegularExpression re(QStringLiteral("/\\s*(\\d+)\\s*$"));
        const QRegularExpressionMatch m = re.match(QString::fromLatin1(reply->rawHeader("Content-Range")));
        if (m.hasMatch())
            r.total = m.captured(1).toLongLong();
        r.takesRanges = true;
    } else {
        // For any other status the body's length counts as the whole stream, so the caller must
        // pass an answer that carries the stream and not an error page.
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid())
            r.total = length.toLongLong();
        r.takesRanges = reply->rawHeader("Accept-Ranges").trimmed().toLower() == "bytes";
    }
    return r;
}

bool DownloadResumeRecord::sameSourceAs(const DownloadResumeRecord& answer) const
{
    // Only values known on both sides are compared. Different totals settle it at once; after that
    // the ETag outranks the date, so equal ETags mean the same source even if Last-Modified
    // differs. With nothing left to compare, the source counts as unchanged.
    if (total > 0 && answer.total > 0 && total != answer.total)
        return false;
    if (!etag.isEmpty() && !answer.etag.isEmpty())
        return etag == answer.etag;
    if (!lastModified.isEmpty() && !answer.lastModified.isEmpty())
        return lastModified == answer.lastModified;
    return true;
}

DownloadResumeRecord DownloadResumeRecord::joinedWith(const DownloadResumeRecord& answer) const
{
    // The copy also carries file and head over, which fromReply() never fills.
    DownloadResumeRecord r = *this;
    if (r.etag.isEmpty())
        r.etag = answer.etag;
    if (r.lastModified.isEmpty())
        r.lastModified = answer.lastModified;
    if (r.total <= 0)
        r.total = answer.total;
    r.takesRanges = r.takesRanges || answer.takesRanges;
    return r;
}

bool DownloadResumeRecord::matchesFile(const QString& path) const
{
    const qint64 size = OwnFiles::plainFileSize(path);
    if (size < 0 || (total > 0 && size > total))
        return false;
    // A file of 20 bytes is compared over 20 bytes, one of 5000 over 64. If the record's head is
    // shorter than that, it cannot vouch for the file and the answer is false. An empty file
    // leaves nothing to compare.
    const int compared = int(qMin<qint64>(size, HeadBytes));
    return head.size() >= compared && OwnFiles::plainFileHead(path, compared) == head.left(compared);
}

bool DownloadResumeRecord::adoptOlderPart(const QString& partial)
{
    if (!file.isEmpty() || (validator().isEmpty() && total <= 0))
        return false;
    // An empty file is refused here, unlike in matchesFile(), as it has no bytes to continue from.
    const qint64 size = OwnFiles::plainFileSize(partial);
    if (size <= 0 || (total > 0 && size > total))
        return false;
    file = partial;
    // Taken from the file itself, so matchesFile() can recognise this file from now on.
    head = OwnFiles::plainFileHead(partial, HeadBytes);
    return true;
}

bool DownloadResumeRecord::operator==(const DownloadResumeRecord& other) const
{
    return etag == other.etag && lastModified == other.lastModified && total == other.total
        && takesRanges == other.takesRanges && file == other.file && head == other.head;
}

DownloadResumeRecord DownloadResumeRecord::load(const QString& taskId)
{
    DownloadResumeRecord r;
    // The group may still be in the file, so a waiting removal has to hide it; a waiting record
    // likewise is newer than what the file holds.
    if (pendingRemovals().contains(groupOf(taskId)))
        return r;
    const auto pending = pendingRecords().constFind(groupOf(taskId));
    if (pending != pendingRecords().constEnd())
        return pending.value();
    const QSettings settings(recordPath(), QSettings::IniFormat);
    const QString prefix = groupOf(taskId) + QLatin1Char('/');
    r.etag = settings.value(prefix + QStringLiteral("etag")).toByteArray();
    r.lastModified = settings.value(prefix + QStringLiteral("lastModified")).toByteArray();
    // A missing or negative total becomes 0, which stands for unknown.
    r.total = qMax<qint64>(0, settings.value(prefix + QStringLiteral("total")).toLongLong());
    r.takesRanges = settings.value(prefix + QStringLiteral("takesRanges")).toBool();
    r.file = settings.value(prefix + QStringLiteral("file")).toString();
    r.head = QByteArray::fromHex(settings.value(prefix + QStringLiteral("head")).toByteArray());
    return r;
}

void DownloadResumeRecord::save(const QString& taskId, const DownloadResumeRecord& record)
{
    QSettings settings(recordPath(), QSettings::IniFormat);
    // Requires sync() to replace the file as a whole or fail, so an interrupted write leaves no
    // half-written records.
    settings.setAtomicSyncRequired(true);
    // Whatever waited for this task is out of date now. The waiting entries of other tasks go out
    // in the same write.
    pendingRemovals().remove(groupOf(taskId));
    pendingRecords().remove(groupOf(taskId));
    writePending(settings);
    writeRecord(settings, groupOf(taskId), record);
    writeOut(settings);
}

void DownloadResumeRecord::saveLater(const QString& taskId, const DownloadResumeRecord& record)
{
    // A removal left waiting would make load() go on returning an empty record, as it checks
    // removals first.
    pendingRemovals().remove(groupOf(taskId));
    pendingRecords().insert(groupOf(taskId), record);
}

void DownloadResumeRecord::savePending()
{
    if (pendingRecords().isEmpty())
        return; // removals alone can wait longer: a stale record names no file of ours
    QSettings settings(recordPath(), QSettings::IniFormat);
    settings.setAtomicSyncRequired(true);
    writePending(settings);
    writeOut(settings);
}

void DownloadResumeRecord::remove(const QString& taskId)
{
    // Left in place, the record would come back: writePending() carries out removals first and
    // writes records after them.
    pendingRecords().remove(groupOf(taskId));
    pendingRemovals().insert(groupOf(taskId));
}

void DownloadResumeRecord::keepOnly(const QStringList& taskIds)
{
    const QString path = recordPath();
    QSet<QString> kept;
    for (const QString& id : taskIds)
        kept.insert(groupOf(id));
    // erase() returns the next position, so the loop steps forward only when it keeps an entry.
    for (auto it = pendingRecords().begin(); it != pendingRecords().end();)
        it = kept.contains(it.key()) ? std::next(it) : pendingRecords().erase(it);
    // Groups of dropped tasks are removed from the file below, so their waiting removals are not
    // needed. For a task in taskIds the list outranks an earlier remove(), and its stored record
    // counts again.
    pendingRemovals().clear();
    if (!QFile::exists(path) && pendingRecords().isEmpty())
        return;
    QSettings settings(path, QSettings::IniFormat);
    // Records still waiting count as a change, so they are written even when no group is dropped.
    bool changed = !pendingRecords().isEmpty();
    for (const QString& group : settings.childGroups()) {
        if (!kept.contains(group)) {
            settings.remove(group);
            changed = true;
        }
    }
    if (!changed)
        return;
    writePending(settings);
    settings.setAtomicSyncRequired(true);
    writeOut(settings);
}
