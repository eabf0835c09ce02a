/*
 * Links module images in place, finds their exports by name and runs the listener lists that hang
 * on those exports. PLIN_linkmodule stamps each export with a serial number, resolve copies the
 * stamped word into the caller's handle, and validate compares the two on later use. Starting an
 * event makes a counted instance, to which its subscribers can attach update and release
 * listeners. The functions that take the mutex mostly wrap _unlocked twins; those that work on an
 * instance's listeners and count take no lock, so their caller must hold it where threads share
 * the instance.
 */
#include "lib/sound/plin.h"

#include "lib/sound/sndheap.h"

#include <cstring>
#include <initializer_list>
#include <mutex>
#include <new>

namespace {

PlinAllocator* gAllocator = nullptr;
SndRef gModules = SNDREF_NULL; // the most recently linked module first
// Carrying on across PLIN_init and PLIN_reset keeps an old handle from matching a module linked
// later, until the numbers wrap after 32767 exports.
std::uint16_t gSerial = 0;     // never reset
std::uint64_t gLinked = 0;     // bit per segment holding a linked module

constexpr int kInstances = 1024;
PlinInstance* gInstances[kInstances] = {};
// Counts the uses of each slot and outlives the instances, so a reference to a freed instance
// differs from one to its successor.
std::uint16_t gGenerations[kInstances] = {};

constexpr int kCallbacks = 64;
PlinCallbackFn gCallbacks[kCallbacks] = {}; // index 0 names none
constexpr int kGuard = 1 << 16;             // list walks end even on damaged links

std::recursive_mutex& mutex() {
    // Built on first use, so it can be locked even while other static objects are still being
    // constructed.
    static std::recursive_mutex m;
    return m;
}

struct Locked {
    Locked() { mutex().lock(); }
    ~Locked() { mutex().unlock(); }
};

// Reading byte by byte makes the result independent of alignment and of the host's byte order.
std::uint32_t rd32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}
std::uint16_t rd16(const std::uint8_t* p) {
    return std::uint16_t(p[0] | p[1] << 8);
}
void wr32(std::uint8_t* p, std::uint32_t v) {
    p[0] = std::uint8_t(v);
    p[1] = std::uint8_t(v >> 8);
    p[2] = std::uint8_t(v >> 16);
    p[3] = std::uint8_t(v >> 24);
}

// A word at ref + at (0 when it lies outside its segment).
std::uint32_t word(SndRef ref, std::uint32_t at) {
    const std::uint8_t* p = SNDREF_bytes(ref + at, 4);
    return p ? rd32(p) : 0;
}
void setWord(SndRef ref, std::uint32_t at, std::uint32_t v) {
    // A write that SNDREF_write refuses is dropped without a report, as word gives 0 for a read it
    // cannot make.
    if (std::uint8_t* p = SNDREF_write(ref + at, 4))
        wr32(p, v);
}

// --- listener nodes -------------------------------------------------------------

struct Node {
    SndRef next, previous;
    std::uint32_t callback, user;
};
// These offsets mirror PlinListener, and insertHead and removeNode use them too; all must change
// together.
Node readNode(SndRef ref) {
    return Node{word(ref, 0), word(ref, 4), word(ref, 8), word(ref, 12)};
}

// The newest node goes first, so listeners run in reverse order of subscription. The node must not
// be in a list already, because its links are overwritten without being unhooked.
void insertHead(SndRef* head, SndRef node) {
    setWord(node, 0, *head);
    setWord(node, 4, SNDREF_NULL);
    if (*head != SNDREF_NULL)
        setWord(*head, 4, node);
    *head = node;
}

// A node that is in no list has null links and is not the head, so removing it changes no other
// node. Clearing the links at the end makes a repeated removal equally harmless to the list.
void removeNode(SndRef* head, SndRef node) {
    const Node n = readNode(node);
    if (n.previous != SNDREF_NULL)
        setWord(n.previous, 0, n.next);
    else if (*head == node)
        *head = n.next;
    if (n.next != SNDREF_NULL)
        setWord(n.next, 4, n.previous);
    setWord(node, 0, SNDREF_NULL);
    setWord(node, 4, SNDREF_NULL);
}

