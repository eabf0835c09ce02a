/*
 * Runs the numbered bank routines one call at a time over a small block of instance memory and
 * checks the returned word, the words written back and the fault and end flags. A test lays out a
 * node as raw bytes, usually at offset 0, calls the routine through the context, then changes an
 * input word and calls again, so state kept in the node carries over between calls. The last tests
 * also link a module into the PLIN registry or add a table as a segment. Those are global tables,
 * so such tests reset or remove what they registered.
 */
#include "lib/sound/bankroutine.h"

#include "lib/sound/plin.h"
#include "lib/sound/sndheap.h"
#include "lib/sound/sndrand.h"
#include "sndwrite/sndwrite.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <initializer_list>
#include <set>
#include <string>
#include <vector>

namespace {

// An instance's memory with nodes written at byte offsets.
struct Instance {
    // Zero-filled, so a field that a test does not write reads as 0.
    std::vector<std::uint8_t> memory = std::vector<std::uint8_t>(512, 0);
    SndRoutineContext context{};

    // The context keeps a raw pointer into this object's own vector, so a copied Instance would
    // still work on the memory of the one it was copied from.
    Instance() {
        context.memory = memory.data();
        context.size = std::uint32_t(memory.size());
        context.period = 20.0f;
    }
    // Writes consecutive 4-byte words in host byte order. Nothing checks the range, so the last
    // word has to end within the 512 bytes.
    void words(std::uint32_t at, std::initializer_list<std::int32_t> values) {
        for (std::int32_t v : values) {
            std::memcpy(&memory[at], &v, 4);
            at += 4;
        }
    }
    void f32(std::uint32_t at, float v) { std::memcpy(&memory[at], &v, 4); }
    void u8(std::uint32_t at, std::uint8_t v) { memory[at] = v; }
    void u16(std::uint32_t at, std::uint16_t v) { std::memcpy(&memory[at], &v, 2); }
    std::int32_t word(std::uint32_t at) const {
        std::int32_t v;
        std::memcpy(&v, &memory[at], 4);
        return v;
    }
    std::int32_t call(int routine, std::uint32_t node = 0) {
        return SNDROUTINE_call(routine, &context, node);
    }
};

// Each row is a routine number, its node as words from offset 0, and the result. Division
// truncates toward zero: -7 / 2 gives -3 and leaves -1. A zero divisor gives 0, and INT_MIN / -1
// and INT_MAX + 1 wrap to INT_MIN instead of overflowing. Routine 17 counts its choices from 1, so
// with two values index 2 picks 22, while 0 and 3 give 0.
TEST(BankRoutine, ArithmeticAndTheGuardedDivisions) {
    const struct {
        int routine;
        std::vector<std::int32_t> node;
        std::int32_t result;
    } cases[] = {
        {25, {7, 0}, 0},
        {26, {7, 0}, 0},
        {25, {-7, 2}, -3},
        {26, {-7, 2}, -1},
        {25, {INT_MIN, -1}, INT_MIN},
        {23, {5, 9}, -4},
        {24, {6, -7}, -42},
        {36, {INT_MAX, 1}, INT_MIN},
        {31, {0, 5, 9}, 0},
        {31, {-10, 5, 9}, -4},
        {32, {10, 4, 5}, 10},
        {33, {3, -2}, -2},
        {34, {3, -2}, 3},
        {17, {2, 2, 11, 22}, 22},
        {17, {2, 3, 11, 22}, 0},
        {17, {2, 0, 11, 22}, 0},
        {19, {3, 5, -1, 4}, -1},
        {20, {0, 5, -1}, 5},
        {22, {3, 1, 2, 3}, 6},
        {22, {0, 9}, 0},
        {30, {3, 4, 1, 2, 3}, 4},
        {13, {2, 0, 0, 7}, 0},
        {13, {3, 0, 0, 7}, 1},
    };
    // A new Instance per row keeps words or a fault from one routine out of the next.
    for (const auto& c : cases) {
        Instance in;
        std::uint32_t at = 0;
        for (std::int32_t v : c.node) {
            in.words(at, {v});
            at += 4;
        }
        EXPECT_EQ(in.call(c.routine), c.result) << c.routine << " " << c.node[0];
        EXPECT_FALSE(in.context.fault);
    }
    Instance in; // floats: {factor, values}
    in.words(0, {2});
    in.f32(4, 0.5f);
    in.words(8, {3, 5});
    EXPECT_EQ(in.call(21), 8) << "0.5 x 3 x 5 = 7.5, to the nearest even";
    // The factor now replaces the count at offset 0 and the two values follow it. The 5 left at
    // offset 12 takes no part: 1.5 x 3 x 3 = 13.5.
    in.f32(0, 1.5f);
    in.words(4, {3, 3});
    EXPECT_EQ(in.call(35), 14) << "13.5 to the nearest even";
}

TEST(BankRoutine, NeutralResultsWhereTheDataWouldDivideByNothing) {
    SND_seedrand(1);
    Instance random; // {base, span 0, value, enable}
    random.words(0, {10, 0, 77, 1});
    EXPECT_EQ(random.call(7), 77) << "a zero span keeps the value";
    // With a span of 5 the draw comes from 10 up to but not including 15.
    random.words(4, {5});
    const int r = random.call(7);
    EXPECT_GE(r, 10);
    EXPECT_LT(r, 15);

    // The halfword at 0 is the offset of the trigger word, here 40. The trigger is set, yet the
    // call answers with the current value 55 at offset 12.
    Instance deck; // one entry just after a wrap: nothing to draw
    deck.u16(0, 40);
    deck.u8(2, 1);
    deck.u8(3, 1);
    deck.u16(10, 1);
    deck.words(12, {55});
    deck.words(40, {1});
    EXPECT_EQ(deck.call(8), 55);

    // With no weights to choose from, the routine falls back on the value the node already holds,
    // 66.
    Instance weights; // count 0
    weights.words(0, {0, 100, 0, 66, 1});
    EXPECT_EQ(weights.call(9), 66);

    // The input 1234 and the requested 40 ms lie at offset 100. The halfword at 2, the line's
    // length, stays 0, so the request for a delay has no effect.
    Instance delay; // a line of length 0 passes its input
    delay.u16(0, 100);
    delay.words(100, {1234, 40});
    EXPECT_EQ(delay.call(16), 1234);

    Instance envelope; // one segment of 0 ms to 500: the target at once
    envelope.u16(0, 200);
    envelope.u8(16, 1);
    envelope.f32(24, 0.0f);
    envelope.f32(28, 500.0f);
    envelope.words(200, {1});
    EXPECT_EQ(envelope.call(14), 500);
    for (const auto* in : {&random, &deck, &weights, &delay, &envelope})
        EXPECT_FALSE(in->context.fault);
}

// Inputs 12, 15 and 11 lie in the on window, but only the first fires. 30 leaves it without
// touching the off window 0..5, so 18 stays quiet. 3 re-arms the trigger and 14 fires again.
TEST(BankRoutine, AWindowTriggerFiresOnceUntilTheOffWindow) {
    Instance in; // {on-low, on-high, off-low, off-high, armed, fired, input}
    in.words(0, {10, 20, 0, 5});
    std::vector<int> fired;
    for (const std::int32_t input : {12, 15, 11, 30, 18, 3, 14}) {
        in.words(20, {input});
        fired.push_back(in.call(10));
    }
    EXPECT_EQ(fired, (std::vector<int>{1, 0, 0, 0, 0, 0, 1}));
}

// The entries are 0 to 4 and the base 1000 is added to the result, so subtracting it gives back
// the entry. The trigger word stays 1, so each call draws. Five calls must fill a set of five, and
// the first draw of a pass must differ from the last one of the pass before.
TEST(BankRoutine, ADeckDrawsEveryEntryOncePerPassWithoutARepeatAcrossPasses) {
    SND_seedrand(7);
    Instance in;
    in.u16(0, 100); // trigger word at 100
    in.u8(2, 2);    // 16-bit entries
    in.words(4, {1000});
    in.u16(10, 5);
    for (std::uint16_t i = 0; i < 5; ++i)
        in.u16(16 + 2 * i, i);
    in.words(100, {1});
    // No entry equals -1, so the first pass has nothing to collide with.
    int last = -1;
    for (int pass = 0; pass < 20; ++pass) {
        std::set<int> seen;
        for (int k = 0; k < 5; ++k) {
            const int v = in.call(8) - 1000;
            if (k == 0) {
                EXPECT_NE(v, last) << "pass " << pass;
            }
            seen.insert(v);
            last = v;
        }
        EXPECT_EQ(seen.size(), 5u) << pass;
    }
    in.words(100, {0});
    EXPECT_EQ(in.call(8) - 1000, last) << "no trigger: the current value";
}

TEST(BankRoutine, TimeBasedNodesAdvanceOnePeriodPerCall) {
    // The first call sees the restart word and begins at 0 ms. Five further calls of 20 ms reach
    // 100, so the sixth reports 1, and the seventh is back at 0.
    Instance timer; // {elapsed, done, restart, duration 100}
    timer.f32(0, -1.0f);
    timer.words(8, {1, 100});
    std::vector<int> out;
    for (int i = 0; i < 7; ++i) {
        out.push_back(timer.call(11));
        // Clears only the restart word. Left set, it would ask for a new start on the next call.
        timer.words(8, {0});
    }
    EXPECT_EQ(out, (std::vector<int>{0, 0, 0, 0, 0, 1, 0})) << "100 ms at 20 ms a call";

    // A call returns the level before it advances, so the attack reads 0, 200, 400, 600. Control
    // word 2 holds 600 where the attack would have given 800. Word 3 starts the release, which
    // falls by 300 a call: 600, 300, 0.
    Instance env; // attack 100 ms to 1000, release segment 1: 40 ms to 0
    env.u16(0, 300);
    env.u8(16, 2);
    env.u16(18, 1);
    env.f32(24, 100.0f);
    env.f32(28, 1000.0f);
    env.f32(32, 40.0f);
    env.f32(36, 0.0f);
    env.words(300, {1});
    std::vector<int> levels;
    for (int i = 0; i < 4; ++i)
        levels.push_back(env.call(14));
    env.words(300, {2});
    levels.push_back(env.call(14));
    env.words(300, {3});
    for (int i = 0; i < 3; ++i)
        levels.push_back(env.call(14));
    EXPECT_EQ(levels, (std::vector<int>{0, 200, 400, 600, 600, 600, 300, 0}));

    // The third call returns the input of the first, 10, and the two calls before it return 0.
    Instance delay; // 40 ms at 20 ms a call: two calls late
    delay.u16(0, 100);
    delay.u16(2, 8);
    std::vector<int> delayed;
    for (int i = 1; i <= 5; ++i) {
        delay.words(100, {i * 10, 40});
        delayed.push_back(delay.call(16));
    }
    EXPECT_EQ(delayed, (std::vector<int>{0, 0, 10, 20, 30}));

    // Half of 80 ms is two calls, so the output is low for two calls and then 100 for two.
    Instance osc; // square wave, 80 ms period
    osc.u8(0, 1);
    osc.words(8, {80, 100});
    std::vector<int> square;
    for (int i = 0; i < 5; ++i)
        square.push_back(osc.call(28));
    EXPECT_EQ(square, (std::vector<int>{0, 0, 100, 100, 0}));
}

TEST(BankRoutine, AccessesPastTheInstanceFaultTheCall) {
    Instance in;
    // The buffer keeps its 512 bytes and only the declared size shrinks, so the limit under test
    // is the context's. A node at 12 has its second word at 16, just outside.
    in.context.size = 16;
    EXPECT_EQ(in.call(36, 12), 0);
    EXPECT_TRUE(in.context.fault);
    // The flag has to be cleared by hand between the checks, or an earlier fault would satisfy the
    // next one.
    in.context.fault = false;
    in.call(3, 0xFFFFFFF0u);
    EXPECT_TRUE(in.context.fault) << "an offset that wraps is outside too";
    in.context.fault = false;
    in.call(40, 0);
    EXPECT_TRUE(in.context.fault) << "routine 40 does not exist";
    in.context.fault = false;
    in.call(4, 0);
    EXPECT_TRUE(in.context.end);
    EXPECT_FALSE(in.context.fault);
}

// The first node sits at offset 0 and the second at 100, in the same memory. A handle takes 8
// bytes. Input 250 is cut to the maximum of 100 before it reaches the parameter.
TEST(BankRoutine, RegistryOutputsSetParametersAndRunSubEvents) {
    PlinHeapAllocator heap;
    PLIN_reset();
    PLIN_init();
    PLIN_setallocator(&heap);
    sndwrite::Bytes module =
        sndwrite::WritePln(sndwrite::PlnModule{"game", {}, {"Sub"}, {{"Level", 0}}});
    ASSERT_EQ(PLIN_linkmodule(module.data(), std::uint32_t(module.size())), 0);
    PlinHandle param = PLIN_UNBOUND, event = PLIN_UNBOUND;
    ASSERT_EQ(PLIN_resolveparam(&param, {"Level", PLIN_hash("game"), PLIN_hash("Level")}), 0);
    ASSERT_EQ(PLIN_resolveevent(&event, {"Sub", PLIN_hash("game"), PLIN_hash("Sub")}), 0);

    Instance in; // set parameter {handle, min 0, max 100, last sent, input}
    std::memcpy(&in.memory[0], &param, 8);
    in.words(8, {0, 100, 0, 250});
    EXPECT_EQ(in.call(39), 0);
    std::int32_t value = -1;
    PLIN_getparam(&param, &value);
    EXPECT_EQ(value, 100) << "clamped";

    // Sub-event {handle, slot, clamp 0, count 1, start, release, value}.
    std::memcpy(&in.memory[100], &event, 8);
    in.u8(113, 1);
    in.words(116, {1, 0, 5});
    EXPECT_EQ(in.call(38, 100), 1) << "started: the starter's reference";
    // The slot word at 108 holds a reference to the started instance. The second call, with start
    // still 1, must leave that reference and the single allocation as they are.
    const std::int32_t slot = in.word(108);
    EXPECT_NE(PLIN_instancefromref(std::uint32_t(slot)), nullptr);
    EXPECT_EQ(in.call(38, 100), 1) << "a running instance is left alone";
    EXPECT_EQ(in.word(108), slot);
    EXPECT_EQ(heap.live(), 1);
    // Start goes to 0 and release to 1. The instance is freed and the slot zeroed, and the old
    // reference no longer resolves.
    in.words(116, {0, 1});
    EXPECT_EQ(in.call(38, 100), 0);
    EXPECT_EQ(in.word(108), 0);
    EXPECT_EQ(heap.live(), 0) << "released";
    EXPECT_EQ(PLIN_instancefromref(std::uint32_t(slot)), nullptr);
    EXPECT_FALSE(in.context.fault);
    PLIN_reset();
    SNDSEG_clear();
}

// Global because the callback is a lambda without captures and has no other place to leave what it
// saw.
std::vector<std::int32_t> gFiredWords;

TEST(BankRoutine, FireActionClampsItsValuesIntoThePayload) {
    PlinHeapAllocator heap;
    PLIN_reset();
    PLIN_init();
    PLIN_setallocator(&heap);
    sndwrite::Bytes module = sndwrite::WritePln(sndwrite::PlnModule{"game", {"Hit"}, {}, {}});
    ASSERT_EQ(PLIN_linkmodule(module.data(), std::uint32_t(module.size())), 0);
    PlinHandle action = PLIN_UNBOUND;
    ASSERT_EQ(PLIN_resolveaction(&action, {"Hit", PLIN_hash("game"), PLIN_hash("Hit")}), 0);
    std::vector<PlinListener> node(1);
    const int range = PLIN_addrange(node.data(), sizeof(PlinListener));
    const int cb = PLIN_registercallback([](void*, const void* payload, std::uint32_t) {
        const auto* p = static_cast<const PlinPayload*>(payload);
        gFiredWords.assign(p->words, p->words + p->count);
    });
    node[0] = PlinListener{0, 0, std::uint32_t(cb), 0};
    ASSERT_EQ(PLIN_subscribe(&action, &node[0]), 0);
    gFiredWords.clear();

    // The clamp pairs fill 12 to 27, the trigger is at 28 and the values at 32 and 36. So 50
    // becomes 10 and -50 becomes -5, and the first call already writes these back although it does
    // not fire.
    Instance in; // {handle, clamp 1, count 2, pairs {0,10} {-5,5}, trigger, values}
    std::memcpy(&in.memory[0], &action, 8);
    in.u8(8, 1);
    in.u8(9, 2);
    in.words(12, {0, 10, -5, 5, 0, 50, -50});
    EXPECT_EQ(in.call(5), 0);
    EXPECT_TRUE(gFiredWords.empty()) << "no trigger, no fire";
    EXPECT_EQ(in.word(32), 10) << "the values are clamped in place all the same";
    in.words(28, {1});
    EXPECT_EQ(in.call(5), 0);
    EXPECT_EQ(gFiredWords, (std::vector<std::int32_t>{10, -5}));
    EXPECT_FALSE(in.context.fault);
    PLIN_removerange(range);
    PLIN_reset();
    SNDSEG_clear();
}

// The position in the table is (input - 10) x 0.1. Input 15 gives 0.5, halfway from 0 to 100,
// hence 50; 25 gives 1.5, hence 250. Inputs 99 and -7 are clamped to 30 and 10.
TEST(BankRoutine, ALookupTableInterpolatesAndCachesItsInput) {
    // A table of 16-bit entries {0, 100, 400} over inputs 10..30, half an entry a unit.
    std::vector<std::uint8_t> table(22, 0);
    table[0] = 2;
    table[2] = 3;
    const std::int32_t lo = 10, hi = 30;
    const float scale = 0.1f;
    std::memcpy(&table[4], &lo, 4);
    std::memcpy(&table[8], &hi, 4);
    std::memcpy(&table[12], &scale, 4);
    const std::int16_t entries[3] = {0, 100, 400};
    std::memcpy(&table[16], entries, 6);
    const int segment = SNDSEG_add(table.data(), std::uint32_t(table.size()));
    ASSERT_GT(segment, 0);
    Instance in; // {table ref, last input, value, input}
    // The last input starts at -1, which no row uses, and neighbouring rows differ, so each row
    // really reads the table.
    in.words(0, {std::int32_t(SNDSEG_ref(segment, 0)), -1, 0, 0});
    const struct {
        std::int32_t input, value;
    } cases[] = {{10, 0}, {15, 50}, {20, 100}, {25, 250}, {30, 400}, {99, 400}, {-7, 0}};
    for (const auto& c : cases) {
        in.words(12, {c.input});
        EXPECT_EQ(in.call(15), c.value) << c.input;
    }
    // The node still holds input -7 with value 0. Reading the changed first entry would no longer
    // give 0.
    table[16] = 0x7F; // the cache answers an unchanged input without the table
    EXPECT_EQ(in.call(15), 0);
    in.words(0, {0x7FFFFFF});
    // The input has to change along with the reference, or the cache would answer and the bad
    // reference would go unnoticed.
    in.words(12, {11});
    EXPECT_EQ(in.call(15), 0);
    EXPECT_TRUE(in.context.fault) << "a reference to nowhere";
    SNDSEG_remove(segment);
}

} // namespace
