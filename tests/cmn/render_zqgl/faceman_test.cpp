// The face manager over generated face archives: the stock and default
// fallbacks, shared reads, damaged members and a damaged default.
#include "animwrite/animwrite.h"
#include "character_fixture.h"
#include "cmn/render_zqgl/actors/renderactor.h"
#include "cmn/render_zqgl/faceman.h"
#include "cmn/render_zqgl/skeleton/zrvskel.h"
#include "lib/anim/body_parts.h"
#include "lib/anim/player_part.h"
#include "lib/anim/skeleton.h"
#include "lib/cmn/render_zqgl/render_fast_model.h"
#include "lib/cmn/render_zqgl/texture.h"
#include "lib/platform/files/fileloc.h"
#include "lib/platform/threads/timesource.h"
#include "lib/zqgl/model.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::vector<std::string> gReports;

// A skeleton of named bones, each at its offset from its parent.
std::vector<std::uint8_t> Skeleton(const char* name,
                                   std::initializer_list<std::pair<const char*, int>> bones,
                                   std::initializer_list<std::array<float, 3>> offsets) {
    animwrite::SkeletonSpec spec;
    spec.name = name;
    auto at = offsets.begin();
    for (const auto& [bone, parent] : bones) {
        animwrite::BoneSpec b;
        b.name = bone;
        b.parent = parent;
        std::copy(at->begin(), at->end(), b.translation);
        ++at;
        spec.bones.push_back(b);
    }
    return animwrite::WriteSkeleton(spec);
}

// The content's face skeleton: the root and the six bones the expressions move.
std::vector<std::uint8_t> FaceSkeleton() {
    return Skeleton(
        "face",
        {{"root", -1},
         {"jaw", 0},
         {"lip", 1},
         {"lBrow", 0},
         {"rBrow", 0},
         {"lLid", 0},
         {"rLid", 0}},
        {{0, 0, 0}, {0, -6, 4}, {0, -2, 6}, {4, 10, 10}, {-4, 10, 10}, {4, 6, 10}, {-4, 6, 10}});
}

class Faces : public CharacterFixture {
protected:
    void SetUp() override {
        CharacterFixture::SetUp();
        ASSERT_TRUE(RENDER_PreInit());
        gReports.clear();
        previous = FILELOC_setdamaged([](const char* path, const char* what) {
            gReports.push_back(std::string(path) + ": " + what);
        });
        // Everybody the default face unless a test says otherwise.
        for (int i = 0; i < FaceManager::kSlots; ++i)
            Actor(i, FaceManager::kDefaultFace);
        // The skeleton the face skins pose.
        WriteFile("gamedata/faceskel.o", FaceSkeleton());
        ASSERT_TRUE(InitBodyPartSkeletons("gamedata/faceskel.o", nullptr, nullptr, false));
    }
    void TearDown() override {
        BODYPART_ReleaseSkeletons();
        FILELOC_setdamaged(previous);
        RENDER_ReleaseActorList();
        CharacterFixture::TearDown();
    }
    static void Actor(int handle, int face, int group = 0, bool goalie = false) {
        CRenderActor* a = RENDER_GetActorList()->Get(handle);
        a->descValue = face;
        a->group = group;
        a->kindWord = (goalie ? 1u : 0u) | std::uint32_t(group) << 4;
    }
    void Write(const charwrite::FaceArchiveWriter& writer) {
        WriteFile("gamedata/face2004.viv", writer.Build());
    }
    static charwrite::FaceArchiveWriter With(std::initializer_list<int> faces) {
        charwrite::FaceArchiveWriter w;
        for (int f : faces)
            w.AddFace(f);
        return w;
    }
    FileLocDamagedFn previous = nullptr;
};

