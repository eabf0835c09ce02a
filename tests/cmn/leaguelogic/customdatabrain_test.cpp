/*
 * Checks the brain behind the pages for custom teams and created players, along with the fixed
 * lists those pages choose from. The brain keeps one team with its roster and one player as
 * working copies: a test fills their fields, asks the brain to save, and then looks at the tables,
 * arenas, lines and free agents the save should have changed. To edit, the list is entered first
 * and an entry is picked by its place in that list. The tests of the fixed lists need no database.
 */
#include "cmn/league/leaguearenareader.h"
#include "cmn/league/leaguelinepreparer.h"
#include "cmn/league/leaguelogicapi.h"
#include "cmn/league/leaguereaderwritermixin.h"
#include "cmn/league/leaguerecords.h"
#include "cmn/league/leaguerosterinforeader.h"
#include "cmn/leaguelogic/customdatabrain.h"
#include "cmn/leaguelogic/freeagentpool.h"
#include "cmn/leaguelogic/leaguelogicinstall.h"
#include "cmn/leaguelogic/linebuilder.h"
#include "cmn/leaguelogic/roster.h"
#include "lib/platform/math/random.h"

#include "support/league_testdb.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Two stock teams of 20 and 40 stock players on no roster (two cycles of 18
// skaters and 2 goalies from index 40 on): the pages' choice of players.
class CustomDataBrain : public LeagueTestDb {
protected:
    void SetUp() override {
        LeagueTestDb::SetUp();
        gamedbwrite::LeagueDbSize z;
        z.teams = 2;
        z.playersPerTeam = 20;
        z.stockRosters = true;
        z.freeAgents = 40;
        Start(z);
        // The line preparer and the league logic are installed before the brain is reset, so that
        // its saves find both in place.
        LINEBUILDER_InstallLeaguePreparer();
        LEAGUELOGIC_Install();
        RAND_Seed(4);
        brain.Reset();
    }
    void TearDown() override {
        // The brain lets go of what it holds before the roster blocks are counted, so a count
        // above zero means that a block was left behind. The preparer and the logic are global and
        // are taken out again for the next test.
        brain.Release();
        LEAGUE_SetLinePreparer(nullptr);
        LEAGUE_SetLogic(nullptr);
        EXPECT_EQ(ROSTER_BlockCount(), 0);
        LeagueTestDb::TearDown();
    }
    // Players 40 + k: skaters for k % 20 < 18, goalies else.
    static std::int32_t Skater(int k) { return 40 + (k / 18) * 20 + k % 18; }
    // Gives the first goalie of a cycle: player 58 for 0 and player 78 for 1.
    static std::int32_t Goalie(int k) { return 58 + k * 20; }
    // A team without a roster makes the read fail and counts as 0, which is how the test sees that
    // a deleted team's roster is gone.
    static std::int32_t RosterRows(std::int32_t team) {
        CLeagueRosterRecord r{};
        r.state = 2;
        CLeagueRosterInfoReader reader;
        return reader.ReadTeamRoster(team, &r) ? r.playerCount : 0;
    }
    CCustomDataBrain brain;
};

