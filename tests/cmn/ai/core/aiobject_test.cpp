/*
 * Drives the AI actors through creation, reset, reinit, saving, loading, failed allocation and
 * destruction, and checks their answers on the way. Actors are looked up by handle: 0 to 39 are
 * the players, twenty to a team, 40 is the referee, 41 the crowd, 42 and 43 the coaches, 44 and 45
 * the nets and 46 the puck. Actors and match state are global, so the AIObjects fixture rebuilds
 * the world before each of its tests. Init and Reinit leave different values, so the last of them
 * to run decides what a test may expect.
 */
#include "cmn/ai/core/aiobject.h"
#include "cmn/ai/match/matchworld.h"
#include "cmn/ai/snapshot/handlekinds.h"

#include "cmn/ai/airecords.h"
#include "cmn/ai/core/actorrec.h"
#include "cmn/ai/core/aiactor.h"
#include "cmn/ai/core/aicontrol.h"
#include "cmn/ai/core/nettrajectory.h"
#include "cmn/ai/core/pucktrajectory.h"
#include "cmn/ai/core/skeltrajectory.h"
#include "cmn/ai/match/gamestate.h"
#include "cmn/ai/matchstate.h"
#include "cmn/ai/statevisitor.h"
#include "cmn/ai/team/movedispatch.h"
#include "cmn/gameinterface/gamedata.h"
#include "cmn/render_zqgl/actors/renderactor.h"
#include "lib/platform/memory/arena.h"
#include "lib/platform/memory/mem.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Tests on this fixture start with freshly made actors and the ends flag at 0. AI_ResetWorld has
// to leave the actors in existence, because several tests look them up without creating them
// first.
class AIObjects : public ::testing::Test {
protected:
    void SetUp() override {
        AI_DestroyObjects();
        AI_ResetWorld();
        MATCH().endsflag = 0;
    }
    void TearDown() override {
        // The flag is global and the nets test leaves it at 1, so it is cleared here for tests
        // that do not use the fixture.
        MATCH().endsflag = 0;
        AI_DestroyObjects();
    }
};

// Expected kind of a handle. Within a team the places 18 and 19 are goalies: 37 % 20 = 17 gives
// kind 0, 38 % 20 = 18 gives kind 1. From 40 on the table answers; it has seven entries, so h must
// stay below 47.
int KindOf(int h) {
    if (h < 40)
        return h % 20 >= 18 ? 1 : 0;
    const int kinds[] = {5, 6, 2, 2, 4, 4, 3};
    return kinds[h - 40];
}

TEST_F(AIObjects, EveryHandleMapsToAnActorOfItsKindInEveryTable) {
    for (int h = 0; h < AI_HANDLES; ++h) {
        const CAIObject* a = AIOBJ_Get(h);
        ASSERT_NE(a, nullptr) << h;
        EXPECT_EQ(a->handle, h);
        EXPECT_EQ(a->kind, KindOf(h)) << h;
    }
    // One past the puck and one below the first player: both ends of the range must answer null.
    EXPECT_EQ(AIOBJ_Get(47), nullptr);
    EXPECT_EQ(AIOBJ_Get(-1), nullptr);
    for (int team = 0; team < 2; ++team) {
        for (int j = 0; j < 20; ++j)
            EXPECT_EQ(AI_GetTeamEntry(team * 20 + j), AIOBJ_Get(team * 20 + j));
        for (int j = 0; j < 18; ++j)
            EXPECT_EQ(static_cast<CAIObject*>(AI_GetSkater(team, j)), AIOBJ_Get(team * 20 + j));
        for (int j = 0; j < 2; ++j)
            EXPECT_EQ(static_cast<CAIObject*>(AI_GetGoalie(team, j)),
                      AIOBJ_Get(team * 20 + 18 + j));
    }
    // Creation order after the players: referee, both coaches, crowd, nets, puck.
    const int trailing[] = {40, 42, 43, 41, 44, 45, 46};
    // Team entries from 40 on count in creation order, not by handle: entry 41 is coach 42 and
    // entry 43 is the crowd, 41. An entry number must therefore not be used as a handle there.
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(AI_GetTeamEntry(40 + i), AIOBJ_Get(trailing[i])) << i;
    for (int h = 0; h < 40; ++h)
        EXPECT_EQ(static_cast<CAIObject*>(AI_GetPlayer(h)), AIOBJ_Get(h));
    // The referee skates but is no player, so handle 40 is refused here and accepted by
    // AI_GetSkating on the next line.
    EXPECT_EQ(AI_GetPlayer(40), nullptr);
    EXPECT_EQ(static_cast<CAIObject*>(AI_GetSkating(40)), AIOBJ_Get(40));
    EXPECT_EQ(static_cast<CAIObject*>(AI_GetReferee()), AIOBJ_Get(40));
    EXPECT_EQ(static_cast<CAIObject*>(AI_GetPuck()), AIOBJ_Get(46));
    EXPECT_EQ(static_cast<CAIObject*>(AI_GetNet(44)), AIOBJ_Get(44));
    EXPECT_EQ(static_cast<CAIObject*>(AI_GetNet(45)), AIOBJ_Get(45));
    EXPECT_EQ(AI_GetNet(46), nullptr);
}

