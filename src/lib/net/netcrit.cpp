#include "lib/net/netcrit.h"

#include <sched.h>
#include <unistd.h>

namespace {

NetCrit g_global;

NetCrit* resolve(NetCrit* lock) {
    return lock ? lock : &g_global;
}

// The kernel's thread id: never 0, unique among live threads.
std::uint32_t self() {
    return static_cast<std::uint32_t>(gettid());
}

} // namespace

void NETCRIT_init(NetCrit* lock) {
    lock = resolve(lock);
    lock->owner = 0;
    lock->depth = 0;
    lock->busy = 0;
}

void NETCRIT_kill(NetCrit*) {}

int NETCRIT_try(NetCrit* lock) {
    lock = resolve(lock);
    std::uint32_t me = self();
    if (lock->owner.load() == me) {
        ++lock->depth;
        return 1;
    }
    if (lock->busy.exchange(1))
        return 0;
    // The flag is ours: the section is at most being let go by a leaving
    // owner or probed by an entering thread, so this wait is a few
    // instructions long and never part of a lock order.
    while (!lock->section.try_lock())
        sched_yield();
    lock->owner = me;
    lock->depth = 1;
    return 1;
}

void NETCRIT_enter(NetCrit* lock) {
    lock = resolve(lock);
    for (;;) {
        if (NETCRIT_try(lock))
            return;
        lock->section.lock();
        if (!lock->busy.exchange(1)) {
            lock->owner = self();
            lock->depth = 1;
            return;
        }
        lock->section.unlock();
        sched_yield();
    }
}

void NETCRIT_leave(NetCrit* lock) {
    lock = resolve(lock);
    if (lock->depth > 1) {
        --lock->depth;
        return;
    }
    lock->owner = 0;
    lock->depth = 0;
    lock->busy = 0;
    lock->section.unlock();
}
