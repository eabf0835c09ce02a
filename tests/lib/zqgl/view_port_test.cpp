/*
 * Checks view ports on a logging null device: how a rectangle is clipped and turned into scale and
 * offset, what Begin sends and publishes, how view ports interrupt one another, and how spheres
 * are culled. At most one view port of the device is current. Begin makes it so and remembers the
 * one it displaced, and End brings that one back. Matrices reach other code through addresses in
 * the symbol pool, and the remaining effects are read from the device log.
 */
#include "lib/zqgl/view_port.h"

#include "lib/zqgl/render_context.h"
#include "lib/zqgl/render_method_constants.h"
#include "lib/zqgl/symbol_pool.h"
#include "null_device_fixture.h"

using namespace sys::gfx;
using ZQGL::ViewPort;

namespace {

class ViewPortTest : public ZqglTest {
protected:
    ZQGL::Device* device = nullptr;

    void SetUp() override {
        ZqglTest::SetUp();
        device = Start();
        device->SetDisplaySize(640, 480);
        device->SetDepthBits(16);
        device->SetWindowMode(1);
        ASSERT_EQ(device->SetMode(), 1);
        gfx->log.clear();
    }
};

TEST_F(ViewPortTest, RectanglesClipAndScaleTheProjection) {
    ViewPort* v = device->CreateViewPort();
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->owner, device);
    EXPECT_EQ(v->clearDepth, 1.0f);

    // The whole screen: R - X is 639, so the clipped-rectangle branch applies.
    v->SetRect(0, 0, 640, 480, 0, 1);
    EXPECT_EQ(v->viewport.Width, 640u);
    EXPECT_EQ(v->viewport.Height, 480u);
    // 639 is the distance from the first pixel column to the last, whose middle is 319.5. The
    // offset below is the half pixel to the centre at 320, doubled and divided by 639, about
    // 0.00157.
    EXPECT_FLOAT_EQ(v->scaleX, 640.0f / 639.0f);
    EXPECT_FLOAT_EQ(v->scaleY, 480.0f / 479.0f);
    EXPECT_NEAR(v->offset[0], 2 * (320 - 319.5f) / 639, 1e-6);
    EXPECT_EQ(v->offset[2], v->offset[0]);

    // Starting left of the screen: clipped to 0, the left edge is nearer the centre.
    v->SetRect(-10, 0, 100, 100, 0, 1);
    EXPECT_EQ(v->viewport.X, 0u);
    // Columns -10 to 89 are asked for and 0 to 89 remain, 90 in all. The centre stays at 40, so
    // the left edge is 40 of the original 50 away, 0.8.
    EXPECT_EQ(v->viewport.Width, 90u);
    EXPECT_LT(v->edgeLeft, 1.0f);
    EXPECT_FLOAT_EQ(v->edgeLeft, 40.0f / 50.0f);

    // Empty and one-pixel rectangles take the identity values.
    v->SetRect(100, 100, 0, 20, 0.25f, 0.75f);
    EXPECT_EQ(v->viewport.Width, 0u);
    EXPECT_EQ(v->viewport.X, 0u);
    EXPECT_EQ(v->scaleX, 1.0f);
    v->SetRect(100, 100, 1, 20, 0, 1);
    EXPECT_EQ(v->viewport.Width, 1u);
    // With one pixel the distance between the first and last column is 0, which cannot be a
    // divisor.
    EXPECT_EQ(v->scaleX, 1.0f);
    EXPECT_EQ(v->offset[0], 0.0f);
    EXPECT_EQ(v->edgeLeft, 1.0f);

    float x, y, w, h, minZ, maxZ;
    v->SetRect(10, 20, 100, 50, 0.25f, 0.75f);
    v->GetRect(&x, &y, &w, &h, &minZ, &maxZ);
    EXPECT_EQ(x, 10.0f);
    EXPECT_EQ(w, 100.0f);
    EXPECT_EQ(h, 50.0f);
    EXPECT_EQ(maxZ, 0.75f);
}

