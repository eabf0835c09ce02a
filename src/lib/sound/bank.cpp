/*
 * Loads sound banks, links them into the registry and runs their instances. SND_loadbank checks
 * the whole image before it writes, then turns offsets into references, binds names to handles and
 * subscribes a start listener for each entry. When such a listener fires, onStart copies the
 * entry's template into a new instance on the live list, and its listeners write incoming values
 * into it. SND_banktick runs the entry's tick function over each live instance, and
 * SND_bankinstanceend takes one apart. Unloading a bank ends its instances first, while its memory
 * is still reachable.
 */
#include "lib/sound/bank.h"

#include "lib/sound/bankcode.h"
#include "lib/sound/bankroutine.h"
#include "lib/sound/plin.h"
#include "lib/sound/region.h"
#include "lib/sound/snd.h"
#include "lib/sound/sndheap.h"
#include "lib/sound/streamer.h"
#include "lib/sound/target.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int kBanks = 16;

// One loaded bank. The entries differ in length, so they are reached by walking from `first`,
// adding Entry::bytes() each time.
struct Bank {
    int key; // 0 = free
    std::uint8_t* proper;
    std::uint32_t size;
    int segment; // the bank proper lent to the registry
    // The two registered sample banks, -1 where there is none.
    int slots[2];
    SndRef path; // copy in the library block
    std::uint32_t base;
    std::uint32_t entries, first;
};
Bank gBanks[kBanks] = {};
// The last key given out.
int gKey = 0;
SndRef gTickNode = SNDREF_NULL; // the bank tick among the service-tick listeners
SndRef gLive = SNDREF_NULL;     // every live instance, most recent first
int gLiveCount = 0;

// The registry's numbers for the callbacks below; listener nodes carry these numbers instead of
// function pointers.
struct Callbacks {
    int start, param, release, update, action;
};
Callbacks gCallbacks{};

// Put together from bytes, so the address needs no alignment.
std::uint32_t rd32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}
std::uint16_t rd16(const std::uint8_t* p) {
    return std::uint16_t(p[0] | p[1] << 8);
}
// Stores in the host's byte order, which rd32 reads back on a little-endian machine.
void wr32(std::uint8_t* p, std::uint32_t v) {
    std::memcpy(p, &v, 4);
}

// An instance's first 24 bytes are the library's (the logic cannot reach
// them): links, its entry, its listener records and the registry instance.
struct InstanceHead {
    // These two stay first: list neighbours are patched as raw words at bytes 0 and 4 of the
    // instance.
    SndRef next, previous;
    SndRef entry;
    SndRef shadow;          // the listener records
    std::uint32_t registry; // the registry instance's reference, 0 none
    std::uint32_t count;    // listener records
};
// The logic's memory floor is SND_BANKAREA, so the head has to fill exactly that space.
static_assert(sizeof(InstanceHead) == SND_BANKAREA);

// The registry's view of one listener record of an instance: its node and
// handle live here, out of the logic's reach, so that no store of the logic
// can damage a registry list; the values land in the instance at `offset`.
struct Shadow {
    PlinListener node;
    PlinHandle handle;
    // Kept as a reference and looked up at each callback, not held as a pointer.
    SndRef instance;
    std::uint32_t offset; // of the record in the instance
    std::uint8_t kind;    // 0 release, 1 parameter, 2 update, 3 action
    std::uint8_t words;   // payload words copied
    std::uint16_t pad;
};

// The entry record's fields.
struct Entry {
    // The fields read here start at byte 30. Before them lie the entry's handle at 4, its start
    // listener at 12 and the count of live instances at 28.
    std::uint32_t at; // offset in the bank proper
    std::uint16_t limit, params, actions;
    std::uint8_t targets, watch, copy, subs;
    std::uint32_t tick, templ, size, bookkeeping;
    // The fixed part is followed by one word per target and then one per sub-instance slot, each
    // an offset in the instance.
    std::uint32_t bytes() const { return SND_BANKENTRY + 4u * (targets + subs); }
};

Entry readEntry(const std::uint8_t* b, std::uint32_t at) {
    const std::uint8_t* e = b + at;
    return Entry{at,    rd16(e + 30), rd16(e + 32), rd16(e + 34), e[36],        e[37],
                 e[38], e[39],        rd32(e + 40), rd32(e + 44), rd32(e + 48), rd32(e + 52)};
}

