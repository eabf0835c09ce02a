// Character lighting: the rig build, the irradiance tuning into the global
// slots, and the shadows' strengths, matrices and frame limit.
#include "character_fixture.h"
#include "cmn/render_zqgl/chrfileman.h"
#include "cmn/render_zqgl/irradsets.h"
#include "cmn/render_zqgl/playerlight.h"
#include "cmn/render_zqgl/tuning.h"
#include "lib/zqgl/geo_prim_state.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

using ZQGL::IrradianceSet;

// Finds a tuning entry by its name and returns a pointer into the live cache, so a test changes
// the setting by writing through it. A missing item or name records a failure and returns a static
// dummy entry, which lets the caller's write go ahead without a null pointer.
TuningEntry* Entry(int item, const char* name) {
    CTuningItem* it = TUNING_GetItem(item);
    for (int e = 0; it != nullptr && e < it->cachedCount; ++e)
        if (std::string(it->cachedEntries[e].name) == name)
            return &it->cachedEntries[e];
    ADD_FAILURE() << name;
    static TuningEntry none{"none", 0, 0, 0, 0};
    return &none;
}

// The global slots are flat arrays of 40 floats: ten coefficients of four channels, so channel ch
// of coefficient k sits at 4 * k + ch.
void ExpectSets(const float* got, const IrradianceSet& want, const char* what) {
    for (int k = 0; k < 10; ++k)
        for (int ch = 0; ch < 4; ++ch)
            EXPECT_NEAR(got[4 * k + ch], want.c[k][ch], 1e-5f) << what << " c" << k << "." << ch;
}

class PlayerLighting : public CharacterFixture {
protected:
    void SetUp() override {
        CharacterFixture::SetUp();
        // The tuning is destroyed before it is created so that values written by an earlier test
        // are dropped and every item starts from its defaults.
        TUNING_Destroy();
        ASSERT_TRUE(TUNING_Create()); // every item from its defaults
        SHADOW_ResetSettings();
        SHADOW_ResetDrawCount();
    }
    void TearDown() override {
        TUNING_Destroy();
        SHADOW_ResetSettings();
        CharacterFixture::TearDown();
    }
};

TEST_F(PlayerLighting, TheCombinedSetIsHalfTheSumOfTheSourcesTimesTheTint) {
    PlayerLightRigs rigs;
    // Constructing the rigs registers them as the current ones; no separate call is needed.
    EXPECT_EQ(PLAYERLIGHT_GetRigs(), &rigs);
    const float intensity[3] = {0.5f, 1.5f, 2.0f}, red[3] = {1.0f, 0.5f, 0.25f};
    for (int i = 0; i < kSources; ++i) {
        // Only red differs between the sources. Channel 0 is therefore scaled by 0.5 * 1, 1.5 *
        // 0.5 and 2 * 0.25, while the other channels follow the intensity alone.
        PLAYERLIGHT_GetSource(i).intensity = intensity[i];
        PLAYERLIGHT_GetSource(i).red = red[i];
        PLAYERLIGHT_GetSource(i).green = PLAYERLIGHT_GetSource(i).blue = 1;
    }
    const float colour[4] = {0.5f, 1.0f, 0.5f, 0.25f}; // alpha, red, green, blue
    rigs.Build(1, 2.0f, colour);
    // The colour comes in with alpha first, but the sets keep red, green, blue, alpha. Times the
    // scale of 2 this gives 1 * 2 = 2, 0.5 * 2 = 1, 0.25 * 2 = 0.5 and 0.5 * 2 = 1.
    const float tint[4] = {2.0f, 1.0f, 0.5f, 1.0f}; // x red, y green, z blue, w alpha, times s
    IrradianceSet want{};
    for (int k = 0; k < 10; ++k)
        for (int ch = 0; ch < 4; ++ch) {
            float sum = 0;
            for (int i = 0; i < kSources; ++i) {
                const float scale = intensity[i] * (ch == 0 ? red[i] : 1.0f);
                // The first entries of a rig keep each source scaled but untinted; the tint and
                // the halving apply only to the combined set in entry 3.
                EXPECT_NEAR(rigs.sets[1][i].c[k][ch], PLAYERLIGHT_GetSource(i).set.c[k][ch] * scale,
                            1e-6f);
                sum += PLAYERLIGHT_GetSource(i).set.c[k][ch] * scale;
            }
            want.c[k][ch] = sum / 2 * tint[ch];
        }
    ExpectSets(&rigs.sets[1][3].c[0][0], want, "set 3");
}

