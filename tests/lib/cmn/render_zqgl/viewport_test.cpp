/*
 * Drives CRenderViewPort and its texture variant through frames and checks the device view ports,
 * the logged device calls, the projection and the frustum culling that result. Begin makes a view
 * port the current one and End lets go of it, so most checks sit between BeginFrame, Begin, End
 * and EndFrame. Render states and the frustum act on that current view port. The near plane
 * history is held outside the individual view ports and is reset before each test.
 */
#include "lib/cmn/render_zqgl/render_states.h"
#include "lib/cmn/render_zqgl/viewport.h"
#include "lib/zqgl/device.h"
#include "lib/zqgl/view_port.h"
#include "render_layer_fixture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

class ViewPortTest : public RenderLayerTest {
protected:
    // Open is left to the tests, because one of them has to change the device's script first.
    void SetUp() override {
        RenderLayerTest::SetUp();
        CRenderViewPort::ResetNearPlaneHistory();
    }
};

// Each view port has two device view ports, and the mode picks the one in use: index 0 for modes 0
// and 1, index 1, the screen one, for 2 to 5. Modes 3 and 5 give the screen one the real near and
// far distances, 2 and 4 the range 0 to 1. The camera takes part in modes 0, 4 and 5.
TEST_F(ViewPortTest, RenderState4SetsTheProjectionModeOfTheCurrentViewPort) {
    Open();
    CRenderCamera camera;
    CRenderViewPort viewPort(0, 0, 800, 600, 25, 24000, &camera);
    CRender::SetRenderState(4, 3); // no current view port: nothing happens
    CRender::SetRenderState(5, 0);
    EXPECT_EQ(viewPort.GetActive(), 0);
    EXPECT_TRUE(viewPort.GetCullEnable());

    CRender::BeginFrame(true);
    viewPort.Begin();
    EXPECT_EQ(CRender::GetCurrentViewPort(), &viewPort);
    struct Case {
        int mode, active;
        bool camera;
        float nearZ, farZ; // the screen view port's depth range
    };
    const Case cases[] = {{0, 0, true, 0, 1},       {1, 0, false, 0, 1}, {2, 1, false, 0, 1},
                          {3, 1, false, 25, 24000}, {4, 1, true, 0, 1},  {5, 1, true, 25, 24000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        // The state changes while the view port is begun, so the device view port left behind has
        // to be ended and the chosen one begun within the same frame.
        RENDERSTATE_Push(4, c.mode);
        EXPECT_EQ(viewPort.GetActive(), c.active);
        EXPECT_EQ(viewPort.UsesCamera(), c.camera);
        EXPECT_TRUE(viewPort.GetDeviceViewPort(c.active)->active) << "begun again";
        EXPECT_FALSE(viewPort.GetDeviceViewPort(1 - c.active)->active);
        // Modes 0 and 1 do not use the screen view port, so its range is not checked for them.
        if (c.mode >= 2) {
            float nearZ = -1, farZ = -1;
            viewPort.GetDeviceViewPort(1)->GetNear(&nearZ);
            viewPort.GetDeviceViewPort(1)->GetFar(&farZ);
            EXPECT_EQ(nearZ, c.nearZ);
            EXPECT_EQ(farZ, c.farZ);
        }
        RENDERSTATE_Pop(4);
    }
    RENDERSTATE_Push(5, 0);
    EXPECT_FALSE(viewPort.GetCullEnable());
    EXPECT_EQ(viewPort.GetDeviceViewPort(0)->cullEnable, 0u);
    viewPort.End();
    EXPECT_EQ(CRender::GetCurrentViewPort(), nullptr);
    CRender::SetRenderState(4, 2); // after the end: nothing
    EXPECT_EQ(viewPort.GetActive(), 0);
    CRender::EndFrame(true);
}

// The planted 42 sits in a projection cell that a real set leaves at 0. It survives a repeat of
// mode 3, whose range of 25 to 24000 is unchanged, and vanishes when mode 2 brings in 0 to 1.
TEST_F(ViewPortTest, AScreenDepthRangeReachesTheDeviceOnlyWhenItChanges) {
    Open();
    CRenderViewPort viewPort(0, 0, 800, 600, 25, 24000);
    CRender::BeginFrame(true);
    viewPort.Begin();
    viewPort.SetProjectionMode(3);
    ZQGL::ViewPort* screen = viewPort.GetDeviceViewPort(1);
    // Marks the device view port so that a second set would show.
    screen->projection.m[0][1] = 42.0f;
    viewPort.SetProjectionMode(3);
    EXPECT_EQ(screen->projection.m[0][1], 42.0f);
    viewPort.SetProjectionMode(2);
    EXPECT_EQ(screen->projection.m[0][1], 0.0f) << "a new range is set";
    viewPort.End();
    CRender::EndFrame(true);
}

TEST_F(ViewPortTest, TheNearPlaneFollowsTheFieldOfView) {
    Open();
    CRenderViewPort viewPort(0, 0, 800, 600, 25, 24000);
    struct Step {
        float fov;
        bool force;
        float nearZ;
    };
    // 45 degrees: 25 + 12 x 15 the first time; 52 is within 10 of the
    // reference; a computed change of 20 or less waits for force; 60 is the
    // reference and sets the base at once.
    const Step steps[] = {{45, false, 205},    {52, false, 25},    {45, false, 205},
                          {43.5f, false, 205}, {43.5f, true, 223}, {60, false, 25}};
    // The steps build on each other. At 43.5 degrees the result is 25 + 12 x 16.5 = 223, just 18
    // away from the current 205, so the near plane stays until the same angle is forced.
    for (const Step& s : steps) {
        // Passing the present near distance back in changes the field of view alone, so the update
        // starts from the value the previous step left.
        viewPort.SetProjection(s.fov, 1.3333334f, viewPort.GetNear(), 24000);
        viewPort.UpdateNearPlane(s.force);
        EXPECT_FLOAT_EQ(viewPort.GetNear(), s.nearZ) << s.fov << (s.force ? " forced" : "");
    }
}

TEST_F(ViewPortTest, ClearsItsRectangleWithStencilWhenTheDeviceHasIt) {
    Open();
    CRenderViewPort viewPort(100, 50, 200, 150, 25, 24000, nullptr, nullptr, 1.0f, 0.0f, 0.0f);
    CRender::BeginFrame(true);
    viewPort.Begin();
    EXPECT_GE(gfx->Find("SetViewport 100 50 200 150 0 1"), 0) << "its rectangle";
    // Emptied so that the comparison below sees the two clears and nothing from Begin.
    gfx->log.clear();
    viewPort.Clear();
    // Set by hand in the context. The clear flags go from 0x3, colour and depth, to 0x7, which
    // adds stencil. The red given to the constructor appears as 0x00FF0000.
    CRender::GetContext()->stencilBits = 8;
    viewPort.Clear();
    EXPECT_EQ(gfx->log, (std::vector<std::string>{"Clear 0 0x3 0x00FF0000 1 0",
                                                  "Clear 0 0x7 0x00FF0000 1 0"}));
    viewPort.End();
    CRender::EndFrame(true);
}

TEST_F(ViewPortTest, HelperProjectsPointsAndKeepsViewDepthWhenAsked) {
    Open();
    CRenderCamera camera;
    CRenderViewPort viewPort(0, 0, 800, 600, 25, 24000, &camera);
    CRender::BeginFrame(true);
    viewPort.Begin();
    RenderVPHelper* helper = viewPort.GetVPHelper();
    ASSERT_NE(helper, nullptr);
    // Two points 100 units in front of the eye, which looks down negative z; the first lies on the
    // axis and so projects to the middle of 800x600.
    const CFVector4 points[2] = {{0, 0, -100, 1}, {10, 0, -100, 1}};
    CFVector4 out[2];
    helper->ProjectPoints(1, points, out, nullptr, 2, true);
    EXPECT_FLOAT_EQ(out[0].z, -100.0f) << "view-space z kept";
    // The centre of the screen (the device's pixel centres half a pixel on).
    EXPECT_NEAR(out[0].x, 400.0f, 1.0f);
    EXPECT_NEAR(out[0].y, 300.0f, 1.0f);
    EXPECT_GT(out[1].x, out[0].x);
    // Now without keeping the view depth, so z is a screen depth and must agree with
    // DepthToScreen. A count of 1 rewrites only the first result.
    helper->ProjectPoints(1, points, out, nullptr, 1, false);
    EXPECT_NEAR(out[0].z, helper->DepthToScreen(-100), 1e-5);
    EXPECT_GT(std::fabs(out[0].z), 0.0f);
    EXPECT_LT(std::fabs(out[0].z), 1.0f);
    viewPort.End();
    CRender::EndFrame(true);
}

TEST_F(ViewPortTest, FrustumCullsBoxesBeyondTheFarPlaneAndKeepsStraddlingOnes) {
    Open();
    CRenderCamera camera;
    CRenderViewPort viewPort(0, 0, 800, 600, 25, 1000, &camera);
    viewPort.SetProjection(60, 1.3333334f, 25, 1000);
    CRender::BeginFrame(true);
    viewPort.Begin();
    // Needs a begun view port, since the planes are taken from the current one.
    ASSERT_TRUE(CRenderFrustum::Update());
    struct Case {
        CFVector3 min, max;
        bool visible;
    };
    // The 60 degrees span the full width, so half of it gives 0.577 x 500, about 289 units from
    // the axis to the left edge. The boxes below are placed 20 units either side of that edge, or
    // 40 to 80 beyond it.
    const float edge = std::tan(30.0f * 3.14159265f / 180.0f) * 500.0f; // left edge at z = -500
    const Case cases[] = {
        {{-10, -10, -510}, {10, 10, -490}, true},               // in front
        {{-10, -10, -1200}, {10, 10, -1100}, false},            // beyond the far plane
        {{-10, -10, 10}, {10, 10, 20}, false},                  // behind the eye
        {{-edge - 20, -5, -505}, {-edge + 20, 5, -495}, true},  // straddling the left plane
        {{-edge - 80, -5, -505}, {-edge - 40, 5, -495}, false}, // beyond the left plane
    };
    for (const Case& c : cases)
        EXPECT_EQ(CRenderFrustum::IsBoxVisible(c.min, c.max), c.visible)
            << c.min.x << " " << c.min.z;
    viewPort.End();
    CRender::EndFrame(true);
}

// Starting at x = -200, the view port loses 200 of its 800 pixels on the left. The four side
// planes must still pass through the eye at the origin, which makes their distance terms 0; the
// near and far planes carry -25 and 1000.
TEST_F(ViewPortTest, AClippedViewPortsSidePlanesRunThroughTheEye) {
    Open();
    CRenderViewPort viewPort(-200, 0, 800, 600, 25, 1000);
    CRender::BeginFrame(true);
    viewPort.Begin();
    ASSERT_TRUE(CRenderFrustum::Update());
    const CRenderFrustum::Record& r = CRenderFrustum::Get();
    EXPECT_LT(r.fractions[0], 1.0f) << "clipped on the left";
    EXPECT_FLOAT_EQ(r.fractions[1], 1.0f);
    for (int plane = 2; plane < 6; ++plane)
        EXPECT_NEAR(r.planes[plane][3], 0.0f, 1e-3) << plane;
    EXPECT_NEAR(r.planes[0][3], -25.0f, 1e-3) << "near plane";
    EXPECT_NEAR(r.planes[1][3], 1000.0f, 1e-2) << "far plane";
    viewPort.End();
    CRender::EndFrame(true);
}

TEST_F(ViewPortTest, ViewPortsOutlivingTheLayerLetGoOfNothingTwice) {
    Open();
    // Made with new so that it can be deleted after Shutdown, the order under test.
    auto* viewPort = new CRenderViewPort(0, 0, 800, 600, 25, 24000);
    CRender::Shutdown();
    delete viewPort; // its device view ports went with the context: not touched
    EXPECT_EQ(CRender::GetCurrentViewPort(), nullptr);
}

} // namespace

