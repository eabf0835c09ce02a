/*
 * Checks the groups that turn image archives into textures, and the table that holds them by row.
 * The fixture writes two small archives into a temp folder, and the row given to ARTGROUP_Create
 * decides which archive is opened and which kind of group is built. The kinds differ in when
 * textures are made: one member at a time from disc, all at once, or on first use from memory or
 * from an image file. Tests tell them apart by texture names, load counts and what remains after
 * ReleaseTextures. The last two tests cover release by the render layer and by the table.
 */
#include "../../lib/cmn/render_zqgl/render_layer_fixture.h"
#include "cmn/feng_support/artgroup.h"
#include "lib/cmn/render_zqgl/texture.h"
#include "lib/platform/files/pack.h"
#include "lib/platform/text/fehash.h"
#include "shapewrite/shape_writer.h"
#include "vivwrite/archive_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A packed image archive of one 4 x 4 image with the given name.
std::vector<std::uint8_t> PackedShapes(const std::string& name) {
    shapewrite::ShapeImage image;
    image.width = image.height = 4;
    // 4 x 4 pixels of 4 bytes each.
    image.pixels.assign(64, 0x7F);
    const std::vector<std::uint8_t> shapes =
        shapewrite::ShapeArchiveWriter().add(name, image).build();
    // Sized for the worst case first, then cut to the length PACK_packto returns, so no unused
    // bytes reach the archive.
    std::vector<std::uint8_t> out(PACK_maxpackedsize(shapes.size()));
    out.resize(PACK_packto(shapes.data(), std::uint32_t(shapes.size()), out.data(), true));
    return out;
}

class ArtGroupTest : public RenderLayerTest {
protected:
    void SetUp() override {
        RenderLayerTest::SetUp();
        Open();
        vivwrite::ArchiveWriter disc;
        disc.add("a.fsh", PackedShapes("aaaa")).add("b.fsh", PackedShapes("bbbb"));
        // Member 2 is listed in the archive but cannot be unpacked, which sets it apart from an
        // index outside the archive.
        disc.add("bad.fsh", std::string("not packed"));
        std::filesystem::create_directories(dir / "fe");
        ASSERT_TRUE(disc.write(dir.path() + "/fe/Textures.viv"));
        vivwrite::ArchiveWriter boot;
        // Image names differ from member names ("x" holds "ximg"), so a lookup by one cannot pass
        // for a lookup by the other.
        for (const char* n : {"x", "y", "z"})
            boot.add(n, PackedShapes(std::string(n) + "img"));
        ASSERT_TRUE(boot.write(dir.path() + "/fe/BOOT_Art.viv"));
        table = new CArtGroupTable;
    }
    // The table goes while the render layer is still open. It is null when a test has already
    // deleted it, and deleting null does nothing.
    void TearDown() override {
        delete table;
        RenderLayerTest::TearDown();
    }
    CArtGroupTable* table = nullptr;
};

