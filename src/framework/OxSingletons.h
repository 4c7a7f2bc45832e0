#pragma once

#include <functional>

// Singletons made on first use, torn down at exit in reverse order of their
// making while the application object still exists (a function-local
// static would die after it, which web and network objects do not survive).
//
// A singleton registers itself once it is built:
//     static Foo* foo = nullptr;
//     if (!foo) { foo = new Foo; OxSingletons::add(foo, [] { delete foo; foo = nullptr; }); }
// OxApplication's destructor calls destroyAll(); a program without one may
// call it itself before it ends.
namespace OxSingletons {
// Registers the destroy function of an object; key identifies the entry.
void add(const void* key, std::function<void()> destroy);
// Drops an entry without running it (the object went another way).
void forget(const void* key);
// Runs every destroy function, newest first; entries added while this runs
// (a destructor that creates another singleton) are run as well.
void destroyAll();
// How many entries wait (tests).
int count();

// The usual shape of a singleton's instance():
//     static Foo* foo = nullptr;
//     return OxSingletons::ensure(foo, [] { return new Foo; });
// The slot is emptied before the object goes, so a destructor that asks
// for it again gets a fresh one (which is torn down as well).
template <typename T, typename Make>
T* ensure(T*& slot, Make make)
{
    if (!slot) {
        slot = make();
        T** where = &slot;
        add(slot, [where] {
            T* object = *where;
            *where = nullptr;
            delete object;
        });
    }
    return slot;
}
}
