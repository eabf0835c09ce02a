/*
 * Turns speech requests into runs of recorded fragments. A request names a line of a registered
 * bank; admission stores it in one of 16 shared slots, where continuation lines are chained behind
 * their channel's newest line. Servicing a channel chooses a chain, tries each line's variants in
 * weighted random order, finds a table entry per fragment, gathers the result in the single
 * gS.line and passes the recordings to the play callback. Banks and tables are used in place and
 * written to as well. SPEECH_init wipes all state, so it comes first, then the table array, its
 * tables and the banks.
 */
#include "lib/sound/speech.h"

#include "lib/platform/core/lebytes.h"
#include "lib/sound/sndrand.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>

// Null until SPEECH_init points it at SPEECH_requestv. SPEECH_shutdown leaves it set; requests
// through it then return 0, since the banks are gone.
std::int32_t (*g_SpeechRequest)(std::uint32_t, std::int32_t, const std::int32_t*) = nullptr;

namespace {

struct BankEntry {
    std::uint8_t* bank = nullptr;
    std::int32_t channel = 0;
};

constexpr std::int32_t kSlots = 16;
constexpr std::int32_t kItems = 8;
constexpr std::int32_t kLineFragments = 48;
constexpr std::int32_t kVariantFragments = 12;
constexpr std::int32_t kCandidates = 200;

// One queued request. A chain is a slot with continuation false, followed through next by its
// continuation slots. line and bank point into the registered bank's own bytes, so that memory
// must stay in place while the slot is used.
struct Slot {
    std::uint32_t time = 0;
    std::uint16_t sequence = 0;
    bool used = false;
    std::int32_t channel = 255;
    bool continuation = false;
    std::int32_t next = -1;
    const std::uint8_t* line = nullptr;
    std::uint8_t* bank = nullptr;
    SpeechRequest request{};
};

// queued counts chains, not slots. head is the first slot of the chain admitted last and tail is
// its last slot; each goes back to -1 when its slot is released. repeats counts how many times in
// a row the line in lastId has played.
struct ChannelState {
    std::int32_t queued = 0;
    std::int32_t tail = -1, head = -1;
    std::int32_t pace = 0;
    std::int32_t lastId = 0xFFFF; // low 16 bits 0xffff: none
    std::int32_t repeats = 0;
};

// table indexes gS.tables, row stays -1 unless the descriptor selects a row, and desc points at
// the descriptor inside the bank.
struct Fragment {
    std::int32_t table = -1, row = -1, entry = -1;
    const std::uint8_t* desc = nullptr;
};
struct Item {
    const std::uint8_t* line = nullptr;
    std::uint8_t* bank = nullptr;
    const std::uint8_t* variant = nullptr;
    std::int32_t variantIndex = 0;
    SpeechRequest request{};
    std::int32_t first = 0, count = 0; // its fragments
};
// The line ready to play. Each item owns fragments first to first + count - 1 of the shared array;
// channel -1 means nothing has been added yet.
struct Assembled {
    std::int32_t channel = -1;
    std::int32_t items = 0, fragments = 0;
    Item item[kItems];
    Fragment fragment[kLineFragments];
};

// Key -1 marks an unused entry; SPEECH_pick returns before recording anything when it is given
// that key.
struct Pick {
    std::uint16_t value = 0xFFFF;
    std::int16_t key = -1;
};

// admitting and servicing are separate guards, so a callback running during playback can still
// queue a request but cannot start a nested service.
struct Scheduler {
    bool started = false;
    SpeechPlayFn play = nullptr;
    SpeechTagEvalFn evaluate = nullptr;
    SpeechTagReportFn report = nullptr;
    SpeechFilterFn filter = nullptr;
    SpeechHost host;
    std::uint32_t gameSeed = 0;
    std::int32_t bytesPer100ms = 0;
    BankEntry banks[SPEECH_BANKS];
    Slot slots[kSlots];
    ChannelState channels[SPEECH_CHANNELS];
    Assembled line;
    std::uint32_t lastRequestTime = 0;
    std::uint16_t sequence = 0;
    bool admitting = false, servicing = false;
    std::uint8_t** tables = nullptr;
    std::int32_t tableCount = 0;
    Pick picks[32];
    std::int32_t pickPos = 0;
};
Scheduler gS;
// Kept apart from the library's own state, so speech draws do not disturb the SND_rand sequence.
// The words equal a seeding with 0.
SndRandState gRand = {{0xf22d0e56, 0x883126e9, 0xc624dd2f, 0x0702c49c, 0x9e353f7d, 0x6fdf3b64}};

// The parts of a sample table after its entries.
struct TableLayout {
    std::int32_t entries;
    bool partitioned;
    std::uint8_t* partition; // count, then the availability bits
    std::uint8_t* recent;    // write position, then the ring (null without one)
    std::int32_t recentLength;
};

// Walks the table's variable-size parts in storage order. With 10 entries of 2 attributes the
// entries end at 12 + 10 * 4 = 52, the attribute masks at 60; a partition then takes a count byte
// and 2 bytes of bits, and the ring starts at 63.
TableLayout layout(std::uint8_t* t) {
    const std::int32_t k = t[4] & 0x0F;
    TableLayout l{t[5], (t[4] & 0x80) != 0, nullptr, nullptr, t[6]};
    std::int32_t at = 12 + l.entries * (2 + k);
    at = (at + 3) & ~3;
    at += 4 * k;
    if (l.partitioned) {
        l.partition = t + at;
        at += 1 + (l.entries + 7) / 8;
    }
    if (l.recentLength > 0)
        l.recent = t + at;
    return l;
}

// A ring counts as fresh when its write position is 0 and its places all hold 255. An entry count
// fits in a byte, so indices stop at 254 and 255 can stand for an empty place.
bool freshRing(const TableLayout& l) {
    if (!l.recent)
        return true;
    if (l.recent[0] != 0)
        return false;
    return std::all_of(l.recent + 1, l.recent + 1 + l.recentLength,
                       [](std::uint8_t i) { return i == 255; });
}

// Sets the variables of the channel's banks to 255. entryFits compares variables only with
// attributes below 32, so a reset variable matches none of them until storeVariables writes it.
void resetVariables(std::int32_t channel) {
    for (BankEntry& e : gS.banks) {
        if (!e.bank || e.channel != channel)
            continue;
        const std::int32_t n = LE_load16(e.bank + 16);
        const std::int32_t vars = (24 + 2 * n + 3) & ~3;
        std::memset(e.bank + vars, 255, e.bank[18]);
    }
}

// The draw of a ranged pick: 0..n-1.
std::int32_t draw(std::int32_t n) {
    // Scales the generator's upper 16 bits to the range: for n = 100 an upper half of 0x8000 gives
    // 100 * 32768 >> 16 = 50. An n of 0 gives 0.
    return std::int32_t((std::uint64_t(std::uint32_t(n)) * (SPEECH_rand() >> 16)) >> 16);
}

// A line of a registered bank, read in place.
struct LineView {
    const std::uint8_t* p = nullptr;
    std::int32_t key = 0, maxAge = 0, priority = 0, variants = 0, tagCount = 0, condCount = 0;
    // Flags as used here: 1 lets the line play at pace 1, 4 keeps it queued when a newer line is
    // chosen, 8 adds presence signatures, 16 adds a follow-up list, 32 makes it a continuation.
    std::int32_t repeat = 0, chance = 0, flags = 0;
    const std::uint8_t* tags = nullptr;  // {code, argument, kind}
    const std::uint8_t* conds = nullptr; // {-, argument, -}
    std::uint32_t presence = 0;
    const std::uint8_t* signatures = nullptr;
    const std::uint8_t* follow = nullptr; // line keys
    std::int32_t followCount = 0;
    std::size_t end = 0; // bytes from the line's start