// The stored class bits must answer what the type information answers, for
// every actor and its trajectory: a missed bit would silently skip an actor.
template <class T, class B> void ExpectCastsAgree(B* object, int h) {
    // For an actor that is not a T, dynamic_cast gives null, so the comparison also catches a
    // class bit too many, not just a missing one. The second check goes through the const form of
    // the cast.
    EXPECT_EQ(CLASS_cast<T*>(object), dynamic_cast<T*>(object)) << h;
    EXPECT_EQ(CLASS_cast<const T*>(static_cast<const B*>(object)), dynamic_cast<const T*>(object))
        << h;
}

TEST_F(AIObjects, StoredClassCastsAnswerAsTheTypeInformationDoes) {
    int trajectories = 0;
    for (int h = 0; h < AI_HANDLES; ++h) {
        CAIObject* a = AIOBJ_Get(h);
        ASSERT_NE(a, nullptr) << h;
        ExpectCastsAgree<tThinkingBiped>(a, h);
        ExpectCastsAgree<tCanSkate>(a, h);
        ExpectCastsAgree<tPlayer>(a, h);
        ExpectCastsAgree<tSkater>(a, h);
        ExpectCastsAgree<tGoalie>(a, h);
        ExpectCastsAgree<tCoach>(a, h);
        ExpectCastsAgree<tCrowdGuy>(a, h);
        ExpectCastsAgree<tRefereeActor>(a, h);
        ExpectCastsAgree<tPuckActor>(a, h);
        ExpectCastsAgree<tNetActor>(a, h);
        if (CAITrajectory* t = a->ownTrajectory) {
            ++trajectories;
            ExpectCastsAgree<CSkelTrajectory>(t, h);
            ExpectCastsAgree<CPuckTrajectory>(t, h);
            ExpectCastsAgree<CNetTrajectory>(t, h);
        }
    }
    // Actors without a trajectory of their own skip the checks above. The count makes sure that
    // those checks ran at all, for more than 40 actors.
    EXPECT_GT(trajectories, 40);
    EXPECT_EQ(CLASS_cast<tSkater*>(static_cast<CAIObject*>(nullptr)), nullptr);
}

TEST_F(AIObjects, DestroyEmptiesEveryTableAndAFailedCreationLeavesNone) {
    AI_DestroyObjects();
    EXPECT_FALSE(AI_ObjectsExist());
    EXPECT_EQ(AIOBJ_Get(0), nullptr);
    EXPECT_EQ(AI_GetTeamEntry(46), nullptr);
    EXPECT_EQ(AI_GetSkater(1, 17), nullptr);
    EXPECT_EQ(AI_GetPuck(), nullptr);
    EXPECT_EQ(AI_GetReferee(), nullptr);
    // Creation is made to fail at different depths. Whatever had been made by then must be gone
    // from the handle table and the team table alike, with no half-filled tables left.
    for (int n : {1, 30, 47}) {
        AI_FailAllocationAfter(n);
        EXPECT_FALSE(AI_InitObjects()) << n;
        EXPECT_FALSE(AI_ObjectsExist());
        EXPECT_EQ(AIOBJ_Get(46), nullptr);
        EXPECT_EQ(AI_GetTeamEntry(0), nullptr);
    }
    // No call takes the failure back, so it must be used up by the creation it broke; otherwise
    // this one would fail too.
    EXPECT_TRUE(AI_InitObjects());
    EXPECT_NE(AIOBJ_Get(46), nullptr);
}

TEST_F(AIObjects, ActorsLiveInTheArenaAndEndBeforeTheHeapIsForgotten) {
    ASSERT_TRUE(AI_ObjectsExist());
    for (int h = 0; h < AI_HANDLES; ++h) {
        const CAIObject* a = AIOBJ_Get(h);
        EXPECT_TRUE(ARENA_contains(a)) << h;
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(a) % 16, 0u) << h;
    }
    const tCanSkate* s = AI_GetSkating(40);
    // A pointer taken from an actor goes to an arena address and back, and must come back
    // unchanged.
    EXPECT_EQ(ARENA_toptr(ARENA_toaddr(s->bodyCentre)), s->bodyCentre);
    // Forgetting the heaps ends the actors first; new ones come from the
    // new heap.
    MEM_reset();
    EXPECT_FALSE(AI_ObjectsExist());
    ASSERT_TRUE(AI_InitObjects());
    EXPECT_TRUE(ARENA_contains(AIOBJ_Get(46)));
}