// The end of an instance's listener area as its template lays it out, or 0
// when it runs past the instance.
std::uint32_t areaEnd(const std::uint8_t* templ, const Entry& e) {
    // With a watch, two parameters, no copy and one action of 3 words: 24 + 20 + 56 + 28 + 12 =
    // 140. The sum is 64-bit so that large counts cannot wrap it.
    std::uint64_t at = SND_BANKAREA;
    auto fits = [&](std::uint64_t n) { return at + n <= e.size; };
    if (e.watch) {
        if (!fits(20))
            return 0;
        at += 20;
    }
    // No bound is needed yet, as nothing is read from these records; the next check covers their
    // length too.
    at += 28ull * e.params;
    if (e.copy) {
        if (!fits(20))
            return 0;
        // The record's payload word count is read from the template, hence the check of its fixed
        // part first.
        at += 20ull + 4ull * templ[at + 16];
    }
    for (std::uint32_t i = 0; i < e.actions; ++i) {
        if (!fits(28))
            return 0;
        at += 28ull + 4ull * templ[at + 24];
    }
    return fits(0) ? std::uint32_t(at) : 0;
}

// The least size of a target node from its template.
bool targetFits(const std::uint8_t* templ, std::uint32_t size, std::uint32_t node) {
    // Makes the count at node + 4 readable before it is used.
    if (std::uint64_t(node) + 8 > size)
        return false;
    const std::uint64_t count = rd32(templ + node + 4);
    // Past 8 bytes and 12 per counted item comes a 20-byte part that holds the parameter count.
    // With node 100, count 2, one parameter and no report, that part starts at 132 and the node
    // ends at 164.
    const std::uint64_t head = node + 8 + 12 * count;
    if (head + 20 > size)
        return false;
    const std::uint64_t params = templ[head + 6];
    const bool reports = templ[head + 7] != 0;
    return head + 20 + 12 * params + (reports ? 8 : 0) <= size;
}

// Checks every entry against the bank proper; the tick functions' offsets
// and lengths go to functions and lengths.
bool checkEntries(const std::uint8_t* b, std::uint32_t size, std::uint32_t first,
                  std::uint32_t count, std::uint32_t* functions, std::uint32_t* lengths) {
    std::uint64_t at = first;
    for (std::uint32_t i = 0; i < count; ++i) {
        if (at + SND_BANKENTRY > size)
            return false;
        // Readable now, but the trailing words still need the check with e.bytes() below.
        const Entry e = readEntry(b, std::uint32_t(at));
        if (at + e.bytes() > size || e.size < SND_BANKAREA ||
            std::uint64_t(e.templ) + e.size > size || e.size % 4 != 0)
            return false;
        const std::uint8_t* templ = b + e.templ;
        // The bookkeeping takes four words, and neither it nor a target or slot below may start
        // inside the library's head.
        if (areaEnd(templ, e) == 0 || e.bookkeeping < SND_BANKAREA ||
            std::uint64_t(e.bookkeeping) + 16 > e.size)
            return false;
        for (std::uint32_t t = 0; t < e.targets; ++t)
            if (rd32(b + at + SND_BANKENTRY + 4 * t) < SND_BANKAREA ||
                !targetFits(templ, e.size, rd32(b + at + SND_BANKENTRY + 4 * t)))
                return false;
        for (std::uint32_t s = 0; s < e.subs; ++s)
            if (rd32(b + at + SND_BANKENTRY + 4 * (e.targets + s)) < SND_BANKAREA ||
                std::uint64_t(rd32(b + at + SND_BANKENTRY + 4 * (e.targets + s))) + 4 > e.size)
                return false;
        // A negative result refuses the bank; otherwise it is the function's length, kept so that
        // linking can stay out of the code.
        const std::int32_t length = BANKCODE_verify(b, size, e.tick, nullptr, 0, nullptr);
        if (length < 0)
            return false;
        functions[i] = e.tick;
        lengths[i] = std::uint32_t(length);
        at += e.bytes();
    }
    return true;
}

// The link tables in the loaded file (after the bank proper): u32 count,
// then count records of `record` bytes.
bool tableFits(std::uint32_t file, std::uint32_t at) {
    // Covers just the count word; the records are measured once the count can be read.
    return std::uint64_t(at) + 4 <= file;
}

// What linking must not write into: the header, the entries and the tick
// functions (all checked before the link writes).
struct Protected {
    // Everything below this offset is protected, which takes in the header because the first entry
    // lies behind it.
    std::uint32_t entries_end;
    const std::uint32_t* functions;
    const std::uint32_t* lengths;
    std::uint32_t count;

    bool overlaps(std::uint64_t at, std::uint64_t n) const {
        if (at < entries_end)
            return true;
        // Both ranges are half open: with a function of 32 bytes at 400, a 4-byte write at 428
        // overlaps and one at 432 does not.
        for (std::uint32_t i = 0; i < count; ++i)
            if (at < std::uint64_t(functions[i]) + lengths[i] && functions[i] < at + n)
                return true;
        return false;
    }
};

