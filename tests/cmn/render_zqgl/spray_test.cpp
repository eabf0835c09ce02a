// The ice spray and the ice scratches in the loaded scene on the null device:
// the burst ring, the emission test's hysteresis and its dt guard, the preset
// the match state chooses, the bursts drawn, and the scratch texture's cap
// and its clock rule.
#include "draw_fixture.h"

#include "cmn/ai/events/broadcaster.h"
#include "cmn/ai/events/eventids.h"
#include "cmn/ai/fightrecord.h"
#include "cmn/ai/match/fight.h"
#include "cmn/ai/matchstate.h"
#include "cmn/render_zqgl/rensys.h"
#include "cmn/render_zqgl/spray.h"
#include "cmn/replay/replay.h"
#include "lib/anim/trajectory.h"

#include <gtest/gtest.h>

namespace {

class IceEffects : public SceneDraw {
protected:
    void TearDown() override {
        FIGHT_Record().state = FIGHT_STATE_NONE;
        CReplay::SetMode(0);
        SceneDraw::TearDown();
    }
    // One foot of actor 5 on a blade along z, slid sideways (+x) at the
    // speed, for enough updates that its smoothed velocity is the speed.
    static void Slide(float speed, int updates = 60) {
        constexpr float dt = 1.0f / 30;
        SPRAY_Update(dt);
        for (int i = 0; i < updates; ++i) {
            x += speed * dt;
            const CFVector4 heel[2] = {{x, 2, 0, 1}, {x + 500, 2, 0, 1}};
            const CFVector4 tip[2] = {{x, 2, 42, 1}, {x + 500, 2, 42, 1}};
            SPRAY_UpdateFeet(5, heel, tip, heel, false);
        }
    }
    static inline float x = 0;
};

TEST_F(IceEffects, TheRingKeepsTheNewest200Bursts) {
    ASSERT_NE(SPRAY_Get(), nullptr);
    const CFVector4 a{0, 0, 40, 1}, b{0, 0, 0, 1}, travel{0, 0, 100, 0};
    for (int i = 1; i <= 201; ++i)
        SPRAY_AddBurst(a, b, travel, float(i), -100);
    EXPECT_EQ(SPRAY_BurstCount(), 200);
    ASSERT_NE(SPRAY_GetBurst(0), nullptr);
    EXPECT_EQ(SPRAY_GetBurst(0)->size, 2.0f) << "the first burst went";
    EXPECT_EQ(SPRAY_GetBurst(199)->size, 201.0f);
    EXPECT_EQ(SPRAY_GetBurst(0)->count, 40);
    // Lifted up and down by a fifth of the travel's length.
    EXPECT_NEAR(SPRAY_GetBurst(0)->travelA.y - SPRAY_GetBurst(0)->travelB.y, 40.0f, 0.01f);

    // Bursts older than their half-second life go.
    SPRAY_Update(0.3f);
    EXPECT_EQ(SPRAY_BurstCount(), 200);
    SPRAY_Update(0.3f);
    EXPECT_EQ(SPRAY_BurstCount(), 0);
}

TEST_F(IceEffects, AFootBetweenTheThresholdsKeepsWhatItWasDoing) {
    // Sideways at v: strength 0.7 x the speed curve at v / 3937 (the live
    // preset): 0.1 of the cap gives 0.06, 0.29 gives 0.21, 0.5 gives 0.43.
    constexpr float cap = 3937;
    struct Step {
        float speed;
        bool emitting;
    } const steps[] = {
        {0.29f * cap, false}, // quiet between the thresholds stays quiet
        {0.5f * cap, true},   // above 0.25 starts
        {0.29f * cap, true},  // between keeps emitting
        {0.1f * cap, false},  // below 0.18 stops
        {0.29f * cap, false},
    };
    for (const Step& s : steps) {
        Slide(s.speed);
        EXPECT_EQ(SPRAY_IsEmitting(5, 0), s.emitting) << s.speed / cap;
    }
    EXPECT_EQ(SPRAY_GetPreset(), 1);

    // A jump longer than the largest move clears the foot.
    Slide(0.5f * cap);
    ASSERT_TRUE(SPRAY_IsEmitting(5, 0));
    Slide(20000 * 30.0f, 1);
    EXPECT_FALSE(SPRAY_IsEmitting(5, 0));
}

TEST_F(IceEffects, NoTimeStepNoSpray) {
    SPRAY_Update(0);
    const CFVector4 heel[2] = {{0, 2, 0, 1}, {500, 2, 0, 1}};
    const CFVector4 tip[2] = {{0, 2, 42, 1}, {500, 2, 42, 1}};
    for (float at = 0; at < 3000; at += 100) {
        const CFVector4 h[2] = {{heel[0].x + at, 2, 0, 1}, {heel[1].x + at, 2, 0, 1}};
        const CFVector4 t[2] = {{tip[0].x + at, 2, 42, 1}, {tip[1].x + at, 2, 42, 1}};
        SPRAY_UpdateFeet(6, h, t, h, false);
    }
    EXPECT_EQ(SPRAY_BurstCount(), 0);
    EXPECT_FALSE(SPRAY_IsEmitting(6, 0));

    // Fighters are tracked but never spray; a blade off the ice neither.
    Slide(2000);
    EXPECT_GT(SPRAY_BurstCount(), 0);
    SPRAY_Update(1.0f); // every burst ages out
    const CFVector4 high[2] = {{0, 40, 0, 1}, {0, 40, 0, 1}};
    const CFVector4 highTip[2] = {{0, 40, 42, 1}, {0, 40, 42, 1}};
    SPRAY_Update(1.0f / 30);
    for (int i = 0; i < 30; ++i) {
        const CFVector4 h[2] = {{high[0].x + i * 60.0f, 40, 0, 1}, {i * 60.0f, 40, 0, 1}};
        const CFVector4 t[2] = {{highTip[0].x + i * 60.0f, 40, 42, 1}, {i * 60.0f, 40, 42, 1}};
        SPRAY_UpdateFeet(7, h, t, h, false);
        SPRAY_UpdateFeet(8, h, t, h, true);
    }
    EXPECT_EQ(SPRAY_BurstCount(), 0);
}

TEST_F(IceEffects, ThePresetFollowsTheMatchAndTheBurstsAreDrawn) {
    struct Case {
        int replayMode;
        std::uint8_t fight;
        int preset;
    } const cases[] = {
        {1, FIGHT_STATE_NONE, 1}, {4, FIGHT_STATE_NONE, 1}, {1, FIGHT_STATE_FIGHTING, 3}};
    for (const Case& c : cases) {
        CReplay::SetMode(c.replayMode);
        FIGHT_Record().state = c.fight;
        SPRAY_Update(0.01f);
        EXPECT_EQ(SPRAY_GetPreset(), c.preset) << c.replayMode << " " << int(c.fight);
    }

    EXPECT_EQ(Count(Drawn([] { SPRAY_Get()->Render(); }), "DrawPrimitiveUP"), 0);
    SPRAY_AddBurst({0, 0, 40, 1}, {0, 0, 0, 1}, {0, 0, 200, 0}, 10, -255);
    const std::vector<std::string> drawn = Drawn([] { SPRAY_Get()->Render(); });
    EXPECT_GT(Count(drawn, "DrawPrimitiveUP"), 0);
    SPRAY_SetDrawing(false);
    EXPECT_EQ(Count(Drawn([] { SPRAY_Get()->Render(); }), "DrawPrimitiveUP"), 0);
    SPRAY_SetDrawing(true);
}

TEST_F(IceEffects, ScratchesRiseToTheCapWhenTheClockMovedEnough) {
    ASSERT_NE(SCRATCH_GetTexture(), nullptr);
    const std::uint16_t clear = SCRATCH_GetPixel(32, 32);
    EXPECT_EQ(clear & 0x0FFF, 0x0FFF) << "white";
    for (int i = 0; i < 20; ++i)
        SCRATCH_Mark(1, 1);
    EXPECT_EQ(SCRATCH_GetPixel(32, 32), 0xFFFF) << "0xF000 and the colour bits";
    SCRATCH_Mark(99999, 0); // off the ice: nothing
    SCRATCH_Reset();
    EXPECT_EQ(SCRATCH_GetPixel(32, 32), clear);

    // Player 0 at centre ice, the clock at 100 s and 10 ticks.
    Place(0, {1, 0, 1});
    MatchState& m = MATCH();
    m.stoppage = 0;
    struct Step {
        int seconds, ticks;
        bool marks;
    } const steps[] = {
        {100, 10, true},  // the first marking
        {100, 35, false}, // 25 ticks on: not enough
        {100, 36, true},  // 26
        {99, 36, true},   // a second
        {99, 36, false},
    };
    std::uint16_t before = SCRATCH_GetPixel(32, 32);
    for (const Step& s : steps) {
        m.secondsleft = s.seconds;
        m.ticksleft = s.ticks;
        SCRATCH_Update();
        const std::uint16_t now = SCRATCH_GetPixel(32, 32);
        EXPECT_EQ(now != before, s.marks) << s.seconds << " " << s.ticks;
        before = now;
    }
    // Nothing while play is stopped.
    m.stoppage = 1;
    m.secondsleft = 50;
    SCRATCH_Update();
    EXPECT_EQ(SCRATCH_GetPixel(32, 32), before);
    m.stoppage = 0;
}

} // namespace

