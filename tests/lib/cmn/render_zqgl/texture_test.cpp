/*
 * Tests how textures are made, named, found and freed, from a single CTexture through CTextureFile
 * and CTextureLibrary up to CTextureManager. A file makes textures over the images of an archive,
 * a library puts single textures and files under one index, and the manager offers the names in
 * its libraries to linked objects. The fixture notes the free heap once the layer is open and
 * compares it after each test, so whatever a test leaves allocated there makes it fail. Archives
 * in memory are declared before the objects that read them and so outlive them.
 */
#include "lib/cmn/render_zqgl/render_allocator.h"
#include "lib/cmn/render_zqgl/texture.h"
#include "lib/cmn/render_zqgl/texture_manager.h"
#include "lib/platform/images/shape.h"
#include "lib/zqgl/tar.h"
#include "render_layer_fixture.h"
#include "shapewrite/shape_writer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using shapewrite::ShapeArchiveWriter;
using shapewrite::ShapeImage;

// An image of four bytes a pixel without palette, text or rectangle list; Split adds the last two.
ShapeImage Image(int width, int height) {
    ShapeImage image;
    image.code = 0x7D;
    image.width = width;
    image.height = height;
    image.pixels.assign(std::size_t(width) * height * 4, 0x40);
    return image;
}

// An image whose text and rectangle list name sub-textures.
ShapeImage Split(const std::string& text, const std::vector<int>& rects, int side = 256) {
    // Takes the rectangles as a flat list of x, y, width and height, four values each, and writes
    // every value as four bytes, lowest first. The first word of the text names no sub-texture;
    // the names start after the first comma.
    ShapeImage image = Image(side, side);
    image.hascomment = true;
    image.comment.assign(text.begin(), text.end());
    // The text is stored with its closing zero, which assign leaves out.
    image.comment.push_back(0);
    image.hasentries = true;
    for (int v : rects)
        for (int b = 0; b < 4; ++b)
            image.entrylist.push_back(std::uint8_t(std::uint32_t(v) >> (8 * b)));
    return image;
}

std::vector<std::string> Names(const CTextureFile& file) {
    std::vector<std::string> names;
    for (int i = 0; i < file.GetCount(); ++i)
        names.emplace_back(file.GetTexture(i)->GetName());
    return names;
}

class TextureTest : public RenderLayerTest {
protected:
    void SetUp() override {
        RenderLayerTest::SetUp();
        Open();
        // Read after Open, so that what the layer itself allocates does not count against the
        // test.
        heapBefore = HEAP_totalfree(0);
    }
    void TearDown() override {
        // The manager goes before the heap is compared, as its own memory would otherwise show up
        // as a loss. Objects local to the test body are already gone by now.
        CTextureManager::Destroy();
        EXPECT_EQ(HEAP_totalfree(0), heapBefore) << "everything made was freed";
        RenderLayerTest::TearDown();
    }
    std::int32_t heapBefore = 0;
};

TEST_F(TextureTest, SplitImagesBecomeNamedSubTexturesSharingOneRecord) {
    const std::vector<std::uint8_t> bytes =
        ShapeArchiveWriter()
            .add("SPLT", Split("ICON,HOME,AWAY", {0, 0, 128, 128, 128, 0, 128, 128}))
            .build();
    ArenaBytes archive(bytes);
    CTextureFile file(archive.data(), archive.size(), false);
    ASSERT_EQ(file.CreateTextures(true), 2);
    CTexture* home = file.GetTexture(0);
    CTexture* away = file.GetTexture(1);
    EXPECT_STREQ(home->GetName(), "HOME");
    EXPECT_STREQ(away->GetName(), "AWAY");
    ASSERT_NE(home->PeekTAR(), nullptr);
    EXPECT_EQ(home->PeekTAR(), away->PeekTAR());
    // Just one of the two owns the shared record, so it is freed once.
    EXPECT_TRUE(home->OwnsTAR());
    EXPECT_FALSE(away->OwnsTAR());

    float u0, v0, u1, v1, w, h;
    EXPECT_TRUE(away->GetUVRect(&u0, &v0, &u1, &v1, &w, &h));
    // The rectangle is drawn in by three quarters of a pixel on each side: 128 + 0.75 on the left
    // and 256 - 0.75 on the right, over the image's 256 pixels. Filter mode 1 below drops the
    // inset.
    EXPECT_FLOAT_EQ(u0, 128.75f / 256);
    EXPECT_FLOAT_EQ(v0, 0.75f / 256);
    EXPECT_FLOAT_EQ(u1, 255.25f / 256);
    EXPECT_FLOAT_EQ(v1, 127.25f / 256);
    EXPECT_EQ(w, 128.0f);
    away->PeekTAR()->filterMode = 1; // points: the exact rectangle
    away->GetUVRect(&u0, &v0, &u1, &v1, &w, &h);
    EXPECT_FLOAT_EQ(u0, 0.5f);
    EXPECT_FLOAT_EQ(u1, 1.0f);
    EXPECT_EQ(file.GetTexture(2), nullptr);
    EXPECT_EQ(file.GetTexture(-1), nullptr);
}