// Follows the team byte through three stages on the same actors: creation, then Init, then Reinit.
// The order matters, since Reinit is checked on top of what Init left.
TEST_F(AIObjects, TeamBytesBeforeAfterInitAndAfterReinit) {
    struct Case {
        int handle;
        int fresh, init, reinit;
    };
    // A fresh actor has team 0 (the match flow's reset gives players theirs).
    AI_DestroyObjects();
    ASSERT_TRUE(AI_InitObjects());
    for (int h = 0; h < AI_HANDLES; ++h)
        EXPECT_EQ(AIOBJ_Get(h)->team, 0) << h;
    // Players and coaches keep their side from Init on, but the referee, crowd, nets and puck go
    // from 1 to 2. Between Init and the first Reinit, a plain comparison of team bytes would count
    // them with team 1.
    const Case cases[] = {{0, 0, 0, 0},  {19, 0, 0, 0}, {20, 0, 1, 1}, {39, 0, 1, 1},
                          {40, 0, 1, 2}, {41, 0, 1, 2}, {42, 0, 0, 0}, {43, 0, 1, 1},
                          {44, 0, 1, 2}, {45, 0, 1, 2}, {46, 0, 1, 2}};
    AI_ResetAndInitObjects();
    for (const Case& c : cases)
        EXPECT_EQ(AIOBJ_Get(c.handle)->team, c.init) << c.handle;
    AI_ReinitAllObjects();
    for (const Case& c : cases)
        EXPECT_EQ(AIOBJ_Get(c.handle)->team, c.reinit) << c.handle;
}

TEST_F(AIObjects, CoachNetsFollowTheSideFlags) {
    CAIObject* n44 = AIOBJ_Get(44);
    CAIObject* n45 = AIOBJ_Get(45);
    struct Case {
        bool reinit;
        int ends;
        CAIObject *attack0, *defend0, *attack1, *defend1;
    };
    // In each row the net one coach attacks is the one the other defends. Only the last row is
    // swapped: Reinit with the ends flag at 1 turns coach 0 from net 44 to net 45.
    const Case cases[] = {
        {false, 0, n44, n45, n45, n44},
        {false, 1, n44, n45, n45, n44}, // Init ignores the ends flag
        {true, 0, n44, n45, n45, n44},
        {true, 1, n45, n44, n44, n45},
    };
    for (const Case& c : cases) {
        MATCH().endsflag = c.ends;
        if (c.reinit)
            AI_ReinitAllObjects();
        else
            AI_ResetAndInitObjects();
        const tCoach* c0 = AI_GetCoachActor(0);
        const tCoach* c1 = AI_GetCoachActor(1);
        EXPECT_EQ(c0->attackNet, c.attack0) << c.reinit << c.ends;
        EXPECT_EQ(c0->defendNet, c.defend0) << c.reinit << c.ends;
        EXPECT_EQ(c1->attackNet, c.attack1) << c.reinit << c.ends;
        EXPECT_EQ(c1->defendNet, c.defend1) << c.reinit << c.ends;
        // Players are asked as well as coaches, one skater of team 0 and one goalie of team 1, so
        // that their answers are known to follow the coach of their side.
        EXPECT_EQ(AI_GetSkater(0, 3)->GetAttackNet(), c.attack0);
        EXPECT_EQ(AI_GetGoalie(1, 0)->GetDefendNet(), c.defend1);
    }
    // A player moved to the other side takes his coach's nets along.
    AI_GetSkater(1, 0)->SetSide(0);
    EXPECT_EQ(AI_GetCoachActor(1)->attackNet, n44);
    EXPECT_EQ(AI_GetCoachActor(1)->defendNet, n45);
    EXPECT_EQ(AI_GetReferee()->GetAttackNet(), n44);
}

// The mass draws on three places: the weight in the game data, the flags of the control and the
// place in the skater record.
TEST_F(AIObjects, SkaterMassByWeightCheckAndPlace) {
    AI_ResetAndInitObjects();
    tSkater* a = AI_GetSkater(0, 4);
    Skater* s = SKATER_Get(4);
    // The weight of his set-up record's first word; neighbouring bits ignored.
    g_GameData.team[0].players[4].rating[0] = 220u << 10 | 0x3FFu | 0xFFF00000u;
    s->setupflags = 0xFFFFFFFFu; // the extra-attacker flag word weighs nothing
    struct Case {
        std::uint32_t flags;
        std::uint8_t place;
        float mass;
    };
    // The weight sits in bits 10 to 19, here 220, and counts about 0.4545 each, which gives 100.
    // Flag 0x04 adds half again, 150. Places 3 and 4 give a flat 15000, and the last row shows
    // that the flag does not scale it.
    const Case cases[] = {
        {0, 0, 99.999996f}, {0x04, 0, 149.999994f}, {0, 3, 15000.0f}, {0x04, 4, 15000.0f}};
    for (const Case& c : cases) {
        a->control->flags = c.flags;
        s->place = c.place;
        EXPECT_NEAR(a->GetMass(), c.mass, 1e-3f) << c.flags << " " << int(c.place);
    }
    EXPECT_FLOAT_EQ(AI_GetReferee()->GetMass(), 45.0f);
}

