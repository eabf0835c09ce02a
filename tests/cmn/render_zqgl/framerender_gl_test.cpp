// A windowed frame on Mesa's software driver (SDL's offscreen video): the
// loaded arena drawn from a gameplay camera through RENDER_Frame, with the
// replay letterbox bars over it.
#include "arena_gl_fixture.h"

#include "cmn/ai/core/aiobject.h"
#include "cmn/ai/core/aitrajectory.h"
#include "cmn/ai/flowstate.h"
#include "cmn/render_zqgl/hockeyscene.h"
#include "cmn/render_zqgl/hrinterface.h"
#include "cmn/render_zqgl/indicators.h"
#include "cmn/render_zqgl/spray.h"
#include "lib/anim/trajectory.h"
#include "lib/cmn/render_zqgl/render_fast_model.h"
#include "lib/cmn/render_zqgl/viewport.h"
#include "rmwrite/modelwrite.h"
#include "rmwrite/rmset.h"
#include "support/gl_driver.h"
#include "sys/gfx_gl.h"
#include "sys/winmsg.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace sys::gfx;

namespace {

TEST_F(ArenaOnOpenGL, TheArenaDrawsFromTheGameplayCameraUnderTheLetterbox) {
    StartUp();
    ASSERT_TRUE(RMLoad(prefs)) << Printed();
    // Behind one end, above the glass, looking at centre ice.
    LookFrom({0, 1400, -3600}, {0, 0, 0}, 0.42f);
    CTimeSource clock;
    clock.SetRate(1000, 1);
    RENDER_SetFrameClock(&clock);
    RENDER_SetWideScreen(60, 0);
    // The stub arena's parts are not bound to their textures by its hooks
    // yet: the ice takes its own file here as a component hook would.
    ArenaComponent* ice = ArenaComponents::Get()->component[0];
    ASSERT_NE(ice->GetInstance(0), nullptr);
    ice->GetInstance(0)->ApplyTextureFile(ice->GetTextureFile(0));
    for (int frame = 0; frame < 2; ++frame) {
        clock.SetTime(frame * 16);
        RENDER_Frame();
    }
    ASSERT_EQ(CHRInterface::Get()->GetWideScreenBarHeight(), 60);
    for (int x : {0, 400, 799}) {
        EXPECT_EQ(Pixel(x, 0), 0u) << x;
        EXPECT_EQ(Pixel(x, 59), 0u) << x;
        EXPECT_EQ(Pixel(x, 540), 0u) << x;
        EXPECT_EQ(Pixel(x, 599), 0u) << x;
    }
    // Just below the centre (where the stub boxes of the other components
    // stand at the origin) and just above the lower bar.
    EXPECT_EQ(Pixel(400, 320), kIceDrawn) << "the screen centre shows the ice";
    EXPECT_EQ(Pixel(400, 539), kIceDrawn) << "the ice runs down to the lower bar";
}

// A spray particle is a point of a few pixels near and far: one burst whose
// particles all sit on one spot of the ice at each distance, counted in the
// bright pixels around the spot's projection.
TEST_F(ArenaOnOpenGL, SprayParticlesShowAsPointsNearAndFar) {
    StartUp();
    ASSERT_TRUE(RMLoad(prefs)) << Printed();
    LookFrom({0, 1400, -3600}, {0, 0, 0}, 0.42f);
    CTimeSource clock;
    clock.SetRate(1000, 1);
    RENDER_SetFrameClock(&clock);
    ArenaComponent* ice = ArenaComponents::Get()->component[0];
    ASSERT_NE(ice->GetInstance(0), nullptr);
    ice->GetInstance(0)->ApplyTextureFile(ice->GetTextureFile(0));
    const CFVector4 spots[2] = {{400, 0, -1000, 1}, {-600, 0, 2500, 1}}; // 3000 and 6300 away
    for (const CFVector4& at : spots)
        SPRAY_AddBurst(at, at, {0, 0, 0, 0}, 0, 0);
    for (int frame = 0; frame < 2; ++frame) {
        clock.SetTime(frame * 16);
        RENDER_Frame();
    }
    // The frame locked once: a lock per pixel is slow.
    sys::GfxSurface* back = nullptr;
    ASSERT_GE(CRender::GetGfxDevice()->GetBackBuffer(0, &back), 0);
    sys::GfxLockedRect locked{};
    ASSERT_EQ(back->LockRect(&locked, nullptr, LOCK_READONLY), OK);
    const auto red = [&](int x, int y) {
        if (x < 0 || x >= 800 || y < 0 || y >= 600)
            return 0u;
        const auto* row = static_cast<const std::uint8_t*>(locked.pBits) + y * locked.Pitch;
        return reinterpret_cast<const std::uint32_t*>(row)[x] >> 16 & 0xFF;
    };
    for (const CFVector4& at : spots) {
        CFVector4 screen;
        RENDER_GetScene()->viewPort->GetVPHelper()->ProjectPoints(1, &at, &screen, nullptr, 1,
                                                                  false);
        const int cx = int(screen.x), cy = int(screen.y);
        int bright = 0;
        for (int y = cy - 12; y <= cy + 12; ++y)
            for (int x = cx - 12; x <= cx + 12; ++x)
                bright += red(x, y) >= 0xC0; // the ice is drawn at 0x70
        EXPECT_GE(bright, 4) << "a particle of a pixel or less at " << at.z << " (" << cx << ", "
                             << cy << ")";
        EXPECT_LE(bright, 30) << at.z;
    }
    back->UnlockRect();
    back->Release();
}

} // namespace