// The split happens when the names after the first comma match the rectangles in number. Twelve
// values are three rectangles against two names, so one texture covers the whole image under the
// archive's name. Clipping at (200, 250) in a 256-pixel image leaves 256 - 200 = 56 by 256 - 250 =
// 6.
TEST_F(TextureTest, TheTextAndRectangleCountsDecideTheSplit) {
    struct Case {
        const char* what;
        std::string text;
        std::vector<int> rects;
        std::vector<std::string> names;
        int rect[4]; // of the first texture
    } cases[] = {
        {"three groups for two names",
         "ICON,HOME,AWAY",
         {0, 0, 128, 128, 128, 0, 128, 128, 0, 128, 128, 128},
         {"SPLT"},
         {0, 0, 256, 256}},
        {"names cut to four characters",
         "ICON,HOMEWARD,AWAY",
         {0, 0, 16, 16, 16, 0, 16, 16},
         {"HOME", "AWAY"},
         {0, 0, 16, 16}},
        {"a rectangle past the image is clipped",
         "ICON,EDGE",
         {200, 250, 128, 128},
         {"EDGE"},
         {200, 250, 56, 6}},
        {"a text without commas", "ICON", {0, 0, 16, 16}, {"SPLT"}, {0, 0, 256, 256}},
    };
    for (const Case& c : cases) {
        ArenaBytes archive(ShapeArchiveWriter().add("SPLT", Split(c.text, c.rects)).build());
        CTextureFile file(archive.data(), archive.size(), false);
        file.CreateTextures(false);
        EXPECT_EQ(Names(file), c.names) << c.what;
        int r[4] = {};
        // Stops here on an empty file, since GetTexture(0) would be null and the next line uses
        // it.
        ASSERT_GT(file.GetCount(), 0) << c.what;
        file.GetTexture(0)->GetRect(&r[0], &r[1], &r[2], &r[3]);
        EXPECT_EQ(std::vector<int>(r, r + 4), std::vector<int>(c.rect, c.rect + 4)) << c.what;
    }
}

// PeekTAR reports the record as it stands, while GetTAR makes a missing one. The 100-pixel width
// keeps the first image without a record after CreateTextures; the 64x64 image has one at once.
TEST_F(TextureTest, ImagesThatAreNotPowersOfTwoGetTheirRecordOnFirstUse) {
    ArenaBytes archive(
        ShapeArchiveWriter().add("ODD", Image(100, 64)).add("EVEN", Image(64, 64)).build());
    CTextureFile file(archive.data(), archive.size(), false);
    ASSERT_EQ(file.CreateTextures(true), 2);
    CTexture* odd = file.GetTexture(0);
    EXPECT_EQ(odd->PeekTAR(), nullptr);
    EXPECT_NE(file.GetTexture(1)->PeekTAR(), nullptr);
    float u0, v0, u1, v1, w, h;
    // False means the texture covers its whole image; the coordinates are filled in all the same,
    // running to 1.
    EXPECT_FALSE(odd->GetUVRect(&u0, &v0, &u1, &v1, &w, &h)) << "covers its image";
    EXPECT_EQ(u1, 1.0f);
    ASSERT_NE(odd->GetTAR(), nullptr);
    EXPECT_TRUE(odd->OwnsTAR());
    EXPECT_EQ(odd->GetTAR()->filterMode, 2u);

    CTexture sub;
    // A sub-rectangle set up by hand over the odd image. Asking for its coordinates has to create
    // the record, because the inset depends on the filter mode kept there: (10 + 0.75) / 100.
    sub.InitSubRect(file.GetShape(0), "SUB", 10, 0, 20, 64, false);
    EXPECT_TRUE(sub.GetUVRect(&u0, &v0, &u1, &v1, &w, &h)) << "makes its record to ask it";
    EXPECT_NE(sub.PeekTAR(), nullptr);
    EXPECT_FLOAT_EQ(u0, 10.75f / 100);
}

