/*
 * Starts, stops and serialises the sound library around one global state. SND_setmemory and
 * SND_setmode store choices for SND_start, which applies a configuration and calls SND_init; that
 * puts the heap on the block, allocates the channel table and bank slots, and opens the output.
 * SND_shutdown reverses this, running the registered hooks on the way. Event callbacks, periodic
 * callbacks and tick listeners are also kept here, and they run in the context of whoever calls
 * SND_sendevent, SND_periodic or SND_runticklisteners.
 */
#include "lib/sound/snd.h"

#include "lib/platform/core/exitfunc.h"
#include "lib/platform/threads/synctask.h"
#include "lib/sound/chan.h"
#include "lib/sound/fx.h"
#include "lib/sound/hwvoice.h"
#include "lib/sound/pan.h"
#include "lib/sound/plin.h"
#include "lib/sound/program.h"
#include "lib/sound/sndconfig.h"
#include "lib/sound/sndheap.h"
#include "lib/sound/sndout.h"
#include "lib/sound/sndrand.h"
#include "sys/diskfile.h"

#include <algorithm>
#include <atomic>
#include <mutex>

namespace {

// Both functions must work on the same lock, so the pair is replaced as a whole.
struct LockHooks {
    void (*enter)();
    void (*leave)();
};

// Recursive because locked code calls back into locking functions: a tick listener runs inside the
// service tick's lock and may call SND_removeticklistener, which locks again.
std::recursive_mutex& stateMutex() {
    static std::recursive_mutex m;
    return m;
}
void defaultEnter() {
    stateMutex().lock();
}
void defaultLeave() {
    stateMutex().unlock();
}
void plinEnter() {
    PLIN_lock();
}
void plinLeave() {
    PLIN_unlock();
}

constexpr LockHooks kDefaultHooks{defaultEnter, defaultLeave};

struct State {
    std::uint8_t started = 0;
    std::uint8_t master_volume = 0;
    // Atomic because it is counted during rendering and read by SND_servicetickcount without the
    // lock.
    std::atomic<std::uint32_t> service_ticks{0};
    LockHooks hooks = kDefaultHooks;
    bool hooks_installed = false;
    SndEventFn events[SND_MAXEVENTCALLBACKS] = {};
    int event_count = 0;
    SndPeriodicFn periodic[SND_MAXPERIODIC] = {};
    int periodic_count = 0;
    // Head of a doubly linked list whose links are heap references, not pointers.
    SndRef listeners = SNDREF_NULL;
    SndShutdownFn shutdown_hooks[4] = {};
    // Array on the library heap, allocated by SND_init and freed when the library stops.
    SndBankSlot* bank_slots = nullptr;
    void* block = nullptr;
    std::uint32_t block_size = 0;
    int mode = 1;
    // Not cleared by SND_reset, so the periodic task is added once per program.
    bool tasks_registered = false;
};

State gState;

std::int32_t periodicTask(std::int32_t, std::int32_t) {
    SND_periodic();
    return 0;
}

void exitShutdown() {
    SND_shutdown();
}

} // namespace

// The hooks run while started is still set, so calls that test it, such as SND_bankslot, keep
// working for them. The output stops before the channel table is freed, since the service thread
// uses channels until then. The lock must not be held by the caller: SND_stopoutput waits for a
// thread that takes it on each tick.
int SND_stoplibrary() {
    if (!gState.started)
        return SND_ERR_SHUTDOWN;
    SND_seteffectdata(0, 0, 0, nullptr, 0);
    for (SndShutdownHook h : {SND_HOOK_BANKS, SND_HOOK_STREAMER, SND_HOOK_STREAMS})
        if (gState.shutdown_hooks[h])
            gState.shutdown_hooks[h](0);
    PAN_freetables();
    CHAN_stopall();
    if (gState.shutdown_hooks[SND_HOOK_BANKSLOTS])
        gState.shutdown_hooks[SND_HOOK_BANKSLOTS](-1);
    SND_stopoutput();
    SND_lock();
    CHAN_freetable();
    SNDHEAP_free(gState.bank_slots);
    gState.bank_slots = nullptr;
    gState.listeners = SNDREF_NULL;
    SND_unlock();
    gState.started = 0;
    return SND_OK;
}