// Needs entries that checkEntries has accepted, since it reads them here without bounds checks.
// False refuses the bank.
bool checkTables(const std::uint8_t* f, std::uint32_t file, std::uint32_t size,
                 const Protected& guard) {
    // The targets' first words get the bank's reference at link.
    std::uint32_t at = rd32(f + 28);
    for (std::uint32_t i = 0; i < guard.count; ++i) {
        const Entry e = readEntry(f, at);
        for (std::uint32_t t = 0; t < e.targets; ++t)
            if (guard.overlaps(std::uint64_t(e.templ) + rd32(f + at + SND_BANKENTRY + 4 * t), 4))
                return false;
        at += e.bytes();
    }
    const std::uint32_t pointers = rd32(f + 52), bindings = rd32(f + 56);
    // The link tables and their names lie after the bank proper, which
    // linking writes; so they read the same before and after.
    if (!tableFits(file, pointers) || !tableFits(file, bindings) || pointers < size ||
        bindings < size || rd32(f + 48) < size)
        return false;
    // The counts are widened to 64 bits, so the table lengths below cannot wrap.
    const std::uint64_t np = rd32(f + pointers), nb = rd32(f + bindings);
    if (pointers + 4 + 4 * np > file || bindings + 4 + 12 * nb > file)
        return false;
    for (std::uint64_t i = 0; i < np; ++i) {
        const std::uint32_t word = rd32(f + pointers + 4 + 4 * i);
        // The word has to lie in the bank proper, and so does the offset it holds, because linking
        // adds the bank's reference to it.
        if (std::uint64_t(word) + 4 > size || rd32(f + word) >= size || guard.overlaps(word, 4))
            return false;
        // Each word once: a second relocation would add the reference twice.
        for (std::uint64_t j = 0; j < i; ++j)
            if (rd32(f + pointers + 4 + 4 * j) == word)
                return false;
    }
    for (std::uint64_t i = 0; i < nb; ++i) {
        // A binding is the handle's offset, the name's offset and a kind from 0 to 2. The name has
        // two 16-bit values before its text, which must end within the file.
        const std::uint8_t* r = f + bindings + 4 + 12 * i;
        const std::uint32_t handle = rd32(r), name = rd32(r + 4);
        if (std::uint64_t(handle) + 8 > size || r[8] > 2 || name < size ||
            std::uint64_t(name) + 4 >= file || !std::memchr(f + name + 4, 0, file - name - 4))
            return false;
        // An entry's own handle, or a handle outside what linking keeps intact.
        bool own = false;
        // An entry's handle sits at its byte 4. That is inside the protected range, so it is
        // recognised before the overlap test.
        std::uint32_t e = rd32(f + 28);
        for (std::uint32_t k = 0; k < guard.count && !own; ++k) {
            own = handle == e + 4;
            e += readEntry(f, e).bytes();
        }
        if (!own && guard.overlaps(handle, 8))
            return false;
    }
    return true;
}

Bank* bankOf(int key) {
    for (Bank& b : gBanks)
        if (b.key != 0 && b.key == key)
            return &b;
    return nullptr;
}

// What the routines get to work with: the instance's memory, with its head below the floor, and
// the bank's first sample slot. The owner is the instance's reference, which SND_bankinstanceend
// compares again when it releases sub-instances.
SndRoutineContext contextOf(const Bank& b, std::uint8_t* memory, std::uint32_t size,
                            std::uint32_t owner) {
    SndRoutineContext c{};
    c.memory = memory;
    c.size = size;
    c.floor = SND_BANKAREA;
    c.owner = owner;
    c.period = SNDROUTINE_period();
    c.samples = b.slots[0];
    c.path = reinterpret_cast<const char*>(SNDHEAP_get<char>(b.path));
    c.base = b.base;
    return c;
}

// --- listeners in the instance ------------------------------------------------

// The instance bytes of a record's callback (offsets and counts were checked
// against the instance at load).
std::uint8_t* recordBytes(std::uint32_t user, std::uint32_t at) {
    // The user value is the reference of the Shadow itself, set in onStart. Null when the record
    // or its instance can no longer be found.
    const auto* r = SNDHEAP_get<Shadow>(user);
    auto* inst = r ? SNDHEAP_get<std::uint8_t>(r->instance) : nullptr;
    return inst ? inst + r->offset + at : nullptr;
}

// The subject is the parameter's value; its 4 bytes go to byte 24 of the record.
void onParam(void* subject, const void*, std::uint32_t user) {
    if (std::uint8_t* v = recordBytes(user, 24); v && subject)
        std::memcpy(v, subject, 4);
}

// Raises a flag that the logic can read; the instance itself goes on until its end is requested.
void onRelease(void*, const void*, std::uint32_t user) {
    if (std::uint8_t* v = recordBytes(user, 16))
        wr32(v, 1);
}

