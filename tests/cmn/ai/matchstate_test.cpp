/*
 * Checks the global match state and the puck possession that works on it: what a reset keeps, how
 * the accessors convert or refuse values, how the random generator steps, and how the carrier's
 * control meter fills, drains and empties. The state is global, so each test builds a fake world
 * first and then sets the fields it depends on. Possession is held in two places, the possession
 * object and the puck, which the meter tests set together and expect to be cleared together.
 */
#include "cmn/ai/airecords.h"
#include "cmn/ai/core/aiactor.h"
#include "cmn/ai/core/aiobject.h"
#include "cmn/ai/core/teamlist.h"
#include "cmn/ai/matchstate.h"
#include "support/ai_world.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(MatchState, ResetKeepsRegistrationsAndClearsTheRest) {
    FakeAIWorld world;
    // Fills every byte with a nonzero pattern, so a field the reset forgets cannot pass as
    // cleared.
    std::memset(&g_MatchBlocks, 0x5a, sizeof g_MatchBlocks);
    const std::uint32_t actorreg = 0x11223344;
    // Copied bytewise because the word sits inside a raw block; the reset must carry it over while
    // clearing what surrounds it.
    std::memcpy(MATCH().actorglob + 132, &actorreg, 4);
    MATCH().registration = 7;
    RULES().registration = 9;
    MATCHSTATE_Reset();
    EXPECT_EQ(MATCH().registration, 7u);
    EXPECT_EQ(RULES().registration, 9u);
    std::uint32_t kept;
    std::memcpy(&kept, MATCH().actorglob + 132, 4);
    EXPECT_EQ(kept, actorreg);
    // No player reads as -1, not 0, since 0 is a valid handle.
    EXPECT_EQ(GAME_GetFightHandle(0), -1);
    EXPECT_EQ(GAME_GetFightHandle(1), -1);
    EXPECT_EQ(GAME_GetRulePlayer(), -1);
    EXPECT_EQ(MATCH().randomstate, 0u);
    EXPECT_EQ(MATCH().secondsleft, 0);
    EXPECT_EQ(RULES().rest[500], 0);
    EXPECT_TRUE(GAME_IsPlayLive());
}

TEST(MatchState, Accessors) {
    FakeAIWorld world;
    GAME_SetInjuryStoppage(2);
    // Neither 0 nor 4 replaces the 2 already set.
    GAME_SetInjuryStoppage(0);
    GAME_SetInjuryStoppage(4);
    EXPECT_EQ(GAME_GetInjuryStoppage(), 2);

    // The side follows from the attempt number: even is side 0, odd is side 1, and -1 means no
    // attempt yet.
    SHOOTOUT_SetAttemptCount(-1);
    EXPECT_EQ(SHOOTOUT_GetSide(), -1);
    SHOOTOUT_NextAttempt();
    EXPECT_EQ(SHOOTOUT_GetAttemptCount(), 0);
    EXPECT_EQ(SHOOTOUT_GetSide(), 0);
    SHOOTOUT_NextAttempt();
    EXPECT_EQ(SHOOTOUT_GetSide(), 1);
    SHOOTOUT_SetAttemptCount(6);
    EXPECT_EQ(SHOOTOUT_GetSide(), 0);

    GAME_SetStoppage();
    EXPECT_TRUE(GAME_IsPlayStopped());
    GAME_ClearStoppage();
    RULES().ruleevent.playstate = 1; // the rules' play state also stops play
    EXPECT_TRUE(GAME_IsPlayStopped());
    EXPECT_FALSE(GAME_IsStoppageFlagSet());

    Skater* s = SKATER_Get(23);
    // Coordinates are cut toward zero: -17.9 becomes -17, where rounding down would give -18.
    s->position[0] = -17.9f;
    s->position[2] = 250.7f;
    GAME_RecordLastTouch(s);
    EXPECT_EQ(GAME_GetLastTouchHandle(), 23);
    EXPECT_EQ(g_MatchSide.lasttouchx, -17);
    EXPECT_EQ(g_MatchSide.lasttouchz, 250);

    // Possession codes, not handles: the carrier stays as he was.
    const std::int32_t carrier = PUCK_Get()->owner;
    // Two writes, so the first can be seen moving to the previous value, both here and in the
    // puck's own state.
    GAME_SetPuckOwner(4);
    GAME_SetPuckOwner(3);
    EXPECT_EQ(GAME_GetPuckOwner(), 3);
    EXPECT_EQ(g_MatchSide.previousowner, 4);
    EXPECT_EQ(PUCK_Get()->state, 3);
    EXPECT_EQ(PUCK_Get()->previousstate, 4);
    EXPECT_EQ(PUCK_Get()->owner, carrier);
    PUCK_Create(false);
    EXPECT_EQ(GAME_GetPuckOwner(), -2);

    GAME_SetFightHandle(2, 5); // no third side
    GAME_SetFightHandle(1, 5);
    EXPECT_EQ(GAME_GetFightHandle(1), 5);
    EXPECT_EQ(GAME_GetFightHandle(2), -1);
}

