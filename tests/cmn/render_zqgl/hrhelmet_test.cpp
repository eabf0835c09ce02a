// The helmet's head matrix, the texture paste and the stored irradiance sets.
#include "character_fixture.h"
#include "cmn/ai/core/aiobject.h"
#include "cmn/ai/core/aitrajectory.h"
#include "cmn/ai/events/cues.h"
#include "cmn/render_zqgl/actors/renderactor.h"
#include "cmn/render_zqgl/chrfileman.h"
#include "cmn/render_zqgl/hrhelmet.h"
#include "cmn/render_zqgl/irradsets.h"
#include "cmn/render_zqgl/matchview.h"
#include "cmn/render_zqgl/texpaste.h"
#include "lib/anim/anim.h"
#include "lib/anim/skeleton.h"
#include "lib/anim/trajectory.h"
#include "lib/cmn/render_zqgl/texture.h"
#include "lib/platform/images/dxt.h"
#include "lib/platform/images/shape.h"
#include "lib/platform/memory/heap.h"
#include "support/player_skeleton_files.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace {

// The corner in pixels is size times fraction, and the position it leans towards is the centring
// one, (size - source) / 2. For size 256 and source 56 that position is 100, so 97 goes up to 100
// and 103 comes down to 100. A source of 300 on 256 centres at -22, which sends 25.6 down to 24.
TEST(TexturePaste, TheCornerMovesOntoAMultipleOfFourTowardsTheCentre) {
    const struct {
        int size, source;
        float fraction;
        int at;
    } cases[] = {
        {256, 64, 0.375f, 96},        // already a multiple of 4
        {256, 56, 97.0f / 256, 100},  // below the centring position 100: up
        {256, 56, 103.0f / 256, 100}, // above it: down
        {256, 56, 101.0f / 256, 100}, //
        {256, 64, 98.0f / 256, 96},   // centre 96: down
        {64, 16, 0.625f, 40},         //
        {256, 300, 0.1f, 24},         // a source wider than the destination: down
    };
    for (const auto& c : cases)
        EXPECT_EQ(TEXTURE_PasteOrigin(c.size, c.source, c.fraction), c.at)
            << c.size << " " << c.source << " " << c.fraction;
}

// A texture of one colour (0xAARRGGBB) over a 32-bit image of its own.
std::unique_ptr<CTexture> Solid(int width, int height, std::uint32_t argb, int levels = 0) {
    // Only width * height pixels are written, which is the base level. A caller that asks for more
    // levels gets them without the colour in them.
    SHAPE* s = SHAPE_create(width, height, 32, 0, levels, 0, 0, 0);
    std::uint8_t* p = SHAPE_pixels(s);
    for (int i = 0; i < width * height; ++i)
        std::memcpy(p + 4 * i, &argb, 4);
    auto t = std::make_unique<CTexture>();
    t->InitFromShape(s, "TEST", true);
    return t;
}

// The colour a pixel reads as, after the losses of block compression.
const char* Hue(std::uint32_t argb) {
    // The margins of 200 and 40 leave room for the coarser colours of a DXT1 block, while a blend
    // of red and blue still comes out as "other".
    const int r = (argb >> 16) & 0xFF, g = (argb >> 8) & 0xFF, b = argb & 0xFF;
    return r > 200 && g < 40 && b < 40 ? "red" : b > 200 && r < 40 && g < 40 ? "blue" : "other";
}

// Reads the base level only, at coordinates that must lie inside the image, and handles just the
// two formats the paste test uses: DXT1 and 32-bit.
std::uint32_t Pixel(CTexture* t, int x, int y) {
    SHAPE* s = t->GetShape();
    if (SHAPE_code(s) == SHAPE_DXT1) {
        std::uint32_t block[16];
        // A DXT1 block holds 4 x 4 pixels in 8 bytes. In a 16-wide image, pixel (11, 11) is in
        // block 2 * 4 + 2 = 10, at byte 80, and is entry 3 * 4 + 3 = 15 of the decoded block.
        const int blocksWide = SHAPE_width(s) / 4;
        SHAPE_dxtdecode(block, SHAPE_pixels(s) + 8 * ((y / 4) * blocksWide + x / 4), 4, 4, 1);
        return block[(y % 4) * 4 + x % 4] | 0xFF000000u;
    }
    std::uint32_t v;
    std::memcpy(&v, SHAPE_pixels(s) + 4 * (y * SHAPE_width(s) + x), 4);
    return v;
}

class Paste : public CharacterFixture {};

