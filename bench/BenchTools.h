#pragma once

// Small pieces the download benchmarks share.

#include <QtGlobal>

#include <algorithm>
#include <cstring>
#include <thread>
#include <vector>

#include <unistd.h>

namespace BenchTools {

constexpr qint64 MiB = qint64(1) << 20;

inline int envInt(const char* name, int fallback)
{
    bool ok = false;
    const int v = qEnvironmentVariableIntValue(name, &ok);
    return ok && v > 0 ? v : fallback;
}

// Bytes that compress to nothing and repeat only every few megabytes: what a
// server sends of a video, from memory it reuses.
inline std::vector<char> streamPattern()
{
    std::vector<char> pattern(size_t(4 * MiB));
    quint32 x = 88172645u;
    for (size_t i = 0; i + 4 <= pattern.size(); i += 4) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        memcpy(pattern.data() + i, &x, 4);
    }
    return pattern;
}

// Keeps every core busy until killed.
[[noreturn]] inline void keepCoresBusy()
{
    const unsigned n = std::max(1u, std::thread::hardware_concurrency());
    for (unsigned i = 0; i < n; ++i) {
        std::thread([] {
            volatile quint64 x = 0;
            for (;;)
                x = x + 1;
        }).detach();
    }
    for (;;)
        pause();
}

} // namespace BenchTools
