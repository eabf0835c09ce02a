/*
 * Covers the render system's shared state: the wide-screen bars, the light, firework, puck and net
 * trajectories, the light mounts and the cutscene switch. CHRSystemState::Create makes the state
 * that the RENDER_ functions work on, and most tests act through those functions and read the
 * state back. The replay mode drives the bars, either by a direct notification or through a
 * provider registered with the replay. The last fixture repeats the calls with the heaps full,
 * when the trajectories and the fader are missing.
 */
#include "cmn/render_zqgl/indicators.h"
#include "cmn/render_zqgl/lighteffects.h"
#include "cmn/render_zqgl/rensys.h"
#include "cmn/replay/replay.h"
#include "cmn/shell/gametimer.h"
#include "lib/platform/memory/mem.h"
#include "lib/platform/threads/timesource.h"
#include "support/fresh_heap.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(WideScreenFader, StepsTowardItsTargetAndStops) {
    // State 0 is idle, 1 rising and 2 falling. A step is rate times dt: 0 + 100 * 0.1 = 10 keeps
    // rising, while 60 - 100 * 0.7 would be -10 and stops on the target 0.
    const struct {
        float current, target, rate, dt;
        float after;
        int stateBefore, stateAfter;
    } cases[] = {
        {0, 60, 0, 0.01f, 60, 1, 0},  // rate 0 jumps
        {30, 30, 50, 0.1f, 30, 0, 0}, // equal target idles
        {0, 60, 100, 0.1f, 10, 1, 1}, // rising
        {0, 60, 100, 1.0f, 60, 1, 0}, // rising past the target stops on it
        {60, 0, 100, 0.2f, 40, 2, 2}, // falling
        {60, 0, 100, 0.7f, 0, 2, 0},
    };
    for (const auto& c : cases) {
        CWideScreenFader f;
        f.current = c.current;
        // The current value must be set first, because Start compares it with the target to choose
        // the direction.
        f.Start(c.target, c.rate);
        EXPECT_EQ(f.state, c.stateBefore) << c.current << "->" << c.target;
        f.Update(c.dt);
        EXPECT_FLOAT_EQ(f.current, c.after) << c.current << "->" << c.target;
        EXPECT_EQ(f.state, c.stateAfter) << c.current << "->" << c.target;
    }
}

// The state comes first and gets its clock straight away, since the cutscene switch reads the time
// from it. Teardown removes the light effects before the state.
class RenderSystem : public testsupport::FreshHeap {
protected:
    void SetUp() override {
        FreshHeap::SetUp();
        MEM_init();
        MEM_setuppools(0);
        ASSERT_NE(CHRSystemState::Create(), nullptr);
        CHRSystemState::Get()->clock = &clock;
        CHRLightEffectsGroup::Create();
        CHRIndicators::Reset();
    }
    void TearDown() override {
        CHRLightEffectsGroup::Destroy();
        CHRSystemState::Destroy();
        FreshHeap::TearDown();
    }
    CTimeSource clock;
};

TEST_F(RenderSystem, EveryTrajectoryIsMadeAndTheMountsHoldTheLights) {
    for (int i = 0; i < RENDER_LIGHTS; ++i) {
        ASSERT_NE(RENDER_GetLightTraj(i), nullptr);
        EXPECT_EQ(RENDER_GetLightMount(i)->trajectory, RENDER_GetLightTraj(i));
    }
    // An index past the end gives null and not a neighbouring trajectory; fireworks likewise end
    // at 5.
    EXPECT_EQ(RENDER_GetLightTraj(5), nullptr);
    EXPECT_NE(RENDER_GetLightEffectTraj(3), nullptr);
    EXPECT_NE(RENDER_GetFireworkTraj(5), nullptr);
    EXPECT_EQ(RENDER_GetFireworkTraj(6), nullptr);
    EXPECT_NE(CHRSystemState::Get()->fader, nullptr);
    // Lent to the state by address and gone before TearDown destroys the state, so the state must
    // not own it. The two nets are separate: setting net 1 leaves net 0 null.
    CTrajectory puck;
    EXPECT_EQ(RENDER_SetPuckTraj(&puck), &puck);
    EXPECT_EQ(RENDER_GetPuckTraj(), &puck);
    EXPECT_EQ(RENDER_SetNetTraj(&puck, 1), 1);
    EXPECT_EQ(RENDER_GetNetTraj(1), &puck);
    EXPECT_EQ(RENDER_GetNetTraj(0), nullptr);
}