// Copies a payload's words into a record's n words; what it lacks reads 0.
void copyPayload(std::uint8_t* to, std::uint32_t n, const void* payload) {
    const auto* p = static_cast<const PlinPayload*>(payload);
    // For a record of 4 words, a payload of 2 fills two and zeroes two, and a payload of 6 is cut
    // to 4.
    const std::uint32_t have = p && p->words ? std::min(p->count, n) : 0;
    if (have)
        std::memcpy(to, p->words, 4u * have);
    std::memset(to + 4u * have, 0, 4u * (n - have));
}

void onUpdate(void*, const void* payload, std::uint32_t user) {
    const auto* r = SNDHEAP_get<Shadow>(user);
    // A non-null v means that r was found too. Without a payload the words from the last update
    // stay.
    if (std::uint8_t* v = recordBytes(user, 20); v && payload)
        copyPayload(v, r->words, payload);
}

void onAction(void*, const void* payload, std::uint32_t user) {
    const auto* r = SNDHEAP_get<Shadow>(user);
    std::uint8_t* v = recordBytes(user, 0);
    if (!v)
        return;
    if (payload)
        copyPayload(v + 28, r->words, payload);
    // The flag byte next to the word count, set after the words are in place and also when there
    // was no payload.
    v[25] = 1;
}

// Walks the listener area as the template lays it out: fn(kind, offset,
// payload words) for each record.
template <class F> void eachListener(const std::uint8_t* templ, const Entry& e, F fn) {
    // The steps have to match areaEnd, which proved at load that this layout fits the instance.
    std::uint32_t at = SND_BANKAREA;
    if (e.watch) {
        fn(0, at, 0u);
        at += 20;
    }
    for (std::uint32_t i = 0; i < e.params; ++i, at += 28)
        fn(1, at, 0u);
    if (e.copy) {
        fn(2, at, std::uint32_t(templ[at + 16]));
        at += 20 + 4u * templ[at + 16];
    }
    for (std::uint32_t i = 0; i < e.actions; ++i) {
        fn(3, at, std::uint32_t(templ[at + 24]));
        at += 28 + 4u * templ[at + 24];
    }
}

PlinListener* nodeAt(std::uint8_t* bytes, std::uint32_t at) {
    return reinterpret_cast<PlinListener*>(bytes + at);
}

// Takes the instance out of the live list without freeing it. No previous one means it was the
// head, so gLive moves on.
void unlinkLive(std::uint8_t* inst) {
    InstanceHead h;
    std::memcpy(&h, inst, sizeof h);
    if (auto* p = SNDHEAP_get<std::uint8_t>(h.previous))
        std::memcpy(p, &h.next, 4);
    else
        gLive = h.next;
    if (auto* n = SNDHEAP_get<std::uint8_t>(h.next))
        std::memcpy(n + 4, &h.previous, 4);
}

Bank* bankOfEntry(SndRef entry) {
    // The upper bits of a reference name its segment, and each loaded bank has its own.
    const int segment = int(entry >> SNDREF_SEGMENT_SHIFT);
    for (Bank& k : gBanks)
        if (k.key != 0 && k.segment == segment)
            return &k;
    return nullptr;
}

