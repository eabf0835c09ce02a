/*
 * Posts cues to the queue and hands them to the renderer's reader, then checks the state they
 * leave behind. Each test posts one or more cues and calls Tick, which passes the current batch to
 * RENDER_TakeCues and empties the queue. The results are read from the shared match view, the
 * interface, the indicators, the crowd's flash rate and the arena effects. That state is global,
 * so the fixture resets it around each test, and the interface has to exist before any cue that
 * acts on it is taken.
 */
#include "cmn/ai/events/cues.h"
#include "cmn/ai/snapshot/milestone.h"
#include "cmn/render_zqgl/arenacomponent.h"
#include "cmn/render_zqgl/arenaeffects.h"
#include "cmn/render_zqgl/crowdbulbs.h"
#include "cmn/render_zqgl/hrinterface.h"
#include "cmn/render_zqgl/indicators.h"
#include "cmn/render_zqgl/matchview.h"
#include "lib/platform/memory/mem.h"
#include "support/fresh_heap.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>

namespace {

class SceneCues : public testsupport::FreshHeap {
protected:
    // The heap and the memory pools are set up before the interface is created, and leftovers in
    // the view, the indicators, the flash rate and the queue are cleared first, so a test sees
    // only what its own cues did.
    void SetUp() override {
        FreshHeap::SetUp();
        MEM_init();
        MEM_setuppools(0);
        RENDER_ResetMatchView();
        CHRIndicators::Reset();
        CHRCrowdBulbs::SetFlashRate(0);
        CUE_Clear();
        CHRInterface::Create();
        ASSERT_NE(CHRInterface::Get(), nullptr);
    }
    void TearDown() override {
        CUE_Clear();
        CHRInterface::Destroy();
        RENDER_ResetMatchView();
        FreshHeap::TearDown();
    }
    // One tick's cues through the reader, as the drain hands them over.
    static void Tick() {
        // The reader gets the batch before the queue is cleared. Without the clear, the next tick
        // would deliver the same cues again.
        RENDER_TakeCues(CUE_Current());
        CUE_Clear();
    }
};

TEST_F(SceneCues, ATicksCuesLeaveTheInterfaceInTheMatchingState) {
    // This and the references taken further down refer to live state, not copies, so the later
    // checks through them see what the following ticks changed.
    const CHRInterface& hr = *CHRInterface::Get();
    CUE_Post(CuePuckVisible{0});
    CUE_Post(CueShake{9});
    CUE_Post(CueIndicator{2, 3, 1, 127, 1});
    CUE_Post(CueIndicator{20, 3, 1, 127, 1}); // no such light
    CUE_Post(CueIndicator{4, 99, 1, 127, 1}); // no such actor
    CUE_Post(CueFocus{1, -1});
    CUE_Post(CuePeriodProgress{300, 1200, 1});
    CUE_Post(CueFightRender{24, 1});
    CUE_Post(CueFightRender{99, 1}); // no such actor: ignored
    CUE_Post(CueHelmetOff{7});
    Tick();
    EXPECT_FALSE(hr.IsPuckShown());
    // The flash rate is the shake over 100: 9 gives 0.09, and the later 4 gives 0.04.
    EXPECT_FLOAT_EQ(CHRCrowdBulbs::GetFlashRate(), 0.09f);
    const CHRIndicator& light = CHRIndicators::Get().entries[2];
    EXPECT_EQ(light.enabled, 1);
    EXPECT_EQ(light.actor, 3);
    EXPECT_EQ(CHRIndicators::Get().entries[4].enabled, 0);
    const RenderMatchView& v = RENDER_MatchView();
    EXPECT_EQ(v.focusmode, 1);
    EXPECT_EQ(v.focusside, -1);
    // Progress is the elapsed time over the period's length, 300 / 1200 = 0.25.
    EXPECT_FLOAT_EQ(v.periodprogress, 0.25f);
    EXPECT_EQ(v.fightappearance[24], 1);
    EXPECT_EQ(v.helmetoff[7], 1);

    // Two ticks before the next frame: both reach the scene, in order.
    CUE_Post(CueShake{4});
    Tick();
    CUE_Post(CuePuckVisible{1});
    Tick();
    EXPECT_FLOAT_EQ(CHRCrowdBulbs::GetFlashRate(), 0.04f);
    EXPECT_TRUE(hr.IsPuckShown());

    CUE_Post(CueScene{SceneCall::ClearIndicators});
    CUE_Post(CueScene{SceneCall::PresentationReset});
    // With a length of 0 there is nothing to divide by; the progress must become 0 and not keep
    // the earlier 0.25.
    CUE_Post(CuePeriodProgress{10, 0, 0}); // no length: no progress
    Tick();
    EXPECT_EQ(light.enabled, 0);
    EXPECT_EQ(v.indicators, 0);
    EXPECT_EQ(v.focusmode, 0);
    EXPECT_FLOAT_EQ(v.periodprogress, 0.0f);
}

// A handle outside the actors (0..45) indexes nothing: the cues that name an
// actor are dropped whole, at both ends of the range; the last actor is reached.
TEST_F(SceneCues, CuesNamingNoActorAreIgnored) {
    const RenderMatchView& v = RENDER_MatchView();
    for (std::int32_t handle : {-1, 46, 99, INT32_MIN, INT32_MAX}) {
        // A copy of the whole view from before the tick lets the arrays be compared byte for byte,
        // so a write to a wrong element shows up as well as one to the named actor.
        const RenderMatchView before = v;
        CUE_Post(CueFightRender{handle, 1});
        CUE_Post(CueHelmetOff{handle});
        CUE_Post(CueIndicator{1, handle, 1, 127, 1});
        Tick();
        EXPECT_EQ(std::memcmp(v.fightappearance, before.fightappearance, sizeof v.fightappearance),
                  0)
            << handle;
        EXPECT_EQ(std::memcmp(v.helmetoff, before.helmetoff, sizeof v.helmetoff), 0) << handle;
        EXPECT_EQ(CHRIndicators::Get().entries[1].enabled, 0) << handle;
    }
    // 45 is the last valid handle, so an upper check that is off by one would fail here.
    CUE_Post(CueFightRender{45, 1});
    CUE_Post(CueHelmetOff{45});
    CUE_Post(CueIndicator{1, 45, 1, 127, 1});
    Tick();
    EXPECT_EQ(v.fightappearance[45], 1);
    EXPECT_EQ(v.helmetoff[45], 1);
    EXPECT_EQ(CHRIndicators::Get().entries[1].enabled, 1);
    EXPECT_EQ(CHRIndicators::Get().entries[1].actor, 45);
}

// Cues that need no interface still take effect. The shake is stored in the view as 9, but the
// flash rate stays at the 0 set by the fixture, so passing the shake on depends on the interface.
// TearDown then calls Destroy a second time.
TEST_F(SceneCues, WithoutTheInterfaceTheReaderKeepsTheRest) {
    CHRInterface::Destroy();
    CUE_Post(CuePuckVisible{0});
    CUE_Post(CueShake{9});
    CUE_Post(CueFocus{2, 0});
    Tick();
    EXPECT_EQ(RENDER_MatchView().focusmode, 2);
    EXPECT_EQ(RENDER_MatchView().shake, 9);
    EXPECT_FLOAT_EQ(CHRCrowdBulbs::GetFlashRate(), 0.0f);
}

} // namespace