// Covers both formats, each with and without further levels. The 8 x 8 logo at (4, 4) fills pixels
// 4 to 11 both ways, so (4, 4) and (11, 11) must turn blue while (3, 4) and (12, 12) just outside
// stay red.
TEST_F(Paste, TheLogoLandsOnTheDestinationClippedAndWithItsLevels) {
    for (const bool compressed : {false, true})
        for (const int levels : {0, 2}) {
            auto red = Solid(16, 16, 0xFFFF0000u, levels);
            // The compressed texture is a separate object owned by jersey, so d points at one of
            // two textures and neither may be released before the checks end.
            std::unique_ptr<CTexture> jersey(compressed ? CRender::CompressTexture(red.get(), 1)
                                                        : nullptr);
            CTexture* d = compressed ? jersey.get() : red.get();
            ASSERT_NE(d, nullptr);
            auto blue = Solid(8, 8, 0xFF0000FFu);
            TEXTURE_Paste(d, blue.get(), 4, 4);
            EXPECT_STREQ(Hue(Pixel(d, 4, 4)), "blue") << compressed << levels;
            EXPECT_STREQ(Hue(Pixel(d, 11, 11)), "blue") << compressed << levels;
            EXPECT_STREQ(Hue(Pixel(d, 3, 4)), "red") << compressed << levels;
            EXPECT_STREQ(Hue(Pixel(d, 12, 12)), "red") << compressed << levels;
            // Past the right and bottom edges: what lies inside is pasted.
            TEXTURE_Paste(d, blue.get(), 12, 12);
            EXPECT_STREQ(Hue(Pixel(d, 15, 15)), "blue") << compressed << levels;
            EXPECT_EQ(SHAPE_width(d->GetShape()), 16);
            // The level count sits in the flag bits from SHAPE_LEVELSHIFT up. A paste may change
            // pixels, but not the size, the level count or the format.
            EXPECT_EQ(int(SHAPE_flags(d->GetShape()) >> SHAPE_LEVELSHIFT), levels);
            EXPECT_EQ(SHAPE_code(d->GetShape()), compressed ? SHAPE_DXT1 : SHAPE_8888);
        }
}

// A set is ten rows of four floats: three colour channels, then a fourth that must be 0. Set 0
// uses the divisor 0.030, so its first value is 0.023 / 0.030, about 0.767.
TEST(StoredIrradiance, SetsAreScaledByTheirDivisorTintedAndBarelyTurned) {
    float out[40];
    IRRADIANCE_LoadSet(0, out);
    EXPECT_NEAR(out[0], 0.023f / 0.030f, 1e-5f); // the constant term is not turned
    EXPECT_NEAR(out[2], 0.021f / 0.030f, 1e-5f);
    for (int k = 0; k < 10; ++k)
        EXPECT_EQ(out[4 * k + 3], 0) << k;
    // The y term stays nearly whole: a turn of 1.57 degrees, not a quarter turn.
    EXPECT_NEAR(out[4 * 8], 0.0061f / 0.030f, 0.001f);
    EXPECT_GT(std::abs(out[4 * 9] + 0.0002f / 0.030f), 1e-4f); // but it does turn
    IRRADIANCE_LoadSet(2, out);
    // Set 2 has its own divisor, 0.031, and a tint per channel: the same stored 0.024 comes out
    // 1.1 times larger in the first channel and 1.06 times in the second.
    EXPECT_NEAR(out[0], 0.024f / 0.031f * 1.1f, 1e-5f);
    EXPECT_NEAR(out[1], 0.024f / 0.031f * 1.06f, 1e-5f);
    float other[40];
    IRRADIANCE_LoadSet(7, other); // out of range: set 0
    IRRADIANCE_LoadSet(0, out);
    EXPECT_EQ(std::memcmp(out, other, sizeof out), 0);
}

