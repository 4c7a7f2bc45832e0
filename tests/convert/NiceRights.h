#pragma once

#include <linux/capability.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

// Gives up and takes back the right to raise priorities (CAP_SYS_NICE) in
// the effective set, so a test run as root meets the refusal a normal user
// gets.
namespace NiceRights {

inline bool setEffective(bool on)
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    if (::syscall(SYS_capget, &header, data) != 0)
        return false;
    const unsigned bit = 1u << CAP_SYS_NICE;
    if (on)
        data[0].effective |= bit & data[0].permitted;
    else
        data[0].effective &= ~bit;
    return ::syscall(SYS_capset, &header, data) == 0;
}

// True when the right is gone (or never was there).
inline bool drop()
{
    return setEffective(false) && ::setpriority(PRIO_PROCESS, 0, -1) != 0;
}

inline void restore() { setEffective(true); }

} // namespace NiceRights
