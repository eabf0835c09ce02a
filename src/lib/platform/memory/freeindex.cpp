/*
 * Finds free blocks by size at the lowest or highest address, using a tree of size bounds over
 * fixed-size grains of the address range. Level 0 holds the size of the free block that starts in
 * each grain, or 0, and a node above holds a bound no smaller than its 32 children. Inserting
 * raises bounds at once; removing or shrinking may leave them too high, and searches then mend the
 * ones that mislead them. reset has to succeed before blocks are inserted. Counts, byte total and
 * the lowest occupied grain are kept alongside, and valid checks them against the tree.
 */
#include "lib/platform/memory/freeindex.h"

#include <algorithm>
#include <cstdlib>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace {

// Children per node, and nodes in the top group. Both are multiples of 16 for the vector compares,
// and 64 is as many as one mask can hold.
constexpr std::size_t kFan = 32;
constexpr std::size_t kTop = 64;

std::size_t whole(std::size_t n, std::size_t unit) {
    return (n + unit - 1) / unit * unit;
}

// Bit i set when v[i] >= want (want >= 1), for 16 entries.
inline unsigned reaching16(const std::int32_t* v, std::int32_t want) {
#if defined(__SSE2__)
    // SSE2 compares only for greater-than, so the test is against want - 1; want >= 1 keeps that
    // from underflowing.
    const __m128i below = _mm_set1_epi32(want - 1);
    const auto* p = reinterpret_cast<const __m128i*>(v);
    const __m128i a = _mm_cmpgt_epi32(_mm_loadu_si128(p), below);
    const __m128i b = _mm_cmpgt_epi32(_mm_loadu_si128(p + 1), below);
    const __m128i c = _mm_cmpgt_epi32(_mm_loadu_si128(p + 2), below);
    const __m128i d = _mm_cmpgt_epi32(_mm_loadu_si128(p + 3), below);
    // The packs saturate, so all-ones and zero lanes survive narrowing, and they keep the order:
    // entry i ends up in byte i and so in bit i.
    const __m128i all = _mm_packs_epi16(_mm_packs_epi32(a, b), _mm_packs_epi32(c, d));
    return static_cast<unsigned>(_mm_movemask_epi8(all));
#else
    unsigned m = 0;
    for (unsigned i = 0; i < 16; ++i)
        m |= static_cast<unsigned>(v[i] >= want) << i;
    return m;
#endif
}

// Bit i set when v[i] >= want, for n entries (a multiple of 16, at most 64).
inline std::uint64_t reaching(const std::int32_t* v, std::size_t n, std::int32_t want) {
    std::uint64_t m = 0;
    for (std::size_t i = 0; i < n; i += 16)
        m |= std::uint64_t{reaching16(v + i, want)} << i;
    return m;
}

#if defined(__x86_64__) && defined(__GNUC__)
// The descent compares 32 or 64 bounds at a step: with 64-byte registers
// that is two or four comparisons instead of eight or sixteen and their packing.
#define HOCKEY_FREEINDEX_WIDE 1
#define HOCKEY_FREEINDEX_WIDEST __attribute__((target("avx512f")))
// The CPU data is set up explicitly because this runs during static initialisation. g_widecompare
// must stay below this definition, since it copies the result.
const bool g_widefound = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") != 0;
}();
bool g_widecompare = g_widefound;

HOCKEY_FREEINDEX_WIDEST inline std::uint64_t reachingwide(const std::int32_t* v, std::size_t n,
                                                          std::int32_t want) {
    const __m512i w = _mm512_set1_epi32(want);
    std::uint64_t m = 0;
    for (std::size_t i = 0; i < n; i += 16)
        m |= std::uint64_t{_mm512_cmpge_epi32_mask(_mm512_loadu_si512(v + i), w)} << i;
    return m;
}

// The largest of 32 bounds. The masked forms name every lane's source (the
// plain ones start from an undefined register, which the compiler warns of).
HOCKEY_FREEINDEX_WIDEST std::int32_t largestwide(const std::int32_t* v) {
    constexpr __mmask16 all = 0xFFFF;
    const __m512i a = _mm512_loadu_si512(v);
    __m512i m = _mm512_mask_max_epi32(a, all, a, _mm512_loadu_si512(v + 16));
    // Each fold takes the maximum with a swapped copy: 256-bit halves, then 128-bit lanes, then
    // pairs, then neighbours. After four folds all 16 lanes hold the maximum, so lane 0 is enough.
    m = _mm512_mask_max_epi32(m, all, m, _mm512_mask_shuffle_i64x2(m, 0xFF, m, m, 0x4E));
    m = _mm512_mask_max_epi32(m, all, m, _mm512_mask_shuffle_i64x2(m, 0xFF, m, m, 0xB1));
    m = _mm512_mask_max_epi32(m, all, m, _mm512_mask_shuffle_epi32(m, all, m, _MM_PERM_BADC));
    m = _mm512_mask_max_epi32(m, all, m, _mm512_mask_shuffle_epi32(m, all, m, _MM_PERM_CDAB));
    std::int32_t lanes[16];
    _mm512_storeu_si512(lanes, m);
    return lanes[0];
}
#endif

