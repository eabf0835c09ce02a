/*
 * Checks what the season types add to a game's setup: games left to play, the top scorer's mark,
 * point values, and the round a game belongs to. A test opens a type in the holder without
 * creating a league, stores the settings that matter, and then has the season fill in the
 * executor's context or a setup record. The settings table outlives the change from one type to
 * the next, so a value set once holds until it is set again.
 */
#include "cmn/gameinterface/gamedata.h"
#include "cmn/gameinterface/gameexecutor.h"
#include "cmn/league/holder.h"
#include "cmn/league/leaguerules.h"
#include "cmn/league/leagueseason.h"
#include "cmn/league/leaguestandings.h"

#include "support/league_testdb.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// A season type made current in the holder (not created), with an executor
// whose context carries each side's games played.
class SeasonTypes : public LeagueTestDb {
protected:
    void SetUp() override {
        LeagueTestDb::SetUp();
        Start();
        GAMEDATA_Reset(data.get());
        executor = std::make_unique<CSimGameExecutor>(data.get());
    }
    CLeagueSeason* Open(int type) {
        LEAGUE_GetHolder()->CloseLeague();
        EXPECT_NE(LEAGUE_GetHolder()->CreateLeague(type), nullptr);
        return LEAGUE_GetHolder()->GetSeason();
    }
    // Games played as the context's record values 0..3 (wins, losses and the rest).
    void Played(int side, int games) {
        // The three values add up to games: 40 gives 20 + 19 + 1. For 0 games the second is -1,
        // which the last 1 cancels, so the total is still right.
        CLeagueContext& c = executor->GetContext();
        c.SetTeamRecordContext(side, 0, 0, games / 2);
        c.SetTeamRecordContext(side, 0, 1, games - games / 2 - 1);
        c.SetTeamRecordContext(side, 0, 3, 1);
    }
    static void Set(int key, std::int32_t value) {
        ASSERT_TRUE(CLeagueSettingsWriter().SetSetting(key, value));
    }

    // Declared before the executor, which is built on a plain pointer to it: members are destroyed
    // in reverse order, so the executor goes first.
    std::unique_ptr<GameData> data = std::make_unique<GameData>();
    std::unique_ptr<CSimGameExecutor> executor;
};

