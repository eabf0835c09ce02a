// The players' level of detail as the frame chooses it on the null device:
// the generated character archives loaded by "RMLoad", skaters placed by
// their actors' own trajectories (no drawn target attached, as in play) at
// growing distances from a fixed camera, the
// settings' player detail in the render layer's detail words, RENDER_Frame;
// each player's render state and the body his pass draws are read back.
#include "charwrite/charwrite.h"
#include "cmn/ai/core/aiobject.h"
#include "cmn/ai/core/aitrajectory.h"
#include "cmn/ai/flowstate.h"
#include "cmn/render_zqgl/actors/renderactor.h"
#include "cmn/render_zqgl/arenacomponent.h"
#include "cmn/render_zqgl/charrender.h"
#include "cmn/render_zqgl/hockeyscene.h"
#include "cmn/render_zqgl/skeleton/zrvskel.h"
#include "cmn/replay/replay.h"
#include "lib/anim/skeleton.h"
#include "lib/anim/trajectory.h"
#include "lib/cmn/render_zqgl/render_fast_model.h"
#include "scene_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr int kFigures = 5;
// Distances from the camera, nearest first: the second and the third where
// doubling the thresholds moves them a class down.
constexpr float kDistance[kFigures] = {700, 1000, 1950, 3500, 8000};
constexpr float kCameraZ = -4000;

class LevelOfDetailInFrames : public SceneFixture {
protected:
    std::int32_t HeapSize() const override { return 96 << 20; }
    void SetUp() override {
        SceneFixture::SetUp();
        WriteFile("gamedata/players.viv", charwrite::BuildPlayersArchive());
        WriteFile("gamedata/jerseys.viv", charwrite::BuildJerseysArchive({0, 11}, {}));
        WriteFile("gamedata/masks.viv", charwrite::BuildMasksArchive({0, 1}, {}));
        WriteFile("gamedata/face2004.viv", charwrite::BuildFaceArchive());
        WriteFile("gamedata/actor.viv", charwrite::BuildActorArchive());
        WriteFile("gamedata/NIScrowd.o", charwrite::BuildCrowdFigure());
        WriteFile("gamedata/skel.o", charwrite::FlatPlayerSkeletonFile());
        ASSERT_TRUE(InitZRVSkeletons(nullptr));
        savedState = g_GameFlow.state;
        StartUp();
        for (int h = 0; h < kFigures; ++h) {
            CRenderActor* a = RENDER_GetActorList()->Get(h);
            a->handle = h;
            a->group = 0;
            a->flags |= 2;     // shown
            a->attachMode = 1; // on his feet, in no special pose
        }
        ASSERT_TRUE(RMLoad(prefs)) << Printed();
        ASSERT_TRUE(AI_InitObjects());
        objects = true;
        for (int h = 0; h < kFigures; ++h) {
            CAIObject* a = AIOBJ_Get(h);
            ASSERT_TRUE(a != nullptr && a->trajectory != nullptr);
            ASSERT_EQ(a->trajectory->trajectory, nullptr);
            PlaceAt(h, kCameraZ + kDistance[h]);
        }
        LookFrom({0, 150, kCameraZ}, {0, 150, 0}, 0.42f);
        clock.SetRate(1000, 1);
        RENDER_SetFrameClock(&clock);
    }
    void TearDown() override {
        if (objects)
            AI_DestroyObjects();
        g_GameFlow.state = savedState;
        // The skeleton goes after the scene, before the heap.
        FinishMatch();
        ArenaComponents::Destroy();
        SKELETON_Release();
        ArenaFixture::TearDown();
    }
    // The tick's placing of a skater: his position, his root posed there.
    static void PlaceAt(int handle, float z) {
        CAITrajectory* t = AIOBJ_Get(handle)->trajectory;
        t->SetPosition3(0, 0, z);
        t->WriteMatrix();
    }
    // One frame at the player detail, live play or not: each figure's state.
    std::vector<int> States(int detail, bool live) {
        for (const int d : {RENDER_DETAIL_OFFPLAYPLAYER, RENDER_DETAIL_ONPLAYPLAYER})
            TUNING_Get()->detail[d] = std::uint32_t(detail);
        // Live play: the game state's, and no replay showing.
        g_GameFlow.state = live ? 4 : 1;
        const std::int32_t replay = CReplay::GetMode();
        CReplay::SetMode(live ? 1 : 0);
        clock.SetTime(std::int64_t(frame++) * 16);
        RENDER_Frame();
        CReplay::SetMode(replay);
        std::vector<int> states;
        CharacterRenderSystem* system = RENDER_GetScene()->characters;
        for (int h = 0; h < kFigures && system != nullptr; ++h)
            states.push_back(system->players.Get(h)->renderState);
        return states;
    }
    // The body model the player's chosen pass draws.
    std::string Body(int handle) {
        PlayerObject* o = RENDER_GetScene()->characters->players.Get(handle);
        for (CRenderObj* c = o->group.first; c != nullptr; c = c->next) {
            auto* m = c->IsModel() ? static_cast<CRenderObjFastModel*>(c) : nullptr;
            const std::string name =
                m != nullptr && m->fastModel != nullptr ? m->fastModel->GetName() : "";
            if (name.rfind("player", 0) == 0)
                return name;
        }
        return "";
    }

    CTimeSource clock;
    bool objects = false;
    int savedState = 0;
    int frame = 0;
};

TEST_F(LevelOfDetailInFrames, NearerFiguresDrawMoreDetailAndLowDetailSettingsDrawLess) {
    // Outside live play: the nearest draws the most detailed body (state 2),
    // the farthest the least (0); the states never rise with distance; each
    // draws the body of its state.
    const std::vector<int> full = States(255, false);
    ASSERT_EQ(full.size(), std::size_t(kFigures));
    EXPECT_EQ(full.front(), 2);
    EXPECT_EQ(full.back(), 0);
    for (int h = 0; h < kFigures; ++h) {
        if (h > 0) {
            EXPECT_LE(full[h], full[h - 1]) << "figure " << h;
        }
        EXPECT_EQ(Body(h), "player" + std::to_string(full[h])) << "figure " << h;
    }
    // Detail 0 doubles the thresholds: no figure gains detail and some lose it.
    const std::vector<int> low = States(0, false);
    int lost = 0;
    for (int h = 0; h < kFigures; ++h) {
        EXPECT_LE(low[h], full[h]) << "figure " << h;
        lost += low[h] < full[h];
    }
    EXPECT_GT(lost, 0);
    // In live play the near figures take the middle body (1), the far the
    // least; detail 0 again never adds detail.
    const std::vector<int> live = States(255, true);
    EXPECT_EQ(live.front(), 1);
    EXPECT_EQ(live.back(), 0);
    const std::vector<int> liveLow = States(0, true);
    int liveLost = 0;
    for (int h = 0; h < kFigures; ++h) {
        EXPECT_LE(liveLow[h], live[h]) << "figure " << h;
        liveLost += liveLow[h] < live[h];
    }
    EXPECT_GT(liveLost, 0);
    // A figure behind the camera is outside the view and drawn not at all.
    PlaceAt(2, kCameraZ - 500);
    EXPECT_EQ(States(255, false)[2], -1);
}

} // namespace
