#pragma once

#include <csignal>
#include <sys/prctl.h>
#include <sys/types.h>
#include <unistd.h>

// For a child between fork and exec (async-signal-safe): the child is
// killed as soon as the thread that forked it ends, which includes its
// program ending in any way, kill -9 too. parent is the forking process's
// id taken before the fork; false when it is already gone, and the child
// should then end at once.
inline bool dieWithParent(pid_t parent)
{
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    return ::getppid() == parent;
}