    // Variant offsets count 4-byte units from the line's start, so a stored 10 means byte 40.
    const std::uint8_t* Variant(std::int32_t i) const { return p + 4 * LE_load16(p + 12 + 2 * i); }
};

std::size_t align4(std::size_t n) {
    return (n + 3) & ~std::size_t(3);
}

// avail: the bytes the buffer holds from p on; a line whose optional parts
// would be read past them ends at SIZE_MAX (the bank check refuses it).
LineView lineView(const std::uint8_t* p, std::size_t avail = SIZE_MAX) {
    LineView l;
    l.p = p;
    l.key = LE_load16(p);
    l.maxAge = LE_load16(p + 2);
    l.priority = LE_load16(p + 4);
    l.variants = p[6];
    l.tagCount = p[7] & 15;
    // The upper half of the byte is signed and negative counts become 0: 0x23 gives 3 tags and 2
    // conditions, 0x93 gives 3 tags and none.
    l.condCount = std::clamp(std::int32_t(std::int8_t(p[7])) >> 4, 0, 7);
    l.repeat = std::int8_t(p[8]);
    l.chance = std::int8_t(p[9]);
    l.flags = p[10];
    std::size_t at = align4(12 + 2 * std::size_t(l.variants));
    l.tags = p + at;
    at += align4(3 * std::size_t(l.tagCount));
    l.conds = p + at;
    at += align4(3 * std::size_t(l.condCount));
    if (l.flags & 8) {
        if (at + 4 > avail) {
            l.end = SIZE_MAX;
            return l;
        }
        l.presence = LE_load32(p + at);
        l.signatures = p + at + 4;
        at += 4 + align4(2 * std::size_t(l.variants));
    }
    if (l.flags & 16) {
        if (at + 1 > avail) {
            l.end = SIZE_MAX;
            return l;
        }
        l.followCount = p[at];
        l.follow = p + at + 2;
        at += 2 + 2 * std::size_t(l.followCount);
    }
    l.end = at;
    return l;
}

// Eight header bytes, one offset byte per fragment, padding to 4, the condition masks, then the
// binding words. With 5 fragments and 2 masks, the masks start at 16 and the bindings at 24.
struct VariantView {
    const std::uint8_t* p;
    std::int32_t weight, chance, tagMask, tagValues, fragments, paceRule, bindings, masks;
    const std::uint8_t* Fragment(std::int32_t i) const { return p + 4 * std::size_t(p[8 + i]); }
    std::uint32_t Mask(std::int32_t i) const {
        return LE_load32(p + align4(8 + std::size_t(fragments)) + 4 * std::size_t(i));
    }
    // Binding words are working storage inside the bank, cleared and refilled while variants are
    // tried, so the bank's memory has to be writable.
    std::uint8_t* Binding(std::int32_t i) const {
        return const_cast<std::uint8_t*>(p) + align4(8 + std::size_t(fragments)) +
               4 * std::size_t(masks) + 4 * std::size_t(i);
    }
    std::size_t End() const {
        return align4(8 + std::size_t(fragments)) + 4 * std::size_t(masks) +
               4 * std::size_t(bindings);
    }
};

VariantView variantView(const std::uint8_t* p) {
    // The weight byte is a small float, 5 bits of value and 3 of exponent in powers of 4: 0x43 is
    // 3 << 4 = 48. Byte 4 packs the fragment count above the pace rule, so 0x0D means 3 fragments
    // with rule 1.
    const std::int32_t m = p[0] & 31, e = p[0] >> 5;
    return VariantView{p, m << (2 * e), p[1], p[2], p[3], p[4] >> 2, p[4] & 3, p[5], p[6]};
}

// A fragment descriptor holds the table key at 0, the argument at 2, its kind at 3 and the
// attribute count at 4. Four entries each then follow for the sources at 8, tags at 12, bindings
// or variables at 16 and 32-bit masks at 20.
constexpr std::size_t kFragmentBytes = 36;

// Every offset of the bank lies inside it, so it can be read in place; the
// lines lie past the variables, which registering and playing overwrite.
bool validBank(const std::uint8_t* b, std::size_t size) {
    if (size < 24)
        return false;
    const std::size_t n = LE_load16(b + 16);
    const std::size_t fixed = align4(24 + 2 * n) + b[18];
    if (fixed > size)
        return false;
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t at = 4 * std::size_t(LE_load16(b + 24 + 2 * i));
        // The 12 fixed bytes must be known to fit before the variant count at offset 6 is read, so
        // the order of these tests matters.
        if (at < fixed || at + 12 > size || at + 12 + 2 * std::size_t(b[at + 6]) > size)
            return false;
        const LineView l = lineView(b + at, size - at);
        if (l.end > size - at || size - at - l.end < 8) // room for a follow-up list's count
            return false;
        for (std::int32_t v = 0; v < l.variants; ++v) {
            const std::size_t vat =
                4 * std::size_t(LE_load16(b + at + 12 + 2 * std::size_t(v))) + at;
            if (vat + 8 > size)
                return false;
            const VariantView vv = variantView(b + vat);
            if (vat + vv.End() > size)
                return false;
            // Offsets after the twelfth are not checked: tryVariant refuses a variant with more
            // fragments before it reads a descriptor.
            for (std::int32_t f = 0; f < std::min(vv.fragments, kVariantFragments); ++f)
                if (vat + 4 * std::size_t(b[vat + 8 + std::size_t(f)]) + kFragmentBytes > size)
                    return false;
        }
    }
    return true;
}

struct TableView {
    std::uint8_t* p;
    std::int32_t key, subkey, attrs, entries, ringLength, unit, endPos, rows;
    TableLayout layout;
    std::uint8_t* rowBits;
    std::uint32_t Mask(std::int32_t attr) const {
        return LE_load32(p + align4(12 + std::size_t(entries) * (2 + std::size_t(attrs))) +
                         4 * std::size_t(attr));
    }
    // Stored high byte first, unlike the LE_ fields. The top bit marks an alias of another entry,
    // which recording resolves.
    std::int32_t Position(std::int32_t i) const {
        const std::uint8_t* e = p + 12 + std::size_t(i) * (2 + std::size_t(attrs));
        return e[0] << 8 | e[1];
    }
    std::int32_t Attr(std::int32_t i, std::int32_t a) const {
        return p[12 + std::size_t(i) * (2 + std::size_t(attrs)) + 2 + std::size_t(a)];
    }
};

// Repeats the offsets of layout and goes on past the partition and ring to the row bits, which
// exist unless rows is 0xFFFF. attrs is capped at 4 here but not in layout; the two agree because
// SPEECH_addtable refuses larger counts.
TableView tableView(std::uint8_t* t) {
    TableView v{t,      LE_load16(t), LE_load16(t + 2), std::min(t[4] & 15, 4), t[5],
                t[6],   t[7],         LE_load16(t + 8), LE_load16(t + 10),      layout(t),
                nullptr};
    std::size_t at =
        align4(12 + std::size_t(v.entries) * (2 + std::size_t(v.attrs))) + 4 * std::size_t(v.attrs);
    if (v.layout.partitioned)
        at += 1 + (std::size_t(v.entries) + 7) / 8;
    if (v.ringLength > 0)
        at += 1 + std::size_t(v.ringLength);
    if (v.rows != 0xFFFF)
        v.rowBits = t + at;
    return v;
}

std::size_t tableBytes(std::uint8_t* t) {
    const TableView v = tableView(t);
    std::size_t at = std::size_t(v.rowBits ? v.rowBits - t : 0);
    if (!v.rowBits) {
        at = align4(12 + std::size_t(v.entries) * (2 + std::size_t(v.attrs))) +
             4 * std::size_t(v.attrs);
        if (v.layout.partitioned)
            at += 1 + (std::size_t(v.entries) + 7) / 8;
        if (v.ringLength > 0)
            at += 1 + std::size_t(v.ringLength);
        return at;
    }
    // One bit per entry and row, rounded up to bytes: 3 rows of 10 entries need 30 bits, so 4
    // bytes.
    return at + (std::size_t(v.rows) * std::size_t(v.entries) + 7) / 8;
}

