/*
 * Drives texture objects against a logging null device: static records built in place, arrays
 * built from a text of settings, render targets, and records inside a loaded ELF object. The
 * helpers put an image into arena memory and publish it in the symbol pool, and constructing a
 * record then finds it by name and creates or joins a texture. Users of one image share one
 * counted record kept in the image's own info area. Most checks read the device log, so its order
 * and the points where it is cleared matter.
 */
#include "lib/zqgl/tar.h"

#include "elfwrite/elfwrite.h"
#include "lib/platform/images/shape.h"
#include "lib/platform/images/shapearchive.h"
#include "lib/zqgl/dynamic_loader.h"
#include "lib/zqgl/geo_prim_state.h"
#include "lib/zqgl/symbol_pool.h"
#include "lib/zqgl/texture_stage_cache.h"
#include "null_device_fixture.h"
#include "shapewrite/shape_writer.h"

#include <cstring>
#include <memory>
#include <vector>

using namespace sys::gfx;
using shapewrite::ShapeImage;
using ZQGL::TAR;

namespace {

class TarTest : public ZqglTest {
protected:
    ZQGL::Device* device = nullptr;

    void SetUp() override {
        ZqglTest::SetUp();
        // The device needs its size, depth and window mode before SetMode, and the textures of the
        // tests need the device that SetMode makes.
        device = Start();
        device->SetDisplaySize(640, 480);
        device->SetDepthBits(16);
        device->SetWindowMode(1);
        ASSERT_EQ(device->SetMode(), 1);
        // Drops the calls of the start-up, so the counts in a test begin with its own.
        gfx->log.clear();
    }

    // A 4 x 4 image of a code, with a shared area unless told otherwise.
    static ShapeImage Image(uint8_t code, bool area = true) {
        ShapeImage i;
        i.code = code;
        i.width = i.height = 4;
        i.pixels.assign(size_t(SHAPE_levelsize(code, 4, 4)), 0x11);
        i.hasinfo = area;
        // The area is zeroed, so it starts without the "USED" mark that a constructor leaves
        // there.
        i.info.assign(64, 0);
        return i;
    }
    static ShapeImage Paletted(uint32_t colour) {
        ShapeImage i = Image(0x7B);
        i.haspalette = true;
        i.paletteentries = 256;
        // Each entry is written low byte first: 0xFF0000FF becomes the bytes FF 00 00 FF.
        for (int e = 0; e < 256; ++e)
            for (int b = 0; b < 4; ++b)
                i.palette.push_back(uint8_t(colour >> (8 * b)));
        return i;
    }
    SHAPE* Put(const ShapeImage& image) {
        // The fixture owns the bytes through a unique_ptr, so a pointer handed out stays valid
        // when keep_ grows.
        keep_.push_back(std::make_unique<ArenaBytes>(shapewrite::build_shape(image)));
        return reinterpret_cast<SHAPE*>(keep_.back()->data());
    }
    // A static record as the tools lay it out: name in word 1, U and V in words 7 and 8.
    TAR* Record(const char* name, uint32_t u, uint32_t v) {
        // The filler is not zero, so a field the constructor forgets to set shows up as garbage
        // instead of passing as 0.
        std::vector<uint8_t> bytes(48, 0xCD);
        // Exactly four bytes are copied and no terminator is added. A shorter name brings its own
        // zero, as in "ice\0", and "none" or "flat" fills the word completely.
        std::memcpy(bytes.data() + 4, name, 4);
        std::memcpy(bytes.data() + 28, &u, 4);
        std::memcpy(bytes.data() + 32, &v, 4);
        keep_.push_back(std::make_unique<ArenaBytes>(bytes));
        return reinterpret_cast<TAR*>(keep_.back()->data());
    }
    bool Construct(TAR* record, uint32_t size = 48) {
        // The null stands in the loader's place, so the image has to come from the global symbol
        // pool that Publish fills.
        return ZQGL::TARConstructor(ARENA_toaddr(record), size, nullptr, "tar");
    }
    void Publish(const char* name, const SHAPE* image) {
        // The published name carries the prefix "shape_", which the record leaves out: "ice" is
        // found as "shape_ice".
        ZQGL::GetSymbolPool().Add(name, ARENA_toaddr(image));
    }

    // Textures the device released (their levels not counted).
    int ReleasedTextures() const {
        int n = 0;
        for (const std::string& line : gfx->log)
            n += line.rfind("Release texture#", 0) == 0 && line.find('.') == std::string::npos;
        return n;
    }

