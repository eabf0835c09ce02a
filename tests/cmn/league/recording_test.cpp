/*
 * Checks what a finished game leaves behind in a season: standings, player totals, box score,
 * news, and the rest and injury conditions of players. The tests fill one global game block
 * through an executor and by raw byte writes, hand the executor over with
 * LEAGUE_SetSimulatedResult, and then call RecordGameResult. The outcome is read back through
 * separate reader objects, row counts and table images. The condition tests skip the recording and
 * call the rest and injury functions directly with a day number.
 */
#include "cmn/gameinterface/gamedata.h"
#include "cmn/gameinterface/gameexecutor.h"
#include "cmn/league/holder.h"
#include "cmn/league/leaguecondition.h"
#include "cmn/league/leaguegameresult.h"
#include "cmn/league/leaguegamestatreader.h"
#include "cmn/league/leagueplayerinforeader.h"
#include "cmn/league/leaguerosterwriter.h"
#include "cmn/league/leagueseason.h"
#include "cmn/league/leaguestandings.h"
#include "cmn/league/leaguestatsreader.h"
#include "cmn/league/quicksim.h"
#include "lib/platform/math/random.h"

#include "support/league_testdb.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

constexpr int kGoalieCode = 5;

// Stores the low byte first: 3900 is 0x0F3C, so p[0] gets 0x3C and p[1] gets 0x0F. Bits above the
// sixteenth are dropped.
void PutWord(std::uint8_t* p, int v) {
    p[0] = std::uint8_t(v);
    p[1] = std::uint8_t(v >> 8);
}

// A season of six teams whose league players 0..5 are created players; the
// executor's block is filled by hand as a finished game would leave it.
class Recording : public LeagueTestDb {
protected:
    // The order matters: the created players must exist before a season opens with them, and the
    // season must be open before its pointer is fetched. The game block is reset afterwards, so
    // each test fills in just the slots it needs.
    void SetUp() override {
        LeagueTestDb::SetUp();
        gamedbwrite::LeagueDbSize z;
        z.teams = 6;
        z.scheduleGames = 8;
        z.playersPerTeam = 1; // created player k is player index 6 + k
        z.customPlayers = 6;
        Start(z);
        for (int id = 0; id < 6; ++id)
            MakeCreatedPlayer(id, id >= 4 ? LEAGUE_GOALIEPOSITION : 0, 20);
        players = OpenSeasonWith({6 + 0, 6 + 1, 6 + 2, 6 + 3, 6 + 4, 6 + 5});
        season = LEAGUE_GetHolder()->GetSeason();
        season->SetPlayoffRound(0);
        GAMEDATA_Reset(&g_GameData);
        // Condition lengths are drawn at random, so a fixed seed gives the same draws on each run.
        RAND_Seed(1);
    }
    // A player in a set-up slot; position code 5 is a goalie.
    void Slot(int side, int slot, int player, int positionCode) {
        exec.SetPlayerValue(side, 0, slot, player);
        exec.SetPlayerValue(side, 1, slot, positionCode);
    }
    // The goals are a two-byte word inside the team's stat bytes, hence PutWord and not a plain
    // assignment.
    static void Score(int side, int goals) {
        PutWord(g_GameData.teamStats[side] + QSTAT_GOALSFOR, goals);
    }
    // A byte view of a slot's record. Goalie figures are written at byte offsets over the same
    // storage that skaters use through named fields such as goals.
    static std::uint8_t* Raw(int side, int slot) {
        return reinterpret_cast<std::uint8_t*>(&g_GameData.playerStats[side][slot]);
    }
    static CLeagueStandings Standings(int team) {
        CLeagueStandings st{};
        st.Clear();
        CLeagueStandingsReader().ReadStandings(team, 2003, 0, &st);
        return st;
    }
    // Group 0 holds goalie totals and group 1 skater totals. The result of the read is dropped, so
    // a test that needs to tell a missing row apart calls the reader itself.
    static CLeaguePlayerStats Totals(int player, int group) {
        CLeaguePlayerStats s{};
        s.Clear();
        CLeagueStatsReader().ReadPlayerStats(player, 2003, &s, group, 0);
        return s;
    }

