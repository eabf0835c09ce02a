/*
 * Runs registered callbacks in the background and holds small tick and string helpers.
 * NETLIB_create resets the locks and the idle registry and starts a thread that calls
 * NETIDLE_call, then paces itself by 50 ms, until NETLIB_destroy clears run and waits for state to
 * reach 0. The idle registry has its own lock, which a pass holds throughout; the service slots
 * use the global lock and are run from a copy.
 */
#include "lib/net/netlib.h"

#include "lib/net/netcrit.h"
#include "lib/platform/threads/thread.h"
#include "sys/clock.h"
#include "sys/thread.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <iterator>

namespace {

struct IdleEntry {
    NetIdleFn callback;
    void* context;
};

struct IdleRegistry {
    IdleEntry entries[NETIDLE_SLOTS];
    int count;
    NetCrit lock;
    THREAD thread;
    std::atomic<int> run{0};   // non-zero while the thread is to keep running
    std::atomic<int> state{0}; // -1 created, 1 running, 0 stopped
};

IdleRegistry g_idle;
bool g_threaded = true;

void idlethread(void*) {
    sys::current_thread_set_name("hockey-netidle");
    g_idle.state = 1;
    while (g_idle.run.load()) {
        NETIDLE_call();
        // A stepped clock holds the thread until its 50 ms have passed.
        sys::pace_until_ns(sys::now_ns() + 50 * std::int64_t(1000000));
    }
    g_idle.state = 0;
}

} // namespace

void NETLIB_setidlethread(bool on) {
    g_threaded = on;
}

void NETLIB_create() {
    if (g_idle.run.load())
        return;
    NETCRIT_init(nullptr);
    NETCRIT_init(&g_idle.lock);
    std::memset(g_idle.entries, 0, sizeof g_idle.entries);
    g_idle.count = 0;
    if (!g_threaded)
        return;
    // Both are set before the thread exists: it would leave its loop at once if run were 0, and
    // state -1 makes NETLIB_destroy wait for a thread that has not started yet.
    g_idle.run = 1;
    g_idle.state = -1;
    g_idle.thread = THREAD{};
    if (!THREAD_createarg(&g_idle.thread, idlethread, nullptr, nullptr, 0, 2)) {
        g_idle.run = 0;
        g_idle.state = 0;
        return;
    }
    THREAD_close(&g_idle.thread);
}

void NETLIB_destroy() {
    if (g_idle.run.exchange(0) != 0)
        sys::wake_paced();
    // Calling this from a callback on the idle thread would wait forever, since state drops to 0
    // only after the loop ends.
    while (g_idle.state.load() != 0)
        sys::sleep_ms(1);
    NETCRIT_kill(&g_idle.lock);
    NETCRIT_kill(nullptr);
}

int NETIDLE_add(NetIdleFn callback, void* context) {
    if (!callback || !context)
        return 0;
    NetCritHold hold(&g_idle.lock);
    if (g_idle.count >= NETIDLE_SLOTS)
        return -1;
    g_idle.entries[g_idle.count++] = {callback, context};
    return 0;
}

void NETIDLE_del(NetIdleFn callback, void* context) {
    NetCritHold hold(&g_idle.lock);
    for (int i = 0; i < g_idle.count; ++i) {
        IdleEntry& e = g_idle.entries[i];
        if (e.callback == callback && e.context == context) {
            // Cleared in place, not shifted, so the index of a pass whose callback calls this
            // stays valid.
            e = {};
            return;
        }
    }
}

void NETIDLE_wait() {
    // A pass holds the lock to its end, so getting it means the pass is over; inside a callback
    // the re-entrant lock is granted at once.
    NETCRIT_enter(&g_idle.lock);
    NETCRIT_leave(&g_idle.lock);
}

void NETIDLE_call() {
    if (!NETCRIT_try(&g_idle.lock))
        return;
    int i = 0;
    while (i < g_idle.count) {
        IdleEntry& e = g_idle.entries[i];
        if (e.callback && e.context) {
            e.callback(e.context);
            ++i;
        } else {
            // A deleted entry: the last one takes its place.
            --g_idle.count;
            // i stays put so that the moved entry is looked at next: with A, a cleared entry and
            // C, C moves to index 1 and runs there.
            e = g_idle.entries[g_idle.count];
            g_idle.entries[g_idle.count] = {};
        }
    }
    NETCRIT_leave(&g_idle.lock);
}

std::uint32_t NET_tick() {
    return sys::now_ms();
}

int NET_strncmp(const char* a, const char* b, int n) {
    // The added 1 takes in the NUL of a, so "ab" against "abc" gives -1 rather than 0.
    if (n < 0)
        n = static_cast<int>(std::strlen(a)) + 1;
    for (int i = 0; i < n; ++i) {
        unsigned char ca = static_cast<unsigned char>(a[i]);
        unsigned char cb = static_cast<unsigned char>(b[i]);
        if (ca != cb)
            return ca < cb ? -1 : 1;
        if (!ca)
            return 0;
    }
    return 0;
}

int NET_stricmp(const char* a, const char* b) {
    for (;; ++a, ++b) {
        unsigned char ca = static_cast<unsigned char>(*a);
        unsigned char cb = static_cast<unsigned char>(*b);
        if (ca >= 'A' && ca <= 'Z')
            ca = static_cast<unsigned char>(ca + 32);
        if (cb >= 'A' && cb <= 'Z')
            cb = static_cast<unsigned char>(cb + 32);
        if (ca != cb)
            return ca < cb ? -1 : 1;
        if (!ca)
            return 0;
    }
}

namespace {

struct Service {
    NetServiceFn callback = nullptr;
    void* context = nullptr;
};
struct Services {
    Service slots[NETSERVICE_SLOTS];
    bool limit = false;
    bool pumped = false;
    std::uint32_t last = 0;
};
Services g_services;

} // namespace

int NETSERVICE_add(NetServiceFn callback, void* context) {
    if (!callback)
        return -1;
    NetCritHold hold(nullptr);
    for (Service& s : g_services.slots)
        if (!s.callback) {
            s = Service{callback, context};
            return 0;
        }
    return -1;
}

void NETSERVICE_del(NetServiceFn callback, void* context) {
    NetCritHold hold(nullptr);
    for (Service& s : g_services.slots)
        if (s.callback == callback && s.context == context) {
            s = Service{};
            return;
        }
}

void NETSERVICE_ratelimit(bool on) {
    g_services.limit = on;
}

bool NETSERVICE_pump() {
    const std::uint32_t now = NET_tick();
    // Unsigned subtraction survives the tick's wrap: from 0xFFFFFFFE to 3 is 5 ms. pumped lets the
    // first call through whatever last holds.
    if (g_services.limit && g_services.pumped && now - g_services.last < 5)
        return false;
    g_services.pumped = true;
    g_services.last = now;
    // A copy: a service may add or remove services while it runs.
    Service slots[NETSERVICE_SLOTS];
    {
        NetCritHold hold(nullptr);
        std::copy(std::begin(g_services.slots), std::end(g_services.slots), slots);
    }
    // The hold above has ended, so a service deleted during this loop may still be called once
    // from the copy; its context has to outlive that.
    for (const Service& s : slots)
        if (s.callback)
            s.callback(s.context, now);
    return true;
}