// Gives each test a loaded player skeleton, a skin buffer, AI objects with their render actors,
// and a player file manager ready to create helmets. All but the manager is reached through global
// or static state, which TearDown has to undo.
class Helmet : public CharacterFixture {
protected:
    void SetUp() override {
        CharacterFixture::SetUp();
        const auto bytes = animwrite::WriteSkeleton(animwrite::PlayerSkeleton());
        image = static_cast<std::uint8_t*>(HEAP_alloc("skel", std::int32_t(bytes.size()), 0));
        std::memcpy(image, bytes.data(), bytes.size());
        ASSERT_TRUE(skeleton.Load(image, std::int32_t(bytes.size())));
        ANIM_SetPlayerSkeleton(&skeleton);
        // The bone limit is set before the shared buffers are allocated for the same 50 bones.
        CSkeleton::InitMaxBones(50);
        ASSERT_TRUE(CSkeleton::AllocBuffers(50));
        // The head bone index is static, so it is reset before and after each test to keep one
        // skeleton's index from reaching another.
        HRHelmet::ResetHeadBone();
        RENDER_ResetMatchView();
        ASSERT_TRUE(RENDER_PreInit());
        ASSERT_TRUE(AI_InitObjects());
        // The archive has to exist on disk before the manager adds and loads the skater group from
        // it.
        WriteFile("gamedata/players.viv", PlayersArchive());
        players = std::make_unique<PlayerFileManager>();
        players->AddFiles(kPlayerGroupSkater);
        players->Load(kPlayerGroupSkater);
    }
    void TearDown() override {
        players.reset(); // its blocks go before the heaps do
        AI_DestroyObjects();
        RENDER_ReleaseActorList();
        // The global pointer refers to this fixture's member, so it is cleared before the skeleton
        // is unloaded.
        ANIM_SetPlayerSkeleton(nullptr);
        skeleton.Unload();
        CSkeleton::ResetSharedBuffers();
        HRHelmet::ResetHeadBone();
        CharacterFixture::TearDown();
    }
    CSkeleton skeleton;
    std::uint8_t* image = nullptr;
    std::unique_ptr<PlayerFileManager> players;
};

// Handle 3 ties the pieces together: the AI object supplies the matrix, the render actor of the
// same number decides whether it may be used, and the result lands in the skin buffer's head
// entry.
TEST_F(Helmet, ThePlayersMatrixGoesTransposedIntoTheHeadEntryOnlyWhenItMay) {
    HRHelmet* helmet = players->CreateHelmet(17, 3);
    ASSERT_NE(helmet, nullptr);
    const int head = HRHelmet::GetHeadBone();
    ASSERT_EQ(head, testsupport::PlayerBone("head"));
    CFMatrix4 placed = g_IdentityMatrix;
    // The translation sits in row 3, and the lone 0.5 makes the rest unsymmetric too, so a plain
    // copy cannot pass for a transposed one: 100 must arrive at m[0][3] and 0.5 at m[1][0].
    placed.m[3][0] = 100;
    placed.m[3][2] = -20;
    placed.m[0][1] = 0.5f;
    CAIObject* actor = AIOBJ_Get(3);
    ASSERT_TRUE(actor != nullptr && actor->trajectory != nullptr);
    CTrajectory path;
    actor->trajectory->SetTrajectory(&path);
    path.output = placed;
    CFMatrix4* buffer = CSkeleton::GetSkinBuffer();
    // No matrix in this test looks like sixteen nines, so a buffer entry that still equals the
    // marker was not written.
    const CFMatrix4 marker(9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9);

    // Its second flag byte set (the constructor's 1): nothing.
    buffer[head] = marker;
    helmet->Update();
    EXPECT_EQ(std::memcmp(&buffer[head], &marker, sizeof marker), 0);

    // With the request cleared the helmet may place itself, and Render alone is enough to write
    // the head entry, without a separate Update.
    RENDER_GetActorList()->Get(3)->effectSlotRequest = 0;
    helmet->Render();
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(buffer[head].m[r][c], placed.m[c][r]) << r << c;

    // Off in a fight: the helmet neither places itself nor draws.
    CUE_Clear();
    // The queue is cleared before posting so that this cue is taken alone, and again afterwards so
    // that it is not taken twice.
    CUE_Post(CueHelmetOff{3});
    RENDER_TakeCues(CUE_Current());
    CUE_Clear();
    buffer[head] = marker;
    gfx->log.clear();
    helmet->Render();
    EXPECT_EQ(std::memcmp(&buffer[head], &marker, sizeof marker), 0);
    EXPECT_EQ(CountPrefix("Draw"), 0);
    // Resetting the match view forgets the cue, which brings the helmet back.
    RENDER_ResetMatchView();
    helmet->Render();
    EXPECT_GT(CountPrefix("Draw"), 0);

    // A handle without a render actor leaves the buffer alone.
    HRHelmet* stray = players->CreateHelmet(17, RENDER_ACTORS);
    buffer[head] = marker;
    stray->Update();
    EXPECT_EQ(std::memcmp(&buffer[head], &marker, sizeof marker), 0);
    // Both helmets go before TearDown releases the manager that created them.
    CHR_Delete(helmet);
    CHR_Delete(stray);
    // path is a local, so the actor must let go of it before the test returns.
    actor->trajectory->SetTrajectory(nullptr);
}

} // namespace
