#include "setupgen/setupgen.h"

#include "cmn/ai/airecords.h"
#include "cmn/ai/gameopt.h"
#include "cmn/gameinterface/gamedata.h"
#include "cmn/gameinterface/gameexecutor.h"
#include "cmn/gameinterface/gameprefs.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <set>
#include <utility>

namespace {

// The file the generator writes is one the game reads and accepts, and the
// players it holds load as a match would load them.
TEST(SetupGen, WrittenBlockLoadsAsAMatchSetup) {
    testsupport::TempDir dir;
    SetupGenOptions options;
    options.seed = 99;
    options.clockSpeed = 3;
    ASSERT_TRUE(SETUPGEN_Write((dir / "s.gd").c_str(), options));
    GAMEDATA_Reset(&g_GameData);
    ASSERT_TRUE(GAMEDATA_Read(&g_GameData, (dir / "s.gd").c_str()));
    EXPECT_EQ(GAMEDATA_SettingsFault(g_GameData), nullptr);
    EXPECT_EQ(g_GameData.seed, 99u);
    EXPECT_EQ(g_GameData.gameMode, 0);
    EXPECT_EQ(GAMEOPT_GetClockSpeed(), 3);
    EXPECT_EQ(GAMEOPT_GetOvertimeMode(), 2); // overtime, then a shoot-out
    // The default rules: penalty level 2, offside and icing on, nothing else.
    const std::uint32_t word = GAMEOPT_GetWord();
    EXPECT_EQ(GAMEOPT_Field(word, 0, 2), 2u); // difficulty
    EXPECT_EQ(GAMEOPT_Field(word, 6, 3), 2u);
    EXPECT_EQ(GAMEOPT_Field(word, 9, 1), 1u);
    EXPECT_EQ(GAMEOPT_Field(word, 10, 1), 1u);
    EXPECT_EQ(GAMEOPT_Field(word, 11, 2), 0u); // two-line pass, injuries
    for (int team = 0; team < 2; ++team) {
        const GameTeamRecord& t = g_GameData.team[team];
        EXPECT_EQ(t.goalies[0], 18);
        EXPECT_EQ(t.goalies[1], 19);
        // Every skater dresses on a forward line or a defence pair.
        std::set<int> dressed;
        for (const auto& line : t.forwardLines)
            dressed.insert(std::begin(line), std::end(line));
        for (const auto& pair : t.defencePairs)
            dressed.insert(std::begin(pair), std::end(pair));
        EXPECT_EQ(dressed.size(), 18u);
        EXPECT_EQ(*dressed.rbegin(), 17);
        int hands[2][2] = {}; // [goalie][hand]
        std::set<int> ratings;
        for (int i = 0; i < 20; ++i) {
            Skater* s = SKATER_Get(team * 20 + i);
            s->Init(team * 20 + i);
            ++hands[i >= 18][s->hand];
            const GamePlayerRecord& p = t.players[i];
            const std::uint32_t w[6] = {p.rating[0], p.rating[1], p.rating[2],
                                        p.rating[3], p.rating[4], p.wordB};
            SKATER_LoadRatingsFrom(s, w, i >= 18);
            for (int k : {0, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 15, 16}) {
                EXPECT_GE(s->base[k], 60) << i << " " << k;
                EXPECT_LE(s->base[k], 100) << i << " " << k;
                ratings.insert(s->base[k]);
            }
        }
        // Each player wears his roster number, one number to a player.
        CGameExecutor read(&g_GameData);
        std::set<std::int32_t> numbers;
        for (int i = 0; i < 20; ++i)
            numbers.insert(read.GetPlayerValue(team, 9, i));
        EXPECT_EQ(numbers.size(), 20u);
        EXPECT_EQ(*numbers.begin(), 1);
        EXPECT_EQ(*numbers.rbegin(), 20);
        EXPECT_EQ(hands[0][0] + hands[0][1], 18);
        EXPECT_GT(hands[0][0], 0);
        EXPECT_GT(hands[0][1], 0);
        EXPECT_EQ(hands[1][0], 1);
        EXPECT_EQ(hands[1][1], 1);
        EXPECT_GT(ratings.size(), 20u); // spread, not one value
    }
    // Every player has a spoken name of his own and each team its speech id;
    // the commentary says a name under its word's reduced id.
    std::set<std::uint32_t> spoken, teams;
    for (const GameTeamRecord& t : g_GameData.team) {
        teams.insert(t.code1);
        for (const GamePlayerRecord& p : t.players)
            spoken.insert(p.code2 >= 10000 ? p.code2 - 10000 : p.code2);
    }
    EXPECT_EQ(spoken.size(), 40u);
    EXPECT_EQ(spoken.count(0), 0u) << "a player without a name";
    EXPECT_EQ(teams.size(), 2u);
    EXPECT_EQ(teams.count(0), 0u) << "a team without a name";
    // The shoot-out order names five different skaters, the best shooters
    // (shot accuracy plus deking, ratings 5 and 7 as loaded) first.
    for (int team = 0; team < 2; ++team) {
        const auto score = [team](int p) {
            const Skater* s = SKATER_Get(team * 20 + p);
            return s->base[5] + s->base[7];
        };
        const std::uint8_t* order = g_GameData.team[team].bytes5;
        std::set<int> named(order, order + 5);
        EXPECT_EQ(named.size(), 5u) << team;
        EXPECT_LE(*named.rbegin(), 17) << team;
        for (int k = 1; k < 5; ++k)
            EXPECT_GE(score(order[k - 1]), score(order[k])) << team << " " << k;
        for (int p = 0; p < 18; ++p)
            if (!named.count(p)) {
                EXPECT_LE(score(p), score(order[4])) << team << " " << p;
            }
    }
    // Each side in its own uniform: teams 0 and 1 (art numbers 0 and 1), home
    // in jersey 0 and away in jersey 1, so uniforms 0 and 11; no custom logo.
    for (int side = 0; side < 2; ++side) {
        std::int32_t uniform = -1, logo = 0;
        SETUP_GetUniformNumbers(side, &uniform, &logo);
        EXPECT_EQ(g_GameData.teamIndex[side], side);
        EXPECT_EQ(uniform, side == 0 ? 0 : 11) << side;
        EXPECT_EQ(logo, -1) << side;
    }
    // The same options make the same bytes; a one-period match is mode 9.
    GameData a{}, b{};
    ASSERT_TRUE(SETUPGEN_Fill(&a, options));
    options.onePeriod = true;
    ASSERT_TRUE(SETUPGEN_Fill(&b, options));
    EXPECT_EQ(b.gameMode, 9);
    b.gameMode = a.gameMode;
    EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0);
    // Without the rules only those three fields differ.
    options.onePeriod = false;
    options.rules = false;
    ASSERT_TRUE(SETUPGEN_Fill(&b, options));
    EXPECT_EQ(b.optionWord, a.optionWord & ~((7u << 6) | (3u << 9)));
    b.optionWord = a.optionWord;
    EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0);
    // Each difficulty lands in bits 0-1 alone; one outside 0..3 is refused.
    options.rules = true;
    for (std::int32_t level : {0, 1, 3}) {
        options.level = level;
        ASSERT_TRUE(SETUPGEN_Fill(&b, options));
        EXPECT_EQ(b.optionWord, (a.optionWord & ~3u) | std::uint32_t(level)) << level;
    }
    b = a;
    for (std::int32_t level : {-1, 4}) {
        options.level = level;
        EXPECT_FALSE(SETUPGEN_Fill(&b, options)) << level;
    }
    options.level = 0;
    options.clockSpeed = 16;
    EXPECT_FALSE(SETUPGEN_Fill(&b, options));
}