// The reference of a caller's node with a known callback, or null.
SndRef nodeRef(const PlinListener* listener) {
    const SndRef ref = SNDREF_of(listener);
    if (ref == SNDREF_NULL || !SNDREF_bytes(ref, sizeof(PlinListener)))
        return SNDREF_NULL;
    const std::uint32_t cb = word(ref, 8);
    // Index 0 is refused, so a zeroed node whose callback was never filled in cannot be
    // subscribed.
    return cb > 0 && cb < kCallbacks && gCallbacks[cb] ? ref : SNDREF_NULL;
}

void call(const Node& n, void* subject, const void* payload) {
    if (n.callback < kCallbacks && gCallbacks[n.callback])
        gCallbacks[n.callback](subject, payload, n.user);
}

// Calls every node of a list: the next link read before each call (a node
// may unlink itself) or after it.
void callAll(SndRef head, void* subject, const void* payload, bool nextFirst) {
    SndRef at = head;
    for (int guard = 0; at != SNDREF_NULL && guard < kGuard; ++guard) {
        const Node n = readNode(at);
        call(n, subject, payload);
        // Reading the link after the call picks up changes the callback made behind this node. But
        // removeNode clears the link of a node that unlinks itself, which ends such a walk, so a
        // list whose nodes remove themselves needs nextFirst.
        at = nextFirst ? n.next : word(at, 0);
    }
}

// --- modules and exports --------------------------------------------------------

enum Kind { KIND_ACTION, KIND_EVENT, KIND_PARAM };

// at counts from the start of the module, name and check from the start of an export; stride is
// the size of one export.
struct Table {
    std::uint32_t at, count, stride, name, check;
};
// Where each kind's table, name and validation word lie.
Table tableOf(SndRef module, Kind k) {
    // The tables follow the header back to back. With 2 actions and 3 events, the events start at
    // 40 + 24 = 64 and the parameters at 40 + 60 = 100. The module must be linked, since the
    // counts are read without a null test.
    const std::uint32_t a = rd16(SNDREF_bytes(module + 10, 2));
    const std::uint32_t e = rd16(SNDREF_bytes(module + 12, 2));
    const std::uint32_t p = rd16(SNDREF_bytes(module + 14, 2));
    switch (k) {
    case KIND_ACTION:
        return Table{PLIN_HEADER, a, PLIN_EXPORT, 4, 8};
    case KIND_EVENT:
        return Table{PLIN_HEADER + PLIN_EXPORT * a, e, PLIN_EXPORT, 4, 8};
    default:
        return Table{PLIN_HEADER + PLIN_EXPORT * (a + e), p, PLIN_PARAMEXPORT, 8, 12};
    }
}

// The validation word of an export of kind k.
std::uint32_t checkAt(Kind k) {
    // Repeats the check offsets that tableOf gives; the two must stay in step.
    return k == KIND_PARAM ? 12 : 8;
}

int resolve(PlinHandle* handle, const PlinNameDescriptor& d, Kind k) {
    if (!handle || !d.name)
        return PLIN_ERR_NAME;
    const std::size_t length = std::strlen(d.name);
    // The first pass looks only in modules whose hash matches, the second in all of them, so a
    // wrong module hash still finds the export but a right one takes precedence. Within a pass the
    // most recently linked module wins. On failure the handle is left as it was.
    for (int pass = 0; pass < 2; ++pass) {
        SndRef m = gModules;
        for (int guard = 0; m != SNDREF_NULL && guard < SNDSEG_COUNT; ++guard) {
            const bool hashOk = rd16(SNDREF_bytes(m + 16, 2)) == d.module_hash;
            if (pass == 1 || hashOk) {
                const Table t = tableOf(m, k);
                for (std::uint32_t i = 0; i < t.count; ++i) {
                    const SndRef exp = m + t.at + i * t.stride;
                    const std::uint32_t check = word(exp, t.check);
                    // The low half of the word is the name hash, the upper half the serial. The
                    // hash only filters; the text comparison below decides.
                    if ((check & 0xFFFF) != d.name_hash)
                        continue;
                    const SndRef name = word(exp, t.name);
                    // Asking for one byte more includes the terminator, so a name that merely
                    // begins with d.name does not match.
                    const std::uint8_t* text = SNDREF_bytes(name, std::uint32_t(length) + 1);
                    if (!text || std::memcmp(text, d.name, length + 1) != 0)
                        continue;
                    *handle = PlinHandle{exp, std::int32_t(check)};
                    return PLIN_OK;
                }
            }
            m = word(m, 32);
        }
    }
    return PLIN_ERR_NAME;
}