TEST(MatchState, GeneratorIsTheMatchOwnAndSeeded) {
    FakeAIWorld world(1);
    // one step of the multiplier, the middle 16 bits scaled to n
    const std::uint32_t next = 1u * 3141592621u + 1u;
    // With seed 1 the state becomes 3141592622; its middle bits are 16614, and 16614 * 100 / 65536
    // gives 25.
    const std::int32_t expect = static_cast<std::int32_t>(((next >> 8) & 0xFFFF) * 100u >> 16);
    EXPECT_EQ(AIUTIL_Random(100), expect);
    EXPECT_EQ(MATCH().randomstate, next);
    FakeAIWorld again(1);
    std::vector<std::int32_t> a, b;
    for (int i = 0; i < 50; ++i)
        a.push_back(AIUTIL_Random(1000));
    // Writing the state directly must restart the same sequence as building a world with that
    // seed.
    MATCH().randomstate = 1;
    for (int i = 0; i < 50; ++i)
        b.push_back(AIUTIL_Random(1000));
    EXPECT_EQ(a, b);
    for (std::int32_t v : a) {
        EXPECT_GE(v, 0);
        EXPECT_LT(v, 1000);
    }
    // 65536 cut to 16 bits is 0, and scaling by 0 gives 0.
    EXPECT_EQ(AIUTIL_Random(65536), 0); // n is read as 16 bits
}

} // namespace

namespace {

TEST(PuckPossession, ReceptionSetsTheCarrierAndItsControlMeter) {
    FakeAIWorld world;
    Skater* s = SKATER_Get(7);
    s->current[8] = 40; // r = 0.4; base 0.3
    // The doubling bit is the role's zone flag 0x1000, not the player's class flags.
    struct Case {
        // The plain meter is 0.3 + 0.3 * 0.4 = 0.42; the doubled rating gives 0.3 + 0.3 * 0.8 =
        // 0.54. Face-off phase 6 fills the meter to 1.0, while phase 4 leaves it at 0.42.
        std::uint32_t zoneflags;
        std::uint32_t classflags;
        std::int32_t phase;
        float meter;
    } cases[] = {{0, 0, 0, 0.42f},
                 {1u << 12, 0, 0, 0.54f},
                 {0, 1u << 12, 0, 0.42f},
                 {1u << 11, 0, 4, 0.42f},
                 {1u << 12, 0, 6, 1.0f}};
    for (const Case& c : cases) {
        s->role->zoneFlags = c.zoneflags;
        s->classflags = c.classflags;
        MATCH().faceoff.phase = c.phase;
        g_PuckPossession.OnReceived(s);
        EXPECT_EQ(g_PuckPossession.carrier, 7);
        EXPECT_FLOAT_EQ(s->puckcontrol, c.meter) << c.zoneflags << " " << c.phase;
        EXPECT_FLOAT_EQ(g_PuckPossession.GetControl(), c.meter);
    }

    // The team's run goes on while the puck stays with the receiver's team.
    for (const auto& [previous, kept] : {std::pair{7, true}, {3, true}, {23, false}, {-1, false}}) {
        // Receiver 7 and teammate 3 keep the run of 30; opponent 23 or no previous carrier clears
        // it. The receiver's own frame count restarts in every case.
        g_PuckPossession.frameswithpuck = 12;
        g_PuckPossession.runframes = 30;
        RULES().previouscarrier = previous;
        g_PuckPossession.OnReceived(s);
        EXPECT_EQ(g_PuckPossession.frameswithpuck, 0);
        EXPECT_EQ(g_PuckPossession.runframes, kept ? 30 : 0) << previous;
    }

    g_PuckPossession.Reset();
    EXPECT_FLOAT_EQ(g_PuckPossession.GetControl(), 0.0f);
    g_PuckPossession.OnReceived(nullptr); // no receiver, no change
    EXPECT_EQ(g_PuckPossession.carrier, -1);
}

} // namespace

