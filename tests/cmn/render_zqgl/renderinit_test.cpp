/*
 * Runs the renderer's start-up steps on a fresh heap and checks the scene they build, the events
 * that reach it and the memory given back at the end. The fixture brings up memory, events,
 * tuning, game data and rink size; Run() then takes the four render steps in order. Each test
 * calls RENDER_Shutdown itself, before TearDown removes the tuning and events beneath the scene.
 */
#include "cmn/ai/rink.h"
#include "cmn/ai/team/bench.h"
#include "cmn/gameinterface/gamedata.h"
#include "cmn/gameinterface/gameprefs.h"
#include "cmn/render_zqgl/actors/actorevents.h"
#include "cmn/render_zqgl/actors/renderactor.h"
#include "cmn/render_zqgl/arenaeffects.h"
#include "cmn/render_zqgl/hockeyscene.h"
#include "cmn/render_zqgl/hrinterface.h"
#include "cmn/render_zqgl/hrscene.h"
#include "cmn/render_zqgl/indicators.h"
#include "cmn/render_zqgl/renderinit.h"
#include "cmn/render_zqgl/rensys.h"
#include "cmn/render_zqgl/screencam.h"
#include "cmn/render_zqgl/tuning.h"
#include "lib/cmn/render_zqgl/render.h"
#include "lib/cmn/render_zqgl/render_allocator.h"
#include "lib/platform/memory/heap.h"
#include "lib/platform/memory/mem.h"
#include "lib/platform/threads/msgchannel.h"
#include "lib/platform/threads/timesource.h"
#include "support/fresh_heap.h"

#include <gtest/gtest.h>

