/*
 * Binds an image of entries in place, so that each event fires up to three actions through the
 * registry. SND_bindprogram checks the image, lends it to the registry, resolves the names and
 * subscribes a node inside each entry. When an event starts, onStart allocates a Listener for that
 * instance, and onUpdate and onRelease get back to the entry through it. The one bound program
 * lives in gProgram, and its image has to stay at its address until SND_unbindprogram has run.
 */
#include "lib/sound/program.h"

#include "lib/sound/plin.h"
#include "lib/sound/snd.h"
#include "lib/sound/sndheap.h"

#include <cstring>
#include <initializer_list>

namespace {

struct Program {
    // The caller's memory, written to while bound: handles and subscriber nodes are stored in its
    // entries.
    std::uint8_t* image;
    std::uint32_t count;
    int segment;                // the image lent to the registry, 0 = none bound
    int start, update, release; // the callbacks' indexes
};
Program gProgram{};

// A started event instance's listeners, kept in the library block where
// the registry can reference their nodes.
struct Listener {
    // Leads from the instance's callbacks back to the program entry, since their user value names
    // this block and not the entry.
    SndRef entry;
    PlinListener update;
    PlinListener release;
};

// Byte offsets inside an entry. Action a has its handle at 8 * (a + 1) and its name at kNames + 8
// * (a + 1); the fourth name ends at 52 + 32 = 84, the entry size.
constexpr std::uint32_t kEvent = 0, kStart = 8, kPayload = 16, kRelease = 24, kNode = 32,
                        kPresent = 48, kNames = 52;

std::uint8_t* entryAt(SndRef ref) {
    return SNDREF_write(ref, SND_PROGRAMENTRY);
}

// Copied bytewise because entries are 84 bytes apart, so an 8-byte handle is not aligned in each
// of them.
PlinHandle handleAt(const std::uint8_t* e, std::uint32_t at) {
    PlinHandle h;
    std::memcpy(&h, e + at, sizeof h);
    return h;
}

// Fires the action at `at` when present; the handle is written back (it
// may have turned stale). Unbound or unsubscribed actions are ignored.
void fire(std::uint8_t* e, std::uint32_t at, int present, const void* payload) {
    // Callers pass entryAt's result unchecked, so a null entry ends here.
    if (!e || !e[kPresent + present])
        return;
    PlinHandle h = handleAt(e, at);
    PLIN_fireaction_unlocked(&h, payload);
    std::memcpy(e + at, &h, sizeof h);
}

// The user value is the entry's reference, put into the subscriber node by SND_bindprogram.
void onStart(void* subject, const void* payload, std::uint32_t user) {
    auto* instance = static_cast<PlinInstance*>(subject);
    std::uint8_t* e = entryAt(user);
    auto* l = static_cast<Listener*>(SNDHEAP_alloc(sizeof(Listener)));
    if (!e || !l || !instance)
        return;
    const SndRef self = SNDHEAP_ref(l);
    l->entry = user;
    // The start action goes first, then the payload action with the start's own payload; later
    // payloads arrive through onUpdate.
    fire(e, kStart, 0, nullptr);
    fire(e, kPayload, 1, payload);
    // The attachments do not keep the instance alive: each reference goes again.
    if (e[kPresent + 1]) {
        l->update = PlinListener{0, 0, std::uint32_t(gProgram.update), self};
        if (PLIN_addupdatelistener(instance, &l->update) == PLIN_OK)
            PLIN_dropinstance(instance);
    }
    l->release = PlinListener{0, 0, std::uint32_t(gProgram.release), self};
    if (PLIN_addreleaselistener(instance, &l->release) == PLIN_OK)
        PLIN_dropinstance(instance);
}

// Here the user value is the Listener's reference, not the entry's as in onStart.
void onUpdate(void*, const void* payload, std::uint32_t user) {
    if (auto* l = SNDHEAP_get<Listener>(user))
        fire(entryAt(l->entry), kPayload, 1, payload);
}

void onRelease(void* subject, const void*, std::uint32_t user) {
    auto* instance = static_cast<PlinInstance*>(subject);
    auto* l = SNDHEAP_get<Listener>(user);
    if (!l)
        return;
    std::uint8_t* e = entryAt(l->entry);
    fire(e, kRelease, 2, nullptr);
    if (e && e[kPresent + 1]) {
        // The reverse of onStart's add and drop: the reference given up there is taken again
        // before the listener is removed.
        PLIN_retaininstance(instance);
        PLIN_removeupdatelistener(instance, &l->update);
    }
    PLIN_retaininstance(instance);
    PLIN_removereleaselistener(instance, &l->release);
    // Freed last, because both listener nodes lie inside this block.
    SNDHEAP_free(l);
}

// The descriptor at `at` of an entry, its name checked inside the image.
bool descriptor(const std::uint8_t* image, std::uint32_t size, const std::uint8_t* e,
                std::uint32_t at) {
    std::uint32_t name;
    std::memcpy(&name, e + at, 4);
    // The terminator must lie inside the image too. The first test also keeps size - name from
    // wrapping.
    return name < size && std::memchr(image + name, 0, size - name) != nullptr;
}

// The result points into the image and relies on descriptor() having accepted the same offset.
PlinNameDescriptor nameOf(const std::uint8_t* image, const std::uint8_t* e, std::uint32_t at) {
    std::uint32_t name;
    std::uint16_t module, hash;
    std::memcpy(&name, e + at, 4);
    std::memcpy(&module, e + at + 4, 2);
    std::memcpy(&hash, e + at + 6, 2);
    return PlinNameDescriptor{reinterpret_cast<const char*>(image + name), module, hash};
}

} // namespace