namespace {

// A carrier (handle 2, rating 8 at 50) at the puck; team 1's players far
// away unless placed.
class Meter : public ::testing::Test {
protected:
    void SetUp() override {
        world.DressLineups();
        for (int h = 20; h < 40; ++h)
            world.Place(h, 0, 5000);
        SKATER_Get(2)->current[8] = 50;
        g_PuckPossession.carrier = 2;
        PUCK_Get()->owner = 2;
    }
    // The rebuild is needed after each move, since the opponents' distances come from the team
    // lists.
    void Pressure(float d, int handle = 20) {
        world.Place(handle, 0, d);
        TEAMLIST_Rebuild(COACH_Get(1));
    }
    FakeAIWorld world;
    // Declared after world, so the world is constructed before the skater is looked up.
    Skater* carrier = SKATER_Get(2);
};

TEST_F(Meter, UpdateRefillsAndOpponentsDrainByDistance) {
    // Refill R x r8, capped at the full meter; nobody near.
    Pressure(5000);
    carrier->puckcontrol = 0.5f;
    g_PuckPossession.Update();
    EXPECT_FLOAT_EQ(carrier->puckcontrol, 0.5f + 0.023f * 0.5f);
    EXPECT_EQ(g_PuckPossession.frameswithpuck, 1);
    carrier->puckcontrol = 0.999f;
    g_PuckPossession.Update();
    EXPECT_FLOAT_EQ(carrier->puckcontrol, 1.0f);

    // Inside the inner radius the pressure is full: P x r11 x 100 %.
    SKATER_Get(20)->current[11] = 80;
    // Pressure falls linearly from full at 48 to none at 816. At 432 it is (816 - 432) / (816 -
    // 48) = 0.5, so the meter ends at 0.5 + 0.0115 - 0.012 = 0.4995.
    struct Case {
        float d, drained;
    } cases[] = {{48.0f, 0.03f * 0.8f},
                 {10.0f, 0.03f * 0.8f},
                 {432.0f, 0.03f * 0.8f * 0.5f},
                 {816.0f, 0.0f}};
    for (const Case& c : cases) {
        Pressure(c.d);
        carrier->puckcontrol = 0.5f;
        g_PuckPossession.Update();
        EXPECT_NEAR(carrier->puckcontrol, 0.5f + 0.0115f - c.drained, 1e-6f) << c.d;
    }

    // A goalie carrier's meter is full after every update.
    g_PuckPossession.carrier = 18;
    SKATER_Get(18)->puckcontrol = 0.1f;
    g_PuckPossession.Update();
    EXPECT_FLOAT_EQ(SKATER_Get(18)->puckcontrol, 1.0f);
}

TEST_F(Meter, OnlyAMeterBelowZeroLosesThePuck) {
    // Taking 0.25 leaves exactly 0 and the puck stays. A further 0.01 goes below zero: the meter
    // is held at 0 and both records of the carrier become -1.
    carrier->puckcontrol = 0.25f;
    g_PuckPossession.ReduceControl(0.25f);
    EXPECT_EQ(g_PuckPossession.carrier, 2);
    EXPECT_EQ(PUCK_Get()->owner, 2);
    g_PuckPossession.ReduceControl(0.01f);
    EXPECT_FLOAT_EQ(carrier->puckcontrol, 0.0f);
    EXPECT_EQ(g_PuckPossession.carrier, -1);
    EXPECT_EQ(PUCK_Get()->owner, -1);
}

TEST_F(Meter, HitsTakeTheirAmounts) {
    AITuning& t = AI_GetTuning();
    t.puckcontrol = 0.5f;  // G
    t.puckcontrol2 = 0.2f; // H0
    t.skill351[0] = 0.1f;  // A0
    carrier->current[7] = 50;
    // This gives 1.05, so kind 0 takes 0.1 * 1.05 * 0.5 = 0.0525. Kind 4 takes a flat 1.1, and
    // kinds 12 and -1 take nothing.
    const float base = 1.0f + (1.0f - 0.75f) * 0.2f;
    struct Case {
        int kind;
        float taken;
    } cases[] = {{0, 0.1f * base * 0.5f}, {4, 1.1f},  {6, 0.92f * 0.5f},
                 {10, 0.1f * 0.5f},       {12, 0.0f}, {-1, 0.0f}};
    for (const Case& c : cases) {
        g_PuckPossession.carrier = 2;
        PUCK_Get()->owner = 2;
        // Starting at 2.0 keeps even the 1.1 hit above zero, so the carrier never loses the puck
        // and the exact amount can be measured.
        carrier->puckcontrol = 2.0f;
        g_PuckPossession.ApplyHit(c.kind);
        EXPECT_NEAR(carrier->puckcontrol, 2.0f - c.taken, 1e-6f) << c.kind;
    }
    // Hits do nothing to a goalie.
    g_PuckPossession.carrier = 18;
    SKATER_Get(18)->puckcontrol = 1.0f;
    g_PuckPossession.ApplyHit(4);
    EXPECT_FLOAT_EQ(SKATER_Get(18)->puckcontrol, 1.0f);
}

} // namespace