TEST_F(ViewPortTest, BeginPublishesTheMatricesAndScreenInfo) {
    ViewPort* v = device->CreateViewPort();
    v->SetRect(0, 0, 640, 480, 0, 1);
    v->SetPerspective(90, 1, 1, 100);
    CFMatrix4 view(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 6, 7, 1);
    // An inactive view port only stores the matrix and returns itself. While active it restarts
    // and returns null, as further down.
    EXPECT_EQ(v->SetViewMatrix(view), v);
    v->Begin();
    EXPECT_TRUE(v->active);
    EXPECT_EQ(device->GetCurrentViewPort(), v);
    int target = gfx->Find("SetRenderTarget backbuffer depthstencil");
    ASSERT_GE(target, 0);
    EXPECT_GT(gfx->Find("BeginScene", target), target);
    EXPECT_GE(gfx->Find("SetViewport 0 0 640 480 0 1"), 0);

    bool found = false;
    Addr32 at = ZQGL::GetSymbolPool().Find("ZQGL::ViewPort::gpViewProjectionMatrix", found);
    ASSERT_TRUE(found);
    const CFMatrix4& published = *static_cast<const CFMatrix4*>(ARENA_toptr(at));
    // Vectors are rows here, so the view comes first and its translation sits in row 3.
    CFMatrix4 expected = view.Multiply(v->projection);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_FLOAT_EQ(published.m[r][c], expected.m[r][c]);
    at = ZQGL::GetSymbolPool().Find("ZQGL::ViewPort::gpViewMatrix", found);
    EXPECT_EQ(static_cast<const CFMatrix4*>(ARENA_toptr(at))->m[3][0], 5.0f);
    // Adding the first pair and multiplying by the second maps pixels to -1 to 1: x = 640 gives
    // 320 * 2 / 640 = 1. The negative factor turns y upwards, so y = 0 gives 1.
    const float* screen = ZQGL::RenderMethodConstants::Get()->gScreenInfo;
    EXPECT_EQ(screen[0], -320.0f);
    EXPECT_EQ(screen[1], -240.0f);
    EXPECT_EQ(screen[2], 2.0f / 640);
    EXPECT_EQ(screen[3], -2.0f / 480);

    // A new view matrix while active restarts the view port to publish it.
    gfx->log.clear();
    EXPECT_EQ(v->SetViewMatrix(ZQGL::GetIdentityMatrix()), nullptr);
    EXPECT_EQ(gfx->Count("EndScene"), 1);
    EXPECT_EQ(gfx->Count("BeginScene"), 1);
    // The address found earlier still serves: the restart overwrites the published matrix in
    // place.
    EXPECT_EQ(static_cast<const CFMatrix4*>(ARENA_toptr(at))->m[3][0], 0.0f);
    v->End();
    EXPECT_FALSE(v->active);
    EXPECT_EQ(device->GetCurrentViewPort(), nullptr);

    v->clearColour = 0xFF102030;
    v->clearDepth = 0.5f;
    gfx->log.clear();
    // Clearing works after End too. It uses the view port's own colour and depth.
    EXPECT_EQ(v->Clear(0xFF), OK);
    EXPECT_EQ(gfx->log.back(), "Clear 0 0x7 0xFF102030 0.5 0");
}

TEST_F(ViewPortTest, BeginningAnotherEndsTheActiveOneAndBringsItBack) {
    ViewPort* a = device->CreateViewPort();
    ViewPort* b = device->CreateViewPort();
    a->SetRect(0, 0, 320, 240, 0, 1);
    b->SetRect(320, 240, 320, 240, 0, 1);
    a->Begin();
    // kNoViewPort means begun with none active, while null is the state after End. The two must
    // not be mixed up.
    EXPECT_EQ(a->interrupted, ZQGL::kNoViewPort);
    b->Begin();
    EXPECT_FALSE(a->active);
    EXPECT_EQ(a->interrupted, ZQGL::kNoViewPort); // kept across the interruption
    EXPECT_EQ(b->interrupted, a);
    EXPECT_EQ(device->GetCurrentViewPort(), b);
    gfx->log.clear();
    // Ending b begins a again, which also sends a's rectangle to the device once more.
    b->End();
    EXPECT_TRUE(a->active);
    EXPECT_EQ(device->GetCurrentViewPort(), a);
    EXPECT_EQ(b->interrupted, nullptr);
    EXPECT_GE(gfx->Find("SetViewport 0 0 320 240 0 1"), 0);
    a->End();
    EXPECT_EQ(device->GetCurrentViewPort(), nullptr);

    // A view port destroyed while it would be brought back is forgotten.
    a->Begin();
    b->Begin();
    device->DestroyViewPort(a);
    // b had remembered a. Destroying a must have cut that link, or End would begin a freed view
    // port.
    b->End();
    EXPECT_EQ(device->GetCurrentViewPort(), nullptr);
    device->DestroyViewPort(b);
}