// Only remembers the block; its address and size are first tested by SNDHEAP_init.
int SND_setmemory(int flag, void* block, std::uint32_t size) {
    if (flag != 0)
        return SND_ERR_BADARG;
    gState.block = block;
    gState.block_size = size;
    return SND_OK;
}

int SND_querymode(int mode, std::uint8_t* available) {
    if (!available)
        return SND_ERR_BADARG;
    *available = 0;
    const SndDriverCaps& caps = SND_drivercaps();
    if (caps.result < 0)
        return caps.result;
    if (mode >= 0 && mode < 9 && caps.modes[mode] == 1)
        *available = 1;
    return SND_OK;
}

// Takes effect at the next SND_start. Any available mode from 0 to 8 is accepted, but SND_start
// treats those above 3 as 3.
int SND_setmode(int mode) {
    std::uint8_t available = 0;
    if (SND_querymode(mode, &available) < 0 || !available)
        return SND_ERR_BADARG;
    gState.mode = mode;
    return SND_OK;
}

int SND_start(std::uint32_t word) {
    SndConfig c{};
    if (int r = SND_defaultconfig(&c); r < 0)
        return r;
    static constexpr std::uint8_t kLayouts[4] = {1, 2, 4, 5};
    // Mode 3 gives five main speakers and, with the low-frequency channel set below, six output
    // channels.
    c.speaker_layout = kLayouts[std::clamp(gState.mode, 0, 3)];
    c.lfe = gState.mode == 3 ? 1 : 0;
    c.mode_count = 1;
    // This value includes SNDMODE_SOFTWARE but not SNDMODE_HARDWARE, so SND_startoutput allocates
    // no key table for it.
    c.modes[0] = 0x24;
    // Comes before SND_init, which falls back to the defaults only while the channel count is 0.
    SND_applyconfig(&c);
    // A failed output start shows later as -10 from every call.
    SND_init(gState.block, gState.block_size, word);
    return SND_OK;
}

// A call while already started succeeds and leaves the current block in use, whatever block is
// passed.
int SND_init(void* block, std::uint32_t size, std::uint32_t) {
    if (gState.started)
        return SND_OK;
    if (!SNDHEAP_init(block, size))
        return SND_ERR_NOSLOT;
    // Segments outlive a start: the registry's modules and lent ranges are
    // the registry's; the sample banks' go when the shutdown unregisters them.
    if (SND_runconfig().channel_count == 0) {
        SndConfig c{};
        if (int r = SND_defaultconfig(&c); r < 0) {
            SNDHEAP_close();
            return r;
        }
        SND_applyconfig(&c);
    }
    const SndRunConfig& run = SND_runconfig();
    SND_seedrand(run.c.seed);
    // Set before the output opens because the service thread may tick before SND_startoutput
    // returns, and calls made from it may test this flag.
    gState.started = 1;
    SND_lock();
    CHAN_createtable(run.channel_count);
    // At least one slot is requested: an allocation of 0 bytes returns null, which would look like
    // a full heap.
    gState.bank_slots = static_cast<SndBankSlot*>(SNDHEAP_alloc(
        std::uint32_t(sizeof(SndBankSlot)) * std::max<std::uint32_t>(1, run.c.bank_slots)));
    SND_unlock();
    gState.service_ticks = 0;
    gState.master_volume = 127;
    gState.event_count = 0;
    gState.periodic_count = 0;
    gState.listeners = SNDREF_NULL;
    int r = (CHAN_table() && gState.bank_slots) ? SND_OK : SND_ERR_NOSLOT;
    if (r == SND_OK)
        r = SND_startoutput();
    // SND_startoutput cleans up after its own failures, so only what was allocated here is undone.
    // The heap closes last because the frees need it.
    if (r != SND_OK) {
        SND_lock();
        CHAN_freetable();
        SNDHEAP_free(gState.bank_slots);
        gState.bank_slots = nullptr;
        SND_unlock();
        gState.started = 0;
        SNDHEAP_close();
        return r;
    }
    SND_fillchannelangles();
    PAN_buildtables();
    return SND_OK;
}

