// Player uniforms over generated jersey and mask archives: the name plates
// drawn letter by letter (folding, empty cells, long names, the plate size by
// the compressed-texture answer), the helmet, stick, skate and hand choices
// by the equipment word, and the goalie masks' fall-backs.
#include "character_fixture.h"
#include "cmn/gameinterface/gamedata.h"
#include "cmn/render_zqgl/actors/renderactor.h"
#include "cmn/render_zqgl/uniforms.h"
#include "lib/cmn/render_zqgl/texture.h"
#include "lib/platform/images/shape.h"
#include "lib/platform/input/window.h"
#include "sys/gfx_device.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// The letters' colours as the writer makes them: glyph i of LetterGlyphs.
std::uint32_t GlyphColour(const std::string& glyph) {
    const auto& glyphs = charwrite::LetterGlyphs();
    std::uint32_t colour = 0xFF102030u;
    for (const std::string& g : glyphs) {
        colour += 0x00030507u;
        if (g == glyph)
            return colour;
    }
    return 0;
}

// The letters' width as the writer makes them.
constexpr int kLetter = 16;

std::uint32_t Pixel(CTexture* t, int x, int y) {
    SHAPE* s = t->GetShape();
    std::uint32_t argb = 0;
    std::memcpy(&argb, SHAPE_pixels(s) + 4 * (y * SHAPE_width(s) + x), 4);
    return argb;
}

class Uniforms : public CharacterFixture {
protected:
    void SetUp() override {
        CharacterFixture::SetUp();
        ASSERT_TRUE(RENDER_PreInit());
        saved = g_GameData;
        g_GameData = GameData{};
        WriteFile("gamedata/jerseys.viv", charwrite::BuildJerseysArchive({0, 1500}, {150}));
        WriteFile("gamedata/masks.viv", charwrite::BuildMasksArchive({0, 3}, {5004}));
        setmainwindow(kShellWindow, 0, 0); // the loads wait for it
    }
    void TearDown() override {
        g_GameData = saved;
        WINDOW_reset();
        RENDER_ReleaseActorList();
        CharacterFixture::TearDown();
    }
    static void Actor(int handle, const char* name, bool goalie = false, int face = 0) {
        CRenderActor* a = RENDER_GetActorList()->Get(handle);
        std::strncpy(a->name, name, sizeof a->name - 1);
        a->kindWord = (goalie ? 1u : 0u) | std::uint32_t(handle / 20) << 4;
        a->group = handle / 20;
        a->descValue = face;
    }
    GameData saved{};
};

TEST_F(Uniforms, NamesAreDrawnLetterByLetterCentredOrFillingThePlate) {
    const struct {
        const char* name;
        const char* cells; // the glyph drawn in each cell, '.' none
    } cases[] = {
        {"STR\xD6M", "STR3M"},
        {"H\xC4GG", "H2GG"},
        {"\xC5S\x8E", "1S2"},
        {"A \xF6-b", "A...B"}, // space, lower-case o-umlaut and hyphen leave cells empty
    };
    for (int i = 0; i < 4; ++i)
        Actor(i, cases[i].name);
    PlayerUniformManager m;
    m.Load();
    for (int i = 0; i < 4; ++i) {
        CTexture* plate = m.GetUniform(i)->namePlate;
        ASSERT_NE(plate, nullptr);
        ASSERT_EQ(plate->GetWidth(), 512); // the null device answers DXT1
        ASSERT_EQ(plate->GetHeight(), 64);
        const int n = 512 / kLetter, length = int(std::strlen(cases[i].cells));
        const int start = int(512.0f * float(n - length) / float(2 * n));
        for (int k = 0; k < length; ++k) {
            const char c = cases[i].cells[k];
            const std::uint32_t expected = c == '.' ? 0 : GlyphColour(std::string("PNM") + c);
            EXPECT_EQ(Pixel(plate, start + kLetter * k + kLetter / 2, 8), expected)
                << cases[i].name << " " << k;
        }
        // Left of the name nothing is drawn.
        EXPECT_EQ(Pixel(plate, start - 1, 8), 0u) << cases[i].name;
    }
}

// A device without the compressed format.
class UniformsWithoutDxt : public RenderLayerTest {
protected:
    void SetUp() override {
        RenderLayerTest::SetUp();
        gfx->script.textureFormats.erase(sys::gfx::FMT_DXT1);
        OpenWith(rmwrite::BuildRenderMethodSet().Write());
        CRender::CreateFastModelPool();
        ASSERT_TRUE(RENDER_PreInit());
        WriteFile("gamedata/jerseys.viv", charwrite::BuildJerseysArchive({0}, {}));
        WriteFile("gamedata/masks.viv", charwrite::BuildMasksArchive({}, {}));
        setmainwindow(kShellWindow, 0, 0);
    }
    void TearDown() override {
        WINDOW_reset();
        RENDER_ReleaseActorList();
        RenderLayerTest::TearDown();
    }
};

