// The player indicators: what a game record turns into, the blink, the pass
// meter and bars, the off-screen arrow, and what one record draws.
#include "draw_fixture.h"

#include "cmn/ai/events/cues.h"
#include "cmn/gameinterface/gamedata.h"
#include "cmn/render_zqgl/hrinterface.h"
#include "cmn/render_zqgl/indicators.h"
#include "cmn/render_zqgl/matchview.h"
#include "cmn/shell/settings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

// The bits are rearranged, not copied: 0x40 becomes 0x08, 0x08 becomes 0x10 and 0x80 becomes 0x20,
// while 0x10 and 0x20 have no counterpart and are dropped. All the others together, 0xCF, give
// 0x3F.
TEST(Indicators, TheGamesStateBitsBecomeTheRecordsFlags) {
    const struct {
        std::uint8_t source, record;
    } cases[] = {{0x01, 0x01}, {0x02, 0x02}, {0x04, 0x04}, {0x40, 0x08},
                 {0x08, 0x10}, {0x80, 0x20}, {0x30, 0x00}, {0xCF, 0x3F}};
    for (const auto& c : cases) {
        IndicatorSource s;
        s.flags = c.source;
        CHRIndicator e;
        e.Set(&s, 4, 1, 0, 10, 20);
        EXPECT_EQ(e.flags, c.record) << int(c.source);
    }
    // A name of 40 characters keeps 31; no source: no name, no flags, full fade.
    IndicatorSource s;
    // The whole array is filled, with no terminator, so Set has to cut the name and end it itself.
    std::memset(s.name, 'A', sizeof s.name);
    s.fade = 0.25f;
    s.passLevel = 0.5f;
    CHRIndicator e;
    e.Set(&s, 4, 1, 0, 10, 20);
    EXPECT_EQ(std::strlen(e.name), 31u);
    EXPECT_FLOAT_EQ(e.fade, 0.25f);
    EXPECT_FLOAT_EQ(e.passLevel, 0.5f);
    // The same record is used again, so the old name and the fade of 0.25 must be overwritten, not
    // just left at their defaults.
    e.Set(nullptr, 5, 0, 0, 0, 0);
    EXPECT_STREQ(e.name, "");
    EXPECT_EQ(e.flags, 0);
    EXPECT_FLOAT_EQ(e.fade, 1.0f);
    EXPECT_EQ(e.actor, 5);
}

// The direction turns in the same call that reaches an end: call 34 arrives at 1 and already marks
// the level as falling, and call 68 arrives at 0 and marks it as rising.
TEST(Indicators, TheBlinkRunsUpAndDownInSixtyEightFrames) {
    CHRIndicators lights;
    for (int i = 0; i < 34; ++i)
        lights.Blink();
    EXPECT_FLOAT_EQ(lights.blinkLevel, 1.0f);
    EXPECT_EQ(lights.blinkRising, 0);
    for (int i = 0; i < 33; ++i)
        lights.Blink();
    EXPECT_GT(lights.blinkLevel, 0.0f);
    lights.Blink();
    EXPECT_FLOAT_EQ(lights.blinkLevel, 0.0f);
    EXPECT_EQ(lights.blinkRising, 1);
}

