// Checks of the device state that every graphics backend keeps alike, run on
// each backend's device by its own test.
#pragma once

#include "sys/gfx_device.h"

#include <gtest/gtest.h>

// Needs a fresh device made with CREATE_MIXED_VERTEXPROCESSING, and leaves its changed states
// behind. A failed ASSERT returns from this function only, so the calling test carries on.
inline void ExpectDeviceKeepsState(sys::GfxDevice* device, std::uint32_t focusWindow) {
    using namespace sys;
    using namespace sys::gfx;
    GfxCreationParameters creation{};
    ASSERT_EQ(device->GetCreationParameters(&creation), OK);
    EXPECT_EQ(creation.hFocusWindow, focusWindow);
    EXPECT_EQ(creation.BehaviorFlags, CREATE_MIXED_VERTEXPROCESSING);

    std::uint32_t value = 0;
    // RS_COUNT - 1 is the last valid index, and RS_COUNT itself must be refused for both writing
    // and reading.
    EXPECT_EQ(device->SetRenderState(RS_COUNT - 1, 0x1234), OK);
    EXPECT_EQ(device->GetRenderState(RS_COUNT - 1, &value), OK);
    EXPECT_EQ(value, 0x1234u);
    EXPECT_EQ(device->SetRenderState(RS_COUNT, 1), ERR_INVALIDCALL);
    EXPECT_EQ(device->GetRenderState(RS_COUNT, &value), ERR_INVALIDCALL);

    EXPECT_EQ(device->SetTextureStageState(MAX_TEXTURE_STAGES - 1, TSS_COUNT - 1, 7), OK);
    EXPECT_EQ(device->GetTextureStageState(MAX_TEXTURE_STAGES - 1, TSS_COUNT - 1, &value), OK);
    EXPECT_EQ(value, 7u);
    // Stage 0 was never written, so it must still hold 0 after the last stage took 7.
    EXPECT_EQ(device->GetTextureStageState(0, TSS_COUNT - 1, &value), OK);
    EXPECT_EQ(value, 0u); // stages are kept apart
    EXPECT_EQ(device->SetTextureStageState(MAX_TEXTURE_STAGES, 0, 1), ERR_INVALIDCALL);
    EXPECT_EQ(device->SetTextureStageState(0, TSS_COUNT, 1), ERR_INVALIDCALL);
    EXPECT_EQ(device->GetTextureStageState(0, TSS_COUNT, &value), ERR_INVALIDCALL);

    EXPECT_EQ(device->SetTransform(2, nullptr), ERR_INVALIDCALL);
    EXPECT_EQ(device->SetLight(0, nullptr), ERR_INVALIDCALL);
    // Succeeds although no light was ever set, as the SetLight call above was refused.
    EXPECT_EQ(device->LightEnable(3, true), OK);

    GfxGammaRamp ramp{};
    device->GetGammaRamp(&ramp);
    EXPECT_EQ(ramp.red[0], 0u);
    // The default ramp is linear: entry i is i * 257, which takes 128 to 0x8080 and 255 to exactly
    // 0xFFFF.
    EXPECT_EQ(ramp.green[128], 128u * 257u);
    EXPECT_EQ(ramp.blue[255], 0xFFFFu);
}
