// Team blocks from the league and their check on the receiving machine, and
// the offline team changes that load teams into the match's record.
#include "cmn/gameinterface/gamedata.h"
#include "cmn/gameinterface/gameexecutor.h"
#include "cmn/online/gamesetup.h"
#include "cmn/online/teamblock.h"
#include "lib/platform/core/lebytes.h"
#include "support/league_testdb.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

struct Recorder final : OnlineSetupEvents {
    std::vector<std::string> names;
    void Fire(const char* name) override { names.emplace_back(name); }
};

// The player at index p starts at kPlayer + 76 * p, so byte 53 of player 4 lies 304 + 53 = 357
// bytes into the player area.
constexpr int kPlayer = TEAMBLOCK_PLAYERS, kSize = 76;

class LeagueTeamBlock : public LeagueTestDb {
protected:
    void SetUp() override {
        LeagueTestDb::SetUp();
        gamedbwrite::LeagueDbSize z;
        z.teams = 4;
        z.playersPerTeam = 20;
        z.stockRosters = true;
        Start(z);
        GAMESETUP_SetEvents(&events);
    }
    // The setup object goes first, then the executor manager the offline test filled, and the
    // event sink is unhooked before the fixture that owns it disappears.
    void TearDown() override {
        COnlineGameSetup::Destroy();
        GAMEEXEC_ResetManager();
        GAMESETUP_SetEvents(nullptr);
        LeagueTestDb::TearDown();
    }
    Recorder events;
};

TEST_F(LeagueTeamBlock, ALoadedTeamVerifiesAndAnyAlteredPlayerFails) {
    OnlineTeamBlock block;
    // The 0xAB pattern makes writes visible: a refused load must leave the block exactly as it
    // was.
    std::memset(block.bytes, 0xAB, sizeof block.bytes);
    const OnlineTeamBlock before = block;
    EXPECT_FALSE(GAMESETUP_LoadTeam(200, 3, &block)) << "not a team of the database";
    EXPECT_EQ(std::memcmp(block.bytes, before.bytes, sizeof block.bytes), 0);

    ASSERT_TRUE(GAMESETUP_LoadTeam(2, 3, &block));
    EXPECT_EQ(LE_load32(block.bytes + TEAMBLOCK_TEAM), 2u);
    EXPECT_EQ(LE_load32(block.bytes + TEAMBLOCK_OWNER), 3u);
    EXPECT_NE(block.bytes[TEAMBLOCK_VALUES + 20], 0) << "the team's name";
    int named = 0;
    for (int p = 0; p < 20; ++p)
        named += LE_load32(block.bytes + kPlayer + kSize * p + 48) != 0;
    EXPECT_EQ(named, 20) << "every dressed player carries ratings";
    // These bytes held 0xAB before the load, so finding zeros shows that LoadTeam cleared them
    // itself instead of leaving the caller's contents.
    for (int i = TEAMBLOCK_SENT; i < TEAMBLOCK_SIZE; ++i)
        ASSERT_EQ(block.bytes[i], 0) << "file ids stay 0";
    EXPECT_TRUE(GAMESETUP_VerifyTeam(block));
    EXPECT_TRUE(GAMESETUP_ValidateTeamBlock(block)) << "a peer takes it";

    // Supplies a genuine player of team 1 to plant in team 2's block, so that case fails on
    // membership and not on nonsense data.
    OnlineTeamBlock other;
    ASSERT_TRUE(GAMESETUP_LoadTeam(1, 3, &other));
    struct Case {
        const char* what;
        std::function<void(OnlineTeamBlock&)> alter;
    };
    const Case cases[] = {
        {"one rating bit", [](OnlineTeamBlock& b) { b.bytes[kPlayer + kSize * 4 + 53] ^= 1; }},
        {"a goalie's rating", [](OnlineTeamBlock& b) { b.bytes[kPlayer + kSize * 19 + 60] ^= 8; }},
        {"position", [](OnlineTeamBlock& b) { b.bytes[kPlayer + kSize * 3] ^= 1; }},
        {"a player of another team",
         [&](OnlineTeamBlock& b) { std::memcpy(b.bytes + kPlayer, other.bytes + kPlayer, kSize); }},
        {"a player left out",
         [](OnlineTeamBlock& b) { std::memset(b.bytes + kPlayer + kSize * 7, 0, kSize); }},
        {"a player twice",
         [](OnlineTeamBlock& b) {
             // Player 0 overwrites player 1, so the block still has 20 filled places; counting
             // players would not be enough to catch it.
             std::memcpy(b.bytes + kPlayer + kSize, b.bytes + kPlayer, kSize);
         }},
        {"the team index", [](OnlineTeamBlock& b) { LE_store32(b.bytes + TEAMBLOCK_TEAM, 1); }},
        {"no team", [](OnlineTeamBlock& b) { LE_store32(b.bytes + TEAMBLOCK_TEAM, ~0u); }},
    };
    for (const Case& c : cases) {
        // Every case alters a fresh copy, so a failure comes from that one change and not from
        // those before it.
        OnlineTeamBlock altered = block;
        c.alter(altered);
        EXPECT_FALSE(GAMESETUP_VerifyTeam(altered)) << c.what;
    }
    // Names and the owner are not the league's to check.
    OnlineTeamBlock renamed = block;
    // Byte 16 of a player belongs to the name. Together with the owner, it may differ from the
    // league without the check failing.
    renamed.bytes[kPlayer + 16] = 'Z';
    LE_store32(renamed.bytes + TEAMBLOCK_OWNER, 9);
    EXPECT_TRUE(GAMESETUP_VerifyTeam(renamed));
}

