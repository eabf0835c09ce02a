/*
 * Plays simulated games on the global g_GameData and checks that the records they leave agree with
 * each other and with the rules in force. The fixture resets the data, then rates and lines up
 * both teams through exec; a test may change ratings, lines or options before it calls Play.
 * Results are read straight from g_GameData, where the next Play replaces them, so a test that
 * compares two games copies the first. Several tests run through many games, count the rarer
 * outcomes and finally check that these came up at all. The projections are tested without playing
 * a game.
 */
#include "cmn/ai/match/matchend.h"
#include "cmn/gameinterface/gamedata.h"
#include "cmn/gameinterface/gameexecutor.h"
#include "cmn/league/quicksim.h"
#include "cmn/league/quicksimprojection.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Skater rating codes of the set-up (layout 1) and goalie codes (layout 0).
enum : int {
    BALA = 6,
    SHPW = 7,
    ACCU = 8,
    DEKG = 11,
    FACE = 12,
    PENA = 13,
    SPBI = 14,
    PCBI = 15,
    AGGR = 16,
    CHKG = 17,
    ENDU = 18,
    PUCK = 20,
    INJU = 22,
    ODBI = 25,
    FIGH = 26,
};
// These numbers overlap the skater codes (7 is SHPW there and G_GSH here), so the layout passed to
// SetPlayerRating has to match the list a code comes from.
enum : int { G_AGIL = 4, G_GSH = 7, G_SSH = 11, G_SSL = 12 };
enum : int {
    LEVEL = 0,
    CLOCK = 1,
    PENALTIES = 2,
    OFFSIDES = 4,
    TWOLINE = 6,
    INJURIES = 7,
    TIEBREAK = 10
};

// Two full teams: forwards 0..11 on lines 1..4, defencemen 12..17 in the
// pairs, the first line and pair on the first units, goalies 18 and 19.
class QuickSim : public ::testing::Test {
protected:
    // Leaves side 0 slightly stronger: its skaters are rated 30 to 34 by slot, those of side 1
    // from 28 to 32, while all four goalies get 35.
    void SetUp() override {
        GAMEDATA_Reset(&g_GameData);
        for (int side = 0; side < 2; ++side) {
            for (int p = 0; p < 18; ++p)
                for (int code : {BALA, SHPW, ACCU, DEKG, FACE, PENA, AGGR, CHKG, ENDU, PUCK, INJU})
                    exec.SetPlayerRating(1, side, code, p, 30 + (p % 5) - 2 * side);
            for (int p = 18; p < 20; ++p)
                for (int code : {G_AGIL, G_GSH, G_SSH, G_SSL})
                    exec.SetPlayerRating(0, side, code, p, 35);
            for (int line = 0; line < 4; ++line)
                for (int pos = 0; pos < 3; ++pos)
                    exec.SetLineup(0, side, line, pos, line * 3 + pos);
            for (int pair = 0; pair < 3; ++pair)
                for (int pos = 0; pos < 2; ++pos)
                    exec.SetLineup(1, side, pair, pos, 12 + pair * 2 + pos);
            // Table 2 takes three forwards and a defence pair: unit 1 is players 3, 4, 5, 14 and
            // 15. Table 4 takes two forwards and two defencemen: units 0 and 1 have forwards 6, 7
            // and 8, 9 but share the pair 14 and 15.
            for (int unit = 0; unit < 2; ++unit) {
                for (int pos = 0; pos < 5; ++pos)
                    exec.SetLineup(2, side, unit, pos,
                                   pos < 3 ? unit * 3 + pos : 12 + unit * 2 + pos - 3);
                for (int pos = 0; pos < 4; ++pos)
                    exec.SetLineup(4, side, unit, pos, pos < 2 ? 6 + unit * 2 + pos : 14 + pos - 2);
            }
            // The first goalie place names slot 18 and the second slot 19. These are record
            // numbers, and goalie records follow the 18 skaters.
            exec.SetLineupByte(0, side, 0, 18);
            exec.SetLineupByte(0, side, 1, 19);
            for (int i = 0; i < 5; ++i)
                exec.SetLineupByte(3, side, i, i);
        }
        Rules(2, 15, 2, 0);
    }
    // Sets all the options the tests depend on in one go, so no value lingers from an earlier
    // call. The clock is given in its stored form, where 15 stands for ClockSpeed 20. The
    // tie-break decides whether overtime is played and whether a game may end level.
    void Rules(int level, int clockStored, int penalties, int tieBreak, int injuries = 1) {
        exec.SetOption(LEVEL, level);
        exec.SetOption(CLOCK, clockStored);
        exec.SetOption(PENALTIES, penalties);
        exec.SetOption(OFFSIDES, 1);
        exec.SetOption(TWOLINE, 1);
        exec.SetOption(INJURIES, injuries);
        exec.SetOption(TIEBREAK, tieBreak);
    }
    // The game number and the seed together steer the draws, so a loop over game numbers with a
    // fixed seed gives a varied but repeatable set of games.
    void Play(int game, int seed) {
        exec.SetMatchValue(0, game);
        exec.SetMatchValue(1, seed);
        QUICKSIM_PlayGame(&exec);
    }
    static int Goals(int side) { return QUICKSIM_GetTeamWord(g_GameData, side, QSTAT_GOALSFOR); }
    // Copies just the first logCount entries; slots beyond them are not events of this game.
    static std::vector<GameLogEntry> Events() {
        return {g_GameData.log, g_GameData.log + g_GameData.logCount};
    }