TEST_F(SeasonTypes, RegularSeasonContextsCountTheGamesStillToPlay) {
    struct Case {
        int type;
        std::int32_t gamesPerTeam; // setting 24, read by the full season only
        int played[2];
        std::int32_t left[2];
    };
    // Where the setting is 0 the type's own length must be used: 52 games for LEAGUE_DEL, 50 for
    // LEAGUE_ELITE and 56 for LEAGUE_SMLIIGA. So 10 played out of 52 leave 42, just as 40 out of
    // the 82 set for LEAGUE_SEASON do.
    const Case cases[] = {
        {LEAGUE_SEASON, 82, {40, 41}, {42, 41}},
        {LEAGUE_DEL, 0, {10, 0}, {42, 52}},
        {LEAGUE_ELITE, 0, {50, 3}, {0, 47}},
        {LEAGUE_SMLIIGA, 0, {6, 56}, {50, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        CLeagueSeason* season = Open(c.type);
        season->SetPlayoffRound(0);
        Set(LEAGUE_SETTING_GAMESPERTEAM, c.gamesPerTeam);
        for (int side = 0; side < 2; ++side)
            Played(side, c.played[side]);
        season->AdjustGameContext(executor.get());
        for (int side = 0; side < 2; ++side)
            EXPECT_EQ(executor->GetContext().GetTeamContext(side, 10), c.left[side]) << side;
    }
}

TEST_F(SeasonTypes, TheSmLiigaTopScorerIsMarkedOnceHisTeamHasPlayedThreeGames) {
    CLeagueSeason* season = Open(LEAGUE_SMLIIGA);
    season->SetPlayoffRound(0);
    Set(31, 1);
    CLeagueContext& c = executor->GetContext();
    // Two slots on both sides carry the mark in their context, so the test can show that the lower
    // slot, 4, wins and 9 gets nothing.
    for (int side = 0; side < 2; ++side) {
        c.SetSkaterContext(side, 4, 3, 3, 1);
        c.SetSkaterContext(side, 9, 3, 3, 1);
    }
    Played(0, 3);
    Played(1, 2);
    season->AdjustGameContext(executor.get());
    EXPECT_EQ(executor->GetPlayerValue(0, 17, 4), 1) << "the first marked slot";
    EXPECT_EQ(executor->GetPlayerValue(0, 17, 9), 0);
    EXPECT_EQ(executor->GetPlayerValue(1, 17, 4), 0) << "two games are too few";
    season->SetPlayoffRound(2);
    season->AdjustGameContext(executor.get());
    EXPECT_EQ(executor->GetPlayerValue(1, 17, 4), 1) << "in the playoffs always";

    Set(31, 0);
    Open(LEAGUE_SMLIIGA)->SetPlayoffRound(2);
    // The reset clears the mark that the earlier calls left in slot 4, so the 0 checked below must
    // come from setting 31 being 0.
    GAMEDATA_Reset(data.get());
    c.SetSkaterContext(0, 4, 3, 3, 1);
    LEAGUE_GetHolder()->GetSeason()->AdjustGameContext(executor.get());
    EXPECT_EQ(executor->GetPlayerValue(0, 17, 4), 0) << "the option is off";
}

TEST_F(SeasonTypes, PointValuesAfterLoadingFollowTheType) {
    Set(LEAGUE_SETTING_OTLOSSPOINTS, 0);
    struct Case {
        int type, win;
    };
    for (const Case& c :
         {Case{LEAGUE_SEASON, 2}, Case{LEAGUE_PLAYOFFS, 2}, Case{LEAGUE_ELITE, 3},
          Case{LEAGUE_SMLIIGA, 2}, Case{LEAGUE_DEL, 3}, Case{LEAGUE_TOURNAMENT, 2}}) {
        SCOPED_TRACE(c.type);
        // Point values outlive a season, so they are first set to 9, which none of these types
        // gives; a value that AfterLoad left alone would show.
        LEAGUE_SetPointValues(9, 9, 9, 9);
        CLeagueSeason* season = Open(c.type);
        season->AfterLoad();
        const LeaguePointValues v = LEAGUE_GetPointValues();
        EXPECT_EQ(v.win, c.win);
        EXPECT_EQ(v.overtimeLoss, 0) << "setting 30";
        EXPECT_EQ(v.overtimeWin, 2);
        EXPECT_EQ(v.tie, 1);
    }
}

TEST_F(SeasonTypes, PlayoffGamesTellTheirRound) {
    struct Case {
        int type, phase, round;
        std::int32_t gameValue3;
    };
    // In these cases the value is the playoff round plus 5, whatever the type or phase: round 0
    // gives 5 and round 4 gives 9.
    const Case cases[] = {
        {LEAGUE_SEASON, 1, 0, 5},     {LEAGUE_SEASON, 3, 2, 7},     {LEAGUE_PLAYOFFS, 3, 2, 7},
        {LEAGUE_DEL, 3, 4, 9},        {LEAGUE_TOURNAMENT, 1, 0, 5}, {LEAGUE_TOURNAMENT, 3, 3, 8},
        {LEAGUE_TOURNAMENT, 7, 4, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.type << " round " << c.round);
        CLeagueSeason* season = Open(c.type);
        season->SetPhase(c.phase);
        season->SetPlayoffRound(c.round);
        LeagueGameSetup setup{};
        season->GetGameSetup(0, &setup);
        EXPECT_EQ(setup.gameValue3, c.gameValue3);
    }
    CLeagueSeason* playoffs = Open(LEAGUE_PLAYOFFS);
    playoffs->SetPlayoffRound(1);
    Set(LEAGUE_SETTING_PLAYOFFTIEBREAK, 4);
    // Side 0's team goes into the executor first, since arenaTeam is taken from there: the 2 comes
    // back below.
    executor->SetTeamValue(0, 0, 2);
    LeagueArenaSetup arena{};
    playoffs->GetArenaSetup(executor.get(), &arena);
    EXPECT_EQ(arena.tieBreak, 4);
    EXPECT_EQ(arena.kind, 0);
    EXPECT_EQ(arena.kind2, 0);
    EXPECT_EQ(arena.arenaTeam, 2);
}

} // namespace