TEST_F(PlayerLighting, SetupLoadsTheThreeSlotsWithTheReflectionsUpsideDown) {
    float before[40];
    std::copy_n(CRender::GetIrradiance(0), 40, before);
    // Called before any rigs exist, so it must return without writing the slots.
    PLAYERLIGHT_Setup(); // no rigs: the values are kept, the slots untouched
    for (int i = 0; i < 40; ++i)
        ASSERT_EQ(CRender::GetIrradiance(0)[i], before[i]);

    Entry(TUNING_IRRADIANCE, "Final Scale")->floatValue = 0.5f;
    Entry(TUNING_IRRADIANCE_FACE, "Total Scale")->floatValue = 0.5f;
    Entry(TUNING_IRRADIANCE, "Final Tint Red")->floatValue = 2.0f;   // clamps at 255
    Entry(TUNING_IRRADIANCE, "Final Tint Green")->floatValue = 0.5f; // 127.5 rounds to 128
    PlayerLightRigs rigs;
    PLAYERLIGHT_Setup();
    // What Setup applies on the way from rig to slot: the final scale of 0.5 times the tint. Red
    // of 2 clamps to 1 and gives 0.5, green gives 0.5 * 128 / 255, about 0.251, and the fourth
    // channel is always written as 0.
    const float factor[4] = {0.5f, 0.5f * 128 / 255, 0.5f, 0};
    for (int rig = 0; rig < 3; ++rig) {
        IrradianceSet want = rigs.sets[rig][3];
        for (auto& v : want.c)
            for (int ch = 0; ch < 4; ++ch)
                v[ch] *= factor[ch];
        if (rig == kIrradianceReflections)
            for (int k : {4, 6, 8}) // the terms odd in y change sign
                for (int ch = 0; ch < 4; ++ch)
                    want.c[k][ch] = -want.c[k][ch];
        ExpectSets(CRender::GetIrradiance(rig), want,
                   rig == 0   ? "bodies"
                   : rig == 1 ? "faces"
                              : "reflections");
    }
    // The face rig comes from its own item (the same sources, total scale 0.5
    // against the body's 1.25).
    EXPECT_NEAR(rigs.sets[1][3].c[0][0], rigs.sets[0][3].c[0][0] * 0.4f, 1e-5f);

    CHRIrradianceAccumulator body;
    // A marker in a fourth component; GetRig must copy only the first three of each coefficient
    // and leave this 7 alone.
    body.set.c[3][3] = 7;
    PLAYERLIGHT_GetRig(5, &body); // past the last rig: rig 0
    EXPECT_NEAR(body.set.c[0][0], CRender::GetIrradiance(0)[0], 1e-6f);
    EXPECT_EQ(body.set.c[3][3], 7); // the fourth components stay
    // The input order is alpha, red, green, blue, packed from the top byte down. Values are
    // clamped to 0..1 and rounded: 2 becomes FF, 0.5 is 127.5 and becomes 80, and -1 becomes 00.
    EXPECT_EQ(PLAYERLIGHT_PackTint(std::array<float, 4>{0, 2.0f, 0.5f, -1}.data()), 0x00FF8000u);
}

TEST_F(PlayerLighting, AStoredSetReplacesTheBodyRigWhenTheTuningAsks) {
    Entry(TUNING_IRRADIANCE_MAIN, "Use Brisel Irradiance")->intValue = 1;
    Entry(TUNING_IRRADIANCE_MAIN, "Brisel Irrad Index")->intValue = 2;
    // A total scale of 1 leaves the item's tint as the only factor between the stored set and the
    // rig.
    Entry(TUNING_IRRADIANCE_MAIN, "Total Scale")->floatValue = 1.0f;
    PlayerLightRigs rigs;
    PLAYERLIGHT_Setup();
    float stored[40];
    IRRADIANCE_LoadSet(2, stored);
    const float tint[3] = {Entry(TUNING_IRRADIANCE_MAIN, "Total Tint Red")->floatValue,
                           Entry(TUNING_IRRADIANCE_MAIN, "Total Tint Green")->floatValue,
                           Entry(TUNING_IRRADIANCE_MAIN, "Total Tint Blue")->floatValue};
    for (int k = 0; k < 10; ++k)
        for (int ch = 0; ch < 3; ++ch)
            EXPECT_NEAR(rigs.sets[0][3].c[k][ch], stored[4 * k + ch] * tint[ch], 1e-5f);
}