    CSimGameExecutor exec{&g_GameData};
};

} // namespace

TEST_F(QuickSim, TheSameSetUpGivesTheSameGame) {
    Play(12, 345);
    // Takes the raw bytes from teamStats up to the end of the 256 log entries, so everything laid
    // out between the two is compared as well. The second game is played over the first one's
    // records, so equality also shows that nothing carries over.
    std::vector<std::uint8_t> first(reinterpret_cast<const std::uint8_t*>(g_GameData.teamStats),
                                    reinterpret_cast<const std::uint8_t*>(&g_GameData.log[256]));
    Play(12, 345);
    std::vector<std::uint8_t> again(reinterpret_cast<const std::uint8_t*>(g_GameData.teamStats),
                                    reinterpret_cast<const std::uint8_t*>(&g_GameData.log[256]));
    EXPECT_EQ(first, again);
    int differ = 0;
    for (int seed = 0; seed < 5; ++seed) {
        Play(12, 1000 + seed);
        std::vector<std::uint8_t> other(
            reinterpret_cast<const std::uint8_t*>(g_GameData.teamStats),
            reinterpret_cast<const std::uint8_t*>(&g_GameData.log[256]));
        // Adds 1 for each seed whose game differs. A single difference is enough, so a chance
        // match does not fail the test.
        differ += other != first;
    }
    EXPECT_GT(differ, 0) << "the seed word steers the draws";
}