// Calling it again does no harm to the state, as SND_stoplibrary returns early when not started.
// The block is forgotten, so SND_start needs a new SND_setmemory first.
int SND_shutdown() {
    SND_stoplibrary();
    SNDHEAP_close();
    gState.block = nullptr;
    gState.block_size = 0;
    return SND_OK;
}

bool SND_started() {
    return gState.started != 0;
}

void SND_lock() {
    gState.hooks.enter();
}

void SND_unlock() {
    gState.hooks.leave();
}

// Must not run while someone holds the lock, or the matching leave would go to a different mutex.
// Later calls change nothing until SND_reset restores the defaults.
int SND_installlockhooks() {
    if (!gState.hooks_installed) {
        gState.hooks = LockHooks{plinEnter, plinLeave};
        gState.hooks_installed = true;
    }
    return SND_OK;
}

int SND_addservicecallback(SndEventFn fn) {
    if (!gState.started)
        return SND_ERR_NOTSTARTED;
    if (!fn)
        return SND_ERR_BADARG;
    if (gState.event_count >= SND_MAXEVENTCALLBACKS)
        return SND_ERR_NOSLOT;
    gState.events[gState.event_count++] = fn;
    return SND_OK;
}

// Drops the first match and keeps the others in order: removing A from A, B, C leaves B, C. A
// function added twice needs two removals.
int SND_removeservicecallback(SndEventFn fn) {
    SND_lock();
    int r = SND_ERR_BADARG;
    for (int i = 0; i < gState.event_count; ++i) {
        if (gState.events[i] != fn)
            continue;
        std::copy(gState.events + i + 1, gState.events + gState.event_count, gState.events + i);
        gState.events[--gState.event_count] = nullptr;
        r = SND_OK;
        break;
    }
    SND_unlock();
    return r;
}

void SND_sendevent(const SndEvent& event) {
    for (int i = 0; i < gState.event_count; ++i)
        gState.events[i](&event);
}

int SND_addperiodic(SndPeriodicFn fn) {
    if (!gState.started)
        return SND_ERR_NOTSTARTED;
    if (!fn)
        return SND_ERR_BADARG;
    if (gState.periodic_count >= SND_MAXPERIODIC)
        return SND_ERR_NOSLOT;
    gState.periodic[gState.periodic_count++] = fn;
    return SND_OK;
}

int SND_removeperiodic(SndPeriodicFn fn) {
    for (int i = 0; i < gState.periodic_count; ++i) {
        if (gState.periodic[i] != fn)
            continue;
        std::copy(gState.periodic + i + 1, gState.periodic + gState.periodic_count,
                  gState.periodic + i);
        gState.periodic[--gState.periodic_count] = nullptr;
        return SND_OK;
    }
    return SND_ERR_BADARG;
}

// Returns success when not started, so the registered task can keep calling it across a shutdown.
int SND_periodic() {
    if (!gState.started)
        return SND_OK;
    for (int i = 0; i < gState.periodic_count; ++i)
        gState.periodic[i]();
    return SND_OK;
}

int SND_registertasks() {
    if (!gState.tasks_registered) {
        SYNCTASK_add(periodicTask, 0, 1);
        gState.tasks_registered = true;
    }
    EXITFUNC_add(exitShutdown);
    return SND_OK;
}

