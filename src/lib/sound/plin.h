// The audio interface registry: interface modules (.PLN images, linked in
// place) export named actions, events and integer parameters; callers bind
// handles to them by name and start event instances, fire actions and set
// parameters; subscribers and listeners are called back. Serial numbers in
// each export's validation word make a handle from an older link stale. One
// recursive mutex guards everything and, once the audio start-up installs
// it, is also the sound library's state lock.
//
// 64-bit form: every link word in images and nodes is a SndRef (see snd.h).
// A linked module is a segment; listener nodes must lie in the library block
// or in memory registered with PLIN_addrange. Callbacks are indices into the
// registry's table (PLIN_registercallback), never addresses.
#pragma once

#include "lib/sound/snd.h"

#include <cstdint>

// Result codes.
enum : int {
    PLIN_OK = 0,
    PLIN_ERR_MEMORY = -1,
    PLIN_ERR_STALE = -3,
    PLIN_ERR_NOSUBSCRIBER = -4,
    PLIN_ERR_NAME = -5, // no export of that name; a malformed module or bad argument
    PLIN_ERR_UNBOUND = -6,
};

// The registry's allocator: allocate (size) and free (block).
class PlinAllocator {
public:
    virtual ~PlinAllocator() = default;
    virtual void* allocate(std::uint32_t size) noexcept = 0;
    virtual void release(void* block) = 0;
};

// An allocator on the C++ heap that counts its live blocks (tools, tests and
// headless runs without the game's pools).
class PlinHeapAllocator final : public PlinAllocator {
public:
    void* allocate(std::uint32_t size) noexcept override;
    void release(void* block) override;
    int live() const { return live_; }

private:
    int live_ = 0;
};

// A caller-owned binding: the export (null while unbound) and its validation
// word as copied at resolution (-3 until resolved or once stale).
struct PlinHandle {
    SndRef exp;
    std::int32_t word;
};
static_assert(sizeof(PlinHandle) == 8);
constexpr PlinHandle PLIN_UNBOUND{SNDREF_NULL, PLIN_ERR_STALE};

// How a caller names an export.
struct PlinNameDescriptor {
    const char* name;
    std::uint16_t module_hash;
    std::uint16_t name_hash;
};

// The node of every list: embedded in its owner's records (little-endian
// words, any alignment).
struct PlinListener {
    SndRef next;
    SndRef previous;
    std::uint32_t callback; // index from PLIN_registercallback
    std::uint32_t user;
};
static_assert(sizeof(PlinListener) == 16);

// Payloads pass through the registry untouched. The library's own readers
// (the listeners of bank instances) take them as PlinPayload records, so a
// copy never reads past what the sender gave; the library's senders (bank
// routines 5 and 38) send them so, and so must the game.
struct PlinPayload {
    const std::int32_t* words;
    std::uint32_t count;
};

// subject: the instance (event subscribers, release listeners), the
// parameter's stored value (parameter subscribers) or null (action
// subscribers, update listeners). Payloads pass untouched.
using PlinCallbackFn = void (*)(void* subject, const void* payload, std::uint32_t user);

struct PlinInstance {
    SndRef event; // the event export
    std::int32_t count;
    SndRef update_head;
    SndRef release_head;
    std::uint32_t ref;   // its 32-bit reference (slot + 1, generation above)
    std::uint32_t owner; // who started it on behalf of bank logic (0 the game)
};

// The 15-bit name hash of module files and descriptor tables (FNV-1a folded).
constexpr std::uint16_t PLIN_hash(const char* name) {
    std::uint32_t h = 2166136261u;
    for (const char* c = name; c && *c; ++c) {
        h ^= std::uint8_t(*c);
        h *= 16777619u;
    }
    return std::uint16_t((h ^ (h >> 15)) & 0x7FFF);
}

// Module image layout.
constexpr std::uint32_t PLIN_HEADER = 40;
constexpr std::uint32_t PLIN_EXPORT = 12;      // actions and events
constexpr std::uint32_t PLIN_PARAMEXPORT = 16; // parameters

