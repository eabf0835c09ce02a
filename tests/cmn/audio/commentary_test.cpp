/*
 * Runs the two periodic commentary checks directly, one choosing the play context and one the
 * pace, against a match state set up by hand. Each case writes its inputs into the shared match,
 * puck and skater records, seeds the output with a known value, calls the task once and reads the
 * result. Since those records are global, the fixture saves and restores them around every test.
 */
#include "cmn/audio/commentary.h"

#include "cmn/ai/airecords.h"
#include "cmn/ai/core/aiactor.h"
#include "cmn/ai/core/aiobject.h"
#include "cmn/ai/core/aitrajectory.h"
#include "cmn/ai/matchstate.h"

#include <gtest/gtest.h>

namespace {

// The play context and pace checks read the match: the period, the
// stoppage, the last touch, the puck and its carrier.
class CommentaryChecks : public ::testing::Test {
protected:
    void SetUp() override {
        match_ = MATCH();
        side_ = g_MatchSide;
        ruleState_ = RULES().ruleevent.playstate;
        hadPuck_ = PUCK_Get() != nullptr;
        ASSERT_TRUE(AI_InitObjects());
        AI_ResetAndInitObjects();
        // The copy is taken after the reset but before the links are bound, so putting it back in
        // TearDown also drops what the binding changed in the record.
        skater_ = *SKATER_Get(4);
        AI_BindSkaterLinks(4);
        PUCK_Create(true);
        MATCH().period = 1;
        MATCH().stoppage = 0;
        MATCH().secondsleft = 600;
        RULES().ruleevent.playstate = 0;
        g_MatchSide.lasttouchx = 0;
        g_MatchSide.lasttouchz = 0;
        PBP_ResetPlayState();
    }
    void TearDown() override {
        PBP_ResetPlayState();
        PUCK_Create(hadPuck_);
        *SKATER_Get(4) = skater_;
        // The skater's record and the puck are put back while the objects still exist; destroying
        // them comes afterwards.
        AI_DestroyObjects();
        MATCH() = match_;
        g_MatchSide = side_;
        RULES().ruleevent.playstate = ruleState_;
    }
    static void PuckAt(float x, float z) {
        PUCK_Get()->position[0] = x;
        PUCK_Get()->position[2] = z;
    }

    MatchState match_{};
    MatchSideState side_{};
    std::uint8_t ruleState_ = 0;
    bool hadPuck_ = false;
    Skater skater_{};
};

// The net line is at 4176 along z, so a touch at 2256 is exactly 1920 away and no longer counts as
// near, while -3000 is 1176 from the other net and does. The puck's own limit is much tighter: 276
// away gives 2, 676 gives 1. A stoppage overrides both.
TEST_F(CommentaryChecks, ThePlayContextIsTwoNearANetAndInTheShootout) {
    const struct {
        const char* what;
        std::int16_t period;
        std::uint8_t stoppage;
        std::int16_t touchx, touchz;
        float puckx, puckz;
        std::int32_t context;
    } cases[] = {
        {"open play", 1, 0, 0, 0, 0, 0, 1},
        {"the shoot-out", 255, 0, 0, 0, 0, 0, 2},
        {"touched near a net", 1, 0, 300, -3000, 0, 0, 2},
        {"touched 1920 from the net", 1, 0, 0, 2256, 0, 0, 1},
        {"touched inside the blue lines", 1, 0, 0, 1200, 0, 0, 1},
        {"the puck at the crease", 1, 0, 0, 0, 100, 3900, 2},
        {"the puck in the slot", 1, 0, 0, 0, 0, 3500, 1},
        {"stopped near a net", 1, 1, 300, -3000, 100, 3900, 1},
    };
    for (const auto& c : cases) {
        PBP_SetPlayContext(-1);
        MATCH().period = c.period;
        MATCH().stoppage = c.stoppage;
        g_MatchSide.lasttouchx = c.touchx;
        g_MatchSide.lasttouchz = c.touchz;
        PuckAt(c.puckx, c.puckz);
        PBP_UpdatePlayContextTask(0, 0);
        EXPECT_EQ(PBP_GetPlayContext(), c.context) << c.what;
    }
}

TEST_F(CommentaryChecks, ThePaceFollowsTheCarrierTowardsTheNetAndTheClock) {
    Skater* carrier = SKATER_Get(4);
    ASSERT_TRUE(carrier && carrier->actor && carrier->actor->trajectory);
    // The carrier now attacks towards positive z, so a positive velocity means heading for the
    // net.
    carrier->actor->attacksPositive = 1;
    const struct {
        const char* what;
        float puckz;
        std::int32_t owner;
        float velocityz;
        std::int16_t seconds;
        std::int32_t before, pace;
    } cases[] = {
        {"towards the net, close", 3500, 4, 5, 600, 0, 2},
        {"towards the net, in range", 2000, 4, 5, 600, 0, 1},
        {"away from the net", 2000, 4, -5, 600, 2, 0},
        {"no carrier: unchanged", 2000, -1, 5, 600, 1, 1},
        {"far off, the clock calm", 0, -1, 0, 600, 2, 0},
        {"far off, a minute left", 0, -1, 0, 62, 0, 2},
        {"far off, the last seconds", 0, -1, 0, 9, 0, 2},
    };
    for (const auto& c : cases) {
        // The starting pace differs from the expected one except in the unchanged case, so a check
        // that did nothing would be noticed.
        PBP_SetPace(c.before);
        PuckAt(0, c.puckz);
        PUCK_Get()->owner = c.owner;
        carrier->actor->trajectory->velocity.z = c.velocityz;
        MATCH().secondsleft = c.seconds;
        PBP_UpdatePaceTask(0, 0);
        EXPECT_EQ(PBP_GetPace(), c.pace) << c.what;
    }
    PUCK_Get()->owner = -1;
    // The loop left 9 seconds on the clock, which alone gave pace 2. The final 0 therefore shows
    // that a stoppage outranks the clock.
    MATCH().stoppage = 1;
    PBP_SetPace(2);
    PBP_SetPaceLock(1);
    PBP_UpdatePaceTask(0, 0);
    EXPECT_EQ(PBP_GetPace(), 2) << "the lock keeps the pace";
    PBP_SetPaceLock(0);
    PBP_UpdatePaceTask(0, 0);
    EXPECT_EQ(PBP_GetPace(), 0) << "a stoppage calms it";
}

} // namespace