// The vector path reads four entries at a time, so n must be a nonzero multiple of 4.
inline std::int32_t largestof(const std::int32_t* v, std::size_t n) {
#if defined(__SSE2__)
    // SSE2 has no 32-bit maximum: select through a comparison mask.
    const auto max = [](__m128i a, __m128i b) {
        const __m128i gt = _mm_cmpgt_epi32(a, b);
        return _mm_or_si128(_mm_and_si128(gt, a), _mm_andnot_si128(gt, b));
    };
    const auto* p = reinterpret_cast<const __m128i*>(v);
    __m128i m = _mm_loadu_si128(p);
    for (std::size_t i = 1; i < n / 4; ++i)
        m = max(m, _mm_loadu_si128(p + i));
    m = max(m, _mm_shuffle_epi32(m, _MM_SHUFFLE(1, 0, 3, 2)));
    m = max(m, _mm_shuffle_epi32(m, _MM_SHUFFLE(2, 3, 0, 1)));
    return _mm_cvtsi128_si32(m);
#else
    return *std::max_element(v, v + n);
#endif
}

} // namespace

// Turns the wide compares on only if the processor has them, and returns the previous setting so
// that a caller can restore it.
bool FreeIndex::usewide(bool on) {
#if defined(HOCKEY_FREEINDEX_WIDE)
    const bool before = g_widecompare;
    g_widecompare = on && g_widefound;
    return before;
#else
    (void)on;
    return false;
#endif
}

FreeIndex::~FreeIndex() {
    clear();
}

// level_ and offset_ point into storage_, so they are dropped with it. This also leaves the object
// ready for another reset.
void FreeIndex::clear() {
    std::free(storage_);
    storage_ = nullptr;
    offset_ = nullptr;
    std::fill(level_, level_ + kMaxLevels, nullptr);
    levels_ = 0;
    lowest_ = kNone;
    searched_ = kNone;
    grains_ = 0;
    base_ = 0;
    count_ = 0;
    bytes_ = 0;
}

bool FreeIndex::reset(std::uint32_t base, std::uint32_t span) {
    clear();
    // The extra grain covers the address base + span itself.
    const std::size_t grains = (std::size_t{span} >> kGrainShift) + 1;
    std::size_t len[kMaxLevels];
    std::size_t total = 0;
    int levels = 0;
    for (std::size_t n = grains;; n = (n + kFan - 1) / kFan) {
        if (levels == kMaxLevels)
            return false;
        // Lengths are rounded up so that a whole group can be read past the last real node; the
        // padding stays zero and cannot match. For 5000 grains the levels take 5024, 160 and 64
        // entries: 5000 grains need 157 parents, and those need 5, which fit in the top group.
        len[levels] = whole(n, n <= kTop ? kTop : kFan);
        total += len[levels];
        ++levels;
        if (n <= kTop)
            break;
    }
    // calloc hands large requests fresh zero pages, so only the grains that
    // ever hold a free block cost memory.
    storage_ = std::calloc(total * sizeof(std::int32_t) + whole(grains, kFan), 1);
    if (!storage_)
        return false;
    auto* p = static_cast<std::int32_t*>(storage_);
    for (int i = 0; i < levels; ++i) {
        level_[i] = p;
        p += len[i];
    }
    // The byte array comes last, so the 32-bit levels before it stay aligned.
    offset_ = reinterpret_cast<std::uint8_t*>(p);
    levels_ = levels;
    grains_ = grains;
    base_ = base;
    return true;
}

// Stops at the first ancestor that is already large enough, because the bounds above it are at
// least as large. Bounds are only raised here; a smaller size leaves them as they are.
void FreeIndex::set(std::size_t g, std::int32_t size) {
    level_[0][g] = size;
    for (int l = 1; l < levels_; ++l) {
        g /= kFan;
        if (level_[l][g] >= size)
            return;
        level_[l][g] = size;
    }
}

