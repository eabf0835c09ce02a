// The strategy roles' carrier asks the carrier decision with his role's play
// index; the family dispatchers push for their own strategy ids only.
#include "cmn/ai/airecords.h"
#include "cmn/ai/core/aiactor.h"
#include "cmn/ai/core/aiobject.h"
#include "cmn/ai/core/aiutil.h"
#include "cmn/ai/core/evaluate.h"
#include "cmn/ai/core/onice.h"
#include "cmn/ai/core/stratpos.h"
#include "cmn/ai/gameopt.h"
#include "cmn/ai/match/gameflow.h"
#include "cmn/ai/matchstate.h"
#include "cmn/ai/team/coach.h"
#include "cmn/ai/team/defence/nd_defense.h"
#include "cmn/ai/team/offence/stratoff_rush.h"
#include "cmn/ai/team/roles.h"
#include "cmn/ai/team/strat_faceoff.h"
#include "lib/platform/math/angle.h"
#include "support/ai_world.h"
#include "support/program_tick.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Team 0's centre 3 carries the puck deep in the zone he attacks, straight
// at the net; the others stand far off.
class StrategyCarrier : public ::testing::Test {
protected:
    // Lines up both teams before SetUp starts the match. Position 0 takes handle 18 of a team's
    // twenty and positions 1 to 5 take handles 0 to 4, so team 1's position 4 is handle 1 * 20 + 3
    // = 23. Each player gets his line position and the same strategy position.
    StrategyCarrier() : world(777) {
        program = std::make_unique<ProgramTick>(world);
        for (int team = 0; team < 2; ++team) {
            Coach* c = COACH_Get(team);
            for (int pos = 0; pos <= 5; ++pos) {
                Skater* s = SKATER_Get(team * 20 + (pos == 0 ? 18 : pos - 1));
                c->PutOnIce(s, pos);
                STRAT_SetPosition(s, c, pos);
            }
        }
    }
    // The strategy code is a global that outlives the fixture, so it is put back to 0 for the next
    // test.
    ~StrategyCarrier() override { g_TeamAIStrategyCode = 0; }
    void SetUp() override {
        ASSERT_TRUE(program->RunUntilState(GAME_STATE_LIVE));
        // The nets go to opposite ends before the sides are assigned, and the attacked net's z is
        // read from them just below.
        NET_Get(44)->position[2] = -4166;
        NET_Get(45)->position[2] = 4166;
        AI_AssignSides();
        carrier = AIOBJ_Get(3);
        const auto* b = static_cast<const tThinkingBiped*>(carrier);
        // Every z placed from here on is multiplied by this sign, so the same layout holds
        // whichever end team 0 attacks.
        sign = AIOBJ_GetPosition(b->GetAttackNet()).z > 0 ? 1.0f : -1.0f;
        for (int h = 0; h < 40; ++h)
            if (CAIObject* a = AIOBJ_Get(h))
                a->facing = sign > 0 ? 0.0f : kAnglePi;
        // Each handle stands 40 further out than the one before, so no two share a spot: handle 4
        // is at x 1960 and handle 20 at 2600, both clear of the carrier's lane at x 0.
        for (int h : {0, 1, 2, 4, 20, 21, 22, 23, 24})
            world.Place(h, sign * (1800.0f + 40.0f * static_cast<float>(h)),
                        sign * (h < 20 ? -3000.0f : 3000.0f));
        world.Place(18, 0, sign * -4000);
        world.Place(38, 0, sign * 4000);
        for (int h : {0, 1, 2, 3, 4, 18, 20, 21, 22, 23, 24, 38}) {
            SKATER_Get(h)->status = 2;
            AIOBJ_Get(h)->shown = 1;
        }
        // The shooting distances are fixed here so that the decision does not rest on tuning set
        // elsewhere.
        AITuning& t = AI_GetTuning();
        t.skaterNearFeet = 10;
        t.skaterFarFeet = 22;
        t.goalieNearFeet = 15;
        t.goalieFarFeet = 30;
        TEAMAI_GetBreakawayCounts() = BreakawayCounts();
    }
    // Depth is measured from the middle towards the attacked net: 3700 puts the carrier 466 short
    // of it and the puck 30 ahead of him. The puck object, the puck record and the carrier pointer
    // must all name skater 3, since no tick runs here to bring them into line.
    void CarryAt(float depth) {
        world.Place(3, 0, sign * depth);
        world.PlacePuck(0, sign * (depth + 30.0f));
        for (int team = 0; team < 2; ++team)
            COACH_Get(team)->UpdateSides();
        AI_GetPuck()->SetOwnerHandle(3);
        PUCK_Get()->owner = 3;
        AI_SetPuckCarrier(SKATER_Get(3));
        g_PuckPossession.frameswithpuck = 100;
    }

