/*
 * Checks how the device picks display, back buffer and depth formats, the presentation interval
 * and the refresh rate. The script says which combinations the adapter accepts, a Choose call
 * searches them in the device's own order, and the result is read from the device fields and the
 * shared present parameters. Tables cover the search orders, while single tests cover choices that
 * depend on caps or the desktop. The choices write their results back into the device, so a test
 * that chooses twice may have to set its request again.
 */
#include "null_device_fixture.h"

#include <set>
#include <utility>
#include <vector>

using namespace sys::gfx;
using ZQGL::Device;

namespace {

using Pairs = std::vector<std::pair<uint32_t, uint32_t>>;

// One row: the bit depth asked for, the display and back buffer pairs the adapter accepts, and the
// expected outcome. The last three values are compared only when ok is true.
struct FullScreenCase {
    const char* name;
    uint32_t requestedBits;
    Pairs accepted;
    bool ok;
    uint32_t display, back, colourBits;
};

class FullScreenFormats : public ZqglTest, public ::testing::WithParamInterface<FullScreenCase> {};

TEST_P(FullScreenFormats, PicksTheFirstAcceptedPair) {
    const FullScreenCase& c = GetParam();
    Device* device = Start();
    // The pairs are scripted after Start because they are consulted during the choice itself, not
    // when the device is created.
    gfx->script.fullScreenPairs = c.accepted;
    device->SetColourBits(c.requestedBits);
    ASSERT_EQ(device->ChooseFullScreenFormats(false), c.ok);
    if (!c.ok)
        return;
    EXPECT_EQ(device->displayFormat, c.display);
    EXPECT_EQ(device->backBufferFormat, c.back);
    EXPECT_EQ(ZQGL::PresentParameters().BackBufferFormat, c.back);
    EXPECT_EQ(ZQGL::PresentParameters().Windowed, 0u);
    // The request itself is rewritten when the search falls back: asking for 32 bits and getting a
    // 16-bit pair leaves 16 here.
    EXPECT_EQ(device->requestedColourBits, c.colourBits);
}

// Order inside the accepted list has no effect. In SixteenDisplayMajor the pair with the R5G6B5
// back buffer is listed second but still wins, because the device tries that back buffer first.
// The name field becomes part of the test name, so it must be unique and made of letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, FullScreenFormats,
    ::testing::Values(
        // Display-major: X8R8G8B8 with an A8R8G8B8 back buffer before anything else.
        FullScreenCase{"ThirtyTwo",
                       32,
                       {{FMT_X8R8G8B8, FMT_A8R8G8B8}, {FMT_X8R8G8B8, FMT_X8R8G8B8}},
                       true,
                       FMT_X8R8G8B8,
                       FMT_A8R8G8B8,
                       32},
        FullScreenCase{"ThirtyTwoFallsBackToSixteen",
                       32,
                       {{FMT_A1R5G5B5, FMT_R5G6B5}},
                       true,
                       FMT_A1R5G5B5,
                       FMT_R5G6B5,
                       16},
        // The fall-back only tries R5G6B5 and A1R5G5B5.
        FullScreenCase{"FallBackSkipsX1R5G5B5", 32, {{FMT_X1R5G5B5, FMT_X1R5G5B5}}, false, 0, 0, 0},
        FullScreenCase{"SixteenDisplayMajor",
                       16,
                       {{FMT_A1R5G5B5, FMT_X1R5G5B5}, {FMT_A1R5G5B5, FMT_R5G6B5}},
                       true,
                       FMT_A1R5G5B5,
                       FMT_R5G6B5,
                       16},
        FullScreenCase{"SixteenUsesAllFive",
                       16,
                       {{FMT_X4R4G4B4, FMT_X4R4G4B4}},
                       true,
                       FMT_X4R4G4B4,
                       FMT_X4R4G4B4,
                       16},
        FullScreenCase{"NothingFits", 16, {}, false, 0, 0, 0}),
    [](const auto& info) { return info.param.name; });

TEST_F(ZqglTest, FullScreenFallBackNeverTriesX1R5G5B5) {
    Device* device = Start();
    // With no pair accepted the search runs to its very end, so the log holds every combination it
    // is willing to try.
    gfx->script.fullScreenPairs = {};
    device->SetColourBits(32);
    EXPECT_FALSE(device->ChooseFullScreenFormats(false));
    EXPECT_EQ(CountPrefix("CheckDeviceType"), 4 + 4); // 2 x 2 pairs twice
    EXPECT_EQ(FindPrefix("CheckDeviceType 24"), -1);
}