    std::vector<int> players;
    // Borrowed from the league holder; the fixture does not delete it.
    CLeagueSeason* season = nullptr;
    // Built on the address of g_GameData, so figures the tests write straight into that block are
    // the ones the recording picks up.
    CSimGameExecutor exec{&g_GameData};
};

} // namespace

TEST_F(Recording, AnOvertimeWinIsRecordedOnceForTeamsAndPlayers) {
    // Game 0: team 0 at home to team 1; the away team wins 3-2 in overtime.
    exec.SetMatchValue(0, 0);
    Slot(0, 0, 0, 1);
    Slot(0, 18, 4, kGoalieCode);
    Slot(0, 19, 5, kGoalieCode); // dressed, never on the ice
    Slot(1, 0, 1, 2);
    Slot(1, 18, 3, kGoalieCode); // a goalie record for a skater's index: read as a goalie
    Score(0, 2);
    Score(1, 3);
    g_GameData.overtimePlayed = 1;
    g_GameData.playerStats[0][0].goals = 2;
    g_GameData.playerStats[1][0].goals = 3;
    // Ice time in seconds: 3900 / 60 = 65 minutes, a full game and five minutes of overtime. The
    // word after it holds the shots against.
    PutWord(Raw(0, 18), 3900);
    PutWord(Raw(0, 18) + 2, 30);
    Raw(0, 18)[QGOALIE_GOALSAGAINST] = 3;
    // Both goalies carry decision 1, yet one ends with a loss and the other with a win. The flag
    // marks the goalie of record; the score settles which way it counts.
    Raw(0, 18)[QGOALIE_DECISION] = 1;
    PutWord(Raw(1, 18), 3900);
    Raw(1, 18)[QGOALIE_DECISION] = 1;
    // The away skater is named twice; star 0 is the home skater.
    g_GameData.stars[0] = 20;
    // A star is numbered side * 20 + slot, so 0 is home slot 0 and 20 is away slot 0.
    g_GameData.stars[1] = 0;
    g_GameData.stars[2] = 20;

    // Recording before a result has been handed over must write nothing, so this call comes ahead
    // of LEAGUE_SetSimulatedResult.
    season->RecordGameResult(&exec);
    EXPECT_EQ(Rows("LGST"), 0u) << "no result handed over yet";
    LEAGUE_SetSimulatedResult(&exec);
    season->RecordGameResult(&exec);

    const CLeagueStandings home = Standings(0), away = Standings(1);
    EXPECT_EQ(away.OTW, 1);
    EXPECT_EQ(away.AWIN, 1);
    EXPECT_EQ(away.last[0], LRES_WIN);
    // The overtime loss shows up twice in the home row, as OTL and as a home loss.
    EXPECT_EQ(home.OTL, 1);
    EXPECT_EQ(home.HLOS, 1);
    EXPECT_EQ(home.last[0], LRES_OTLOSS);
    EXPECT_EQ(home.GF, 2);
    EXPECT_EQ(home.GA, 3);

    const CLeaguePlayerStats a = Totals(0, 1), b = Totals(1, 1);
    EXPECT_EQ(a.games, 1);
    EXPECT_EQ(a.goals, 2);
    EXPECT_EQ(a.f017, 1);
    EXPECT_EQ(b.goals, 3);
    EXPECT_EQ(b.f017, 1) << "two stars count once";
    const CLeaguePlayerStats g = Totals(4, 0);
    EXPECT_EQ(g.games, 1);
    // For the goalie an overtime defeat is an ordinary loss.
    EXPECT_EQ(g.losses, 1);
    EXPECT_EQ(g.wins + g.ties + g.shutouts, 0);
    EXPECT_EQ(g.goalsAgainst, 3);
    EXPECT_EQ(g.shotsAgainst, 30);
    EXPECT_EQ(g.goalieTime / 60, 65);
    CLeaguePlayerStats idle{};
    idle.Clear();
    EXPECT_FALSE(CLeagueStatsReader().ReadPlayerStats(5, 2003, &idle, 0, 0))
        << "a goalie who did not play keeps his totals";
    // Player 3 was created with a skater's position, so a win in group 0 shows that the slot's
    // position code chose the goalie table.
    EXPECT_EQ(Totals(3, 0).wins, 1);
    // Home slots 0, 18 and 19 plus away slots 0 and 18 make five; the goalie who stayed on the
    // bench still gets a line.
    EXPECT_EQ(Rows("LGPS"), 5u) << "a line per filled slot, none for empty slots";

    CLeagueBoxScore box{};
    ASSERT_TRUE(CLeagueGameStatReader().ReadGameStats(0, &box));
    EXPECT_EQ(box.home.score, 2);
    EXPECT_EQ(box.away.score, 3);
    EXPECT_EQ(box.overtime, 1);
    CLeagueNewsItem item{};
    ASSERT_GT(season->News()->Count(), 0);
    season->News()->SetFilter(0, 0, 0, 0, 0);
    bool news = false;
    // One matching item is enough, since other news may stand beside it. GetItem returns false
    // past the last item and so ends the loop.
    for (int i = 0; season->News()->GetItem(i, &item); ++i)
        news |= item.type == 1 && item.params[2] == 0 && item.params[4] == 3;
    EXPECT_TRUE(news);

    // Whole table images are kept so that a second recording which changed a byte in either table
    // would be noticed.
    const std::vector<std::uint8_t> standings = Image("LTSS"), totals = Image("LPSS");
    season->RecordGameResult(&exec);
    EXPECT_EQ(Image("LTSS"), standings) << "a game is recorded once";
    EXPECT_EQ(Image("LPSS"), totals);
    EXPECT_EQ(Rows("LGPS"), 5u);
}

