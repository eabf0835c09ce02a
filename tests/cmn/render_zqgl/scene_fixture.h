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
#include "cmn/render_zqgl/tuning.h"
#include "cmn/render_zqgl/viewcam.h"
#include "lib/platform/threads/msgchannel.h"
#include "lib/platform/threads/timesource.h"

#include <cstdint>
#include <vector>

class SceneFixture : public ArenaFixture {
protected:
    void SetUp() override {
        ArenaFixture::SetUp();
        PrepareMatch();
    }
    void TearDown() override {
        FinishMatch();
        ArenaFixture::TearDown();
    }
    // The stub arena of the content tool.
    virtual std::vector<std::uint8_t> ArenaArchive() {
        arenawrite::ArenaWriter arena;
        arenawrite::AddStubArena(arena, ArenaSettings{});
        return arena.Build();
    }
    // What the match's earlier steps leave for the render start-up, and the
    // two archives.
    void PrepareMatch() {
        EVInit();
        EVEnable();
        ASSERT_TRUE(TUNING_Create());
        GAMEDATA_Reset(&g_GameData);
        AIARENA_SetRinkSize();
        WriteFile("gamedata/characs.viv", arenawrite::CharacsArchive());
        WriteFile("gamedata/arena.viv", ArenaArchive());
        RENDER_ResetViewCamera();
        RENDER_SetCameraViewNumber(0);
        RENDER_ResetFrameTime();
    }
    void FinishMatch() {
        RENDER_Shutdown();
        RENDER_SetCompetitionCode(0);
        RENDER_SetFrameClock(nullptr);
        TUNING_Destroy();
        EVShutdown();
    }
    // The start-up steps before "RMLoad".
    void StartUp() {
        ASSERT_TRUE(RENDER_PreInitState());
        ASSERT_TRUE(RENDER_PreInit());
        RENDER_InitViews(prefs);
        RENDER_InitScene(prefs, &simClock);
    }
    // The cameras' hand-over of a view from eye to target.
    static void LookFrom(const CFVector3& eye, const CFVector3& target, float fov) {
        const float e[3] = {eye.x, eye.y, eye.z}, t[3] = {target.x, target.y, target.z};
        RENDER_SetViewCamera(RENDER_LookAt(eye, target), e, t, fov, 0);
    }

    GamePrefs prefs{};
    CTimeSource simClock;
};