TEST_F(ViewPortTest, SpheresAreCulledByNearFarAndSidePlanes) {
    ViewPort* v = device->CreateViewPort();
    v->SetRect(0, 0, 640, 480, 0, 1);
    v->SetPerspective(90, 1, 1, 100);
    v->SetViewMatrix(ZQGL::GetIdentityMatrix());
    v->Begin();
    // The camera looks along -z with near 1 and far 100, and every sphere has radius 1. At 90
    // degrees the right plane is about x = 10 at depth 10, so x = 10.5 lies 0.5 / 1.41 = 0.35
    // outside and still touches.
    struct Case {
        CFVector3 centre;
        bool visible;
    } cases[] = {
        {{0, 0, -10}, true},      {{0, 0, -0.5f}, true}, // 0.5 in front of the near plane
        {{0, 0, 0.5f}, false},                           // 1.5 in front of it
        {{0, 0, -101.5f}, false},                        // beyond the far plane
        {{0, 0, -100.5f}, true},  {{30, 0, -10}, false}, // far to the right
        {{-30, 0, -10}, false},                          // far to the left
        {{0, 30, -10}, false},    {{0, -30, -10}, false},
        {{10.5f, 0, -10}, true}, // touching the right plane
    };
    for (const Case& c : cases)
        EXPECT_EQ(v->IsSphereVisible(c.centre, 1.0f), c.visible)
            << c.centre.x << " " << c.centre.y << " " << c.centre.z;

    // Orthographic view ports never reject by the sides.
    v->SetOrthographic(1, 100);
    EXPECT_EQ(v->projectionKind, 1u);
    EXPECT_FLOAT_EQ(v->projection.m[0][0], 2.0f / 640);
    // The near and far planes still count: z = 5 lies 6 in front of the near plane and is
    // rejected.
    EXPECT_TRUE(v->IsSphereVisible({300, 0, -10}, 1.0f));
    EXPECT_FALSE(v->IsSphereVisible({0, 0, 5}, 1.0f));
    v->End();
}

TEST_F(ViewPortTest, ViewPortsDieWithTheirRenderContext) {
    ZQGL::TextureRenderContext* context = record->CreateTextureRenderContext();
    ASSERT_NE(context, nullptr);
    for (int i = 0; i < 3; ++i)
        ASSERT_NE(context->CreateViewPort(), nullptr);
    // None of the four is destroyed here. They belong to the context, and v must not be used once
    // it is deleted.
    ViewPort* v = context->CreateViewPort();
    v->Begin(); // no target surfaces: nothing to crash on
    EXPECT_GE(gfx->Find("SetRenderTarget null null"), 0);
    v->End();
    // The leak checker of the fixture sees every view port freed.
    record->DeleteTextureRenderContext(context);
}

TEST_F(ViewPortTest, StartUpRegistersTheRunTimeTypes) {
    // Nothing is begun or created first, so the fixture's start-up alone must have made both
    // entries.
    EXPECT_NE(ZQGL::GetRuntimeAllocRegistry().FindConstructor("ZQGL::GeoPrimState"), nullptr);
    bool found = false;
    ZQGL::GetSymbolPool().Find("ZQGL::ViewPort::gpModelViewProjectionMatrix", found);
    EXPECT_TRUE(found);
}

} // namespace