TEST_F(ArtGroupTest, DiscGroupsKeepOneMemberAndRetireTheLast) {
    ASSERT_TRUE(ARTGROUP_Create(table, 0));
    EXPECT_FALSE(ARTGROUP_Create(table, 0)); // the slot is taken
    auto* disc = dynamic_cast<CArtGroupFromCDFast*>(table->groups[0]);
    ASSERT_NE(disc, nullptr); // opened now: the fast variant
    ASSERT_TRUE(ARTGROUP_Create(table, 1));
    EXPECT_EQ(dynamic_cast<CArtGroupFromCDFast*>(table->groups[1]), nullptr);
    EXPECT_NE(dynamic_cast<CArtGroupFromCD*>(table->groups[1]), nullptr);

    CTexture* a = disc->GetTexture(0);
    ASSERT_NE(a, nullptr);
    EXPECT_STREQ(a->GetName(), "aaaa");
    // Asking for the loaded member again returns the same texture and reads nothing.
    EXPECT_EQ(disc->GetTexture(0), a);
    EXPECT_EQ(disc->Loads(), 1);
    CTexture* b = disc->GetTexture(1);
    ASSERT_NE(b, nullptr);
    EXPECT_STREQ(b->GetName(), "bbbb");
    EXPECT_EQ(disc->Loads(), 2);
    // Loading member 1 moved member 0's texture to the retired list, where it is kept for a while
    // instead of being destroyed at once.
    EXPECT_EQ(disc->RetiredCount(), 1);
    EXPECT_EQ(disc->GetTexture(7), nullptr); // outside the archive
    EXPECT_EQ(disc->GetTexture(2), nullptr); // a member that does not unpack
    // The failed load leaves no member current, so the next request has to load again.
    EXPECT_EQ(disc->LoadedIndex(), -1);
    EXPECT_STREQ(disc->GetTextureByHash(FEHashUpper("b.fsh"))->GetName(), "bbbb");
    // An unknown hash still yields a texture, so only ContainsName tells whether a member exists.
    EXPECT_STREQ(disc->GetTextureByHash(1234)->GetName(), "aaaa"); // falls back to member 0
    EXPECT_TRUE(disc->ContainsName(FEHashUpper("A.FSH")));
    EXPECT_FALSE(disc->ContainsName(FEHashUpper("c.fsh")));
    // Member 0 is current from the line above, so the first request is a hit. The 19 that follow
    // alternate members, and each loads one texture and retires another.
    for (int i = 0; i < 20; ++i)
        disc->GetTexture(i % 2);
    EXPECT_EQ(disc->RetiredCount(), CArtGroupFromCD::kRetired); // the oldest go
    disc->ReleaseTextures();
    EXPECT_EQ(disc->RetiredCount(), 0);
    // Member 1 was also the last one loaded in the loop, so this shows that the release forgot the
    // current index along with the textures.
    EXPECT_STREQ(disc->GetTexture(1)->GetName(), "bbbb"); // rebuilt
}

TEST_F(ArtGroupTest, SharedPacksMakeEveryMemberAndFreeTheArchive) {
    ASSERT_TRUE(ARTGROUP_Create(table, 2));
    CArtGroup* group = table->groups[2];
    EXPECT_EQ(group->GetCount(), 3);
    // All textures are made on creation, after which the archive's memory is no longer needed.
    EXPECT_EQ(table->archives[2], nullptr);
    EXPECT_STREQ(group->GetTexture(1)->GetName(), "yimg");
    // The hash lookup goes by member name, "z", while the name lookup below goes by image name and
    // ignores case.
    EXPECT_EQ(group->GetTextureByHash(FEHashUpper("z")), group->GetTexture(2));
    EXPECT_EQ(group->GetTextureByName("XIMG"), group->GetTexture(0));
    EXPECT_EQ(group->GetTexture(3), nullptr);
    EXPECT_FALSE(ARTGROUP_Create(table, 3)); // "fe/FE_Art.viv" is not there
}

TEST_F(ArtGroupTest, ArchivesInMemoryMakeTheirMemberAtOnceOrOnFirstUse) {
    vivwrite::ArchiveWriter w;
    w.add("one.fsh", PackedShapes("oneA")).add("two.fsh", PackedShapes("twoB"));
    // The groups are given a pointer into this buffer. It is declared before them and therefore
    // destroyed after them.
    ArenaBytes image(w.build());
    const auto size = std::uint32_t(image.size());

    // Kind 0: made at construction, kept through releases.
    CArtGroupPermanent permanent(4, image.data(), size, "TWO.FSH");
    ASSERT_NE(permanent.GetTexture(0), nullptr);
    EXPECT_STREQ(permanent.GetTexture(0)->GetName(), "twoB");
    EXPECT_TRUE(permanent.ContainsName(0)); // its library holds textures
    permanent.ReleaseTextures();
    // A release does not touch this kind, unlike the one made on first use.
    EXPECT_NE(permanent.GetTexture(0), nullptr);
    CArtGroupPermanent missing(4, image.data(), size, "three.fsh");
    // A member that is not in the archive leaves an empty group; construction itself does not
    // fail.
    EXPECT_EQ(missing.GetTexture(0), nullptr);
    EXPECT_FALSE(missing.ContainsName(0));

    // Kind 1: made on the first request, again after a release.
    CArtGroupFromRam ram(5, image.data(), size, "one.fsh");
    EXPECT_EQ(ram.Loads(), 0);
    EXPECT_STREQ(ram.GetTexture(0)->GetName(), "oneA");
    // The group holds one texture, at index 0. A request for another index does not count as a
    // load.
    EXPECT_EQ(ram.GetTexture(1), nullptr);
    EXPECT_EQ(ram.Loads(), 1);
    // The search covers all member names in the archive, not just the member this group uses, and
    // does not look at image names.
    EXPECT_TRUE(ram.ContainsName(FEHashUpper("two.fsh")));
    EXPECT_FALSE(ram.ContainsName(FEHashUpper("oneA")));
    ram.ReleaseTextures();
    EXPECT_STREQ(ram.GetTexture(0)->GetName(), "oneA");
    // One load for the first request and one after the release.
    EXPECT_EQ(ram.Loads(), 2);
}