namespace {

// The puck's bounce (match event 97) as the match raises it, heard through
// the spray's own subscription.
TEST_F(IceEffects, APuckBouncingOnTheIceThrowsABurstAlongItsTravel) {
    ASSERT_TRUE(ZRVBC_Create());
    SPRAY_SubscribePuck(true);
    CTrajectory puck;
    RENDER_SetPuckTraj(&puck);
    const struct {
        float vx, vz;
        bool burst;
    } cases[] = {{100, 0, true}, {0, -40, true}, {6, 6, false}, {0, 0, false}}; // a tick
    for (const auto& c : cases) {
        const int before = SPRAY_BurstCount();
        puck.p = CFVector4(100, 2, -300, 1);
        puck.v = CFVector4(c.vx, -50, c.vz, 1);
        ZRVBC_BroadcastEvent(EV_EVENT97);
        ASSERT_EQ(SPRAY_BurstCount(), before + (c.burst ? 1 : 0)) << c.vx << " " << c.vz;
        if (!c.burst)
            continue;
        const SprayBurst* b = SPRAY_GetBurst(SPRAY_BurstCount() - 1);
        // Across the puck where it lands, ahead along its travel, and
        // flying the way it goes, once up and once down.
        EXPECT_NEAR((b->tip.x + b->heel.x) / 2, 100, 0.01f);
        EXPECT_NEAR((b->tip.z + b->heel.z) / 2, -300, 0.01f);
        EXPECT_GT((b->tip.x - b->heel.x) * c.vx + (b->tip.z - b->heel.z) * c.vz, 0);
        EXPECT_GT(b->travelA.x * c.vx + b->travelA.z * c.vz, 0);
        EXPECT_GT(b->travelA.y, 0);
        EXPECT_LT(b->travelB.y, 0);
    }
    // Once the scene is gone (or unsubscribed) a bounce throws nothing.
    SPRAY_SubscribePuck(false);
    const int before = SPRAY_BurstCount();
    puck.v = CFVector4(100, 0, 0, 1);
    ZRVBC_BroadcastEvent(EV_EVENT97);
    EXPECT_EQ(SPRAY_BurstCount(), before);
    RENDER_SetPuckTraj(nullptr);
    ZRVBC_Destroy();
}

} // namespace
