/*
 * Tests how a roster turns stored ratings into playing ratings, and how a team's lines become its
 * sub-ratings. Created players are put into a league of a chosen type, since the type decides
 * which additions apply, and GetRating is read at rising levels: the stored value at 0, modifiers,
 * morale and franchise bonuses from 1, injuries from 2. Manager rows and the global tuning tables
 * supply the franchise numbers. TeamRatings builds on the same fixture with a fixed team whose
 * averages can be worked out by hand.
 */
#include "cmn/league/leaguegminfo.h"
#include "cmn/league/leagueplayerinforeader.h"
#include "cmn/league/leaguerules.h"
#include "cmn/leaguelogic/leaguetuning.h"
#include "cmn/leaguelogic/roster.h"
#include "cmn/leaguelogic/teamratings.h"
#include "lib/platform/core/calendar.h"

#include "logic_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

constexpr int C = 0, LW = 1, RW = 2, D = 3, G = 4;

class Ratings : public LeagueLogicDb {
protected:
    Ratings() : LeagueLogicDb(24) {}
    // Created players become league players 0..n-1 of a league of the type;
    // the first `onTeam0` are team 0's, the rest team 1's, all dressed.
    static void League(int type, int onTeam0, int n) {
        std::vector<int> global;
        for (int k = 0; k < n; ++k)
            global.push_back(2 + k);
        const std::vector<int> league = OpenSeasonWith(global, type);
        std::vector<int> a(league.begin(), league.begin() + onTeam0),
            b(league.begin() + onTeam0, league.end());
        WriteRoster(0, a, std::vector<int>(a.size(), 1));
        if (!b.empty())
            WriteRoster(1, b, std::vector<int>(b.size(), 1));
    }
    static void Manager(int team, std::vector<std::pair<int, int>> upgrades, int attr, int endu,
                        int mora) {
        // The row is read first and written back whole, so fields not named here keep their
        // values.
        CLeagueGMRecord gm{};
        ASSERT_EQ(CLeagueGMInfoReader().ReadGM(team, &gm), 0u);
        for (auto [u, level] : upgrades)
            gm.upgrades[u] = level;
        gm.attr = attr;
        gm.endu = endu;
        gm.mora = mora;
        ASSERT_TRUE(CLeagueGMInfoWriter().WriteGM(gm));
    }
};

TEST_F(Ratings, OutsideASeasonEveryLevelReadsTheStoredElement) {
    MakeCreatedPlayer(0, LW, 49);
    WriteRoster(0, {2}, {1});
    CRoster r(0);
    ASSERT_EQ(r.GetLeagueType(), 1);
    // A level 0 modifier and an injury would both change the rating in a season. Outside one they
    // must have no effect at any level.
    r.SetModifier(0, 0, 0);
    r.SetInjury(0, 1, 10);
    for (int level = 0; level < 4; ++level) {
        EXPECT_EQ(r.GetRating(0, 1, level, 1), 49) << level;
        EXPECT_EQ(r.GetRating(0, 4, level, 1), 49) << level;
    }
}