namespace {

TEST_F(ViewPortTest, ATextureViewPortDrawsItsFramesIntoItsOwnTargets) {
    // Has to be set before Open. 48 MB is 0x3000000, so this is one byte more, and the 128x64
    // asked for becomes 256x128.
    gfx->script.videoMemory = 0x3000001; // more than 48 MB: twice the size
    Open();
    CRenderViewPortTexture viewPort(0, 0, 128, 64, 25, 24000, nullptr, nullptr, 1, 1, 1);
    EXPECT_EQ(viewPort.GetWidth(), 256.0f);
    EXPECT_EQ(viewPort.GetHeight(), 128.0f);
    ASSERT_NE(viewPort.GetColourTarget(), nullptr);
    EXPECT_NE(viewPort.GetDepthTarget(), nullptr);
    // No frame count has been set at this point; the test then allows two frames.
    EXPECT_EQ(viewPort.GetFramesLeft(), -1);

    viewPort.SetFramesLeft(2);
    int clears = 0;
    for (int frame = 0; frame < 3; ++frame) {
        CRender::BeginFrame(true);
        // Emptied every frame, so each clear is counted once. The view port still begins and ends
        // normally in the third frame but no longer clears.
        gfx->log.clear();
        viewPort.Begin();
        EXPECT_TRUE(CRender::IsViewPortTexture());
        viewPort.Clear();
        viewPort.RenderScene();
        viewPort.End();
        EXPECT_FALSE(CRender::IsViewPortTexture());
        clears += CountPrefix("Clear 0 0x3 0xFFFFFFFF");
        CRender::EndFrame(true);
    }
    EXPECT_EQ(clears, 2) << "two frames, then it stops";
    EXPECT_EQ(viewPort.GetFramesLeft(), 0);
}

} // namespace