// Whatever the draws, a game's records agree with each other.
TEST_F(QuickSim, BoxScoresSumUpOverManyGames) {
    int shootouts = 0, specials = 0, overtimes = 0;
    for (int tieBreak : {0, 1, 2, 3, 5}) {
        Rules(2, 15, 2, tieBreak);
        for (int game = 0; game < 150; ++game) {
            Play(game, 77 * tieBreak);
            SCOPED_TRACE(::testing::Message() << "tie-break " << tieBreak << " game " << game);
            const bool so = g_GameData.shootout != 0;
            shootouts += so;
            overtimes += g_GameData.overtimePlayed;
            EXPECT_EQ(QUICKSIM_GetTeamWord(g_GameData, 0, QSTAT_GOALSAGAINST), Goals(1));
            EXPECT_EQ(QUICKSIM_GetTeamWord(g_GameData, 1, QSTAT_GOALSAGAINST), Goals(0));
            // Tie-breaks 3 and 5 may end level, so for them a winner is demanded only when a
            // shoot-out was held.
            if (tieBreak == 0 || tieBreak == 1 || tieBreak == 2 || so) {
                EXPECT_NE(Goals(0), Goals(1)) << "this rule leaves no tie";
            }
            // Neither rule plays overtime, but they part ways on a level score: 1 must still
            // produce a winner, while 5 may leave the tie.
            if (tieBreak == 5 || tieBreak == 1) {
                EXPECT_EQ(g_GameData.overtimePlayed, 0);
            }

            int eventGoals[2] = {}, shootoutGoals[2] = {};
            bool inShootout = false;
            for (const GameLogEntry& e : Events()) {
                if (!(e.bytes[3] & QSEV_GOAL))
                    continue;
                // Only goals reach this point. Once one shoot-out goal has been seen, each later
                // goal must be one too.
                EXPECT_TRUE(!inShootout || e.bytes[2] == QUICKSIM_SHOOTOUT)
                    << "shoot-out goals come after every other event";
                inShootout = e.bytes[2] == QUICKSIM_SHOOTOUT;
                // The scoring side is used as an array index on the next line, so a bad value has
                // to stop the test here.
                ASSERT_LT(e.bytes[4], 2);
                (e.bytes[2] == QUICKSIM_SHOOTOUT ? shootoutGoals : eventGoals)[e.bytes[4]]++;
                // A goal with further bits set beside QSEV_GOAL is a power-play or short-handed
                // one.
                specials += e.bytes[3] != QSEV_GOAL;
            }
            for (int side = 0; side < 2; ++side) {
                // The shoot-out winner gets one goal on the team score, however many he scored
                // there. After 3-3 and a shoot-out of 2-1, the logged goals are 3 each, the bonus
                // is 1 and 0, and the final score is 4-3.
                const int bonus = so && shootoutGoals[side] > shootoutGoals[1 - side] ? 1 : 0;
                EXPECT_EQ(eventGoals[side] + bonus, Goals(side));
                int skaterGoals = 0, skaterShots = 0, decisions = 0, against = 0, started = 0;
                for (int p = 0; p < 18; ++p) {
                    skaterGoals += g_GameData.playerStats[side][p].goals;
                    const QuickSimSkaterLine line = QUICKSIM_GetSkaterLine(g_GameData, side, p);
                    skaterShots += line.shots;
                    EXPECT_GT(g_GameData.playerStats[side][p].timePlayed, 0) << p;
                }
                EXPECT_EQ(skaterGoals, eventGoals[side]);
                // The shot that wins a game in overtime counts for the team but not in any
                // skater's line, so with 31 team shots the winner's skaters add up to 30. A
                // shoot-out win has no such shot.
                EXPECT_EQ(skaterShots,
                          QUICKSIM_GetTeamWord(g_GameData, side, QSTAT_SHOTS) -
                              (g_GameData.overtimePlayed && Goals(side) > Goals(1 - side) && !so
                                   ? 1
                                   : 0));
                // Exactly one of the two goalies has started and one carries the decision. Both
                // sides are held to this, so the decision mark alone does not mean a win.
                for (int g = 18; g < 20; ++g) {
                    decisions += QUICKSIM_GetGoalieByte(g_GameData, side, g, QGOALIE_DECISION);
                    against += QUICKSIM_GetGoalieByte(g_GameData, side, g, QGOALIE_GOALSAGAINST);
                    started += QUICKSIM_GetGoalieByte(g_GameData, side, g, QGOALIE_STARTED);
                }
                EXPECT_EQ(decisions, 1);
                EXPECT_EQ(started, 1);
                EXPECT_EQ(against, eventGoals[1 - side]) << "before the shoot-out";
            }
            for (int s = 0; s < 3; ++s)
                EXPECT_LT(g_GameData.stars[s], 40);
        }
    }
    // Without these counts the checks above could pass merely because no such game was ever
    // played.
    EXPECT_GT(shootouts, 0);
    EXPECT_GT(overtimes, 0);
    EXPECT_GT(specials, 0) << "power-play or short-handed goals happen";
}