TEST_F(Ratings, LevelsAddModifiersMoraleAndInjuries) {
    MakeCreatedPlayer(0, RW, 30);
    MakeCreatedPlayer(1, G, 30, "INTE", 44);
    League(3, 2, 2);
    // Morale starts from 100, which reaches the second threshold with its modifier of 0. The rows
    // below therefore show injuries without any morale effect.
    TuneMoraleModel& t = TUNE_moraleModel;
    t.moraleThresholds[0] = 110;
    t.moraleModifiers[0] = 3;
    t.moraleThresholds[1] = 100;
    t.moraleThresholds[2] = 60;
    t.moraleModifiers[2] = -2;
    CRoster r(0);
    ASSERT_EQ(r.GetModifier(0, 3), 0) << "copied players start at (3, 3, 3, 0)";

    const struct {
        int injury, purpose, level, rating;
    } skater[] = {
        {2, 1, 2, 35}, // +5 on speed
        {2, 4, 2, 30}, // nothing on hero
        {2, 1, 1, 30}, // injuries start at level 2
        {1, 1, 3, 20}, // -10
        {1, 8, 3, 30}, // acceleration spared
        {3, 0, 2, 26}, // -5 on an overall of 31
        {6, 1, 2, 30}, // no effect of its own: he cannot play
    };
    for (const auto& c : skater) {
        r.SetInjury(0, c.injury, 3);
        EXPECT_EQ(r.GetRating(0, c.purpose, c.level, 1), c.rating)
            << "injury " << c.injury << " purpose " << c.purpose << " level " << c.level;
    }
    // The injury is cleared first, leaving the modifier and morale as the sole changes in what
    // follows.
    r.SetInjury(0, 0, 0);
    r.SetModifier(0, 0, 7); // MOD1 +20
    EXPECT_EQ(r.GetRating(0, 1, 1, 1), 49) << "50 held at 49";
    EXPECT_EQ(r.GetRating(0, 1, 0, 1), 30);
    r.SetModifier(0, 0, 0);  // MOD1 -9
    r.SetModifier(0, 4, 15); // morale 115 reaches the first threshold
    // 30 - 9 for the modifier + 3 for morale gives 24.
    EXPECT_EQ(r.GetRating(0, 1, 1, 1), 24);
    r.SetModifier(0, 4, -45); // 55: below every threshold
    EXPECT_EQ(r.GetModifier(0, 4), 0);
    // 100 - 30 = 70 misses 110 and 100 and reaches 60, for -2.
    r.SetModifier(0, 4, -30);
    EXPECT_EQ(r.GetModifier(0, 4), -2);
    EXPECT_EQ(r.GetRating(0, 6, 1, 1), 28) << "potential: no modifier group, the morale applies";

    EXPECT_EQ(r.GetRating(1, 4, 0, 1), 44) << "goalie purpose 4 is INTE";
    EXPECT_EQ(r.GetRating(1, 16, 0, 1), r.GetRating(1, 0, 0, 1)) << "16: the overall";
    r.SetInjury(1, 4, 3);
    // Type 4 takes 10 from the goalie's 30, while purpose 4 in the next check is spared and keeps
    // 44.
    EXPECT_EQ(r.GetRating(1, 1, 2, 1), 20);
    EXPECT_EQ(r.GetRating(1, 4, 2, 1), 44);
    EXPECT_EQ(r.GetRating(-1, 1, 2, 1), 0) << "no such player";
}

TEST_F(Ratings, AFranchiseAddsItsUpgradesConditionAndTheDaysVenue) {
    MakeCreatedPlayer(0, C, 30);
    MakeCreatedPlayer(1, G, 30);
    MakeCreatedPlayer(2, D, 30);
    League(4, 2, 3);
    // The indexes set here match the upgrade levels given to the managers below, so one entry of
    // each table is in play.
    TuneUpgradeEffects& t = TUNE_upgradeEffects;
    t.equipment[6] = 4;
    t.workout[3] = 8;
    t.practice[4] = 2;
    t.travel[2] = -1;
    // EUPG 6, TUPG 2, WUPG 3, PUPG 4.
    Manager(0, {{5, 6}, {6, 2}, {7, 3}, {8, 4}}, -7, -3, 0);
    Manager(1, {{5, 6}, {6, 2}, {7, 3}, {8, 4}}, 3, 0, 0);

    // Subtracting level 0 from level 1 leaves just the additions. The default modifiers and the
    // zeroed morale table contribute nothing, so the result is the franchise's share. A new
    // CRoster is opened per call, after the latest changes to the day.
    auto bonuses = [](int team, int i, std::vector<int> purposes) {
        CRoster r(team);
        std::vector<int> out;
        for (int p : purposes)
            out.push_back(r.GetRating(i, p, 1, 1) - r.GetRating(i, p, 0, 1));
        return out;
    };
    // purposes 0, 1, 2, 3, 6, 15
    EXPECT_EQ(bonuses(0, 0, {0, 1, 2, 3, 6, 15}), (std::vector<int>{1, -7, -3, 5, 0, 1}))
        << "workout/4 + equipment/2 - 7/2; -7; 4 - 7; 8 - 3; none; 8 - 7";
    EXPECT_EQ(bonuses(0, 1, {0, 1, 8, 12, 6}), (std::vector<int>{-1, -7, -3, -3, 0}))
        << "goalie with equipment 6: 2 - 3; -7; 4 - 7 on 8..12";
    EXPECT_EQ(bonuses(1, 0, {0, 1}), (std::vector<int>{4, 0})) << "ATTR +3 costs nothing";

    // A game today: team 0 at home (practice), team 1 away (travel).
    std::uint16_t day = 0;
    DATE_fromymd(&day, 2003, 9, 0);
    ASSERT_TRUE(CLeagueSettingsWriter().SetSetting(0, day));
    // Practice adds 2 to the earlier 1 and -7, and travel takes 1 from team 1's 4 and 0.
    // Potential, purpose 6, gets neither.
    EXPECT_EQ(bonuses(0, 0, {0, 1, 6}), (std::vector<int>{3, -5, 0}));
    EXPECT_EQ(bonuses(1, 0, {0, 1, 6}), (std::vector<int>{3, -1, 0}));

    CRoster r(0);
    EXPECT_EQ(r.GetUpgradeBonus(6, C, true, true), 0);
    EXPECT_EQ(r.GetConditionPenalty(C, 0), -3) << "-7 / 2 toward zero";

    // A copied-out player with the bonus taken off again.
    CLeaguePlayerRecord p{};
    r.GetPlayer(0, &p, 1);
    EXPECT_EQ(p.ratings[1], 30 - 5) << "SPEE with ATTR -7 and practice +2";
    EXPECT_EQ(p.ratings[16], 30 + 8 - 3 + 2) << "ENDU: workout, ENDU, practice";
    // Taking off the same bonus must give back the stored 30 exactly; otherwise writing such a
    // record back would make the bonus permanent.
    r.RemoveFranchiseBonus(0, &p);
    EXPECT_EQ(p.ratings[1], 30);
    EXPECT_EQ(p.ratings[16], 30);

    // The payroll is the roster's salaries.
    r.SetContract(0, 2, 1500000);
    r.SetContract(1, 1, 700000);
    r.UpdatePayroll();
    CLeagueGMRecord gm{};
    ASSERT_EQ(CLeagueGMInfoReader().ReadGM(0, &gm), 0u);
    EXPECT_EQ(gm.sala, 2200000u);
}