TEST_F(PlayerLighting, PresetsAndTheDefaultRigReachTheObjectsParts) {
    WriteFile("gamedata/players.viv", PlayersArchive());
    PlayerFileManager m;
    m.AddFiles(kPlayerGroupSkater);
    m.Load(kPlayerGroupSkater);
    // The object is released through CHR_Delete, so the pointer carries it as its deleter. It is
    // declared after the file manager and is therefore destroyed before it.
    std::unique_ptr<CRenderObjFastModel, void (*)(CRenderObjFastModel*)> glove(
        m.CreateObject(20), [](CRenderObjFastModel* o) { CHR_Delete(o); });
    ASSERT_NE(glove, nullptr);
    // The first name is a reference that follows the live state, the second a copy taken before
    // any preset is applied.
    const ZQGL::GeoPrimState& state = *glove->arrays->states[0];
    const ZQGL::GeoPrimState defaults = state;
    const struct {
        int preset;
        std::uint32_t reference, alphaTest, blend, depth;
    } cases[] = {
        {kPresetCutOut64, 64, 1, 1, defaults.depthTestMethod},
        {kPresetCutOut1, 1, 1, 1, defaults.depthTestMethod},
        {kPresetNoDepthTest, defaults.alphaCompareValue, defaults.alphaTestEnable,
         defaults.alphaBlendMode, 8},
        {kPresetOverlay, 1, 1, 1, 8},
    };
    for (const auto& c : cases) {
        // Overlay changes all four fields, so starting from it shows that each preset goes back to
        // the defaults before setting its own values. Without that, the no-depth-test case would
        // keep the overlay's alpha settings.
        CHR_ApplyStatePreset(glove.get(), kPresetOverlay); // what the next one resets
        CHR_ApplyStatePreset(glove.get(), c.preset);
        EXPECT_EQ(state.alphaCompareValue, c.reference) << c.preset;
        EXPECT_EQ(state.alphaTestEnable, c.alphaTest) << c.preset;
        EXPECT_EQ(state.alphaBlendMode, c.blend) << c.preset;
        EXPECT_EQ(state.depthTestMethod, c.depth) << c.preset;
    }

    CHRLightRig::Default().ApplyToModel(glove.get());
    // The directions are stored by component: x of each light from 0, y from 4, z from 8, so index
    // 9 is light 1's z. The colours start at 12 with red first, and the ambient colour is at 24.
    const float* light = glove->arrays->lights[0];
    EXPECT_FLOAT_EQ(light[0], -0.772f); // light 0's x, y, z down the first column
    EXPECT_FLOAT_EQ(light[4], 0.6358f);
    EXPECT_FLOAT_EQ(light[9], -0.7163f);      // light 1's z
    EXPECT_FLOAT_EQ(light[12], 154.0f / 255); // light 0's red: the third colour byte
    EXPECT_FLOAT_EQ(light[14], 145.0f / 255);
    EXPECT_FLOAT_EQ(light[24], 165.0f / 255); // the ambient as the material colour
}

TEST_F(PlayerLighting, ShadowStrengthsAndMatricesFollowThePlayersPlaceUnderTheLights) {
    ShadowSettings& s = SHADOW_GetSettings();
    // Settings are in feet at 48 units each, so a height of 10 is 480 units and a range of 20 is
    // 960.
    s.height = 10; // feet: every light 480 units up
    s.across = 2;
    s.along = 3;
    s.strength = 0.5f;
    s.range = 20; // 960 units
    SHADOW_SetLightCount(1);
    ShadowObject o(nullptr, nullptr, 0);

    o.UpdateFromPosition({0, 0, 0, 1}); // right under it
    const CFMatrix4 flat = SHADOW_FlatteningMatrix();
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_FLOAT_EQ(o.matrices[0].m[r][c], flat.m[r][c]) << r << c;
    // The strength falls with the square of the distance: 480 / 960 = 0.5, squared 0.25, so three
    // quarters of the set 0.5 remain, 0.375.
    EXPECT_NEAR(o.strengths[0], 0.5f * (1 - 0.25f), 1e-6f);

    o.UpdateFromPosition({100, 0, -50, 1});
    // The slant is the player's offset from the light over the height between them, 100 / 480,
    // about 0.208. The shadow lies 0.1 above the ice, and the last row shifts it back by the same
    // slant, 0.1 * -100 / 480, so it still meets the player's feet.
    EXPECT_NEAR(o.matrices[0].m[1][0], 100.0f / 480, 1e-5f); // pushed away from the light
    EXPECT_NEAR(o.matrices[0].m[1][2], -50.0f / 480, 1e-5f);
    EXPECT_NEAR(o.matrices[0].m[3][0], 0.1f * -100 / 480, 1e-6f);
    EXPECT_FLOAT_EQ(o.matrices[0].m[3][1], 0.1f);

    o.UpdateFromPosition({0, -480, 960, 1}); // at the range: strength 0
    EXPECT_EQ(o.strengths[0], 0);
    // The height between light and player is 0 here and would be the divisor of the slant, so the
    // matrix has to be checked for finite values as well as the strength for 0.
    o.UpdateFromPosition({0, 480, 0, 1}); // level with the light: no division, no shadow
    EXPECT_EQ(o.strengths[0], 0);
    EXPECT_TRUE(std::isfinite(o.matrices[0].m[1][0]));
    o.UpdateFromPosition({0, 960, 0, 1}); // above it
    EXPECT_EQ(o.strengths[0], 0);

    // Four lights stand at the corners, 2 * 48 = 96 units across and 3 * 48 = 144 along from the
    // centre. The order lists them nearest first, so light 2 leads and the opposite corner, light
    // 0, ends it.
    SHADOW_SetLightCount(4);
    o.UpdateFromPosition({-96, 0, -144, 1}); // at light 2's foot
    EXPECT_EQ(o.order[0], 2);
    EXPECT_EQ(o.order[3], 0); // the far corner last
}