TEST(AIReach, TheTipLiesAtLeast96UnitsAheadAlongTheStick) {
    const float p[3] = {100, 0, 200};
    struct Case {
        float bone[3];
        float tip[3];
    };
    // In the first row the bone's height of 50 is dropped and its 10 units ahead become 96, so z
    // is 200 + 96 = 296. In the second there is no direction to take from a bone on the actor
    // itself, so +z is used. In the third, 150 is already beyond 96 and stays.
    const Case cases[] = {
        {{100, 50, 210}, {100, 0, 296}}, // 10 ahead: pushed out to 96
        {{100, 0, 200}, {100, 0, 296}},  // on the actor: straight ahead
        {{250, 0, 200}, {250, 0, 200}},  // 150 to the side: as far as the stick
    };
    for (const Case& c : cases) {
        ReachVertex z[3];
        AI_ReachFromStick(p, c.bone, z);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(z[1].point[k], c.tip[k], 1e-3f) << k;
    }
    ReachVertex z[3];
    const float bone[3] = {100, 0, 210};
    AI_ReachFromStick(p, bone, z);
    // Back corners 48 behind and 60 to either side; the edge normals point
    // away from the actor.
    EXPECT_NEAR(z[0].point[0], 40, 1e-3f);
    EXPECT_NEAR(z[0].point[2], 152, 1e-3f);
    EXPECT_NEAR(z[2].point[0], 160, 1e-3f);
    EXPECT_NEAR(z[2].point[2], 152, 1e-3f);
    const float centre[2] = {100, 200};
    // The centre lies inside the triangle, so the vector from it to a point on an edge has a
    // positive product with that edge's outward normal; a normal turned inwards would make it
    // negative. The second check holds the normals to unit length.
    for (int i = 0; i < 3; ++i) {
        const ReachVertex& v = z[i];
        const float out =
            (v.point[0] - centre[0]) * v.normal[0] + (v.point[2] - centre[1]) * v.normal[2];
        EXPECT_GT(out, 0) << "edge " << i;
        EXPECT_NEAR(v.normal[0] * v.normal[0] + v.normal[2] * v.normal[2], 1, 1e-4f);
    }
}

TEST_F(AIObjects, BestRatingOfFourOrFive) {
    struct Case {
        std::uint8_t r4, r5;
        int best;
        bool high4, high5;
    };
    // 90 is the lowest rating that counts as high. The answer is 1 for base[4], 2 for base[5] and
    // 0 when neither is high. The greater one wins and a tie goes to 4: {90, 91} gives 2, {90, 90}
    // gives 1.
    const Case cases[] = {{95, 95, 1, true, true},   {90, 91, 2, true, true},
                          {89, 89, 0, false, false}, {91, 89, 1, true, false},
                          {89, 90, 2, false, true},  {90, 90, 1, true, true}};
    tSkater* a = AI_GetSkater(1, 2);
    // Skater 2 of team 1 has the record 1 * 20 + 2 = 22.
    Skater* s = SKATER_Get(22);
    for (const Case& c : cases) {
        s->base[4] = c.r4;
        s->base[5] = c.r5;
        EXPECT_EQ(a->GetBestRating4or5(), c.best) << int(c.r4) << "," << int(c.r5);
        EXPECT_EQ(a->HasHighRating4(), c.high4);
        EXPECT_EQ(a->HasHighRating5(), c.high5);
    }
    EXPECT_EQ(AI_GetGoalie(0, 0)->GetBestRating4or5(), 0);
}