bool validSlot(std::int32_t i) {
    return i >= 0 && i < kSlots;
}

// With no host clock the time stays 0, so lines do not age and sequence alone orders the requests.
std::uint32_t timeNow() {
    return gS.host.time ? gS.host.time() : 0;
}

bool findLine(std::int32_t id, const std::uint8_t** line, std::uint8_t** bank,
              std::int32_t* channel) {
    const std::uint32_t u = std::uint32_t(id);
    for (const BankEntry& e : gS.banks) {
        if (!e.bank || e.bank[9] != (u >> 24) || e.bank[8] != ((u >> 16) & 0xFF))
            continue;
        const std::int32_t n = LE_load16(e.bank + 16);
        for (std::int32_t i = 0; i < n; ++i) {
            const std::uint8_t* l = e.bank + 4 * std::size_t(LE_load16(e.bank + 24 + 2 * i));
            if (LE_load16(l) == (u & 0xFFFF)) {
                *line = l;
                *bank = e.bank;
                *channel = e.channel;
                return true;
            }
        }
        // SPEECH_registerbank refuses a second bank with the same pair of bytes, so there is no
        // other bank to search.
        return false;
    }
    return false;
}

// Releases a whole chain and takes it off the channel's count once. Called on a continuation slot
// it does nothing, so callers pass the chain's first slot.
void removeChain(std::int32_t i) {
    if (!validSlot(i) || gS.slots[i].continuation)
        return;
    Slot& s = gS.slots[i];
    ChannelState& c = gS.channels[std::clamp(s.channel, 0, SPEECH_CHANNELS - 1)];
    s.used = false;
    if (c.head == i)
        c.head = -1;
    if (c.tail == i)
        c.tail = -1;
    // Released slots keep their old next link, so the walk also checks used and continuation to
    // stop at a slot that no longer belongs to a chain.
    for (std::int32_t j = s.next; validSlot(j) && gS.slots[j].used && gS.slots[j].continuation;
         j = gS.slots[j].next) {
        gS.slots[j].used = false;
        if (c.tail == j)
            c.tail = -1;
    }
    c.queued = std::max(c.queued - 1, 0);
}

// An age limit of 0 never expires, and an age equal to the limit still counts as in time. The
// unsigned difference survives a clock wrap: from 0xFFFFFFF0 to 0x10 is 32.
bool expired(const Slot& s, std::uint32_t now) {
    const std::int32_t age = LE_load16(s.line + 2);
    return age != 0 && now - s.time > std::uint32_t(age);
}

// Tries a free slot, then the first expired chain of whichever channel, then the first chain on
// this channel whose priority is not above the new one. Eviction drops the whole chain and goes by
// slot order, not by lowest priority. Returns -1 if none qualifies.
std::int32_t allocSlot(std::int32_t priority, std::int32_t channel, bool continuation) {
    for (std::int32_t i = 0; i < kSlots; ++i)
        if (!gS.slots[i].used)
            return i;
    const std::uint32_t now = timeNow();
    // Keeps a continuation from evicting the very chain it is about to join.
    auto headOf = [&](std::int32_t i) { return continuation && gS.channels[channel].head == i; };
    for (std::int32_t i = 0; i < kSlots; ++i) {
        const Slot& s = gS.slots[i];
        if (!s.continuation && expired(s, now) && !headOf(i)) {
            removeChain(i);
            return i;
        }
    }
    for (std::int32_t i = 0; i < kSlots; ++i) {
        const Slot& s = gS.slots[i];
        if (!s.continuation && s.channel == channel && LE_load16(s.line + 4) <= priority &&
            !headOf(i)) {
            removeChain(i);
            return i;
        }
    }
    return -1;
}

// Queues a request and returns 1, or returns 0 if the line is unknown, loses its chance roll, has
// no chain to continue or gets no slot.
std::int32_t admit(const SpeechRequest& request) {
    const std::uint8_t* line = nullptr;
    std::uint8_t* bank = nullptr;
    std::int32_t channel = 0;
    if (!findLine(request.words[0], &line, &bank, &channel))
        return 0;
    const LineView l = lineView(line);
    ChannelState& c = gS.channels[channel];
    const bool continuation = (l.flags & 32) != 0;
    std::int32_t priority = l.priority;
    if (continuation) {
        if (!validSlot(c.head) || !validSlot(c.tail))
            return 0;
        // A continuation competes for a slot with the priority of its chain's first line, and it
        // skips the chance roll that line has already passed.
        priority = LE_load16(gS.slots[c.head].line + 4);
    } else if (SPEECH_pick(100, -1) > l.chance) {
        return 0;
    }
    const std::int32_t i = allocSlot(priority, channel, continuation);
    if (i < 0) {
        // Without room for its continuation, the chain already queued is dropped too rather than
        // left incomplete.
        if (continuation)
            removeChain(c.head);
        return 0;
    }
    const std::uint32_t now = timeNow();
    // Requests sharing one clock value are numbered upward so that chooseAmong and playNext can
    // still tell which is newer.
    gS.sequence = now == gS.lastRequestTime ? std::uint16_t(gS.sequence + 1) : 0;
    gS.lastRequestTime = now;
    Slot& s = gS.slots[i];
    s = Slot{now, gS.sequence, true, channel, continuation, -1, line, bank, request};
    if (continuation && validSlot(c.tail))
        gS.slots[c.tail].next = i;
    else
        ++c.queued;
    c.tail = i;
    // The newest chain becomes the one that later continuations extend and SPEECH_playcurrent
    // plays.
    if (!continuation)
        c.head = i;
    return 1;
}

// Looks up the line last played on the channel and searches its follow-up list, which holds 16-bit
// line keys without bank numbers.
bool inFollowUps(const ChannelState& c, std::int32_t key) {
    if ((c.lastId & 0xFFFF) == 0xFFFF)
        return false;
    const std::uint8_t* line = nullptr;
    std::uint8_t* bank = nullptr;
    std::int32_t channel = 0;
    if (!findLine(c.lastId, &line, &bank, &channel))
        return false;
    const LineView l = lineView(line);
    for (std::int32_t i = 0; i < l.followCount; ++i)
        if (LE_load16(l.follow + 2 * i) == key)
            return true;
    return false;
}

bool hasFollowUps(const ChannelState& c) {
    const std::uint8_t* line = nullptr;
    std::uint8_t* bank = nullptr;
    std::int32_t channel = 0;
    return (c.lastId & 0xFFFF) != 0xFFFF && findLine(c.lastId, &line, &bank, &channel) &&
           lineView(line).followCount > 0;
}

// Returns the first slot of the best chain on the channel, or -1. Expired chains met on the way
// are removed, so the call can shrink the queue even when it finds nothing.
std::int32_t chooseAmong(std::int32_t channel, bool followOnly) {
    const std::uint32_t now = timeNow();
    ChannelState& c = gS.channels[channel];
    std::int32_t best = -1;
    for (std::int32_t i = 0; i < kSlots; ++i) {
        Slot& s = gS.slots[i];
        if (!s.used || s.continuation || s.channel != channel)
            continue;
        const LineView l = lineView(s.line);
        if (followOnly && !inFollowUps(c, l.key))
            continue;
        if (expired(s, now)) {
            removeChain(i);
            continue;
        }
        // At pace 1, lines with flag 1 and a priority below the bank's threshold at offset 22 are
        // passed over but stay queued.
        if (c.pace == 1 && (l.flags & 1) && l.priority < LE_load16(s.bank + 22))
            continue;
        if (best < 0) {
            best = i;
            continue;
        }
        const Slot& b = gS.slots[best];
        const std::int32_t bp = LE_load16(b.line + 4);
        const std::uint32_t age = now - s.time, bage = now - b.time;
        // Higher priority wins, then the newer request, then the higher sequence: at equal
        // priority, an age of 20 beats 50.
        if (l.priority > bp ||
            (l.priority == bp && (age < bage || (age == bage && s.sequence > b.sequence))))
            best = i;
    }
    return best;
}