TEST_F(ZqglTest, PresentationIntervalFollowsTheCaps) {
    Device* device = Start();
    device->SetColourBits(16);
    // The record is edited in place and the present parameters are held by reference, so each
    // choice below sees the new caps and its result can be read at once.
    ZQGL::DeviceCaps* caps = ZQGL::D3DCAPS_Current();
    ASSERT_NE(caps, nullptr);
    sys::GfxPresentParameters& pp = ZQGL::PresentParameters();

    caps->caps.PresentationIntervals = PRESENT_INTERVAL_ONE | PRESENT_INTERVAL_IMMEDIATE;
    device->SetWaitForVSync(false);
    ASSERT_TRUE(device->ChooseFullScreenFormats(false));
    EXPECT_EQ(pp.FullScreen_PresentationInterval, PRESENT_INTERVAL_IMMEDIATE);

    device->SetWaitForVSync(true);
    ASSERT_TRUE(device->ChooseFullScreenFormats(false));
    EXPECT_EQ(pp.FullScreen_PresentationInterval, PRESENT_INTERVAL_ONE);

    // Waiting for the vertical sync is still switched on. Without interval one the choice fails;
    // it does not quietly fall back to presenting at once.
    caps->caps.PresentationIntervals = PRESENT_INTERVAL_IMMEDIATE;
    EXPECT_FALSE(device->ChooseFullScreenFormats(false));
    // Probing the caps never asks for more than interval one.
    EXPECT_TRUE(device->ChooseFullScreenFormats(true));
    EXPECT_EQ(pp.FullScreen_PresentationInterval, PRESENT_INTERVAL_ONE);
    EXPECT_EQ(pp.FullScreen_RefreshRateInHz, 0u);
}

TEST_F(ZqglTest, RefreshChoiceReadsTheModeEntry) {
    Device* device = Start();
    device->SetColourBits(16);
    device->SetDisplaySize(800, 600);
    ZQGL::DeviceCaps* caps = ZQGL::D3DCAPS_Current();
    ASSERT_NE(caps, nullptr);
    sys::GfxPresentParameters& pp = ZQGL::PresentParameters();

    device->refreshChoice = 1;
    ASSERT_TRUE(device->ChooseFullScreenFormats(false));
    EXPECT_EQ(pp.FullScreen_RefreshRateInHz, 0u); // the query leaves the words 0

    // Only entries for the requested width and the chosen 16-bit format are filled, so the rates
    // must come from the matching mode.
    for (ZQGL::DeviceCapsMode& mode : caps->modes)
        if (mode.valid && mode.width == 800 && mode.format == FMT_R5G6B5)
            mode.refresh[0] = 85, mode.refresh[1] = 75;
    ASSERT_TRUE(device->ChooseFullScreenFormats(false));
    EXPECT_EQ(pp.FullScreen_RefreshRateInHz, 75u);
    // Choices count from the end of the pair: 1 reads refresh[1], here 75, and 2 reads refresh[0],
    // here 85. Any rate for 3 would lie outside the pair, so it gives 0.
    device->refreshChoice = 2;
    ASSERT_TRUE(device->ChooseFullScreenFormats(false));
    EXPECT_EQ(pp.FullScreen_RefreshRateInHz, 85u);
    device->refreshChoice = 3;
    ASSERT_TRUE(device->ChooseFullScreenFormats(false));
    EXPECT_EQ(pp.FullScreen_RefreshRateInHz, 0u);
}

// A format in mismatched exists on the adapter but does not go with the colour format. Depth and
// stencil are the request, and the last three values are the result expected on success.
struct DepthCase {
    const char* name;
    uint32_t depth, stencil;
    std::set<uint32_t> available, mismatched;
    bool ok;
    uint32_t format, depthOut, stencilOut;
};

class DepthStencilFormats : public ZqglTest, public ::testing::WithParamInterface<DepthCase> {};

// A starting value that equals none of the expected formats, so a write on the failing path shows.
constexpr uint32_t kUnchanged = 0xDEAD;

TEST_P(DepthStencilFormats, FollowsTheTrialOrder) {
    const DepthCase& c = GetParam();
    Device* device = Start();
    gfx->script.depthFormats = c.available;
    gfx->script.depthMismatch = c.mismatched;
    // Depth and stencil go in as the request and come back as what was really chosen, so local
    // copies are passed and the row keeps the original numbers for the failure checks.
    uint32_t depth = c.depth, stencil = c.stencil, format = kUnchanged;
    ASSERT_EQ(device->ChooseDepthStencilFormat(0, DEVTYPE_HAL, &depth, &stencil, &format), c.ok);
    if (c.ok) {
        EXPECT_EQ(format, c.format);
        EXPECT_EQ(depth, c.depthOut);
        EXPECT_EQ(stencil, c.stencilOut);
    } else {
        EXPECT_EQ(format, kUnchanged);
        EXPECT_EQ(depth, c.depth);
        EXPECT_EQ(stencil, c.stencil);
    }
}

const std::set<uint32_t> kAllDepth = {FMT_D16,   FMT_D15S1,   FMT_D24X8,
                                      FMT_D24S8, FMT_D24X4S4, FMT_D32};