TEST(Indicators, PassMeterColourBarsArrowAndNameFade) {
    // The limit itself still counts as green; only a level above 0.95 turns red.
    EXPECT_EQ(INDICATOR_PassColour(0.96f), 0xFFFF0000u);
    EXPECT_EQ(INDICATOR_PassColour(0.95f), 0xFF00FF00u);

    // At a bar2 of 80 the second width is 36 and the third is empty; at 81 the second stays at 36
    // and the third shows 6. Halving bar1 from 100 to 50 gives 10 rather than 11, so the widths
    // are not simply proportional.
    const struct {
        float bar1, bar2, w0, w1, w2;
    } bars[] = {{100, 80, 22, 36, 0}, {100, 81, 22, 36, 6}, {5, 0, 0, 0, 0}, {50, 40, 10, 17, 0}};
    for (const auto& b : bars) {
        float w[3];
        INDICATOR_BarFill(b.bar1, b.bar2, w);
        EXPECT_FLOAT_EQ(w[0], b.w0) << b.bar1;
        EXPECT_FLOAT_EQ(w[1], b.w1) << b.bar2;
        EXPECT_FLOAT_EQ(w[2], b.w2) << b.bar2;
    }

    // 800 x 600: the point lies on the rectangle 2 pixels inside the edges.
    const struct {
        // The offset is scaled until it meets the nearer limit, 398 across or 298 down. For (-100,
        // -600) the factor is 298 / 600, giving x -49.667; for (400, 300) the vertical limit comes
        // first, at x 397.333. A point behind the camera has its direction reversed, and a zero
        // offset, which has no direction, goes to (0, 298).
        float dx, dy;
        bool behind;
        float x, y;
    } arrows[] = {{800, 0, false, 398, 0},
                  {-100, -600, false, -49.6667f, -298},
                  {800, 0, true, -398, 0},
                  {0, 0, false, 0, 298},
                  {400, 300, false, 397.3333f, 298}};
    for (const auto& a : arrows) {
        float x = 0, y = 0;
        INDICATOR_ArrowPoint(a.dx, a.dy, a.behind, 400, 300, &x, &y);
        EXPECT_NEAR(x, a.x, 1e-3) << a.dx << "," << a.dy;
        EXPECT_NEAR(y, a.y, 1e-3) << a.dx << "," << a.dy;
    }
    EXPECT_FLOAT_EQ(INDICATOR_ArrowSize(0), 3.0f);
    EXPECT_FLOAT_EQ(INDICATOR_ArrowSize(500), 2.5f);
    // The size stops shrinking at 2, however large the argument.
    EXPECT_FLOAT_EQ(INDICATOR_ArrowSize(5000), 2.0f);

    EXPECT_FLOAT_EQ(CHRIndicators::NameAlpha(0), 0.0f);
    EXPECT_GT(CHRIndicators::NameAlpha(0.1f), 0.5f);
    EXPECT_FLOAT_EQ(CHRIndicators::NameAlpha(CHRIndicators::kNameFade), 1.0f);
}

// Draws through the shared indicator records. SetUp switches every one off, so the calls counted
// come only from the light a test turns on.
class IndicatorDrawing : public SceneDraw {
protected:
    void SetUp() override {
        SceneDraw::SetUp();
        CHRIndicators& lights = CHRIndicators::Get();
        for (CHRIndicator& e : lights.entries)
            e.enabled = 0;
    }
    // Light 3 on for the actor.
    static CHRIndicator& Light(int actor, std::uint8_t flags = 0, const char* name = "") {
        // The source lives only for this call, and the name must fit its array. The returned
        // reference is to the shared record, so a test can adjust it before drawing.
        IndicatorSource s;
        s.flags = flags;
        std::strcpy(s.name, name);
        CHRInterface* hr = CHRInterface::Get();
        hr->SetIndicatorLight(3, &s, actor, 0, 0, 0, 0);
        hr->SetIndicatorLightOn(3, 1);
        return CHRIndicators::Get().entries[3];
    }
    std::vector<std::string> DrawIndicators() {
        return Drawn([] { CHRIndicators::Get().Render(); });
    }
};