// The file matches "home" to HOME, but a longer name that merely starts the same finds nothing.
// The library compares its own single textures exactly and leaves the looser match to its files.
TEST_F(TextureTest, FilesFindNamesInAnyCaseLibrariesTheirOwnTexturesExactly) {
    ArenaBytes archive(ShapeArchiveWriter().add("HOME", Image(8, 8)).build());
    CTextureFile* file = new CTextureFile(archive.data(), archive.size(), false);
    file->CreateTextures(true);
    EXPECT_EQ(file->FindTexture("home"), file->GetTexture(0));
    EXPECT_EQ(file->FindTexture("HOMES"), nullptr);

    CTexture* single = new CTexture;
    single->InitFromShape(file->GetShape(0), "CAPN", false);
    // One slot for a file and one for a single texture, in that order. Passing true when a slot is
    // filled hands the object to the library, which is why both are made with new.
    CTextureLibrary library(1, 1);
    library.SetTexture(0, single, true);
    EXPECT_EQ(library.FindTexture("capn"), nullptr);
    EXPECT_EQ(library.FindTexture("CAPN"), single);
    library.SetTextureFile(0, file, true);
    EXPECT_EQ(library.FindTexture("home"), file->GetTexture(0)) << "through the file";
    EXPECT_EQ(library.FindTexture("AWAY"), nullptr);
}

// Single slots come first and keep their index even when empty, so with two of them the files
// start at 2. The empty file slot between the two files takes up no index: A0 and A1 are 2 and 3,
// and B0 follows at 4.
TEST_F(TextureTest, GlobalIndexesRunThroughSingleTexturesThenEachFile) {
    ArenaBytes first(ShapeArchiveWriter().add("A0", Image(4, 4)).add("A1", Image(4, 4)).build());
    ArenaBytes second(ShapeArchiveWriter().add("B0", Image(4, 4)).build());
    CTextureLibrary* library = new CTextureLibrary(3, 2);
    library->SetTextureFile(0, new CTextureFile(first.data(), first.size(), false), true);
    library->SetTextureFile(2, new CTextureFile(second.data(), second.size(), false), true);
    CTexture* single = new CTexture;
    single->SetName("ONE");
    library->SetTexture(1, single, true);
    // Neither file was told to make its textures, so this one call has to reach both.
    library->CreateTextures();
    struct Case {
        int index;
        const char* name; // null: no texture
    } cases[] = {{0, nullptr}, {1, "ONE"},   {2, "A0"},    {3, "A1"},
                 {4, "B0"},    {5, nullptr}, {-1, nullptr}};
    for (const Case& c : cases) {
        CTexture* t = library->GetTexture(c.index);
        if (c.name == nullptr)
            EXPECT_EQ(t, nullptr) << c.index;
        else
            EXPECT_STREQ(t != nullptr ? t->GetName() : "(none)", c.name) << c.index;
    }
    int files = 0, textures = 0;
    // The first argument is passed through to the callbacks, which cannot capture anything as
    // plain functions. Empty slots are skipped, giving two files out of three slots.
    library->ForEach(
        &files, [](void*, CTexture*) {}, [](void* n, CTextureFile*) { ++*static_cast<int*>(n); });
    // A null file callback is allowed. The count of 1 shows that the textures inside files are not
    // visited.
    library->ForEach(
        &textures, [](void* n, CTexture*) { ++*static_cast<int*>(n); }, nullptr);
    EXPECT_EQ(files, 2);
    EXPECT_EQ(textures, 1);
    library->SetTexture(1, nullptr, false); // the owned one goes now
    EXPECT_EQ(library->GetTexture(1), nullptr);
    delete library;
}

// A name without an extension gets .fsh, while one that has its own, such as .bin, is used as
// given. A missing file, a damaged one and a 300-character name all act as an empty file: no
// shapes, no textures, and every lookup fails.
TEST_F(TextureTest, FileNamesGetTheirExtensionAndUnsoundFilesMakeNoTextures) {
    const std::vector<std::uint8_t> bytes = ShapeArchiveWriter().add("ART", Image(8, 8)).build();
    WriteFile("fe/art.fsh", bytes);
    WriteFile("fe/art.bin", bytes);
    std::vector<std::uint8_t> damaged = bytes;
    damaged[16 + 4] = 0xF0; // the image's offset points far past the file
    WriteFile("fe/bad.fsh", damaged);
    struct Case {
        std::string name;
        int shapes;
    } cases[] = {{"fe/art", 1},     {"fe/art.bin", 1}, {"fe/art.fsh", 1},
                 {"fe/missing", 0}, {"fe/bad", 0},     {std::string(300, 'a'), 0}};
    for (const Case& c : cases) {
        CTextureFile file(c.name.c_str(), 0);
        EXPECT_EQ(file.GetShapeCount(), c.shapes) << c.name;
        EXPECT_EQ(file.CreateTextures(true), c.shapes) << c.name;
        EXPECT_EQ(file.FindTexture("ART") != nullptr, c.shapes == 1) << c.name;
        // The same texture is set up by index and then by name, so a second initialisation has to
        // cope with the first.
        CTexture texture;
        EXPECT_EQ(file.InitTextureByIndex(0, &texture), c.shapes == 1) << c.name;
        EXPECT_EQ(file.InitTextureByName("ART", &texture), c.shapes == 1) << c.name;
        EXPECT_FALSE(file.InitTextureByName("NONE", &texture)) << c.name;
    }
}