namespace {

// The arena on OpenGL with the match's actors, live play and the ice bound
// to its texture: frames drawn through RENDER_Frame from a camera.
class MatchOnOpenGL : public ArenaOnOpenGL {
protected:
    void SetUp() override {
        ArenaOnOpenGL::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        StartUp();
        // The simulation's puck and nets, where the arena's objects find them.
        for (CTrajectory* t : {&puckPath, &netPaths[0], &netPaths[1]})
            t->output = g_IdentityMatrix;
        puckPath.output.m[3][0] = kPuck.x;
        puckPath.output.m[3][2] = kPuck.z;
        netPaths[0].output.m[3][2] = 4264;
        netPaths[1].output.m[3][2] = -4264;
        RENDER_SetPuckTraj(&puckPath);
        RENDER_SetNetTraj(&netPaths[0], 0);
        RENDER_SetNetTraj(&netPaths[1], 1);
        ASSERT_TRUE(RMLoad(prefs)) << Printed();
        ASSERT_TRUE(AI_InitObjects());
        objects = true;
        savedState = g_GameFlow.state;
        g_GameFlow.state = 4; // live play
        // The stub arena's parts take their own files here, as the ice does.
        ArenaComponents* set = ArenaComponents::Get();
        for (ArenaComponent* c : {set->component[0], set->component[2], set->component[5]})
            for (int i = 0; i < c->InstanceCount(); ++i)
                if (CRenderObjFastModel* o = c->GetInstance(i))
                    o->ApplyTextureFile(c->GetTextureFile(0));
        clock.SetRate(1000, 1);
        RENDER_SetFrameClock(&clock);
    }
    void TearDown() override {
        if (objects) {
            for (int h = 0; h < 46; ++h)
                if (CAIObject* a = AIOBJ_Get(h); a && a->trajectory)
                    a->trajectory->SetTrajectory(nullptr);
            g_GameFlow.state = savedState;
            AI_DestroyObjects();
        }
        ArenaOnOpenGL::TearDown();
    }
    void Place(int handle, const CFVector3& at) {
        CAIObject* a = AIOBJ_Get(handle);
        ASSERT_TRUE(a != nullptr && a->trajectory != nullptr);
        CTrajectory& path = paths[handle];
        path.output = g_IdentityMatrix;
        path.output.m[3][0] = at.x;
        path.output.m[3][1] = at.y;
        path.output.m[3][2] = at.z;
        a->trajectory->SetTrajectory(&path);
    }
    void Frames(int count) {
        for (int i = 0; i < count; ++i) {
            clock.SetTime(std::int64_t(frame++) * 16);
            RENDER_Frame();
        }
    }
    // Where a world point showed in the last frame, in pixels.
    std::pair<int, int> Projected(const CFVector3& at) {
        RenderVPHelper* helper = RENDER_GetViewPort()->GetVPHelper();
        const CFVector4 point{at.x, at.y, at.z, 1};
        CFVector4 screen{};
        helper->ProjectPoints(1, &point, &screen, nullptr, 1, false);
        return {int(screen.x), int(screen.y)};
    }