TEST_F(LeagueTeamBlock, OfflineTeamChangesLoadTheSidesAndSwapThem) {
    // The executor is created before the setup object touches the global match record; TearDown
    // drops it again through GAMEEXEC_ResetManager.
    ASSERT_NE(GAMEEXEC_GetManager()->CreateExecutor(2), nullptr);
    auto* r = reinterpret_cast<std::uint8_t*>(&g_GameData);
    ASSERT_TRUE(COnlineGameSetup::Create(0, &g_GameData, {}));
    COnlineGameSetup* setup = COnlineGameSetup::Get();
    ASSERT_TRUE(setup->ChangeSetting(0, {0, 1, 0, 0}));
    ASSERT_TRUE(setup->ChangeSetting(1, {1, 3, 0, 0}));
    EXPECT_EQ(g_GameData.teamIndex[0], 1);
    EXPECT_EQ(g_GameData.teamIndex[1], 3);
    // A side's data is 1704 bytes long with the team name at byte 20, so the away name is read at
    // 1704 + 20. The two names must differ, or the swap checked below would prove nothing.
    const std::string home(reinterpret_cast<char*>(r) + 20),
        away(reinterpret_cast<char*>(r) + 1704 + 20);
    EXPECT_NE(home, away);
    // Each side holds what a block of its team holds.
    OnlineTeamBlock loaded, stored;
    ASSERT_TRUE(GAMESETUP_LoadTeam(3, 0, &loaded));
    // Side 1 is the away side, which now holds team 3, so its block must match a fresh load of
    // team 3 in all 20 * 76 = 1520 player bytes.
    GAMESETUP_MakeTeamBlock(r, 1, 0, &stored);
    EXPECT_EQ(
        std::memcmp(loaded.bytes + TEAMBLOCK_PLAYERS, stored.bytes + TEAMBLOCK_PLAYERS, 20 * kSize),
        0);
    EXPECT_TRUE(GAMESETUP_VerifyTeam(stored));

    // Change kind 2 exchanges the sides: the indices go from 1 and 3 to 3 and 1, and the names
    // move with them. It fires both team events, which makes four with the two from the single
    // changes.
    ASSERT_TRUE(setup->ChangeSetting(2, {}));
    EXPECT_EQ(g_GameData.teamIndex[0], 3);
    EXPECT_EQ(g_GameData.teamIndex[1], 1);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(r) + 20), away);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(r) + 1704 + 20), home);
    EXPECT_EQ(events.names, (std::vector<std::string>{"HomeTeamChanged", "AwayTeamChanged",
                                                      "HomeTeamChanged", "AwayTeamChanged"}));
    // A team the database does not list changes nothing and tells nobody.
    ASSERT_TRUE(setup->ChangeSetting(0, {0, 77, 0, 0}));
    // The refused change still returned true, so a caller cannot tell from the result that nothing
    // happened; the index stays at the 3 left by the swap.
    EXPECT_EQ(g_GameData.teamIndex[0], 3);
    EXPECT_EQ(events.names.size(), 4u);
}

} // namespace
