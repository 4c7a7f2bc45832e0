#pragma once

#include <QString>
#include <sys/types.h>

// Moving a finished output into place without ever taking the place of a
// file that is already there: the check and the move are one step of the
// file system, so a file that appears meanwhile is never replaced.
namespace OutputMove {

enum Outcome {
    Moved,
    Taken,  // something has that name: nothing was moved
    Failed, // the move is refused for another reason
};

Outcome moveWithoutReplacing(const QString& from, const QString& to);

// Which file a path names, to recognise one's own output later.
// A file put in place again, or touched since, has another change time;
// the size tells files apart that the clock's tick does not.
struct Identity {
    dev_t device = 0;
    ino_t inode = 0;
    long long changeSec = 0;
    long changeNsec = 0;
    long long size = 0;
    bool valid() const { return inode != 0; }
    bool operator==(const Identity& o) const
    {
        return device == o.device && inode == o.inode && changeSec == o.changeSec && changeNsec == o.changeNsec
            && size == o.size;
    }
    bool operator!=(const Identity& o) const { return !(*this == o); }
};
// The plain file at path, not following a symbolic link; invalid when none.
Identity identityOf(const QString& path);

} // namespace OutputMove
