// The tree that hockey-content writes, loaded through the game's readers:
// skeletons and their looked-up bones, the player bank's 647 triples and
// each id's frame needs from the manifest, the drive the player controller
// reads, the face and hand banks and the collision templates.
#include "cmn/ai/core/aianimtree.h"
#include "cmn/ai/core/aisolver.h"
#include "cmn/ai/core/aituning.h"
#include "cmn/ai/physics/bodycoll.h"
#include "cmn/ai/physics/puckbody.h"
#include "cmn/ai/team/defence/ccheck.h"
#include "cmn/ai/team/goalie/goaliesave.h"
#include "cmn/ai/team/offence/deke.h"
#include "cmn/render_zqgl/skeleton/zrvskel.h"
#include "content/aidata.h"
#include "content/content.h"
#include "content/json.h"
#include "lib/anim/anim.h"
#include "lib/anim/body_parts.h"
#include "lib/anim/player_banks.h"
#include "lib/anim/player_part.h"
#include "lib/anim/player_request.h"
#include "lib/anim/skeleton.h"
#include "lib/geomlib/allocator.h"
#include "lib/geomlib/geomlib.h"
#include "lib/geomlib/physics.h"
#include "lib/geomlib/resolver.h"
#include "lib/geomlib/shapes.h"
#include "lib/platform/files/fileloc.h"
#include "lib/platform/files/viv.h"
#include "lib/platform/memory/mem.h"
#include "lib/zqgl/anim/channel.h"
#include "lib/zqgl/anim/memory_manager.h"
#include "rmwrite/rmset.h"
#include "support/built_tree.h"
#include "support/content_tree_fixture.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr float kPi = 3.14159265f;

std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

struct Tables {
    std::string skeletons, anims, bodyparts, templates;
    Tables() {
        const std::string dir = content::DefaultDataDir();
        skeletons = Read(dir + "/skeletons.json");
        anims = Read(dir + "/anims.json");
        bodyparts = Read(dir + "/bodyparts.json");
        templates = Read(dir + "/templates.json");
    }
};

struct FakeClock : CTimeSource {
    FakeClock() { SetRate(9900, 330); }
};

// Records every event a channel fires: (listener index, time, value).
struct Recorder : ZQGLAnim::EventHandler {
    struct Fired {
        int index;
        float time, value;
    };
    void OnEvent(float, const ZQGLAnim::EventKey& key, void*) override {
        float value = 0;
        std::memcpy(&value, key.payload, 4);
        fired.push_back({key.index, key.time, value});
    }
    std::vector<Fired> fired;
};

class ContentTree : public ContentTreeFixture {
protected:
    static void SetUpTestSuite() {
        tree = new content::Tree(testsupport::BuiltTree());
        std::string error;
        dir = new testsupport::TempDir;
        ASSERT_TRUE(testsupport::CopyBuiltTree(dir->path(), &error)) << error;
        manifest = new content::Json;
        const auto& bytes = (*tree)[content::kManifest];
        ASSERT_TRUE(content::ParseJson(std::string(bytes.begin(), bytes.end()), manifest, &error))
            << error;
    }
    static void TearDownTestSuite() {
        delete manifest;
        delete dir;
        delete tree;
    }
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(StartOn(dir->path(), content::kMaxBones)); }
    static const content::Json& Section(const char* name) { return *manifest->Find(name); }
    static int Int(const content::Json& row, const char* name) {
        return int(row.Find(name)->number);
    }

    static content::Tree* tree;
    static testsupport::TempDir* dir;
    static content::Json* manifest;
};
content::Tree* ContentTree::tree = nullptr;
testsupport::TempDir* ContentTree::dir = nullptr;
content::Json* ContentTree::manifest = nullptr;

} // namespace

TEST_F(ContentTree, TheRenderMethodsFileHoldsTheMethodSet) {
    const auto& methods = (*tree)["gamedata/zqglrm.o"];
    EXPECT_EQ(methods, rmwrite::BuildRenderMethodSet().Write());
    for (const rmwrite::SetMethod& m : rmwrite::RenderMethodSet()) {
        const std::string symbol = m.name;
        EXPECT_NE(std::search(methods.begin(), methods.end(), symbol.begin(), symbol.end()),
                  methods.end())
            << m.name;
    }
}

// Mirroring a pose bone by bone (a left-handed skater's) mirrors it whole
// only when every bone's mirror hangs from the mirror of its parent: the
// stick, on the centre line, hangs from no hand.
TEST_F(ContentTree, ThePlayerSkeletonMirrorsWhole) {
    CSkeleton* skel = SKELETON_Get();
    ASSERT_TRUE(skel && skel->GetRecord());
    const ZQGLAnim::SkeletonRecord& r = *skel->GetRecord();
    for (int b = 0; b < r.boneCount; ++b) {
        const int parent = r.Bone(b).parent, mirror = r.Bone(b).mirror;
        ASSERT_TRUE(mirror >= 0 && mirror < r.boneCount) << "bone " << b;
        EXPECT_EQ(r.Bone(mirror).parent, parent < 0 ? -1 : r.Bone(parent).mirror) << "bone " << b;
    }
}

TEST_F(ContentTree, EveryLookedUpBoneBindsInThePlayerSkeleton) {
    CSkeleton* skel = SKELETON_Get();
    ASSERT_NE(skel, nullptr);
    EXPECT_STREQ(skel->GetName(), "player");
    EXPECT_LE(skel->GetBoneCount(), content::kMaxBones);
    EXPECT_EQ(skel->FindBone("root"), 0);
    EXPECT_EQ(skel->FindBone("origin"), 1);
    EXPECT_EQ(skel->FindBone("hips"), 2);
    for (int p = 0; p < kBoneProbes; ++p) {
        EXPECT_GE(SKELETON_GetProbe(p)->bone[0], 0) << "probe " << p;
        EXPECT_GE(SKELETON_GetProbe(p)->bone[1], 0) << "probe " << p;
    }
    EXPECT_EQ(SKELETON_GetCachedBoneCount(), 3);
    const content::Json& bones = Section("bones");
    ASSERT_FALSE(bones.items.empty());
    for (const content::Json& b : bones.items) {
        const std::string& name = b.Find("bone")->text;
        EXPECT_EQ(skel->FindBone(name.c_str()), Int(b, "index"))
            << name << " for " << b.Find("reader")->text;
    }
    // "puck" is carried on the ice ahead of the skater, whatever his stick
    // does in a wind-up
    const auto* record = skel->GetRecord();
    EXPECT_EQ(record->Bone(skel->FindBone("puck")).parent, skel->FindBone("origin"));
}

