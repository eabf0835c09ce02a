// The loaded match scene on the null device, with the main view port begun
// for drawing single objects of it: what each draw sent to the device.
#pragma once

#include "scene_fixture.h"

#include "cmn/ai/core/aiobject.h"
#include "cmn/ai/core/aitrajectory.h"
#include "cmn/ai/flowstate.h"
#include "lib/anim/trajectory.h"
#include "lib/cmn/render_zqgl/viewport.h"

#include <string>
#include <vector>

class SceneDraw : public SceneFixture {
protected:
    void SetUp() override {
        SceneFixture::SetUp();
        StartUp();
        ASSERT_TRUE(RMLoad(prefs)) << Printed();
        ASSERT_TRUE(AI_InitObjects());
        savedState = g_GameFlow.state;
        g_GameFlow.state = 4; // live play
        LookFrom({0, 600, -3000}, {0, 0, 0}, 60);
    }
    void TearDown() override {
        for (int h = 0; h < 46; ++h)
            if (CAIObject* a = AIOBJ_Get(h); a && a->trajectory)
                a->trajectory->SetTrajectory(nullptr);
        g_GameFlow.state = savedState;
        AI_DestroyObjects();
        SceneFixture::TearDown();
    }
    // Puts the actor's figure at the point.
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
    // The device calls of f, run inside a frame with the main view port begun
    // from the view camera, as the frame render begins it.
    template <class F> std::vector<std::string> Drawn(F f) {
        CRenderViewPort* vp = RENDER_GetViewPort();
        RENDER_GetCamera()->SetTransform(
            RENDER_DeviceCameraTransform(RENDER_GetViewCamera().transform));
        CRender::BeginFrame(true);
        vp->Begin();
        gfx->log.clear();
        f();
        vp->End();
        CRender::EndFrame(true); // fonts send their glyphs at the frame's end
        return gfx->log;
    }
    static int Count(const std::vector<std::string>& log, const std::string& prefix) {
        int n = 0;
        for (const std::string& line : log)
            n += line.compare(0, prefix.size(), prefix) == 0;
        return n;
    }

    std::int32_t savedState = 0;
    CTrajectory paths[46];
};

// Immediate draws as the null device logs them: a plain strip of four
// vertices, a textured one, a triangle list.
constexpr const char* kPlainQuad = "DrawPrimitiveUP 5 2 16";
constexpr const char* kTexturedQuad = "DrawPrimitiveUP 5 2 24";
constexpr const char* kTriangles = "DrawPrimitiveUP 4";