// Runs when an entry's event starts: the user value is the entry's reference, the subject the
// registry instance. At the entry's limit, or without memory, the start is dropped and nothing
// changes.
void onStart(void* subject, const void*, std::uint32_t user) {
    Bank* b = bankOfEntry(user);
    std::uint8_t* entryBytes = b ? SNDREF_write(user, SND_BANKENTRY) : nullptr;
    if (!entryBytes)
        return;
    const Entry e = readEntry(b->proper, std::uint32_t(entryBytes - b->proper));
    const std::uint16_t live = rd16(entryBytes + 28);
    if (live >= e.limit)
        return;
    const std::uint8_t* templ = b->proper + e.templ;
    std::uint32_t count = 0;
    // A first walk counts the records, so that all their Shadows fit in one block.
    eachListener(templ, e, [&](int, std::uint32_t, std::uint32_t) { ++count; });
    auto* inst = static_cast<std::uint8_t*>(SNDHEAP_alloc(e.size));
    auto* shadow =
        static_cast<Shadow*>(SNDHEAP_alloc(std::uint32_t(sizeof(Shadow)) * std::max(count, 1u)));
    if (!inst || !shadow) {
        SNDHEAP_free(inst);
        SNDHEAP_free(shadow);
        return;
    }
    std::memcpy(inst, templ, e.size);
    const SndRef self = SNDHEAP_ref(inst);
    auto* registry = static_cast<PlinInstance*>(subject);
    // The new instance becomes the head of the list, with the old head as its next.
    const InstanceHead h{gLive, SNDREF_NULL, user, SNDHEAP_ref(shadow), PLIN_instanceref(registry),
                         count};
    // Written after the template copy, which would otherwise overwrite it.
    std::memcpy(inst, &h, sizeof h);
    // The old head's previous word, at byte 4, now points back to this instance.
    if (auto* n = SNDHEAP_get<std::uint8_t>(gLive))
        std::memcpy(n + 4, &self, 4);
    gLive = self;
    ++gLiveCount;
    // Bookkeeping {entry, instance, registry instance, end request}.
    wr32(inst + e.bookkeeping, user);
    wr32(inst + e.bookkeeping + 4, self);
    wr32(inst + e.bookkeeping + 8, h.registry);
    wr32(inst + e.bookkeeping + 12, 0);
    // In the order of the kinds that eachListener passes, 0 to 3.
    const int callbacks[4] = {gCallbacks.release, gCallbacks.param, gCallbacks.update,
                              gCallbacks.action};
    std::uint32_t i = 0;
    eachListener(templ, e, [&](int kind, std::uint32_t at, std::uint32_t words) {
        Shadow& r = shadow[i++];
        r = Shadow{};
        // The listener's user value is its own Shadow's reference, which is how recordBytes finds
        // the way back to the instance.
        r.node = PlinListener{0, 0, std::uint32_t(callbacks[kind]), SNDHEAP_ref(&r)};
        // A record begins with its 8-byte handle. The copy is what gets subscribed, and later
        // unsubscribed, whatever the logic does to the instance's bytes.
        std::memcpy(&r.handle, templ + at, 8);
        r.instance = self;
        r.offset = at;
        r.kind = std::uint8_t(kind);
        r.words = std::uint8_t(words);
        // Release and update listeners hang on the registry instance that started this one, so
        // they are left out when there is none. Parameters and actions subscribe through their
        // handles.
        switch (kind) {
        case 0:
            wr32(inst + at + 16, 0);
            if (registry)
                PLIN_addreleaselistener(registry, &r.node);
            break;
        case 1:
            PLIN_subscribeparam_unlocked(&r.handle, &r.node);
            break;
        case 2:
            if (registry)
                PLIN_addupdatelistener(registry, &r.node);
            break;
        default:
            // The flag starts clear whatever the template holds.
            inst[at + 25] = 0;
            PLIN_subscribe_unlocked(&r.handle, &r.node);
            break;
        }
    });
    // Counted once the instance is complete; the failure exits above leave the number alone.
    const std::uint16_t more = std::uint16_t(live + 1);
    std::memcpy(entryBytes + 28, &more, 2);
}

void tickListener(std::uint32_t) {
    SND_banktick();
}

void unloadAll(int) {
    SND_unloadallbanks();
}

} // namespace

int SND_bankinstances() {
    return gLiveCount;
}