TEST_F(ContentTree, BodyPartSkeletonsAndTheirBanksLoad) {
    ASSERT_TRUE(InitBodyPartSkeletons("gamedata/faceskel.o", "gamedata/lhandsk.o",
                                      "gamedata/rhandsk.o",
                                      true)); // the face as the start-up loads it
    ASSERT_NE(BODYPART_GetFaceSkeleton(), nullptr);
    EXPECT_TRUE(BODYPART_GetFaceSkeleton()->IsBound());
    EXPECT_TRUE(BODYPART_GetLeftHandSkeleton()->IsBound());
    EXPECT_TRUE(BODYPART_GetRightHandSkeleton()->IsBound());
    ASSERT_TRUE(LoadFacialExprBanks("gamedata/faceexpr.o", "gamedata/faceexpr.map"));
    ASSERT_TRUE(LoadHandAnimBanks("gamedata/handanim.o", "gamedata/handanim.map"));
    for (int i = 0; i < kFaceExprNames; ++i)
        EXPECT_NE(*FACEEXPR_GetAnim(i), nullptr) << i;
    for (int i = 0; i < kHandAnimNames; ++i)
        EXPECT_NE(*HANDANIM_GetAnim(i), nullptr) << i;
    EXPECT_EQ((*tree)["gamedata/faceanim.map"].size(), 55u * CAnimNameMap::kNameBytes);
    BODYPART_ReleaseSkeletons();
}

TEST_F(ContentTree, All647IdsBindTheirTriples) {
    ASSERT_TRUE(LoadPlayerBanks("gamedata/anims.o", "gamedata/zrv.map"));
    ASSERT_EQ(PLAYERBANK_GetCount(), kPlayerBankNames);
    for (int id = 0; id < kPlayerBankNames; ++id) {
        const void* const* v = PLAYERBANK_GetAnimVector(id);
        ASSERT_NE(v, nullptr) << id;
        EXPECT_TRUE(v[0] && v[1] && v[2]) << "id " << id;
    }
    EXPECT_EQ(PLAYERBANK_GetAnimVector(kPlayerBankNames), nullptr);
    EXPECT_GE(PLAYERANIM_GetFlagCode(), 0); // the bank names its flag property
}

// Every id as the manifest lists it: its records' frame counts, the contact
// and event frames inside them, and the events the game waits for.
TEST_F(ContentTree, EachIdMeetsItsFrameNeeds) {
    ASSERT_TRUE(LoadPlayerBanks("gamedata/anims.o", "gamedata/zrv.map"));
    ZQGLAnim::MemoryManager* memory = ZQGLAnim::GetMemoryManager();
    const content::Json& anims = Section("animations");
    ASSERT_EQ(int(anims.items.size()), kPlayerBankNames);
    for (const content::Json& a : anims.items) {
        const int id = Int(a, "id");
        SCOPED_TRACE("id " + std::to_string(id) + " " + a.Find("name")->text);
        const content::Json& needs = *a.Find("needs");
        const void* const* v = PLAYERBANK_GetAnimVector(id);
        ASSERT_NE(v, nullptr);
        float frames[2] = {0, 0};
        for (int k = 0; k < 2; ++k) {
            ZQGLAnim::Channel* c = memory->CreateChannel(v[k]);
            ASSERT_NE(c, nullptr);
            EXPECT_TRUE(c->GetNumFrames(&frames[k]));
            memory->DestroyChannel(c);
        }
        EXPECT_EQ(frames[0], frames[1]) << "motion and pose differ in length";
        EXPECT_GE(frames[0], float(Int(needs, "min")));
        if (Int(needs, "max") > 0) {
            EXPECT_LE(frames[0], float(Int(needs, "max")));
        }
        for (const content::Json& c : a.Find("contacts")->items)
            EXPECT_LT(float(c.number), frames[0]) << "contact frame";

        Recorder recorder;
        std::vector<ZQGLAnim::EventHandler*> handlers(kGameEventNames, &recorder);
        const ZQGLAnim::EventHandlerTable table{handlers.data(), kGameEventNames};
        ZQGLAnim::Channel* events = memory->CreateChannel(v[2]);
        ASSERT_NE(events, nullptr);
        events->FireEvents(-1.0f, frames[0], &table, nullptr);
        memory->DestroyChannel(events);
        const auto& listed = a.Find("events")->items;
        ASSERT_EQ(recorder.fired.size(), listed.size());
        for (std::size_t i = 0; i < listed.size(); ++i) {
            const auto& fired = recorder.fired[i];
            EXPECT_STREQ(ANIMEVENT_Name(fired.index),
                         ("event." + listed[i].Find("event")->text).c_str());
            EXPECT_LT(fired.time, frames[0]);
        }
        const std::string& wanted = needs.Find("event")->text;
        if (!wanted.empty()) {
            bool found = false;
            for (const auto& fired : recorder.fired)
                found |= ANIMEVENT_Name(fired.index) == "event." + wanted &&
                         fired.value == float(needs.Find("value")->number);
            EXPECT_TRUE(found) << "event " << wanted;
        }
    }
}

namespace {

// One figure driven by the player request and controller over the bank.
class Drive : public ContentTree {
protected:
    void SetUp() override {
        ContentTree::SetUp();
        ASSERT_TRUE(LoadPlayerBanks("gamedata/anims.o", "gamedata/zrv.map"));
        ASSERT_TRUE(PLAYERANIM_CreateParts(SKELETON_Get(), 1));
        PLAYERANIM_Init(1, PLAYERANIM_GetParts(), &clockA, &clockB);
    }
    CPlayerAnimCtrl* Play(int id, std::uint32_t flags) {
        CPlayerAnimRequest* r = PLAYERANIM_GetRequest(0);
        const void* const* v = PLAYERBANK_GetAnimVector(id);
        r->Play(const_cast<const void**>(v), 3, id, flags, 1.0f, 0, 0, nullptr);
        r->Activate();
        return static_cast<CPlayerAnimCtrl*>(r->active);
    }
    void Tick() {
        clockA.m_raw += 330;
        clockB.m_raw = clockA.m_raw;
        PLAYERANIM_GetManager()->PoseHandler(0, 3, 0);
    }
    static const content::Json* Row(int id) {
        for (const content::Json& a : Section("animations").items)
            if (Int(a, "id") == id)
                return &a;
        return nullptr;
    }
    FakeClock clockA, clockB;
};

float Wrap(float a) {
    while (a > kPi)
        a -= 2 * kPi;
    while (a < -kPi)
        a += 2 * kPi;
    return a;
}

} // namespace

