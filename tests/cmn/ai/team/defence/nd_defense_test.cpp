#include "cmn/ai/team/defence/nd_defense.h"

#include "cmn/ai/airecords.h"
#include "cmn/ai/core/aiactor.h"
#include "cmn/ai/core/aiobject.h"
#include "cmn/ai/core/motiontemp.h"
#include "cmn/ai/core/puckpath.h"
#include "cmn/ai/core/teamlist.h"
#include "cmn/ai/gameopt.h"
#include "cmn/ai/match/foul.h"
#include "cmn/ai/match/gameflow.h"
#include "cmn/ai/match/rules.h"
#include "cmn/ai/match/tick.h"
#include "cmn/ai/matchstate.h"
#include "cmn/gameinterface/gamedata.h"
#include "defence_scene.h"
#include "support/ai_world.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <set>
#include <vector>

namespace {

TEST_F(TeamDefence, EveryPairingOfThreeToSixGetsItsOwnManpowerCode) {
    std::set<int> codes;
    for (int a = 2; a <= 6; ++a) {
        for (int d = 2; d <= 6; ++d) {
            DEFENCE_Reset();
            std::vector<std::pair<float, float>> att, def;
            for (int i = 0; i < a; ++i)
                att.emplace_back(-1000.0f + 400.0f * i, 1500.0f + 300.0f * i);
            for (int i = 0; i < d; ++i)
                def.emplace_back(-1000.0f + 400.0f * i, 2000.0f + 300.0f * i);
            TeamLineup* la = TEAMLINEUP_Get(1);
            TeamLineup* ld = TEAMLINEUP_Get(0);
            for (int i = 1; i < 7; ++i)
                la->slot[i] = ld->slot[i] = nullptr;
            for (int i = 0; i < a; ++i) {
                world.Place(20 + i, att[i].first, att[i].second);
                la->slot[i + 1] = SKATER_Get(20 + i);
            }
            for (int i = 0; i < d; ++i) {
                world.Place(i, def[i].first, def[i].second);
                ld->slot[i + 1] = SKATER_Get(i);
            }
            DEFENCE_Update();
            const int A[7] = {0, 0, 0, 2, 3, 5, 7}, B[7] = {0, 0, 0, 11, 13, 17, 19};
            EXPECT_EQ(DEFENCE_GetManpowerCode(), A[a] * B[d]) << a << " v " << d;
            if (a >= 3 && d >= 3)
                codes.insert(DEFENCE_GetManpowerCode());
            else
                EXPECT_EQ(DEFENCE_GetManpowerCode(), 0);
        }
    }
    EXPECT_EQ(codes.size(), 16u);
}

TEST_F(TeamDefence, FiveAgainstFiveFillsSlotsFourAndSixAndGivesItsFormation) {
    Line(1, {{-600, 3800}, {0, 3900}, {600, 3700}, {-900, 1800}, {900, 1700}});
    Line(0, {{-500, 3600}, {100, 3700}, {500, 3500}, {-700, 2200}, {700, 2300}});
    world.PlacePuck(300, 3000);
    DEFENCE_Update();
    EXPECT_EQ(DEFENCE_GetManpowerCode(), 85);
    // Low group by x, largest first; the two high ones in 4 and 6.
    EXPECT_EQ(Slots(DEFENCE_ATTACKING), (V{38, 22, 21, 20, 24, -1, 23}));
    EXPECT_EQ(Slots(DEFENCE_DEFENDING), (V{18, 2, 1, 0, 4, -1, 3}));
    CTeamDefence* d = DEFENCE_Get();
    d->SetFormation(85);
    const V firsts{d->formation[0][0], d->formation[1][0], d->formation[2][0],
                   d->formation[3][0], d->formation[4][0], d->formation[5][0]};
    EXPECT_EQ(firsts, (V{1, 2, 3, 4, -1, 6}));

    // With the puck at negative x the low skater with the smallest x holds slot 1.
    DEFENCE_Reset();
    world.PlacePuck(-300, 3000);
    DEFENCE_Update();
    EXPECT_EQ(Slots(DEFENCE_ATTACKING), (V{38, 20, 21, 22, 23, -1, 24}));
}

TEST_F(TeamDefence, TwoSkatersGiveCodeZeroAndNoFormation) {
    Line(1, {{-600, 3800}, {600, 3700}});
    Line(0, {{-500, 3600}, {100, 3700}, {500, 3500}});
    DEFENCE_Update();
    EXPECT_EQ(DEFENCE_GetManpowerCode(), 0);
    for (const auto& l : DEFENCE_Get()->formation)
        for (int e : l)
            EXPECT_EQ(e, -1);
    EXPECT_EQ(MarksOf(0), (V{-1, -1, -1}));
}

TEST_F(TeamDefence, ABoxOnlyWhenShortHandedWithThePuckInTheZoneAndNeverAtCode119) {
    struct Case {
        int attackers, defenders;
        float puckz;
        bool box;
    } cases[] = {
        {5, 4, 1316, true},  // puck depth exactly on the line
        {5, 4, 1315, false}, // just outside
        {5, 5, 3000, false}, // even strength
        {6, 5, 3000, false}, // code 119
        {5, 3, 3000, true},  // three-member box
    };
    for (const Case& c : cases) {
        DEFENCE_Reset();
        std::vector<std::pair<float, float>> att, def;
        TeamLineup* la = TEAMLINEUP_Get(1);
        TeamLineup* ld = TEAMLINEUP_Get(0);
        for (int i = 1; i < 7; ++i)
            la->slot[i] = ld->slot[i] = nullptr;
        for (int i = 0; i < c.attackers; ++i) {
            world.Place(20 + i, -1000.0f + 400.0f * i, 2000.0f + 250.0f * i);
            la->slot[i + 1] = SKATER_Get(20 + i);
        }
        for (int i = 0; i < c.defenders; ++i) {
            world.Place(i, -900.0f + 450.0f * i, 2500.0f + 300.0f * i);
            ld->slot[i + 1] = SKATER_Get(i);
        }
        COACH_Get(1)->skatersAllowed = static_cast<std::uint8_t>(c.attackers);
        COACH_Get(0)->skatersAllowed = static_cast<std::uint8_t>(c.defenders);
        world.PlacePuck(200, c.puckz);
        Strategy(0, 2);
        DEFENCE_Update();
        EXPECT_EQ(DEFENCE_BoxMember(0) != nullptr, c.box) << c.attackers << "v" << c.defenders;
        if (c.defenders == 3) {
            EXPECT_EQ(DEFENCE_BoxMember(3), nullptr);
            EXPECT_EQ(DEFENCE_Get()->mode, 0); // diamond asked, three members
        }
        if (c.box && c.defenders == 4) {
            for (int i = 0; i < 4; ++i)
                ASSERT_NE(DEFENCE_BoxMember(i), nullptr) << i;
            // Deepest pair first, the puck's side (x >= 0) first within a pair.
            EXPECT_EQ(DEFENCE_BoxMember(0)->handle, 3);
            EXPECT_EQ(DEFENCE_BoxMember(1)->handle, 2);
            EXPECT_EQ(DEFENCE_BoxMember(2)->handle, 1);
            EXPECT_EQ(DEFENCE_BoxMember(3)->handle, 0);
            EXPECT_EQ(DEFENCE_Get()->mode, 2);
        }
    }
}

TEST_F(TeamDefence, ALoosePuckBehindTheLastManHandsTheAttackOver) {
    // Team 1 attacks +z; its deepest skater stands at z = -1000, the puck
    // lies nearer team 1's own net at -z.
    Line(1, {{0, -1000}, {200, 500}, {-200, 800}});
    Line(0, {{0, -1500}, {300, -2000}, {-300, 0}});
    Depth(1, {38, 20, 21, 22});
    world.PlacePuck(0, -2500);
    const float zero[3] = {0, 0, 0}, at[3] = {0, 0, -2500};
    CPuckPath::Update(at, zero, 61);
    RULES().carrier = -1;
    DEFENCE_SelectTeams();
    EXPECT_EQ(AI_GetPossessionCoach(), COACH_Get(0));

    // Not when that deepest skater is the team's own chaser.
    AI_SetTeamInPossession(COACH_Get(1));
    TEAMLINEUP_Get(1)->puckChaser = SKATER_Get(20);
    DEFENCE_SelectTeams();
    EXPECT_EQ(AI_GetPossessionCoach(), COACH_Get(1));

    // Nor with the puck in front of him.
    TEAMLINEUP_Get(1)->puckChaser = nullptr;
    world.PlacePuck(0, 500);
    const float ahead[3] = {0, 0, 500};
    CPuckPath::Update(ahead, zero, 61);
    DEFENCE_SelectTeams();
    EXPECT_EQ(AI_GetPossessionCoach(), COACH_Get(1));
}

TEST_F(TeamDefence, DiamondMarksAnAttackerInTwoRegionsTwice) {
    // Four defenders against five, diamond asked, puck at depth 2500.
    Line(1, {{300, 2000}, {-1500, 3000}, {1500, 3200}, {0, 4000}, {-300, 1500}});
    Line(0, {{0, 3900}, {800, 3000}, {-800, 3000}, {0, 2000}});
    COACH_Get(0)->skatersAllowed = 4;
    world.PlacePuck(600, 2500);
    Strategy(0, 2);
    DEFENCE_Update();
    ASSERT_NE(DEFENCE_BoxMember(3), nullptr);
    ASSERT_EQ(DEFENCE_Get()->mode, 2);
    // Attacker 20 at (300, 2000) lies in the puck-side zone and in the high
    // slot: the puck-side defender (slot 1) and the high one (slot 4) mark him.
    const Skater* d1 = DEFENCE_Slot(DEFENCE_DEFENDING, 1);
    const Skater* d4 = DEFENCE_Slot(DEFENCE_DEFENDING, 4);
    ASSERT_TRUE(d1 && d4);
    EXPECT_TRUE(d1->role->IsMarking(SKATER_Get(20)));
    EXPECT_TRUE(d4->role->IsMarking(SKATER_Get(20)));
}

TEST_F(TeamDefence, TheCarrierOnlyRuleNeedsTheCarrierFirstInTheList) {
    Line(1, {{-300, 3000}, {300, 3100}, {0, 2900}});
    Line(0, {{-300, 3500}, {300, 3600}, {0, 3400}});
    Depth(0, {18, 1, 0, 2});
    world.PlacePuck(-300, 3000);
    DEFENCE_Update();
    CTeamDefence* d = DEFENCE_Get();
    const int c1 = DEFENCE_SlotOf(DEFENCE_ATTACKING, SKATER_Get(20));
    ASSERT_GE(c1, 1);
    AI_SetPuckCarrier(SKATER_Get(20));
    AI_SetTeamInPossession(COACH_Get(1));
    // Defending slot 1's list names the carrier first: he marks him alone.
    std::int32_t* w = d->Working(1);
    w[0] = c1, w[1] = c1 == 2 ? 3 : 2, w[2] = -1;
    ASSERT_TRUE(DEFENCE_CarrierOnlyRule(1, w));
    // With the carrier second the rule does not hold and the list stays.
    std::swap(w[0], w[1]);
    EXPECT_FALSE(DEFENCE_CarrierOnlyRule(1, w));
}

TEST_F(TeamDefence, AHighDefenderPinchesOnlyWhenHisPartnerIsNotNearer) {
    // The attacking team (1) has the puck deep in its own zone (z < -1316);
    // defending team 0 (defends +z) has its high men at 4 and 6.
    Line(1, {{-300, -3000}, {300, -2800}, {0, -2600}, {-800, -1800}, {800, -1700}});
    Line(0, {{-300, -1000}, {300, -900}, {0, -800}, {-600, -2000}, {600, 0}});
    world.PlacePuck(-800, -1800);
    AI_SetPuckCarrier(SKATER_Get(23));
    AI_SetTeamInPossession(COACH_Get(1));
    DEFENCE_Update();
    const Skater* d4 = DEFENCE_Slot(DEFENCE_DEFENDING, 4);
    const Skater* d6 = DEFENCE_Slot(DEFENCE_DEFENDING, 6);
    ASSERT_TRUE(d4 && d6);
    const Skater* nearer = Dist2(d4, SKATER_Get(23)) <= Dist2(d6, SKATER_Get(23)) ? d4 : d6;
    const Skater* farther = nearer == d4 ? d6 : d4;
    EXPECT_EQ(MarksOf(nearer->handle), (V{23, -1, -1}));
    EXPECT_NE(MarksOf(farther->handle), (V{23, -1, -1}));
}

TEST_F(TeamDefence, RushCountsAndThePenaltyShotSpot) {
    // A lone attacker (25, team 1) past the defence with the puck, the
    // defenders behind him: both counters 0 and a hook from behind is a
    // penalty shot.
    Line(1, {{-300, -500}, {300, -400}, {0, -300}, {-800, 0}, {800, 100}, {100, 2500}});
    Line(0, {{-300, 1500}, {300, 1600}, {0, 1400}, {-600, 1000}, {600, 1200}});
    SKATER_Get(25)->role->position = 6;
    Depth(1, {38, 20, 21, 22, 23, 24, 25});
    Depth(0, {18, 1, 0, 2, 4, 3});
    world.PlacePuck(100, 2500);
    AI_SetPuckCarrier(SKATER_Get(25));
    AI_SetTeamInPossession(COACH_Get(1));
    DEFENCE_SelectTeams();
    EXPECT_EQ(TEAMAI_GetBreakawayCounts().attackers, 0);
    EXPECT_EQ(TEAMAI_GetBreakawayCounts().defenders, 0);

    GAMEOPT_SetWord(3u << 6); // penalties on
    Skater* victim = SKATER_Get(25);
    Skater* checker = SKATER_Get(3);
    victim->attackdirection = 1;
    AIOBJ_Get(25)->facing = 0;
    AI_PlaceActor(25, 100, 2500, victim->heading, victim->speed);
    ContactRecord contact{};
    contact.checker = 3;
    contact.victim = 25;
    contact.kind = 4;
    contact.behind = 1;
    EXPECT_TRUE(FOUL_AwardPenaltyShot(checker, victim, contact));

    // A defender ahead of him is counted and there is no award.
    // The award stopped play; live again for the count.
    GAME_SetShooter(-1);
    RULES().ruleevent.playstate = 0;
    MATCH().clockstopped = 0;
    world.Place(2, 0, 3000);
    Depth(0, {18, 2, 1, 0, 4, 3});
    DEFENCE_SelectTeams();
    EXPECT_GT(TEAMAI_GetBreakawayCounts().defenders, 0);
    EXPECT_FALSE(FOUL_AwardPenaltyShot(checker, victim, contact));
    GAMEOPT_SetWord(0);
}

TEST_F(TeamDefence, ThePostStepRunsTheDefenceOutsideShootOutsAndPenaltyShots) {
    Line(1, {{-600, 3800}, {0, 3900}, {600, 3700}, {-900, 1800}, {900, 1700}});
    Line(0, {{-500, 3600}, {100, 3700}, {500, 3500}, {-700, 2200}});
    AI_SetPuckCarrier(SKATER_Get(21));
    AI_SetTeamInPossession(COACH_Get(1));
    MATCH().period = 255;
    AI_PostStep();
    EXPECT_EQ(DEFENCE_GetManpowerCode(), 85); // as reset: nothing ran
    MATCH().period = 1;
    MATCH().clockstopped = 1; // a penalty shot by team 1: it stays the attacking team
    SHOOTOUT_SetSide(1);
    AI_PostStep();
    EXPECT_EQ(AI_GetPossessionCoach(), COACH_Get(1));
    EXPECT_EQ(DEFENCE_GetManpowerCode(), 85);
    MATCH().clockstopped = 0;
    AI_PostStep();
    EXPECT_EQ(DEFENCE_GetManpowerCode(), 65);
    EXPECT_EQ(DEFENCE_GetRefreshCounter(), 1);
}

} // namespace
