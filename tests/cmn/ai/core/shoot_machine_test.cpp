#include "cmn/ai/core/shoot_machine.h"

#include "cmn/ai/airecords.h"
#include "cmn/ai/core/aiactor.h"
#include "cmn/ai/core/aiobject.h"
#include "cmn/ai/core/aisolver.h"
#include "cmn/ai/matchstate.h"
#include "cmn/ai/rink.h"
#include "cmn/ai/team/puckplay.h"
#include "cmn/shell/gametimer.h"
#include "support/ai_world.h"
#include "support/fake_player_ai.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Calls = std::vector<std::string>;

// Skater 4 of team 0 with the puck at his stick, an animation of 30 frames
// playing; his machine has taken its first step (idle, armed).
class ShootMachine : public ::testing::Test {
protected:
    void SetUp() override {
        world.Place(4, 0, 1000);
        world.PlacePuck(0, 1040);
        a = AIOBJ_Get(4);
        a->controller = -1;
        Anim(1, 0.0f);
        m().Step();
        ai.Clear();
    }
    CShootMachine& m() { return a->shoot; }
    void Anim(std::int32_t id, float frame) {
        a->anim.playing = true;
        a->anim.id = id;
        a->anim.frame = frame;
        a->anim.endframe = 30.0f;
    }
    void Own(bool owns) {
        AI_GetPuck()->SetOwnerHandle(owns ? 4 : -1);
        PUCK_Get()->owner = owns ? 4 : -1;
    }
    std::int32_t Played() const { return a->anim.request.anim; }

    FakeAIWorld world;
    FakePlayerAI ai;
    CAIObject* a = nullptr;
};

TEST_F(ShootMachine, TheIdleHoldIsFreedAtOnceWithThePuckElseAfter1980Units) {
    ASSERT_TRUE(m().IsIdle());
    EXPECT_EQ(m().armed, 1);
    g_ZRVTimer.m_sim.SetTime(5000);
    SHOOTMACHINE_Release(a);
    EXPECT_EQ(m().armedTime, 5000);
    EXPECT_EQ(m().armed, 1);
    g_ZRVTimer.m_sim.SetTime(5000 + 1979);
    SHOOTMACHINE_Release(a);
    EXPECT_EQ(m().armed, 1);
    g_ZRVTimer.m_sim.SetTime(5000 + 1980);
    SHOOTMACHINE_Release(a);
    EXPECT_EQ(m().armed, 0);

    // Idle again: the owner is freed at the first call.
    m().next = SHOOTMACHINE_Idle();
    m().Step();
    Own(true);
    SHOOTMACHINE_Release(a);
    EXPECT_EQ(m().armed, 0);

    // The order lock keeps a computer skater's hold; outside idle nothing.
    m().next = SHOOTMACHINE_Idle();
    m().Step();
    static_cast<tCanSkate*>(a)->actionMask = 0x2;
    SHOOTMACHINE_ReleaseIfFree(a);
    EXPECT_EQ(m().armed, 1);
    static_cast<tCanSkate*>(a)->actionMask = 0x1; // a person's bit
    SHOOTMACHINE_ReleaseIfFree(a);
    EXPECT_EQ(m().armed, 0);
    m().current = SHOOTMACHINE_Load();
    m().armed = 1;
    m().armedTime = -1;
    SHOOTMACHINE_Release(a);
    EXPECT_EQ(m().armed, 1);
    EXPECT_EQ(m().armedTime, -1);
}

// The carrier's whole walk: wind-up, load, the load hold that gives up after
// three ticks, recovery, idle.
TEST_F(ShootMachine, AComputerCarrierWalksWindUpLoadHoldAndRecovery) {
    Own(true);
    SHOOTMACHINE_Release(a);
    m().Step(); // idle's update: the shot is not armed, so the wind-up follows
    EXPECT_EQ(m().next, SHOOTMACHINE_WindUp());
    m().Step();
    EXPECT_EQ(m().current, SHOOTMACHINE_WindUp());
    EXPECT_TRUE(Played() == 248 || Played() == 250) << Played();
    Anim(Played(), 26.0f); // nearly done with the puck ahead of him
    m().Step();
    m().Step();
    EXPECT_EQ(m().current, SHOOTMACHINE_Load());
    EXPECT_EQ(Played(), 267);
    m().Step(); // still nearly done: the load hold follows
    Anim(267, 0.0f);
    m().Step();
    ASSERT_EQ(m().current, &m().loadHold);
    EXPECT_EQ(m().armed, 1) << "a computer owner is armed in the hold";
    EXPECT_EQ(Played(), 268);
    // Armed, his solver starts nothing: ticks 1, 2, then 3 leaves.
    EXPECT_EQ(m().loadHold.ticks, 1);
    m().Step();
    EXPECT_EQ(m().loadHold.ticks, 2);
    EXPECT_EQ(m().next, nullptr);
    m().Step();
    EXPECT_EQ(m().next, SHOOTMACHINE_Recover()) << "left from the load hold";
    m().Step();
    EXPECT_EQ(m().current, SHOOTMACHINE_Recover());
    EXPECT_EQ(m().loadHold.ticks, 0);
    EXPECT_EQ(Played(), 273);
    EXPECT_EQ(m().next, nullptr);
    Anim(273, 27.0f);
    m().Step();
    m().Step();
    EXPECT_TRUE(m().IsIdle());
    EXPECT_EQ(m().armed, 1);
    EXPECT_EQ(m().armedTime, -1);
}