// --- set-up ---------------------------------------------------------------------
// Installs the allocator (null: none); 0.
int PLIN_setallocator(PlinAllocator* allocator);
int PLIN_getallocator(PlinAllocator** out);
// Empties the module list; the recursive mutex lives for the whole program.
int PLIN_init();
int PLIN_lock();
int PLIN_unlock();
// The index of a callback (the same function keeps its index), -9 when full.
int PLIN_registercallback(PlinCallbackFn fn);
// Lends memory holding listener nodes to the registry's references: the
// segment, or -1 when none is left. PLIN_removerange gives it back.
int PLIN_addrange(void* base, std::uint32_t size);
void PLIN_removerange(int segment);
// 0, or -5 for a malformed image (counts, tables and names checked against
// size), -1 when no segment is left.
int PLIN_linkmodule(void* image, std::uint32_t size);
// 0, or -5 when the image is not linked.
int PLIN_unlinkmodule(void* image);
// Forgets every module (tests).
void PLIN_reset();

// --- game side (each takes the mutex) -----------------------------------------
int PLIN_resolveevent(PlinHandle* handle, const PlinNameDescriptor& name);
int PLIN_resolveparam(PlinHandle* handle, const PlinNameDescriptor& name);
int PLIN_resolveaction(PlinHandle* handle, const PlinNameDescriptor& name);
int PLIN_startevent(PlinHandle* handle, const void* payload, PlinInstance** out);
int PLIN_updateinstance(PlinInstance* instance, const void* payload);
int PLIN_releaseinstance(PlinInstance* instance);
int PLIN_setparam(PlinHandle* handle, const std::int32_t* value);
int PLIN_subscribeparam(PlinHandle* handle, PlinListener* listener);
int PLIN_unsubscribeparam(PlinHandle* handle, PlinListener* listener);
int PLIN_fireaction(PlinHandle* handle, const void* payload);
int PLIN_subscribe(PlinHandle* handle, PlinListener* listener);
int PLIN_unsubscribe(PlinHandle* handle, PlinListener* listener);
// The current value of a bound parameter; 0 or a handle code.
int PLIN_getparam(PlinHandle* handle, std::int32_t* value);

// --- library side: the same without taking the mutex --------------------------
int PLIN_resolveevent_unlocked(PlinHandle* handle, const PlinNameDescriptor& name);
int PLIN_resolveparam_unlocked(PlinHandle* handle, const PlinNameDescriptor& name);
int PLIN_resolveaction_unlocked(PlinHandle* handle, const PlinNameDescriptor& name);
int PLIN_startevent_unlocked(PlinHandle* handle, const void* payload, PlinInstance** out);
int PLIN_fireaction_unlocked(PlinHandle* handle, const void* payload);
int PLIN_subscribe_unlocked(PlinHandle* handle, PlinListener* listener);
int PLIN_unsubscribe_unlocked(PlinHandle* handle, PlinListener* listener);
int PLIN_subscribeparam_unlocked(PlinHandle* handle, PlinListener* listener);
int PLIN_unsubscribeparam_unlocked(PlinHandle* handle, PlinListener* listener);
int PLIN_setparam_unlocked(PlinHandle* handle, const std::int32_t* value);
int PLIN_updateinstance_unlocked(PlinInstance* instance, const void* payload);
int PLIN_releaseinstance_unlocked(PlinInstance* instance);

// --- instances, for listeners (no lock of their own) ---------------------------
int PLIN_addupdatelistener(PlinInstance* instance, PlinListener* listener);
int PLIN_addreleaselistener(PlinInstance* instance, PlinListener* listener);
int PLIN_removeupdatelistener(PlinInstance* instance, PlinListener* listener);
int PLIN_removereleaselistener(PlinInstance* instance, PlinListener* listener);
int PLIN_retaininstance(PlinInstance* instance);
int PLIN_dropinstance(PlinInstance* instance);
int PLIN_getrefcount(PlinInstance* instance, std::int32_t* count);
// Instances by 32-bit reference (what instance slots in bank memory hold):
// 0 for none; a reference to a freed instance gives null.
std::uint32_t PLIN_instanceref(const PlinInstance* instance);
PlinInstance* PLIN_instancefromref(std::uint32_t ref);