TEST_F(CustomDataBrain, ACustomTeamNeedsEighteenSkatersAndTwoGoaliesAndIsSavedEditedAndDeleted) {
    // One skater short of the 18 needed, with both goalies, so the first save can fail only over
    // the skaters. The next one has 18 skaters and a single goalie.
    for (int k = 0; k < 17; ++k)
        ASSERT_EQ(brain.AddPlayerToTeam(Skater(k)), CUSTOMDATA_DONE);
    brain.AddPlayerToTeam(Goalie(0));
    brain.AddPlayerToTeam(Goalie(1));
    std::strcpy(brain.team.fullName, "Kladno Knights");
    std::strcpy(brain.team.abbreviation, "KLK");
    std::strcpy(brain.team.arenaName, "Home Ice");
    EXPECT_EQ(brain.SaveTeam(), CUSTOMDATA_FEWSKATERS);
    brain.AddPlayerToTeam(Skater(17));
    brain.RemovePlayerFromTeam(Goalie(1));
    EXPECT_EQ(brain.SaveTeam(), CUSTOMDATA_FEWGOALIES);
    EXPECT_EQ(brain.GetPositionCount(4), 1);
    brain.AddPlayerToTeam(Goalie(1));
    // Counted just before the save that succeeds, so the later checks can tell an added row from
    // one that was edited in place.
    const std::uint16_t teams = Rows("CTEA");
    ASSERT_EQ(brain.SaveTeam(), CUSTOMDATA_DONE);
    const std::int32_t index = brain.team.teamId;
    EXPECT_EQ(index, 2) << "after the two stock teams";
    EXPECT_EQ(Rows("CTEA"), teams + 1);
    EXPECT_EQ(RosterRows(index), 20);
    {
        CLineBuilder lines;
        lines.Init(index);
        EXPECT_EQ(lines.CheckLines(), ROSTER_STATUS_READY) << "the lines were filled";
        lines.Release();
    }
    CLeagueArenaRecord arena{};
    // The arena is stored under the team's own index, with its name taken from the team record.
    // The test sets no city, so the one found comes from the defaults.
    ASSERT_TRUE(CLeagueArenaReader().ReadArena(index, &arena));
    EXPECT_STREQ(arena.name, "Home Ice");
    EXPECT_STREQ(arena.city, "CITY_BALTIMORE") << "city 100";
    EXPECT_EQ(arena.capacity, 21000);

    // The list, the edit and a save in place.
    brain.Reset();
    // EnterTeam builds the list that TeamCount and EditTeam work on. EditTeam wants the place in
    // that list and not the team index, so the place is searched for by name.
    brain.EnterTeam();
    std::int32_t ours = -1;
    char name[40] = {};
    for (std::int32_t i = 0; i < brain.TeamCount(); ++i)
        if (brain.GetTeamListText(i, 0, name, sizeof name) && !std::strcmp(name, "Kladno Knights"))
            ours = i;
    ASSERT_GE(ours, 0);
    brain.EditTeam(ours);
    EXPECT_EQ(brain.team.teamId, index);
    EXPECT_EQ(brain.roster.playerCount, 20);
    EXPECT_EQ(brain.GetPositionCount(4), 2);
    std::int32_t value = 0;
    EXPECT_EQ(brain.GetTeamValue(CTEAM_HOMEJERSEY, &value), CUSTOMDATA_DONE);
    EXPECT_EQ(value, 100);
    EXPECT_EQ(brain.GetTeamValue(3, &value), CUSTOMDATA_UNKNOWNCODE);
    // A known code with no place for the answer has an error of its own, apart from the one for an
    // unknown code.
    EXPECT_EQ(brain.GetTeamValue(CTEAM_CITY, nullptr), CUSTOMDATA_NOANSWERROOM);
    std::strcpy(brain.team.fullName, "Kladno Kings");
    brain.AddPlayerToTeam(Skater(18));
    // EditTeam loaded the team with its teamId, so this save writes over the same row; the added
    // skater brings the roster to 21.
    ASSERT_EQ(brain.SaveTeam(), CUSTOMDATA_DONE);
    EXPECT_EQ(Rows("CTEA"), teams + 1) << "edited, not added";
    EXPECT_EQ(RosterRows(index), 21);

    // Deleting works on the team being edited and takes its roster and its arena along with the
    // row.
    EXPECT_EQ(brain.DeleteTeam(), CUSTOMDATA_DONE);
    EXPECT_EQ(Rows("CTEA"), teams);
    EXPECT_EQ(RosterRows(index), 0);
    CLeagueArenaRecord gone{};
    EXPECT_FALSE(CLeagueArenaReader().ReadArena(index, &gone)) << "its arena went too";
}

TEST_F(CustomDataBrain, TheRosterTakesFortyAndARemovalTakesTheFirstPlaceOnly) {
    // Thirty different skaters are added and then the first nine again, so the roster does take
    // the same player twice. The goalie fills the fortieth place.
    for (int k = 0; k < 39; ++k)
        ASSERT_EQ(brain.AddPlayerToTeam(Skater(k % 30)), CUSTOMDATA_DONE);
    ASSERT_EQ(brain.AddPlayerToTeam(Goalie(0)), CUSTOMDATA_DONE);
    const CLeagueRosterRecord full = brain.roster;
    EXPECT_EQ(brain.AddPlayerToTeam(Skater(0)), CUSTOMDATA_ROSTERFULL);
    EXPECT_EQ(std::memcmp(&full, &brain.roster, sizeof full), 0) << "the 41st changes nothing";
    // Skater(3) stands at places 3 and 33.
    ASSERT_EQ(brain.RemovePlayerFromTeam(Skater(3)), CUSTOMDATA_DONE);
    // The first Skater(3) leaves place 3 and those behind him move up by one, so his second entry
    // goes from 33 to 32 and the goalie from 39 to 38.
    EXPECT_EQ(brain.roster.playerCount, 39);
    EXPECT_EQ(brain.roster.players[3], Skater(4));
    EXPECT_EQ(brain.roster.players[32], Skater(3));
    EXPECT_EQ(brain.GetPositionCount(4), 1);
    std::int32_t player = -1, source = -1;
    EXPECT_TRUE(brain.GetRosterEntry(38, &player, &source));
    EXPECT_EQ(player, Goalie(0));
    EXPECT_FALSE(brain.GetRosterEntry(39, &player, &source));
}

