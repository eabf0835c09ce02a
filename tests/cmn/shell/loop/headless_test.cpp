#include "cmn/shell/loop/headless.h"

#include "cmn/ai/airecords.h"
#include "cmn/ai/match/gameflow.h"
#include "cmn/ai/match/quit.h"
#include "support/ai_world.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// The runner reads the match and never writes it: the snapshot bytes are the
// same before and after each of its hooks, whatever the match's own end word
// says, and at game over it leaves through the quit word as a person would.
TEST(HeadlessRunner, ObservesTheMatchAndLeavesAtGameOverThroughTheQuit) {
    FakeAIWorld world;
    world.UseMilestones();
    HeadlessRun run;
    run.seed = 7;
    SHELL_SetHeadlessRun(&run);
    HEADLESS_BeforeStart();
    ASSERT_EQ(COACH_Get(0)->matchend, 0);

    const std::uint64_t start = HEADLESS_StateHash();
    ASSERT_NE(start, 0u);
    HEADLESS_AfterStart();
    EXPECT_EQ(HEADLESS_StateHash(), start);
    HEADLESS_AfterTick();
    EXPECT_EQ(HEADLESS_StateHash(), start);
    EXPECT_EQ(GAMEFLOW_GetQuit(), 0);
    EXPECT_FALSE(SHELL_HeadlessResult().gameOver);

    GAMESTATE_Set(GAME_STATE_GAME_OVER);
    const std::uint64_t over = HEADLESS_StateHash();
    HEADLESS_AfterTick();
    EXPECT_EQ(HEADLESS_StateHash(), over);
    EXPECT_EQ(GAMEFLOW_GetQuit(), 2);
    EXPECT_TRUE(SHELL_HeadlessResult().gameOver);
    EXPECT_EQ(SHELL_HeadlessResult().ticks, 2u);

    HEADLESS_AfterEnd();
    SHELL_SetHeadlessRun(nullptr);
}

// The stored hash streams were written by plain byte-by-byte FNV-1a: the hash
// must give its values whatever the zero runs (none, short, at either end,
// longer than any table the hash keeps, a buffer of zeros alone).
TEST(HeadlessHash, GivesPlainFnv1aOverEveryShapeOfZeroRuns) {
    auto plain = [](const std::vector<std::uint8_t>& b) {
        std::uint64_t h = 14695981039346656037ull;
        for (std::uint8_t c : b)
            h = (h ^ c) * 1099511628211ull;
        return h;
    };
    auto runs = [](std::initializer_list<std::pair<std::size_t, std::uint8_t>> pieces) {
        std::vector<std::uint8_t> b;
        for (auto [count, value] : pieces)
            b.insert(b.end(), count, value);
        return b;
    };
    std::vector<std::uint8_t> mixed(70000);
    std::uint32_t x = 12345;
    for (std::uint8_t& c : mixed) { // mostly zero, as a match state is
        x = x * 1103515245u + 12345u;
        c = (x >> 24) % 6 == 0 ? std::uint8_t(x >> 16) : 0;
    }
    const std::vector<std::vector<std::uint8_t>> cases = {
        {},
        {0},
        {7},
        runs({{1, 5}, {7, 0}, {1, 9}}),
        runs({{8, 0}, {1, 1}}),
        runs({{4095, 0}}),
        runs({{4096, 0}}),
        runs({{4097, 0}, {3, 2}}),
        runs({{3, 1}, {20000, 0}}),
        runs({{1, 0x80}, {12289, 0}, {1, 0xFF}, {9, 0}}),
        runs({{64, 0xAB}}),
        mixed,
    };
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(HEADLESS_Hash(cases[i].data(), cases[i].size()), plain(cases[i])) << "case " << i;
    // Unaligned starts walk the words from odd offsets.
    for (std::size_t from = 1; from < 9; ++from)
        EXPECT_EQ(
            HEADLESS_Hash(mixed.data() + from, mixed.size() - from),
            plain(std::vector<std::uint8_t>(mixed.begin() + std::ptrdiff_t(from), mixed.end())))
            << "from " << from;
}

} // namespace
