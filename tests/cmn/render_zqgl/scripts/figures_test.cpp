/*
 * Plays scripted scenes over a three-figure match and checks how a scene takes a figure from
 * gameplay, moves its actor and lets the figure go. The fixture builds a skeleton, one set of
 * parts and two sets of requests over those parts, then gives the script database an archive
 * holding one bundle made in memory. Play starts a script image on player 0 and SCRIPTS_Tick
 * advances it. The results are read from the gameplay request, the alternate request, their shared
 * part and the actor's trajectory.
 */
#include "animwrite/animwrite.h"
#include "cmn/render_zqgl/actors/renderactor.h"
#include "cmn/render_zqgl/scenetraj.h"
#include "cmn/render_zqgl/scripts/entities.h"
#include "cmn/render_zqgl/scripts/scriptbank.h"
#include "cmn/replay/cameras/scriptcams.h"
#include "lib/anim/anim.h"
#include "lib/anim/player_part.h"
#include "lib/anim/player_request.h"
#include "lib/anim/skeleton.h"
#include "lib/animscript/script_alloc.h"
#include "lib/platform/files/asyncload.h"
#include "lib/platform/files/filesys.h"
#include "lib/platform/memory/heap.h"
#include "lib/platform/memory/mem.h"
#include "scriptwrite/bundlewrite.h"
#include "support/zqgl_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <list>
#include <vector>

namespace {

const int kBones = int(animwrite::PlayerBoneNames().size());

// Bone 1 ("hips") travels along z over ten frames.
animwrite::RecordSpec Stride() {
    // There is one code list per bone, and an empty list leaves that bone without data. Only bone
    // 1 has a code, which takes the three floats of each frame's row: (0, 0, 0) at frame 0 up to
    // (0, 0, 9) at frame 9.
    std::vector<std::vector<std::uint32_t>> codes(kBones, std::vector<std::uint32_t>{});
    codes[1] = {2};
    std::vector<std::vector<float>> values;
    for (int f = 0; f < 10; ++f)
        values.push_back({0, 0, float(f)});
    return animwrite::SignatureRecord(codes, values);
}

struct Clock : CTimeSource {
    Clock() { SetRate(9900, 330); }
};

// Copies the bytes into pool memory for the archive to adopt. The fixture keeps no pointer to the
// copy and does not free it.
std::uint8_t* Arena(const std::vector<std::uint8_t>& bytes) {
    auto* p = static_cast<std::uint8_t*>(MEM_alloc("test image", bytes.size(), 0));
    std::memcpy(p, bytes.data(), bytes.size());
    return p;
}

// A scene whose actor (role 3: actor 1) plays animation 7 of bundle 42
// with the record's flags.
scriptwrite::ScriptSpec Skater(std::uint8_t flags) {
    scriptwrite::ScriptSpec s;
    // Matches the bundle name "00000042" that SetUp adopts; the animation number is looked up in
    // that bundle.
    s.bundle = 42;
    s.lastFrame = 6;
    scriptwrite::CommandSpec c;
    c.channels = 6;
    c.length = 3;
    // No channel is keyed and all six streams are empty, so the command carries no position data
    // and any movement must come from the animation.
    c.keyed.assign(6, false);
    c.streams.assign(6, {});
    // The 16-byte animation record follows the channels: the animation number in byte 0, the flags
    // in byte 10 and the duration as a float in bytes 12 to 15.
    std::vector<std::uint8_t> record(16, 0);
    record[0] = 7;
    record[10] = flags;
    const float duration = 1;
    std::memcpy(record.data() + 12, &duration, 4);
    c.extra.insert(c.extra.end(), record.begin(), record.end());
    scriptwrite::EntitySpec skater;
    skater.kind = 0;
    skater.subtype = 5;
    skater.tracks.push_back({0, 0, {c}});
    skater.extra = {0, 0, 0, 0};
    s.entities.push_back(skater);
    s.extra = {0, 0, 0, 0};
    return s;
}

// The match's figures under the scripts: gameplay requests over three
// figures, the scripts' second requests over the same parts, and a bundle
// (adopted from memory) whose animation 7 the scene's actor plays.
class ScriptedFigures : public ZqglFixture {
protected:
    void SetUp() override {
        ZqglFixture::SetUp();
        MEM_init();
        MEM_setuppools(0);
        ASSERT_TRUE(FILESYS_init(16, 0, 64)); // the archive looks for its file, absent here
        ANIM_Init();
        CSkeleton::InitMaxBones(50);
        const auto skel = animwrite::WriteSkeleton(animwrite::PlayerSkeleton());
        skelImage = static_cast<std::uint8_t*>(HEAP_alloc("skel", std::int32_t(skel.size()), 0));
        std::memcpy(skelImage, skel.data(), skel.size());
        ASSERT_TRUE(skeleton.Load(skelImage, -1));
        ASSERT_TRUE(PLAYERANIM_CreateParts(&skeleton, 3));
        // Both request sets are built over the same parts, which is why a scene has to take a
        // figure from gameplay before it can drive it.
        PLAYERANIM_Init(3, PLAYERANIM_GetParts(), &clockA, &clockB);
        PLAYERANIM_InitAlt(3, PLAYERANIM_GetParts(), &clockA, &clockB);
        RENDER_ResetSceneTrajs();
        CM_ResetScriptCameras();
        ASSERT_TRUE(RENDER_PreInit());
        // Casts actor 1 in the role the scene's skater asks for, so that entity 0 resolves to
        // Skeleton(1).
        RENDER_GetActorList()->actors[1].kindWord = 3;
        db = CZRVScriptEntityDatabase::Create(nullptr);
        archive = new CScriptsArchive(loader);
        db->SetArchive(archive);
        // The scene's movement is written to this trajectory, which the root motion test reads.
        db->Skeleton(1)->SetDriven(&actor);

        animwrite::BankSpec bank;
        bank.name = "bundle";
        for (const char* name : {"glide_e", "glide_r", "glide_t"}) {
            // The index is taken before the record is added, so the three names point at records
            // 0, 1 and 2.
            bank.animations.push_back({name, int(bank.records.size())});
            bank.records.push_back(Stride());
        }
        const auto object = animwrite::WriteBank(bank);
        const auto map = scriptwrite::WriteBundleMap({{7, "glide_t"}});
        // The order is object, script, map. The script is left out because Play supplies its own
        // image.
        std::uint8_t* images[3] = {Arena(object), nullptr, Arena(map)};
        const std::uint32_t sizes[3] = {std::uint32_t(object.size()), 0, std::uint32_t(map.size())};
        archive->Adopt(0, "00000042", images, sizes);
    }
    void TearDown() override {
        // The database goes first because it still points at the archive deleted next. The
        // skeleton's image is likewise freed only after the skeleton is unloaded.
        CZRVScriptEntityDatabase::Destroy();
        delete archive;
        actor.Detach();
        RENDER_ReleaseActorList();
        RENDER_ResetSceneTrajs();
        PLAYERANIM_Shutdown();
        PLAYERANIM_ShutdownAlt();
        PLAYERANIM_ReleaseParts();
        skeleton.Unload();
        CSkeleton::ReleaseBuffers();
        HEAP_free(skelImage);
        ANIM_Shutdown();
        ANIM_SetPlayerScale(false);
        FILESYS_shutdown();
        ZqglFixture::TearDown();
    }