TEST_F(Recording, ATieCountsForBothTeams) {
    exec.SetMatchValue(0, 1); // team 1 at home to team 2
    Slot(0, 0, 0, 4);
    Slot(1, 0, 1, 4);
    Score(0, 2);
    Score(1, 2);
    // 25 is 1 * 20 + 5. Recording has to cope with a star that points at an unfilled slot.
    g_GameData.stars[0] = 25; // away slot 5: nobody there
    LEAGUE_SetSimulatedResult(&exec);
    season->RecordGameResult(&exec);
    const CLeagueStandings home = Standings(1), away = Standings(2);
    EXPECT_EQ(home.T, 1);
    EXPECT_EQ(away.T, 1);
    EXPECT_EQ(home.HTIE, 1);
    EXPECT_EQ(away.ATIE, 1);
    EXPECT_EQ(home.last[0], LRES_TIE);
    EXPECT_EQ(Totals(1, 1).games, 1) << "in the line-up, never on the ice: still a game";
}

TEST_F(Recording, GoaliesRestAfterTheirHoursAndSkatersPickUpConditions) {
    const std::uint16_t day = 37000;
    exec.SetPlayerRating(0, 0, 18, 18, 20); // endurance 20: every 6 hours (18 in the playoffs)
    PutWord(Raw(0, 18), 3600);
    CLeaguePlayerStats totals{};
    totals.Clear();
    LeaguePlayerCondition c;
    // With endurance 20 rest falls due at multiples of 6 hours, so 6 and 12 rest and 7 does not. A
    // game value of 7 stretches the step to 18 hours. Zero hours never counts as a multiple, and a
    // goalie already resting is not rested again.
    const struct {
        int hours, game3, condition;
        bool rests;
    } goalies[] = {{6, 5, 0, true},  {7, 5, 0, false}, {12, 5, 0, true},         {6, 7, 0, false},
                   {18, 7, 0, true}, {0, 5, 0, false}, {6, 5, LCOND_REST, false}};
    for (const auto& g : goalies) {
        totals.goalieTime = g.hours * 3600;
        exec.SetMatchValue(3, g.game3);
        exec.SetPlayerValue(0, 12, 18, g.condition);
        c = {};
        EXPECT_EQ(LEAGUE_ApplyGoalieRest(exec, 0, 18, totals, day, &c), g.rests)
            << g.hours << " hours, game value " << g.game3;
        if (g.rests) {
            EXPECT_EQ(c.kind, LCOND_REST);
            EXPECT_GE(c.endDay, day + 2);
            // In the playoffs the end day is exactly day + 2, because both bounds meet; otherwise
            // it lies between day + 2 and day + 4.
            EXPECT_LE(c.endDay, g.game3 >= 6 ? day + 2 : day + 4);
        }
    }
    PutWord(Raw(0, 18), 0);
    totals.goalieTime = 6 * 3600;
    EXPECT_FALSE(LEAGUE_ApplyGoalieRest(exec, 0, 18, totals, day, &c)) << "did not play";

    // Injury kind 2 of class 3: a long injury with a full bench, day-to-day without.
    std::uint32_t shotWord = (2u << 20) | (3u << 25);
    std::memcpy(&g_GameData.playerStats[0][0].flags, &shotWord, 4);
    // Level 9 halves the long injury: 14 to 53 days become 7 to 26. The short bench case ignores
    // the class and gives 1 to 4 days.
    const struct {
        bool full;
        int level, kind, low, high;
    } injuries[] = {{true, 0, 8, 14, 53}, {false, 0, LCOND_DAYTODAY, 1, 4}, {true, 9, 8, 7, 26}};
    for (const auto& i : injuries) {
        // The length is random, so twenty draws are held against the bounds. The condition is set
        // back to 0 before each one, because a player who already has a condition such as 9 is
        // passed over.
        for (int round = 0; round < 20; ++round) {
            exec.SetPlayerValue(0, 12, 0, 0);
            ASSERT_TRUE(LEAGUE_ApplySkaterConditions(exec, 0, 0, day, &c, i.full, i.level));
            EXPECT_EQ(c.kind, i.kind);
            EXPECT_GE(c.endDay - day, i.low);
            EXPECT_LE(c.endDay - day, i.high);
        }
    }
    exec.SetPlayerValue(0, 12, 0, 9);
    EXPECT_FALSE(LEAGUE_ApplySkaterConditions(exec, 0, 0, day, &c, true, 0))
        << "an injured player gets no new condition";
}