// The export of a valid handle, or a code (the handle reset when stale).
// Whether ref names an export of kind k in a linked module's table. Handles
// travel in images, so a word that merely matches is not enough.
bool isExport(SndRef ref, Kind k) {
    const int segment = int(ref >> SNDREF_SEGMENT_SHIFT);
    // The segment is checked before tableOf reads a header there. Ranges lent through
    // PLIN_addrange have no bit in gLinked and fail here.
    if (segment <= 0 || segment >= SNDSEG_COUNT || !(gLinked & (std::uint64_t(1) << segment)))
        return false;
    const Table t = tableOf(SNDSEG_ref(segment, 0), k);
    const std::uint32_t at = ref & SNDREF_OFFSET_MASK;
    // The first test keeps the unsigned subtraction from wrapping, and the last demands the start
    // of an entry: with two actions, offsets 40 and 52 pass but 46 does not.
    return at >= t.at && at - t.at < t.count * t.stride && (at - t.at) % t.stride == 0;
}

// k's table, or for subscriptions (events and actions share their layout) either.
int validate(PlinHandle* handle, Kind k, SndRef* exp, bool either = false) {
    if (!handle)
        return PLIN_ERR_UNBOUND;
    // A negative word is a result code carried by the handle, so PLIN_UNBOUND yields
    // PLIN_ERR_STALE here. Words from linked exports are positive because serials stay within
    // 1..32767.
    if (handle->word < 0)
        return handle->word;
    if (handle->exp == SNDREF_NULL)
        return PLIN_ERR_UNBOUND;
    const bool known = isExport(handle->exp, k) || (either && isExport(handle->exp, KIND_ACTION));
    const std::uint8_t* p = known ? SNDREF_bytes(handle->exp + checkAt(k), 4) : nullptr;
    // Linking gives an export a new serial and unlinking overwrites its word, so an older copy no
    // longer matches. The reset handle goes on reporting PLIN_ERR_STALE until it is resolved
    // again.
    if (!p || rd32(p) != std::uint32_t(handle->word)) {
        *handle = PLIN_UNBOUND;
        return PLIN_ERR_STALE;
    }
    *exp = handle->exp;
    return PLIN_OK;
}

int subscribeTo(PlinHandle* handle, PlinListener* listener, Kind k, bool add) {
    SndRef exp = SNDREF_NULL;
    if (int r = validate(handle, k, &exp, k == KIND_EVENT); r != PLIN_OK)
        return r;
    const SndRef node = nodeRef(listener);
    if (node == SNDREF_NULL)
        return PLIN_ERR_NAME;
    // The list routines work on a local copy of the export's first word, which therefore has to be
    // written back even when only the head changed.
    SndRef head = word(exp, 0);
    if (add)
        insertHead(&head, node);
    else
        removeNode(&head, node);
    setWord(exp, 0, head);
    return PLIN_OK;
}

void freeInstance(PlinInstance* instance) {
    // The low half of ref is the slot plus 1. The slot is cleared only if it still holds this very
    // instance.
    const std::uint32_t slot = (instance->ref & 0xFFFF) - 1;
    if (slot < kInstances && gInstances[slot] == instance)
        gInstances[slot] = nullptr;
    if (gAllocator)
        gAllocator->release(instance);
}

// A table slot for a new instance: its reference, or 0 when the table is full.
std::uint32_t enter(PlinInstance* instance) {
    for (std::uint32_t i = 0; i < kInstances; ++i)
        if (!gInstances[i]) {
            gInstances[i] = instance;
            gGenerations[i] = std::uint16_t(gGenerations[i] + 1);
            // Slot 0 in generation 1 gives 0x00010001. The low half runs from 1 to 1024, so 0 is
            // free to mean no instance.
            return (i + 1) | std::uint32_t(gGenerations[i]) << 16;
        }
    return 0;
}

} // namespace

// --- set-up ---------------------------------------------------------------------

int PLIN_setallocator(PlinAllocator* allocator) {
    // An instance is released through whichever allocator is installed at that moment, so change
    // it only while no instance is alive.
    gAllocator = allocator;
    return PLIN_OK;
}