    // The request points into the image's bytes, so the image must outlive the scene. A std::list
    // keeps earlier images in place when later calls add more. The result is the player's own; the
    // tests expect it to equal the last frame asked for.
    int Play(const scriptwrite::ScriptSpec& spec, int last) {
        std::vector<std::uint8_t>& image = scripts.emplace_back(scriptwrite::WriteScript(spec));
        ANIMSCRIPT_REQUEST request;
        request.script = reinterpret_cast<ANIMSCRIPT_HEADER*>(image.data());
        request.last = last;
        return db->AnimPlayer(0)->Play(request);
    }

    Clock clockA, clockB;
    CSkeleton skeleton;
    std::uint8_t* skelImage = nullptr;
    CAsyncFileLoader loader;
    CScriptsArchive* archive = nullptr;
    CZRVScriptEntityDatabase* db = nullptr;
    CTrajectory actor;
    std::list<std::vector<std::uint8_t>> scripts;
};

} // namespace

TEST_F(ScriptedFigures, AScenePlaysItsBundlesAnimationOnTheActorsSecondRequestAndHandsBack) {
    // The figure walks in gameplay before the scene.
    const CScriptAnimEntry* glide = archive->FindAnimEntry("00000042", 7);
    ASSERT_NE(glide, nullptr);
    ASSERT_NE(glide->First(), nullptr);
    // Gameplay gets a live request first, so that the null check after Play shows the scene took
    // it away.
    CPlayerAnimRequest* game = PLAYERANIM_GetRequest(1);
    game->SetAnim(glide->First(), 0, 3, 1, 0, nullptr);
    game->Activate();
    ASSERT_NE(game->active, nullptr);

    const scriptwrite::ScriptSpec s = Skater(0);
    ASSERT_EQ(Play(s, 6), 6);
    EXPECT_EQ(db->AnimPlayer(0)->EntityPlayer(0), db->Skeleton(1));
    EXPECT_EQ(game->active, nullptr); // scene start took the figure from gameplay

    SCRIPTS_Tick();
    CPlayerAnimRequest* alt = PLAYERANIM_GetAltRequest(1);
    ASSERT_NE(alt->active, nullptr);
    EXPECT_EQ(alt->list[0], glide->First());
    EXPECT_EQ(alt->list[1], glide->Second());
    EXPECT_EQ(alt->list[2], glide->Third());
    // The tag is the animation number from the script's record, the same key the bundle's map
    // binds to "glide_t".
    EXPECT_EQ(alt->tag, 7u);
    auto* part = dynamic_cast<CPlayerAnimPart*>(alt->part);
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(part->GetMode(), 2);

    // The scene's last frame is 6, so ten ticks are enough. The bound turns a scene that never
    // ends into a failed check instead of a hang.
    for (int i = 0; i < 10 && db->AnimPlayer(0)->Script(); ++i)
        SCRIPTS_Tick();
    ASSERT_EQ(db->AnimPlayer(0)->Script(), nullptr);
    EXPECT_EQ(part->GetMode(), 0);
    EXPECT_EQ(alt->active, nullptr); // the scripts' request is flushed at the stop
}

// The animation's root motion moves the actor unless its record says no
// root motion: then only the position channels (none here) would.
TEST_F(ScriptedFigures, RootMotionMovesTheActorUnlessTheRecordTurnsItOff) {
    for (auto [flags, moves] : std::vector<std::pair<std::uint8_t, bool>>{{0, true}, {2, false}}) {
        // Clears the movement of the first case, which would otherwise make the second appear to
        // move.
        actor.Reset();
        ASSERT_EQ(Play(Skater(flags), 6), 6);
        for (int i = 0; i < 3; ++i) {
            SCRIPTS_Tick();
            // Both passes run after each tick, in this order, before the position is read.
            TRAJECTORY_RunPass(&actor, 2);
            TRAJECTORY_RunPass(&actor, 3);
        }
        EXPECT_EQ(actor.p.x != 0 || actor.p.z != 0, moves) << int(flags) << " " << actor.p.z;
        // Ends the scene here so that the next case starts its own on an idle player.
        db->AnimPlayer(0)->Stop();
    }
}
