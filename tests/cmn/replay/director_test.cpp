#include "cmn/replay/director.h"

#include "bytewrite/bytewrite.h"
#include "cmn/ai/core/aiobject.h"
#include "cmn/ai/core/aitrajectory.h"
#include "cmn/ai/match/matchworld.h"
#include "cmn/render_zqgl/actors/renderactor.h"
#include "cmn/render_zqgl/scenetraj.h"
#include "cmn/render_zqgl/scripts/entities.h"
#include "cmn/render_zqgl/scripts/scriptbank.h"
#include "cmn/replay/cameras/scriptcams.h"
#include "lib/animscript/bank_data.h"
#include "lib/platform/files/asyncload.h"
#include "lib/platform/files/fileloc.h"
#include "lib/platform/memory/mem.h"
#include "lib/platform/threads/msgchannel.h"
#include "scriptwrite/bundlewrite.h"
#include "scriptwrite/scriptwrite.h"
#include "support/temp_dir.h"
#include "support/zqgl_fixture.h"
#include "vivwrite/archive_writer.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// A light scene of `frames` frames: light 0 takes the colour (40, 20, 0).
scriptwrite::ScriptSpec LightScene(std::uint16_t frames) {
    scriptwrite::CommandSpec c;
    c.channels = 11;
    c.length = std::int16_t(frames);
    c.keyed.assign(11, false);
    c.streams.assign(11, {});
    for (auto [channel, value] : {std::pair{7, 40.0f}, {8, 20.0f}, {9, 0.0f}, {10, 1.0f}}) {
        c.keyed[channel] = true;
        c.streams[channel] = {scriptwrite::KeySpec{0, 1, value, {}, 0}};
    }
    scriptwrite::EntitySpec light;
    light.kind = 2;
    light.tracks.push_back({0, 0, {c}});
    scriptwrite::ScriptSpec s;
    s.lastFrame = frames;
    s.entities.push_back(light);
    s.extra = {0, 0, 0, 0};
    return s;
}

// The scripts archive of a bank with one on-demand script (bundle 00000000,
// a light scene of `frames` frames) and one directed script of one shot.
vivwrite::ArchiveWriter OneShot(const scriptwrite::ShotSpec& shot, std::uint16_t frames) {
    scriptwrite::BankSpec bank;
    bank.kind = 1;
    bank.animCategories.assign(1, std::vector<scriptwrite::ScriptSpec>(1));
    scriptwrite::DirCategorySpec cat;
    cat.sequences.push_back({"only", 0, {"v"}});
    cat.scripts.push_back({"scene", {{{shot}}}});
    bank.dirCategories.push_back(cat);
    vivwrite::ArchiveWriter archive;
    archive.add("scdata.sbk", scriptwrite::WriteBank(bank));
    scriptwrite::BundleSpec bundle;
    bundle.id = 0;
    bundle.script = scriptwrite::WriteScript(LightScene(frames));
    scriptwrite::AddBundle(archive, bundle);
    return archive;
}

class Director : public ZqglFixture {
protected:
    void SetUp() override {
        ZqglFixture::SetUp();
        MEM_init();
        MEM_setuppools(0);
        MEM_setuppools(2);
        CM_ResetScriptCameras();
        ASSERT_TRUE(RENDER_PreInit());
        // The scripted lights are the render-system state's.
        ASSERT_NE(CHRSystemState::Create(), nullptr);
        RENDER_ResetSceneTrajs();
    }
    void TearDown() override {
        DIR_Shutdown();
        DIR_SetFileLoader(nullptr);
        loader.DestroySlots();
        FILELOC_shutdown();
        RENDER_ReleaseActorList();
        RENDER_ResetSceneTrajs();
        CHRSystemState::Destroy();
        ZqglFixture::TearDown();
    }

    void Install(const vivwrite::ArchiveWriter& archive) {
        const std::string path = install / "gamedata/scripts.viv";
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        ASSERT_TRUE(bytewrite::WriteFile(path, archive.build()));
        FILELOC_setroots(install.path().c_str(), disc.path().c_str());
        FILELOC_setuserroot(user.path().c_str());
        FILELOC_setinstalltype(0);
        FILELOC_setprompt(nullptr);
        ASSERT_TRUE(FILELOC_init());
        loader.CreateSlots();
        std::snprintf(loader.roots[0], sizeof loader.roots[0], "%s/", install.path().c_str());
        DIR_SetFileLoader(&loader);
    }