    FakeAIWorld world;
    std::unique_ptr<ProgramTick> program;
    CAIObject* carrier = nullptr;
    float sign = 1.0f;
};

TEST_F(StrategyCarrier, RolesAskTheCarrierDecisionWithTheirPlayIndex) {
    // At the net a set play's table role (kind 0) shoots; the zone roles ask
    // with plays 6 and 7, which never shoot.
    const struct {
        std::int32_t key;
        void (*update)(RoleSlot*);
        bool shoots;
    } cases[] = {
        {57, STRAT_RoleTableSpot, true},
        {20, STRAT_RoleBreakoutSupport, false},
        {27, STRAT_RoleNeutralForward, false},
        {29, STRAT_RoleBoardWinger, false},
    };
    auto* a = AI_GetSkating(3);
    ASSERT_NE(a, nullptr);
    for (const auto& c : cases) {
        CarryAt(3700);
        // A controller of -1 leaves the skater to the AI; the last part of the test sets 0 for a
        // person.
        a->controller = -1;
        // A fresh shoot state stepped once is armed at 1, so a shot taken by the role shows as
        // armed falling to 0.
        a->shoot = {};
        a->shoot.Step();
        ASSERT_EQ(a->shoot.armed, 1) << c.key;
        RoleSlot* slot = ROLES_SlotOf(3);
        ASSERT_NE(slot, nullptr);
        // Roles left by the previous case are popped first, so the pushed key sits directly above
        // the skater's own slot.
        ROLES_PopAbove(slot);
        ASSERT_NE(ROLES_Push(slot, c.key), nullptr) << c.key;
        c.update(slot);
        EXPECT_EQ(a->shoot.armed, c.shoots ? 0 : 1) << c.key;
    }
    // A person's carrier is never decided for.
    CarryAt(3700);
    // Key 57 shot in the first case; with a person in control the same call must leave the state
    // armed.
    a->controller = 0;
    a->shoot = {};
    a->shoot.Step();
    RoleSlot* slot = ROLES_SlotOf(3);
    ROLES_PopAbove(slot);
    ROLES_Push(slot, 57);
    STRAT_RoleTableSpot(slot);
    EXPECT_EQ(a->shoot.armed, 1);
}

TEST_F(StrategyCarrier, EachFamilyDispatcherPushesOnlyForItsStrategyIds) {
    const struct {
        std::int32_t key;
        std::int32_t ids[2];
    } families[] = {{47, {1, 5}}, {66, {2, 6}}, {85, {3, 4}}};
    Skater* s = SKATER_Get(0);
    RoleSlot* slot = ROLES_SlotOf(0);
    ASSERT_NE(slot, nullptr);
    for (const auto& f : families)
        for (std::int32_t id = 0; id <= 7; ++id) {
            g_TeamAIStrategyCode = id;
            ROLES_PopAbove(slot);
            ASSERT_NE(ROLES_Push(slot, f.key), nullptr);
            // One strategy key serves all three families; it differs from each dispatcher's own
            // key, so the top of the stack tells whether anything was pushed.
            s->role->strategyKey = 49;
            STRAT_RoleFamilyDispatch(slot);
            const bool mine = id == f.ids[0] || id == f.ids[1];
            EXPECT_EQ(slot->top->key, mine ? 49 : f.key) << f.key << " id " << id;
            // The update removes a dispatcher that has finished: key 47 with id 2 is gone
            // afterwards, while with id 5 it stays below the pushed 49.
            ROLES_Update();
            EXPECT_EQ(ROLES_Contains(slot, f.key), mine) << f.key << " id " << id;
        }
    g_TeamAIStrategyCode = 0;
}

} // namespace