// The result may have more or less than was asked for. WithoutD32 asks for 32 and 0 but gets 24
// and 8, as D24S8 is tried before D24X8. D24X4S4MismatchTriesD16 loses its stencil bits.
// D32MismatchEnds fails although every other format is available.
INSTANTIATE_TEST_SUITE_P(
    Table, DepthStencilFormats,
    ::testing::Values(
        DepthCase{"D16", 16, 0, kAllDepth, {}, true, FMT_D16, 16, 0},
        DepthCase{"NoDepthGetsD16", 0, 0, kAllDepth, {}, true, FMT_D16, 16, 0},
        DepthCase{"WithoutD16", 16, 0, {FMT_D24X8, FMT_D32}, {}, true, FMT_D24X8, 24, 0},
        DepthCase{"D15S1", 15, 1, kAllDepth, {}, true, FMT_D15S1, 15, 1},
        DepthCase{"OneStencilBitGetsEight", 24, 1, kAllDepth, {}, true, FMT_D24S8, 24, 8},
        DepthCase{"D24X4S4", 24, 4, {FMT_D24X4S4, FMT_D16}, {}, true, FMT_D24X4S4, 24, 4},
        DepthCase{"D24X4S4MismatchTriesD16",
                  24,
                  4,
                  {FMT_D24X4S4, FMT_D16},
                  {FMT_D24X4S4},
                  true,
                  FMT_D16,
                  16,
                  0},
        DepthCase{"D32", 32, 0, kAllDepth, {}, true, FMT_D32, 32, 0},
        DepthCase{"WithoutD32", 32, 0, {FMT_D24S8, FMT_D24X8}, {}, true, FMT_D24S8, 24, 8},
        DepthCase{"OnlyD24X8", 32, 0, {FMT_D24X8}, {}, true, FMT_D24X8, 24, 0},
        // After D32 the first format the adapter has decides, match or not.
        DepthCase{"D32MismatchEnds", 32, 0, kAllDepth, {FMT_D32}, false, 0, 0, 0},
        DepthCase{"TooDeep", 40, 0, kAllDepth, {}, false, 0, 0, 0},
        DepthCase{"NothingAvailable", 24, 0, {}, {}, false, 0, 0, 0}),
    [](const auto& info) { return info.param.name; });

TEST_F(ZqglTest, WindowedFormatsFollowTheDesktop) {
    Device* device = Start();
    // In a window the desktop decides the colour depth, so this request for 16 bits gives way to
    // the 32-bit desktop format.
    device->SetColourBits(16);
    device->SetDepthBits(16);
    ASSERT_TRUE(device->ChooseWindowedFormats());
    // A 32-bit desktop: a 16-bit depth buffer does not match it.
    EXPECT_EQ(device->backBufferFormat, FMT_X8R8G8B8);
    EXPECT_EQ(device->displayFormat, FMT_X8R8G8B8);
    EXPECT_EQ(device->colourBits, 32u);
    EXPECT_EQ(device->depthBits, 32u);
    EXPECT_EQ(ZQGL::PresentParameters().Windowed, 1u);
    EXPECT_EQ(ZQGL::PresentParameters().FullScreen_PresentationInterval, 0u);

    gfx->script.desktop.Format = FMT_R5G6B5;
    // The depth must be requested again because the first choice raised it to 32. On a 16-bit
    // desktop the same request is now kept and gives D16.
    device->SetDepthBits(16);
    ASSERT_TRUE(device->ChooseWindowedFormats());
    EXPECT_EQ(device->depthBits, 16u);
    EXPECT_EQ(device->depthStencilFormat, FMT_D16);
    EXPECT_EQ(device->colourBits, 16u);
}

// FormatBits is called without an object, so no null device is needed here.
TEST(DeviceFormatBits, CoversTheColourFormats) {
    EXPECT_EQ(Device::FormatBits(FMT_R8G8B8), 24u);
    EXPECT_EQ(Device::FormatBits(FMT_A8R8G8B8), 32u);
    EXPECT_EQ(Device::FormatBits(FMT_X8R8G8B8), 32u);
    EXPECT_EQ(Device::FormatBits(FMT_R3G3B2), 8u);
    EXPECT_EQ(Device::FormatBits(FMT_A8), 8u);
    for (uint32_t f :
         {FMT_R5G6B5, FMT_X1R5G5B5, FMT_A1R5G5B5, FMT_A4R4G4B4, FMT_A8R3G3B2, FMT_X4R4G4B4})
        EXPECT_EQ(Device::FormatBits(f), 16u) << f;
    // Direct3D numbers the colour formats checked above from 20 to 30, so 19 and 31 test both
    // edges. Depth formats count as unknown too: D16 gives 0, not 16.
    EXPECT_EQ(Device::FormatBits(19), 0u);
    EXPECT_EQ(Device::FormatBits(31), 0u);
    EXPECT_EQ(Device::FormatBits(FMT_D16), 0u);
}

} // namespace
