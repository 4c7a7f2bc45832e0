/*
 * Keeps teardown functions in the order of their registration, each under a key, and runs them
 * from the back. Adding a key again replaces its entry and moves it to the end, so a key has at
 * most one.
 */
#include "OxSingletons.h"

#include <utility>
#include <vector>

namespace {
struct Entry
{
    const void* key;
    std::function<void()> destroy;
};

// Built on first call, so the list is ready even for a registration made during static
// initialisation.
std::vector<Entry>& entries()
{
    static std::vector<Entry> list;
    return list;
}
}

void OxSingletons::add(const void* key, std::function<void()> destroy)
{
    forget(key);
    entries().push_back({key, std::move(destroy)});
}

void OxSingletons::forget(const void* key)
{
    auto& list = entries();
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (it->key == key) {
            list.erase(it);
            return;
        }
    }
}

void OxSingletons::destroyAll()
{
    auto& list = entries();
    while (!list.empty()) {
        // Take the entry out first: its destructor may add or forget others.
        Entry last = std::move(list.back());
        list.pop_back();
        if (last.destroy)
            last.destroy();
    }
}

int OxSingletons::count() { return int(entries().size()); }