// Returns the bank's key or an error. Without a placement the image itself becomes the bank and
// has to stay in memory until the unload; with one, the bank proper is moved and linked at its new
// place.
int SND_loadbank(void* image, std::uint32_t file, const char* path, std::uint32_t base,
                 SndPlacementFn placement) {
    if (!SND_started())
        return SND_ERR_NOTSTARTED;
    auto* f = static_cast<std::uint8_t*>(image);
    // An image the library already knows (loaded, or lent) would be linked twice.
    if (!f || file < SND_BANKHEADER || SNDREF_of(f) != SNDREF_NULL)
        return SND_ERR_HANDLE;
    const std::uint32_t count = rd16(f + 10), size = rd32(f + 24), first = rd32(f + 28);
    // An offset of 0 means that the sample bank is absent.
    const std::uint32_t offA = rd32(f + 32), sizeA = rd32(f + 36);
    const std::uint32_t offB = rd32(f + 40), sizeB = rd32(f + 44);
    // The sample banks follow the bank proper, which linking writes.
    if (size < SND_BANKHEADER || size > file || first < SND_BANKHEADER ||
        (offA && (offA < size || std::uint64_t(offA) + sizeA > file)) ||
        (offB && (offB < size || std::uint64_t(offB) + sizeB > file)))
        return SND_ERR_HANDLE;
    SND_lock();
    int free = -1;
    for (int i = 0; i < kBanks && free < 0; ++i)
        if (gBanks[i].key == 0)
            free = i;
    // One block for two arrays: the first half takes the function offsets, the second their
    // lengths.
    auto* functions =
        static_cast<std::uint32_t*>(SNDHEAP_alloc(8 * std::max<std::uint32_t>(count, 1)));
    std::uint32_t* lengths = functions ? functions + std::max<std::uint32_t>(count, 1) : nullptr;
    // Everything is checked before anything is linked.
    bool ok = free >= 0 && functions && checkEntries(f, size, first, count, functions, lengths);
    if (ok) {
        // The entries have no stored end, so it is found by walking them, which is possible once
        // checkEntries has accepted them.
        std::uint32_t end = first;
        for (std::uint32_t i = 0; i < count; ++i)
            end += readEntry(f, end).bytes();
        ok = checkTables(f, file, size, Protected{end, functions, lengths, count}) &&
             BANKCODE_checksites(f, file, size, rd32(f + 48), functions, lengths, count) == SND_OK;
    }
    SNDHEAP_free(functions);
    if (!ok) {
        SND_unlock();
        // A full table is reported ahead of a bad image.
        return free < 0 ? SND_ERR_NOSLOT : SND_ERR_HANDLE;
    }
    Bank& b = gBanks[free];
    // The key stays 0 until the segment is registered, so the failure exits below leave this slot
    // free.
    b = Bank{};
    b.slots[0] = b.slots[1] = -1;
    const std::uint32_t offs[2] = {offA, offB}, sizes[2] = {sizeA, sizeB};
    for (int s = 0; s < 2; ++s) {
        if (!offs[s])
            continue;
        const int r = BANK_register(&b.slots[s], f + offs[s], sizes[s]);
        if (r < 0) {
            // When the second sample bank fails, the first one is taken back.
            if (s == 1 && b.slots[0] >= 0)
                BANK_unregister(b.slots[0]);
            SND_unlock();
            return r;
        }
    }
    std::uint8_t* proper = f;
    if (placement) {
        // The placement is asked for room for the bank proper and both sample banks in a row. With
        // sizes 4096 and 1000 they go to 0, 4096 and 5096.
        proper = static_cast<std::uint8_t*>(placement(f, size + sizeA + sizeB, rd32(f + 20)));
        if (!proper) {
            for (int s : b.slots)
                if (s >= 0)
                    BANK_unregister(s);
            SND_unlock();
            return SND_ERR_NOVOICE;
        }
        if (proper != f) {
            std::memmove(proper, f, size);
            if (b.slots[0] >= 0)
                BANK_move(proper + size, b.slots[0]);
            if (b.slots[1] >= 0)
                BANK_move(proper + size + sizeA, b.slots[1]);
        }
    }
    b.segment = PLIN_addrange(proper, size);
    if (b.segment < 0) {
        for (int s : b.slots)
            if (s >= 0)
                BANK_unregister(s);
        SND_unlock();
        return SND_ERR_NOSLOT;
    }
    // After 0x7FFFFFFF the keys start again at 1, because 0 marks a free slot.
    gKey = gKey >= 0x7FFFFFFF ? 1 : gKey + 1;
    b.key = gKey;
    b.proper = proper;
    b.size = size;
    b.entries = count;
    b.first = first;
    b.base = base;
    // The header takes the key and both slot numbers.
    wr32(proper + 60, std::uint32_t(b.key));
    wr32(proper + 64, std::uint32_t(b.slots[0]));
    wr32(proper + 68, std::uint32_t(b.slots[1]));
    SND_setshutdownhook(SND_HOOK_BANKS, unloadAll);
    gCallbacks = Callbacks{PLIN_registercallback(onStart), PLIN_registercallback(onParam),
                           PLIN_registercallback(onRelease), PLIN_registercallback(onUpdate),
                           PLIN_registercallback(onAction)};
    // Pointer words become references; interface bindings resolve in place.
    const SndRef self = SNDSEG_ref(b.segment, 0);
    // The link tables are read from the image, since only the bank proper was moved.
    const std::uint32_t pointers = rd32(f + 52), bindings = rd32(f + 56);
    for (std::uint32_t i = 0, n = rd32(f + pointers); i < n; ++i) {
        const std::uint32_t word = rd32(f + pointers + 4 + 4 * i);
        // The word held an offset in the bank: 0x120 becomes the bank's reference plus 0x120. A
        // second pass would add the reference again.
        wr32(proper + word, self + rd32(proper + word));
    }
    for (std::uint32_t i = 0, n = rd32(f + bindings); i < n; ++i) {
        const std::uint8_t* r = f + bindings + 4 + 12 * i;
        const std::uint8_t* d = f + rd32(r + 4);
        const PlinNameDescriptor name{reinterpret_cast<const char*>(d + 4), rd16(d), rd16(d + 2)};
        // Bindings are resolved before the entries are walked, because the subscriptions below use
        // the handles that this loop writes.
        PlinHandle h = PLIN_UNBOUND;
        if (r[8] == 0)
            PLIN_resolveparam_unlocked(&h, name);
        else if (r[8] == 1)
            PLIN_resolveevent_unlocked(&h, name);
        else
            PLIN_resolveaction_unlocked(&h, name);
        std::memcpy(proper + rd32(r), &h, 8);
    }
    std::uint32_t at = first;
    for (std::uint32_t i = 0; i < count; ++i) {
        const Entry e = readEntry(proper, at);
        // Written into the template, so that instances copied from it start with the bank's
        // reference in their targets.
        for (std::uint32_t t = 0; t < e.targets; ++t)
            wr32(proper + e.templ + rd32(proper + at + SND_BANKENTRY + 4 * t), self);
        // The user value is the entry's reference, from which onStart finds the bank and the entry
        // again.
        const PlinListener node{0, 0, std::uint32_t(gCallbacks.start), self + at};
        std::memcpy(proper + at + 12, &node, sizeof node);
        PlinHandle h;
        std::memcpy(&h, proper + at + 4, 8);
        PLIN_subscribe_unlocked(&h, nodeAt(proper, at + 12));
        // The subscription works on a local copy of the handle, so its result is stored back for
        // the unload.
        std::memcpy(proper + at + 4, &h, 8);
        // No instance is live yet, whatever number the file holds here.
        std::memset(proper + at + 28, 0, 2);
        at += e.bytes();
    }
    if (path && *path) {
        const std::uint32_t n = std::uint32_t(std::strlen(path)) + 1;
        // Without memory for the copy the load still succeeds, and the path reference stays null.
        if (auto* copy = static_cast<char*>(SNDHEAP_alloc(n))) {
            std::memcpy(copy, path, n);
            b.path = SNDHEAP_ref(copy);
        }
    }
    // One listener serves all banks. If it cannot be added, gTickNode stays null and the next load
    // tries again.
    if (gTickNode == SNDREF_NULL) {
        if (auto* node = static_cast<SndTickListener*>(SNDHEAP_alloc(sizeof(SndTickListener)))) {
            *node = SndTickListener{SNDREF_NULL, SNDREF_NULL, tickListener, 0};
            if (SND_addticklistener(node) == SND_OK)
                gTickNode = SNDHEAP_ref(node);
            else
                SNDHEAP_free(node);
        }
    }
    SND_unlock();
    return b.key;
}

