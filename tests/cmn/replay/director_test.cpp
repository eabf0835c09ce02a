#include "cmn/replay/director.h"

#include "bytewrite/bytewrite.h"
#include "cmn/ai/core/aiobject.h"
#include "cmn/ai/core/aitrajectory.h"
#include "cmn/ai/match/matchworld.h"
#include "cmn/gameinterface/gamedata.h"
#include "cmn/render_zqgl/actors/renderactor.h"
#include "cmn/render_zqgl/r2d.h"
#include "cmn/render_zqgl/scenetraj.h"
#include "cmn/render_zqgl/scripts/entities.h"
#include "cmn/render_zqgl/scripts/scriptbank.h"
#include "cmn/replay/autoreplay.h"
#include "cmn/replay/cameras/scriptcams.h"
#include "cmn/replay/cuescript.h"
#include "cmn/replay/dirbuffers.h"
#include "cmn/replay/dircue.h"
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

#include <algorithm>
#include <array>
#include <cmath>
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

// A whole play of the scene image, its placement by callback `word`.
ANIMSCRIPT_REQUEST SceneRequest(std::vector<std::uint8_t>& image, std::uint32_t word) {
    ANIMSCRIPT_REQUEST request;
    request.script = reinterpret_cast<ANIMSCRIPT_HEADER*>(image.data());
    request.last = 4;
    request.word = word;
    return request;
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
    ASSERT_EQ(db->AnimPlayer(0)->Play(SceneRequest(image, 0)), 4);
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

namespace {

// A bank whose animation category holds `bundles` on-demand scripts (bundle
// i a light scene of `frames` frames) and whose directed categories are
// `cats`; every bundle is in the archive except those in `missing`.
vivwrite::ArchiveWriter Scripted(const std::vector<scriptwrite::DirCategorySpec>& cats, int bundles,
                                 std::uint16_t frames, const std::vector<int>& missing = {}) {
    scriptwrite::BankSpec bank;
    bank.kind = 1;
    bank.animCategories.assign(1, std::vector<scriptwrite::ScriptSpec>(std::size_t(bundles)));
    bank.dirCategories = cats;
    vivwrite::ArchiveWriter archive;
    archive.add("scdata.sbk", scriptwrite::WriteBank(bank));
    for (int i = 0; i < bundles; ++i) {
        if (std::find(missing.begin(), missing.end(), i) != missing.end())
            continue;
        scriptwrite::BundleSpec bundle;
        bundle.id = std::uint32_t(i);
        bundle.script = scriptwrite::WriteScript(LightScene(frames));
        scriptwrite::AddBundle(archive, bundle);
    }
    return archive;
}

scriptwrite::ShotSpec ShotOf(std::uint16_t script) {
    scriptwrite::ShotSpec shot;
    shot.index = script;
    return shot;
}

// One set whose sequences each play one shot of its own script (sequence
// i: bundle first + i), with `variants` variants each.
scriptwrite::DirCategorySpec Steps(const std::vector<std::string>& names, int first,
                                   int variants = 1) {
    scriptwrite::DirCategorySpec cat;
    cat.name = "cue_cat";
    scriptwrite::DirScriptSpec set;
    set.name = "the_set";
    for (std::size_t i = 0; i < names.size(); ++i) {
        scriptwrite::CatSequenceSpec seq;
        seq.name = names[i];
        seq.chosen = 0;
        std::vector<std::vector<scriptwrite::ShotSpec>> perVariant;
        for (int v = 0; v < variants; ++v) {
            seq.variants.push_back("var_" + std::to_string(v));
            perVariant.push_back({ShotOf(std::uint16_t(first + int(i)))});
        }
        cat.sequences.push_back(seq);
        set.shots.push_back(perVariant);
    }
    cat.scripts.push_back(set);
    return cat;
}

} // namespace

// The script buffers: a descriptor already held is found again, a third
// different one finds no slot; a variant past a sequence's count plays
// variant 0; each claim starts loading its shots' bundles, unheld, until the
// archive's three slots (one kept for 00000096) are taken.
TEST_F(Director, ScriptBuffersClaimSlotsAndPrefetchUntilTheArchiveIsFull) {
    Install(Scripted({Steps({"a", "b", "c", "d"}, 0, 2), Steps({"e"}, 4)}, 5, 4));
    DIR_Init2();
    DirScriptBufferManager* buffers = DirScriptBufferManager::Get();
    ASSERT_NE(buffers, nullptr);
    CScriptsArchive* archive = DIR_GetArchive();

    ScriptDescriptor first{0, 0, {1, 2, 7, -1, 0}};
    EXPECT_EQ(buffers->Claim(first), 0);
    // Bundle 00000096 is kept: the first two shots' bundles fill the others.
    EXPECT_GE(archive->FindSlot("00000000"), 0);
    EXPECT_GE(archive->FindSlot("00000001"), 0);
    EXPECT_EQ(archive->FindSlot("00000002"), -1) << "the archive was full";
    EXPECT_FALSE(archive->Slot(archive->FindSlot("00000000")).held);
    const CDirPlayRequest& request = buffers->Slot(0).request;
    ASSERT_EQ(request.SequenceCount(), 4);
    const int variants[4] = {1, 0, 0, 0}; // 2 and 7 are past the two variants, -1 below
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(request.Variant(i), variants[i]) << i;

    EXPECT_EQ(buffers->Claim(first), 0) << "the same descriptor";
    EXPECT_EQ(buffers->Slot(0).request.Script(), request.Script());
    ScriptDescriptor second{1, 0, {}};
    EXPECT_EQ(buffers->Claim(second), 1);
    ScriptDescriptor third{0, 0, {0, 0, 0, 0, 1}};
    EXPECT_EQ(buffers->Claim(third), -1);
    ScriptDescriptor outside{97, 0, {}};
    EXPECT_EQ(buffers->Claim(outside), -1);

    EXPECT_TRUE(buffers->Release(1));
    EXPECT_FALSE(buffers->Release(1));
    EXPECT_EQ(buffers->Claim(outside), 1) << "a free slot takes it";
    EXPECT_EQ(buffers->Slot(1).request.Script(), nullptr) << "a set the bank does not hold";
}

namespace {

struct Seen {
    std::vector<std::string> steps; // the steps' names as the DCAT box shows them
    std::vector<std::string> replaySteps;
    std::string cat, set, variant;
    int ticks = 0;
    int starts = 0; // ticks that left the director playing after one that did not
};

// The cue state drives the director through the real tick until `steps`
// step changes were seen (or 200 ticks).
Seen RunCue(std::size_t steps, int ticks = 200) {
    Seen seen;
    bool playing = false;
    DIRCUE_Reset();
    DIRCUE_Enter();
    while (seen.steps.size() < steps && seen.ticks < ticks) {
        DIRCUE_Update();
        DIR_Tick();
        for (int pass = 2; pass <= 3; ++pass)
            RENDER_TrajectoryPass(pass);
        ++seen.ticks;
        seen.starts += DIR_State().scriptplaying && !playing ? 1 : 0;
        playing = DIR_State().scriptplaying != 0;
        const std::string step = DIR_DcatText(2);
        if (!step.empty() && (seen.steps.empty() || seen.steps.back() != step)) {
            seen.steps.push_back(step);
            if (DIR_IsReplayScript())
                seen.replaySteps.push_back(step);
        }
        if (seen.cat.empty()) {
            seen.cat = DIR_DcatText(0);
            seen.set = DIR_DcatText(1);
            seen.variant = DIR_DcatText(3);
        }
    }
    return seen;
}

} // namespace

// The cue state plays its cue's set step by step through the buffers, the
// directed-script player waiting between steps; the DCAT box names what
// plays, and the step named "REPLAY" is the replay step. After the last
// step the cue's set starts again. Leaving the state lets the request go.
TEST_F(Director, TheCueStatePlaysASetStepByStepAndShowsItInTheDcatBox) {
    Install(Scripted({Steps({"intro", "REPLAY"}, 0)}, 2, 3));
    DIR_Init();
    DIR_Init2();
    const Seen seen = RunCue(3);
    const std::vector<std::string> steps = {"intro", "REPLAY", "intro"};
    EXPECT_EQ(seen.steps, steps);
    EXPECT_EQ(seen.replaySteps, std::vector<std::string>{"REPLAY"});
    EXPECT_EQ(seen.cat, "cue_cat (1/97)");
    EXPECT_EQ(seen.set, "the_set");
    EXPECT_EQ(seen.variant, "var_0 (1/1)");
    EXPECT_GE(DIR_State().dcatSprite, 0);
    const R2DSlot* slot = R2D_GetSlot(DIR_State().dcatSprite);
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(slot->x, 180);
    EXPECT_EQ(slot->y, 310);
    EXPECT_EQ(DIR_CategoryArgCount(0), 2);
    EXPECT_EQ(DIR_CategoryArgCount(1), 0);

    DIRCUE_Exit();
    EXPECT_TRUE(DIR_IsIdle());
    EXPECT_FALSE(DirScriptBufferManager::Get()->Slot(0).inUse);
    DIR_Tick();
    EXPECT_EQ(DIR_State().dcatSprite, -1) << "the box goes with the state";
    EXPECT_STREQ(DIR_DcatText(0), "");
}

// The story's cue scripts read the bank's steps (cue 21 of three, the others
// of one); the interlude plays cue 21 with a drawn variant through its steps,
// its "REPLAY" step submitting nothing, and a stop ends it at once.
TEST_F(Director, TheInterludePlaysCue21ThroughItsStepsWithoutAReplay) {
    std::vector<scriptwrite::DirCategorySpec> cats(22, Steps({"only"}, 0));
    cats[21] = Steps({"LIGHTS", "REPLAY", "LIGHTS"}, 0);
    Install(Scripted(cats, 3, 3));
    DIR_Init();
    DIR_Init2();
    EXPECT_EQ(DIR_GetCueSteps(21), 3);
    EXPECT_EQ(DIR_GetCueSteps(20), 1);
    EXPECT_EQ(DIR_GetCueSteps(22), 0);
    CAutoReplayDirector& d = CAutoReplayDirector::Get();
    d.Release();
    d.replayType = 0; // a story's earlier cue: the interlude forgets it
    d.StartInterlude();
    ASSERT_EQ(d.running, 1);
    EXPECT_EQ(d.slots[0].words[0], 21);
    EXPECT_TRUE(d.slots[0].words[2] == 1 || d.slots[0].words[2] == 2);
    EXPECT_EQ(DIR_CurrentCue(), 21);
    std::vector<std::int32_t> steps = {DIR_CurrentStep()};
    while (!d.Update())
        steps.push_back(DIR_CurrentStep());
    EXPECT_EQ(steps, (std::vector<std::int32_t>{0, 1, 2}));
    EXPECT_EQ(d.stepReplays, 0);
    EXPECT_EQ(d.request, nullptr);
    d.StartInterlude();
    d.StopInterlude();
    EXPECT_EQ(d.running, 0);
    EXPECT_EQ(DIR_CurrentCue(), -1);
    d.Release();
}

// A step whose bundle the archive does not hold is reported and stopped at
// once, never waited for; the cue state goes on with the next request
// (which, its step past the set's last, plays the first step again).
TEST_F(Director, AStepWhoseBundleIsMissingStopsInsteadOfWaiting) {
    Install(Scripted({Steps({"there", "gone"}, 0)}, 2, 3, {1}));
    DIR_Init();
    DIR_Init2();
    const Seen seen = RunCue(3, 16);
    EXPECT_EQ(seen.steps, std::vector<std::string>{"there"}) << "the missing step never plays";
    EXPECT_EQ(DIRCUE_State().step, 1);
    // "there" for four ticks, "gone" stopped in the tick it started, then
    // the set again every four ticks.
    EXPECT_EQ(seen.starts, 4);
    const int held = DIR_GetArchive()->FindSlot("00000001");
    EXPECT_TRUE(held < 0 || !DIR_GetArchive()->Slot(held).held) << "no slot kept for it";
    DIRCUE_Exit();
}

namespace {

struct PlaceCase {
    std::uint32_t index;
    int actor;      // -1: no actor for the first role
    float x, z;     // the actor's position
    float heading;  // radians
    float in[3];    // the script's placement: x, z, angle in degrees
    int outX, outZ; // the placement afterwards
    int angle;      // 16-bit, 65536 a full turn
    std::uint32_t status;
};

} // namespace

// The placement callbacks by index, on the actor of the script's first role
// (handle 3 of the first team, 23 of the second), as the entity database's
// hook hands them the script's float placement.
TEST_F(Director, PlacementCallbacksPlaceAScriptByItsFirstRole) {
    AI_DestroyObjects();
    AI_ResetWorld();
    AI_ResetAndInitObjects();
    ASSERT_EQ(AIOBJ_Get(3)->team, 0);
    ASSERT_EQ(AIOBJ_Get(23)->team, 1);
    ASSERT_NE(AIOBJ_Get(3)->offIce, 0);
    DIR_SetPlacementCallbacks();
    const float kHalfTurn = 3.14159265f;
    const PlaceCase cases[] = {
        // 9: the actor's own end, 10 the other; team set plays the far end.
        {9, 23, 100, 200, 0, {0, 0, 0}, 100, 1500, 0x8000, 0},
        {9, 3, 100, 200, 0, {0, 0, 0}, 100, -1500, 0, 0},
        {9, 23, 1500, 3600, 0, {0, 0, 0}, 1200, 3400, 0x8000, 0},
        {10, 23, 100, 200, 0, {0, 0, 0}, 100, -1500, 0, 0},
        {10, 3, -1300, -3500, 0, {0, 0, 0}, -1200, 1500, 0x8000, 0},
        {11, 3, 100, 200, 0, {0, 0, 0}, 100, 200, 0x8000, 0},
        {11, 3, 100, -5000, 0, {0, 0, 0}, 100, -3400, 0, 0},
        // 1 and 2: at the actor, facing his heading or keeping the angle.
        {1, 3, 40, -60, kHalfTurn / 2, {0, 0, 0}, 40, -60, 0x4000, 0},
        {2, 3, 40, -60, kHalfTurn / 2, {0, 0, 90}, 40, -60, 0x4000, 0},
        // 3 and 4 turn the scene round for a team flag clear or set.
        {3, 3, 0, 0, 0, {10, 20, 0}, -10, -20, 0x8000, 0},
        {3, 23, 0, 0, 0, {10, 20, 0}, 10, 20, 0, 0},
        {4, 23, 0, 0, 0, {10, 20, 90}, -10, -20, 0xC000, 0},
        // 5 and 6 answer on his status byte (set: not on the ice yet); bit 0
        // mirrors.
        {5, 3, 0, 0, 0, {10, 20, 0}, 10, 20, 0, 0},
        {6, 3, 0, 0, 0, {10, 20, 0}, 10, 20, 0, 3},
        // 12: the last placement and result again.
        {12, -1, 0, 0, 0, {0, 0, 0}, 10, 20, 0, 3},
        // None: -1 means 0; past the table or without the actor nothing.
        {0xFFFFFFFFu, 3, 0, 0, 0, {10, 20, 45}, 10, 20, 0x2000, 0},
        {13, 3, 0, 0, 0, {10, 20, 45}, 10, 20, 0x2000, 7},
        {9, -1, 0, 0, 0, {10, 20, 45}, 10, 20, 0x2000, 7},
    };
    for (const PlaceCase& c : cases) {
        const CAIObject* actor = c.actor < 0 ? nullptr : AIOBJ_Get(c.actor);
        if (actor) {
            actor->trajectory->SetPosition(c.x, c.z);
            actor->trajectory->SetHeading(CAngle(c.heading));
        }
        float placement[6] = {c.in[0], 0, c.in[1], 0, c.in[2], 0};
        std::uint32_t status = 7;
        const CAIObject* const actors[1] = {actor};
        DIR_PlaceScript(nullptr, placement, status, c.index, actors, 1);
        EXPECT_EQ(int(placement[0]), c.outX) << c.index << " " << c.actor;
        EXPECT_EQ(int(placement[2]), c.outZ) << c.index << " " << c.actor;
        EXPECT_EQ(int(std::lround(placement[4] * 182.04445f)) & 0xFFFF, c.angle)
            << c.index << " " << c.actor;
        EXPECT_EQ(status, c.status) << c.index << " " << c.actor;
    }
    AI_DestroyObjects();
}

// A scene started with callback 8 is placed at the puck, kept on the rink's
// inner part.
TEST_F(Director, ASceneOfCallbackEightStartsAtThePuck) {
    Install(OneShot(scriptwrite::ShotSpec{}, 5));
    AI_DestroyObjects();
    AI_ResetWorld();
    AI_ResetAndInitObjects();
    AIOBJ_Get(AI_HANDLE_PUCK)->trajectory->SetPosition(500, 3600);
    DIR_LoadScripts();
    CZRVScriptEntityDatabase* db = CZRVScriptEntityDatabase::Get();
    ASSERT_NE(db, nullptr);
    std::vector<std::uint8_t> image = PuckAndNetScene(4);
    ASSERT_EQ(db->AnimPlayer(0)->Play(SceneRequest(image, 8)), 4);
    EXPECT_FLOAT_EQ(db->Object(0)->Origin()[0], 500);
    EXPECT_FLOAT_EQ(db->Object(0)->Origin()[2], 3400);
    EXPECT_EQ(DIR_State().lastZ, 3400);
    db->AnimPlayer(0)->Stop();
    DIR_Shutdown();
    AI_DestroyObjects();
}

// Only a match of mode 9 shows the blinking text (at 230, 20); the
// director's shutdown takes it away.
TEST_F(Director, TheBlinkingTextShowsInModeNineAlone) {
    for (const int mode : {0, 9}) {
        DIR_Reset();
        g_GameData.gameMode = std::uint8_t(mode);
        DIR_Init();
        const int sprite = DIR_State().blinkSprite;
        EXPECT_EQ(sprite >= 0, mode == 9) << mode;
        if (sprite >= 0) {
            const R2DSlot* slot = R2D_GetSlot(sprite);
            ASSERT_NE(slot, nullptr);
            EXPECT_EQ(slot->x, 230);
            EXPECT_EQ(slot->y, 20);
            EXPECT_EQ(slot->callback, &DIR_BlinkText);
        }
        DIR_Shutdown();
        EXPECT_EQ(DIR_State().blinkSprite, -1);
    }
    g_GameData.gameMode = 0;
}

// With the camera 3000 behind a scripted actor, the unscripted actors in
// front of it are hidden from the picture; after a camera change also those
// within 480 of it in x and in z, but never a goalie. The marks are the
// render actors' alone: the match's own records stay as they were.
TEST_F(Director, ActorsBlockingAScriptedSceneAreHiddenFromThePictureOnly) {
    AI_DestroyObjects();
    AI_ResetWorld();
    AI_ResetAndInitObjects();
    for (int i = 0; i < 47; ++i)
        if (CAIObject* a = AIOBJ_Get(i))
            a->trajectory->SetPosition(1000, 3000);
    struct Case {
        int actor;
        float x, z;
        bool hiddenByCheck, hiddenWithout;
    };
    const Case cases[] = {
        {5, 300, 0, true, false},   // beside the scripted actor
        {6, 480, -480, true, true}, // the corner of the square, and nearer the camera
        {7, 500, 0, false, false},  // outside the square
        {8, 0, -1000, true, true},  // between the camera and the scene
        {18, 100, 0, false, false}, // a goalie stays
    };
    std::uint8_t scripted[47] = {};
    scripted[3] = 1;
    AIOBJ_Get(3)->trajectory->SetPosition(0, 0);
    for (const Case& c : cases)
        AIOBJ_Get(c.actor)->trajectory->SetPosition(c.x, c.z);
    const std::uint8_t offIce = AIOBJ_Get(5)->offIce;
    const float camera[3] = {0, 500, -3000};
    for (const bool check : {true, false}) {
        DIR_ShowActors();
        DIR_HideActors(scripted, camera, check);
        for (const Case& c : cases)
            EXPECT_EQ(RENDER_GetActorList()->Get(c.actor)->drawHidden != 0,
                      check ? c.hiddenByCheck : c.hiddenWithout)
                << c.actor << " check " << check;
        EXPECT_EQ(RENDER_GetActorList()->Get(3)->drawHidden, 0) << "the scripted actor";
        EXPECT_EQ(RENDER_GetActorList()->Get(20)->drawHidden, 0) << "behind the scene";
    }
    EXPECT_EQ(AIOBJ_Get(5)->offIce, offIce);
    // Without cameras (or in play) every actor is drawn again.
    DIR_HideBlockers();
    for (const Case& c : cases)
        EXPECT_EQ(RENDER_GetActorList()->Get(c.actor)->drawHidden, 0) << c.actor;
    AI_DestroyObjects();
}