TEST_F(Drive, StridesMeetTheirSpeedsAndKeepTheirFacing) {
    struct Case {
        int id;
        float speed;
    } cases[] = {{35, 32}, {39, 45}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.id);
        CPlayerAnimCtrl* c = Play(k.id, ANIM_LOOPING);
        ASSERT_NE(c, nullptr);
        ASSERT_NE(c->motion, nullptr);
        float sum = 0;
        const int ticks = 60; // three cycles and the wraps between them
        for (int t = 0; t < ticks; ++t) {
            Tick();
            sum += c->speed;
            EXPECT_NEAR(Wrap(c->facing), 0, 1e-3f);
            EXPECT_NEAR(Wrap(c->relativeDirection), 0, 1e-3f);
        }
        EXPECT_NEAR(sum / ticks, k.speed, 0.05f * k.speed);
    }
}

// The bench and penalty-box door walks start on the bench line, 194 outside
// the side boards (either rink), and must leave the player more than his
// radius (48) inside them, walking straight ahead.
TEST_F(Drive, DoorWalksCarryAPlayerFromTheBenchLineOntoTheIce) {
    for (int id : {225, 227}) {
        SCOPED_TRACE(id);
        const content::Json* row = Row(id);
        ASSERT_NE(row, nullptr);
        CPlayerAnimCtrl* c = Play(id, 0);
        ASSERT_NE(c, nullptr);
        ASSERT_NE(c->motion, nullptr);
        float walked = 0;
        for (int t = 0; t < Int(*row, "frames") - 1; ++t) {
            Tick();
            walked += c->speed;
            EXPECT_NEAR(Wrap(c->facing), 0, 1e-3f);
            EXPECT_NEAR(Wrap(c->relativeDirection), 0, 1e-3f);
        }
        EXPECT_GT(walked, 194.0f + 48.0f);
    }
}

TEST_F(Drive, TurnsTurnAndStopsComeToRest) {
    for (int id : {41, 42, 387, 456, 457, 442}) {
        SCOPED_TRACE(id);
        const content::Json* row = Row(id);
        ASSERT_NE(row, nullptr);
        const float turn = float(row->Find("turn")->number) * kPi / 180.0f;
        const int frames = Int(*row, "frames");
        CPlayerAnimCtrl* c = Play(id, 0);
        ASSERT_NE(c, nullptr);
        float turned = 0;
        for (int t = 0; t < frames - 1; ++t) {
            Tick();
            turned += c->facingChange > kPi ? c->facingChange - 2 * kPi : c->facingChange;
        }
        EXPECT_NEAR(turned, turn, 0.02f);
        EXPECT_NEAR(Wrap(c->facing), Wrap(turn), 0.02f);
        // travel along the facing, or against it when skating backward
        const float backward = row->Find("speed")->number < 0 ? kPi : 0;
        EXPECT_NEAR(std::fabs(Wrap(c->relativeDirection)), backward, 0.05f);
    }
    for (const content::Json& a : Section("animations").items) {
        if (!a.Find("needs")->Find("stops")->boolean)
            continue;
        const int id = Int(a, "id");
        SCOPED_TRACE(id);
        CPlayerAnimCtrl* c = Play(id, 0);
        ASSERT_NE(c, nullptr);
        float first = -1;
        for (int t = 0; t < Int(a, "frames") - 1; ++t) {
            Tick();
            if (first < 0)
                first = c->speed;
        }
        EXPECT_GT(first, 0.5f * float(a.Find("speed")->number));
        EXPECT_LT(c->speed, 0.01f);
    }
}

namespace {

class Templates : public ContentTree {
protected:
    void SetUp() override {
        ContentTree::SetUp();
        MEM_createpool(MP_GEOMLIB, 0, "MP_GEOMLIB", 0, -1);
        GEOMLIB::GeomLib()->Init(&GEOMLIB::GamePoolAllocator(), GEOMLIB::CGeomLib::kGameContacts);
        PHYSICS_Init();
    }
    void TearDown() override {
        BODYCOLL_ReleasePool();
        BODYCOLL_SetTemplates({});
        for (GEOMLIB::CGeomShape* s : shapes)
            delete s;
        PHYSICS_Shutdown();
        GEOMLIB::CGeomLib::Shutdown();
        ContentTree::TearDown();
    }
    // The player's and goalie's templates in the order the sets take them.
    void LoadBodyTemplates(BodyTemplates& t) {
        const char* const files[] = {"player-body.gld",     "player-stick.gld",
                                     "goalie-body.gld",     "goalie-stick.gld",
                                     "goalie-lblocker.gld", "goalie-rblocker.gld"};
        for (int i = 0; i < 6; ++i)
            ASSERT_NE(t.shape[i] = Load(files[i]), nullptr) << files[i];
        ASSERT_NE(t.trapper[0] = Load("goalie-ltrapper.gld"), nullptr);
        ASSERT_NE(t.trapper[1] = Load("goalie-rtrapper.gld"), nullptr);
    }
    // A template built from the archive (its image kept while the shape lives).
    GEOMLIB::CGeomShape* Load(const std::string& file) {
        const auto& viv = (*tree)["geomlib/geomlib.viv"];
        std::uint32_t offset = 0, size = 0;
        if (!VIV_findentry(viv.data(), std::uint32_t(viv.size()), file.c_str(), 0, &offset, &size))
            return nullptr;
        images.push_back(std::make_unique<std::vector<std::uint8_t>>(viv.begin() + offset,
                                                                     viv.begin() + offset + size));
        GEOMLIB::CGeomShape* s =
            GEOMLIB::GeomLib()->LoadShapes(images.back()->data(), size, 1, BODYCOLL_ResolveName);
        if (s)
            shapes.push_back(s);
        return s;
    }
    std::vector<GEOMLIB::CGeomShape*> shapes;
    std::vector<std::unique_ptr<std::vector<std::uint8_t>>> images;
};

void PartsOf(const GEOMLIB::CGeomShape* s, std::vector<int>* parts, std::vector<int>* bones) {
    if (s->type == GEOMLIB::GEOM_SKELETON) {
        const auto* k = static_cast<const GEOMLIB::CGeomSkeleton*>(s);
        for (int i = 0; i < k->count; ++i) {
            bones->push_back(k->bones[i].bone);
            parts->push_back(k->bones[i].shape->partId);
        }
    } else if (s->type == GEOMLIB::GEOM_GROUP) {
        const auto* g = static_cast<const GEOMLIB::CGeomGroup*>(s);
        for (int i = 0; i < g->count; ++i)
            parts->push_back(g->children[i]->partId);
    }
}

} // namespace