// The node is linked in place, so it must come from the library heap and stay allocated until
// removed. New nodes go to the front and therefore run first.
int SND_addticklistener(SndTickListener* node) {
    const SndRef ref = SNDHEAP_ref(node);
    if (!gState.started)
        return SND_ERR_NOTSTARTED;
    // Null has to be ruled out before the callback is read; SNDHEAP_ref turns a null node into
    // SNDREF_NULL.
    if (ref == SNDREF_NULL || !node->callback)
        return SND_ERR_BADARG;
    SND_lock();
    node->previous = SNDREF_NULL;
    node->next = gState.listeners;
    if (auto* first = SNDHEAP_get<SndTickListener>(gState.listeners))
        first->previous = ref;
    gState.listeners = ref;
    SND_unlock();
    return SND_OK;
}

int SND_removeticklistener(SndTickListener* node) {
    const SndRef ref = SNDHEAP_ref(node);
    if (ref == SNDREF_NULL)
        return SND_ERR_BADARG;
    SND_lock();
    int r = SND_ERR_BADARG;
    // Walking the list proves the node is linked before its links are touched, so removing it
    // twice gives an error instead of damaging the list.
    for (SndRef at = gState.listeners; at != SNDREF_NULL;) {
        auto* n = SNDHEAP_get<SndTickListener>(at);
        if (!n)
            break;
        if (at == ref) {
            if (auto* p = SNDHEAP_get<SndTickListener>(n->previous))
                p->next = n->next;
            else
                gState.listeners = n->next;
            if (auto* q = SNDHEAP_get<SndTickListener>(n->next))
                q->previous = n->previous;
            n->next = n->previous = SNDREF_NULL;
            r = SND_OK;
            break;
        }
        at = n->next;
    }
    SND_unlock();
    return r;
}

void SND_runticklisteners() {
    for (SndRef at = gState.listeners; at != SNDREF_NULL;) {
        auto* n = SNDHEAP_get<SndTickListener>(at);
        if (!n)
            break;
        at = n->next; // a callback may remove its own node
        n->callback(n->user);
    }
}

void SND_setshutdownhook(SndShutdownHook which, SndShutdownFn fn) {
    if (which >= SND_HOOK_BANKS && which <= SND_HOOK_BANKSLOTS)
        gState.shutdown_hooks[which] = fn;
}

SndBankSlot* SND_bankslot(int slot) {
    if (!gState.started || !gState.bank_slots || slot < 0 || slot >= SND_bankslotcount())
        return nullptr;
    return &gState.bank_slots[slot];
}

// Uses the same minimum of one as the allocation in SND_init, so the bound in SND_bankslot matches
// the array.
int SND_bankslotcount() {
    return gState.bank_slots ? std::max<int>(1, SND_runconfig().c.bank_slots) : 0;
}

int SND_setmastervolume(int volume) {
    if (!gState.started)
        return SND_ERR_NOTSTARTED;
    SND_lock();
    // Out-of-range input is clamped: 200 becomes 127 and -5 becomes 0. The loop then recomputes
    // each channel, because their volumes depend on this value.
    gState.master_volume = std::uint8_t(std::clamp(volume, 0, 127));
    for (int i = 0; i < CHAN_count(); ++i) {
        SND_channelvolume(i);
        SND_applyvolume(i);
    }
    SND_unlock();
    return SND_OK;
}

int SND_mastervolume() {
    return gState.master_volume;
}

std::uint32_t SND_servicetickcount() {
    return gState.service_ticks.load();
}

void SND_countservicetick() {
    gState.service_ticks.fetch_add(1);
}

// Does nothing while started. Unlike a shutdown, it also drops the segments, shutdown hooks, lock
// hooks and configuration.
void SND_reset() {
    if (gState.started)
        return;
    SND_resetconfig();
    FX_reset();
    SND_resethardware();
    PROGRAM_reset();
    PLIN_reset();
    SNDSEG_clear();
    gState.hooks = kDefaultHooks;
    gState.hooks_installed = false;
    gState.mode = 1;
    gState.event_count = 0;
    gState.periodic_count = 0;
    for (SndShutdownFn& h : gState.shutdown_hooks)
        h = nullptr;
    gState.block = nullptr;
    gState.block_size = 0;
}

int UTIL_deletefile(const char* name) {
    if (!name || !*name)
        return -1;
    return sys::file_delete(name) ? 1 : -1;
}