// Frees an instance whose end is requested and returns true. False means that it goes on living.
// If its entry can no longer be reached there is no request to ask for, and it is freed as well.
bool SND_bankinstanceend(std::uint8_t* inst) {
    if (!inst)
        return false;
    InstanceHead h;
    std::memcpy(&h, inst, sizeof h);
    Bank* b = bankOfEntry(h.entry);
    std::uint8_t* entryBytes = b ? SNDREF_write(h.entry, SND_BANKENTRY) : nullptr;
    const Entry e =
        entryBytes ? readEntry(b->proper, std::uint32_t(entryBytes - b->proper)) : Entry{};
    if (entryBytes && rd32(inst + e.bookkeeping + 12) == 0)
        return false;
    // Off the list before anything else is taken apart, so a walk over the live instances no
    // longer meets it.
    unlinkLive(inst);
    --gLiveCount;
    auto* shadow = SNDHEAP_get<Shadow>(h.shadow);
    for (std::uint32_t i = 0; shadow && i < h.count; ++i) {
        Shadow& r = shadow[i];
        // Looked up afresh each time: the removal before may have dropped the
        // registry instance's last reference.
        PlinInstance* registry = PLIN_instancefromref(h.registry);
        switch (r.kind) {
        case 0:
            if (registry)
                PLIN_removereleaselistener(registry, &r.node);
            break;
        case 1:
            // Uses the Shadow's handle and node, the same pair that onStart subscribed.
            PLIN_unsubscribeparam_unlocked(&r.handle, &r.node);
            break;
        case 2:
            if (registry)
                PLIN_removeupdatelistener(registry, &r.node);
            break;
        default:
            PLIN_unsubscribe_unlocked(&r.handle, &r.node);
            break;
        }
    }
    // Freed after the loop has removed its nodes from the registry's lists.
    SNDHEAP_free(shadow);
    if (b && entryBytes) {
        // The targets are stopped while the instance still exists, because they live in its
        // memory.
        SndRoutineContext c = contextOf(*b, inst, e.size, SNDHEAP_ref(inst));
        for (std::uint32_t t = 0; t < e.targets; ++t)
            TARGET_stop(&c, rd32(entryBytes + SND_BANKENTRY + 4 * t));
        for (std::uint32_t s = 0; s < e.subs; ++s) {
            const std::uint32_t slot = rd32(entryBytes + SND_BANKENTRY + 4 * (e.targets + s));
            const std::uint32_t ref = rd32(inst + slot);
            // The logic may have written one reference into two slots: its
            // instance is released once, or a listener elsewhere is left on
            // freed memory.
            bool seen = false;
            for (std::uint32_t t = 0; t < s && !seen; ++t)
                seen = rd32(inst + rd32(entryBytes + SND_BANKENTRY + 4 * (e.targets + t))) == ref;
            PlinInstance* sub = seen ? nullptr : PLIN_instancefromref(ref);
            // A slot is memory that the logic can write, so a reference found there counts only if
            // its instance belongs to this one.
            if (sub && sub->owner == c.owner)
                PLIN_releaseinstance_unlocked(sub);
        }
        const std::uint16_t live = rd16(entryBytes + 28);
        // Gives back one place under the entry's limit, without going below 0.
        const std::uint16_t less = std::uint16_t(live ? live - 1 : 0);
        std::memcpy(entryBytes + 28, &less, 2);
    }
    SNDHEAP_free(inst);
    return true;
}