    void Tick() {
        DIR_Tick();
        for (int pass = 2; pass <= 3; ++pass)
            RENDER_TrajectoryPass(pass);
    }

    testsupport::TempDir install, disc, user;
    CAsyncFileLoader loader;
};

} // namespace

// The director's bank keeps its scripts in the archive's bundles: a directed
// script's shot loads bundle 00000000 on demand (the category's only script:
// the director cycles through a category from a random start) and plays it through the
// tick, and the bundle is let go again when the shot is over.
TEST_F(Director, ADirectedSceneLoadsItsScriptFromTheArchiveAndPlaysThroughTheTick) {
    scriptwrite::ShotSpec shot;
    shot.category = 0;
    shot.index = 0;
    Install(OneShot(shot, 5));

    DIR_LoadScripts();
    ASSERT_NE(DIR_GetBank(), nullptr);
    ASSERT_NE(DIR_GetArchive(), nullptr);
    CZRVScriptEntityDatabase* db = CZRVScriptEntityDatabase::Get();
    ASSERT_NE(db, nullptr);
    ASSERT_NE(db->DirPlayer(), nullptr);
    EXPECT_GE(DIR_GetArchive()->FindSlot("00000096"), 0); // held from the start

    db->DirPlayer()->Play(DIR_GetBank()->DirScriptAt(0, 0), nullptr, nullptr);
    Tick();
    EXPECT_GE(DIR_GetArchive()->FindSlot("00000000"), 0);
    Tick();
    const CSceneColourRecord* light = RENDER_GetGroupTrajA(0);
    EXPECT_EQ(light->scripted, 1);
    EXPECT_FLOAT_EQ(light->colour.x, 0.4f);
    EXPECT_FLOAT_EQ(light->colour.y, 0.2f);
    for (int i = 0; i < 20 && db->DirPlayer()->Script(); ++i)
        Tick();
    EXPECT_EQ(db->DirPlayer()->Script(), nullptr);
    EXPECT_EQ(light->controller, RENDER_GetGroupTrajB(0)); // back on its mount
    EXPECT_EQ(DIR_GetArchive()->FindSlot("00000000"), -1); // released after the shot
    EXPECT_GE(DIR_GetArchive()->FindSlot("00000096"), 0);  // never released
}

namespace {

std::vector<std::array<int, 3>> gMessages; // channel, first, second

template <int Channel> void Record(std::int32_t, void*, std::int32_t first, std::int32_t second) {
    gMessages.push_back({Channel, first, second});
}

} // namespace

// A shot's cue goes to the camera system and its end is announced on
// channel 14; its events reach their channels; the scene's stop channel 16.
TEST_F(Director, ShotsRaiseTheirCuesAndEvents) {
    EVInit();
    EVSetChannelCount(20);
    EVEnable();
    gMessages.clear();
    EVAddHandler(1, 3, Record<3>);
    EVAddHandler(1, 14, Record<14>);
    EVAddHandler(1, 16, Record<16>);

    scriptwrite::ShotSpec shot;
    shot.category = 0;
    shot.index = 0;
    shot.cue = 5;
    shot.events = {{0, 3, 7, 9}};
    Install(OneShot(shot, 4));
    DIR_LoadScripts();
    CZRVScriptEntityDatabase* db = CZRVScriptEntityDatabase::Get();
    ASSERT_NE(db, nullptr);
    db->DirPlayer()->Play(DIR_GetBank()->DirScriptAt(0, 0), nullptr, nullptr);
    Tick();
    EXPECT_EQ(CM_GetCue(), 5);
    EXPECT_TRUE(CZRVDirScriptPlayer::CueActive());
    for (int i = 0; i < 20 && db->DirPlayer()->Script(); ++i)
        Tick();
    const std::vector<std::array<int, 3>> expected = {
        {3, 7, 9}, {14, 1, 0}, {14, 5, 0}, {16, 1, 0}};
    EXPECT_EQ(gMessages, expected);
    EVShutdown();
}

namespace {

// A scene of `frames` frames moving the puck and the net the origin's end
// names (z = 0, mode 0: net object 2) to constant spots.
std::vector<std::uint8_t> PuckAndNetScene(std::uint16_t frames) {
    scriptwrite::ScriptSpec s;
    s.lastFrame = frames;
    for (std::uint8_t subtype : {0, 1}) {
        scriptwrite::CommandSpec c;
        c.channels = 6;
        c.length = std::int16_t(frames);
        c.keyed.assign(6, false);
        c.streams.assign(6, {});
        c.keyed[0] = true;
        c.streams[0] = {scriptwrite::KeySpec{0, 1, 100.0f * (subtype + 1), {}, 0}};
        c.extra = scriptwrite::Bytes(24, 0);
        scriptwrite::EntitySpec e;
        e.kind = 3;
        e.subtype = subtype;
        e.tracks.push_back({0, 0, {c}});
        s.entities.push_back(e);
    }
    s.extra = {0, 0, 0, 0};
    return scriptwrite::WriteScript(s);
}

} // namespace