// Queued lines on the last line's follow-up list go first, whatever the priority of the others;
// without such a line the whole queue competes.
std::int32_t chooseNext(std::int32_t channel) {
    if (hasFollowUps(gS.channels[channel]))
        if (const std::int32_t i = chooseAmong(channel, true); i >= 0)
            return i;
    return chooseAmong(channel, false);
}

bool assemble(const Slot& slot);

// Assembles the next chain into gS.line without playing it, and returns 1 if all of its slots
// could be assembled. The chosen chain leaves the queue in either case.
std::int32_t playNext(std::int32_t channel) {
    ChannelState& c = gS.channels[channel];
    if (c.queued <= 0)
        return 0;
    std::int32_t head = -1;
    for (;;) {
        head = chooseNext(channel);
        if (head < 0)
            return 0;
        // Only an answer of 1 from the filter lets the line through. Otherwise its chain is
        // dropped and the choice repeats, so the loop ends when the queue runs dry.
        if (!gS.filter || gS.filter(gS.slots[head].request.words) == 1)
            break;
        removeChain(head);
    }
    const Slot& h = gS.slots[head];
    for (std::int32_t i = 0; i < kSlots; ++i) {
        const Slot& s = gS.slots[i];
        if (i == head || !s.used || s.continuation || s.channel != channel)
            continue;
        // Choosing a line makes older waiting chains on the channel stale; only those whose first
        // line has flag 4 stay queued.
        const bool older = s.time < h.time || (s.time == h.time && s.sequence < h.sequence);
        if (older && !(s.line[10] & 4))
            removeChain(i);
    }
    gS.line = Assembled{};
    bool ok = assemble(h);
    for (std::int32_t j = h.next;
         ok && validSlot(j) && gS.slots[j].used && gS.slots[j].continuation; j = gS.slots[j].next)
        ok = assemble(gS.slots[j]);
    removeChain(head);
    return ok ? 1 : 0;
}

// The scratch of one variant being tried.
struct Scratch {
    // A fragment's candidates are the run of count entries from start in the shared candidates
    // array, and choice is an offset into that run.
    struct Frag {
        std::int32_t table = -1, row = -1, start = 0, count = 0, choice = 0;
        bool resolved = false;
    } frag[kVariantFragments];
    std::int32_t candidates[kCandidates];
    std::int32_t used = 0;
};
constexpr std::int32_t kMaxCombinations = 1 << 16; // a bound on the exhaustive search

std::int32_t wordOf(const SpeechRequest& r, std::int32_t arg) {
    return arg >= 0 && arg <= SPEECH_ARGS ? r.words[arg] : 0;
}

// Takes the first table whose key matches. Kind 0 needs nothing more, kind 1 also wants the
// table's subkey to equal the argument's low 16 bits, and kind 2 uses the argument as a row,
// failing if the table has no such row.
bool findTable(const std::uint8_t* desc, const SpeechRequest& r, std::int32_t* index,
               std::int32_t* row) {
    const std::int32_t key = LE_load16(desc), arg = desc[2], kind = desc[3];
    if (kind != 0 && arg > SPEECH_ARGS)
        return false;
    for (std::int32_t i = 0; i < gS.tableCount; ++i) {
        std::uint8_t* t = gS.tables[i];
        if (!t || LE_load16(t) != key)
            continue;
        if (kind == 1 && LE_load16(t + 2) != (std::uint32_t(r.words[arg]) & 0xFFFF))
            continue;
        *index = i;
        *row = -1;
        if (kind == 2) {
            const std::int32_t rows = LE_load16(t + 10);
            if (rows == 0xFFFF || r.words[arg] < 0 || r.words[arg] >= rows)
                return false;
            *row = r.words[arg];
        }
        return true;
    }
    return false;
}

// A binding number beyond the variant's count reads as 0, and setBinding ignores it, so a bad
// number cannot reach other bank data.
std::uint32_t bindingWord(const VariantView& v, std::int32_t b) {
    return b < v.bindings ? LE_load32(v.Binding(b)) : 0;
}
void setBinding(const VariantView& v, std::int32_t b, std::uint32_t value) {
    if (b < v.bindings)
        LE_store32(v.Binding(b), value);
}
std::uint8_t* bankVariables(std::uint8_t* bank) {
    return bank + align4(24 + 2 * std::size_t(LE_load16(bank + 16)));
}

// Tests an entry's attributes against the descriptor's masks and sources. An attribute below 32
// acts as a bit number, so an argument of 0x0A admits attributes 1 and 3.
bool entryFits(const TableView& t, const std::uint8_t* desc, std::int32_t e, const SpeechRequest& r,
               const VariantView& v, std::uint8_t* bank) {
    const std::int32_t nc = std::min<std::int32_t>(desc[4], t.attrs);
    for (std::int32_t c = 0; c < nc; ++c) {
        const std::int32_t x = t.Attr(e, c);
        // Values of 32 and up fit anything and skip the tests.
        if (x >= 32)
            continue;
        const std::uint32_t bit = 1u << x;
        if (!(LE_load32(desc + 20 + 4 * c) & bit))
            return false;
        // Sources from 1 to SPEECH_ARGS name a request argument. 255 requires a match with a
        // binding word if b has 0x80, or else with a bank variable, which outlives the line.
        const std::int32_t src = desc[8 + c], b = desc[16 + c];
        if (src >= 1 && src <= SPEECH_ARGS && !(std::uint32_t(r.words[src]) & bit))
            return false;
        if (src == 255 && (b & 0x80) && !(bindingWord(v, b & 0x7F) & bit))
            return false;
        if (src == 255 && !(b & 0x80) && (b >= bank[18] || bankVariables(bank)[b] != x))
            return false;
    }
    return true;
}

// Both filters must pass where present. Row bits run row by row: entry 3 of row 2 with 10 entries
// is bit 23, which is bit 7 of byte 2.
bool available(const TableView& t, std::int32_t e, std::int32_t row) {
    if (t.rowBits && row >= 0) {
        const std::size_t bit = std::size_t(e) + std::size_t(row) * std::size_t(t.entries);
        if (!(t.rowBits[bit / 8] & (1u << (bit % 8))))
            return false;
    }
    if (t.layout.partitioned && !(t.layout.partition[1 + e / 8] & (1u << (e % 8))))
        return false;
    return true;
}