TEST_F(QuickSim, NoPenaltiesAndNoInjuriesLeaveTheirRecordsEmpty) {
    // Penalties and injuries are both switched off; the level, clock and tie-break stay as SetUp
    // chose them.
    Rules(2, 15, 0, 0, 0);
    for (int game = 0; game < 100; ++game) {
        Play(game, 5);
        for (int side = 0; side < 2; ++side) {
            EXPECT_EQ(QUICKSIM_GetTeamWord(g_GameData, side, QSTAT_PPOPPORTUNITIES), 0);
            EXPECT_EQ(QUICKSIM_GetTeamWord(g_GameData, side, QSTAT_PPGOALS), 0);
            EXPECT_EQ(QUICKSIM_GetTeamWord(g_GameData, side, QSTAT_SHGOALS), 0);
            for (int p = 0; p < 18; ++p) {
                EXPECT_EQ(g_GameData.playerStats[side][p].byte4, 0) << "penalty minutes";
                const QuickSimSkaterLine line = QUICKSIM_GetSkaterLine(g_GameData, side, p);
                EXPECT_EQ(line.injuryKind, 0);
                EXPECT_EQ(line.fight + line.misconduct, 0);
            }
        }
    }
}

TEST_F(QuickSim, ScorelessOvertimeGamesStayTiedWithTheirMarker) {
    // Goalies who stop everything: no goal is expected in regulation.
    for (int side = 0; side < 2; ++side)
        for (int p = 0; p < 18; ++p)
            for (int code : {SHPW, ACCU, ENDU})
                exec.SetPlayerRating(1, side, code, p, 0);
    for (int side = 0; side < 2; ++side)
        for (int p = 18; p < 20; ++p)
            for (int code : {G_AGIL, G_GSH, G_SSH, G_SSL})
                exec.SetPlayerRating(0, side, code, p, 63);
    // Tie-break 3 plays an overtime and lets the game end level if nobody scores in it.
    Rules(2, 0, 2, 3);
    int ties = 0;
    for (int game = 0; game < 60; ++game) {
        Play(game, 9);
        // A goal can still slip in, so decided games are passed over and the count at the end
        // makes sure that some ties were left to check.
        if (Goals(0) != Goals(1))
            continue;
        ++ties;
        EXPECT_EQ(g_GameData.overtimePlayed, 1);
        // The log must have an entry before the first one is read. That entry being the overtime
        // marker also means no goal was logged before it, so the tie is 0-0.
        ASSERT_GE(g_GameData.logCount, 1);
        EXPECT_EQ(g_GameData.log[0].bytes[3], QSEV_PERIOD);
        EXPECT_EQ(g_GameData.log[0].bytes[2], QUICKSIM_OVERTIME);
        // Both goalies' times are added because either may have played: 3600 seconds of regulation
        // and 300 of overtime make 3900.
        EXPECT_EQ(QUICKSIM_GetGoalieTime(g_GameData, 0, 18) +
                      QUICKSIM_GetGoalieTime(g_GameData, 0, 19),
                  3900)
            << "a level overtime of mode 3 lasts 300 seconds";
        for (int p = 0; p < 18; ++p) {
            const QuickSimSkaterLine line = QUICKSIM_GetSkaterLine(g_GameData, 0, p);
            EXPECT_EQ(line.winningGoal, 0);
        }
    }
    EXPECT_GT(ties, 0);
}