// The checks come before any change, so a malformed image leaves the earlier program bound. If the
// registry refuses the range, the earlier program is already gone.
int SND_bindprogram(void* image, std::uint32_t size) {
    if (!SND_started())
        return SND_ERR_NOTSTARTED;
    auto* p = static_cast<std::uint8_t*>(image);
    if (!p || size < SND_PROGRAMHEADER)
        return SND_ERR_BADARG;
    std::uint16_t count;
    std::memcpy(&count, p + 10, 2);
    // Two entries, for instance, need 16 + 84 * 2 = 184 bytes.
    if (SND_PROGRAMHEADER + std::uint64_t(SND_PROGRAMENTRY) * count > size)
        return SND_ERR_BADARG;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint8_t* e = p + SND_PROGRAMHEADER + SND_PROGRAMENTRY * i;
        if (!descriptor(p, size, e, kNames))
            return SND_ERR_BADARG;
        for (int a = 0; a < 3; ++a)
            if (e[kPresent + a] && !descriptor(p, size, e, kNames + 8 * std::uint32_t(a + 1)))
                return SND_ERR_BADARG;
    }
    PLIN_lock();
    // Replaces an earlier program; having none bound is no error here. The call takes PLIN_lock
    // again, so that lock has to nest.
    SND_unbindprogram();
    const int segment = PLIN_addrange(p, size);
    if (segment < 0) {
        PLIN_unlock();
        return SND_ERR_OPEN;
    }
    gProgram = Program{p,
                       count,
                       segment,
                       PLIN_registercallback(onStart),
                       PLIN_registercallback(onUpdate),
                       PLIN_registercallback(onRelease)};
    // Entry i's reference is this one plus 84 * i, so entry 2 is at first + 168.
    const SndRef first = SNDSEG_ref(segment, SND_PROGRAMHEADER);
    std::memcpy(p + 12, &first, 4);
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint8_t* e = p + SND_PROGRAMHEADER + SND_PROGRAMENTRY * i;
        const PlinHandle unbound = PLIN_UNBOUND;
        // Overwrites whatever handles the image held before, so an entry skipped below keeps only
        // unbound ones.
        for (std::uint32_t at : {kEvent, kStart, kPayload, kRelease})
            std::memcpy(e + at, &unbound, sizeof unbound);
        PlinHandle event = PLIN_UNBOUND;
        if (PLIN_resolveevent_unlocked(&event, nameOf(p, e, kNames)) != PLIN_OK)
            continue; // an event the module lacks: the entry stays idle
        std::memcpy(e + kEvent, &event, sizeof event);
        for (int a = 0; a < 3; ++a) {
            if (!e[kPresent + a])
                continue;
            PlinHandle action = PLIN_UNBOUND;
            // The result is not tested: an action that cannot be resolved does not stop the event
            // from being subscribed.
            PLIN_resolveaction_unlocked(&action, nameOf(p, e, kNames + 8 * std::uint32_t(a + 1)));
            std::memcpy(e + 8 * std::uint32_t(a + 1), &action, sizeof action);
        }
        const SndRef self = first + SND_PROGRAMENTRY * i;
        const PlinListener node{0, 0, std::uint32_t(gProgram.start), self};
        // The node must be complete before subscribing, which passes its address inside the image.
        std::memcpy(e + kNode, &node, sizeof node);
        PLIN_subscribe_unlocked(&event, reinterpret_cast<PlinListener*>(e + kNode));
    }
    PLIN_unlock();
    return SND_OK;
}

int SND_unbindprogram() {
    PLIN_lock();
    if (gProgram.segment <= 0) {
        PLIN_unlock();
        return SND_ERR_UNBOUND;
    }
    // Idle entries are included; their event handle is still PLIN_UNBOUND.
    for (std::uint32_t i = 0; i < gProgram.count; ++i) {
        std::uint8_t* e = gProgram.image + SND_PROGRAMHEADER + SND_PROGRAMENTRY * i;
        PlinHandle event = handleAt(e, kEvent);
        PLIN_unsubscribe_unlocked(&event, reinterpret_cast<PlinListener*>(e + kNode));
    }
    // Only after the loop, since the nodes being unsubscribed lie in this range.
    PLIN_removerange(gProgram.segment);
    gProgram = Program{};
    PLIN_unlock();
    return SND_OK;
}

void PROGRAM_reset() {
    gProgram = Program{};
}