    // Released with the fixture object, which is after TearDown, so images and records are still
    // in memory while the device shuts down.
    std::vector<std::unique_ptr<ArenaBytes>> keep_;
};

TEST_F(TarTest, TwoStaticRecordsShareOneTextureThatOutlivesEither) {
    SHAPE* image = Put(Image(0x78));
    Publish("shape_ice", image);
    TAR* a = Record("ice\0", 0, 1);
    TAR* b = Record("ice\0", 1, 0);
    ASSERT_TRUE(Construct(a));
    ASSERT_TRUE(Construct(b));
    EXPECT_EQ(CountPrefix("CreateTexture 4x4 levels=1 usage=0x0 format=23 pool=1"), 1);
    ASSERT_TRUE(a->shared);
    EXPECT_EQ(a->shared, b->shared);
    // One count for each record. The texture goes with the last of them, whichever was built
    // first.
    EXPECT_EQ(a->GetShared()->refCount, 2);
    EXPECT_EQ(a->GetShape(), image);
    EXPECT_EQ(a->self.get(), a);
    // The shared record lives in the image's info attachment, marked.
    const uint8_t* marker = reinterpret_cast<const uint8_t*>(a->GetShared()) - 4;
    EXPECT_EQ(std::memcmp(marker, "USED", 4), 0);
    // The tool's 0 becomes the device's clamp, 3, and its 1 becomes wrap, 1. The two records use
    // opposite settings, which shows that clamping belongs to the record and not to the shared
    // texture.
    EXPECT_EQ(a->clampU, 3u);
    EXPECT_EQ(a->clampV, 1u);
    EXPECT_EQ(b->clampU, 1u);
    EXPECT_EQ(b->clampV, 3u);

    sys::GfxTexture* texture = b->GetTexture();
    const Addr32 first = ARENA_toaddr(a);
    EXPECT_TRUE(TAR::IsLive(first));
    // Takes the count from 2 to 1, so nothing may be released yet.
    ZQGL::TARDestructor(first);
    // Destroyed, it is no longer live though its memory stays.
    EXPECT_FALSE(TAR::IsLive(first));
    EXPECT_TRUE(TAR::IsLive(ARENA_toaddr(b)));
    EXPECT_EQ(ReleasedTextures(), 0);
    EXPECT_EQ(b->GetTexture(), texture);
    ZQGL::TARDestructor(ARENA_toaddr(b));
    EXPECT_EQ(ReleasedTextures(), 1);

    // The marked area is found again and gets a new texture.
    TAR* c = Record("ice\0", 1, 1);
    ASSERT_TRUE(Construct(c));
    // The same address as before: the mark lets the constructor reuse the area instead of taking
    // the image for one without room.
    EXPECT_EQ(c->GetShared(), reinterpret_cast<const ZQGL::TARPrivate*>(marker + 4));
    EXPECT_NE(c->GetTexture(), nullptr);
    ZQGL::TARDestructor(ARENA_toaddr(c));
}

TEST_F(TarTest, BadRecordsAndMissingImagesFallBackToTheBuiltInImage) {
    const SHAPE* fail = ZQGL::GetFailShape();
    ASSERT_NE(fail, nullptr);
    EXPECT_EQ(SHAPE_archiveproblem(ZQGL::GetFailArchive(), ZQGL::kFailArchiveSize), nullptr);
    EXPECT_EQ(SHAPE_width(fail), 64);
    EXPECT_EQ(SHAPE_levels(fail), 6);

    EXPECT_FALSE(Construct(Record("ice\0", 1, 1), 40)); // smaller than a record
    // 52 bytes leave room for a whole record at offset 1, bytes 1 to 48, so only the alignment can
    // be the reason for the refusal.
    keep_.push_back(std::make_unique<ArenaBytes>(std::vector<uint8_t>(52, 0)));
    EXPECT_FALSE(Construct(reinterpret_cast<TAR*>(keep_.back()->data() + 1)))
        << "a record off its word boundary";

    ClearPrinted();
    TAR* missing = Record("none", 2, 7);
    // A missing image or a bad setting does not fail the construction, unlike a record that is too
    // small or misaligned.
    ASSERT_TRUE(Construct(missing));
    EXPECT_EQ(missing->GetShape(), fail);
    EXPECT_EQ(missing->clampU, 1u); // the constructor's wrap kept
    EXPECT_EQ(missing->clampV, 1u);
    EXPECT_NE(Printed().find("Invalid U wrap/clamp setting '2'"), std::string::npos);
    EXPECT_NE(Printed().find("Invalid V wrap/clamp setting '7'"), std::string::npos);

    // Without a shared area the constructor shows the built-in image; Bind keeps the image.
    SHAPE* plain = Put(Image(0x78, false));
    Publish("shape_flat", plain);
    TAR* flat = Record("flat", 1, 1);
    ASSERT_TRUE(Construct(flat));
    EXPECT_EQ(flat->GetShape(), fail);
    EXPECT_TRUE(flat->Bind(plain));
    EXPECT_EQ(flat->GetShape(), plain);
    // With no info area to live in, the shared record is a separate one, and this flag marks it as
    // such.
    EXPECT_EQ(flat->GetShared()->flags & ZQGL::kTARPrivateOwnRecord, ZQGL::kTARPrivateOwnRecord);
    EXPECT_TRUE(flat->Bind(nullptr));
    EXPECT_EQ(flat->GetShape(), fail);
    // The records are raw bytes that no C++ destructor will visit, so they must be destroyed by
    // hand to give back their textures.
    ZQGL::TARDestructor(ARENA_toaddr(missing));
    ZQGL::TARDestructor(ARENA_toaddr(flat));
}

TEST_F(TarTest, UnsupportedDxt1ShowsTheBuiltInImageUnlessConvertedFirst) {
    ZQGL::DeviceCaps* caps = ZQGL::D3DCAPS_Current();
    ASSERT_NE(caps, nullptr);
    // Strikes DXT1 from the current device's list, so the code under test takes the format for
    // unsupported.
    for (uint32_t& f : caps->textureFormats)
        if (f == FMT_DXT1)
            f = 0;
    ShapeImage dxt = Image(0x60);
    dxt.width = dxt.height = 8;
    // DXT1 packs 4 x 4 pixels into 8 bytes, so 8 x 8 pixels are four blocks, 32 bytes.
    dxt.pixels.assign(32, 0);
    SHAPE* image = Put(dxt);
    {
        // The scope ends this user before the image is converted in place beneath it.
        TAR tar(image);
        EXPECT_EQ(tar.GetShape(), ZQGL::GetFailShape());
    }
    ZQGL::D3DCAPS_ConvertShape(image);
    ASSERT_EQ(SHAPE_code(image), 0x7E);
    TAR tar(image);
    EXPECT_EQ(tar.GetShape(), image);
    EXPECT_EQ(tar.GetShared()->format, FMT_A1R5G5B5);
    // Half of the 8 pixels from before. A 4 x 4 image at two bytes a pixel takes 32 bytes, as much
    // as the compressed one did.
    EXPECT_EQ(tar.GetShared()->width, 4u);
}

TEST_F(TarTest, RunTimeArraysShareTheFirstRecordsSettings) {
    SHAPE* image = Put(Image(0x7D));
    Publish("shape_wall", image);
    uint32_t count = 0;
    bool owned = false;
    // The image was published as "shape_wall", so "wallpaper" is found by its first four
    // characters. The number after the comma is the length of the array.
    Addr32 at = ZQGL::RuntimeAllocTARConstructor(
        "SHAPENAME=wallpaper,4;SetFilterMode=ZQGL::FM_POINT;SetClampMode=ZQGL::CM_CLAMP;"
        "SetMIPMAPLODBias=-0.5;PCEXTOBJ_SetStage=ZQGL::STAGE_TWO;PCEXTOBJ_SetClampV=ZQGL::PCCM_"
        "MIRROR;UID=1",
        nullptr, &count, &owned, "RUNTIME_ALLOC::x");
    ASSERT_NE(at, 0u);
    EXPECT_EQ(count, 4u);
    EXPECT_TRUE(owned);
    TAR* array = static_cast<TAR*>(ARENA_toptr(at));
    EXPECT_EQ(array[0].GetShape(), image);
    EXPECT_EQ(array[0].GetShared()->refCount, 4);
    for (uint32_t i = 0; i < count; ++i) {
        EXPECT_EQ(array[i].shared, array[0].shared);
        EXPECT_EQ(array[i].self.get(), &array[i]);
        EXPECT_EQ(array[i].filterMode, 1u);
        EXPECT_EQ(array[i].clampU, 3u);
        // SetClampMode gives both directions clamp, 3, and the PC setting then replaces V alone
        // with mirror, 2.
        EXPECT_EQ(array[i].clampV, 2u);
        EXPECT_EQ(array[i].stage, 1u);
        EXPECT_EQ(array[i].mipLodBias, -0.5f);
    }
    EXPECT_EQ(CountPrefix("CreateTexture"), 1);
    // The count must be the one the allocation returned. Four users leave and the one texture is
    // released once.
    ZQGL::DestroyTARArray(at, count);
    EXPECT_EQ(ReleasedTextures(), 1);

    ClearPrinted();
    EXPECT_EQ(ZQGL::RuntimeAllocTARConstructor("SHAPENAME=wall,0", nullptr, &count, &owned, "z"),
              0u);
    EXPECT_NE(Printed().find("a count of 0"), std::string::npos);
    // Without a SHAPENAME there is nothing to build, and the result is 0 as for a count of 0.
    EXPECT_EQ(ZQGL::RuntimeAllocTARConstructor("SetFilterMode=ZQGL::FM_POINT", nullptr, &count,
                                               &owned, "z"),
              0u);
    ClearPrinted();
    EXPECT_EQ(ZQGL::ParseTAREnumValue("ZQGL::FM_SHARP"), 0);
    EXPECT_EQ(ZQGL::ParseTAREnumValue("ZQGL::STAGE_ONE"), 0); // a PC name in the plain table
    EXPECT_EQ(ZQGL::ParseTARPCEnumValue("ZQGL::CM_WRAP"), 0);
    // An unknown name gives -1 and prints nothing. The three names before it give 0 with a
    // message, so 0 alone does not tell a valid value from a refused one.
    EXPECT_EQ(ZQGL::ParseTAREnumValue("ZQGL::FM_QUINCUNX"), -1);
    EXPECT_EQ(Printed(), "INTERNAL ERROR: Invalid TAR api function parameter 'ZQGL::FM_SHARP'\n"
                         "INTERNAL ERROR: Invalid TAR api function parameter 'ZQGL::STAGE_ONE'\n"
                         "INTERNAL ERROR: Invalid TAR value ZQGL::CM_WRAP\n");
}

TEST_F(TarTest, ApplySendsOnlyChangesAndPalettesGoToTheTexturesNumber) {
    SHAPE* image = Put(Paletted(0xFF0000FF));
    SHAPE* other = Put(Paletted(0xFF00FF00));
    TAR tar(image);
    int32_t number = tar.GetShared()->paletteNumber;
    ASSERT_GE(number, 0);
    EXPECT_EQ(gfx->Count("SetPaletteEntries " + std::to_string(number)), 1);
    tar.filterMode = 1;
    tar.Apply();
    // The log is not cleared in this test, so each count here is a running total.
    EXPECT_EQ(CountPrefix("SetTexture 0 texture#"), 1);
    EXPECT_EQ(gfx->Count("SetCurrentTexturePalette " + std::to_string(number)), 1);
    EXPECT_EQ(gfx->Count("SetTextureStageState 0 16 1"), 1);
    EXPECT_EQ(gfx->Count("SetTextureStageState 0 17 1"), 1);
    int states = CountPrefix("SetTextureStageState");
    tar.Apply();
    EXPECT_EQ(CountPrefix("SetTextureStageState"), states);
    // The space after SetTexture keeps the SetTextureStageState lines out of this count.
    EXPECT_EQ(CountPrefix("SetTexture 0"), 1);

    tar.SetPalette(other);
    // New colours are uploaded under the number the texture already has, so the count for that
    // number rises to 2.
    EXPECT_EQ(gfx->Count("SetPaletteEntries " + std::to_string(number)), 2);
    EXPECT_EQ(tar.GetShared()->paletteNumber, number);
    EXPECT_TRUE(tar.Reload()); // a new number for the re-read palette
    EXPECT_NE(tar.GetShared()->paletteNumber, number);

    // A new frame forgets what was sent.
    device->BeginFrame();
    tar.Apply();
    EXPECT_EQ(CountPrefix("SetTexture 0 texture#"), 2);
    EXPECT_GT(CountPrefix("SetTextureStageState"), states);
    device->EndFrame();
}

TEST_F(TarTest, RenderTargetsComeBackAfterAResetAndAreRefusedUnderTheWorkaround) {
    TAR* colour = TAR::CreateRenderTarget(64, 32, 32);
    TAR* depth = TAR::CreateDepthTarget(device, 64, 32, 16);
    ASSERT_TRUE(colour && depth);
    EXPECT_EQ(colour->GetShared()->format, FMT_A8R8G8B8);
    EXPECT_EQ(depth->GetShared()->format, FMT_D16);
    gfx->log.clear();
    // The present at the end of the frame reports a lost device. The next query still says lost,
    // and the one after it allows the reset.
    gfx->script.presentResults = {ERR_DEVICELOST};
    gfx->script.cooperativeLevels = {ERR_DEVICELOST, ERR_DEVICENOTRESET};
    device->BeginFrame();
    device->EndFrame();
    int reset = FindPrefix("Reset ");
    ASSERT_GE(reset, 0);
    // Direct3D refuses a reset while resources in the default pool exist, so targets are released
    // before it and created again after it.
    EXPECT_LT(FindPrefix("Release texture#"), reset);
    EXPECT_LT(FindPrefix("Release surface#"), reset);
    EXPECT_GT(FindPrefix("CreateTexture 64x32 levels=1 usage=0x1 format=21 pool=0", reset), reset);
    EXPECT_GT(FindPrefix("CreateDepthStencilSurface 64x32 format=80", reset), reset);
    EXPECT_NE(colour->GetTexture(), nullptr);
    EXPECT_NE(ZQGL::SurfaceOf(depth->GetShared()->depthSurface), nullptr);
    // The creating functions hand ownership to the caller.
    delete colour;
    delete depth;

    ZQGL::D3DCAPS_Current()->workarounds |= ZQGL::kWorkaroundNoRenderTargets;
    EXPECT_EQ(TAR::CreateRenderTarget(64, 32, 32), nullptr);
    EXPECT_EQ(TAR::CreateDepthTarget(device, 64, 32, 16), nullptr);
}

TEST_F(TarTest, LoadedObjectsLinkTheirTexturesAndRunTimeStates) {
    using namespace elfwrite;
    std::vector<uint8_t> image = shapewrite::build_shape(Image(0x78));
    ObjectWriter w;
    uint16_t data = w.AddSection(".data", SHT_PROGBITS, SHF_ALLOC | SHF_WRITE, 16);
    uint32_t imageAt = w.Append(data, image.data(), image.size(), 16);
    w.AddTypedSymbol("SHAPE", "shape_rink", data, imageAt, uint32_t(image.size()));
    uint32_t record = w.Append(data, std::vector<uint8_t>(48, 0).data(), 48, 16);
    std::memcpy(w.Data(data).data() + record + 4, "rink", 4);
    // Word 7 holds U, here 1 for wrap. V stays 0 from the zeroed record.
    w.Data(data)[record + 28] = 1;
    w.AddTypedSymbol("ZQGL::TAR", "tarRink", data, record, 48);
    uint32_t refs = w.AppendWord(data, 0);
    w.AppendWord(data, 0);
    // The name of the undefined symbol carries the settings, and its type chooses the constructor.
    // The loader writes the address of the built object into the word.
    w.AddRelocation(
        data, refs,
        w.AddUndefined("RUNTIME_ALLOC::SetCullEnable=true;UID=1", "ZQGL::GeoPrimState"));
    w.AddRelocation(data, refs + 4,
                    w.AddUndefined("RUNTIME_ALLOC::SHAPENAME=rink,2;UID=1", "ZQGL::TAR"));
    std::vector<uint8_t> object = w.Write();
    // Declared outside the loader's scope so that the object's bytes outlive it.
    ArenaBytes bytes(object);
    {
        DynamicLoader loader(bytes.data(), bytes.size(), nullptr);
        ASSERT_TRUE(loader.IsLoaded());
        Addr32 tarAt = 0;
        ASSERT_TRUE(loader.GetAddr("ZQGL::TAR", "tarRink", &tarAt));
        TAR* tar = static_cast<TAR*>(ARENA_toptr(tarAt));
        Addr32 shapeAt = 0;
        ASSERT_TRUE(loader.GetAddr("SHAPE", "shape_rink", &shapeAt));
        EXPECT_EQ(ARENA_toaddr(tar->GetShape()), shapeAt);
        EXPECT_NE(tar->GetTexture(), nullptr);

        // The run-time words were patched with the built objects.
        const uint8_t* section = static_cast<const uint8_t*>(ARENA_toptr(shapeAt)) - imageAt;
        Addr32 state = 0, array = 0;
        std::memcpy(&state, section + refs, 4);
        std::memcpy(&array, section + refs + 4, 4);
        ASSERT_NE(state, 0u);
        EXPECT_EQ(static_cast<ZQGL::GeoPrimState*>(ARENA_toptr(state))->cullEnable, 1u);
        ASSERT_NE(array, 0u);
        // The array shares the static record's texture through the image's area.
        EXPECT_EQ(static_cast<TAR*>(ARENA_toptr(array))->shared, tar->shared);
        // One user is the static record, and two come from the array asked for with "rink,2".
        EXPECT_EQ(tar->GetShared()->refCount, 3);
    }
    // Unloading destroyed all three users.
    EXPECT_EQ(ReleasedTextures(), 1);
}

} // namespace