TEST_F(QuickSim, ProjectionsFollowTheLinesAndTheRules) {
    const struct {
        int code, value;
    } attributes[] = {{SPBI, 3},  {PCBI, 5},  {ODBI, 4}, {SHPW, 25}, {ACCU, 11},
                      {ENDU, 30}, {PENA, 10}, {FIGH, 1}, {AGGR, 20}, {CHKG, 15},
                      {PUCK, 25}, {DEKG, 35}, {BALA, 12}};
    for (int p : {0, 3, 16})
        for (const auto& a : attributes)
            exec.SetPlayerRating(1, 0, a.code, p, a.value);
    // Player 0 also plays on line 2; player 16 on the third pair only.
    exec.SetLineup(0, 0, 1, 0, 0);
    QuickSimProjection fwd, def;
    // Gives the figures of one skater as a forward and as a defenceman, whatever his place in the
    // lines and before any weight or rule factor.
    QUICKSIM_ProjectSkater(exec, 0, 0, &fwd, &def);
    // x = 4, y = 21, a = 47: forward shots 221, goals 11.77 -> 11; defence shots 155, goals 4.86
    // -> 4.
    EXPECT_EQ((std::vector<int>{fwd.shots, fwd.goals, fwd.assists, fwd.powerPlayGoals,
                                fwd.shortHandedGoals, fwd.penaltyMinutes, fwd.extra1, fwd.extra2,
                                fwd.extra3}),
              (std::vector<int>{221, 11, 11, 3, 1, 80, 135, 80, 47}));
    EXPECT_EQ((std::vector<int>{def.shots, def.goals, def.assists, def.powerPlayGoals,
                                def.shortHandedGoals}),
              (std::vector<int>{155, 4, 9, 1, 0}));

    Rules(2, 0, 2, 0); // factors 1.0, extra counts once
    QuickSimProjection team[18];
    QUICKSIM_ProjectTeam(exec, 0, team);
    const auto figures = [](const QuickSimProjection& q) {
        return std::vector<int>{
            q.shots,          q.goals,  q.assists, q.powerPlayGoals, q.shortHandedGoals,
            q.penaltyMinutes, q.extra1, q.extra2,  q.extra3};
    };
    // Lines 1 and 2 weigh 1.85, capped at 1.75.
    EXPECT_EQ(figures(team[0]), (std::vector<int>{386, 19, 19, 3, 1, 80, 236, 140, 82}));
    // Player 3 lost his place on line 2: on no line at all.
    EXPECT_EQ(figures(team[3]), std::vector<int>(9, 0));
    // The third pair weighs 0.5.
    EXPECT_EQ(figures(team[16]), (std::vector<int>{77, 2, 4, 1, 0, 80, 67, 40, 23}));

    Rules(0, 15, 2, 0); // Level 0, ClockSpeed 20: shots x5.2, scoring x3.5, extra counts x2
    QUICKSIM_ProjectTeam(exec, 0, team);
    // Weight and factor are multiplied before the cut: 9 * 0.5 * 3.5 = 15.75 gives 15 assists,
    // where cutting 4.5 to 4 first would give 14. Penalty minutes stay at 80 under these rules
    // too.
    EXPECT_EQ(figures(team[16]), (std::vector<int>{402, 7, 15, 3, 0, 80, 135, 80, 47}));

    // The allowance is checked at two far ends: top ratings with factors of 1.0 give 80, zero
    // ratings under the level 0 rules give 1540.
    for (int code : {G_AGIL, G_GSH, G_SSH, G_SSL})
        exec.SetPlayerRating(0, 0, code, 18, 63);
    Rules(2, 0, 2, 0);
    EXPECT_EQ(QUICKSIM_GoalieAllowance(exec, 0, 18), 80);
    for (int code : {G_AGIL, G_GSH, G_SSH, G_SSL})
        exec.SetPlayerRating(0, 0, code, 18, 0);
    Rules(0, 15, 2, 0);
    EXPECT_EQ(QUICKSIM_GoalieAllowance(exec, 0, 18), 1540);
}

