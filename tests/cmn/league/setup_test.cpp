/*
 * Checks the path from a league game to the data block a match starts from. The fixture builds a
 * league of two teams with one roster; the tests then call SetUpGame, which fills players, lines
 * and rules, and after it SetUpTeamsAndArena, which adds the arena and checks the finished block.
 * The expected values follow one renumbering: roster places become match slots, with the undressed
 * player left out.
 */
#include "cmn/gameinterface/gamedata.h"
#include "cmn/gameinterface/gameexecutor.h"
#include "cmn/league/holder.h"
#include "cmn/league/leaguearenareader.h"
#include "cmn/league/leaguelineslots.h"
#include "cmn/league/leaguerosterwriter.h"
#include "cmn/league/leaguerules.h"
#include "cmn/league/leagueseason.h"
#include "cmn/league/leagueteaminforeader.h"

#include "support/league_testdb.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// League team 0 holds league players 0..19: forwards 0..11 (11 not dressed),
// defencemen 12..17, goalies 18 and 19; league team 1 has nobody. Game 0 is
// team 0 at home to team 1.
class MatchSetup : public LeagueTestDb {
protected:
    void SetUp() override {
        LeagueTestDb::SetUp();
        gamedbwrite::LeagueDbSize z;
        z.teams = 6;
        z.scheduleGames = 8;
        z.playersPerTeam = 1; // created player k is player index 6 + k
        z.customPlayers = 20;
        Start(z);
        std::vector<int> global;
        for (int k = 0; k < 20; ++k) {
            // Player k is rated 20 + k throughout, so a rating read back tells whose it is: player
            // 3 gives the 23 used below.
            MakeCreatedPlayer(k, k < 12 ? k % 3 : k < 18 ? 3 : 4, 20 + k);
            global.push_back(6 + k);
        }
        OpenSeasonWith(global);
        season = LEAGUE_GetHolder()->GetSeason();
        season->SetPlayoffRound(0);
        for (int t : {0, 1}) {
            CLeagueTeamRecord team{};
            CLeagueTeamInfoReader().ReadStockOrCustomTeam(t, &team);
            ASSERT_EQ(CLeagueTeamWriter().AddTeamToLeague(team), t);
        }
        CLeagueArenaRecord rink{};
        std::snprintf(rink.name, sizeof rink.name, "Rink");
        rink.custom = 1;
        rink.type = 1;
        ASSERT_TRUE(CLeagueArenaWriter().AddArena(0, rink));

        auto r = std::make_unique<CLeagueRosterRecord>();
        *r = CLeagueRosterRecord{};
        r->playerCount = 20;
        for (int k = 0; k < 20; ++k) {
            r->players[k] = std::uint16_t(k);
            r->dressed[k] = k == 11 ? 0 : 1;
            r->jerseys[k] = std::int8_t(k + 1);
        }
        const auto place = [&](int player, int kind, int slot) {
            // A place is stored from the player's side: a byte in his own row marks the kind and
            // slot he fills, so one player, such as 1 or 2, can hold several places.
            r->lineSlots[player][ROSTER_SlotByte(kind, slot)] = 1;
        };
        place(0, 0, 0);
        place(1, 0, 1);
        place(2, 0, 2);
        place(11, 1, 0); // held by a player who is not dressed
        place(12, 4, 0);
        place(13, 4, 1);
        place(1, ROSTER_LINE_PP5, 0);
        place(2, ROSTER_LINE_SHOOTOUT, 0);
        place(19, ROSTER_LINE_GOALIES, 0);
        place(18, ROSTER_LINE_GOALIES, 1);
        ASSERT_TRUE(CLeagueRosterWriter().WriteTeamRoster(0, *r));
        // The block is global and shared by the tests, so what an earlier one left in it is
        // cleared here.
        GAMEDATA_Reset(&g_GameData);
    }
    static void Rules(int rinkType) {
        // The 10 in the third place is the clock speed that comes out as option 1 = 10 - 5, and
        // the 3 after rinkType is the tie-break read as option 10.
        const std::int32_t rules[LEAGUE_RULEWORDS] = {0, 2, 10, 2,        1, 1, 1,
                                                      0, 1, 0,  rinkType, 3, 0, 0};
        ASSERT_TRUE(CLeagueRulesWriter().WriteRules(rules));
    }

    CLeagueSeason* season = nullptr;
    CSimGameExecutor exec{&g_GameData};
};

} // namespace

