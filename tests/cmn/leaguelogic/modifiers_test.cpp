/*
 * Checks the arithmetic that turns modifier levels, injuries, morale and ice time into rating
 * changes. No database is needed: the functions take plain numbers and the global tuning tables,
 * which the fixture resets around each test. The morale model is likewise filled in by hand, field
 * by field, before its value is read.
 */
#include "cmn/leaguelogic/leaguetuning.h"
#include "cmn/leaguelogic/playermodifiers.h"

#include <gtest/gtest.h>

namespace {

// The tuning tables are global, so a reset on both sides keeps one test's thresholds out of the
// next and out of other fixtures.
class Modifiers : public ::testing::Test {
protected:
    void SetUp() override { TUNE_ResetTables(); }
    void TearDown() override { TUNE_ResetTables(); }
};

// Divisions drop the fraction toward zero: 247 / 14 gives 17 and -121 / 13 gives -9. Levels are
// held to 0 to 7, which is why level 12 has the same effect of 20 as level 7 in the speed row.
TEST_F(Modifiers, LevelsShiftTheRatingsOfTheirPurposes) {
    const struct {
        int position, purpose, m1, m2, m3, m4, effect;
    } cases[] = {
        {0, 0, 3, 3, 3, 0, 0},    // growth 0, wear 0
        {0, 0, 7, 7, 7, 7, 17},   // (100 + 120 + 40 - 13) / 14
        {4, 0, 0, 0, 0, 7, -9},   // -121 / 13 toward zero
        {4, 0, 7, 7, 7, 0, 18},   // (100 + 80 + 60) / 13
        {1, 1, 7, 0, 0, 0, 20},   // speed: MOD1
        {1, 11, 0, 5, 0, 0, 9},   // accuracy: MOD2
        {2, 15, 0, 0, 1, 0, -6},  // checking: MOD3
        {3, 18, 0, 0, 0, 6, -11}, // penalty: MOD4 wear
        {3, 6, 7, 7, 7, 7, 0},    // potential: none
        {4, 13, 0, 0, 0, 2, -4},  // goalie rebound control: MOD4
        {4, 7, 6, 0, 0, 0, 14},   // goalie purpose 7 (SREC): MOD1
        {4, 15, 7, 7, 7, 7, 0},   // goalie purpose 15: none
        {0, 1, 12, 0, 0, 0, 20},  // a level past 7 reads as 7
        {0, 1, -4, 0, 0, 0, -9},  // and below 0 as 0
    };
    for (const auto& c : cases)
        EXPECT_EQ(PLAYER_GetModifierEffect(c.position, c.purpose, c.m1, c.m2, c.m3, c.m4), c.effect)
            << "position " << c.position << " purpose " << c.purpose;
}

// The same injury type means different things for skaters and goalies: type 4 leaves a skater's
// purpose 1 alone but costs a goalie 10 on purpose 0. An effect may also be positive, as type 2 is
// on speed.
TEST_F(Modifiers, InjuriesSpareTheirPurposes) {
    const struct {
        bool goalie;
        int type, purpose, effect;
    } cases[] = {
        {false, 1, 1, -10}, {false, 5, 8, 0},  {false, 1, 18, 0}, {false, 2, 1, 5},
        {false, 2, 4, 0},   {false, 3, 0, -5}, {false, 3, 7, 0},  {false, 4, 1, 0},
        {false, 6, 1, 0},   {true, 4, 0, -10}, {true, 4, 4, 0},   {true, 1, 0, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PLAYER_GetInjuryEffect(c.goalie, c.type, c.purpose), c.effect)
            << c.goalie << " type " << c.type << " purpose " << c.purpose;
}

// The goalie flag changes the element for the same purpose, 21 or 16 for purpose 4. A purpose
// outside the range falls back to element 0.
TEST_F(Modifiers, PurposesSelectTheirElements) {
    EXPECT_EQ(PLAYER_GetRatingElement(false, 4), 21) << "HERO";
    EXPECT_EQ(PLAYER_GetRatingElement(true, 4), 16) << "INTE";
    EXPECT_EQ(PLAYER_GetRatingElement(true, 16), 0) << "no goalie meaning: overall";
    EXPECT_EQ(PLAYER_GetRatingElement(false, 18), 11) << "PENA";
    EXPECT_EQ(PLAYER_GetRatingElement(false, 19), 0);
    EXPECT_EQ(PLAYER_GetRatingElement(false, -1), 0);
}

// Thresholds are tried from index 0, so the tables must descend. A morale of 89 misses 100 and 90
// and stops at 80, whose modifier is 0.
TEST_F(Modifiers, MoraleAndIceTimeTakeTheFirstThresholdReached) {
    EXPECT_EQ(PLAYER_GetMoraleEffect(100), 0) << "no tuning: no effect";
    TuneMoraleModel& t = TUNE_moraleModel;
    const int thresholds[6] = {100, 90, 80, 70, 60, 50}, modifiers[6] = {2, 1, 0, -1, -2, -3};
    for (int i = 0; i < 6; ++i) {
        t.moraleThresholds[i] = thresholds[i];
        t.moraleModifiers[i] = modifiers[i];
    }
    EXPECT_EQ(PLAYER_GetMoraleEffect(100), 2);
    EXPECT_EQ(PLAYER_GetMoraleEffect(89), 0);
    EXPECT_EQ(PLAYER_GetMoraleEffect(50), -3);
    EXPECT_EQ(PLAYER_GetMoraleEffect(49), 0) << "below every threshold";

    const int overall[4] = {90, 80, 70, 0}, target[4] = {20, 16, 12, 8};
    const int share[5] = {90, 70, 50, 30, 0}, change[5] = {-1, -2, -3, -4, -5};
    for (int i = 0; i < 4; ++i) {
        t.iceTimeOverallThresholds[i] = overall[i];
        t.iceTimeOverallTargets[i] = target[i];
    }
    for (int i = 0; i < 5; ++i) {
        t.iceTimeThresholds[i] = share[i];
        t.iceTimeModifiers[i] = change[i];
    }
    // An overall of 95 selects the target of 20. Reaching it in full costs nothing, although 100
    // percent would also pass the first share threshold of 90.
    EXPECT_EQ(PLAYER_GetIceTimeModifier(95, 20), 0) << "the whole target";
    EXPECT_EQ(PLAYER_GetIceTimeModifier(95, 19), -1) << "95 percent";
    EXPECT_EQ(PLAYER_GetIceTimeModifier(85, 8), -3) << "50 percent of 16";
    EXPECT_EQ(PLAYER_GetIceTimeModifier(60, 0), -5) << "no minutes: a share of 0";
}

TEST_F(Modifiers, TheMoraleModelCountsIceTimeAfterFiveGamesAndPointsAfterTen) {
    TuneMoraleModel& t = TUNE_moraleModel;
    t.iceTimeOverallThresholds[0] = 0;
    t.iceTimeOverallTargets[0] = 20;
    t.iceTimeThresholds[0] = 0;
    t.iceTimeModifiers[0] = -7;
    t.teamPointsThresholds[0] = 15;
    t.teamPointsModifiers[0] = 4;
    t.teamPointsThresholds[1] = 0;
    t.teamPointsModifiers[1] = -4;
    t.lockerModifiers[3] = 2;

    CPlayerMoraleModel m;
    m.lockerLevel = 3;
    m.playerCount = 2;
    m.times[0] = {0, 0, 7};           // no games: skipped
    m.times[1] = {6 * 60 * 10, 6, 7}; // 10 minutes a game
    m.teamPoints = 16;
    // From 100, the locker level adds 2. The sixth game brings in ice time, 10 minutes of a
    // 20-minute target, for -7 and 95; the eleventh brings in 16 points for +4 and 99.
    const struct { int games, value; } cases[] = {{5, 102}, {6, 95}, {10, 95}, {11, 99}};
    for (const auto& c : cases) {
        m.gamesPlayed = c.games;
        EXPECT_EQ(m.GetValue(7, 30), c.value) << c.games << " games";
    }
    m.teamPoints = 3;
    EXPECT_EQ(m.GetValue(7, 30), 91) << "the second points threshold";
}

} // namespace