TEST_F(Faces, MissingNumbersTakeTheStockFaceOfTheirGroupThenTheDefault) {
    const struct {
        int face, group;
        bool goalie;
        std::initializer_list<int> archive;
        int expected;
    } cases[] = {
        {9999, 1, false, {5004, 5005}, 5005}, // 5000 + 9999 mod 38
        {9999, 1, false, {5004}, 5004},
        {-1, 1, false, {5004, 4999}, 4999}, // the remainder keeps the sign
        {-1, 1, false, {5004}, 5004},
        {7, 0, true, {5004, 5010}, 5010},   // the one-face goalie range of group 0
        {10, 6, false, {5004, 5051}, 5051}, // group 6 is group 2: 5051 + 10 mod 10
        {13, 6, false, {5004, 5054}, 5054},
        {5038, 3, false, {5004, 5038}, 5038}, // present: taken as it is
    };
    for (const auto& c : cases) {
        Write(With(c.archive));
        Actor(7, c.face, c.group, c.goalie);
        FaceManager m;
        EXPECT_EQ(m.Load(), FaceManager::kSlots);
        EXPECT_EQ(m.GetFaceNumber(7), c.expected) << c.face << " in group " << c.group;
        ASSERT_NE(m.GetModel(7), nullptr);
        char name[16];
        std::snprintf(name, sizeof name, "Face%04d", c.expected);
        EXPECT_STREQ(m.GetModel(7)->GetName(), name);
    }
    EXPECT_EQ(FACE_StockFace(9999, 1, false), 5005);
    EXPECT_EQ(FACE_StockFace(-1, 1, false), 4999);
}

TEST_F(Faces, OneFaceIsReadOnceAndCopiedToEverySlotThatShowsIt) {
    Write(With({5004, 5005, 5038}));
    Actor(3, 5005);
    Actor(24, 5005);
    Actor(41, 5038);
    FaceManager m;
    EXPECT_EQ(m.Load(), FaceManager::kSlots);
    EXPECT_EQ(m.GetMemberReads(), 3);
    EXPECT_FALSE(m.UsedSpare());
    // Copies: each slot its own model, skin and texture file.
    EXPECT_NE(m.GetModel(3), m.GetModel(24));
    EXPECT_STREQ(m.GetModel(24)->GetName(), "Face5005");
    ASSERT_NE(m.GetTextureFile(24), nullptr);
    EXPECT_NE(m.GetTextureFile(3), m.GetTextureFile(24));
    EXPECT_EQ(m.GetTextureFile(3)->CreateTextures(false), 1);
    EXPECT_NE(m.GetTextureFile(3)->FindTexture("FACE"), nullptr);
    // The skin is the same object on every call, posed for its slot.
    CRenderObjFastModel* skin = m.CreateObject(41);
    ASSERT_NE(skin, nullptr);
    EXPECT_EQ(m.CreateObject(41), skin);
    EXPECT_EQ(static_cast<RenderSkin*>(skin)->instance, 41);
    EXPECT_TRUE(static_cast<RenderSkin*>(skin)->poseMode3);
    EXPECT_EQ(m.CreateObject(FaceManager::kSlots), nullptr);
    EXPECT_STREQ(m.GetName(), "FaceManager");
}

TEST_F(Faces, DamagedMembersGetTheDefaultFace) {
    auto parts = charwrite::FaceParts(5005);
    auto extra = parts;
    extra.push_back({"FACE5005.txt", {1, 2, 3}});
    auto missing = parts;
    missing.pop_back();
    auto unpacked = parts;
    unpacked[0].second = {1, 2, 3, 4, 5, 6, 7, 8}; // not a packed block
    auto corrupt = parts;
    corrupt[1].second.resize(corrupt[1].second.size() / 2); // stream cut short
    const struct {
        const char* what;
        std::vector<std::pair<std::string, std::vector<std::uint8_t>>> member;
    } cases[] = {{"four members", extra},
                 {"a part missing", missing},
                 {"a part not packed", unpacked},
                 {"a packed part cut short", corrupt}};
    for (const auto& c : cases) {
        charwrite::FaceArchiveWriter w = With({5004});
        w.AddMember("FACE5005.viv", charwrite::FaceMember(c.member));
        Write(w);
        Actor(3, 5005);
        FaceManager m;
        EXPECT_EQ(m.Load(), FaceManager::kSlots) << c.what;
        EXPECT_EQ(m.GetFaceNumber(3), FaceManager::kDefaultFace) << c.what;
        ASSERT_NE(m.GetModel(3), nullptr) << c.what;
        EXPECT_STREQ(m.GetModel(3)->GetName(), "Face5004") << c.what;
        // Other slots hold the default already: the spare is not needed.
        EXPECT_FALSE(m.UsedSpare()) << c.what;
        EXPECT_TRUE(gReports.empty()) << c.what;
    }
}