// Mends the parent bound only for the group where the last search ended, and only if the old size
// could have set that bound. In a group of 96 and 40 with bound 96, clearing the 96 brings the
// bound down to 40, while clearing the 40 changes nothing above. Elsewhere the bound stays high,
// which costs a later search a detour but not a wrong answer.
void FreeIndex::lowerleaf(std::size_t g, std::int32_t size) {
    const std::int32_t was = level_[0][g];
    level_[0][g] = size;
    if (levels_ < 2 || g / kFan != searched_ || level_[1][g / kFan] > was)
        return;
    const std::int32_t* group = level_[0] + g / kFan * kFan;
#if defined(HOCKEY_FREEINDEX_WIDE)
    level_[1][g / kFan] = g_widecompare ? largestwide(group) : largestof(group, kFan);
#else
    level_[1][g / kFan] = largestof(group, kFan);
#endif
}

// A grain has one slot, so two free blocks must not start in the same grain. offset_ keeps the
// address bits that the grain number drops: with a shift of 4, say, a relative address of 0x34
// gives grain 3 and offset 4.
void FreeIndex::insert(std::uint32_t addr, std::int32_t size) {
    const std::uint32_t rel = addr - base_;
    const std::size_t g = rel >> kGrainShift;
    offset_[g] = static_cast<std::uint8_t>(rel & ((1u << kGrainShift) - 1));
    set(g, size);
    lowest_ = std::min(lowest_, g);
    ++count_;
    bytes_ += size;
}

void FreeIndex::erase(std::uint32_t addr) {
    const std::size_t g = (addr - base_) >> kGrainShift;
    --count_;
    // The size is taken from the leaf, so this must come before lowerleaf clears it.
    bytes_ -= level_[0][g];
    lowerleaf(g, 0);
    if (g == lowest_) {
        // Any size of at least 1 will do, so this finds the lowest block left. A result of 0 means
        // none.
        const std::uint32_t next = count_ ? search(1, false) : 0;
        lowest_ = next ? (next - base_) >> kGrainShift : kNone;
    }
}

// Moves or resizes one block without changing the count. The byte total is adjusted first, while
// the old leaf still holds the old size.
void FreeIndex::update(std::uint32_t addr, std::uint32_t newaddr, std::int32_t size) {
    const std::size_t g = (addr - base_) >> kGrainShift;
    const std::size_t ng = (newaddr - base_) >> kGrainShift;
    bytes_ += std::int64_t{size} - level_[0][g];
    offset_[ng] = static_cast<std::uint8_t>((newaddr - base_) & ((1u << kGrainShift) - 1));
    // Shrinking in place goes through lowerleaf, which can tighten the parent bound; set would
    // leave it high.
    if (ng == g && size < level_[0][g]) {
        lowerleaf(g, size);
    } else {
        set(ng, size);
        if (ng != g)
            lowerleaf(g, 0);
    }
    // No block lies between the two addresses.
    lowest_ = g == lowest_ ? ng : std::min(lowest_, ng);
}

std::uint32_t FreeIndex::fit(std::int64_t size, bool fromtop) {
    if (lowest_ == kNone)
        return 0;
    // A request of zero or less becomes 1, so that empty leaves, which hold 0, do not match.
    // Oversized requests are capped to fit the 32-bit leaves.
    const auto want = static_cast<std::int32_t>(std::clamp<std::int64_t>(size, 1, 0x7FFFFFFF));
    // If the lowest block is large enough it is the answer from the bottom, and no descent is
    // needed.
    if (!fromtop && level_[0][lowest_] >= want)
        return addrof(lowest_);
    return search(want, fromtop);
}

// The descent, one body for each width of comparison (a function of a wider
// target does not inline into a narrower one).
#define HOCKEY_FREEINDEX_SEARCH(REACHING)                                                          \
    const int top = levels_ - 1;                                                                   \
    int l = top;                                                                                   \
    std::size_t node = 0;                                                                          \
    /* Nodes of the group under look still to be tried, by bit. */                                 \
    std::uint64_t open = ~std::uint64_t{0};                                                        \
    for (;;) {                                                                                     \
        const std::size_t n = l == top ? kTop : kFan;                                              \
        std::int32_t* group = level_[l] + node * kFan;                                             \
        const std::uint64_t m = REACHING(group, n, want) & open;                                   \
        if (m) {                                                                                   \
            const int at = fromtop ? 63 - __builtin_clzll(m) : __builtin_ctzll(m);                 \
            node = node * kFan + static_cast<std::size_t>(at);                                     \
            if (l == 0) {                                                                          \
                searched_ = node / kFan;                                                           \
                return addrof(node);                                                               \
            }                                                                                      \
            --l;                                                                                   \
            open = ~std::uint64_t{0};                                                              \
            continue;                                                                              \
        }                                                                                          \
        if (l == top)                                                                              \
            return 0;                                                                              \
        /* No node of the group reaches want: the bound of the node above was */                   \
        /* left high. Mend it and go on with its next sibling. */                                  \
        level_[l + 1][node] = largestof(group, kFan);                                              \
        ++l;                                                                                       \
        const unsigned at = static_cast<unsigned>(node % (l == top ? kTop : kFan));                \
        open = fromtop ? (std::uint64_t{1} << at) - 1 : ~((std::uint64_t{2} << at) - 1);           \
        node = l == top ? 0 : node / kFan;                                                         \
    }