TEST_F(UniformsWithoutDxt, ThePlateIsHalfSizeAndALongNameFillsIt) {
    std::strcpy(RENDER_GetActorList()->Get(0)->name, "AB");
    // 19 letters, more than the 16 cells: cells of 1/19 of the plate from
    // the left, each letter over the one before it.
    std::strcpy(RENDER_GetActorList()->Get(1)->name, "ABCDEFGHIJKLMNOPQRS");
    PlayerUniformManager m;
    m.Load();
    CTexture* plate = m.GetUniform(0)->namePlate;
    ASSERT_NE(plate, nullptr);
    EXPECT_EQ(plate->GetWidth(), 256);
    EXPECT_EQ(plate->GetHeight(), 32);
    // 16 cells: "AB" starts at 7/16 of the plate.
    EXPECT_EQ(Pixel(plate, 112 + kLetter / 2, 8), GlyphColour("PNMA"));
    EXPECT_EQ(Pixel(plate, 128 + kLetter / 2, 8), GlyphColour("PNMB"));
    EXPECT_EQ(Pixel(plate, 111, 8), 0u);
    CTexture* full = m.GetUniform(1)->namePlate;
    ASSERT_NE(full, nullptr);
    for (int k = 0; k < 19; ++k) {
        const int x = int(256.0f * float(k) / 19.0f);
        EXPECT_EQ(Pixel(full, x + 2, 8), GlyphColour(std::string("PNM") + char('A' + k))) << k;
    }
    EXPECT_EQ(Pixel(full, 255, 8), GlyphColour("PNMS"));
}

TEST_F(Uniforms, TheEquipmentWordChoosesHelmetStickSkateAndHand) {
    GamePlayerRecord* p = g_GameData.team[0].players;
    p[0].wordA = 2u << 14 | 6u << 8 | 7u << 11 | 2u << 5; // HEL3, stick 6, skate 7, hand 2
    p[1].wordA = 1u << 14;                                // HEL2, but the generic helmet:
    p[1].wordB = 1u << 20;
    p[2].wordA = 3u << 14 | 5u << 8 | 5u << 11; // HELM, stick and skate 5
    PlayerUniformManager m;
    m.Load();
    CTextureFile* kit = m.GetTeam(0).uniform;
    CTextureFile* common = m.GetCommon();
    ASSERT_NE(kit, nullptr);
    ASSERT_NE(common, nullptr);
    // Single textures: 0 plate, 1 stick, 2 skate, 3 helmet, 4 hand.
    CTextureLibrary* lib0 = m.GetUniform(0)->library;
    EXPECT_EQ(lib0->GetTexture(3), kit->GetTexture(3)); // HEL3
    EXPECT_STREQ(lib0->GetTexture(3)->GetName(), "HELM");
    EXPECT_EQ(m.GetUniform(1)->library->GetTexture(3), common->GetTexture(1)); // GPHM
    EXPECT_EQ(m.GetUniform(2)->library->GetTexture(3), kit->GetTexture(4));    // HELM
    // 6 and 7 wrap to the first two; 5 stays.
    CTexture* sticks0 = lib0->GetTexture(1);
    CTexture* skate0 = lib0->GetTexture(2);
    ASSERT_NE(sticks0, nullptr);
    ASSERT_NE(skate0, nullptr);
    EXPECT_EQ(Pixel(sticks0, 0, 0), 0xFF806040u);
    EXPECT_EQ(Pixel(skate0, 0, 0), 0xFF303030u);
    EXPECT_EQ(Pixel(m.GetUniform(2)->library->GetTexture(1), 0, 0), 0xFF806040u + 5 * 0x080808u);
    // The hand of bits 5-6, named "HND1" for the models.
    CTexture* hand = lib0->GetTexture(4);
    ASSERT_NE(hand, nullptr);
    EXPECT_EQ(Pixel(hand, 0, 0), 0xFFA07050u);
    EXPECT_STREQ(hand->GetName(), "HND1");
}

TEST_F(Uniforms, GoalieMasksFallBackToTheTeamMaskAnd9999) {
    g_GameData.team[0].code2 = 150; // a custom team: uniform 1500, logo 150
    Actor(18, "A", true, 77);       // no player mask 77: team mask 9999
    Actor(38, "B", true, 5004);     // his own mask
    Actor(39, "C", true, 12345);    // a face number the four digits cannot hold
    PlayerUniformManager m;
    m.Load();
    auto maskColour = [&](int player) {
        CTexture* helm = m.GetUniform(player)->library->GetTexture(3);
        return helm != nullptr ? Pixel(helm, 0, 0) : 0u;
    };
    EXPECT_EQ(maskColour(18), charwrite::JerseyColour(99990));
    EXPECT_EQ(maskColour(38), 0xFFD0D0D0u);
    EXPECT_EQ(maskColour(39), charwrite::JerseyColour(0));
    // The custom team's logo went onto its jersey.
    EXPECT_NE(m.GetTeam(0).uniform, nullptr);
}

TEST(UniformGlyphs, FoldingKeepsTheDosCodesAndUpperCasesOnlyAToZ) {
    const struct {
        unsigned char c;
        char glyph;
    } cases[] = {{0xC0, 'A'}, {0xC4, '2'},        {0xC5, '1'}, {0x8F, '1'}, {0x8E, '2'},
                 {0x99, '3'}, {0x9A, '4'},        {0xD6, '3'}, {0xDC, '4'}, {0xC9, 'E'},
                 {'q', 'Q'},  {0xF6, char(0xF6)}, {'-', '-'}};
    for (const auto& c : cases)
        EXPECT_EQ(UNIFORM_FoldGlyph(c.c), c.glyph) << int(c.c);
}

} // namespace