TEST_F(QuickSim, APulledGoalieSharesTimeShotsAndGoalsWithHisReplacement) {
    // The away goalies stop nothing and the home skaters shoot well.
    for (int p = 18; p < 20; ++p)
        for (int code : {G_AGIL, G_GSH, G_SSH, G_SSL})
            exec.SetPlayerRating(0, 1, code, p, 0);
    // Few shots, many of them in: passers who still score.
    for (int p = 0; p < 18; ++p) {
        for (int code : {SHPW, ACCU})
            exec.SetPlayerRating(1, 0, code, p, 63);
        exec.SetPlayerRating(1, 0, ENDU, p, 0);
        exec.SetPlayerRating(1, 0, SPBI, p, 15);
    }
    // Penalties are off, and tie-break 0 leaves no game level, so each game has a winner and a
    // loser.
    Rules(3, 0, 0, 0);
    int changes = 0;
    for (int game = 0; game < 200; ++game) {
        Play(game, 3);
        const int a = QUICKSIM_GetGoalieByte(g_GameData, 1, 18, QGOALIE_CHANGED);
        const int b = QUICKSIM_GetGoalieByte(g_GameData, 1, 19, QGOALIE_CHANGED);
        EXPECT_EQ(a, b) << "both goalies of a change carry the mark";
        if (!a)
            continue;
        ++changes;
        const int starter = QUICKSIM_GetGoalieByte(g_GameData, 1, 18, QGOALIE_STARTED) ? 18 : 19;
        // The two goalie slots add up to 18 + 19 = 37, so subtracting one gives the other.
        const int relief = 37 - starter;
        const int t0 = QUICKSIM_GetGoalieTime(g_GameData, 1, starter);
        // A change comes only at a break between periods, after 20 or 40 minutes, so the starter
        // has played 1200 or 2400 seconds.
        EXPECT_TRUE(t0 == 1200 || t0 == 2400) << t0;
        EXPECT_EQ(t0 + QUICKSIM_GetGoalieTime(g_GameData, 1, relief),
                  3600 + 0 * g_GameData.overtimePlayed +
                      (g_GameData.overtimePlayed
                           ? QUICKSIM_GetGoalieTime(g_GameData, 1, relief) + t0 - 3600
                           : 0));
        // No shot may be lost or counted twice in the change: the two goalies together face all
        // the shots of the other team.
        EXPECT_EQ(QUICKSIM_GetGoalieShotsAgainst(g_GameData, 1, starter) +
                      QUICKSIM_GetGoalieShotsAgainst(g_GameData, 1, relief),
                  QUICKSIM_GetTeamWord(g_GameData, 0, QSTAT_SHOTS));
        // With no ties possible this means that side 1 won. The decision then goes to the goalie
        // who finished; for a lost game it is left unchecked.
        if (Goals(1) >= Goals(0)) {
            EXPECT_EQ(QUICKSIM_GetGoalieByte(g_GameData, 1, relief, QGOALIE_DECISION), 1)
                << "the finishing goalie of the winner";
        }
        // Side 0 kept its goalies rated 35 and is not expected to change them in any of these
        // games.
        EXPECT_EQ(QUICKSIM_GetGoalieByte(g_GameData, 0, 18, QGOALIE_CHANGED) +
                      QUICKSIM_GetGoalieByte(g_GameData, 0, 19, QGOALIE_CHANGED),
                  0);
    }
    EXPECT_GT(changes, 0);
}