// Collects the entries that could serve one fragment. It fails if no table matches, an argument
// shares no bit with the table's mask for that attribute, or no entry is left.
bool resolveFragment(Scratch* s, std::int32_t f, const std::uint8_t* desc, const SpeechRequest& r,
                     const VariantView& v, std::uint8_t* bank) {
    Scratch::Frag& fr = s->frag[f];
    if (!findTable(desc, r, &fr.table, &fr.row))
        return false;
    const TableView t = tableView(gS.tables[fr.table]);
    const std::int32_t nc = std::min<std::int32_t>(desc[4], t.attrs);
    for (std::int32_t c = 0; c < nc; ++c) {
        const std::int32_t src = desc[8 + c];
        if (src >= 1 && src <= SPEECH_ARGS && !(std::uint32_t(r.words[src]) & t.Mask(c)))
            return false;
    }
    fr.start = s->used;
    std::int32_t oldest = -1, oldestAge = -1;
    for (std::int32_t e = 0; e < t.entries; ++e) {
        if (!entryFits(t, desc, e, r, v, bank) || !available(t, e, fr.row))
            continue;
        // Its place in the recent ring: 0 the oldest use.
        std::int32_t recent = -1;
        // The write position points at the oldest use once the ring is full, so scanning starts
        // there: with length 3 and position 1 the places are read as 1, 2, 0.
        for (std::int32_t k = 0; k < t.ringLength; ++k) {
            const std::int32_t at = (t.layout.recent[0] + k) % t.ringLength;
            if (t.layout.recent[1 + at] == e) {
                recent = k;
                break;
            }
        }
        if (recent >= 0) {
            if (oldest < 0 || recent < oldestAge)
                oldest = e, oldestAge = recent;
            continue;
        }
        if (s->used < kCandidates)
            s->candidates[s->used++] = e;
    }
    // Recently used entries are held back; only if nothing else fits is the one used longest ago
    // taken.
    if (s->used == fr.start && oldest >= 0 && s->used < kCandidates)
        s->candidates[s->used++] = oldest;
    fr.count = s->used - fr.start;
    if (fr.count == 0)
        return false;
    // A source of 254 supplies a binding. Here the bits of all candidates are merged, so dependent
    // fragments see the possible values; consistent later narrows them to the entries really
    // chosen.
    for (std::int32_t i = fr.start; i < s->used; ++i)
        for (std::int32_t c = 0; c < nc; ++c)
            if (desc[8 + c] == 254 && (desc[16 + c] & 0x80) && t.Attr(s->candidates[i], c) < 32)
                setBinding(v, desc[16 + c] & 0x7F,
                           bindingWord(v, desc[16 + c] & 0x7F) | 1u << t.Attr(s->candidates[i], c));
    fr.resolved = true;
    return true;
}

// The bytes of an entry's recording: start and length.
void recording(const TableView& t, std::int32_t e, std::int32_t row, std::int32_t* start,
               std::int32_t* length) {
    // Positions count units of (t.unit + 1) * 256 bytes, and each row is endPos units long. With
    // t.unit 0, positions 0 and 4 and endPos 10, entry 1 starts at 1024 and is 1536 long; row 2
    // moves its start on by 5120.
    std::int32_t pos = t.Position(e);
    std::int32_t src = e;
    if (pos & 0x8000) {
        src = std::min<std::int32_t>(pos & 0xFF, t.entries - 1);
        pos = t.Position(src) & 0x7FFF;
    }
    const std::int32_t unit = (t.unit + 1) * 256;
    std::int32_t end = t.endPos;
    // Aliases have no data of their own, so the end is the position of the next entry that is not
    // an alias, or endPos after the last.
    for (std::int32_t j = src + 1; j < t.entries; ++j)
        if (!(t.Position(j) & 0x8000)) {
            end = t.Position(j);
            break;
        }
    // A damaged table can name bytes past what an offset holds: those
    // saturate, and the play of a stream that short fails.
    const std::int64_t base = row > 0 ? std::int64_t(row) * unit * t.endPos : 0;
    const auto clamp = [](std::int64_t v) {
        return std::int32_t(std::min<std::int64_t>(v, INT32_MAX));
    };
    *start = clamp(base + std::int64_t(pos) * unit);
    *length = clamp(std::int64_t(std::max(end - pos, 0)) * unit);
}

// Whether the chosen entries agree with the variant's binding words.
bool consistent(const Scratch& s, const VariantView& v) {
    // The words still hold the merged bits from resolveFragment, so they are cleared and rebuilt
    // from the chosen entries alone.
    for (std::int32_t b = 0; b < v.bindings; ++b)
        setBinding(v, b, 0);
    bool pending[kVariantFragments] = {};
    std::fill(pending, pending + v.fragments, true);
    // A fragment that needs a binding not yet supplied waits for a later pass. Fragments waiting
    // on each other never settle, and the combination is refused when the passes run out.
    for (std::int32_t pass = 0; pass <= v.fragments; ++pass) {
        bool deferred = false;
        for (std::int32_t f = 0; f < v.fragments; ++f) {
            if (!pending[f])
                continue;
            const std::uint8_t* desc = v.Fragment(f);
            const TableView t = tableView(gS.tables[s.frag[f].table]);
            const std::int32_t e = s.candidates[s.frag[f].start + s.frag[f].choice];
            const std::int32_t nc = std::min<std::int32_t>(desc[4], t.attrs);
            bool wait = false;
            for (std::int32_t c = 0; c < nc && !wait; ++c)
                if (desc[8 + c] == 255 && (desc[16 + c] & 0x80) &&
                    bindingWord(v, desc[16 + c] & 0x7F) == 0)
                    wait = true;
            if (wait) {
                deferred = true;
                continue;
            }
            for (std::int32_t c = 0; c < nc; ++c) {
                const std::int32_t x = t.Attr(e, c), b = desc[16 + c];
                if (x >= 32 || !(b & 0x80))
                    continue;
                if (desc[8 + c] == 254)
                    setBinding(v, b & 0x7F, 1u << x);
                else if (desc[8 + c] == 255 && !(bindingWord(v, b & 0x7F) & (1u << x)))
                    return false;
            }
            pending[f] = false;
        }
        if (!deferred)
            return true;
    }
    return false;
}

// Chooses one candidate per fragment. If the line must fit a time limit or has bindings, whole
// combinations are tried until one passes; otherwise each fragment is picked by itself.
bool chooseEntries(Scratch* s, const VariantView& v, std::int32_t pace, std::int32_t limit) {
    const std::int32_t nf = v.fragments;
    if (pace == 1 || v.bindings > 0) {
        for (std::int32_t f = 0; f < nf; ++f) {
            std::int32_t* c = s->candidates + s->frag[f].start;
            // Shuffling each run first lets the fixed search order below still give random
            // results.
            for (std::int32_t j = s->frag[f].count; j >= 2; --j)
                std::swap(c[j - 1], c[SPEECH_pick(j, -1)]);
            s->frag[f].choice = 0;
        }
        for (std::int32_t tries = 0; tries < kMaxCombinations; ++tries) {
            bool ok = true;
            if (pace == 1 && limit > 0 && gS.bytesPer100ms > 0) {
                std::int64_t bytes = 0;
                for (std::int32_t f = 0; f < nf; ++f) {
                    std::int32_t start = 0, length = 0;
                    recording(tableView(gS.tables[s->frag[f].table]),
                              s->candidates[s->frag[f].start + s->frag[f].choice], s->frag[f].row,
                              &start, &length);
                    bytes += length;
                }
                // Converts bytes to milliseconds: 8000 bytes at 2000 per 100 ms are 400. A limit
                // or data rate of 0 skips the test.
                ok = bytes * 100 / gS.bytesPer100ms <= limit;
            }
            if (ok && v.bindings > 0)
                ok = consistent(*s, v);
            if (ok)
                return true;
            // The odometer: the last fragment advances fastest.
            std::int32_t f = nf - 1;
            for (; f >= 0; --f) {
                // With counts 2 and 3 the choices run (0,0), (0,1), (0,2), (1,0) and so on; when
                // the first fragment wraps too, every combination has been tried.
                if (++s->frag[f].choice < s->frag[f].count)
                    break;
                s->frag[f].choice = 0;
            }
            if (f < 0)
                return false;
        }
        return false;
    }
    // The table index is the history key, so fragments drawing on the same table avoid each
    // other's recent picks.
    for (std::int32_t f = 0; f < nf; ++f)
        s->frag[f].choice = SPEECH_pick(s->frag[f].count, s->frag[f].table);
    return true;
}