TEST_F(AIObjects, CanReachPuckWithinTheTuningReachOnly) {
    AI_ResetAndInitObjects();
    tSkater* a = AI_GetSkater(0, 7);
    Skater* s = SKATER_Get(7);
    // With the skater at the origin and the puck moved along the third axis only, position[2] is
    // the distance itself.
    s->position[0] = s->position[1] = s->position[2] = 0;
    tPuck* puck = PUCK_Get();
    puck->position[0] = puck->position[1] = 0;
    struct Case {
        float distance;
        std::int32_t delay;
        std::uint32_t flags;
        std::int32_t action;
        bool reach;
    };
    // The limit is exclusive: 1055 is reached, 1056 is not. The other rows lie at 100, well
    // inside, so a refusal there comes from the delay, the flag or the action alone. Flag 0x40 and
    // action 3 refuse nothing.
    const Case cases[] = {
        {1055, 0, 0, 0, true},    {1056, 0, 0, 0, false},    {1057, 0, 0, 0, false},
        {100, 1, 0, 0, false},    {100, 0, 0x04, 0, false},  {100, 0, 0x10, 0, false},
        {100, 0, 0x02, 0, false}, {100, 0, 0x100, 0, false}, {100, 0, 0x40, 0, true},
        {100, 0, 0, 9, false},    {100, 0, 0, 7, false},     {100, 0, 0, 3, true},
    };
    for (const Case& c : cases) {
        puck->position[2] = c.distance;
        a->pickupDelay = c.delay;
        a->control->flags = c.flags;
        a->control->actionKind = c.action;
        EXPECT_EQ(a->CanReachPuck(), c.reach)
            << c.distance << " " << c.delay << " " << c.flags << " " << c.action;
    }
    // The loop leaves the values of its last row behind, action 3 among them. They are cleared so
    // that each check below has a single cause.
    a->control->flags = 0;
    a->control->actionKind = 0;
    a->pickupDelay = 0;
    puck->position[2] = 100;
    // This is the actor's own action, a different field from the control's actionKind in the table
    // above. Kind 2 refuses only while the action is active: the kind stays 2 when actionActive is
    // cleared, and the puck can be reached again.
    a->actionKind = 2;
    a->actionActive = 1;
    EXPECT_FALSE(a->CanReachPuck());
    a->actionActive = 0;
    EXPECT_TRUE(a->CanReachPuck());
    // Inside a locked move (the copy of a past move does not count).
    a->control->lockedMove = 0;
    EXPECT_FALSE(a->CanReachPuck());
    // -1 stands for no locked move. 0 already names one, as the refusal above shows, so the field
    // must not be tested against zero.
    a->control->lockedMove = -1;
    a->control->lockedMoveCopy = 0;
    EXPECT_TRUE(a->CanReachPuck());
    // A role's assignment keeps a computer player off the puck, not a person's.
    ASSERT_NE(s->role, nullptr);
    for (std::int32_t assignment : {1, 2, 3}) {
        s->role->assignment = assignment;
        // Only a negative controller marks a computer player; 0 is already a person's.
        a->controller = -1;
        EXPECT_FALSE(a->CanReachPuck()) << assignment;
        a->controller = 0;
        EXPECT_TRUE(a->CanReachPuck()) << assignment;
    }
    s->role->assignment = 0;
    a->controller = -1;
    EXPECT_TRUE(a->CanReachPuck());
    AI_GetTuning().puckReachFeet = 30.0f;
    // 1400 lies beyond the 1056 refused earlier, so the answer can be yes only if the tuning is
    // read anew at each call.
    puck->position[2] = 1400;
    EXPECT_TRUE(a->CanReachPuck());
    EXPECT_FALSE(AIOBJ_Get(46)->CanReachPuck());
}

TEST_F(AIObjects, ASkaterActsOnlyWhenFreeAndAStartAlsoRefusesWhileBusy) {
    AI_ResetAndInitObjects();
    tSkater* a = AI_GetSkater(0, 7);
    ASSERT_NE(SKATER_Get(7)->role, nullptr);
    struct Case {
        std::uint32_t flags;
        bool act, start;
    };
    // 0x40 alone refuses both. With 0x400 added the skater may act again but not start anything,
    // so 0x440 is the one row where the two answers differ. 0x400 lifts nothing else: together
    // with 0x10 both are refused again.
    const Case cases[] = {
        {0, true, true},      {0x40, false, false}, {0x440, true, false},
        {0x400, true, true},  {0x04, false, false}, {0x10, false, false},
        {0x08, false, false}, {0x20, false, false}, {0x440 | 0x10, false, false},
    };
    for (const Case& c : cases) {
        a->control->flags = c.flags;
        EXPECT_EQ(a->CanAct(), c.act) << std::hex << c.flags;
        EXPECT_EQ(a->CanStartAction(), c.start) << std::hex << c.flags;
    }
    a->control->flags = 0;
    // Each of these alone refuses both.
    auto refused = [&] { return !a->CanAct() && !a->CanStartAction(); };
    a->scriptDriven = 1;
    EXPECT_TRUE(refused());
    a->scriptDriven = 0;
    AI_SetSuspended(1); // the team-assignment update runs a person's player
    EXPECT_TRUE(refused());
    // The suspension is global, not the actor's, so it has to be lifted before the next condition
    // can be tried alone.
    AI_SetSuspended(0);
    a->control->link = 1;
    EXPECT_TRUE(refused());
    a->control->link = 0;
    // The mask has one bit for each sort of player, 2 for the computer's and 1 for a person's. The
    // bit that fits this actor's controller is set, since the other need not refuse him.
    a->actionMask = a->controller < 0 ? 2 : 1;
    EXPECT_TRUE(refused());
    a->actionMask = 0;
    CPlayerRole* role = SKATER_Get(7)->role;
    SKATER_Get(7)->role = nullptr;
    EXPECT_TRUE(refused());
    SKATER_Get(7)->role = role;
    // Shows that every condition above was undone, so none of the refusals was owed to one left
    // over from an earlier step.
    EXPECT_TRUE(a->CanAct() && a->CanStartAction());
}

