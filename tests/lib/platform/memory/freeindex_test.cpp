#include "lib/platform/memory/freeindex.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <map>
#include <random>

namespace {

// A plain first-fit model: free blocks by address.
using Model = std::map<std::uint32_t, std::int32_t>;

std::uint32_t modelfit(const Model& m, std::int64_t size, bool fromtop) {
    if (fromtop) {
        for (auto it = m.rbegin(); it != m.rend(); ++it)
            if (it->second >= size)
                return it->first;
        return 0;
    }
    for (const auto& [addr, s] : m)
        if (s >= size)
            return addr;
    return 0;
}

std::int32_t modellargest(const Model& m) {
    std::int32_t best = 0;
    for (const auto& [addr, s] : m)
        best = std::max(best, s);
    return best;
}

// Random inserts, removals, merges and splits over heaps of several spans
// (one level of the tree up to four), blocks kept 48 or more bytes apart as
// a heap keeps them; every answer checked against the model.
// With 16-byte comparisons, then with the processor's widest.
TEST(FreeIndex, AnswersLikeAPlainFirstFitWalk) {
    struct Restore {
        bool wide = FreeIndex::usewide(true);
        ~Restore() { FreeIndex::usewide(wide); }
    } restore;
    for (const bool wide : {false, true})
        for (std::uint32_t span : {1u << 10, 1u << 16, 1u << 22, 64000000u}) {
            SCOPED_TRACE(testing::Message() << span << (wide ? " wide" : " narrow"));
            FreeIndex::usewide(wide);
            constexpr std::uint32_t kBase = 4096;
            FreeIndex index;
            ASSERT_TRUE(index.reset(kBase, span));
            Model model;
            std::mt19937 rng(span);
            // Candidate blocks start on a 48-byte lattice (4-byte aligned), at
            // most every other one free, so two never share a grain.
            const std::uint32_t slots = std::min<std::uint32_t>(span / 48 - 1, 40000);
            auto addrof = [](std::uint32_t slot) { return kBase + 48 * slot + 4 * (slot % 3); };
            auto slotof = [](std::uint32_t addr) { return (addr - kBase) / 48; };
            std::uniform_int_distribution<std::uint32_t> pick(0, slots - 1);
            for (int step = 0; step < 20000; ++step) {
                const std::uint32_t op = rng() % 10;
                const std::int32_t size =
                    static_cast<std::int32_t>(24 + rng() % (rng() % 8 ? 400 : 1 << 20));
                if (op < 4) {
                    const std::uint32_t s = pick(rng) & ~1u;
                    const std::uint32_t a = addrof(s);
                    if (!model.count(a)) {
                        index.insert(a, size);
                        model[a] = size;
                    }
                } else if (op < 6 && !model.empty()) {
                    auto it = model.lower_bound(addrof(pick(rng)));
                    if (it == model.end())
                        it = model.begin();
                    index.erase(it->first);
                    model.erase(it);
                } else if (op < 7 && !model.empty()) {
                    // A block moves to the next lattice point up or down, with no
                    // other block between (a split or a merge).
                    auto it = model.lower_bound(addrof(pick(rng)));
                    if (it == model.end())
                        it = model.begin();
                    const std::uint32_t s = slotof(it->first);
                    const std::uint32_t to = rng() % 2 && s > 0 ? s - 1 : s + 1;
                    const std::uint32_t a = addrof(to);
                    const bool clear =
                        to < slots &&
                        (to < s ? it == model.begin() || std::prev(it)->first < a
                                : std::next(it) == model.end() || std::next(it)->first > a);
                    if (clear) {
                        index.update(it->first, a, size);
                        model.erase(it);
                        model[a] = size;
                    }
                } else {
                    const bool top = rng() % 3 == 0;
                    const std::int64_t want = rng() % 4 ? 24 + rng() % 500 : rng() % (2 << 20);
                    ASSERT_EQ(index.fit(want, top), modelfit(model, want, top))
                        << "step " << step << " want " << want << " top " << top;
                }
                if (step % 997 == 0) {
                    ASSERT_EQ(index.largest(), modellargest(model)) << "step " << step;
                    ASSERT_TRUE(index.valid()) << "step " << step;
                }
                ASSERT_EQ(index.count(), static_cast<std::int32_t>(model.size()));
            }
            // The largest block, first from each end, as the heap's largest-block
            // placement asks it.
            const std::int32_t big = index.largest();
            EXPECT_EQ(big, modellargest(model));
            EXPECT_EQ(index.fit(big, false), modelfit(model, big, false));
            EXPECT_EQ(index.fit(big, true), modelfit(model, big, true));
            EXPECT_EQ(index.fit(std::int64_t{big} + 1, false), 0u);
            EXPECT_TRUE(index.valid());
        }
}

TEST(FreeIndex, EmptyAndClearedIndexesFindNothing) {
    FreeIndex index;
    EXPECT_EQ(index.fit(1, false), 0u);
    EXPECT_EQ(index.largest(), 0);
    ASSERT_TRUE(index.reset(64, 1 << 20));
    index.insert(1000, 4000);
    EXPECT_EQ(index.fit(4000, false), 1000u);
    EXPECT_EQ(index.fit(0x7FFFFFFFFFLL, false), 0u);
    index.erase(1000);
    EXPECT_EQ(index.fit(1, true), 0u);
    EXPECT_EQ(index.largest(), 0);
    EXPECT_EQ(index.bytes(), 0);
    EXPECT_TRUE(index.valid());
    index.clear();
    EXPECT_EQ(index.fit(1, false), 0u);
}

} // namespace