TEST_F(MatchSetup, PlayersLinesAndTeamValuesGoIntoTheirSlots) {
    Rules(2);
    ASSERT_TRUE(season->SetUpGame(&exec, 0));
    EXPECT_EQ(exec.GetMatchValue(0), 0);
    EXPECT_EQ(exec.GetOption(0), 2);
    EXPECT_EQ(exec.GetOption(1), 5) << "ClockSpeed 10 held less 5";
    EXPECT_EQ(exec.GetTeamValue(0, 11), 1) << "level 2";

    // Dressed skaters take slots 0.. in roster order, goalies 18 and 19.
    EXPECT_EQ(exec.GetPlayerValue(0, 0, 10), 10);
    EXPECT_EQ(exec.GetPlayerValue(0, 0, 11), 12) << "the undressed player 11 has no slot";
    EXPECT_EQ(exec.GetPlayerValue(0, 0, 16), 17);
    // Value 1 is the player's position plus 1, which leaves 0 free for an empty slot: a
    // defenceman, position 3, gives 4 and a goalie, position 4, gives 5.
    EXPECT_EQ(exec.GetPlayerValue(0, 1, 16), 4);
    EXPECT_EQ(exec.GetPlayerValue(0, 1, 17), 0) << "an empty slot";
    EXPECT_EQ(exec.GetPlayerValue(0, 0, 18), 18);
    EXPECT_EQ(exec.GetPlayerValue(0, 1, 18), 5);
    EXPECT_EQ(exec.GetPlayerRating(1, 0, 2, 3), 24)
        << "overall rating: every rating 23 weighs to 24";
    EXPECT_EQ(exec.GetPlayerValue(1, 1, 0), 0) << "the away team has nobody";

    for (int pos = 0; pos < 3; ++pos)
        EXPECT_EQ(exec.GetLineup(0, 0, 0, pos), pos);
    EXPECT_EQ(exec.GetLineup(0, 0, 1, 0), 255) << "an undressed holder leaves the place empty";
    // Lines name match slots, not roster places: with player 11 left out, defencemen 12 and 13
    // have moved down to slots 11 and 12.
    EXPECT_EQ(exec.GetLineup(1, 0, 0, 0), 11);
    EXPECT_EQ(exec.GetLineup(1, 0, 0, 1), 12);
    EXPECT_EQ(exec.GetLineup(2, 0, 0, 0), 1);
    EXPECT_EQ(exec.GetLineupByte(3, 0, 0), 2) << "first shoot-out shooter";
    EXPECT_EQ(exec.GetLineupByte(0, 0, 0), 19) << "the starter";
    EXPECT_EQ(exec.GetLineupByte(0, 0, 1), 18);

    // A full season swaps the uniforms: the home side wears its second.
    EXPECT_EQ(exec.GetTeamValue(0, 5), 1);
    EXPECT_EQ(exec.GetTeamValue(1, 5), 0);
    EXPECT_STREQ(exec.GetTeamText(0, 0), "Team 0");

    EXPECT_TRUE(season->SetUpTeamsAndArena(&exec, true));
    EXPECT_EQ(GAMEDATA_SetupFault(g_GameData), nullptr) << "the match takes the block as it is";
    EXPECT_EQ(exec.GetLineupByte(0, 1, 0), 18) << "a team without goalie lines";
    EXPECT_EQ(exec.GetOption(9), 1) << "RinkType 2 takes the arena's kind";
    EXPECT_EQ(exec.GetOption(10), 3) << "a regular-season game keeps the rules' tie-break";
    EXPECT_STREQ(exec.GetMatchText(0), "Rink");

    // A line place that names no player record fails the final check.
    exec.SetLineup(0, 1, 0, 0, 30);
    EXPECT_FALSE(season->SetUpTeamsAndArena(&exec, true));
}

TEST_F(MatchSetup, PlayoffGamesTakeTheLeaguesTieBreakAndRinkTypeOneStays) {
    Rules(1);
    // The rules still say 3 for the tie-break while the setting says 0, so option 10 shows which
    // of the two was taken.
    ASSERT_TRUE(CLeagueSettingsWriter().SetSetting(LEAGUE_SETTING_PLAYOFFTIEBREAK, 0));
    season->SetPlayoffRound(2);
    ASSERT_TRUE(season->SetUpGame(&exec, 0));
    EXPECT_TRUE(season->SetUpTeamsAndArena(&exec, false));
    EXPECT_EQ(exec.GetOption(9), 1);
    EXPECT_EQ(exec.GetOption(10), 0);
}