// Saves attributes whose source is 254 without the 0x80 bit in the bank's variables, where later
// lines can match them through source 255.
void storeVariables(const Scratch& s, const VariantView& v, std::uint8_t* bank) {
    for (std::int32_t f = 0; f < v.fragments; ++f) {
        const std::uint8_t* desc = v.Fragment(f);
        const TableView t = tableView(gS.tables[s.frag[f].table]);
        const std::int32_t e = s.candidates[s.frag[f].start + s.frag[f].choice];
        for (std::int32_t c = 0; c < std::min<std::int32_t>(desc[4], t.attrs); ++c)
            if (desc[8 + c] == 254 && !(desc[16 + c] & 0x80) && desc[16 + c] < bank[18])
                bankVariables(bank)[desc[16 + c]] = std::uint8_t(t.Attr(e, c));
    }
}

// Adds the variant to gS.line as one item. It refuses a different channel, a ninth item or more
// than 48 fragments in total, and changes nothing when it refuses.
bool append(const Slot& slot, const VariantView& v, std::int32_t index, const Scratch& s) {
    Assembled& a = gS.line;
    if ((a.channel >= 0 && a.channel != slot.channel) || a.items >= kItems ||
        a.fragments + v.fragments > kLineFragments)
        return false;
    a.channel = slot.channel;
    Item& it = a.item[a.items++];
    it = Item{slot.line, slot.bank, v.p, index, slot.request, a.fragments, v.fragments};
    for (std::int32_t f = 0; f < v.fragments; ++f) {
        const Scratch::Frag& fr = s.frag[f];
        a.fragment[a.fragments++] =
            Fragment{fr.table, fr.row, s.candidates[fr.start + fr.choice], v.Fragment(f)};
    }
    return true;
}

// Runs the cheap tests first, then resolves the fragments and chooses entries. On success the
// variant has been appended to gS.line.
bool tryVariant(const Slot& slot, const LineView& l, std::int32_t index, std::int32_t pace,
                std::int32_t limit, std::uint32_t trueSet, std::uint32_t dontCare,
                std::uint32_t presence) {
    const VariantView v = variantView(l.Variant(index));
    const SpeechRequest& r = slot.request;
    if (SPEECH_pick(100, -1) >= v.chance)
        return false;
    for (std::int32_t k = 0; k < std::min(l.condCount, v.masks); ++k) {
        const std::uint32_t mask = v.Mask(k);
        // A nonzero mask must share a bit with its condition's argument; a mask of 0 accepts all.
        if (mask && !(mask & std::uint32_t(wordOf(r, l.conds[3 * k + 1]))))
            return false;
    }
    if (l.signatures && LE_load16(l.signatures + 2 * index) != presence)
        return false;
    if (v.fragments > kVariantFragments)
        return false;
    // Rule 0 allows any pace, 1 only pace 2, 2 any pace except 2, and 3 none.
    if (v.paceRule == 3 || (v.paceRule == 1 && pace != 2) || (v.paceRule == 2 && pace == 2))
        return false;
    // Tags in the mask must have exactly the wanted truth values. Mask 0xC0 with values 0x80 wants
    // the first tag true and the second false; unanswered tags drop out of the mask.
    const std::uint32_t m = std::uint32_t(v.tagMask) & ~dontCare;
    if ((std::uint32_t(v.tagValues) ^ trueSet) & m)
        return false;
    for (std::int32_t b = 0; b < v.bindings; ++b)
        setBinding(v, b, 0);
    Scratch s;
    bool done = v.fragments == 0;
    // A fragment that reads a binding has to wait until another has supplied it, so passes repeat.
    // If fragments wait on each other, the passes run out and the variant fails.
    for (std::int32_t pass = 0; pass < 199 && !done; ++pass) {
        done = true;
        for (std::int32_t f = 0; f < v.fragments; ++f) {
            if (s.frag[f].resolved)
                continue;
            const std::uint8_t* desc = v.Fragment(f);
            if (desc[4] > 4)
                return false;
            bool ready = true;
            for (std::int32_t c = 0; c < desc[4]; ++c)
                if (desc[8 + c] == 255 && (desc[16 + c] & 0x80) &&
                    bindingWord(v, desc[16 + c] & 0x7F) == 0)
                    ready = false;
            if (!ready) {
                done = false;
                continue;
            }
            if (!resolveFragment(&s, f, desc, r, v, slot.bank))
                return false;
        }
    }
    if (!done)
        return false;
    const bool chosen = chooseEntries(&s, v, pace, limit);
    storeVariables(s, v, slot.bank);
    return chosen && append(slot, v, index, s);
}

// Adds one slot's line to gS.line using the first variant that passes, and returns false if none
// does.
bool assemble(const Slot& slot) {
    const LineView l = lineView(slot.line);
    const ChannelState& c = gS.channels[slot.channel];
    // With a repeat limit of 2, a third play in a row is refused until another line has played on
    // the channel.
    if (l.key == (c.lastId & 0xFFFF) && l.repeat > 0 && c.repeats >= l.repeat)
        return false;
    // Pace 1 affects only lines with flag 1; others are assembled as at pace 0, without a time
    // limit.
    std::int32_t pace = c.pace;
    if (pace == 1 && !(l.flags & 1))
        pace = 0;
    const std::int32_t limit = pace == 1 ? LE_load16(slot.bank + 20) : 0;
    std::uint32_t trueSet = 0, dontCare = 0;
    const std::int32_t tagged = std::min(l.tagCount, 8);
    for (std::int32_t k = 1; k <= SPEECH_ARGS + 1; ++k) {
        const std::int32_t arg = k % (SPEECH_ARGS + 1); // 1..19, then 0
        for (std::int32_t t = 0; t < tagged; ++t) {
            if (l.tags[3 * t + 1] != arg)
                continue;
            // A positive answer means true, 0 false and a negative one undecided; without a
            // callback all tags are undecided. Tag 0 is bit 0x80, so tags 0 and 2 being true gives
            // 0xA0.
            const std::int32_t answer =
                gS.evaluate ? gS.evaluate(slot.request.words, l.tags[3 * t],
                                          arg ? slot.request.words[arg] : 0, slot.bank[9])
                            : -1;
            if (answer > 0)
                trueSet |= 0x80u >> t;
            else if (answer < 0)
                dontCare |= 0x80u >> t;
        }
    }
    if (l.variants == 0)
        return false;
    std::int32_t order[256];
    std::int32_t count = 0, remaining = 0;
    std::int32_t weight[256];
    for (std::int32_t i = 0; i < l.variants; ++i)
        remaining += weight[i] = variantView(l.Variant(i)).weight;
    // Draws variants without replacement, in proportion to weight: with weights 3 and 1 the first
    // variant leads in three of four cases. d is below remaining, so each round removes one and
    // the loop ends.
    while (remaining > 0) {
        std::int32_t d = SPEECH_pick(remaining, -1);
        for (std::int32_t i = 0; i < l.variants; ++i) {
            if (weight[i] == 0)
                continue;
            d -= weight[i];
            if (d < 0) {
                order[count++] = i;
                remaining -= weight[i];
                weight[i] = 0;
                break;
            }
        }
    }
    // Variants of weight 0 serve as a last resort, tried in stored order after the weighted ones.
    for (std::int32_t i = 0; i < l.variants; ++i)
        if (variantView(l.Variant(i)).weight == 0)
            order[count++] = i;
    std::uint32_t presence = 0;
    for (std::int32_t i = 0; i < 16 && l.signatures; ++i) {
        // Two bits per argument, starting with words[1]: 1 asks for a nonzero value and 2 for one
        // other than -1, while 0 and 3 leave the bit clear. tryVariant wants the result to equal
        // the variant's signature.
        const std::uint32_t test = (l.presence >> (2 * i)) & 3;
        const std::int32_t arg = slot.request.words[i + 1];
        if ((test == 1 && arg != 0) || (test == 2 && arg != -1))
            presence |= 1u << i;
    }
    for (std::int32_t i = 0; i < count; ++i)
        if (tryVariant(slot, l, order[i], pace, limit, trueSet, dontCare, presence))
            return true;
    return false;
}