TEST_F(ShootMachine, APersonsUnarmedLoadHoldLoopsWithItsCounterCleared) {
    a->controller = 0;
    m().armed = 0;
    m().next = &m().loadHold;
    for (int tick = 0; tick < 10; ++tick) {
        m().Step();
        ASSERT_EQ(m().current, &m().loadHold) << tick;
        EXPECT_EQ(m().loadHold.ticks, 0);
        EXPECT_EQ(m().next, nullptr);
    }
    Anim(268, 27.0f); // the stance starts again when nearly done
    m().Step();
    EXPECT_EQ(m().next, &m().loadHold);
}

TEST_F(ShootMachine, LeaveRules) {
    const struct {
        CShootState* (*from)(CShootMachine&);
        bool oneTimer;
        CShootState* (*to)();
        const char* what;
    } cases[] = {
        {[](CShootMachine&) { return SHOOTMACHINE_Load(); }, false, SHOOTMACHINE_Recover, "load"},
        {[](CShootMachine& m) -> CShootState* { return &m.loadHold; }, false, SHOOTMACHINE_Recover,
         "load hold"},
        {[](CShootMachine&) { return SHOOTMACHINE_WindUp(); }, false, SHOOTMACHINE_Idle, "wind-up"},
        {[](CShootMachine& m) -> CShootState* { return &m.windUpHold; }, false, SHOOTMACHINE_Idle,
         "wind-up hold"},
        {[](CShootMachine&) { return SHOOTMACHINE_Load(); }, true, SHOOTMACHINE_Idle,
         "load with a one-timer"},
    };
    tISolverAnimData plan;
    for (const auto& c : cases) {
        m().current = c.from(m());
        m().next = nullptr;
        a->solverNode = c.oneTimer ? &plan : nullptr;
        m().OnPuckReleased();
        EXPECT_EQ(m().next, c.to()) << c.what;
    }
}

TEST_F(ShootMachine, EveryCauseOfRefusalLeavesTheState) {
    const struct {
        void (*make)(CAIObject*);
        const char* what;
    } causes[] = {
        {[](CAIObject*) { MATCH().faceoff.phase = 2; }, "a face-off is running"},
        {[](CAIObject*) {
             AI_GetPuck()->SetOwnerHandle(24);
             PUCK_Get()->owner = 24;
         },
         "an opponent carries the puck"},
        {[](CAIObject* a) { a->anim.playing = false; }, "no animation"},
        {[](CAIObject* a) { a->pickupDelay = 3; }, "cannot reach the puck"},
        {[](CAIObject*) { PUCK_Get()->position[2] = 4000; }, "the puck is out of reach"},
        {[](CAIObject* a) { a->controller = -1; }, "a computer skater not owning nor armed"},
    };
    for (const auto& c : causes) {
        SCOPED_TRACE(c.what);
        MATCH().faceoff.phase = 0;
        Own(false);
        world.PlacePuck(0, 1040);
        a->pickupDelay = 0;
        a->controller = 0; // a person's skater: only the cause refuses
        Anim(1, 0.0f);
        m().armed = 0;
        m().current = SHOOTMACHINE_WindUp();
        m().next = nullptr;
        c.make(a);
        m().Step();
        EXPECT_EQ(m().next, SHOOTMACHINE_Idle());
    }
    // A person's unarmed skater without the puck may stay in the wind-up.
    MATCH().faceoff.phase = 0;
    a->controller = 0;
    m().armed = 0;
    m().current = SHOOTMACHINE_WindUp();
    m().next = nullptr;
    m().Step();
    EXPECT_EQ(m().next, nullptr);
}