TEST_F(CustomDataBrain, ACreatedPlayerGoesToTheFreeAgentsOrHisTeamAndIsEditedAndDeleted) {
    std::strcpy(brain.player.firstName, "Jaromir");
    std::strcpy(brain.player.lastName, "Newman");
    brain.player.penaltySlider = 5;
    // Here CUSTOMDATA_DONE means that the name is still free. After the save the same question
    // answers that it is taken.
    EXPECT_EQ(brain.FindPlayerIdByName(), CUSTOMDATA_DONE);
    ASSERT_EQ(brain.SaveNewPlayer(), CUSTOMDATA_DONE);
    // The save fills in the new player's index. It is kept here because the next player overwrites
    // the working copy.
    const std::int32_t agent = brain.player.playerIndex;
    EXPECT_TRUE(CFreeAgentPool().IsFreeAgent(agent));
    EXPECT_EQ(brain.FindPlayerIdByName(), CUSTOMDATA_NAMETAKEN);

    // One more for team 1's roster.
    brain.SetDefaultPlayer();
    std::strcpy(brain.player.firstName, "Rostered");
    std::strcpy(brain.player.lastName, "Player");
    brain.player.freeAgent = 0;
    brain.player.team = 1;
    ASSERT_EQ(brain.SaveNewPlayer(), CUSTOMDATA_DONE);
    const std::int32_t rostered = brain.player.playerIndex;
    EXPECT_FALSE(CFreeAgentPool().IsFreeAgent(rostered));
    EXPECT_GE(CRoster(1).FindPlayer(rostered), 0);

    brain.EnterPlayer();
    std::int32_t a = -1, r = -1;
    for (std::int32_t i = 0; i < brain.PlayerCount(); ++i) {
        char first[20] = {};
        // A column is read as text into the buffer or as a number through the last pointer; the
        // one not wanted is passed as null.
        brain.GetPlayerListValue(i, 0, first, sizeof first, nullptr);
        a = std::strcmp(first, "Jaromir") == 0 ? i : a;
        r = std::strcmp(first, "Rostered") == 0 ? i : r;
    }
    ASSERT_GE(a, 0);
    ASSERT_GE(r, 0);
    brain.EditPlayer(a);
    EXPECT_EQ(brain.player.playerIndex, agent);
    EXPECT_EQ(brain.player.penaltySlider, 5) << "PENA 34 shows slider 5";
    EXPECT_EQ(brain.player.freeAgent, 1);
    std::int32_t flag = 0;
    EXPECT_EQ(brain.GetPlayerFlag(15, &flag), CUSTOMDATA_DONE);
    EXPECT_EQ(flag, 1);
    brain.player.jersey = 91;
    ASSERT_EQ(brain.SaveEditedPlayer(), CUSTOMDATA_DONE);
    std::int32_t jersey = 0;
    // The list is entered again to show the stored jersey. The edit added no player, so place a
    // still leads to the same one.
    brain.EnterPlayer();
    brain.GetPlayerListValue(a, 2, nullptr, 0, &jersey);
    EXPECT_EQ(jersey, 91);

    // A player on a team's roster cannot be deleted, while a free agent can, and his entry in the
    // pool goes with him.
    EXPECT_EQ(brain.DeletePlayer(r), CUSTOMDATA_ONTEAM);
    const std::uint16_t agents = Rows("FREE");
    EXPECT_EQ(brain.DeletePlayer(a), CUSTOMDATA_DONE);
    EXPECT_EQ(Rows("FREE"), agents - 1) << "no free agent without a player";
    EXPECT_EQ(LEAGUE_GetPlayerSource(agent).sourceTable, -1);

    // A write that fails leaves the roster and the free agents alone.
    for (std::int32_t id = 200; Rows("CPBT") < 64; ++id)
        ASSERT_EQ(Insert("CPBT", {{"INDX", id}}), 0u);
    // Both tables are kept byte for byte, because a player who could not be written must not be
    // left in the pool or on a roster. The save is tried once for each of the two.
    const std::vector<std::uint8_t> free = Image("FREE"), rosters = Image("ROST");
    brain.SetDefaultPlayer();
    std::strcpy(brain.player.lastName, "Toomany");
    EXPECT_EQ(brain.SaveNewPlayer(), CUSTOMDATA_NOTWRITTEN);
    brain.player.freeAgent = 0;
    brain.player.team = 1;
    EXPECT_EQ(brain.SaveNewPlayer(), CUSTOMDATA_NOTWRITTEN);
    EXPECT_EQ(Image("FREE"), free);
    EXPECT_EQ(Image("ROST"), rosters);
}

