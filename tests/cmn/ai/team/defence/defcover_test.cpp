#include "cmn/ai/team/defence/defcover.h"

#include "cmn/ai/core/aiactor.h"
#include "cmn/ai/core/aiarena.h"
#include "cmn/ai/core/aicontrol.h"
#include "cmn/ai/core/aistate.h"
#include "cmn/ai/core/motiontemp.h"
#include "cmn/ai/core/prediction.h"
#include "cmn/ai/core/tactician.h"
#include "cmn/ai/core/teamlist.h"
#include "cmn/ai/gameopt.h"
#include "cmn/ai/team/adjusters.h"
#include "cmn/ai/team/defence/defence.h"
#include "cmn/ai/team/movedispatch.h"
#include "defence_scene.h"

#include <gtest/gtest.h>

namespace {

class DefenderCover : public TeamDefence {
protected:
    // Five a side in the defending zone of team 0 (its net at +z).
    void Zone() {
        Line(1, {{-600, 3800}, {0, 3900}, {600, 3700}, {-900, 1800}, {900, 1700}});
        Line(0, {{-500, 3600}, {100, 3700}, {500, 3500}, {-700, 2200}, {700, 2300}});
        world.PlacePuck(300, 3000);
    }
    static CTactician* Tac(int h) { return AI_GetTactician(h); }
};

TEST_F(DefenderCover, NoGapWhenThePointLiesTooNearTheNet) {
    Zone();
    DEFENCE_Update();
    CoverTarget t;
    t.valid = 1;
    t.x = 0;
    t.z = 4000;
    t.heading = CAngle(0.0f); // towards the net at +z
    const Skater* d = SKATER_Get(1);
    const float near[2] = {0, 4000};
    EXPECT_EQ(DEFENCE_CoverGap(d, t, near), 0.0f);
    float point[2] = {0, 4000};
    DEFENCE_DefendPoint(d, t, point);
    EXPECT_EQ(point[0], 0.0f);
    EXPECT_EQ(point[1], 4000.0f);
    // Farther out the gap is positive and no greater than the point's distance.
    const float far[2] = {0, 1500};
    const float gap = DEFENCE_CoverGap(d, t, far);
    EXPECT_GT(gap, 0.0f);
    EXPECT_LE(gap, 4176.0f - 1500.0f);
}

TEST_F(DefenderCover, TheLeadStaysWithinSixtyTicksAndAStillDefenderGivesNone) {
    Zone();
    DEFENCE_Update();
    const Skater* d = SKATER_Get(1);
    world.Place(1, 0, 3000);
    CoverTarget t;
    t.valid = 1;
    t.dangerous = 1;
    t.x = 0;
    t.z = 0;
    t.heading = CAngle(kAnglePi / 2); // across, square to the defender
    Tac(1)->topSpeed = 0.01f;
    SKATER_Get(1)->speed = 0;
    EXPECT_EQ(DEFENCE_LeadTicks(d, t), 60);
    Tac(1)->topSpeed = 0; // a zero speed sum: no lead, no division
    EXPECT_EQ(DEFENCE_LeadTicks(d, t), 0);
    // A calm target inside the cover distance of the net: no lead at all.
    Tac(1)->topSpeed = 0.01f;
    t.dangerous = 0;
    t.z = 3800;
    EXPECT_EQ(DEFENCE_LeadTicks(d, t), 0);
}

TEST_F(DefenderCover, InTheDiamondSlotTwoStaysInFrontOfHisNet) {
    Line(1, {{300, 2000}, {-1500, 3000}, {1500, 3200}, {0, 4000}, {-300, 1500}});
    Line(0, {{0, 3900}, {800, 3000}, {-800, 3000}, {0, 2000}});
    world.PlacePuck(600, 2500);
    Strategy(0, 2);
    DEFENCE_Update();
    ASSERT_EQ(DEFENCE_Get()->mode, 2);
    const Skater* d2 = DEFENCE_Slot(DEFENCE_DEFENDING, 2);
    ASSERT_NE(d2, nullptr);
    struct Case {
        float x, z, wantx, wantz;
    } cases[] = {
        {1000, 1000, 360, 3456}, // far out: to the rectangle's corner
        {-50, 4100, -50, 4100},  // inside: stays
        {0, 4500, 0, 4176},      // behind the goal line: onto it
    };
    for (const Case& c : cases) {
        float p[2] = {c.x, c.z};
        DEFENCE_BoxClamp(p, d2);
        EXPECT_EQ(p[0], c.wantx) << c.x << "," << c.z;
        EXPECT_EQ(p[1], c.wantz) << c.x << "," << c.z;
    }
}

TEST_F(DefenderCover, TheGuardedMoveSprintsRefusesWhenSuspendedAndSendsDefencemenUpIce) {
    Zone();
    GAMEOPT_SetWord(1); // a game mode that keeps speed class 3
    CAIObject* a = AIOBJ_Get(4);
    world.Place(4, 0, 2000);
    EXPECT_EQ(AIOBJ_MoveGuarded(a, 0, 2100, 2, nullptr, true, 0, false), 1);
    EXPECT_EQ(Tac(4)->speedClass, 3);
    EXPECT_EQ(Tac(4)->arriveMode, 2);

    AI_SetSuspended(1);
    Tac(4)->speedClass = 0;
    EXPECT_EQ(AIOBJ_MoveGuarded(a, 0, 0, 2, nullptr, true, 0, false), 0);
    EXPECT_EQ(Tac(4)->speedClass, 0);
    AI_SetSuspended(0);

    // A defenceman (position 1) outside his own zone (team 0 defends +z):
    // class 3 even for a short move.
    SKATER_Get(0)->role->position = 1;
    world.Place(0, 0, 0);
    EXPECT_EQ(AIOBJ_MoveGuarded(AIOBJ_Get(0), 0, 300, 2, nullptr, false, 10, false), 1);
    EXPECT_EQ(Tac(0)->speedClass, 3);
    GAMEOPT_SetWord(0);
}

TEST_F(DefenderCover, ADefencemanOutsideHisZoneNeverPursuesByScore) {
    Zone();
    DEFENCE_Update();
    Skater* fwd = SKATER_Get(2);
    Skater* dman = SKATER_Get(3);
    fwd->role->position = 3;
    dman->role->position = 1;
    Skater* carrier = SKATER_Get(23);
    for (Skater* s : {fwd, dman})
        s->current[10] = 90;
    // Both in the neutral zone, near the carrier.
    world.Place(23, 0, 0);
    world.Place(2, 0, 200);
    world.Place(3, 100, 200);
    EXPECT_EQ(DEFENCE_PursuitScore(dman, carrier), 0.0f);
    EXPECT_GT(DEFENCE_PursuitScore(fwd, carrier), 0.0f);
}

TEST_F(DefenderCover, TheDeepestSkaterWithASecondMarkNeverPursues) {
    Zone();
    DEFENCE_Update();
    Depth(0, {18, 1, 0, 2, 4, 3});
    Skater* d = SKATER_Get(1);
    d->current[10] = 99;
    d->role->position = 3;
    g_GameData.team[0].wordD = 7u << 27 | 7u << 24; // full pressure
    AI_SetPuckCarrier(SKATER_Get(21));
    AI_SetTeamInPossession(COACH_Get(1));
    world.Place(21, 100, 3650);
    world.Place(1, 100, 3750);
    d->role->SetMarks(21, -1, -1);
    ASSERT_TRUE(DEFENCE_ShouldPursue(d, SKATER_Get(21))); // close and by score
    d->role->SetMarks(21, 20, -1);
    EXPECT_FALSE(DEFENCE_ShouldPursue(d, SKATER_Get(21)));
}

TEST_F(DefenderCover, AtSkillZeroThePlayOnTheCarrierNeedsADrawOfNinety) {
    Zone();
    DEFENCE_Update();
    GAMEOPT_SetWord(0); // skill 0
    Skater* d = SKATER_Get(1);
    Skater* c = SKATER_Get(21);
    AI_SetPuckCarrier(c);
    AI_SetTeamInPossession(COACH_Get(1));
    // The carrier straight ahead of the defender and standing: a body check.
    world.Place(1, 0, 3700);
    world.Place(21, 0, 3600);
    AIOBJ_Get(1)->facing = kAnglePi;
    AI_TakeRecordPlacement(AIOBJ_Get(1));
    g_GameData.team[0].wordD = 7u << 27 | 7u << 24; // full pressure
    for (bool lucky : {false, true}) {
        SeedMatchWhere([lucky] {
            return lucky ? PeekMatchRandom(100) >= 90 && PeekMatchRandom(60, 1) <= 50
                         : PeekMatchRandom(100) < 90;
        });
        DEFENCE_ClearPlays();
        EXPECT_EQ(DEFENCE_PlayOnCarrier(d, c), lucky);
        EXPECT_EQ(DEFENCE_GetPlay(1)->kind, lucky ? DEFENCE_PLAY_CHECK : DEFENCE_PLAY_NONE);
    }
}

// The stop and the stick plays are made, not only chosen: the control record
// shows the running stop or poke.
TEST_F(DefenderCover, TheStopAndThePokeOnTheCarrierAreMade) {
    struct Case {
        const char* name;
        float dx, dz, cx, cz, px, pz;
        bool marksCarrier; // a marked carrier is never played goal side
        int play, actionKinds[2];
    } cases[] = {
        // Goal side, off the middle, out of body-check reach: a stop.
        {"stop", 300, 3500, 300, 2800, 300, 2800, false, DEFENCE_PLAY_STOP, {10, 10}},
        // Facing the puck within stick reach, the carrier heading the
        // other way: a poke (kind 8 standing, 4 skating).
        {"poke", 0, 3000, 0, 2600, 0, 2750, true, DEFENCE_PLAY_POKE, {8, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Zone();
        DEFENCE_Update();
        GAMEOPT_SetWord(3); // not skill 0: no draw before the play
        Skater* d = SKATER_Get(1);
        Skater* carrier = SKATER_Get(21);
        AI_SetPuckCarrier(carrier);
        g_PuckPossession.carrier = 21;
        world.Place(1, c.dx, c.dz);
        world.Place(21, c.cx, c.cz);
        world.PlacePuck(c.px, c.pz);
        d->actor->controller = -1;
        d->actor->facing = kAnglePi; // towards the carrier
        d->heading = kAnglePi;
        carrier->heading = 0; // towards the defenders' net
        d->speed = carrier->speed = 0;
        d->role->SetMarks(c.marksCarrier ? 21 : 22, -1, -1);
        AI_ClearAllControl();
        DEFENCE_ClearPlays();
        ASSERT_TRUE(DEFENCE_PlayOnCarrier(d, carrier));
        EXPECT_EQ(DEFENCE_GetPlay(1)->kind, c.play);
        const SAIControl* ctl = AI_GetControlRecord(1);
        EXPECT_TRUE(ctl->actionKind == c.actionKinds[0] || ctl->actionKind == c.actionKinds[1])
            << ctl->actionKind;
        EXPECT_TRUE(ctl->flags & AICTL_BUSY);
    }
    g_PuckPossession.carrier = -1;
}

// A check order is the actor's check pursuit: it names the target, and the
// action step tries the check and ends it. A running action of another kind
// is not taken over.
TEST_F(DefenderCover, ACheckOrderIsHandedToTheCheckPursuit) {
    Zone();
    DEFENCE_Update();
    Skater* d = SKATER_Get(1);
    Skater* c = SKATER_Get(21);
    tCanSkate* a = d->actor;
    a->controller = -1;
    c->status = 2;
    AI_SetPuckCarrier(c);
    CPlayerRole* victim = ROLE_Get(21);

    a->actionActive = 1;
    a->actionKind = 2; // leaving the ice
    DEFENCE_OrderBodyCheck(d->role, c, 374.0f * 374.0f);
    EXPECT_EQ(DEFENCE_GetPlay(1)->kind, DEFENCE_PLAY_CHECK);
    EXPECT_EQ(a->actionKind, 2);
    EXPECT_EQ(d->role->checkTarget, nullptr);

    a->actionActive = 0;
    DEFENCE_OrderBodyCheck(d->role, c, 374.0f * 374.0f);
    EXPECT_EQ(a->actionActive, 1);
    EXPECT_EQ(a->actionKind, 3);
    EXPECT_EQ(d->role->checkTarget, victim);
    // Ordered again while it runs: the pursuit's counter is kept.
    d->role->checkCounter = 7;
    DEFENCE_OrderBodyCheck(d->role, c, 374.0f * 374.0f);
    EXPECT_EQ(d->role->checkCounter, 7);

    // The target carries the puck: the step tries the check at once and the
    // pursuit ends.
    d->role->checkCounter = 0;
    AI_RunAction(a);
    EXPECT_EQ(a->actionActive, 0);
    EXPECT_EQ(d->role->checkTarget, nullptr);
}

TEST_F(DefenderCover, LineChangesKeepTheDeepestDefenderAndTheCarrierOnTheIce) {
    Zone();
    DEFENCE_Update();
    Depth(0, {18, 1, 0, 2, 4, 3});
    AI_SetPuckCarrier(SKATER_Get(21));
    AI_SetTeamInPossession(COACH_Get(1));
    EXPECT_FALSE(DEFENCE_CanChangeDefending(SKATER_Get(1)));  // the deepest
    EXPECT_FALSE(DEFENCE_CanChangeAttacking(SKATER_Get(21))); // the carrier
    // Puck in their defending zone: the low defenders stay, a high one may
    // go while no attacker of the high group is in his attacking half.
    world.Place(23, -900, -200);
    world.Place(24, 900, -300);
    EXPECT_FALSE(
        DEFENCE_CanChangeDefending(SKATER_Get(DEFENCE_Slot(DEFENCE_DEFENDING, 2)->handle)));
    const Skater* high = DEFENCE_Slot(DEFENCE_DEFENDING, 4);
    ASSERT_NE(high, nullptr);
    EXPECT_TRUE(DEFENCE_CanChangeDefending(high));
    world.Place(24, 900, 300); // now in his attacking half
    EXPECT_FALSE(DEFENCE_CanChangeDefending(high));
    // Beside his bench door, away from the puck, any defender may change.
    const CFVector3 door(AIARENA_GetBenchOffset(), 0, 1225.008f);
    world.Place(0, door.x, door.z - 100);
    EXPECT_TRUE(DEFENCE_CanChangeDefending(SKATER_Get(0)));
}

TEST_F(DefenderCover, ADefenderWithTwoMarksChasesOnlyWhenThePuckIsNotBetweenThem) {
    Zone();
    DEFENCE_Update();
    Depth(0, {18, 1, 0, 2, 4, 3});
    Skater* d = SKATER_Get(4); // not the deepest
    world.Place(4, 0, 2000);
    world.Place(20, -1500, 2300);
    world.Place(22, 1500, 2300);
    d->role->SetMarks(20, 22, -1);
    world.PlacePuck(0, 3000); // between the two marks
    EXPECT_FALSE(DEFENCE_MayChase(d));
    world.PlacePuck(0, 1000); // behind him, outside them
    EXPECT_TRUE(DEFENCE_MayChase(d));
    // A mark on his way to the puck and nearer it: no chase.
    d->role->SetMarks(20, -1, -1);
    world.Place(20, 0, 1400);
    EXPECT_FALSE(DEFENCE_MayChase(d));
}

TEST_F(DefenderCover, NearHisNetAGuardedMoveStopsOnHisOwnPosition) {
    Zone();
    CAIObject* a = AIOBJ_Get(2);
    world.Place(2, 0, 3900); // team 0's net is at +4176
    EXPECT_EQ(AIOBJ_MoveGuarded(a, 50, 3950, 2, nullptr, false, 10, false), 1);
    EXPECT_EQ(Tac(2)->target[0], 0.0f);
    EXPECT_EQ(Tac(2)->target[2], 3900.0f);
    EXPECT_EQ(Tac(2)->speedClass, 2);
    EXPECT_EQ(Tac(2)->facingMode, 0);
    // Held (an urgent cover), he goes to the point with arrive mode 2.
    EXPECT_EQ(AIOBJ_MoveGuarded(a, 50, 3950, 2, nullptr, false, 10, true), 1);
    EXPECT_EQ(Tac(2)->target[0], 50.0f);
    EXPECT_EQ(Tac(2)->arriveMode, 2);
    EXPECT_GE(Tac(2)->speedClass, 1);
}

} // namespace