namespace {

// The rink size is set after the game data is reset because it is worked out from that data.
// TearDown undoes the set-up in reverse and does not shut the renderer down.
class RenderStartUp : public testsupport::FreshHeap {
protected:
    void SetUp() override {
        FreshHeap::SetUp();
        MEM_init();
        MEM_setuppools(0);
        EVInit();
        EVEnable();
        ASSERT_TRUE(TUNING_Create());
        GAMEDATA_Reset(&g_GameData);
        AIARENA_SetRinkSize();
    }
    void TearDown() override {
        TUNING_Destroy();
        EVShutdown();
        FreshHeap::TearDown();
    }
    // The steps in the sequence's order, then the engine's shutdown.
    void Run(const GamePrefs& prefs) {
        // A failed ASSERT leaves only this helper, not the calling test, so the tests check the
        // scene again before they use it.
        ASSERT_TRUE(RENDER_PreInitState());
        ASSERT_TRUE(RENDER_PreInit());
        RENDER_InitViews(prefs);
        RENDER_InitScene(prefs, &clock);
    }
    // The system state keeps the address of this clock, so it has to outlive the scene.
    CTimeSource clock;
};

TEST_F(RenderStartUp, TheStepsBuildTheSceneAndTheShutdownGivesEverythingBack) {
    // Taken before any render step, as the baseline for the comparison after the shutdown.
    const std::int32_t blocks = CRender::GetAllocator()->GetBlockCount();
    const std::int32_t heapFree = HEAP_totalfree(0);
    GamePrefs prefs{};
    Run(prefs);
    ASSERT_NE(RENDER_GetScene(), nullptr);
    EXPECT_EQ(RENDER_GetScene()->root, RENDER_GetRootScene());
    ASSERT_NE(RENDER_GetRootScene(), nullptr);
    EXPECT_NE(RENDER_GetRootScene()->FindGroup("On Play Group"), nullptr);
    ASSERT_NE(CHRInterface::Get(), nullptr);
    EXPECT_EQ(CHRSystemState::Get()->clock, &clock);
    EXPECT_EQ(SCREENCAM_State().mode, 1); // the 2D layer's safe area
    EXPECT_FLOAT_EQ(RENDER_RinkGeometry().boardHalfWidth, 2064);
    EXPECT_FLOAT_EQ(RENDER_RinkGeometry().aiExtent, 2200);
    // Each actor points back to the list that holds it.
    EXPECT_EQ(RENDER_GetActorList()->Get(5)->list, RENDER_GetActorList());
    EXPECT_EQ(RENDER_Mode(0), 1);
    EXPECT_EQ(CHRInterface::Get()->GetRenderModeFlag(), 1);
    EXPECT_EQ(RENDER_GetReflectionDetail(), 1);
    // The scene answers the simulation's door swings from here on.
    RENDER_SetDoor(4, 1, 0);
    clock.AddTime(330);
    // The clock is moved by hand, and the door is updated to its raw time; after that the
    // interface's slot 4 reads open.
    EXPECT_TRUE(DOOR_Update(*RENDER_GetDoor(4), clock.GetRaw()));
    EXPECT_EQ(CHRInterface::Get()->GetDoorSlot(4)->open, 1);
    // Scripted scenes reach the scene on channel 5: (type, value).
    EVSendCurrent(5, 5, 12);
    // Type 5 sets selectedA, 6 sets selectedB, 7 shows or hides the puck and 4 switches the
    // cutscene. The unknown type 9 has to pass without disturbing what the others set.
    EVSendCurrent(5, 6, 3);
    EVSendCurrent(5, 7, 0);
    EVSendCurrent(5, 4, 1);
    EVSendCurrent(5, 9, 1); // no such type
    EXPECT_EQ(CHRInterface::Get()->selectedA, 12);
    EXPECT_EQ(CHRInterface::Get()->selectedB, 3);
    EXPECT_FALSE(RENDER_IsPuckShown());
    EXPECT_EQ(CHRSystemState::Get()->cutscene, 1);
    EVSendCurrent(5, 7, 1);
    EXPECT_TRUE(RENDER_IsPuckShown());
    // Channel 1 reaches the render actors through the scene's receiver.
    EVSend(9, nullptr, 1, 26, 0);
    // The focus actor is the event's first argument, 9.
    EXPECT_EQ(RENDER_LensSettings().focusActor, 9);

    RENDER_Shutdown();
    EXPECT_EQ(CHRInterface::Get(), nullptr);
    EXPECT_EQ(CHRSystemState::Get(), nullptr);
    EXPECT_EQ(RENDER_GetScene(), nullptr);
    EXPECT_EQ(RENDER_GetActorList(), nullptr);
    EXPECT_EQ(SCREENCAM_State().camera, nullptr);
    // Both the allocator's block count and the free heap must match exactly, so a single leaked
    // block fails the test.
    EXPECT_EQ(CRender::GetAllocator()->GetBlockCount(), blocks);
    EXPECT_EQ(HEAP_totalfree(0), heapFree);
    RENDER_SetDoor(4, 0, 0); // no scene: the default, nothing swings
    RENDER_ResetLensSettings();
}

TEST_F(RenderStartUp, AnActorsIndicatorGoesToItsDrawFlagsAndItsLight) {
    GamePrefs prefs{};
    Run(prefs);
    // Starts from a reset indicator table, so the entries checked below come from this test's
    // calls.
    CHRIndicators::Reset();
    RenderIndicatorRecord record;
    record.light = 3;
    record.flag = 1;
    record.bar1 = 0.5f;
    RENDER_SetActorIndicator(5, record);
    const CRenderActor* a = RENDER_GetActorList()->Get(5);
    // Bits 4 to 7 of the draw flags hold the light number, so light 3 reads back as 3 after the
    // shift. The record's flag goes to bit 0 of the actor's flags.
    EXPECT_EQ((a->drawFlags >> 4) & 0xFu, 3u);
    EXPECT_EQ(a->flags & 1, 1);
    EXPECT_EQ(CHRIndicators::Get().entries[3].enabled, 1);
    EXPECT_EQ(CHRIndicators::Get().entries[3].actor, 5);
    EXPECT_FLOAT_EQ(CHRIndicators::Get().entries[3].bar1, 0.5f);
    record.light = -1; // none: 12, and no light
    record.flag = 0;
    RENDER_SetActorIndicator(6, record);
    // The value 12 is a deliberate mapping: -1 merely cut to four bits would read 15. Entry 12
    // must stay disabled.
    EXPECT_EQ((RENDER_GetActorList()->Get(6)->drawFlags >> 4) & 0xFu, 12u);
    EXPECT_EQ(CHRIndicators::Get().entries[12].enabled, 0);
    // Nothing is checked afterwards; the call only has to return.
    RENDER_SetActorIndicator(65, record); // no such actor
    RENDER_HidePuck();
    EXPECT_FALSE(RENDER_IsPuckShown());
    RENDER_Shutdown();
    EXPECT_TRUE(RENDER_IsPuckShown()); // no interface, no hidden puck
}

TEST_F(RenderStartUp, AWideRinkWidensTheRenderValuesAndTheAIExtent) {
    GamePrefs prefs{};
    prefs.words[8] = 1;
    g_GameData.optionWord |= 1u << 17; // the rink kind of a wide rink
    // SetUp worked out the size from the reset data, so it must be worked out again after the
    // option bit changes and before Run() builds the scene.
    AIARENA_SetRinkSize();
    ASSERT_TRUE(AIARENA_IsWideRink());
    Run(prefs);
    // Both values grow by 360 over the normal rink: 2064 to 2424 and 2200 to 2560.
    EXPECT_FLOAT_EQ(RENDER_RinkGeometry().boardHalfWidth, 2424);
    EXPECT_FLOAT_EQ(RENDER_RinkGeometry().aiExtent, 2560);
    // The two extents are not mirror images, so each has its own number.
    EXPECT_FLOAT_EQ(RENDER_RinkGeometry().extents[3], -2660);
    EXPECT_FLOAT_EQ(RENDER_RinkGeometry().extents[4], 2629);
    RENDER_Shutdown();
}

} // namespace