TEST(CustomDataLists, HeadsHornsLevelsAndTheDescendingOrder) {
    EXPECT_EQ(CUSTOMDATA_GetCityCount(), 131);
    EXPECT_EQ(CUSTOMDATA_GetCitySpeechId(130), 255);
    EXPECT_STREQ(CUSTOMDATA_GetCityName(73), "CITY_VANCOUVER");
    EXPECT_EQ(CUSTOMDATA_GetCountryCount(), 82);
    EXPECT_EQ(CUSTOMDATA_GetGoalHornId(28), 97);
    EXPECT_EQ(CUSTOMDATA_GetGoalHornId(31), 11);
    // The horn names are numbered from 1 and the list from 0, so place 31 is horn 32.
    EXPECT_STREQ(CUSTOMDATA_GetGoalHornName(31), "CTARN_GOAL_HORN32");
    EXPECT_EQ(CUSTOMDATA_GetPeriodHornId(20), 89);
    EXPECT_EQ(CUSTOMDATA_GetChantSpeechId(8), 78);
    EXPECT_EQ(CUSTOMDATA_FindHeadType(1197), 8);
    EXPECT_EQ(CUSTOMDATA_FindHeadType(4242), -1);
    // A failed FindHeadType remembers the art id it was asked for, and place -1 gives it back.
    // This line therefore depends on the search for 4242 just before it.
    EXPECT_EQ(CUSTOMDATA_GetHeadTypeValue(-1), 4242) << "the art id not found is kept";
    EXPECT_EQ(CUSTOMDATA_GetHeadTypeValue(50), 1997);
    // Levels below 0 count as 0 and those above 5 as 5. Between them 1 and 2 share a value, and so
    // do 3 and 4.
    const std::int32_t levels[][2] = {{-3, 15}, {0, 15}, {1, 35}, {2, 35},
                                      {3, 50},  {4, 50}, {5, 60}, {9, 60}};
    for (const auto& l : levels)
        EXPECT_EQ(CUSTOMDATA_LevelValue(l[0]), l[1]) << l[0];
    // The extreme values are here because a comparison by plain subtraction would overflow on them
    // and sort them wrongly.
    std::int32_t values[] = {3, -7, 12, 0, 12, 2147483647, -2147483647};
    std::qsort(values, std::size(values), sizeof values[0], CUSTOMDATA_CompareDescending);
    const std::int32_t sorted[] = {2147483647, 12, 12, 3, 0, -7, -2147483647};
    EXPECT_TRUE(std::equal(std::begin(values), std::end(values), std::begin(sorted)))
        << "no overflow at the ends";
}

TEST(CustomDataLists, BuiltInFirstNamesAreCutToTheirFieldAndFoundByNameOrSpeechId) {
    EXPECT_EQ(CUSTOMDATA_GetPrefabNameCount(), 211);
    char name[20];
    for (std::int32_t n : {-1, 211}) {
        // The old text shows that a refused index still empties the buffer, so a caller never
        // displays the name from before.
        std::strcpy(name, "old");
        EXPECT_FALSE(CUSTOMDATA_GetPrefabName(n, name, sizeof name)) << n;
        EXPECT_STREQ(name, "") << n;
    }
    ASSERT_TRUE(CUSTOMDATA_GetPrefabName(210, name, sizeof name));
    const std::string last = name;
    // Four bytes hold three letters and the terminator.
    char cut[4];
    ASSERT_TRUE(CUSTOMDATA_GetPrefabName(210, cut, sizeof cut));
    EXPECT_EQ(std::string(cut), last.substr(0, 3)) << "cut to its field, ended";
    // Speech ids: the names', indexes above them as they are, none below.
    const std::int32_t ids[][2] = {{0, 4000}, {210, 4210}, {211, 211}, {4003, 4003}, {-1, -1}};
    for (const auto& i : ids)
        EXPECT_EQ(CUSTOMDATA_GetPrefabNameSpeechId(i[0]), i[1]) << i[0];
    EXPECT_EQ(CUSTOMDATA_FindPrefabSpeechId(4210), 210);
    EXPECT_EQ(CUSTOMDATA_FindPrefabSpeechId(4211), -1);
    EXPECT_EQ(CUSTOMDATA_FindPrefabSpeechId(3999), -1);
    std::string upper = last;
    for (char& c : upper)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(CUSTOMDATA_FindPrefabName(upper.c_str()), 210) << "letter case aside";
    // The whole name has to match, so one letter more finds nothing; an empty or null name is
    // answered with -1 as well.
    EXPECT_EQ(CUSTOMDATA_FindPrefabName((last + "x").c_str()), -1);
    EXPECT_EQ(CUSTOMDATA_FindPrefabName(""), -1);
    EXPECT_EQ(CUSTOMDATA_FindPrefabName(nullptr), -1);
}

} // namespace
