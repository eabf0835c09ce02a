// Loose pucks on the program's tick with the program's content: the skater
// the coaches send after a still puck takes it, wherever the chase leaves him
// and whatever he did before.
#include "cmn/ai/airecords.h"
#include "cmn/ai/core/aiactor.h"
#include "cmn/ai/core/aicontrol.h"
#include "cmn/ai/core/aiobject.h"
#include "cmn/ai/core/aisolver.h"
#include "cmn/ai/core/onice.h"
#include "cmn/ai/core/puckpath.h"
#include "cmn/ai/core/puckphys.h"
#include "cmn/ai/gameopt.h"
#include "cmn/ai/match/gameflow.h"
#include "cmn/ai/matchstate.h"
#include "cmn/ai/team/defence/ccheck.h"
#include "cmn/ai/team/defence/cstickcheck.h"
#include "support/ai_world.h"
#include "support/program_tick.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <utility>

namespace {

constexpr float kPi = 3.14159265f;
// Skater 0's spot, away from centre ice, where the referee stands.
constexpr float kX = 700, kZ = -700;

// The puck `out` from skater 0's spot, `degrees` round from straight up the ice.
std::pair<float, float> Ahead(float out, float degrees) {
    const float a = degrees * kPi / 180.0f;
    return {kX + out * std::sin(a), kZ + out * std::cos(a)};
}

class LoosePuckOnTick : public ::testing::Test {
protected:
    void SetUp() override {
        // The default set-up's level: computer skaters sprint.
        GAMEOPT_SetWord((GAMEOPT_GetWord() & ~3u) | 2u);
        world.LoadContent();
        ASSERT_TRUE(world.content);
        program = std::make_unique<ProgramTick>(world);
        ASSERT_TRUE(program->RunUntilState(GAME_STATE_LIVE, 2000));
    }

    // Skater 0 on his spot facing and moving up the ice at speed, a right
    // shot (a left shot's stick is posed apart); every other skater still at
    // his own end boards, out of the chase for well over 100 ticks; the puck
    // still at `puck`.
    void Stage(float speed, std::pair<float, float> puck) {
        if (const tPuck* p = PUCK_Get(); p->owner >= 0)
            AIOBJ_Get(p->owner)->ReleasePuck(1);
        for (int h = 0; h < 40; ++h) {
            Skater* s = SKATER_Get(h);
            CAIObject* a = AIOBJ_Get(h);
            if (!s || !a || s->place != 0 || h == 18 || h == 38)
                continue;
            a->StopAction();
            s->heading = 0;
            s->speed = h == 0 ? speed : 0;
            a->facing = 0;
            world.Place(h, h == 0 ? kX : -1800.0f + 200.0f * float(h % 20),
                        h == 0 ? kZ : (h < 20 ? -4000.0f : 4000.0f));
        }
        SKATER_Get(0)->hand = 1;
        PlacePuck(puck);
    }

    void PlacePuck(std::pair<float, float> puck) {
        for (float& v : PUCK_Get()->velocity)
            v = 0;
        world.PlacePuck(puck.first, puck.second, 4);
    }

    // Ticks until somebody holds the puck (or limit ticks pass): his handle,
    // -1 nobody, -2 play stopped (the scenario no longer holds).
    int RunUntilTaken(int limit) {
        for (int t = 0; t < limit && PUCK_Get()->owner < 0; ++t) {
            program->Tick();
            if (GAMESTATE_Get() != GAME_STATE_LIVE)
                return -2;
        }
        return PUCK_Get()->owner;
    }

