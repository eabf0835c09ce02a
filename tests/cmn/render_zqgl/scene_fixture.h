// A match's scene on the null device: the render start-up steps in the
// sequence's order over a generated "gamedata/characs.viv" and
// "gamedata/arena.viv", ready for "RMLoad"; the shutdown in TearDown.
#pragma once

#include "arena_fixture.h"
#include "arenawrite/arenawrite.h"
#include "arenawrite/characswrite.h"
#include "cmn/ai/rink.h"
#include "cmn/gameinterface/gamedata.h"
#include "cmn/gameinterface/gameprefs.h"
#include "cmn/render_zqgl/actors/renderactor.h"
#include "cmn/render_zqgl/framerender.h"
#include "cmn/render_zqgl/renderinit.h"
#include "cmn/render_zqgl/rensys.h"
#include "cmn/render_zqgl/rmload.h"
#include "cmn/render_zqgl/viewcam.h"
#include "cmn/render_zqgl/tuning.h"
#include "lib/platform/threads/msgchannel.h"
#include "lib/platform/threads/timesource.h"

class SceneFixture : public ArenaFixture {
protected:
    void SetUp() override {
        ArenaFixture::SetUp();
        EVInit();
        EVEnable();
        ASSERT_TRUE(TUNING_Create());
        GAMEDATA_Reset(&g_GameData);
        AIARENA_SetRinkSize();
        WriteFile("gamedata/characs.viv", arenawrite::CharacsArchive());
        arenawrite::ArenaWriter arena;
        arenawrite::AddStubArena(arena, ArenaSettings{});
        WriteFile("gamedata/arena.viv", arena.Build());
        RENDER_ResetViewCamera();
        RENDER_SetCameraViewNumber(0);
        RENDER_ResetFrameTime();
    }
    void TearDown() override {
        RENDER_Shutdown();
        RENDER_SetCompetitionCode(0);
        RENDER_SetFrameClock(nullptr);
        TUNING_Destroy();
        EVShutdown();
        ArenaFixture::TearDown();
    }
    // The start-up steps before "RMLoad".
    void StartUp() {
        ASSERT_TRUE(RENDER_PreInitState());
        ASSERT_TRUE(RENDER_PreInit());
        RENDER_InitViews(prefs);
        RENDER_InitScene(prefs, &simClock);
    }
    // What f printed on the file channel.
    template <class F> std::string Logged(F f) {
        const std::string path = dir / "scene.log";
        EXPECT_TRUE(PRINTFILE_open(path.c_str()));
        PRINT_setchannel(PRINT_FILE, true);
        f();
        PRINT_setchannel(PRINT_FILE, false);
        PRINTFILE_close();
        std::ifstream in(path);
        std::stringstream all;
        all << in.rdbuf();
        return all.str();
    }

    // The cameras' hand-over of a view from eye to target.
    static void LookFrom(const CFVector3& eye, const CFVector3& target, float fov) {
        const float e[3] = {eye.x, eye.y, eye.z}, t[3] = {target.x, target.y, target.z};
        RENDER_SetViewCamera(RENDER_LookAt(eye, target), e, t, fov, 0);
    }

    GamePrefs prefs{};
    CTimeSource simClock;
};