// True if a fragment of the item used the argument to find its table or to match an attribute.
bool usesArgument(const Item& it, std::int32_t arg) {
    for (std::int32_t f = 0; f < it.count; ++f) {
        const std::uint8_t* d = gS.line.fragment[it.first + f].desc;
        if (d[3] != 0 && d[2] == arg)
            return true;
        for (std::int32_t c = 0; c < std::min<std::int32_t>(d[4], 4); ++c)
            if (d[8 + c] == arg)
                return true;
    }
    return false;
}

// Plays gS.line fragment by fragment, first reporting each item's tags, and returns the number of
// fragments. Without a play callback the availability bits and rings stay untouched, but the
// fragments still count.
std::int32_t playLine() {
    Assembled& a = gS.line;
    const std::int32_t channel = a.channel;
    std::int32_t total = 0;
    for (std::int32_t i = 0; i < a.items; ++i) {
        const Item& it = a.item[i];
        const LineView l = lineView(it.line);
        const std::int32_t bankNumber = it.bank[9];
        if (gS.report) {
            for (std::int32_t t = 0; t < l.tagCount; ++t) {
                // Tags of kind 0 or 3 are reported with the argument's value, and only if a
                // fragment really depended on that argument.
                const std::int32_t kind = l.tags[3 * t + 2], arg = l.tags[3 * t + 1];
                if ((kind == 0 || kind == 3) && usesArgument(it, arg))
                    gS.report(it.request.words, l.tags[3 * t], wordOf(it.request, arg), bankNumber);
            }
            for (std::int32_t f = 0; f < it.count; ++f) {
                const Fragment& fr = a.fragment[it.first + f];
                const TableView t = tableView(gS.tables[fr.table]);
                for (std::int32_t c = 0; c < std::min<std::int32_t>(fr.desc[4], t.attrs); ++c) {
                    // Bytes 12 to 15 of the descriptor tie attributes to tags. The chosen entry's
                    // value goes out as one bit, so attribute 3 is reported as 8.
                    const std::int32_t tag = fr.desc[12 + c];
                    if (tag < 8 && tag < l.tagCount)
                        gS.report(it.request.words, l.tags[3 * tag],
                                  1 << (t.Attr(fr.entry, c) & 31), bankNumber);
                }
            }
        }
        for (std::int32_t f = 0; f < it.count && gS.play; ++f) {
            const Fragment& fr = a.fragment[it.first + f];
            std::uint8_t* table = gS.tables[fr.table];
            const TableView t = tableView(table);
            // Once played, an entry of a partitioned table is not offered again until its bit is
            // set anew by SPEECH_setgameseed or SPEECH_blockgameslice.
            if (t.layout.partitioned)
                t.layout.partition[1 + fr.entry / 8] &= std::uint8_t(~(1u << (fr.entry % 8)));
            SpeechPlayRecord r{fr.table, 0, 0, it.request.words[0], channel, t.subkey, bankNumber};
            recording(t, fr.entry, fr.row, &r.start, &r.length);
            gS.play(&r);
            if (t.ringLength > 0) {
                std::uint8_t& pos = t.layout.recent[0];
                // The newest entry replaces the oldest, and the position then wraps: with length 3
                // it runs 0, 1, 2, 0.
                if (pos < t.ringLength)
                    t.layout.recent[1 + pos] = std::uint8_t(fr.entry);
                pos = std::uint8_t((pos + 1) % t.ringLength);
            }
        }
        total += it.count;
        // Only the first item counts for repeats and follow-ups; continuations played with it
        // leave lastId alone.
        if (i == 0) {
            ChannelState& c = gS.channels[channel];
            if ((it.request.words[0] & 0xFFFF) == (c.lastId & 0xFFFF)) {
                ++c.repeats;
            } else {
                c.lastId = it.request.words[0];
                c.repeats = 1;
            }
        }
    }
    // Emptied so that the next SPEECH_service chooses from the queue instead of playing this line
    // again.
    a = Assembled{};
    return total;
}

} // namespace

// Replaces the whole scheduler state, so the host hooks, callbacks, table array and banks have to
// be set after this call, not before.
std::int32_t SPEECH_init(SpeechPlayFn play, std::uint32_t gameSeed, std::int32_t bytesPer100ms) {
    gS = Scheduler{};
    gS.play = play;
    gS.gameSeed = gameSeed;
    gS.bytesPer100ms = bytesPer100ms;
    g_SpeechRequest = SPEECH_requestv;
    SPEECH_resetpicks(gameSeed);
    gS.started = true;
    return 1;
}

void SPEECH_shutdown() {
    if (!gS.started)
        return;
    gS.started = false;
    gS.play = nullptr;
    gS.evaluate = nullptr;
    gS.report = nullptr;
    gS.tables = nullptr;
    gS.tableCount = 0;
    std::fill(std::begin(gS.banks), std::end(gS.banks), BankEntry{});
}

bool SPEECH_started() {
    return gS.started;
}

SpeechHost* SPEECH_gethost() {
    return &gS.host;
}

void SPEECH_settagcallbacks(SpeechTagEvalFn evaluate, SpeechTagReportFn report) {
    if (!gS.started)
        return;
    gS.evaluate = evaluate;
    gS.report = report;
}

void SPEECH_setrequestfilter(SpeechFilterFn filter) {
    if (gS.started)
        gS.filter = filter;
}

SpeechPlayFn SPEECH_playcallback() {
    return gS.play;
}
SpeechTagEvalFn SPEECH_tagevaluate() {
    return gS.evaluate;
}
SpeechTagReportFn SPEECH_tagreport() {
    return gS.report;
}
SpeechFilterFn SPEECH_requestfilter() {
    return gS.filter;
}

std::int32_t SPEECH_tablearraybytes(std::int32_t count) {
    return count * 4;
}

// The caller's array is kept by pointer and cleared, so it must outlive its use here. Its indices
// are the table numbers given to the play callback; a null array detaches the tables.
void SPEECH_settablearray(std::int32_t length, std::uint8_t** array) {
    gS.tables = array;
    gS.tableCount = array ? std::max(length, 0) : 0;
    if (array)
        std::fill(array, array + gS.tableCount, nullptr);
}

std::int32_t SPEECH_addtable(std::uint8_t* table, std::size_t size) {
    // The checks run in this order because the attribute count must be valid before the size is
    // computed, and the size must fit before the ring is read.
    if (!gS.tables || !table || size < 12 || (table[4] & 0x0F) > 4 || tableBytes(table) > size ||
        !freshRing(layout(table)))
        return -1;
    for (std::int32_t i = 0; i < gS.tableCount; ++i) {
        if (gS.tables[i])
            continue;
        gS.tables[i] = table;
        // Opens the current game seed's share of a partitioned table, so the seed should be set
        // before or be changed through SPEECH_setgameseed.
        if (table[4] & 0x80)
            SPEECH_blockgameslice(table);
        return i;
    }
    return -1;
}

std::uint8_t* SPEECH_gettable(std::int32_t index) {
    if (!gS.started || !gS.tables || index < 0 || index >= gS.tableCount)
        return nullptr;
    return gS.tables[index];
}

// Keeps a pointer to the bank, which must stay valid and writable. Returns 1 only if it was added,
// and 0 if it is malformed, already known by its two id bytes or finds no free place.
std::int32_t SPEECH_registerbank(std::uint8_t* bank, std::int32_t channel, std::size_t size) {
    if (channel < 0 || channel >= SPEECH_CHANNELS || !bank || size < 24 || bank[0] != 3 ||
        bank[1] != 12 || !validBank(bank, size))
        return 0;
    std::int32_t stored = 0;
    const bool known =
        std::any_of(std::begin(gS.banks), std::end(gS.banks), [&](const BankEntry& e) {
            return e.bank && e.bank[8] == bank[8] && e.bank[9] == bank[9];
        });
    if (!known) {
        for (BankEntry& e : gS.banks) {
            if (e.bank)
                continue;
            e = BankEntry{bank, channel};
            stored = 1;
            break;
        }
    }
    // Runs for a refused duplicate as well, so registering a known bank again still resets the
    // channel's variables.
    resetVariables(channel);
    return stored;
}