TEST_F(Templates, TheNineTemplatesBuildOnThePlayerSkeleton) {
    const content::Json& templates = Section("templates");
    ASSERT_EQ(templates.items.size(), 9u);
    for (const content::Json& t : templates.items) {
        const std::string& file = t.Find("file")->text;
        SCOPED_TRACE(file);
        GEOMLIB::CGeomShape* s = Load(file);
        ASSERT_NE(s, nullptr);
        std::vector<int> parts, bones;
        PartsOf(s, &parts, &bones);
        const auto& listed = t.Find("parts")->items;
        ASSERT_EQ(parts.size(), listed.size());
        for (std::size_t i = 0; i < listed.size(); ++i) {
            EXPECT_EQ(parts[i], Int(listed[i], "id")) << listed[i].Find("part")->text;
            if (!bones.empty()) {
                EXPECT_EQ(bones[i], SKELETON_Get()->FindBone(listed[i].Find("bone")->text.c_str()));
            }
        }
    }
}

// A posed player's body sets, lent from the pool and made for a goalie the way
// the match start makes them from the archive's templates: a puck swept at
// the blade, the chest, the helmet, a goalie's pad, his blocker's glove, his
// blocker and his trapper meets that part first.
TEST_F(Templates, APosedPlayersBodySetsReportThePartsThePuckMeets) {
    ASSERT_TRUE(LoadPlayerBanks("gamedata/anims.o", "gamedata/zrv.map"));
    ASSERT_TRUE(PLAYERANIM_CreateParts(SKELETON_Get(), 1));
    FakeClock clockA, clockB;
    PLAYERANIM_Init(1, PLAYERANIM_GetParts(), &clockA, &clockB);
    CPlayerAnimRequest* request = PLAYERANIM_GetRequest(0);
    request->Play(const_cast<const void**>(PLAYERBANK_GetAnimVector(35)), 3, 35, 0, 1.0f, 0, 0,
                  nullptr);
    request->Activate();
    CSkeleton* skel = SKELETON_Get();
    const CFMatrix4* pose = skel->GetPose(0, 1, 0);
    ASSERT_NE(pose, nullptr);
    auto bone = [&](const char* name) { return pose[skel->FindBone(name)]; };
    auto row = [](const CFMatrix4& m, int r) {
        CFVector4 v{m.m[r][0], m.m[r][1], m.m[r][2], 0};
        const float n = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
        return CFVector4{v.x / n, v.y / n, v.z / n, 0};
    };
    // The model's up and forward axes are the hips' bone x and y.
    const CFVector4 up = row(bone("hips"), 0), forward = row(bone("hips"), 1),
                    side = row(bone("hips"), 2);
    EXPECT_NEAR(up.y, 1, 1e-3f); // the puck's sweep keeps its centre above the ice along y
    // Heights above the ice (the root stands on it): the puck on the blade,
    // the skate blade's probe point at the ice.
    auto height = [&](const CFMatrix4& m, float x, float y, float z) {
        const CFMatrix4& root = pose[0];
        const float p[3] = {x * m.m[0][0] + y * m.m[1][0] + z * m.m[2][0] + m.m[3][0],
                            x * m.m[0][1] + y * m.m[1][1] + z * m.m[2][1] + m.m[3][1],
                            x * m.m[0][2] + y * m.m[1][2] + z * m.m[2][2] + m.m[3][2]};
        return (p[0] - root.m[3][0]) * up.x + (p[1] - root.m[3][1]) * up.y +
               (p[2] - root.m[3][2]) * up.z;
    };
    EXPECT_NEAR(height(bone("puck"), 0, 0, 0), 4, 1);
    EXPECT_NEAR(height(bone("stickHeel"), 13.97f, -31.55f, -3.91f), 4, 1); // the blade lies flat
    EXPECT_NEAR(height(bone("lFoot"), 9.146f, 24.052f, 1.012f), 2, 1);
    EXPECT_NEAR(height(bone("rFoot"), 9.146f, 24.052f, 1.012f), 2, 1);

    // The templates in the order the sets take them.
    BodyTemplates t{};
    ASSERT_NO_FATAL_FAILURE(LoadBodyTemplates(t));
    ASSERT_NE(t.net = Load("net.gld"), nullptr);
    BODYCOLL_SetTemplates(t);
    ASSERT_TRUE(BODYCOLL_CreatePool(skel));
    CBodyCollision* skater = BODYCOLL_Acquire(skel, 0, {1, 1, 1});
    ASSERT_NE(skater, nullptr);
    // A catching-right goalie: the blocker on the right hand.
    std::unique_ptr<CBodyCollision> goalie(BODYCOLL_CreateGoalie(skel, 0, 0, {1, 1, 1}));
    ASSERT_NE(goalie, nullptr);

    struct Case {
        CBodyCollision* set;
        const char* target;
        float rise; // along up from the bone
        float side; // along the model's x
        bool fromAbove;
        int part;
    } cases[] = {
        {skater, "puck", 0, 0, true, 27},            // the stick blade
        {skater, "upback", 8, 0, false, 2},          // the chest
        {goalie.get(), "lLoleg", -28, 0, false, 17}, // the left pad's shin
        {goalie.get(), "rHand", 0, 4, false, 28},    // the glove, inside the blocker
        {goalie.get(), "rHand", 0, -8, false, 29},   // the blocker
        {goalie.get(), "lHand", 4, 2, false, 32},    // the trapper's palm
        {skater, "head", 10, 0, false, 0},           // the helmet
    };
    CPuckBody puck;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.target) + " for part " + std::to_string(c.part));
        const CFMatrix4& m = bone(c.target);
        const CFVector3 at{m.m[3][0] + up.x * c.rise + side.x * c.side,
                           m.m[3][1] + up.y * c.rise + side.y * c.side,
                           m.m[3][2] + up.z * c.rise + side.z * c.side};
        const CFVector4 from = c.fromAbove ? up : forward;
        puck.SetPositions({at.x + 120 * from.x, at.y + 120 * from.y, at.z + 120 * from.z}, at);
        ASSERT_TRUE(puck.CollideWithSet(c.set));
        const GEOMLIB::CContact* first = puck.contacts.head;
        for (const GEOMLIB::CContact* k = first; k; k = k->next)
            if (k->key < first->key)
                first = k;
        EXPECT_EQ(first->bodyA, &puck);
        EXPECT_EQ(first->shapeB->partId, c.part) << first->shapeB->name;
        // The puck came in against `from` and bounces back out along it.
        const CFVector4& v = puck.Current().velocity;
        EXPECT_LT(v.x * from.x + v.y * from.y + v.z * from.z, 0.0f);
        puck.ResolveContacts(1, 1.0f);
        EXPECT_GT(v.x * from.x + v.y * from.y + v.z * from.z, 0.0f);
        puck.ResetContacts();
    }
    BODYCOLL_Release(skater);
}