// An injury that has run out does not vanish but turns into a day-to-day condition of 1 to 4 more
// days, while a finished streak is simply cleared. Despite its name, injuryLength holds the end
// day and not a number of days.
TEST_F(Recording, ConditionsEndOnTheirDay) {
    const std::uint16_t day = 37000;
    CLeaguePlayerWriter writer;
    ASSERT_TRUE(writer.SetInjury(0, 9, day));     // an injury ending today
    ASSERT_TRUE(writer.SetInjury(1, 2, day - 3)); // a hot streak past its day
    ASSERT_TRUE(writer.SetInjury(2, 8, day + 1)); // tomorrow
    LEAGUE_UpdateInjuries(day);
    CLeaguePlayerInfoReader reader;
    const auto state = [&](int p) { return reader.ReadPlayerState(p); };
    EXPECT_EQ(state(0).injuryType, LCOND_DAYTODAY);
    EXPECT_GE(state(0).injuryLength, day + 1);
    EXPECT_LE(state(0).injuryLength, day + 4);
    EXPECT_EQ(state(1).injuryType, 0);
    EXPECT_EQ(state(1).injuryLength, 0);
    EXPECT_EQ(state(2).injuryType, 8);
}

TEST_F(Recording, AGameInjuryIsLongOnlyForATeamWithMoreThanTwentyDressedSkaters) {
    // Team 0 dresses 22 skaters, team 1 dresses 19: the same injury (kind 2,
    // class 3) is a real one for the first, a day-to-day knock for the second.
    std::vector<int> many, few;
    for (int i = 0; i < 22; ++i)
        many.push_back(i);
    for (int i = 0; i < 19; ++i)
        few.push_back(i);
    WriteRoster(0, many, std::vector<int>(22, 1));
    WriteRoster(1, few, std::vector<int>(19, 1));
    exec.SetMatchValue(0, 0);
    Slot(0, 0, 0, 1);
    Slot(1, 0, 1, 1);
    const std::uint32_t injured = (2u << 20) | (3u << 25);
    // Both sides get identical injury bits, so the size of the dressed roster is what separates
    // the two outcomes.
    for (int side = 0; side < 2; ++side)
        std::memcpy(&g_GameData.playerStats[side][0].flags, &injured, 4);
    LEAGUE_SetSimulatedResult(&exec);
    season->RecordGameResult(&exec);
    CLeaguePlayerInfoReader reader;
    EXPECT_EQ(reader.ReadPlayerState(0).injuryType, 8);
    EXPECT_EQ(reader.ReadPlayerState(1).injuryType, LCOND_DAYTODAY);
}