// An object relocated against the names "CAPN" and "shape_BALL".
TEST_F(TextureTest, LibrariesHeldByTheManagerResolveLinkedObjectsNames) {
    ArenaBytes archive(ShapeArchiveWriter().add("BALL", Image(8, 8)).build());
    CTextureLibrary library(1, 1);
    CTextureFile* file = new CTextureFile(archive.data(), archive.size(), false);
    library.SetTextureFile(0, file, true);
    CTexture* single = new CTexture;
    // The texture is given ownership of this image, so it is freed along with the library that
    // owns the texture.
    SHAPE* own = SHAPE_create(4, 4, 32, 0, 0, 0, 0, 0);
    single->InitFromShape(own, "CAPN", true);
    library.SetTexture(0, single, true);

    // Room for four owned blocks and one library. The later call with 9 and 9 changes nothing, as
    // the library count of 1 shows.
    CTextureManager::Create(4, 1);
    CTextureManager::Create(9, 9); // once only
    CTextureManager* manager = CTextureManager::GetInstance();
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(manager->GetNumLibraries(), 1);
    manager->AddLibrary(&library);
    CTextureLibrary other(0, 0);
    manager->AddLibrary(&other); // every slot taken: nothing
    EXPECT_EQ(manager->GetLibrary(0), &library);

    const std::vector<std::uint8_t> object = ConstantsObject({"CAPN", "shape_BALL"});
    ArenaBytes linked(object);
    DynamicLoader* loader = CRender::LinkObject(linked.data(), int(linked.size()));
    ASSERT_NE(loader, nullptr);
    ASSERT_TRUE(loader->IsLoaded()) << Printed();
    EXPECT_EQ(LinkedWord(loader, 0), ARENA_toaddr(own));
    EXPECT_EQ(LinkedWord(loader, 1), ARENA_toaddr(file->GetShape(0)));
    CRender::ReleaseObject(loader, false);

    // The library is a local while the manager lives until TearDown, so it has to be taken out
    // before the test ends.
    manager->RemoveLibrary(&library);
    manager->RemoveLibrary(&library); // not held: nothing
    EXPECT_EQ(manager->GetLibrary(0), nullptr);
    // The second link gets its own copy of the object, so addresses written by the first cannot be
    // mistaken for new ones.
    ArenaBytes again(object);
    DynamicLoader* later = CRender::LinkObject(again.data(), int(again.size()));
    EXPECT_EQ(LinkedWord(later, 0), 0u) << "the names are gone";
    EXPECT_EQ(LinkedWord(later, 1), 0u);
    // Null is accepted here as well, since what counts is that neither name gives an address.
    if (later != nullptr)
        CRender::ReleaseObject(later, false);
}

// The first argument of Create sets how many blocks the manager can own. With two held, a third is
// refused; passing null for it leaves no block behind for the test to free.
TEST_F(TextureTest, TheManagerFreesItsOwnedBlocksOnRelease) {
    CTextureManager::Create(2, 0);
    CTextureManager* manager = CTextureManager::GetInstance();
    const std::int64_t before = CRender::GetAllocator()->GetTotalBytes();
    EXPECT_TRUE(manager->AddOwned(CRender::GetAllocator()->Alloc("test", 64, 0)));
    EXPECT_TRUE(manager->AddOwned(CRender::GetAllocator()->Alloc("test", 64, 0)));
    EXPECT_FALSE(manager->AddOwned(nullptr)) << "its table is full";
    EXPECT_GT(CRender::GetAllocator()->GetTotalBytes(), before);
    // The flush alone has to free both blocks, as the manager itself stays until TearDown.
    CRender::FlushDevice();
    EXPECT_EQ(CRender::GetAllocator()->GetTotalBytes(), before);
}

} // namespace