// The locker level 2 costs 5, so a team morale of -20 gives -25. Results are held to -50 to 0: 10
// - 5 becomes 0 and -60 - 5 becomes -50.
TEST_F(Ratings, FranchiseMoraleIsTheModelPlusTeamMoraleLimited) {
    MakeCreatedPlayer(0, C, 30);
    MakeCreatedPlayer(1, LW, 30);
    League(4, 2, 2);
    TUNE_moraleModel.lockerModifiers[2] = -5;
    const struct {
        int mora, morale;
    } cases[] = {{-20, -25}, {5, 0}, {10, 0}, {-45, -50}, {-60, -50}};
    for (const auto& c : cases) {
        Manager(0, {{9, 2}}, 0, 0, c.mora);
        ROSTER_ReloadFranchiseData();
        CRoster r(0);
        EXPECT_EQ(r.ComputeMorale(0), c.morale) << "MORA " << c.mora;
    }
    Manager(0, {{9, 2}}, 0, 0, -20);
    {
        CRoster r(0);
        r.SetDressed(1, 0);
        r.UpdateMorale();
    }
    CLeaguePlayerInfoReader reader;
    CLeaguePlayerRecord p{};
    ASSERT_TRUE(reader.ReadPlayer(0, &p));
    // The cast reads the stored byte as signed: 231 is -25.
    EXPECT_EQ(std::int8_t(p.ratings[LRAT_MORALE]), -25) << "written for the dressed player";
    ASSERT_TRUE(reader.ReadPlayer(1, &p));
    EXPECT_EQ(std::int8_t(p.ratings[LRAT_MORALE]), 0) << "undressed: untouched";
}

// 12 forwards rated 20, 6 defencemen rated 30, 2 goalies.
class TeamRatings : public Ratings {
protected:
    // All 20 players go to team 0. Forwards are 0 to 11, defencemen 12 to 17 and goalies 18 and
    // 19; the forward lines stay empty.
    void Team(int goalieRating, int backupRating) {
        for (int k = 0; k < 12; ++k)
            MakeCreatedPlayer(k, k % 3, 20);
        for (int k = 12; k < 18; ++k)
            MakeCreatedPlayer(k, D, 30);
        MakeCreatedPlayer(18, G, goalieRating);
        MakeCreatedPlayer(19, G, backupRating);
        League(3, 20, 20);
        CRoster r(0);
        // Pairs fill in order: players 12 and 13 on the first defence line, 14 and 15 on the next,
        // 16 and 17 on the last.
        for (int k = 0; k < 6; ++k)
            r.AddToLine(ROSTER_LINE_DEFENCE1 + k / 2, k % 2, 12 + k);
        // The units use different forwards, but defencemen 16 and 17 play in both four-man units
        // and so count twice in the power-play sum.
        for (int unit = 0; unit < 2; ++unit) {
            for (int s = 0; s < 3; ++s)
                r.AddToLine(ROSTER_LINE_PP5 + unit, s, unit * 3 + s);
            r.AddToLine(ROSTER_LINE_PP5 + unit, 3, 12 + unit);
            r.AddToLine(ROSTER_LINE_PP5 + unit, 4, 14 + unit);
            r.AddToLine(ROSTER_LINE_PP4 + unit, 0, 6 + unit);
            r.AddToLine(ROSTER_LINE_PP4 + unit, 1, 8 + unit);
            r.AddToLine(ROSTER_LINE_PP4 + unit, 2, 16);
            r.AddToLine(ROSTER_LINE_PP4 + unit, 3, 17);
        }
        r.AddToLine(ROSTER_LINE_GOALIES, 0, 18);
        r.AddToLine(ROSTER_LINE_GOALIES, 1, 19);
        r.Refresh();
    }
    // A player's overall is not simply his common rating, as a skater at 30 has 31. This searches
    // 0 to 49 for the lowest common rating that gives the wanted overall, and returns -1 if there
    // is none.
    static int GoalieRatingFor(int overall) {
        for (int v = 0; v < 50; ++v) {
            CLeaguePlayerRecord p{};
            p.position = G;
            std::memset(p.ratings + 1, v, 23);
            if (LEAGUE_GetPlayerOverall(&p) == overall)
                return v;
        }
        return -1;
    }
};