TEST_F(RenderSystem, TheLightMountPlacesMirrorsAndDimsInACutscene) {
    // The first argument picks the row of mount positions and the second turns the mirroring on,
    // which flips the sign of z.
    RENDER_SetLightMounts(4, 1);
    CLightMountController* mount = RENDER_GetLightMount(2);
    // The output matrix and the colour channel are read only after Evaluate has filled them; row 3
    // of the matrix is the position.
    mount->Evaluate();
    const CLightTrajectory* t = RENDER_GetLightTraj(2);
    EXPECT_FLOAT_EQ(t->output.m[3][0], 6500);
    EXPECT_FLOAT_EQ(t->output.m[3][2], 7500); // -7500 mirrored
    EXPECT_FLOAT_EQ(t->channel.Value().x, 0.4f);
    EXPECT_FLOAT_EQ(t->channel.Value().w, 1.0f);
    // A cutscene dims the colour to 0.7 of its value: x becomes 0.8 * 0.7 = 0.56.
    RENDER_SetCutsceneMode(1);
    RENDER_SetLightMountRow(1);
    RENDER_GetLightMount(1)->Evaluate();
    const CLightTrajectory* l1 = RENDER_GetLightTraj(1);
    EXPECT_FLOAT_EQ(l1->output.m[3][2], 1525);
    EXPECT_FLOAT_EQ(l1->channel.Value().x, 0.8f * 0.7f);
    EXPECT_FLOAT_EQ(l1->channel.Value().z, 0.7f);
}

TEST_F(RenderSystem, TheCutsceneSwitchActsOnlyOnAChange) {
    CHRLightEffectsGroup* g = CHRLightEffectsGroup::Get();
    // The raw time is set directly, so cutsceneStart shows exactly which call recorded it.
    clock.m_raw = 100;
    RENDER_SetCutsceneMode(0); // the current value: nothing
    EXPECT_EQ(g->ring[0].on, 0);
    EXPECT_EQ(CHRSystemState::Get()->cutsceneStart, 0);
    RENDER_SetCutsceneMode(1);
    EXPECT_EQ(CHRSystemState::Get()->cutsceneStart, 100);
    EXPECT_EQ(g->ring[3].on, 1);
    EXPECT_FLOAT_EQ(g->ring[3].position.z, 3300);
    EXPECT_EQ(g->cutscene[11], 1);
    // Switching on again at 150 must leave the start at 100, or the running cutscene would begin
    // anew.
    clock.m_raw = 150;
    RENDER_SetCutsceneMode(1);
    EXPECT_EQ(CHRSystemState::Get()->cutsceneStart, 100);
    // Set by hand to show that leaving the cutscene also hides a spot that was turned on
    // meanwhile.
    g->spot[4].shown = 1;
    RENDER_SetCutsceneMode(0);
    EXPECT_EQ(g->ring[3].on, 0);
    EXPECT_EQ(g->spot[4].shown, 0);
    // A real off and on takes a new start time.
    clock.m_raw = 200;
    RENDER_SetCutsceneMode(1);
    EXPECT_EQ(CHRSystemState::Get()->cutsceneStart, 200);
}

TEST_F(RenderSystem, TheReplayModeMovesTheBars) {
    // Mode 5 brings the bars in to 60. They reach 30 after 0.35, so the full way takes 0.7.
    RENDER_WideScreenNotify(5);
    EXPECT_FLOAT_EQ(RENDER_GetWideScreenTarget(), 60.0f);
    CHRSystemState::Get()->fader->Update(0.35f);
    EXPECT_NEAR(CHRSystemState::Get()->fader->current, 30.0f, 1e-3);
    // Mode 3 leaves the target alone, while mode 1 sends the bars back from 30 to 0, hence the
    // falling state.
    RENDER_WideScreenNotify(3);
    EXPECT_FLOAT_EQ(RENDER_GetWideScreenTarget(), 60.0f);
    RENDER_WideScreenNotify(1);
    EXPECT_FLOAT_EQ(RENDER_GetWideScreenTarget(), 0.0f);
    EXPECT_EQ(CHRSystemState::Get()->fader->state, 2);
}