// In front of the net (zone 2) the wrist-shot test arms the carrier, the
// solver is asked for a shooting reception, and the one-timer data that it
// gives takes the shot in the puck play.
TEST_F(ShootMachine, AComputerCarrierInFrontOfTheNetArmsAndShoots) {
    Own(true);
    CPlayerRole* r = ROLE_Get(4);
    r->posZ = 3500;
    r->zoneFlags = 2;
    SKATER_Get(4)->nodes[2].distance = 480; // 25 feet inside the offset: a wrist shot
    AI_GetTuning().shotpower = 1.0f;
    const std::int32_t b = static_cast<std::int32_t>(
        r->EvalShotLine(SHOOTMACHINE_RateShot(a).factor * 9.0f, 1) + 0.5f);
    ASSERT_EQ(SHOOTMACHINE_RateShot(a).preference, 1);
    SeedMatchWhere([&] { return PeekMatchRandom(100) > b; });
    SHOOTMACHINE_Release(a);
    m().Step(); // idle: the wrist test arms the shot, the solver is asked
    EXPECT_EQ(m().armed, 1);
    // Its one-timer filter first, then any move: the last order stands.
    EXPECT_EQ(ai.Calls(), (Calls{"reception 4 kind 1 filter 0"}));
    EXPECT_TRUE(m().IsIdle());

    // The solver's planned one-timer: the machine leaves, the puck play
    // takes the shot on the planned frame.
    tISolverAnimData plan;
    plan.kind = 0;
    plan.endframe = 12.0f;
    plan.lastframe = 5.0f;
    plan.filterid = 1;
    a->solverNode = &plan;
    m().current = SHOOTMACHINE_WindUp();
    m().next = nullptr;
    m().Step();
    EXPECT_EQ(m().next, SHOOTMACHINE_Idle());
    // He has carried the puck for long: no longer a one-timer's reception,
    // the planned frame gains one.
    g_PuckPossession.frameswithpuck = 100;
    ai.Clear();
    Anim(300, 12.0f);
    PUCKPLAY_Carrier();
    EXPECT_EQ(ai.Calls(), (Calls{"shot 4 class 1 charge 6.0", "followup 4"}));
}

TEST_F(ShootMachine, RatingsOfAShotByPlace) {
    CPlayerRole* r = ROLE_Get(4);
    Skater* s = SKATER_Get(4);
    s->current[8] = 80;
    s->current[4] = 70;
    s->current[5] = 70;
    const float hw = AIARENA_Get().halfwidth;
    const struct {
        float posX, posZ;
        std::uint32_t zone;
        std::uint8_t nearMask, farMask;
        float netDistance;
        std::int32_t preference;
        float factor;
    } cases[] = {
        {0, 1000, 0, 0x01, 0, 0, 1, 0.45f},        // outside the zone, pressed
        {0, 1000, 0x400, 0, 0, 0, 1, 0.45f},       // outside with a far zone flag
        {hw - 400, 1000, 0, 0, 0, 0, 1, 0.35f},    // outside by the boards
        {0, 1000, 0, 0, 0, 0, 0, 1.0f},            // outside, free
        {0, 3000, 0, 0, 0, 1680 - 48, 1, 0.6f},    // one foot inside: wrist
        {0, 3000, 0, 0, 0, 1680 + 48, 2, 0.6f},    // one foot beyond: slap
        {0, 3000, 0, 0, 0x10, 1680 + 48, 2, 0.5f}, // far opponents lower the factor
    };
    for (const auto& c : cases) {
        r->posX = c.posX;
        r->posZ = c.posZ;
        r->zoneFlags = c.zone;
        r->nearOctants = c.nearMask;
        r->farOctants = c.farMask;
        s->nodes[2].distance = c.netDistance;
        const ShotRating got = SHOOTMACHINE_RateShot(a);
        EXPECT_EQ(got.preference, c.preference) << c.posZ << " " << c.netDistance;
        EXPECT_NEAR(got.factor, c.factor, 1e-5f) << c.posZ << " " << c.netDistance;
    }
}

TEST_F(ShootMachine, StepAllStepsEachSkaterOnceAndARestoreLeavesThemIdle) {
    world.DressLineups();
    for (int team = 0; team < 2; ++team)
        COACH_Get(team)->UpdateSides();
    m().current = SHOOTMACHINE_Recover();
    m().next = nullptr;
    a->anim.playing = false;
    PUCKPLAY_StepActions(); // recovery without an animation leaves
    EXPECT_EQ(m().next, SHOOTMACHINE_Idle());

    m().armed = 0;
    m().armedTime = 77;
    m().ResetAfterRestore();
    EXPECT_EQ(m().next, SHOOTMACHINE_Idle());
    EXPECT_EQ(m().armed, 1);
    EXPECT_EQ(m().armedTime, -1);

    // A copied machine keeps its own holds.
    m().current = &m().windUpHold;
    CShootMachine copy = m();
    EXPECT_EQ(copy.current, &copy.windUpHold);
}

} // namespace
