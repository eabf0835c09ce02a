/*
 * Exercises the render interface together with the screen camera, the player slots and the
 * indicator lights that are used alongside it. All of these keep global state: the fixture creates
 * the one interface on a fresh heap, and each test reaches it through CHRInterface::Get. Setters
 * are checked by reading the shared records back, and calls that should fail are checked for
 * leaving their outputs alone.
 */
#include "cmn/render_zqgl/actors/playerslots.h"
#include "cmn/render_zqgl/hrinterface.h"
#include "cmn/render_zqgl/indicators.h"
#include "cmn/render_zqgl/screencam.h"
#include "lib/cmn/render_zqgl/viewport.h"
#include "lib/platform/memory/mem.h"
#include "support/fresh_heap.h"

#include <gtest/gtest.h>

namespace {

class RenderInterface : public testsupport::FreshHeap {
protected:
    // The memory pools have to be set up before the interface is created, and TearDown goes the
    // opposite way, ending the screen camera first.
    void SetUp() override {
        FreshHeap::SetUp();
        MEM_init();
        MEM_setuppools(0);
        CHRInterface::Create();
        ASSERT_NE(CHRInterface::Get(), nullptr);
    }
    void TearDown() override {
        SCREENCAM_End();
        CHRInterface::Destroy();
        FreshHeap::TearDown();
    }
};

// The safe area is 574 x 450 and starts at (25, 15). On 800 x 600 the x scale is 800 / 574, about
// 1.394, so virtual x 25 lands on pixel 0 and x 599 on pixel 800.
TEST_F(RenderInterface, TheScreenCameraScalesTheSafeAreaOntoTheViewPort) {
    CRenderViewPort viewPort(0, 0, 800, 600, 25, 24000);
    SCREENCAM_Begin(1);
    SCREENCAM_Apply(&viewPort);
    const ScreenCamState& s = SCREENCAM_State();
    ASSERT_NE(s.camera, nullptr);
    EXPECT_EQ(viewPort.GetCamera(), s.camera);
    EXPECT_EQ(viewPort.GetScreenCamera(), s.camera) << "what screen-space drawing reads";
    EXPECT_FLOAT_EQ(s.scaleX, 800.0f / 574.0f);
    EXPECT_FLOAT_EQ(s.scaleY, 600.0f / 450.0f);
    EXPECT_FLOAT_EQ(s.invScaleX, 574.0f / 800.0f);
    EXPECT_EQ(s.iwidth, 574);
    // The camera's view maps the virtual screen to pixels: its view matrix.
    const CFMatrix4& m = s.camera->GetViewMatrix();
    EXPECT_FLOAT_EQ(m.m[0][0], 800.0f / 574.0f);
    EXPECT_FLOAT_EQ(m.m[3][0], -(25.0f * 800.0f / 574.0f));
    EXPECT_FLOAT_EQ(m.m[3][1], -(15.0f * 600.0f / 450.0f));
    // Ending detaches the camera from the view port, which is a local here. TearDown ends it once
    // more after the view port is gone, so a repeated end must touch nothing.
    SCREENCAM_End();
    EXPECT_EQ(viewPort.GetCamera(), nullptr);
    EXPECT_EQ(viewPort.GetScreenCamera(), nullptr);
    for (int i = 0; i < 2; ++i) { // twice is harmless
        SCREENCAM_End();
        EXPECT_EQ(SCREENCAM_State().mode, 2);
        EXPECT_EQ(SCREENCAM_State().camera, nullptr);
        EXPECT_FLOAT_EQ(SCREENCAM_State().width, -1.0f);
        EXPECT_EQ(SCREENCAM_State().iheight, 1);
    }
}

TEST_F(RenderInterface, APlayerSlotWithoutAnActorLeavesTheOutputsAlone) {
    RENDER_InitPlayerSlots();
    CHRInterface* hr = CHRInterface::Get();
    // The outputs start with values no slot holds, so any write by the failing call would show.
    std::int32_t actor = 77, bone = 78;
    const CFMatrix4* matrix = &g_IdentityMatrix;
    EXPECT_FALSE(hr->GetPlayerSlot(3, &actor, &bone, &matrix));
    EXPECT_EQ(actor, 77);
    EXPECT_EQ(bone, 78);
    EXPECT_EQ(matrix, &g_IdentityMatrix);
    EXPECT_FALSE(hr->IsPlayerSlotUsed(3));
    RENDER_GetPlayerSlot(3)->actor = 12;
    RENDER_GetPlayerSlot(3)->bone = 4;
    EXPECT_TRUE(hr->GetPlayerSlot(3, &actor, &bone, &matrix));
    EXPECT_EQ(actor, 12);
    EXPECT_EQ(bone, 4);
    // On success all three outputs are written, the matrix too: a slot without one overwrites the
    // caller's pointer with null.
    EXPECT_EQ(matrix, nullptr);
    EXPECT_TRUE(hr->IsPlayerSlotUsed(3));
    EXPECT_FALSE(hr->GetPlayerSlot(38, &actor, &bone, &matrix));
    RENDER_ReleasePlayerSlots();
}

TEST_F(RenderInterface, LampNoticesGoToTheHookAndIndicatorsAreSetUp) {
    CHRInterface* hr = CHRInterface::Get();
    EXPECT_EQ(hr->NotifyLamp(3, 1, 9), 0); // no hook
    // Static, so the lambda can write to it without a capture.
    static LampNotice s_last;
    hr->noticeHook = [](const LampNotice& n) {
        s_last = n;
        return 5;
    };
    EXPECT_EQ(hr->NotifyLamp(3, 1, 9), 5);
    EXPECT_EQ(s_last.id, 3);
    EXPECT_EQ(s_last.value, 9);
    // Without a third argument the value is 0, which replaces the 9 left by the notice before.
    EXPECT_EQ(hr->NotifyLamp(4, 0), 5);
    EXPECT_EQ(s_last.value, 0);

    CHRIndicators::Reset();
    hr->SetIndicatorLight(12, nullptr, 7, 1, 2, 0.5f, 0.25f);
    hr->SetIndicatorLightOn(12, 1);
    hr->SetIndicatorLightOn(13, 1); // outside: nothing
    const CHRIndicator& ind = CHRIndicators::Get().entries[12];
    EXPECT_EQ(ind.enabled, 1);
    EXPECT_EQ(ind.actor, 7);
    EXPECT_FLOAT_EQ(ind.bar2, 0.25f);
    EXPECT_EQ(hr->GetDoorSlot(5)->matrix.m[3][3], 1.0f);
    EXPECT_EQ(hr->GetDoorSlot(6), nullptr);
    EXPECT_FLOAT_EQ(hr->glassBreak.state, -1.0f);
}

} // namespace