// Skater sub-ratings are 55 plus a whole-number average: 518 / 20 gives 25 and so 80. Goaltending
// starts from 50 instead. The overall is 424 / 5 = 84.
TEST_F(TeamRatings, FiveSubRatingsAndTheirAverage) {
    Team(49, 49);
    CTeamRatings t;
    t.Init(0);
    t.Compute();
    EXPECT_EQ(t.level, 0);
    // (12 x 20 + 6 x 30 + 49 + 49) / 20 = 25 for scoring and checking.
    EXPECT_EQ(t.scoring, 80);
    EXPECT_EQ(t.checking, 80);
    EXPECT_EQ(t.defence, 31 + 55) << "a skater rated 30 throughout has overall 31";
    // Five-man units 3 x 20 + 2 x 30, four-man 2 x 20 + 2 x 30: 440 / 18 = 24.
    EXPECT_EQ(t.powerPlay, 79);
    EXPECT_EQ(t.goaltending, 99) << "0.8 x 49 + 0.2 x 49 = 49.0";
    EXPECT_EQ(t.overall, (99 + 80 + 79 + 80 + 86) / 5);

    // Penalty kill, shoot-out, extra attackers and hero line change nothing.
    {
        CRoster r(0);
        for (int k : {ROSTER_LINE_PK4, ROSTER_LINE_PK3, ROSTER_LINE_EXTRA, ROSTER_LINE_SHOOTOUT,
                      ROSTER_LINE_HERO})
            for (int s = 0; s < ROSTER_slotcount[k]; ++s)
                r.AddToLine(k, s, 12 + s);
        r.Refresh();
    }
    CTeamRatings again;
    again.Init(0);
    again.Compute();
    EXPECT_EQ(again.overall, t.overall);
    EXPECT_EQ(again.powerPlay, t.powerPlay);
    // Finding player 12 here proves that the new lines were read, so the unchanged ratings do not
    // come from old data.
    EXPECT_EQ(again.lines[ROSTER_LINE_HERO][0], 12);
}

// Two goalies at 40 give 50 + 32 + 8 = 90. Without the backup the 8 is lost and 82 remains; the
// starter's share is not scaled up.
TEST_F(TeamRatings, GoaltendingWeighsTheStarterFourTimesTheBackup) {
    const int forty = GoalieRatingFor(40);
    ASSERT_GE(forty, 0);
    Team(forty, forty);
    CTeamRatings t;
    t.Init(0);
    t.Compute();
    EXPECT_EQ(t.goaltending, 90);
    {
        CRoster r(0);
        r.ClearLineSlot(ROSTER_LINE_GOALIES, 1);
        r.Refresh();
    }
    CTeamRatings alone;
    alone.Init(0);
    alone.Compute();
    EXPECT_EQ(alone.goaltending, 82) << "an empty backup slot counts 0";
}

// With nobody to average, the sub-ratings fall to their bases without a division by zero, and the
// overall is 270 / 5 = 54.
TEST_F(TeamRatings, ATeamWithNobodyDressedRates55) {
    League(3, 0, 0);
    CTeamRatings t;
    t.Init(0);
    t.Compute();
    EXPECT_EQ(t.scoring, 55);
    EXPECT_EQ(t.checking, 55);
    EXPECT_EQ(t.defence, 55);
    EXPECT_EQ(t.powerPlay, 55);
    EXPECT_EQ(t.goaltending, 50);
    EXPECT_EQ(t.overall, (55 * 4 + 50) / 5);
}

} // namespace