TEST_F(ArtGroupTest, AnImageFileOfItsOwnMakesItsTexturesOnFirstUse) {
    shapewrite::ShapeImage picture;
    picture.width = picture.height = 4;
    picture.pixels.assign(64, 0x40);
    WriteFile("fe/logo.fsh", shapewrite::ShapeArchiveWriter().add("LOGO", picture).build());
    // The name is given without its extension; the file on disc is "fe/logo.fsh".
    CArtGroupNonViv group(6, "fe/logo");
    ASSERT_TRUE(group.Loaded());
    EXPECT_TRUE(group.ContainsName(FEHashUpper("logo")));
    EXPECT_FALSE(group.ContainsName(FEHashUpper("logo.fsh")));
    CTexture* t = group.GetTexture(0);
    ASSERT_NE(t, nullptr);
    EXPECT_STREQ(t->GetName(), "LOGO");
    group.ReleaseTextures();
    EXPECT_NE(group.GetTexture(0), nullptr) << "made again from the loaded file";
    CArtGroupNonViv absent(6, "fe/none");
    // A file that is not there is reported by Loaded, and texture requests then give null.
    EXPECT_FALSE(absent.Loaded());
    EXPECT_EQ(absent.GetTexture(0), nullptr);
}

TEST_F(ArtGroupTest, TheRenderShutDownReleasesTheLoadedGroups) {
    ASSERT_TRUE(ARTGROUP_Create(table, 0));
    auto* disc = static_cast<CArtGroupFromCD*>(table->groups[0]);
    disc->GetTexture(0);
    // A second load leaves one current texture and one retired, so the shutdown has both sorts to
    // release.
    disc->GetTexture(1);
    // The groups outlive the render layer here: it makes them drop their textures, and TearDown
    // deletes the table afterwards.
    CRender::Shutdown();
    EXPECT_EQ(disc->LoadedIndex(), -1);
    EXPECT_EQ(disc->RetiredCount(), 0);
}

TEST_F(ArtGroupTest, TheTableTellsItsListenerOfEveryRowItReleases) {
    struct Rows : IArtGroupListener {
        void RowReleased(int row) override { rows.push_back(row); }
        std::vector<int> rows;
    } listener;
    table->SetListener(&listener);
    ASSERT_TRUE(ARTGROUP_Create(table, 2));
    ASSERT_TRUE(ARTGROUP_Create(table, 0));
    EXPECT_TRUE(table->HasGroup(2));
    EXPECT_FALSE(table->HasGroup(3));
    // A row number outside the table answers false, just as the empty row 3 does.
    EXPECT_FALSE(table->HasGroup(17));
    EXPECT_EQ(table->GetTextureByHash(3, 1), nullptr);
    table->ReleaseTextures();
    // Rows are reported in table order, not in the order they were created, and empty rows are
    // left out.
    EXPECT_EQ(listener.rows, (std::vector<int>{0, 2}));
    table->ReleaseSources();
    // The flag stays set until ClearReleasedSwitch resets it.
    EXPECT_TRUE(table->releasedSources);
    table->ClearReleasedSwitch();
    EXPECT_FALSE(table->releasedSources);
    table->memberNames[4] = "logo";
    EXPECT_STREQ(ARTGROUP_RowMemberName(table, 4), "logo");
    // A row outside the table gives an empty string, not null, so the result can be used as text
    // without a check.
    EXPECT_STREQ(ARTGROUP_RowMemberName(table, 40), "");
    ARTGROUPTABLE_Set(table);
    EXPECT_EQ(ARTGROUPTABLE_Get(), table);
    listener.rows.clear();
    // The destructor reports its rows through the listener, a local of this test, so the table is
    // deleted while that still exists.
    delete table;
    // Keeps TearDown from deleting the table a second time.
    table = nullptr;
    EXPECT_EQ(listener.rows, (std::vector<int>{0, 2}));
    EXPECT_EQ(ARTGROUPTABLE_Get(), nullptr) << "a deleted table is not left behind";
}

} // namespace