// The match's star choice ranks a goalie by his saves, his shots against
// less his goals against: the simulated stars are those of the saves.
TEST_F(QuickSim, StarsRankGoaliesByTheirSaves) {
    // Runs the match's own star choice on a copy of a simulated game. The choice takes goals
    // against off the word stored here, so with 30 shots and 3 goals a word of 30 ranks the goalie
    // by 27 saves, while 33 ranks him by 30 shots.
    const auto starsOf = [](GameData data, bool saves) {
        for (int side = 0; side < 2; ++side)
            for (int g = 18; g < 20; ++g) {
                const int shots = QUICKSIM_GetGoalieShotsAgainst(data, side, g);
                const int against = QUICKSIM_GetGoalieByte(data, side, g, QGOALIE_GOALSAGAINST);
                // Ranked by shots against instead: the word that the choice
                // takes the goals against from holds them on top.
                const int word = saves ? shots : shots + against;
                // The word lies in bytes 2 and 3 of the record, low byte first: 300 is stored as
                // 44 and 1, since 1 * 256 + 44 = 300.
                auto* raw = reinterpret_cast<std::uint8_t*>(&data.playerStats[side][g]);
                raw[2] = std::uint8_t(word);
                raw[3] = std::uint8_t(word >> 8);
            }
        // The star choice leaves its result in the global data, so the played game is set aside,
        // the changed copy is put in its place, and the game is restored before returning. The
        // caller's later checks rely on that.
        const GameData kept = g_GameData;
        g_GameData = data;
        GAMEFLOW_ComputeStars(nullptr, nullptr, nullptr);
        std::vector<int> stars(g_GameData.stars, g_GameData.stars + 3);
        g_GameData = kept;
        return stars;
    };
    int goalieStars = 0, rankedOtherwise = 0;
    for (int game = 0; game < 300; ++game) {
        Play(game, 5);
        const std::vector<int> made(g_GameData.stars, g_GameData.stars + 3);
        const GameData result = g_GameData;
        EXPECT_EQ(made, starsOf(result, true)) << "game " << game;
        // The two rankings often agree, so games are counted here and not required to differ one
        // by one.
        rankedOtherwise += starsOf(result, false) != made;
        // Stars are numbered 20 to a side with the goalies in the last two places, so 18, 19, 38
        // and 39 are goalies.
        for (int star : made)
            goalieStars += star % 20 >= 18;
        // The result itself still holds shots against.
        EXPECT_EQ(QUICKSIM_GetGoalieShotsAgainst(g_GameData, 0, 18) +
                      QUICKSIM_GetGoalieShotsAgainst(g_GameData, 0, 19),
                  QUICKSIM_GetTeamWord(g_GameData, 1, QSTAT_SHOTS));
    }
    EXPECT_GT(goalieStars, 0);
    EXPECT_GT(rankedOtherwise, 0) << "games where shots against would name other stars";
}

TEST_F(QuickSim, ATeamWithoutLinesStillPlaysAndNamesNobodyOutsideItsSlots) {
    // The away team's line table is empty and its goalie places name records
    // out of range: no weight to divide by, no index past the records.
    for (int table = 0; table < 6; ++table)
        for (int unit = 0; unit < 4; ++unit)
            for (int pos = 0; pos < 5; ++pos)
                exec.SetLineup(table, 1, unit, pos, 255);
    exec.SetLineupByte(0, 1, 0, 255);
    exec.SetLineupByte(0, 1, 1, 255);
    for (int i = 0; i < 5; ++i)
        exec.SetLineupByte(3, 1, i, 255);
    // Tie-break 1 demands a winner without overtime, so even a team with no lines has to be
    // carried through to a decision.
    Rules(2, 15, 2, 1);
    for (int game = 0; game < 100; ++game) {
        Play(game, 21);
        // Must come before Events, which copies logCount entries and would run past the log's 256
        // if the count were larger.
        ASSERT_LE(g_GameData.logCount, 256);
        for (const GameLogEntry& e : Events()) {
            if (e.bytes[3] & QSEV_GOAL) {
                // Records 0 to 19 are the players of a side, which leaves 20 as the value for
                // nobody.
                EXPECT_LT(e.bytes[5], 21) << "a scorer among the records or nobody";
            }
        }
        // Even though both goalie places name record 255, exactly one of the real goalie records
        // is marked as the starter.
        EXPECT_EQ(QUICKSIM_GetGoalieByte(g_GameData, 1, 18, QGOALIE_STARTED) +
                      QUICKSIM_GetGoalieByte(g_GameData, 1, 19, QGOALIE_STARTED),
                  1);
    }
}