// Takes the steps of the load back: subscriptions and instances, then path, sample banks and
// segment, and last the table slot.
int SND_unloadbank(int key) {
    if (!SND_started())
        return SND_ERR_NOTSTARTED;
    SND_lock();
    Bank* b = bankOf(key);
    if (!b) {
        SND_unlock();
        return SND_ERR_HANDLE;
    }
    std::uint32_t at = b->first;
    for (std::uint32_t i = 0; i < b->entries; ++i) {
        const Entry e = readEntry(b->proper, at);
        PlinHandle h;
        std::memcpy(&h, b->proper + at + 4, 8);
        // Unsubscribed first, so the entry's event starts no new instance while the live ones are
        // being ended.
        PLIN_unsubscribe_unlocked(&h, nodeAt(b->proper, at + 12));
        const SndRef entry = SNDSEG_ref(b->segment, at);
        for (SndRef inst = gLive; inst != SNDREF_NULL;) {
            auto* p = SNDHEAP_get<std::uint8_t>(inst);
            InstanceHead head;
            std::memcpy(&head, p, sizeof head);
            // The next link is taken before the instance is freed below.
            inst = head.next;
            if (head.entry == entry) {
                // The request has to be set, or SND_bankinstanceend would refuse and the instance
                // would outlive its bank.
                wr32(p + e.bookkeeping + 12, 1);
                SND_bankinstanceend(p);
            }
        }
        at += e.bytes();
    }
    SNDHEAP_free(SNDHEAP_get<char>(b->path));
    for (int s : b->slots)
        if (s >= 0)
            BANK_unregister(s);
    // Comes after the instances: ending one still looks up its entry through this segment.
    PLIN_removerange(b->segment);
    *b = Bank{};
    bool any = false;
    for (const Bank& k : gBanks)
        any = any || k.key != 0;
    // The shared tick listener goes with the last bank, and a later load makes a new one.
    if (!any && gTickNode != SNDREF_NULL) {
        auto* node = SNDHEAP_get<SndTickListener>(gTickNode);
        SND_removeticklistener(node);
        SNDHEAP_free(node);
        gTickNode = SNDREF_NULL;
    }
    SND_unlock();
    return SND_OK;
}

// Also run by the shutdown hook. The list state ends up empty whatever the single unloads
// returned.
void SND_unloadallbanks() {
    for (Bank& b : gBanks)
        if (b.key != 0)
            SND_unloadbank(b.key);
    gLive = SNDREF_NULL;
    gLiveCount = 0;
    gTickNode = SNDREF_NULL;
}

void SND_banktick() {
    // While the streamer is busy no instance runs; the tick is handed over to be made up later.
    if (STREAMER_busy()) {
        STREAMER_defertick();
        return;
    }
    for (SndRef at = gLive; at != SNDREF_NULL;) {
        auto* inst = SNDHEAP_get<std::uint8_t>(at);
        // A reference that leads nowhere has no next link to follow, so the walk stops.
        if (!inst)
            break;
        InstanceHead h;
        std::memcpy(&h, inst, sizeof h);
        at = h.next; // the tick may end its own instance
        const Bank* b = bankOfEntry(h.entry);
        const std::uint8_t* entry = b ? SNDREF_bytes(h.entry, SND_BANKENTRY) : nullptr;
        // An instance whose entry cannot be reached is passed over, not ended.
        if (!entry)
            continue;
        const Entry e = readEntry(b->proper, std::uint32_t(entry - b->proper));
        // Built anew for each instance, so the end mark of one does not carry over to the next.
        SndRoutineContext c = contextOf(*b, inst, e.size, SNDHEAP_ref(inst));
        const int r = BANKCODE_run(b->proper, b->size, e.tick, &c, SND_BANKAREA);
        // A fault ends only this instance; routine 4 ends it when its end request is set.
        if (r < 0)
            wr32(inst + e.bookkeeping + 12, 1);
        // Having set c.end is not enough by itself: SND_bankinstanceend keeps the instance while
        // its request word is 0. For a fault the word was set just above.
        if (r < 0 || c.end)
            SND_bankinstanceend(inst);
    }
}