// Walks down from the top group, taking the first or last child whose bound reaches want. Suppose
// child 3 of the top group has bound 100 but its largest leaf is 40, and want is 64. The group
// below yields no match, so the bound becomes 40 and the walk climbs back, trying only children 4
// and up, or 0 to 2 from the top. For child 63 going up, the shift drops the bit out and leaves no
// child open. Returns 0 when the top group has no candidate left.
std::uint32_t FreeIndex::search(std::int32_t want, bool fromtop) {
#if defined(HOCKEY_FREEINDEX_WIDE)
    if (g_widecompare)
        return searchwide(want, fromtop);
#endif
    HOCKEY_FREEINDEX_SEARCH(reaching)
}

#if defined(HOCKEY_FREEINDEX_WIDE)
// Must run only while g_widecompare is set, since its instructions need AVX-512.
HOCKEY_FREEINDEX_WIDEST std::uint32_t FreeIndex::searchwide(std::int32_t want, bool fromtop){
    HOCKEY_FREEINDEX_SEARCH(reachingwide)}
#endif
#undef HOCKEY_FREEINDEX_SEARCH

// Returns the true largest size below n nodes and tightens the bounds it visits. With bounds 90,
// 70 and 50, the first may prove to be 60 and the second 40; the remaining bounds do not exceed
// 60, so the third is not opened.
std::int32_t FreeIndex::exactof(int level, std::size_t first, std::size_t n) {
    std::int32_t* v = level_[level] + first;
    std::int32_t best = 0;
    // The node with the highest bound first; its exact size stands once no
    // other bound exceeds it.
    for (;;) {
        std::size_t at = 0;
        for (std::size_t i = 1; i < n; ++i)
            at = v[i] > v[at] ? i : at;
        if (v[at] <= best)
            return best;
        if (level > 0)
            v[at] = exactof(level - 1, (first + at) * kFan, kFan);
        best = std::max(best, v[at]);
        // Leaves are exact sizes, so the first pick is final.
        if (level == 0)
            return best;
    }
}

std::int32_t FreeIndex::largest() {
    return levels_ ? exactof(levels_ - 1, 0, kTop) : 0;
}

bool FreeIndex::validleaf(std::size_t g, std::int32_t* n, std::int64_t* b) const {
    const std::int32_t size = level_[0][g];
    if (size == 0)
        return true;
    // Rejects a block recorded in the padding past the last grain.
    if (g >= grains_ || size < 24 || offset_[g] % 4 != 0)
        return false;
    ++*n;
    *b += size;
    return true;
}

bool FreeIndex::validnode(int level, std::size_t node, std::int32_t* n, std::int64_t* b) const {
    const std::int32_t* child = level_[level - 1] + node * kFan;
    // A bound above its largest child is allowed, as removals leave such bounds behind; one below
    // it would hide a block from searches.
    if (largestof(child, kFan) > level_[level][node])
        return false;
    for (std::size_t i = 0; i < kFan; ++i) {
        const std::size_t c = node * kFan + i;
        if (child[i] == 0)
            continue;
        if (level > 1 ? !validnode(level - 1, c, n, b) : !validleaf(c, n, b))
            return false;
    }
    return true;
}

bool FreeIndex::valid() const {
    std::int32_t n = 0;
    std::int64_t b = 0;
    for (std::size_t i = 0; levels_ && i < kTop; ++i) {
        if (level_[levels_ - 1][i] == 0)
            continue;
        if (levels_ > 1 ? !validnode(levels_ - 1, i, &n, &b) : !validleaf(i, &n, &b))
            return false;
    }
    if (!count_ && lowest_ != kNone)
        return false;
    // lowest_ must name an occupied grain with no occupied grain before it, because fit returns
    // that block without searching.
    if (count_ && (lowest_ >= grains_ || level_[0][lowest_] == 0 ||
                   std::find_if(level_[0], level_[0] + lowest_,
                                [](std::int32_t v) { return v != 0; }) != level_[0] + lowest_))
        return false;
    // Blocks under a node whose bound is wrongly 0 are skipped by the walk, and then show up as a
    // shortfall in these totals.
    return n == count_ && b == bytes_;
}