TEST_F(AIObjects, ResetInitAndReinitStateOfSkatersPuckAndReferee) {
    tSkater* a = AI_GetSkater(0, 1);
    // The fields are spoilt first, so that the defaults found afterwards must have been written by
    // the reset and not merely left from creation.
    a->actionKind = 3;
    a->netContactEdge = 2;
    a->checkScale = 4;
    a->touched = 1;
    AI_ResetAndInitObjects();
    // Init leaves the skating fields as Reset gave them: controller 0.
    EXPECT_EQ(a->controller, 0);
    EXPECT_EQ(a->actionKind, 0);
    EXPECT_EQ(a->netContactEdge, -1);
    EXPECT_FLOAT_EQ(a->checkScale, 1.0f);
    EXPECT_EQ(a->touched, 0);
    EXPECT_EQ(a->offIce, 1);
    EXPECT_EQ(a->offIce2, 1);
    EXPECT_FLOAT_EQ(a->radius, 72.0f);
    EXPECT_EQ(a->words[0], 1);
    EXPECT_EQ(a->words[1], 3);
    EXPECT_EQ(a->control, AI_GetControl(1));
    EXPECT_FLOAT_EQ(AI_GetPuck()->radius, 12.0f);
    EXPECT_EQ(AI_GetPuck()->ownerHandle, -1);
    // Set again because Init has just cleared the actor; the zeros expected below must come from
    // Reinit.
    a->fightFlag = 1;
    a->pickupDelay = 5;
    AI_ReinitAllObjects();
    // Reinit differs from Init here: the controller goes from 0 to -1, a computer player, and
    // offIce from 1 to 0.
    EXPECT_EQ(a->controller, -1);
    EXPECT_EQ(a->fightFlag, 0);
    EXPECT_EQ(a->pickupDelay, 0);
    EXPECT_EQ(a->offIce, 0);
    EXPECT_EQ(a->skater, SKATER_Get(1));
    EXPECT_EQ(AI_GetReferee()->skater, SKATER_Get(40));
    EXPECT_EQ(AIOBJ_Get(41)->shown, 0);
    EXPECT_EQ(AIOBJ_Get(42)->shown, 1);
    // A coach has no skater record, unlike the referee, so code that walks over the actors must
    // expect a null skater.
    EXPECT_EQ(AIOBJ_Get(42)->skater, nullptr);
    EXPECT_FLOAT_EQ(AI_GetReferee()->bodyExtents[0], 96.0f);
    EXPECT_FLOAT_EQ(AI_GetReferee()->bodyExtents[2], 44.0f);
    EXPECT_FLOAT_EQ(a->bodyExtents[1], 36.0f);
}

TEST_F(AIObjects, TheBodyIsSizedByTheRenderActorsSizeA) {
    // The render actors must exist and have their size before Reinit, which is where the actor
    // takes its renderActor and sizes its body from it.
    ASSERT_TRUE(RENDER_PreInit());
    RENDER_GetActorList()->Get(5)->SetSizeA(1.5f);
    AI_ReinitAllObjects();
    const tSkater* a = AI_GetSkater(0, 5);
    EXPECT_EQ(a->renderActor, RENDER_GetActorList()->Get(5));
    // The extents at size 1 are 96, 36 and 44; times 1.5 they become 144, 54 and 66.
    EXPECT_FLOAT_EQ(a->bodyExtents[0], 144.0f);
    EXPECT_FLOAT_EQ(a->bodyExtents[1], 54.0f);
    EXPECT_FLOAT_EQ(a->bodyExtents[2], 66.0f);
    EXPECT_FLOAT_EQ(a->bodyExtents[3], 0.0f);
    // The actors hold pointers to render actors, so they are ended before the list is released.
    AI_DestroyObjects();
    RENDER_ReleaseActorList();
}