TEST_F(PlayerLighting, TheShadowTuningPlacesItsLights) {
    Entry(TUNING_SHADOWS, "Number of Shadows")->intValue = 3; // becomes 4
    Entry(TUNING_SHADOWS, "PC Shadow Cache")->intValue = 0;
    SHADOW_LoadSettings();
    const ShadowSettings& s = SHADOW_GetSettings();
    EXPECT_EQ(s.count, 4);
    EXPECT_EQ(s.separatePass, 0);
    EXPECT_EQ(s.range, 168);
    EXPECT_FLOAT_EQ(s.lights[2].x, -50 * 48.0f);
    EXPECT_FLOAT_EQ(s.lights[2].y, 100 * 48.0f);
    EXPECT_FLOAT_EQ(s.lights[2].z, -49 * 48.0f);
    // Changing the count places the lights anew: two of them stand in a line across the rink, so z
    // becomes 0 instead of a corner's value.
    SHADOW_SetLightCount(2);
    EXPECT_FLOAT_EQ(s.lights[1].x, -50 * 48.0f);
    EXPECT_FLOAT_EQ(s.lights[1].z, 0);
}

TEST_F(PlayerLighting, ShadowDrawsStopAtSixtyAFrame) {
    WriteFile("gamedata/players.viv", PlayersArchive());
    PlayerFileManager m;
    m.AddFiles(kPlayerGroupSkater);
    m.Load(kPlayerGroupSkater);
    ShadowSettings& s = SHADOW_GetSettings();
    s.height = 10;
    s.across = s.along = 1;
    s.range = 100;
    s.strength = 0.5f;
    SHADOW_SetLightCount(4);
    std::unique_ptr<CRenderObjFastModel, void (*)(CRenderObjFastModel*)> plain(
        m.CreateObject(kPlayerModelShadow), [](CRenderObjFastModel* o) { CHR_Delete(o); });
    ASSERT_NE(plain, nullptr);
    // One plain draw of the same model gives the device calls per shadow, so the totals below hold
    // whatever number of parts the model has.
    gfx->log.clear();
    plain->Render();
    const int perDraw = CountPrefix("Draw");
    ASSERT_GT(perDraw, 0);

    std::vector<ShadowObject*> players;
    for (int i = 0; i < 16; ++i) {
        auto* o = static_cast<ShadowObject*>(m.CreateSkin(kPlayerModelShadow, i, nullptr));
        ASSERT_NE(o, nullptr);
        // Each player stands close to the lights' centre and within the range of 100 feet, so all
        // four of a player's shadows have strength and count.
        o->UpdateFromPosition({float(i), 0, 0, 1});
        players.push_back(o);
    }
    const std::uint32_t colour = CRender::GetColour(2);
    gfx->log.clear();
    // Fifteen players with four shadows each reach the limit of 60 exactly, with no draw refused
    // yet.
    for (int i = 0; i < 15; ++i)
        players[i]->Render();
    EXPECT_EQ(SHADOW_GetDrawCount(), 60);
    EXPECT_EQ(CountPrefix("Draw"), 60 * perDraw);
    players[15]->Render(); // the 61st and on: skipped
    EXPECT_EQ(SHADOW_GetDrawCount(), 60);
    EXPECT_EQ(CountPrefix("Draw"), 60 * perDraw);
    // The count is not reset by drawing; it has to be cleared once a frame. After that the
    // sixteenth player's four shadows draw, which makes 60 + 4 = 64 in the log.
    SHADOW_ResetDrawCount(); // the next frame
    players[15]->Render();
    EXPECT_EQ(CountPrefix("Draw"), 64 * perDraw);
    // The shadow colour was pushed and popped around each object.
    EXPECT_EQ(CRender::GetColour(2), colour);
    // The skins are held by plain pointers, so each is released here, while the file manager that
    // created them still exists.
    for (ShadowObject* o : players)
        CHR_Delete(o);
}

} // namespace