// A pass posed at its release frame sends the puck from the puck bone out
// along its octant (the octant's middle and 20 degrees either side) without
// meeting the passer's own stick, skates or body.
TEST_F(Templates, APassLeavesThePassersOwnSetAtItsReleaseFrame) {
    ASSERT_TRUE(LoadPlayerBanks("gamedata/anims.o", "gamedata/zrv.map"));
    ASSERT_TRUE(PLAYERANIM_CreateParts(SKELETON_Get(), 1));
    FakeClock clockA, clockB;
    PLAYERANIM_Init(1, PLAYERANIM_GetParts(), &clockA, &clockB);
    CPlayerAnimRequest* request = PLAYERANIM_GetRequest(0);
    CSkeleton* skel = SKELETON_Get();
    BodyTemplates t{};
    ASSERT_NO_FATAL_FAILURE(LoadBodyTemplates(t));
    ASSERT_NE(t.net = Load("net.gld"), nullptr);
    BODYCOLL_SetTemplates(t);
    ASSERT_TRUE(BODYCOLL_CreatePool(skel));
    CBodyCollision* skater = BODYCOLL_Acquire(skel, 0, {1, 1, 1});
    ASSERT_NE(skater, nullptr);
    auto pose = [&](int id, float frame) {
        request->Play(const_cast<const void**>(PLAYERBANK_GetAnimVector(id)), 3, id, 0, 1.0f, frame,
                      0, nullptr);
        request->Activate();
        return skel->GetPose(0, 1, 0);
    };
    auto row = [](const CFMatrix4& m, int r) {
        CFVector3 v{m.m[r][0], m.m[r][1], m.m[r][2]};
        const float n = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
        return CFVector3{v.x / n, v.y / n, v.z / n};
    };
    const int puckBone = skel->FindBone("puck");
    // The model's forward axis is the hips' bone y; its x axis, the side the
    // carried puck lies on (x -35 in the model), the hips' z either way.
    const CFMatrix4* carry = pose(35, 0);
    ASSERT_NE(carry, nullptr);
    const CFVector3 forward = row(carry[skel->FindBone("hips")], 1);
    CFVector3 x = row(carry[skel->FindBone("hips")], 2);
    const float puckSide = (carry[puckBone].m[3][0] - carry[0].m[3][0]) * x.x +
                           (carry[puckBone].m[3][1] - carry[0].m[3][1]) * x.y +
                           (carry[puckBone].m[3][2] - carry[0].m[3][2]) * x.z;
    if (puckSide > 0)
        x = CFVector3{-x.x, -x.y, -x.z};

    // Animation, release frame and octant, as the passes play them.
    struct Case {
        int id;
        float release;
        int octant;
    } cases[] = {{240, 3, 0}, {241, 3, 1}, {242, 2, 2}, {243, 3, 3}, {244, 3, 4}, {245, 4, 5},
                 {246, 3, 6}, {247, 2, 7}, {274, 5, 0}, {275, 4, 1}, {276, 4, 2}, {277, 5, 3},
                 {278, 3, 4}, {279, 5, 5}, {280, 4, 6}, {281, 4, 7}};
    CPuckBody puck;
    for (const Case& c : cases) {
        const CFMatrix4* m = pose(c.id, c.release);
        ASSERT_NE(m, nullptr);
        const CFVector3 at{m[puckBone].m[3][0], m[puckBone].m[3][1], m[puckBone].m[3][2]};
        for (float spread : {-20.0f, 0.0f, 20.0f}) {
            SCOPED_TRACE("animation " + std::to_string(c.id) + ", " + std::to_string(spread) +
                         " degrees off the octant");
            // An octant turns from forward towards the model's -x.
            const float a = (45.0f * float(c.octant) + spread) * 3.14159265f / 180.0f;
            const float dx = -std::sin(a), dz = std::cos(a);
            const CFVector3 d{dx * x.x + dz * forward.x, dx * x.y + dz * forward.y,
                              dx * x.z + dz * forward.z};
            puck.SetPositions(at, {at.x + 150 * d.x, at.y + 150 * d.y, at.z + 150 * d.z});
            EXPECT_FALSE(puck.CollideWithSet(skater))
                << "part " << int(puck.contacts.head->shapeB->partId);
            puck.ResetContacts();
        }
    }
    BODYCOLL_Release(skater);
}