TEST_F(AIObjects, PossessionQuestionsFollowTheCarrier) {
    AI_ReinitAllObjects(); // players take their records
    g_PuckPossession.Reset();
    EXPECT_FALSE(AI_HasPuck(AIOBJ_Get(23)));
    EXPECT_FALSE(AI_IsTeamInPossession(AIOBJ_Get(23)));
    // The owner is kept in two places, the puck actor and g_PuckPossession. SetOwnerHandle writes
    // both; the questions below would not follow the carrier if only one changed.
    AI_GetPuck()->SetOwnerHandle(23);
    EXPECT_EQ(AI_GetPuck()->ownerHandle, 23);
    EXPECT_EQ(g_PuckPossession.carrier, 23);
    EXPECT_TRUE(AI_HasPuck(AIOBJ_Get(23)));
    EXPECT_FALSE(AI_HasPuck(AIOBJ_Get(24)));
    EXPECT_TRUE(AI_IsTeamInPossession(AIOBJ_Get(24)));
    EXPECT_TRUE(AI_IsTeamInPossession(AIOBJ_Get(43))); // the team's coach
    EXPECT_FALSE(AI_IsTeamInPossession(AIOBJ_Get(3)));
    EXPECT_FALSE(AI_IsTeamInPossession(AIOBJ_Get(40))); // the referee's team is 2
    AI_GetPuck()->SetOwnerHandle(-1);
    EXPECT_EQ(g_PuckPossession.carrier, -1);
    EXPECT_FALSE(AI_HasPuck(AIOBJ_Get(23)));
    // The arguments are pointers to the values, and equal values count as greater or equal.
    const float one = 1, two = 2;
    EXPECT_TRUE(AI_CompareGreaterEqual(&two, &one));
    EXPECT_TRUE(AI_CompareGreaterEqual(&one, &one));
    EXPECT_FALSE(AI_CompareGreaterEqual(&one, &two));
}

TEST(CrowdActor, HidingClearsTheShownFlagOfItsRenderActor) {
    AI_HideCrowdActor(); // without render actors: nothing to hide
    ASSERT_TRUE(RENDER_PreInit());
    CRenderActor* crowd = RENDER_GetActorList()->Get(AI_HANDLE_CROWD);
    crowd->flags = 3;
    RENDER_GetActorList()->Get(40)->flags = 3;
    AI_HideCrowdActor();
    // Only bit 2 is cleared: 3 becomes 1. The referee's render actor keeps its 3, so hiding
    // touches the crowd alone.
    EXPECT_EQ(crowd->flags, 1);
    EXPECT_EQ(RENDER_GetActorList()->Get(40)->flags, 3);
    RENDER_ReleaseActorList();
}

TEST(ActorRecord, ResetClearsTheRecordAndSetsTheDefaultWord) {
    ActorRecord r;
    // The fill makes a byte that the reset forgets show up as 0xAB instead of passing as zero by
    // chance.
    std::memset(&r, 0xAB, sizeof r);
    ACTORREC_SetDefault(77);
    ACTORREC_Reset(&r);
    EXPECT_EQ(r.word[0], 0);
    EXPECT_EQ(r.word[1], 0);
    EXPECT_EQ(r.word[2], 0);
    EXPECT_EQ(r.word[3], 77);
    for (std::uint8_t b : r.state)
        EXPECT_EQ(b, 0);
    for (const auto& block : r.block)
        for (std::uint8_t b : block)
            EXPECT_EQ(b, 0);
    // The default word outlives the record, so it is put back to 0 for later resets.
    ACTORREC_SetDefault(0);
    ACTORREC_Reset(nullptr); // left alone
}

} // namespace