    FakeAIWorld world{16};
    std::unique_ptr<ProgramTick> program;
};

// Wherever the chase leaves the nearest skater, he takes the puck before
// anybody from the far ends arrives.
TEST_F(LoosePuckOnTick, TheChaserTakesAStillPuck) {
    const struct {
        const char* what;
        float speed;
        std::pair<float, float> puck;
    } cases[] = {
        // Skating fast with the puck abeam: a wide turn that never brakes
        // circles the puck for ever.
        {"abeam at speed, left", 36, Ahead(330, 90)},
        {"abeam at speed, right", 36, Ahead(330, -90)},
        // Standing: the chase stops a skater with the puck ahead of him
        // anywhere within 216 and leaves the rest to his pickups.
        {"standing, 200 ahead", 0, Ahead(200, 0)},
        {"standing, 180 ahead at 40 degrees", 0, Ahead(180, 40)},
        {"standing, 210 ahead at -60 degrees", 0, Ahead(210, -60)},
        // A chaser within his arrival radius stays put, the puck at his
        // skates.
        {"standing, 20 ahead", 0, Ahead(20, 0)},
        {"standing, 30 behind", 0, Ahead(30, 180)},
    };
    for (const auto& c : cases) {
        Stage(c.speed, c.puck);
        EXPECT_EQ(RunUntilTaken(100), 0) << c.what;
    }
}

// A poke at a loose puck out of his reach: once it is over he skates after
// the puck again instead of holding the poke's last pose.
TEST_F(LoosePuckOnTick, APokerSkatesOnAfterHisPoke) {
    Stage(0, Ahead(420, 0));
    ASSERT_NE(CSTICK_StartPoke(AIOBJ_Get(0), nullptr), 0);
    EXPECT_EQ(RunUntilTaken(100), 0);
}

// The poke ends within its end margin, and the frames it had left are his
// down time: until they pass he does not reach for the puck.
TEST_F(LoosePuckOnTick, APokeEndsWithTheDownTimeOfItsLastFrames) {
    Stage(0, Ahead(420, 0));
    CAIObject* a = AIOBJ_Get(0);
    ASSERT_NE(CSTICK_StartPoke(a, nullptr), 0);
    int t = 0;
    for (; t < 100 && (a->control->flags & AICTL_STICK_CHECK); ++t)
        program->Tick();
    ASSERT_LT(t, 100) << "the poke never ended";
    EXPECT_GE(a->pickupDelay, 3);
    EXPECT_LE(a->pickupDelay, 4);
    PlacePuck(Ahead(20, 0));
    EXPECT_FALSE(a->CanReachPuck());
    EXPECT_NE(RunUntilTaken(a->pickupDelay - 1), 0);
}

// A body check, a fall after a hit and a stopping move each end with the
// down time of the frames they had left (the check and the stop end on
// their last animation's last frame, the fall within its end margin): until
// it passes he does not reach for the puck at his skates.
TEST_F(LoosePuckOnTick, BodyCheckPlaysEndWithTheDownTimeOfTheirLastFrames) {
    const struct {
        const char* what;
        int first, last; // the down time's bounds
    } cases[] = {{"open-ice check", 1, 1}, {"fall after a hit", 3, 4}, {"stopping move", 1, 1}};
    for (int i = 0; i < 3; ++i) {
        const auto& c = cases[i];
        Stage(0, Ahead(420, 0));
        CAIObject* a = AIOBJ_Get(0);
        SAIControl* ctl = a->control;
        bool (*running)(const CAIObject*) = nullptr;
        if (i == 0) {
            ASSERT_TRUE(CCHECK_StartOpenIce(a, 0.0f)) << c.what;
            running = [](const CAIObject* b) {
                return (b->control->flags & AICTL_BODY_CHECK) != 0;
            };
        } else if (i == 1) {
            CheckRecord hit;
            hit.attacker = AIOBJ_Get(20);
            hit.victim = a;
            hit.level = 3; // he goes down
            hit.octant = 4;
            CCHECK_VictimReaction(&hit);
            ASSERT_EQ(ctl->actionKind, 6) << c.what;
            running = [](const CAIObject* b) { return b->control->actionKind == 6; };
        } else {
            CCHECK_Stop(a, 0);
            ASSERT_EQ(ctl->actionKind, 10) << c.what;
            // A chain of two of the stopping animations 12..23.
            running = [](const CAIObject* b) {
                AnimFrame f{};
                return b->GetCurrentAnim(&f) && f.anim >= 12 && f.anim <= 23;
            };
        }
        int t = 0;
        for (; t < 200 && running(a); ++t)
            program->Tick();
        ASSERT_LT(t, 200) << c.what << " never ended";
        ASSERT_EQ(GAMESTATE_Get(), GAME_STATE_LIVE) << c.what;
        EXPECT_GE(a->pickupDelay, c.first) << c.what;
        EXPECT_LE(a->pickupDelay, c.last) << c.what;
        PlacePuck(Ahead(20, 0));
        EXPECT_FALSE(a->CanReachPuck()) << c.what;
        EXPECT_NE(RunUntilTaken(a->pickupDelay - 1), 0) << c.what;
    }
}

// A hit in the middle of a one-timer reception ends it: afterwards he picks
// up a loose puck again.
TEST_F(LoosePuckOnTick, AHitEndsTheReceptionHePlayed) {
    Stage(0, Ahead(2000, 0));
    CAIObject* a = AIOBJ_Get(0);
    const tISolverAnimData* started = nullptr;
    for (const tISolverAnimData* d : AISOLVER_OneTimers()) {
        PlacePuck({kX + d->contactOffset.x, kZ + d->contactOffset.z});
        // The path the tick predicts first, for the puck where it lies now.
        CPuckPath::Update(PUCK_Get()->position, PUCK_Get()->velocity, 61.0f);
        if (AISOLVER_StartPuckReception(a, 1, 0)) {
            started = a->solverNode;
            break;
        }
    }
    ASSERT_NE(started, nullptr) << "a one-timer reaches a puck at its own blade";
    ASSERT_EQ(started->kind, 0);
    CheckRecord hit;
    hit.attacker = AIOBJ_Get(20);
    hit.victim = a;
    hit.level = 1; // he staggers and stays up
    hit.octant = 4;
    CCHECK_VictimReaction(&hit);
    // Out of his idle blade's reach: a pickup of the solver must take it.
    PlacePuck(Ahead(175, 0));
    EXPECT_EQ(RunUntilTaken(120), 0);
}

// A skater whose role has an assignment (here a pending one, as the line
// change gives) lets a puck at his skates lie; once it is over he takes it.
TEST_F(LoosePuckOnTick, ASkaterWithAnAssignmentLeavesThePuck) {
    Stage(0, Ahead(20, 0));
    Skater* s = SKATER_Get(0);
    ASSERT_NE(s->role, nullptr);
    ASSERT_LT(AIOBJ_Get(0)->controller, 0);
    AI_SetAssignmentPending(s);
    EXPECT_NE(RunUntilTaken(20), 0);
    ASSERT_EQ(s->role->assignment, 3) << "the scenario no longer holds";
    s->role->assignment = 0;
    EXPECT_EQ(RunUntilTaken(20), 0);
}

// Receptions of a moving puck on the same stage.
class ReceptionOnTick : public LoosePuckOnTick {
protected:
    // The puck sliding flat across the ice from `from` at `speed` a tick
    // along `degrees` (0 up the ice, 90 towards +x).
    void Slide(std::pair<float, float> from, float degrees, float speed) {
        const float a = degrees * kPi / 180.0f;
        const float at[3] = {from.first, 4.0f, from.second};
        const float v[3] = {speed * std::sin(a), 0.0f, speed * std::cos(a)};
        PUCK_Place(at, v);
    }
};

// Most receivers are moving: a skater in stride up the ice takes a pass
// crossing his path well ahead of him, from either side, without waiting for
// it to reach his skates (by then it has gone by).
TEST_F(ReceptionOnTick, ASkaterInStrideTakesAPuckCrossingAheadOfHim) {
    constexpr float kStride = 30, kPass = 100;
    constexpr int kTicks = 6; // about when the puck crosses his path
    const struct {
        const char* what;
        float ahead; // where it crosses, ahead of where he will be then
        float side;  // +1 from -x towards +x, -1 the other way
    } cases[] = {
        {"170 ahead, from -x", 170, 1}, {"170 ahead, from +x", 170, -1},
        {"210 ahead, from -x", 210, 1}, {"210 ahead, from +x", 210, -1},
        {"240 ahead, from -x", 240, 1}, {"240 ahead, from +x", 240, -1},
    };
    for (const auto& c : cases) {
        Stage(kStride, Ahead(2000, 0));
        Slide({kX - c.side * kPass * kTicks, kZ + kStride * kTicks + c.ahead}, c.side * 90, kPass);
        const int taker = RunUntilTaken(kTicks + 6);
        EXPECT_EQ(taker, 0) << c.what;
        if (taker == 0) { // taken as it crossed, ahead of him
            EXPECT_LT(std::fabs(PUCK_Get()->position[0] - kX), 150.0f) << c.what;
        }
    }
}

} // namespace