TEST_F(Faces, TheSpareDefaultIsReadOnlyWhenNoSlotHoldsTheDefault) {
    charwrite::FaceArchiveWriter w = With({5004, 5038});
    w.AddMember("FACE5005.viv", charwrite::FaceMember({charwrite::FaceParts(5005)[0]}));
    Write(w);
    for (int i = 0; i < FaceManager::kSlots; ++i)
        Actor(i, 5038);
    Actor(9, 5005);
    FaceManager m;
    EXPECT_EQ(m.Load(), FaceManager::kSlots);
    EXPECT_TRUE(m.UsedSpare());
    EXPECT_EQ(m.GetMemberReads(), 3); // 5038, the damaged 5005, the spare 5004
    EXPECT_STREQ(m.GetModel(9)->GetName(), "Face5004");
    EXPECT_STREQ(m.GetModel(10)->GetName(), "Face5038");
}

TEST_F(Faces, ADamagedDefaultLeavesTheSlotsWithoutDataEmptyWithOneReport) {
    charwrite::FaceArchiveWriter w = With({5038});
    w.AddMember("FACE5004.viv", charwrite::FaceMember({charwrite::FaceParts(5004)[0]}));
    Write(w);
    Actor(0, 5038);
    Actor(20, 5038);
    FaceManager m;
    EXPECT_EQ(m.Load(), 2);
    EXPECT_NE(m.CreateObject(0), nullptr);
    EXPECT_NE(m.CreateObject(20), nullptr);
    for (int i : {1, 19, 21, 44}) {
        EXPECT_EQ(m.CreateObject(i), nullptr) << i;
        EXPECT_EQ(m.GetModel(i), nullptr) << i;
        EXPECT_EQ(m.GetTextureFile(i), nullptr) << i;
    }
    ASSERT_EQ(gReports.size(), 1u);
    EXPECT_NE(gReports[0].find("gamedata/face2004.viv"), std::string::npos) << gReports[0];
}

TEST_F(Faces, TheContentsArchiveHoldsEveryStockFaceItNames) {
    WriteFile("gamedata/face2004.viv", charwrite::BuildFaceArchive());
    const std::vector<int>& stock = charwrite::StockFaces();
    for (std::size_t i = 0; i < stock.size(); ++i)
        Actor(int(i), stock[i]);
    FaceManager m;
    EXPECT_EQ(m.Load(), FaceManager::kSlots);
    for (std::size_t i = 0; i < stock.size(); ++i)
        EXPECT_EQ(m.GetFaceNumber(int(i)), stock[i]);
    EXPECT_EQ(m.GetMemberReads(), int(stock.size())); // 5004 is among them
    EXPECT_FALSE(m.UsedSpare());
}

// A model variable of the object's parts by name: its bytes, null without.
std::uint8_t* BoneBlock(CRenderObjFastModel* object, const char* wanted) {
    for (int p = 0; p < object->partCount; ++p) {
        ZQGL::Model* part = object->arrays->instances[p];
        for (int i = 0; i < part->GetVariableCount(); ++i) {
            const char* name = nullptr;
            std::uint32_t size = 0;
            std::uint8_t* target = nullptr;
            if (part->GetVariable(i, &name, &size, &target) && name != nullptr &&
                std::strcmp(name, wanted) == 0)
                return target;
        }
    }
    return nullptr;
}