// A short period: the block's period length, which the match takes for every
// period and an overtime never longer; none given is the usual 1200 seconds
// with overtimes of 300. A length beyond 1200 is refused by the generator
// and, in a block from outside, by the set-up checks.
TEST(SetupGen, APeriodLengthIsTheBlocksAndBoundsTheOvertime) {
    const struct {
        std::int32_t given, period, overtime;
    } cases[] = {{0, 1200, 300}, {10, 10, 10}, {299, 299, 299}, {600, 600, 300}, {1200, 1200, 300}};
    for (const auto& c : cases) {
        SetupGenOptions options;
        options.periodSeconds = c.given;
        ASSERT_TRUE(SETUPGEN_Fill(&g_GameData, options)) << c.given;
        EXPECT_EQ(g_GameData.periodSeconds, c.given);
        EXPECT_EQ(GAMEDATA_SettingsFault(g_GameData), nullptr) << c.given;
        EXPECT_EQ(GAMEOPT_GetPeriodSeconds(), c.period) << c.given;
        EXPECT_EQ(GAMEOPT_GetShortOvertimeSeconds(), c.overtime) << c.given;
    }
    SetupGenOptions options;
    options.periodSeconds = 1201;
    GameData refused{};
    EXPECT_FALSE(SETUPGEN_Fill(&refused, options));
    g_GameData.periodSeconds = 1201;
    EXPECT_NE(GAMEDATA_SettingsFault(g_GameData), nullptr);
    GAMEDATA_Reset(&g_GameData);
}