TEST_F(RenderSystem, TheReplayModeReachesTheBarsThroughTheirProvider) {
    // The state made while the replay exists registers the bars.
    CHRSystemState::Destroy();
    // The order matters: the fixture's state was made without this replay, so the replay is set up
    // first and a new state then registers its provider on creation.
    CReplay::Shutdown();
    g_ZRVTimer.ResetSimTimers();
    CReplay::Init(7680, 0, 0.75f);
    ASSERT_NE(CHRSystemState::Create(), nullptr);
    CHRSystemState::Get()->clock = &clock;
    CReplay::Ready();
    ASSERT_EQ(CReplay::Providers().Registered(), 1);
    const DataProvider& bars = CReplay::Providers().Provider(0);
    EXPECT_STREQ(bars.name, "WideScr");
    // With no record or playback function the bars store nothing in the replay; they only follow
    // its mode.
    EXPECT_EQ(bars.record, nullptr);
    EXPECT_EQ(bars.playback, nullptr);
    CReplay::SetMode(5);
    EXPECT_FLOAT_EQ(RENDER_GetWideScreenTarget(), 60.0f);
    CReplay::SetMode(1);
    EXPECT_FLOAT_EQ(RENDER_GetWideScreenTarget(), 0.0f);
    // The replay and the timers are global, so both are put back for the tests that follow.
    CReplay::Shutdown();
    g_ZRVTimer.ResetSimTimers();
}

// With the heaps full every block of the state is missing but the state
// itself: its users and its teardown step over the holes, and the state is
// whole again once memory is back.
class RenderSystemWithoutMemory : public testsupport::FreshHeap {
protected:
    void SetUp() override {
        FreshHeap::SetUp();
        MEM_init();
        MEM_setuppools(0);
    }
    void TearDown() override {
        CHRSystemState::Destroy();
        Release();
        FreshHeap::TearDown();
    }
    // Heap 0 (trajectories) and the rendering pool (the bars' fader) filled.
    void Fill() {
        // Takes blocks of each size until none is left, then halves the size from 64 MB down to 4
        // bytes, so that even small gaps are used up.
        for (std::uint32_t heap : {0u, std::uint32_t(MP_RENDERING)})
            for (std::size_t size = 64u << 20; size >= 4; size /= 2)
                while (void* p = MEM_alloc("filler", size, heap))
                    held.push_back(p);
    }
    // Clearing the list makes a second call harmless: the test releases the blocks itself, and
    // TearDown calls this again.
    void Release() {
        for (void* p : held)
            MEM_delete(p);
        held.clear();
    }
    std::vector<void*> held;
};

TEST_F(RenderSystemWithoutMemory, TheUsersAndTheTeardownSkipTheMissingBlocks) {
    Fill();
    // Without this probe the test could pass on a heap that still had room, and prove nothing.
    ASSERT_EQ(MEM_alloc("CTrajectory", 64, 0x400), nullptr) << "the heap is not full";
    ASSERT_NE(CHRSystemState::Create(), nullptr);
    for (int i = 0; i < RENDER_LIGHTS; ++i) {
        EXPECT_EQ(RENDER_GetLightTraj(i), nullptr) << i;
        // The mount may or may not exist. If it does, it has no trajectory, and Evaluate has to
        // cope with that.
        if (CLightMountController* mount = RENDER_GetLightMount(i)) {
            EXPECT_EQ(mount->trajectory, nullptr) << i;
            mount->Evaluate();
        }
    }
    EXPECT_EQ(RENDER_GetLightEffectTraj(0), nullptr);
    EXPECT_EQ(RENDER_GetFireworkTraj(0), nullptr);
    EXPECT_EQ(CHRSystemState::Get()->fader, nullptr);
    // Their users change nothing and do not fail.
    RENDER_SetLightMounts(4, 1);
    RENDER_SetLightMountRow(1);
    RENDER_SetWideScreen(60, 100);
    RENDER_WideScreenNotify(5);
    // With no fader to hold a target, the getter answers 0 despite the two calls that asked for
    // bars.
    EXPECT_FLOAT_EQ(RENDER_GetWideScreenTarget(), 0.0f);
    CHRSystemState::Destroy();
    EXPECT_EQ(CHRSystemState::Get(), nullptr);

    // The memory must be free before the second Create, which makes the whole state anew and does
    // not fill holes in the old one.
    Release();
    ASSERT_NE(CHRSystemState::Create(), nullptr);
    EXPECT_NE(RENDER_GetLightTraj(0), nullptr);
    EXPECT_NE(CHRSystemState::Get()->fader, nullptr);
    RENDER_SetWideScreen(60, 100);
    EXPECT_FLOAT_EQ(RENDER_GetWideScreenTarget(), 60.0f);
}

} // namespace