// The generated face rides on its figure: the face figure sits on the body's
// "head" bone, and the face's skin puts the head at that bone wherever the
// body stands (a face with no bone block drew at the rink's origin).
TEST_F(Faces, AFaceIsPosedOnItsFiguresHead) {
    WriteFile("gamedata/skel.o",
              Skeleton("player", {{"root", -1}, {"upback", 0}, {"neck", 1}, {"head", 2}},
                       {{0, 0, 0}, {0, 214, -1}, {0, 28, 3}, {0, 16, 2}}));
    // The match's reserve: a face figure's skin matrices follow its three
    // parent bones in the shared buffer.
    CSkeleton::InitMaxBones(50);
    ASSERT_TRUE(InitZRVSkeletons(nullptr));
    ASSERT_TRUE(PLAYERANIM_CreateParts(SKELETON_Get(), kPlayerPartCount));
    ASSERT_TRUE(InitBodyPartSkeletons("gamedata/faceskel.o", nullptr, nullptr, false));
    CTimeSource clock;
    InitBodyAnimParts(kPlayerPartCount, &clock, &clock);
    WriteFile("gamedata/face2004.viv", With({5004}).Build());

    FaceManager m;
    EXPECT_EQ(m.Load(), FaceManager::kSlots);
    // Two figures stand apart, one turned.
    const struct {
        int slot;
        float x, z, turn;
    } figures[] = {{7, 1000, -2000, 0}, {24, -1500, 600, 1.5f}};
    for (const auto& f : figures) {
        CFMatrix4 place = g_IdentityMatrix;
        place.m[0][0] = place.m[2][2] = std::cos(f.turn);
        place.m[0][2] = std::sin(f.turn);
        place.m[2][0] = -std::sin(f.turn);
        place.m[3][0] = f.x, place.m[3][2] = f.z;
        PLAYERANIM_GetParts()->GetItem(f.slot)->SetRootFromMatrix(place);
    }
    for (const auto& f : figures) {
        auto* skin = static_cast<RenderSkin*>(m.CreateObject(f.slot));
        ASSERT_NE(skin, nullptr);
        EXPECT_EQ(skin->skin, BODYPART_GetFaceSkeleton());
        skin->UpdatePose();
        const CFMatrix4* head =
            PLAYERANIM_GetParts()->GetItem(f.slot)->GetBoneMatrix(SKELETON_Get()->FindBone("head"));
        ASSERT_NE(head, nullptr);
        // The body's head bone stands where its figure does, off the origin.
        EXPECT_GT(std::abs(head->m[3][0]) + std::abs(head->m[3][2]), 500.0f) << f.slot;
        // Both parts' bone blocks: the face root (entry 3) carries the face's
        // origin to the head bone (skin matrices come transposed).
        for (const char* part : {"BoneMatrices.Face", "BoneMatrices.Chin"}) {
            const auto* bones = reinterpret_cast<const CFMatrix4*>(BoneBlock(skin, part));
            ASSERT_NE(bones, nullptr) << part << ": the face is not skinned";
            const CFMatrix4& root = bones[charwrite::kFaceParentBones];
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(root.m[k][3], head->m[3][k], 0.01f) << part << " " << f.slot;
        }
    }
    m.ReleaseModels();
    m.ReleaseTextures();
    BODYPART_ReleaseAnimParts();
    // Without the face skeleton nothing could pose a face: none is given.
    BODYPART_ReleaseSkeletons();
    FaceManager unposed;
    EXPECT_EQ(unposed.Load(), 0);
    EXPECT_NE(unposed.GetModel(7), nullptr);
    EXPECT_EQ(unposed.CreateObject(7), nullptr);
    PLAYERANIM_ReleaseParts();
    SKELETON_Release();
    CSkeleton::ReleaseBuffers();
}

TEST_F(Faces, WithoutTheArchiveNothingIsBuilt) {
    FaceManager m;
    EXPECT_EQ(m.Load(), 0);
    EXPECT_EQ(m.CreateObject(0), nullptr);
    m.ReleaseModels();
    m.ReleaseTextures();
}

} // namespace
