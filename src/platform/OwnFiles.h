#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

// Opening the program's own files by name without ever following a
// symbolic link found at that name: a link placed there by someone else
// must not turn our writes into writes of the file it points to.
namespace OwnFiles {

// Opens path for reading and writing, creating it when missing; it is not
// truncated. Fails, touching nothing, when the name holds a link, a folder
// or anything else that is not a plain file, or when what was opened is
// not what the name held a moment before.
bool openForUpdate(QFile& file, const QString& path);
// Whether the name itself holds a plain file (a link to one does not count).
bool isPlainFile(const QString& path);
// The size of the plain file at the name; -1 for anything else.
qint64 plainFileSize(const QString& path);
// The first bytes of the plain file at the name, at most maxBytes; empty
// for anything else.
QByteArray plainFileHead(const QString& path, int maxBytes);
// Gives the file (or link) at from the name to, only while nothing at all
// is there; never copies, so nothing is ever written through a link at to.
bool renameNoReplace(const QString& from, const QString& to);
// Removes a link found at path (the link itself, never what it points
// to); true when no link is left there.
bool removeLink(const QString& path);
// Makes the plain file (0600) or the real folder (0700) at the name the
// owner's alone; a link, or anything else, is left as it is. False then.
bool restrictToOwner(const QString& path);

} // namespace OwnFiles

// Writes a whole file beside its name and puts it in place on commit, so
// the name holds the old file or the new one, never a part. Unlike
// QSaveFile it replaces a link found at the name instead of writing into
// the file the link points to.
class WholeFileWriter
{
public:
    explicit WholeFileWriter(const QString& path = QString());
    ~WholeFileWriter(); // an uncommitted file is dropped
    WholeFileWriter(const WholeFileWriter&) = delete;
    WholeFileWriter& operator=(const WholeFileWriter&) = delete;

    void setFileName(const QString& path);
    QString fileName() const { return m_path; }
    // Starts the file aside; it gets these permissions when it is put in place.
    bool open(QFileDevice::Permissions permissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    bool isOpen() const { return m_file.isOpen(); }
    bool write(const QByteArray& data);
    // Puts the whole file in place under its name; false (and nothing in
    // place) when anything went wrong since open.
    bool commit();
    // Drops what was written; the name keeps what it held.
    void cancel();

private:
    QString m_path;
    QString m_tempPath;
    QFile m_file;
    bool m_failed = false;
};
