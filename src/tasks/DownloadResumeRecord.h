#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

class QNetworkReply;

// What a later run needs to continue a partial download safely: the
// stream's validator and whole length from its first answer, and whether
// the server takes ranges; and which file the task made, partial or
// finished, so that no other file is ever taken for its own. Kept in a file of its own beside the task files
// (config/resume.ini), so those keep their keys for the programs that read
// them.
struct DownloadResumeRecord
{
    QByteArray etag;          // strong ETags only: a weak one cannot be sent in If-Range
    QByteArray lastModified;
    qint64 total = 0;         // whole length of the stream; 0 when unknown
    bool takesRanges = false; // Accept-Ranges: bytes, or a 206 was seen
    // The file the task writes these bytes to, and the stream's first
    // bytes as that file starts: what shows a file at a stored name to be
    // the task's own.
    QString file;
    QByteArray head;
    static constexpr int HeadBytes = 64;

    // What an answer says about its stream.
    static DownloadResumeRecord fromReply(const QNetworkReply* reply);

    // The If-Range value: the ETag, else Last-Modified; "" when neither.
    QByteArray validator() const { return etag.isEmpty() ? lastModified : etag; }
    // False when the answer's validator or total differs from ours: the
    // source changed, and a part of it must not be joined to our bytes.
    bool sameSourceAs(const DownloadResumeRecord& answer) const;
    // Our values, with what the answer adds where we knew nothing.
    DownloadResumeRecord joinedWith(const DownloadResumeRecord& answer) const;

    // Whether the plain file at path holds what this record's file held:
    // no longer than the stream, starting with the stream's first bytes.
    // Which name the record gives is the caller's to check.
    bool matchesFile(const QString& path) const;
    // A record of the version before names no file. When it knows the
    // stream (a validator or its total) and the plain file at partial fits
    // in that stream, it takes that file as its own, as that version did;
    // the checks of the transfer then prove its bytes. False, and nothing
    // changed, otherwise.
    bool adoptOlderPart(const QString& partial);

    bool operator==(const DownloadResumeRecord& other) const;
    bool operator!=(const DownloadResumeRecord& other) const { return !(*this == other); }

    static DownloadResumeRecord load(const QString& taskId);
    static void save(const QString& taskId, const DownloadResumeRecord& record);
    // Keeps the record at once for this run and writes it with the next
    // write of the file (savePending, or any save): the record of a
    // finished video, which must not wait for the disk.
    static void saveLater(const QString& taskId, const DownloadResumeRecord& record);
    static void savePending();
    // Forgets the task's record; the file follows at its next write.
    static void remove(const QString& taskId);
    // Drops the records of every task but these (the downloads of the list).
    static void keepOnly(const QStringList& taskIds);
};