int PLIN_getallocator(PlinAllocator** out) {
    if (out)
        *out = gAllocator;
    return gAllocator ? PLIN_OK : PLIN_ERR_UNBOUND;
}

int PLIN_init() {
    Locked lock;
    gModules = SNDREF_NULL;
    return PLIN_OK;
}

int PLIN_lock() {
    // The holding thread may lock again, but needs one PLIN_unlock for each PLIN_lock.
    mutex().lock();
    return PLIN_OK;
}

int PLIN_unlock() {
    mutex().unlock();
    return PLIN_OK;
}

int PLIN_registercallback(PlinCallbackFn fn) {
    if (!fn)
        return PLIN_ERR_NAME;
    Locked lock;
    for (int i = 1; i < kCallbacks; ++i)
        if (gCallbacks[i] == fn)
            return i;
    // Slot 0 is skipped because index 0 names no callback, which leaves room for 63 functions.
    // Slots are not given back, not even by PLIN_reset, so an index stays good.
    for (int i = 1; i < kCallbacks; ++i)
        if (!gCallbacks[i]) {
            gCallbacks[i] = fn;
            return i;
        }
    return SND_ERR_NOSLOT;
}

int PLIN_addrange(void* base, std::uint32_t size) {
    Locked lock;
    const int s = SNDSEG_add(base, size);
    return s > 0 ? s : PLIN_ERR_MEMORY;
}

void PLIN_removerange(int segment) {
    Locked lock;
    SNDSEG_remove(segment);
}

int PLIN_linkmodule(void* image, std::uint32_t size) {
    auto* p = static_cast<std::uint8_t*>(image);
    if (!p || size < PLIN_HEADER)
        return PLIN_ERR_NAME;
    const std::uint64_t a = rd16(p + 10), e = rd16(p + 12), n = rd16(p + 14);
    // 2 actions, 3 events and 1 parameter need 40 + 60 + 16 = 116 bytes. This must hold before the
    // name checks read any table entry.
    if (PLIN_HEADER + PLIN_EXPORT * (a + e) + PLIN_PARAMEXPORT * n > size)
        return PLIN_ERR_NAME;
    // Every name offset must hold a terminated string inside the image.
    auto nameOk = [&](std::uint32_t at) {
        const std::uint32_t off = rd32(p + at);
        return off < size && std::memchr(p + off, 0, size - off) != nullptr;
    };
    for (std::uint32_t i = 0; i < a + e; ++i)
        if (!nameOk(PLIN_HEADER + PLIN_EXPORT * i + 4))
            return PLIN_ERR_NAME;
    for (std::uint32_t i = 0; i < n; ++i)
        if (!nameOk(PLIN_HEADER + PLIN_EXPORT * std::uint32_t(a + e) + PLIN_PARAMEXPORT * i + 8))
            return PLIN_ERR_NAME;
    // All checks come before this function's first write to the image, so a refused image keeps
    // its contents.
    Locked lock;
    if (SNDREF_of(p) != SNDREF_NULL)
        return PLIN_ERR_NAME; // already linked (or inside memory the registry knows)
    const int segment = SNDSEG_add(p, size);
    if (segment == 0)
        return PLIN_ERR_MEMORY;
    const SndRef m = SNDSEG_ref(segment, 0);
    gLinked |= std::uint64_t(1) << segment;
    for (const Kind k : {KIND_ACTION, KIND_EVENT, KIND_PARAM}) {
        const Table t = tableOf(m, k);
        // Header words 20, 24 and 28 receive references to the action, event and parameter tables.
        setWord(m, 20 + 4 * std::uint32_t(k), m + t.at);
        for (std::uint32_t i = 0; i < t.count; ++i) {
            const SndRef exp = m + t.at + i * t.stride;
            // The first word becomes the head of the listener list, empty whatever the image held
            // there.
            setWord(exp, 0, SNDREF_NULL);
            // The name's offset in the image becomes a reference, in place. Unlinking does not
            // turn it back, so linking again needs a fresh copy of the image.
            setWord(exp, t.name, m + word(exp, t.name));
            // Staying at or below 32767 keeps the sign bit of the word clear, as negative handle
            // words are result codes.
            if (++gSerial > 32767)
                gSerial = 1;
            // Serial 5 with name hash 0x1234 gives 0x00051234.
            setWord(exp, t.check, (word(exp, t.check) & 0xFFFF) | std::uint32_t(gSerial) << 16);
        }
    }
    // Words 32 and 36 of the header are the next and previous module. The new module becomes the
    // head, so resolve meets its exports first.
    setWord(m, 32, gModules);
    setWord(m, 36, SNDREF_NULL);
    if (gModules != SNDREF_NULL)
        setWord(gModules, 36, m);
    gModules = m;
    return PLIN_OK;
}