// A person's side: the side's first controller slot holds the device, its
// default profile (device + 1) and the local terminal, which the block's word
// carries as its stamp with the slot's bit in the active-slot mask; the
// computer's sides keep their slots free, and a computer-only block has no
// person's byte at all.
TEST(SetupGen, APersonTakesTheSidesFirstControllerSlot) {
    SetupGenOptions options;
    GameData computer{};
    ASSERT_TRUE(SETUPGEN_Fill(&computer, options));
    EXPECT_EQ(computer.activeControllers, 0u);
    for (int slot = 0; slot < 12; ++slot) {
        EXPECT_EQ(computer.slotControllers[slot], 6) << slot;
        EXPECT_EQ(computer.slotFlags[slot], 0) << slot;
        EXPECT_EQ(computer.slotBytes[slot], 0) << slot;
    }
    const struct { std::int32_t home, away; } cases[] = {{0, -1}, {-1, 0}, {2, 0}, {5, 1}};
    for (const auto& c : cases) {
        options.controller[0] = c.home;
        options.controller[1] = c.away;
        GameData person{};
        ASSERT_TRUE(SETUPGEN_Fill(&person, options)) << c.home << " " << c.away;
        std::uint32_t mask = 0;
        for (int side = 0; side < 2; ++side) {
            const std::int32_t device = side == 0 ? c.home : c.away;
            for (int slot = side * 6; slot < side * 6 + 6; ++slot) {
                const bool taken = device >= 0 && slot == side * 6;
                EXPECT_EQ(person.slotControllers[slot], taken ? device : 6) << slot;
                EXPECT_EQ(person.slotFlags[slot], taken ? device + 1 : 0) << slot;
                EXPECT_EQ(person.slotBytes[slot], taken ? person.localTerminal : 0) << slot;
            }
            if (device >= 0)
                mask |= 1u << (side * 6);
        }
        EXPECT_EQ(person.activeControllers, std::uint32_t(person.localTerminal) << 28 | mask);
        // Nothing else differs from the computer's block.
        std::memcpy(person.slotFlags, computer.slotFlags, 28);
        std::memcpy(person.slotControllers, computer.slotControllers, 12);
        EXPECT_EQ(std::memcmp(&person, &computer, sizeof person), 0);
    }
    // One device plays one side; a device outside 0..5 is refused.
    GameData refused{};
    for (const auto& c : {std::pair{0, 0}, std::pair{3, 3}, std::pair{6, -1}, std::pair{-1, -2}}) {
        options.controller[0] = c.first;
        options.controller[1] = c.second;
        EXPECT_FALSE(SETUPGEN_Fill(&refused, options)) << c.first << " " << c.second;
    }
}

// The coaches change the lines of a side no person plays unless asked
// otherwise: mode 1 in bits 8-9 of each side's settings word; the option sets
// any mode 0..3 there alone.
TEST(SetupGen, TheLineChangeModeIsWrittenForBothSides) {
    SetupGenOptions options;
    GameData a{}, b{};
    ASSERT_TRUE(SETUPGEN_Fill(&a, options));
    for (int side = 0; side < 2; ++side)
        EXPECT_EQ((a.sideSettings[side] >> 8) & 3, 1u) << side;
    for (std::int32_t mode : {0, 2, 3}) {
        options.lineChanges = mode;
        ASSERT_TRUE(SETUPGEN_Fill(&b, options)) << mode;
        for (int side = 0; side < 2; ++side) {
            EXPECT_EQ((b.sideSettings[side] >> 8) & 3, std::uint32_t(mode)) << side;
            b.sideSettings[side] = a.sideSettings[side];
        }
        EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0) << mode;
    }
    for (std::int32_t mode : {-1, 4}) {
        options.lineChanges = mode;
        EXPECT_FALSE(SETUPGEN_Fill(&b, options)) << mode;
    }
}

} // namespace
