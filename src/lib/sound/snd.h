// The sound library: lifecycle, output configuration, the state lock, the
// event, periodic and service-tick lists, master volume and result codes.
//
// References kept inside the library block: the block may sit anywhere in a
// 64-bit address space, but the library's records hold their links in 32-bit
// words. Such a word is a SndRef: the high 6 bits name a segment, the low 26
// bits an offset inside it. Segment 0 is the library block (offset from the
// block start; 0 is null because the allocator header sits there). Sample
// banks get further segments when they are registered, and so do the images
// and records that the interface registry links lists through: interface
// modules while linked, and any caller's memory holding listener nodes
// (registered by its owner, see PLIN_addrange).
#pragma once

#include <cstdint>

using SndRef = std::uint32_t;
constexpr SndRef SNDREF_NULL = 0;
constexpr int SNDREF_SEGMENT_SHIFT = 26;
constexpr std::uint32_t SNDREF_OFFSET_MASK = 0x03FFFFFF;

// Result codes.
enum : int {
    SND_OK = 0,
    SND_ERR_OPEN = -1, // a stream source failed to open; output driver failure
    SND_ERR_STALE = -3,
    SND_ERR_UNBOUND = -4, // nothing bound (no audio program)
    SND_ERR_BADARG = -5,
    SND_ERR_NOVOICE = -6, // no free stream voice; no room for a moved bank
    SND_ERR_KIND = -7,    // wrong channel kind
    SND_ERR_HANDLE = -8,
    SND_ERR_NOSLOT = -9,      // no free slot or no memory
    SND_ERR_NOTSTARTED = -10, // also: no sound driver
    SND_ERR_FULL = -13,
    SND_ERR_SHUTDOWN = -14, // shutdown without a start
    SND_ERR_REGION = -15,
    SND_ERR_ALLOCATED = -18, // the device belongs to another program
};

// Lifecycle, in calling order.
int SND_setmemory(int flag, void* block, std::uint32_t size);
// Writes 1 to available when output mode `mode` (0..8) can be opened; 0, or the
// driver's negative code.
int SND_querymode(int mode, std::uint8_t* available);
int SND_setmode(int mode);
int SND_start(std::uint32_t word);
int SND_init(void* block, std::uint32_t size, std::uint32_t word);
int SND_shutdown();
// The stop that SND_shutdown runs: -14 when the library was not started.
int SND_stoplibrary();
bool SND_started();

// The state lock: enter and leave through the installed hooks.
void SND_lock();
void SND_unlock();
// Makes the registry's lock the library's (once).
int SND_installlockhooks();

// Event record of the data-block hooks.
struct SndEvent {
    std::int32_t kind; // 0 region registered, 1 region played, 2 unregistered, 3 stream header
    const void* block;
    std::int32_t length;
    std::int32_t request; // stream headers: the request handle
};
using SndEventFn = void (*)(const SndEvent* event);
using SndPeriodicFn = void (*)();

constexpr int SND_MAXEVENTCALLBACKS = 4;
constexpr int SND_MAXPERIODIC = 6;

int SND_addservicecallback(SndEventFn fn);
int SND_removeservicecallback(SndEventFn fn);
// Hands an event to every event callback.
void SND_sendevent(const SndEvent& event);
int SND_addperiodic(SndPeriodicFn fn);
int SND_removeperiodic(SndPeriodicFn fn);
int SND_periodic();
int SND_registertasks();

// Service-tick listeners: nodes that the caller allocates inside the library
// block and links here; each callback runs whenever the renderer's service
// counter has changed.
using SndTickFn = void (*)(std::uint32_t user);
struct SndTickListener {
    SndRef next;
    SndRef previous;
    SndTickFn callback;
    std::uint32_t user;
};
int SND_addticklistener(SndTickListener* node);
int SND_removeticklistener(SndTickListener* node);
// Calls every listener (the renderer, under the lock).
void SND_runticklisteners();

// Shutdown hooks that the sub-modules install when first used.
enum SndShutdownHook { SND_HOOK_BANKS, SND_HOOK_STREAMER, SND_HOOK_STREAMS, SND_HOOK_BANKSLOTS };
using SndShutdownFn = void (*)(int argument);
void SND_setshutdownhook(SndShutdownHook which, SndShutdownFn fn);

// The bank slots (their count from the configuration): a registered image
// (a reference to offset 0 of its segment), its size and the busy flag.
struct SndBankSlot {
    SndRef image;
    std::uint32_t busy;
    std::uint32_t size;
};
SndBankSlot* SND_bankslot(int slot);
int SND_bankslotcount();

int SND_setmastervolume(int volume);
int SND_mastervolume();
// Service ticks counted by the output side.
std::uint32_t SND_servicetickcount();
void SND_countservicetick();

// Returns the library to its state at program start (tests; only when not started).
void SND_reset();

// Deletes a file: 1 on success, -1 on failure.
int UTIL_deletefile(const char* name);