int PLIN_unlinkmodule(void* image) {
    Locked lock;
    const SndRef m = SNDREF_of(image);
    bool linked = false;
    // The image must start a module on the list; a pointer into the middle of one matches nothing.
    for (SndRef at = gModules; at != SNDREF_NULL && !linked; at = word(at, 32))
        linked = at == m;
    if (m == SNDREF_NULL || !linked)
        return PLIN_ERR_NAME;
    // 0xFFFFFFFF is negative as a handle word, so no handle that was resolved can equal it.
    for (const Kind k : {KIND_ACTION, KIND_EVENT, KIND_PARAM}) {
        const Table t = tableOf(m, k);
        for (std::uint32_t i = 0; i < t.count; ++i)
            setWord(m + t.at + i * t.stride, t.check, 0xFFFFFFFFu);
    }
    const SndRef next = word(m, 32), previous = word(m, 36);
    if (previous != SNDREF_NULL)
        setWord(previous, 32, next);
    else
        gModules = next;
    if (next != SNDREF_NULL)
        setWord(next, 36, previous);
    const int segment = int(m >> SNDREF_SEGMENT_SHIFT);
    gLinked &= ~(std::uint64_t(1) << segment);
    // The segment goes last, because the steps above reach the image and its links through it.
    SNDSEG_remove(segment);
    return PLIN_OK;
}

void PLIN_reset() {
    Locked lock;
    // The images may be gone already: only their segments are dropped.
    for (int s = 1; s < SNDSEG_COUNT; ++s)
        if (gLinked & (std::uint64_t(1) << s))
            SNDSEG_remove(s);
    // Callback indices, the serial counter and the instance table are kept.
    gLinked = 0;
    gModules = SNDREF_NULL;
    gAllocator = nullptr;
}

// --- unlocked operations --------------------------------------------------------

int PLIN_resolveevent_unlocked(PlinHandle* handle, const PlinNameDescriptor& name) {
    return resolve(handle, name, KIND_EVENT);
}
int PLIN_resolveparam_unlocked(PlinHandle* handle, const PlinNameDescriptor& name) {
    return resolve(handle, name, KIND_PARAM);
}
int PLIN_resolveaction_unlocked(PlinHandle* handle, const PlinNameDescriptor& name) {
    return resolve(handle, name, KIND_ACTION);
}

int PLIN_startevent_unlocked(PlinHandle* handle, const void* payload, PlinInstance** out) {
    if (out)
        *out = nullptr;
    SndRef exp = SNDREF_NULL;
    if (int r = validate(handle, KIND_EVENT, &exp); r != PLIN_OK)
        return r;
    if (!gAllocator)
        return PLIN_ERR_UNBOUND;
    auto* instance = static_cast<PlinInstance*>(gAllocator->allocate(sizeof(PlinInstance)));
    if (!instance)
        return PLIN_ERR_MEMORY;
    *instance = PlinInstance{exp, 1, SNDREF_NULL, SNDREF_NULL, 0, 0};
    // The reference is assigned before any callback runs, so a subscriber can already store it.
    // The count of 1 set above belongs to the caller and is given up by PLIN_releaseinstance.
    instance->ref = enter(instance);
    if (instance->ref == 0) {
        gAllocator->release(instance);
        return PLIN_ERR_MEMORY;
    }
    // Subscribers run first and may attach update listeners, which the next line then calls with
    // the same payload. They must leave the starting count alone, as the instance is still used
    // after them.
    callAll(word(exp, 0), instance, payload, false);
    callAll(instance->update_head, nullptr, payload, false);
    if (out)
        *out = instance;
    return PLIN_OK;
}

int PLIN_updateinstance_unlocked(PlinInstance* instance, const void* payload) {
    if (instance)
        callAll(instance->update_head, nullptr, payload, false);
    return PLIN_OK;
}