void SPEECH_getbankids(const std::uint8_t* bank, std::int32_t* index, std::int32_t* bankNumber) {
    *index = bank ? bank[8] : 0;
    *bankNumber = bank ? bank[9] : 0;
}

// The guard turns away a request made from inside admission, for instance from the host's clock
// hook.
std::int32_t SPEECH_request(const SpeechRequest& request) {
    if (gS.admitting)
        return 0;
    gS.admitting = true;
    const std::int32_t result = admit(request);
    gS.admitting = false;
    return result;
}

// Arguments beyond SPEECH_ARGS are dropped and those not given stay 0; words[0] carries the id, so
// args[0] becomes words[1].
std::int32_t SPEECH_requestv(std::uint32_t id, std::int32_t count, const std::int32_t* args) {
    SpeechRequest r{};
    r.words[0] = std::int32_t(id);
    count = std::clamp(count, 0, SPEECH_ARGS);
    if (args)
        std::copy(args, args + count, r.words + 1);
    return SPEECH_request(r);
}

void SPEECH_setpace(std::int32_t pace, std::int32_t channel) {
    if (channel >= 0 && channel < SPEECH_CHANNELS)
        gS.channels[channel].pace = pace;
}

std::int32_t SPEECH_getpace(std::int32_t channel) {
    return channel >= 0 && channel < SPEECH_CHANNELS ? gS.channels[channel].pace : 0;
}

// Prepares a line that the next SPEECH_service of the same channel plays. gS.line is shared by all
// channels, so preparing one for another channel in between replaces it.
std::int32_t SPEECH_playnext(std::int32_t channel) {
    if (channel < 0 || channel >= SPEECH_CHANNELS)
        return 0;
    return playNext(channel);
}

// Plays a line already prepared for the channel, or else chooses and plays the next. Returns the
// number of fragments, or 0 if nothing played or a service is already running.
std::int32_t SPEECH_service(std::int32_t channel) {
    if (gS.servicing || channel < 0 || channel >= SPEECH_CHANNELS)
        return 0;
    gS.servicing = true;
    std::int32_t played = 0;
    if (gS.line.channel == channel && gS.line.items > 0)
        played = playLine();
    else if (playNext(channel))
        played = playLine();
    gS.servicing = false;
    return played;
}

// Plays the first line of the newest chain at once, past the filter, the age limit and the
// priority order. The whole chain is then removed, its continuations unplayed.
std::int32_t SPEECH_playcurrent(std::int32_t channel) {
    if (gS.servicing || channel < 0 || channel >= SPEECH_CHANNELS)
        return 0;
    ChannelState& c = gS.channels[channel];
    if (!validSlot(c.head) || !validSlot(c.tail))
        return 0;
    gS.servicing = true;
    gS.line = Assembled{};
    const std::int32_t head = c.head;
    const bool ok = assemble(gS.slots[head]);
    removeChain(head);
    std::int32_t played = 0;
    if (ok)
        played = playLine();
    gS.servicing = false;
    return played;
}

// Empties the queues and the prepared line and forgets the last line, so repeat limits and
// follow-ups start afresh. The channels' pace is kept, as are bank variables and the rings.
void SPEECH_flushall() {
    for (Slot& slot : gS.slots)
        slot = Slot{};
    for (ChannelState& c : gS.channels) {
        const std::int32_t pace = c.pace;
        c = ChannelState{};
        c.pace = pace;
    }
    gS.line = Assembled{};
}

// Closes all entries of the partitioned tables and opens the slice for the new seed, so entries
// already played in that slice become available again.
std::int32_t SPEECH_setgameseed(std::uint32_t seed) {
    if (!gS.started)
        return 0;
    gS.gameSeed = seed;
    for (std::int32_t i = 0; i < gS.tableCount; ++i) {
        std::uint8_t* t = gS.tables[i];
        if (!t || !(t[4] & 0x80))
            continue;
        const TableLayout l = layout(t);
        std::memset(l.partition + 1, 0, std::size_t(l.entries + 7) / 8);
        SPEECH_blockgameslice(t);
    }
    return gS.tableCount;
}

// Sets the availability bits of the slice that the game seed selects and leaves the others as they
// are. A partition count of 0 opens nothing.
void SPEECH_blockgameslice(std::uint8_t* table) {
    if (!table || !(table[4] & 0x80))
        return;
    const TableLayout l = layout(table);
    const std::uint32_t parts = l.partition[0];
    if (parts == 0)
        return;
    const std::uint32_t s = gS.gameSeed % parts;
    const std::uint32_t n = std::uint32_t(l.entries);
    // Slices meet without gaps when the division is uneven: 10 entries in 3 parts give 0 to 2, 3
    // to 5 and 6 to 9.
    for (std::uint32_t i = n * s / parts; i < n * (s + 1) / parts; ++i)
        l.partition[1 + i / 8] |= std::uint8_t(1u << (i % 8));
}

// Bytes per second: 22050 Hz at 16 bits gives 44100, mode 1 a tenth of that, 4410, and mode 2 two
// sevenths, 12600.
std::int32_t SPEECH_datarate(std::int32_t rate, std::int32_t bits, std::int32_t mode) {
    if (mode == 1)
        return rate * bits / 80;
    if (mode == 2)
        return (rate * bits / 8 * 2) / 7;
    return rate * bits / 8;
}

void SPEECH_seedrand(std::uint32_t seed) {
    SNDRAND_seed(&gRand, seed);
}

std::uint32_t SPEECH_rand() {
    return SNDRAND_next(&gRand);
}

void SPEECH_resetpicks(std::uint32_t seed) {
    std::fill(std::begin(gS.picks), std::end(gS.picks), Pick{0xFFFF, -1});
    gS.pickPos = 0;
    // The factor repeats a small seed in both halves of the word: 0x1234 becomes 0x12341234.
    SPEECH_seedrand(seed * 65537u);
}

// Returns 0 to n - 1. Key -1 is a plain draw; with another key, values picked recently under it
// are avoided and the result is recorded. The 32 places of history are shared by all keys.
std::int32_t SPEECH_pick(std::int32_t n, std::int32_t key) {
    std::int32_t chosen = draw(n);
    if (key == -1)
        return chosen;
    // Guards against the last n / 2 picks, at most 10: for n = 6 the last three are avoided, and
    // for n = 1 nothing is, so the single value is accepted at once.
    const std::int32_t limit = std::min(n / 2, 10);
    std::int32_t bestAge = -1;
    for (int attempt = 0; attempt < 32; ++attempt) {
        const std::int32_t v = draw(n);
        // Walk back from the newest pick under this key.
        std::int32_t age = -1, seen = 0;
        for (int i = 0; i < 32 && seen < limit; ++i) {
            const Pick& p = gS.picks[(gS.pickPos - i + 32) % 32];
            if (p.key != std::int16_t(key))
                continue;
            if (p.value == std::uint16_t(v)) {
                age = seen;
                break;
            }
            ++seen;
        }
        if (age < 0) {
            chosen = v;
            break;
        }
        // If all 32 attempts hit recent values, the one whose last use lies furthest back is
        // returned.
        if (age > bestAge) {
            bestAge = age;
            chosen = v;
        }
    }
    gS.pickPos = (gS.pickPos + 1) % 32;
    gS.picks[gS.pickPos] = Pick{std::uint16_t(chosen), std::int16_t(key)};
    return chosen;
}