// The coverage a save is scheduled by agrees with the goalie that its
// animation poses, as the puck meets him: played on the clock (nothing else
// evaluates the pose between ticks), a puck coming straight at a second
// span's middle cell meets his volumes at frames k and k + 1 of step k (the
// frames a puck timed for step k crosses at), and so does one from an angle
// through that cell at the span's depth (one depth for two limbs, one swung
// forward and one back, is on neither); one at a first span's middle cell
// passes him from frame k - 1 to k + 1. The second spans are solid runs (a
// gap between two limbs is no save point) that hold at every cell and across
// its height: a cell the body only grazes is no save point.
TEST_F(Templates, SaveCoverageMeetsTheGoaliePosedByItsAnimation) {
    ASSERT_TRUE(LoadPlayerBanks("gamedata/anims.o", "gamedata/zrv.map"));
    ASSERT_TRUE(PLAYERANIM_CreateParts(SKELETON_Get(), 1));
    FakeClock clockA, clockB;
    PLAYERANIM_Init(1, PLAYERANIM_GetParts(), &clockA, &clockB);
    BodyTemplates t{};
    ASSERT_NO_FATAL_FAILURE(LoadBodyTemplates(t));
    BODYCOLL_SetTemplates(t);
    CSkeleton* skel = SKELETON_Get();
    std::unique_ptr<CBodyCollision> goalie(BODYCOLL_CreateGoalie(skel, 0, 0, {1, 1, 1}));
    ASSERT_NE(goalie, nullptr);
    ASSERT_EQ(GOALIE_LoadCoverageFile(content::kCoverageFile), GOALIE_COVERAGE_RECORDS);
    const auto& records = Section("coverage").items;

    // From the root of the part's pose as the animation leaves it (read
    // without evaluating the pose): x across, y up, z forward.
    auto meets = [&](int row, int column, float z0, float z1, float lift = 0) {
        const ZQGLAnim::SQT& root = PLAYERANIM_GetParts()->GetItem(0)->GetPose()[0];
        const float x = root.translation[0] + 12.0f * float(column) - 234.0f;
        const float y = 234.0f - 12.0f * float(row) + lift;
        const float z = root.translation[2];
        CPuckBody puck;
        puck.SetPositions({x, y, z + z0}, {x, y, z + z1});
        const bool met = puck.CollideWithSet(goalie.get());
        puck.ResetContacts();
        return met;
    };
    // A shot from an angle through a save point: at the row's depth, as the
    // save decision aims it.
    auto meetsAcross = [&](int row, int column, int depth, float slope) {
        const ZQGLAnim::SQT& root = PLAYERANIM_GetParts()->GetItem(0)->GetPose()[0];
        const float x = root.translation[0] + 12.0f * float(column) - 234.0f;
        const float y = 234.0f - 12.0f * float(row);
        const float z = root.translation[2] - 4.0f * float(depth);
        CPuckBody puck;
        puck.SetPositions({x + 150.0f * slope, y, z + 150.0f}, {x - 150.0f * slope, y, z - 150.0f});
        const bool met = puck.CollideWithSet(goalie.get());
        puck.ResetContacts();
        return met;
    };
    int solid = 0, clear = 0;
    for (const int record : {3, 4, 9, 17, 38, 46}) {
        const int id = Int(records[std::size_t(record)], "animation");
        SCOPED_TRACE("save " + std::to_string(id));
        CPlayerAnimRequest* r = PLAYERANIM_GetRequest(0);
        r->Play(const_cast<const void**>(PLAYERBANK_GetAnimVector(id)), 3, id, 0, 1.0f, 0, 0,
                nullptr);
        r->Activate();
        for (int frame = 0; frame <= GOALIE_COVERAGE_STEPS; ++frame) {
            if (frame > 0) {
                clockA.m_raw += 330;
                clockB.m_raw = clockA.m_raw;
                PLAYERANIM_GetManager()->PoseHandler(0, 3, 0); // the tick's update only
            }
            for (int k = frame - 1; k <= frame + 1; ++k) {
                const GoalieCoverageStep* step = GOALIE_GetCoverageStep(record, k);
                if (!step)
                    continue;
                for (int row = 0; row < 20; ++row) {
                    const GoalieCoverageRow& c = step->rows[row];
                    if (c.two && (k == frame || k == frame - 1)) {
                        // The save may be scheduled at any cell of the span,
                        // and the puck crosses anywhere in its cell's height.
                        for (int column = c.first[1]; column <= c.last[1]; ++column)
                            for (const float lift : {-5.0f, 0.0f, 5.0f})
                                EXPECT_TRUE(meets(row, column, 300, -300, lift))
                                    << "step " << k << " frame " << frame << " row " << row
                                    << " column " << column << " lift " << lift;
                        for (const float slope : {-0.7f, 0.7f})
                            EXPECT_TRUE(
                                meetsAcross(row, (c.first[1] + c.last[1]) / 2, c.depth, slope))
                                << "step " << k << " frame " << frame << " row " << row << " depth "
                                << int(c.depth) << " slope " << slope;
                        ++solid;
                    }
                    if (c.present && c.first[0] != 255) {
                        EXPECT_FALSE(meets(row, (c.first[0] + c.last[0]) / 2, 300, -300))
                            << "step " << k << " frame " << frame << " row " << row;
                        ++clear;
                    }
                }
            }
        }
    }
    EXPECT_GT(solid, 100);
    EXPECT_GT(clear, 100);
    GOALIE_ClearCoverage();
}