// A scene takes the puck's and a net's drawn trajectories from the actors'
// AI trajectories; when it stops they go back to them, active, so play
// draws (and steps) the puck and the net again.
TEST_F(Director, AScenesPuckAndNetGoBackToTheirActorsAtTheStop) {
    Install(OneShot(scriptwrite::ShotSpec{}, 5));
    AI_DestroyObjects();
    AI_ResetWorld();
    AI_ResetAndInitObjects();
    CAITrajectory* ai[2] = {AIOBJ_Get(AI_HANDLE_PUCK)->ownTrajectory,
                            AIOBJ_Get(AI_HANDLE_NET_POS)->ownTrajectory};
    ASSERT_NE(ai[0]->trajectory, nullptr);
    ASSERT_NE(ai[1]->trajectory, nullptr);
    CTrajectory* drawn[2] = {ai[0]->trajectory, ai[1]->trajectory};
    RENDER_SetPuckTraj(drawn[0]);
    RENDER_SetNetTraj(AIOBJ_Get(AI_HANDLE_NET_NEG)->ownTrajectory->trajectory, 0);
    RENDER_SetNetTraj(drawn[1], 1);
    DIR_LoadScripts();
    CZRVScriptEntityDatabase* db = CZRVScriptEntityDatabase::Get();
    ASSERT_NE(db, nullptr);

    std::vector<std::uint8_t> image = PuckAndNetScene(4);
    ANIMSCRIPT_REQUEST request;
    request.script = reinterpret_cast<ANIMSCRIPT_HEADER*>(image.data());
    request.last = 4;
    ASSERT_EQ(db->AnimPlayer(0)->Play(request), 4);
    Tick();
    for (int i = 0; i < 2; ++i) {
        EXPECT_NE(drawn[i]->controller, ai[i]) << i << ": the scene drives it";
        EXPECT_EQ(ai[i]->trajectory, nullptr) << i;
    }
    for (int i = 0; i < 20 && db->AnimPlayer(0)->Script(); ++i)
        Tick();
    ASSERT_EQ(db->AnimPlayer(0)->Script(), nullptr);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(drawn[i]->controller, ai[i]) << i;
        EXPECT_EQ(ai[i]->trajectory, drawn[i]) << i;
        EXPECT_EQ(ai[i]->active & 0xFF, 1) << i;
    }
    RENDER_SetPuckTraj(nullptr);
    RENDER_SetNetTraj(nullptr, 0);
    RENDER_SetNetTraj(nullptr, 1);
    DIR_Shutdown();
    AI_DestroyObjects();
}

// A set is prepared from the bank by category and index; a category or
// index past the bank finds none; a stop while gameplay is filmed keeps the
// prepared set's category and only forgets its index.
TEST_F(Director, APreparedSetStaysWhileGameplayIsFilmed) {
    scriptwrite::ShotSpec shot;
    shot.category = 0;
    shot.index = 0;
    Install(OneShot(shot, 5));
    DIR_LoadScripts();
    ASSERT_NE(DIR_GetBank(), nullptr);
    DIR_Reset();
    struct Case {
        int category, index;
        bool found;
    };
    const Case cases[] = {
        {0, 0, true}, {0, 1, false}, {1, 0, false}, {97, 0, false}, {-1, 0, false}};
    for (const Case& c : cases) {
        EXPECT_EQ(DIR_PrepareScript(c.category, c.index) != nullptr, c.found)
            << c.category << " " << c.index;
        EXPECT_EQ(DIR_IsIdle(), !c.found);
    }
    ASSERT_NE(DIR_PrepareScript(0, 0), nullptr);
    DIR_StartGameplay();
    DIR_StopScript();
    EXPECT_FALSE(DIR_IsIdle()) << "the set is kept while gameplay is filmed";
    EXPECT_EQ(DIR_State().preparedIndex, -1);
    DIR_ClearGameplayCalled();
    DIR_StopScript();
    EXPECT_TRUE(DIR_IsIdle());
}