namespace {

// The simulation's cues drive the arena effects; none of them reads back.
TEST_F(SceneCues, TheArenaEffectsFollowTheirCues) {
    RENDER_InitArenaEffects(0, 0, 0);
    ArenaComponents::Create(ArenaComponents::kNet);
    CHRInterface& hr = *CHRInterface::Get();
    // A marker value: it must survive the screens' reset below and turn to -1 only on the scene's
    // reset.
    hr.glassBreak.state = 4;
    CUE_Post(CueBoardsImpact{2000, 0, 300, 400});
    CUE_Post(CuePeriodProgress{300, 1200, 0});
    CUE_Post(CueNetImpact{1, 10, 20, 4100, 0, 0, 90, 90});
    CUE_Post(CueNetImpact{7, 0, 0, 0, 0, 0, 0, 1}); // no such net
    CUE_Post(CueSnapshot{MSC_RESET_SCREENS, 0});    // not the scene's reset
    Tick();
    EXPECT_EQ(hr.ripples[0].active, 1);
    EXPECT_FLOAT_EQ(hr.ripples[0].amplitude, 140);
    // The same period progress cue also sets the ice wear, again as 300 / 1200.
    EXPECT_FLOAT_EQ(RENDER_ArenaEffects().iceWear, 0.25f);
    ASSERT_NE(RENDER_GetNetImpact(1), nullptr);
    EXPECT_EQ(RENDER_GetNetImpact(1)->active, 1);
    EXPECT_FLOAT_EQ(RENDER_GetNetImpact(1)->hit.z, 4100);
    // Net 0 must stay idle, which shows that the impact went to the net named in the cue and that
    // the one for net 7 was not redirected to it.
    EXPECT_EQ(RENDER_GetNetImpact(0)->active, 0);
    EXPECT_FLOAT_EQ(hr.glassBreak.state, 4);

    CUE_Post(CueNetsReset{});
    CUE_Post(CueSnapshot{MSC_RESET_SCENE, 0});
    Tick();
    EXPECT_EQ(RENDER_GetNetImpact(1)->active, 0);
    EXPECT_FLOAT_EQ(hr.glassBreak.state, -1);
    ArenaComponents::Destroy();
    RENDER_ShutdownArenaEffects();
}

} // namespace
