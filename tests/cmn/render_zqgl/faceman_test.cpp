// The face manager over generated face archives: the stock and default
// fallbacks, shared reads, damaged members and a damaged default.
#include "character_fixture.h"
#include "cmn/render_zqgl/actors/renderactor.h"
#include "cmn/render_zqgl/faceman.h"
#include "lib/cmn/render_zqgl/texture.h"
#include "lib/platform/files/fileloc.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> gReports;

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
    }
    void TearDown() override {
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

TEST_F(Faces, WithoutTheArchiveNothingIsBuilt) {
    FaceManager m;
    EXPECT_EQ(m.Load(), 0);
    EXPECT_EQ(m.CreateObject(0), nullptr);
    m.ReleaseModels();
    m.ReleaseTextures();
}

} // namespace