    // Beside the ice, a puck (red) and nets (green) big enough to find.
    std::vector<std::uint8_t> ArenaArchive() override {
        arenawrite::ArenaWriter arena;
        rmwrite::ModelWriter ice, puck, net;
        ice.AddPart("Shape", rmwrite::Box(4080, 2, 9600).Translate(0, -1, 0), "Unlit", "ICEW");
        arena.AddModel("common.viv", "icex", ice);
        arena.Add("common.viv", "icecomn.fsh", arenawrite::SolidTexture("ICEW", kIce));
        puck.AddPart("Shape", rmwrite::Box(160, 60, 160).Translate(0, 30, 0), "Unlit", "PUCK");
        for (const char* level : {"puck0", "puck1", "puck2"})
            arena.AddModel("common.viv", level, puck);
        arena.Add("common.viv", "PUCK_000.fsh", arenawrite::SolidTexture("PUCK", 0xFFFF0000));
        net.AddPart("Shape", rmwrite::Box(360, 240, 240).Translate(0, 120, 0), "Unlit", "NETS");
        arena.AddModel("common.viv", "hinet_post", net, 2);
        arena.Add("common.viv", "nets.fsh", arenawrite::SolidTexture("NETS", 0xFF00FF00));
        arenawrite::AddStubArena(arena, ArenaSettings{});
        return arena.Build();
    }

    static constexpr CFVector3 kPuck{-1500, 0, 0};
    CTrajectory puckPath, netPaths[2];
    bool objects = false;
    std::int32_t savedState = 0;
    CTrajectory paths[46];
    CTimeSource clock;
    int frame = 0;
};

TEST_F(MatchOnOpenGL, AnIndicatorRingShowsItsColourUnderAControlledPlayer) {
    LookFrom({0, 600, -3000}, {0, 0, 0}, 0.42f);
    Place(7, {0, 0, 0});
    CHRInterface* hr = CHRInterface::Get();
    IndicatorSource source;
    hr->SetIndicatorLight(3, &source, 7, 0, 0, 0, 0);
    hr->SetIndicatorLightOn(3, 1);
    Frames(2);
    const std::uint32_t colour = INDICATOR_Colour(3) & 0xFFFFFF;
    // On the ring's band three quarters of the way out, to either side and
    // in front; inside it and beyond it the ice.
    for (const CFVector3& at : {CFVector3(75, 0, 0), CFVector3(-75, 0, 0), CFVector3(0, 0, -75)}) {
        const auto [x, y] = Projected(at);
        EXPECT_EQ(Pixel(x, y), colour) << at.x << "," << at.z << " at " << x << "," << y;
    }
    for (const CFVector3& at : {CFVector3(30, 0, 0), CFVector3(160, 0, 0)}) {
        const auto [x, y] = Projected(at);
        EXPECT_EQ(Pixel(x, y), kIceDrawn) << at.x << "," << at.z << " at " << x << "," << y;
    }
}

} // namespace

namespace {

TEST_F(MatchOnOpenGL, ThePuckAndBothNetsShowWhereTheyProject) {
    RENDER_ShowPuck();
    // From the side of the rink, high, both ends in view.
    LookFrom({7000, 3000, 0}, {0, 0, 0}, 0.6f);
    Frames(2);
    // As drawn: each texture times the default grey material colour.
    const struct {
        CFVector3 at;
        std::uint32_t colour;
        const char* what;
    } cases[] = {
        {{kPuck.x, 30, kPuck.z}, 0x800000, "the puck"}, {{0, 120, 4264}, 0x008000, "the far net"},
        {{0, 120, -4264}, 0x008000, "the near net"},    {{0, 120, 0}, kIceDrawn, "centre ice"},
        {{0, 120, 2500}, kIceDrawn, "between"},
    };
    for (const auto& c : cases) {
        const auto [x, y] = Projected(c.at);
        ASSERT_TRUE(x >= 0 && x < 800 && y >= 0 && y < 600) << c.what << " off screen";
        EXPECT_EQ(Pixel(x, y), c.colour) << c.what << " at " << x << "," << y;
    }
}

} // namespace