// The ring and the arrow are each one textured quad, so they are told apart by where the player
// stands. The name goes out as an indexed draw and leaves the quad count at 1.
TEST_F(IndicatorDrawing, ARingOnScreenAnArrowOffItAndNothingWithoutAPlayer) {
    Place(7, {0, 0, 0});
    Light(7);
    const std::vector<std::string> shown = DrawIndicators();
    EXPECT_EQ(Count(shown, kTexturedQuad), 1) << "the ring under him";
    EXPECT_EQ(Count(shown, "DrawPrimitiveUP"), 1);
    Light(7, 0, "KOSKI");
    const std::vector<std::string> named = DrawIndicators();
    EXPECT_EQ(Count(named, kTexturedQuad), 1);
    EXPECT_EQ(Count(named, "DrawIndexedPrimitiveUP"), 1) << "and his name";

    Place(7, {0, 0, -6000}); // behind the camera
    const std::vector<std::string> behind = DrawIndicators();
    EXPECT_EQ(Count(behind, kTexturedQuad), 1) << "the arrow";
    EXPECT_EQ(Count(behind, "DrawPrimitiveUP"), 1);

    // An actor of -1 means no player, so an enabled light still draws nothing.
    Light(-1);
    EXPECT_EQ(Count(DrawIndicators(), "Draw"), 0);
    Light(7, 0, "KOSKI");
    CHRInterface::Get()->SetIndicatorLightOn(3, 0);
    EXPECT_EQ(Count(DrawIndicators(), "Draw"), 0) << "hidden";
    // Switched on again first, so that only the game state can account for the empty result that
    // follows.
    CHRInterface::Get()->SetIndicatorLightOn(3, 1);
    g_GameFlow.state = 6; // outside play
    EXPECT_EQ(Count(DrawIndicators(), "Draw"), 0);
}

// The flag alone is not enough for the meter's ring: with the flag still set, a level of 0 brings
// the count back to the player's own ring.
TEST_F(IndicatorDrawing, ThePassMeterAddsItsRingAndMissingTexturesDrawPlain) {
    Place(7, {0, 0, 0});
    CHRIndicator& e = Light(7, 0x01);
    e.passLevel = 0.5f;
    EXPECT_EQ(Count(DrawIndicators(), kTexturedQuad), 2);
    e.passLevel = 0;
    EXPECT_EQ(Count(DrawIndicators(), kTexturedQuad), 1);

    // Without textures or font: the ring and the arrow draw untextured.
    CHRIndicators& lights = CHRIndicators::Get();
    // The font and textures belong to the shared object, so they are put aside here and restored
    // at the end for whatever uses it next.
    CRenderFont* font = lights.font;
    CTexture* saved[CHRIndicators::kTextures];
    std::memcpy(saved, lights.texture, sizeof saved);
    std::memset(lights.texture, 0, sizeof lights.texture);
    lights.font = nullptr;
    const std::vector<std::string> plain = DrawIndicators();
    EXPECT_EQ(Count(plain, kTexturedQuad), 0);
    EXPECT_EQ(Count(plain, kPlainQuad), 1);
    std::memcpy(lights.texture, saved, sizeof saved);
    lights.font = font;
}

// Follows a cue through the queue into record 2. Setting 0 leaves the name empty, 1 and 2 both
// take the actor's name, and 3 takes the controller profile's.
TEST_F(IndicatorDrawing, ACueNamesThePlayerByTheNamesSetting) {
    const std::uint32_t names = SHELL_Settings()->names;
    std::strcpy(RENDER_GetActorList()->Get(7)->name, "SELANNE");
    // The profile's name starts 8 bytes into its record; the 6 bytes copied include the
    // terminator.
    std::memcpy(g_GameData.controllerProfiles[2] + 8, "PAD 2", 6);
    const struct {
        std::uint32_t setting;
        const char* name;
    } cases[] = {{0, ""}, {1, "SELANNE"}, {2, "SELANNE"}, {3, "PAD 2"}};
    for (const auto& c : cases) {
        SHELL_Settings()->names = c.setting;
        CUE_Clear();
        // Light 2, actor 7, switched on, with the pass level as a byte: 127 becomes 1.0. The flags
        // 0x41 are in the game's layout and go through the same rearrangement as in Set.
        CUE_Post(CueIndicator{2, 7, 1, 127, 0x41});
        RENDER_TakeCues(CUE_Current());
        CUE_Clear();
        const CHRIndicator& e = CHRIndicators::Get().entries[2];
        EXPECT_STREQ(e.name, c.name) << c.setting;
        EXPECT_EQ(e.enabled, 1);
        EXPECT_EQ(e.flags, CHRIndicator::kPassMeter | CHRIndicator::kIconACur);
        EXPECT_FLOAT_EQ(e.passLevel, 1.0f);
    }
    // The setting outlives the test, so its former value is put back.
    SHELL_Settings()->names = names;
    RENDER_ResetMatchView();
}

} // namespace