int PLIN_releaseinstance_unlocked(PlinInstance* instance) {
    if (!instance)
        return PLIN_OK;
    // Release listeners may remove themselves during this walk, each giving back the count it
    // took. With one such listener the count goes from 2 to 1 here, and the drop below takes it to
    // 0 and frees the instance.
    callAll(instance->release_head, instance, nullptr, true);
    return PLIN_dropinstance(instance);
}

int PLIN_setparam_unlocked(PlinHandle* handle, const std::int32_t* value) {
    SndRef exp = SNDREF_NULL;
    if (int r = validate(handle, KIND_PARAM, &exp); r != PLIN_OK)
        return r;
    // An unchanged value calls nobody, which also stops a listener that sets the same value again
    // from recursing. A null value counts as no change.
    if (!value || std::int32_t(word(exp, 4)) == *value)
        return PLIN_OK;
    // Stored before the calls, so listeners find the new value through their subject, which points
    // at the stored word itself.
    setWord(exp, 4, std::uint32_t(*value));
    callAll(word(exp, 0), SNDREF_write(exp + 4, 4), nullptr, false);
    return PLIN_OK;
}

int PLIN_subscribeparam_unlocked(PlinHandle* handle, PlinListener* listener) {
    if (int r = subscribeTo(handle, listener, KIND_PARAM, true); r != PLIN_OK)
        return r;
    // The new listener alone is called at once, so it learns the current value without waiting for
    // a change.
    call(readNode(nodeRef(listener)), SNDREF_write(handle->exp + 4, 4), nullptr);
    return PLIN_OK;
}

int PLIN_unsubscribeparam_unlocked(PlinHandle* handle, PlinListener* listener) {
    return subscribeTo(handle, listener, KIND_PARAM, false);
}

int PLIN_fireaction_unlocked(PlinHandle* handle, const void* payload) {
    SndRef exp = SNDREF_NULL;
    if (int r = validate(handle, KIND_ACTION, &exp); r != PLIN_OK)
        return r;
    const SndRef head = word(exp, 0);
    // An action without listeners reports it, whereas an event starts an instance even if nobody
    // subscribed.
    if (head == SNDREF_NULL)
        return PLIN_ERR_NOSUBSCRIBER;
    callAll(head, nullptr, payload, false);
    return PLIN_OK;
}

// Actions and events share their layout, so either kind's check serves.
int PLIN_subscribe_unlocked(PlinHandle* handle, PlinListener* listener) {
    return subscribeTo(handle, listener, KIND_EVENT, true);
}

int PLIN_unsubscribe_unlocked(PlinHandle* handle, PlinListener* listener) {
    return subscribeTo(handle, listener, KIND_EVENT, false);
}

// --- locked twins ---------------------------------------------------------------

int PLIN_resolveevent(PlinHandle* handle, const PlinNameDescriptor& name) {
    // In these twins the mutex stays held while callbacks run; because it is recursive, a callback
    // may call the locking functions on the same thread.
    Locked lock;
    return PLIN_resolveevent_unlocked(handle, name);
}
int PLIN_resolveparam(PlinHandle* handle, const PlinNameDescriptor& name) {
    Locked lock;
    return PLIN_resolveparam_unlocked(handle, name);
}
int PLIN_resolveaction(PlinHandle* handle, const PlinNameDescriptor& name) {
    Locked lock;
    return PLIN_resolveaction_unlocked(handle, name);
}
int PLIN_startevent(PlinHandle* handle, const void* payload, PlinInstance** out) {
    Locked lock;
    return PLIN_startevent_unlocked(handle, payload, out);
}
int PLIN_updateinstance(PlinInstance* instance, const void* payload) {
    Locked lock;
    return PLIN_updateinstance_unlocked(instance, payload);
}
int PLIN_releaseinstance(PlinInstance* instance) {
    Locked lock;
    return PLIN_releaseinstance_unlocked(instance);
}
int PLIN_setparam(PlinHandle* handle, const std::int32_t* value) {
    Locked lock;
    return PLIN_setparam_unlocked(handle, value);
}
int PLIN_subscribeparam(PlinHandle* handle, PlinListener* listener) {
    Locked lock;
    return PLIN_subscribeparam_unlocked(handle, listener);
}
int PLIN_unsubscribeparam(PlinHandle* handle, PlinListener* listener) {
    Locked lock;
    return PLIN_unsubscribeparam_unlocked(handle, listener);
}
int PLIN_fireaction(PlinHandle* handle, const void* payload) {
    Locked lock;
    return PLIN_fireaction_unlocked(handle, payload);
}
int PLIN_subscribe(PlinHandle* handle, PlinListener* listener) {
    Locked lock;
    return PLIN_subscribe_unlocked(handle, listener);
}
int PLIN_unsubscribe(PlinHandle* handle, PlinListener* listener) {
    Locked lock;
    return PLIN_unsubscribe_unlocked(handle, listener);
}
int PLIN_getparam(PlinHandle* handle, std::int32_t* value) {
    Locked lock;
    SndRef exp = SNDREF_NULL;
    if (int r = validate(handle, KIND_PARAM, &exp); r != PLIN_OK)
        return r;
    if (value)
        *value = std::int32_t(word(exp, 4));
    return PLIN_OK;
}

