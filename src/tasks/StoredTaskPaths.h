#pragma once

#include <QString>
#include <QStringList>

// The rules a task file's paths meet before a task uses them. Anyone may
// edit the file; none of its values may send the program's writes, moves
// or deletes outside the folders it names.
namespace StoredTaskPaths {

bool hasControlChars(const QString& text);
// Text that can stand in a file name as it is: no folder separator, no
// control character, not "." or "..".
bool isPlainName(const QString& text);
// An absolute, clean folder without control characters; a relative one is
// taken from the home folder. "" stays "".
QString folder(const QString& stored);
// The stored path when it is absolute, clean, free of control characters
// and inside one of the folders (links followed); "" otherwise.
QString fileWithin(const QString& stored, const QStringList& folders);

// While one lives, a folder whose links were followed once is not looked
// up on the disk again: the groups of a task list name the same few
// folders thousands of times. Made for one pass over a list.
class ResolvedFolders
{
public:
    ResolvedFolders();
    ~ResolvedFolders();
    ResolvedFolders(const ResolvedFolders&) = delete;
    ResolvedFolders& operator=(const ResolvedFolders&) = delete;

private:
    bool m_owner = false;
};

} // namespace StoredTaskPaths