namespace {

// Saves every actor through its descriptor, scrambles the saved fields,
// loads them back and expects the saved values.
TEST_F(AIObjects, ActorFieldTablesRoundTripWithTheirHandles) {
    // The tables save pointers as handles, so the handle kinds are installed before the first
    // Describe.
    FIELDTABLE_InstallHandleKinds();
    AI_ResetAndInitObjects();
    tSkater* sk = AI_GetSkater(1, 3);
    sk->skater = SKATER_Get(23);
    sk->radius = 70.5f;
    sk->team = 1;
    sk->controller = -1;
    sk->actionKind = 5;
    sk->checkScale = 2.5f;
    sk->effectSlot = 9;
    sk->fightFlag = 1;
    sk->attacksPositive = 1;
    tCoach* coach = AI_GetCoachActor(1);
    tPuckActor* puck = AI_GetPuck();
    puck->stagePositions[7][2] = 12.5f;
    puck->ownerHandle = 23;
    puck->airTicks = 4;
    puck->possessionCode = -3;
    for (std::int32_t value : {0, 1}) {
        CStateVisitor save(4096, value);
        save.Begin(CStateVisitor::SAVE);
        for (int h = 0; h < AI_HANDLES; ++h)
            AIOBJ_Get(h)->Describe(&save);
        EXPECT_FALSE(save.Overflowed());
        // Kept before the scrambling, as the loaded handle must lead back to this very net.
        CAIObject* attack = coach->attackNet;
        sk->skater = nullptr;
        sk->radius = 0;
        sk->controller = 4;
        sk->actionKind = 0;
        sk->checkScale = 0;
        sk->effectSlot = 0;
        sk->fightFlag = 0;
        sk->attacksPositive = 0;
        coach->attackNet = nullptr;
        puck->stagePositions[7][2] = 0;
        puck->ownerHandle = 0;
        puck->airTicks = 0;
        puck->possessionCode = 0;
        CStateVisitor load(save);
        load.Begin(CStateVisitor::LOAD);
        for (int h = 0; h < AI_HANDLES; ++h)
            AIOBJ_Get(h)->Describe(&load);
        // Loading must use up exactly the bytes that saving wrote; a field described differently
        // in the two modes would shift all that follow.
        EXPECT_EQ(load.Position(), save.Position());
        EXPECT_EQ(load.BadHandles(), 0);
        // Visit class 1 (value 0) takes the class 1 and 3 entries only;
        // value 1 the class 2 and 3 entries.
        const bool cls1 = value == 0;
        // The expectations name the class of each field. In the first round, value 0, the skater
        // pointer is a class 2 entry and stays null as scrambled, while attacksPositive is class 1
        // and returns to 1; in the second round it is the other way round.
        EXPECT_EQ(sk->skater, cls1 ? nullptr : SKATER_Get(23)) << value;
        EXPECT_FLOAT_EQ(sk->radius, cls1 ? 0 : 70.5f);
        EXPECT_EQ(sk->controller, -1);
        EXPECT_EQ(sk->actionKind, 5);
        EXPECT_FLOAT_EQ(sk->checkScale, cls1 ? 0 : 2.5f);
        EXPECT_EQ(sk->effectSlot, cls1 ? 0 : 9);
        EXPECT_EQ(sk->fightFlag, cls1 ? 0 : 1);
        EXPECT_EQ(sk->attacksPositive, cls1 ? 1 : 0);
        EXPECT_EQ(coach->attackNet, cls1 ? attack : nullptr);
        EXPECT_FLOAT_EQ(puck->stagePositions[7][2], cls1 ? 0 : 12.5f);
        EXPECT_EQ(puck->ownerHandle, cls1 ? 0 : 23);
        EXPECT_EQ(puck->airTicks, 4);
        EXPECT_EQ(puck->possessionCode, cls1 ? 0 : -3);
        // Put the values back for the next visit class.
        sk->skater = SKATER_Get(23);
        // controller, actionKind and airTicks are not put back here: as class 3 entries they were
        // restored by the load in either round.
        sk->radius = 70.5f;
        sk->checkScale = 2.5f;
        sk->effectSlot = 9;
        sk->fightFlag = 1;
        sk->attacksPositive = 1;
        coach->attackNet = attack;
        puck->stagePositions[7][2] = 12.5f;
        puck->ownerHandle = 23;
        puck->possessionCode = -3;
    }
}

TEST_F(AIObjects, ARestoredHandleOutOfRangeIsRefused) {
    FIELDTABLE_InstallHandleKinds();
    AI_ResetAndInitObjects();
    tSkater* sk = AI_GetSkater(0, 2);
    sk->skater = SKATER_Get(2);
    tCoach* coach = AI_GetCoachActor(0);
    // The net must be there beforehand, or the null expected after the load would prove nothing.
    ASSERT_NE(coach->attackNet, nullptr);
    CStateVisitor save(1024, 0);
    save.Begin(CStateVisitor::SAVE);
    coach->Describe(&save);
    // A second visitor with value 1 is needed because the skater handle is a class 2 entry, which
    // a visitor with value 0 passes over.
    CStateVisitor saveskater(1024, 1);
    saveskater.Begin(CStateVisitor::SAVE);
    sk->Describe(&saveskater);
    // The coach's nets are the only class-1 entries: its first handle leads.
    std::int32_t bad = 47;
    // attacksPositive takes one byte, so the handle starts at offset 1, where it is not aligned
    // and has to be copied bytewise. 47 is one past the last actor.
    std::memcpy(save.Buffer() + 1, &bad, 4); // after attacksPositive
    CStateVisitor load(save);
    load.Begin(CStateVisitor::LOAD);
    coach->Describe(&load);
    // Just one handle is counted: the defended net, which follows the damaged one, still loads.
    EXPECT_EQ(load.BadHandles(), 1);
    EXPECT_EQ(coach->attackNet, nullptr);
    // The skater handle leads the skater's class-2 entries.
    bad = 41;
    // The range depends on the kind of handle: 41 is a valid actor, the crowd, but skater records
    // end at 40, the referee's.
    std::memcpy(saveskater.Buffer(), &bad, 4);
    CStateVisitor loadskater(saveskater);
    loadskater.Begin(CStateVisitor::LOAD);
    sk->Describe(&loadskater);
    EXPECT_EQ(loadskater.BadHandles(), 1);
    EXPECT_EQ(sk->skater, nullptr);
}

} // namespace