// --- instances --------------------------------------------------------------------

int PLIN_addupdatelistener(PlinInstance* instance, PlinListener* listener) {
    const SndRef node = nodeRef(listener);
    if (!instance || node == SNDREF_NULL)
        return PLIN_ERR_NAME;
    insertHead(&instance->update_head, node);
    // Each attached listener holds one count, so the instance outlives the starter's release until
    // the matching remove call.
    ++instance->count;
    return PLIN_OK;
}

int PLIN_addreleaselistener(PlinInstance* instance, PlinListener* listener) {
    const SndRef node = nodeRef(listener);
    if (!instance || node == SNDREF_NULL)
        return PLIN_ERR_NAME;
    insertHead(&instance->release_head, node);
    ++instance->count;
    return PLIN_OK;
}

int PLIN_removeupdatelistener(PlinInstance* instance, PlinListener* listener) {
    // The callback index is not checked as it is when adding, so a node whose callback word has
    // since changed can still be removed.
    const SndRef node = SNDREF_of(listener);
    if (!instance || node == SNDREF_NULL)
        return PLIN_ERR_NAME;
    removeNode(&instance->update_head, node);
    // The count drops even if the node was not in the list, so remove a listener exactly once for
    // each time it was added. The instance may be gone when this returns.
    return PLIN_dropinstance(instance);
}

int PLIN_removereleaselistener(PlinInstance* instance, PlinListener* listener) {
    const SndRef node = SNDREF_of(listener);
    if (!instance || node == SNDREF_NULL)
        return PLIN_ERR_NAME;
    removeNode(&instance->release_head, node);
    return PLIN_dropinstance(instance);
}

int PLIN_retaininstance(PlinInstance* instance) {
    if (instance)
        ++instance->count;
    return PLIN_OK;
}

int PLIN_dropinstance(PlinInstance* instance) {
    // Reaching 0 frees the instance at once; the caller must not use the pointer afterwards unless
    // it holds another count.
    if (instance && --instance->count <= 0)
        freeInstance(instance);
    return PLIN_OK;
}

int PLIN_getrefcount(PlinInstance* instance, std::int32_t* count) {
    if (count)
        *count = instance ? instance->count : 0;
    return PLIN_OK;
}

std::uint32_t PLIN_instanceref(const PlinInstance* instance) {
    return instance ? instance->ref : 0;
}

PlinInstance* PLIN_instancefromref(std::uint32_t ref) {
    // A low half of 0 wraps to a huge slot number, which the range test refuses.
    const std::uint32_t slot = (ref & 0xFFFF) - 1;
    // Once slot 0 has been reused, 0x00010001 gives null while 0x00020001 finds the new instance.
    // Generations have 16 bits, so they repeat after 65536 uses of a slot.
    if (ref == 0 || slot >= kInstances || !gInstances[slot] ||
        gGenerations[slot] != std::uint16_t(ref >> 16))
        return nullptr;
    return gInstances[slot];
}

void* PlinHeapAllocator::allocate(std::uint32_t size) noexcept {
    // The nothrow form returns null on failure, which callers test for; an exception leaving this
    // noexcept function would end the program. A size of 0 still gets a block of its own.
    void* p = ::operator new(size ? size : 1, std::nothrow);
    if (p)
        ++live_;
    return p;
}

void PlinHeapAllocator::release(void* block) {
    // Null is not counted, just as a failed allocation is not, so live() stays balanced.
    if (block)
        --live_;
    ::operator delete(block);
}