// Damaged tables stop the build with a message naming the table row.
TEST(ContentTables, WrongRowsStopTheBuild) {
    const Tables good;
    struct Case {
        const char* what;
        std::string Tables::*table;
        std::string from, to;
        const char* message;
    } cases[] = {
        {"unknown bone", &Tables::skeletons, "\"parent\": \"lLoarm\"", "\"parent\": \"lForearm\"",
         "unknown parent 'lForearm'"},
        {"looked-up bone missing", &Tables::skeletons, "\"names\": [\"neck\", \"head\"]",
         "\"names\": [\"neck\", \"skull\"]", "looked-up bone 'skull'"},
        {"id outside the bank", &Tables::anims, "\"id\": 35,", "\"id\": 647,", "outside 0..646"},
        {"two ids one name", &Tables::anims, "\"name\": \"strd36\"", "\"name\": \"strd35\"",
         "two ids named 'strd35'"},
        {"frames miss the need", &Tables::anims,
         "\"save100\", \"recipe\": \"pose\", \"frames\": 16",
         "\"save100\", \"recipe\": \"pose\", \"frames\": 8", "needs at least 10"},
        {"swing on an unknown bone", &Tables::anims, "\"rUparm\"", "\"rArm\"",
         "unknown bone 'rArm'"},
        {"unknown part", &Tables::templates, "\"_helmet\"", "\"_hat\"", "unknown part '_hat'"},
        {"unknown template bone", &Tables::templates, "\"bone\": \"head\"", "\"bone\": \"skull\"",
         "unknown bone 'skull'"},
        {"broken text", &Tables::templates, "\"archive\": ", "\"archive\" ", "':' expected"},
        {"short name list", &Tables::bodyparts, "\"count\": 13", "\"count\": 14",
         "the game reads 14"},
        {"AI data past an animation's end", &Tables::anims,
         "\"generic\": {\"recipe\": \"pose\", \"frames\": 30",
         "\"generic\": {\"recipe\": \"pose\", \"frames\": 8",
         "check row: animation 284 has 8 frames, frame 8 is used"},
        {"hold not a flag", &Tables::anims, "\"hold\": true", "\"hold\": 1",
         "'hold' is true or false"},
        {"carried by a later bone", &Tables::skeletons, "\"carried_by\": \"lHand\"",
         "\"carried_by\": \"stickHeel\"", "carried by a bone not named before it"},
        {"moving frames past the end", &Tables::anims, "\"move_frames\": 2", "\"move_frames\": 31",
         "'move_frames' must be a whole number 0..frames"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Tables t = good;
        const std::size_t at = (t.*c.table).find(c.from);
        ASSERT_NE(at, std::string::npos) << c.from;
        (t.*c.table).replace(at, c.from.size(), c.to);
        content::Tree tree;
        std::string error;
        EXPECT_FALSE(
            content::BuildFromTexts(t.skeletons, t.anims, t.bodyparts, t.templates, &tree, &error));
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
        EXPECT_NE(error.find(".json:"), std::string::npos) << error;
        EXPECT_TRUE(tree.empty());
    }
    // The good tables build the same bytes as the content tool did when the
    // build wrote the tree the other tests read.
    content::Tree a;
    std::string error;
    ASSERT_TRUE(content::BuildFromTexts(good.skeletons, good.anims, good.bodyparts, good.templates,
                                        &a, &error))
        << error;
    const content::Tree& built = testsupport::BuiltTree();
    for (const auto& [path, bytes] : a) {
        const auto at = built.find(path);
        ASSERT_NE(at, built.end()) << path << " is missing from the build's tree";
        EXPECT_TRUE(at->second == bytes) << path << " differs";
    }
}

// ---- the AI's data files, read through the loaders a match start runs ----

namespace {

std::int32_t StatedCount(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    return bytes.size() >= at + 4 ? std::int32_t(bytes[at] | bytes[at + 1] << 8 |
                                                 bytes[at + 2] << 16 | bytes[at + 3] << 24)
                                  : -1;
}

class AiData : public Drive {
protected:
    // The solver as a match start reads it: the reaches come from the tuning
    // filled before the files are read. The tuning is put back at the end.
    void InitSolver() {
        tuningKept = AI_GetTuning();
        tuningTaken = true;
        const std::uint32_t sliders[4] = {};
        AITUNE_Init(sliders);
        AISOLVER_Init();
    }
    void TearDown() override {
        if (tuningTaken)
            AI_GetTuning() = tuningKept;
        AISOLVER_Clear();
        CCHECK_ReleaseData();
        DEKETREE_Free();
        GOALIE_ClearCoverage();
        Drive::TearDown();
    }
    static const std::vector<std::uint8_t>& File(const char* path) { return (*tree)[path]; }
    AITuning tuningKept;
    bool tuningTaken = false;
};

} // namespace

// Every record of the four reception files is kept: none refused, skipped or
// cut short, and the grids hold a pickup for every row, octant and motion and
// a one-timer of every power class for every direction pair. The filter id
// is the shot's power class: 1..3 have a shot speed, 0 none.
TEST_F(AiData, ReceptionFilesLoadWhole) {
    InitSolver();
    std::set<int> filters;
    for (const tISolverAnimData* d : AISOLVER_OneTimers())
        filters.insert(d->filterid);
    EXPECT_EQ(filters, (std::set<int>{1, 2, 3}));
    EXPECT_EQ(std::int32_t(AISOLVER_OneTimers().size()),
              StatedCount(File(content::kOneTimersFile), 8));
    EXPECT_EQ(std::int32_t(AISOLVER_Pickups().size()), StatedCount(File(content::kPickupsFile), 8));
    for (int now = 0; now < 8; ++now)
        for (int o = 0; o < 8; ++o) {
            // file rows 1..8 are the grids' rows 0..7
            EXPECT_FALSE(AISOLVER_StandingCell(now, o)->entries.empty()) << now << " " << o;
            EXPECT_FALSE(AISOLVER_MovingCell(now, o)->entries.empty()) << now << " " << o;
            for (int target = 0; target < 8; ++target) {
                std::set<int> classes;
                for (const tISolverAnimData* d : AISOLVER_OneTimerCell(now, o, target)->entries)
                    classes.insert(d->filterid);
                ASSERT_EQ(classes, (std::set<int>{1, 2, 3})) << now << " " << o << " " << target;
            }
        }

    // The readers keep every record the files state, in the order a new game
    // reads them.
    AISOLVER_Clear();
    const struct {
        const char* file;
        std::int32_t (*read)(const std::uint8_t*, std::size_t);
    } files[] = {{content::kOneTimersFile, AISOLVER_ReadOneTimers},
                 {content::kPickupsFile, AISOLVER_ReadPickups},
                 {content::kPickupGridFile, AISOLVER_ReadPickupGrid},
                 {content::kOneTimerGridFile, AISOLVER_ReadOneTimerGrid}};
    for (const auto& f : files) {
        const auto& bytes = File(f.file);
        EXPECT_EQ(f.read(bytes.data(), bytes.size()), StatedCount(bytes, 8)) << f.file;
    }
}

// A standing chaser stops short of a still puck ahead of him (a puck path
// point within 216 of him, ahead meaning octants 0, 1 and 7, within 67.5
// degrees of his facing), and one within his arrival radius stays where he
// is. The standing pickups must take a puck anywhere round him on the ice
// out to 140, from right at his skates, and ahead of him out to 225.
namespace {

// Whether one of the pickups takes a still puck `r` out at `degrees` from
// the skater's facing.
template <typename Pickups> bool PuckReached(const Pickups& pickups, float degrees, float r) {
    const float a = degrees * 3.14159265f / 180.0f;
    const CFVector3 puck(r * std::sin(a), 4.0f, r * std::cos(a));
    for (const tISolverAnimData* d : pickups) {
        const float dx = puck.x - d->contactOffset.x, dy = puck.y - d->contactOffset.y,
                    dz = puck.z - d->contactOffset.z;
        if (dx * dx + dy * dy + dz * dz <= AISOLVER_BaseReachSq(d, 1.0f))
            return true;
    }
    return false;
}

// Every puck round the skater from `nearFrom` out to `nearTo`, and ahead of
// him (within 67.5 degrees) from `aheadFrom` out to `aheadTo`, is reached.
template <typename Pickups>
void ExpectReachRound(const Pickups& pickups, float nearFrom, float nearTo, float aheadFrom,
                      float aheadTo) {
    for (int degrees = 0; degrees < 360; degrees += 15)
        for (float r = nearFrom; r <= nearTo; r += 20)
            EXPECT_TRUE(PuckReached(pickups, float(degrees), r))
                << degrees << " degrees, " << r << " out";
    for (float degrees = -67.5f; degrees <= 67.5f; degrees += 7.5f)
        for (float r = aheadFrom; r <= aheadTo; r += 5)
            EXPECT_TRUE(PuckReached(pickups, degrees, r))
                << degrees << " degrees ahead, " << r << " out";
}

} // namespace

TEST_F(AiData, StandingPickupsReachAStillPuckAllRound) {
    InitSolver();
    std::vector<const tISolverAnimData*> standing;
    for (const tISolverAnimData* d : AISOLVER_Pickups())
        if (d->secondFlags == 0)
            standing.push_back(d);
    ExpectReachRound(standing, 0, 140, 140, 225);
}

// A moving skater's pickups (the "Moving" grid) take a puck round him from
// near his skates out to 130, and one ahead of him from 140 out to 280: a
// pass led to a receiver in stride crosses his path well ahead of him.
TEST_F(AiData, MovingPickupsReachFarAhead) {
    InitSolver();
    std::set<const tISolverAnimData*> moving;
    for (int now = 0; now < 8; ++now)
        for (int o = 0; o < 8; ++o)
            for (const tISolverAnimData* d : AISOLVER_MovingCell(now, o)->entries)
                moving.insert(d);
    ExpectReachRound(moving, 30, 130, 140, 280);
}

// A skater the chase has stopped short of a loose puck ahead of him, and who
// would shoot it, asks only for a one-timer: the one-timers take a puck round
// him from 30 out to 120, and ahead of him from 150 out to 225.
TEST_F(AiData, OneTimersReachAStillPuckAhead) {
    InitSolver();
    ExpectReachRound(AISOLVER_OneTimers(), 30, 120, 150, 225);
}

// Check rows 0..30 and a reaction for every class and octant.
TEST_F(AiData, CheckFilesLoadWhole) {
    CCHECK_LoadData();
    for (int row = 0; row <= 30; ++row)
        EXPECT_NE(CCHECK_GetRow(row), nullptr) << row;
    EXPECT_EQ(CCHECK_GetRow(31), nullptr);
    for (int c = 0; c < CCHECK_CLASSES; ++c) {
        EXPECT_EQ(CCHECK_GetBucketCount(c), CCHECK_BUCKET);
        for (int o = 0; o < 8; ++o)
            EXPECT_NE(CCHECK_PickReaction(c, o), CCHECK_NO_REACTION) << c << " " << o;
    }
    const auto& rows = File(content::kCheckRowsFile);
    const auto& reactions = File(content::kReactionsFile);
    EXPECT_EQ(CCHECK_ReadRows(rows.data(), rows.size()), StatedCount(rows, 8));
    EXPECT_EQ(CCHECK_ReadReactions(reactions.data(), reactions.size()), StatedCount(reactions, 8));
}

// The deke tree loads; every animation it names is in the bank and every
// frame it names lies within that animation.
TEST_F(AiData, DekeTreeChainsWithinItsAnimations) {
    ASSERT_TRUE(DEKETREE_Load());
    EXPECT_EQ(DEKETREE_IdCount(), StatedCount(File(content::kDekeTreeFile), 0));
    const AnimTree& t = DEKETREE_Get();
    ASSERT_GT(t.nodeCount, 0);
    ASSERT_GT(t.recordCount, 0);
    auto frames = [](int id) {
        const content::Json* row = Row(id);
        return row ? Int(*row, "frames") : 0;
    };
    for (int i = 0; i < t.nodeCount; ++i) {
        const AnimTreeNode& n = t.nodes[i];
        EXPECT_NE(PLAYERBANK_GetAnim(n.resultA), nullptr);
        EXPECT_LT(n.rangeHigh, frames(n.key));
        EXPECT_LT(n.threshold, frames(n.key));
    }
    for (int i = 0; i < t.linkCount; ++i)
        EXPECT_NE(PLAYERBANK_GetAnim(t.links[i].value), nullptr);
    for (int i = 0; i < t.recordCount; ++i)
        EXPECT_LT(t.records[i].variant + 2, frames(t.records[i].key));
}

// The computer's in-zone deke enters move 33 after one of its four starts:
// from each start the move leads on, through links, to an animation that
// shoots, whatever the deker's puck handling.
TEST_F(AiData, TheInZoneDekeGoesOnFromEachStartToAShot) {
    ASSERT_TRUE(DEKETREE_Load());
    const AnimTree& t = DEKETREE_Get();
    for (int start : {98, 91, 93, 97}) {
        AnimTreeQuery q{};
        q.key = start;
        q.value = 12;
        q.condition = 33;
        q.value2 = 50; // the lowest rating
        q.linkValue = -1;
        AIANIMTREE_FindNode(&t, &q);
        ASSERT_EQ(q.found, 1) << start;
        bool shoots = false;
        std::int32_t anim = q.resultA;
        for (int step = 0; step < 4 && anim > 0 && !shoots; ++step) {
            AnimTreeQuery r{};
            r.key = anim;
            r.value = -1;
            r.value2 = 50;
            AIANIMTREE_FindRecord(&t, &r);
            shoots = r.found && (r.recordTag == 1 || r.recordTag == 3);
            AnimTreeQuery link{};
            link.key = anim;
            link.linkValue = -1;
            AIANIMTREE_FindLink(&t, &link);
            anim = link.linkValue;
        }
        EXPECT_TRUE(shoots) << start;
    }
}

// All 61 coverage records load, each made from the save animation the save
// table gives it (how they meet the posed goalie: Templates above).
TEST_F(AiData, CoverageFollowsTheSaveAnimations) {
    ASSERT_EQ(GOALIE_LoadCoverageFile(content::kCoverageFile), GOALIE_COVERAGE_RECORDS);
    const auto& records = Section("coverage").items;
    ASSERT_EQ(records.size(), std::size_t(GOALIE_COVERAGE_RECORDS));
    for (int state = 0; state <= 6; ++state)
        for (int zone = 0; zone < 9; ++zone) {
            const GoalieSaveCandidate* list = nullptr;
            const int n = GOALIE_SaveCandidates(state, zone, &list);
            for (int i = 0; i < n; ++i)
                EXPECT_EQ(Int(records[std::size_t(list[i].coverage)], "animation"), list[i].anim)
                    << "coverage " << list[i].coverage;
        }
}
