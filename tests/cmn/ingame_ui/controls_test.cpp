// The stock controls driven through the menu poll: spinners step and keep
// the focus, a slider's thumb is dragged by the pointer, meters pick their
// colour, texts squeeze into their width, text buttons react beside their
// anchor and pixel-exact shapes ignore their transparent pixels. The overlay
// art table holds small 8-bit images of our own.
#include "cmn/ingame_ui/controls.h"

#include "menu_fixture.h"

#include "cmn/overlays/overlayart.h"
#include "fontwrite/font_writer.h"
#include "lib/cmn/render_zqgl/render_font.h"
#include "lib/cmn/render_zqgl/texture.h"
#include "lib/platform/images/shape.h"
#include "support/virtual_timer.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <vector>

namespace {

std::vector<std::pair<int, int>> gChanges; // (value, event) of change callbacks

int Changed(GmenuControl* c, std::int32_t event) {
    if (event == GMEV_FOCUS || event == GMEV_BLUR)
        return 0; // the pointer's hovering
    gChanges.emplace_back(GMENU_GetValue(c), event);
    return 0;
}

class ControlsTest : public MenuArtFixture {
protected:
    void SetUp() override {
        MenuArtFixture::SetUp();
        gChanges.clear();
    }
    // A text button at (100, 100), 40 x 20.
    GmenuControl* Build() {
        GmenuControl* c = One();
        GMENU_InitTextButton(c, 125, 102, 0, 40, 20, "Menu", nullptr, 0);
        return c;
    }
    // One record of its own array.
    GmenuControl* One() {
        GmenuControl* c = GMENU_AllocControls(1, 0, 0);
        return c;
    }
};

const char* const kTexts[] = {"Off", "Low", "High"};

TEST_F(ControlsTest, ASpinnerStepsRoundItsTextsAndKeepsTheFocus) {
    GmenuControl* c = GMENU_AllocControls(2, 0, 0);
    GMENU_InitSpinner(&c[0], 100, 100, 0, "Level", 50, 0, kTexts, 3, 7, 120, Changed);
    GMENU_InitTextButton(&c[1], 100, 130, 0, 80, 20, "Next", nullptr, 0);
    EXPECT_EQ(GMENU_GetValue(&c[0]), 2) << "the index is clamped";
    c[0].neighbour[GMEV_RIGHT] = &c[1]; // a spinner's own keys never leave it
    Open(c, 2);
    Key(1);
    EXPECT_EQ(GMENU_GetValue(&c[0]), 0) << "wraps";
    EXPECT_STREQ(GMENU_GetText(&c[0].items[2]), "Off");
    Key(3);
    Key(3);
    EXPECT_EQ(GMENU_GetValue(&c[0]), 1);
    EXPECT_EQ(Id(GMENU_GetFocus(0)), 0);
    EXPECT_EQ(gChanges, (std::vector<std::pair<int, int>>{{0, 1}, {2, 3}, {1, 3}}));

    // Its left arrow (id 3) is clicked with the pointer.
    GMENU_EnablePointer();
    MoveTo(100 + 52 + 3, 100 + 3);
    ASSERT_EQ(GMENU_GetCurrent(0), &c[0].children[0]);
    Button(57);
    Button(58);
    EXPECT_EQ(GMENU_GetValue(&c[0]), 0);

    // One text: left and right are ignored, and the focus stays.
    GMENU_FreeSlot(0);
    gChanges.clear();
    c = GMENU_AllocControls(2, 0, 0);
    GMENU_InitSpinnerNoLabel(&c[0], 100, 100, 50, 0, kTexts + 1, 1, 0, 120, Changed);
    GMENU_InitTextButton(&c[1], 100, 130, 0, 80, 20, "Next", nullptr, 0);
    c[0].neighbour[GMEV_LEFT] = &c[1];
    Open(c, 2);
    Key(GMEV_LEFT);
    EXPECT_EQ(GMENU_GetValue(&c[0]), 0);
    EXPECT_STREQ(GMENU_GetText(&c[0].items[2]), "Low");
    EXPECT_EQ(Id(GMENU_GetFocus(0)), Id(&c[0]));
    EXPECT_TRUE(gChanges.empty());
}

TEST_F(ControlsTest, ASlidersThumbFollowsThePointerWithinItsTrack) {
    GmenuControl* c = One();
    // Track length 100, 11 steps: the thumb stands at 22 + 10 x value.
    GMENU_InitSlider(c, 100, 200, 0, "Volume", 0, 0, 145, 11, 3, Changed);
    Open(c, 1);
    GmenuControl* track = &c->children[0];
    GmenuControl* thumb = &track->children[2];
    EXPECT_EQ(thumb->x, 52);
    Key(1);
    EXPECT_EQ(GMENU_GetValue(c), 4);
    EXPECT_EQ(thumb->x, 62);

    GMENU_EnablePointer();
    MoveTo(100 + 63, 205); // on the thumb
    ASSERT_EQ(GMENU_GetCurrent(0), thumb);
    Button(57);
    EXPECT_TRUE(thumb->flags & GMFLAG_CAPTURE);
    MoveTo(100 + 95, 300); // dragged, far below the track: still captured
    EXPECT_EQ(GMENU_GetValue(c), 7);
    EXPECT_EQ(thumb->x, 95);
    MoveTo(100 + 500, 205); // beyond the end: the thumb stops, the value stays
    EXPECT_EQ(thumb->x, 122);
    EXPECT_EQ(GMENU_GetValue(c), 7);
    MoveTo(100 + 10, 205);
    EXPECT_EQ(thumb->x, 22);
    MoveTo(100 + 40, 205);
    Button(58);
    EXPECT_FALSE(thumb->flags & GMFLAG_CAPTURE);
    EXPECT_EQ(GMENU_GetValue(c), 2);
    EXPECT_EQ(gChanges.back(), (std::pair<int, int>{2, 12}));

    // A slider of one step keeps its thumb at the start.
    GMENU_FreeSlot(0);
    c = One();
    GMENU_InitSlider(c, 0, 0, 0, nullptr, 0, 0, 145, 1, 5, nullptr);
    EXPECT_EQ(GMENU_GetValue(c), 0);
    EXPECT_EQ(c->children[0].children[2].x, 22);
    GMENU_FreeControls(c, 1);
}

TEST_F(ControlsTest, AMetersBarColourAndLengthFollowThePercentage) {
    const struct {
        int percent;
        std::uint32_t colour;
    } cases[] = {{100, 0xFF02A906}, {76, 0xFF02A906}, {75, 0xFFFFE502}, {51, 0xFFFFE502},
                 {50, 0xFFFF4F02},  {26, 0xFFFF4F02}, {25, 0xFFCA0C07}, {0, 0xFFCA0C07}};
    for (const auto& k : cases) {
        GmenuControl* c = One();
        GMENU_InitMeter(c, 300, 100, 0x12, 142, k.percent, nullptr); // centred
        EXPECT_EQ(c->x, 300 - 71);
        ASSERT_EQ(c->itemCount, 7);
        EXPECT_EQ(c->items[3].Data.colour, k.colour) << k.percent;
        EXPECT_EQ(c->items[3].Width, 100 * k.percent / 100) << "inner 142 - 20 - 20 - 2";
        EXPECT_EQ(c->items[5].X, 21 + 50);
        GMENU_FreeControls(c, 1);
    }
}

TEST_F(ControlsTest, ATextWiderThanItsWidthIsSqueezedNotCut) {
    const auto data = fontwrite::FontWriter().glyph('W', 10, 8).sheet(64, 32).build();
    CRenderFont font(const_cast<std::uint8_t*>(data.data()), std::uint32_t(data.size()), false);
    ASSERT_NE(font.GetFont(), nullptr);
    DrawItem item;
    GMENU_InitText(&item, 0, 0, 0, 0x100, 1, "WWWW", &font, GMCOLOUR_WHITE, 0, 1.0f);
    GMENU_SetTextWidth(&item, 30);
    EXPECT_FLOAT_EQ(item.K.text.scale, 0.75f);
    EXPECT_STREQ(GMENU_GetText(&item), "WWWW");
    GMENU_SetText(&item, "WW");
    EXPECT_FLOAT_EQ(item.K.text.scale, 1.0f);
    GMENU_SetTextWidth(&item, 0);
    GMENU_SetText(&item, "WWWWWWWW");
    EXPECT_FLOAT_EQ(item.K.text.scale, 1.0f) << "no maximum";
}

TEST_F(ControlsTest, ATextButtonReactsBesideItsAnchorAndAShapeOnlyOnItsPixels) {
    const struct {
        std::uint8_t align;
        int x, y; // a point inside the reaction area
        int outX, outY;
    } cases[] = {
        {0x00, 100 - 25, 100 - 2, 100 + 55, 100},      // left, top: 25 left, 2 up
        {0x02, 100 + 24, 100 - 2, 100 - 56, 100},      // right: 25 right
        {0x11, 100 - 40, 100 - 10, 100 - 41, 100},     // centred both ways
        {0x20, 100 - 25, 100 + 1, 100 - 25, 100 - 19}, // bottom: 2 down
    };
    for (const auto& k : cases) {
        GmenuControl* c = One();
        GMENU_InitTextButton(c, 100, 100, k.align, 80, 20, "Go", nullptr, 0);
        EXPECT_EQ(GMENU_HitTest(c, 1, k.x, k.y), c) << int(k.align);
        EXPECT_EQ(GMENU_HitTest(c, 1, k.outX, k.outY), nullptr) << int(k.align);
        GMENU_FreeControls(c, 1);
    }
    CTexture holes;
    holes.InitFromShape(MenuImage(8, 4, true), "HOLE", true);
    GmenuControl* c = One();
    GMENU_InitControl(c, 10, 10, 2, nullptr);
    GMENU_InitShape(&c->items[0], 0, 0, 0, 0x100, 2, &holes, 0);             // exact
    GMENU_InitSizedShape(&c->items[1], 0, 20, 0, 0x100, 2, &holes, 4, 2, 0); // halved
    EXPECT_EQ(GMENU_HitTest(c, 1, 10 + 1, 10 + 1), nullptr) << "transparent half";
    EXPECT_EQ(GMENU_HitTest(c, 1, 10 + 5, 10 + 1), c);
    EXPECT_EQ(GMENU_HitTest(c, 1, 10 + 8, 10 + 1), nullptr) << "right of the shape";
    EXPECT_EQ(GMENU_HitTest(c, 1, 10 + 1, 30 + 1), nullptr);
    EXPECT_EQ(GMENU_HitTest(c, 1, 10 + 3, 30 + 1), c);
    c->items[0].Flags &= ~GMITEM_EXACT;
    EXPECT_EQ(GMENU_HitTest(c, 1, 10 + 1, 10 + 1), c) << "the whole rectangle";
    GMENU_FreeControls(c, 1);
}

TEST_F(ControlsTest, AToggleSwapsItsArrowsWhenTheVisibleOneIsActivated) {
    GmenuControl* c = One();
    CTexture* shapes[4] = {table[10], table[11], table[12], table[13]};
    GMENU_InitToggle(c, 100, 100, 0, shapes, 0, Changed);
    Open(c, 1);
    EXPECT_TRUE(c->children[0].flags & GMFLAG_VISIBLE);
    EXPECT_FALSE(c->children[1].flags & (GMFLAG_VISIBLE | GMFLAG_ENABLED));
    GMENU_SetFocus(&c->children[0], 0);
    Key(13);
    EXPECT_TRUE(c->children[1].flags & GMFLAG_VISIBLE);
    EXPECT_FALSE(c->children[0].flags & GMFLAG_VISIBLE);
    ASSERT_FALSE(gChanges.empty());
    EXPECT_EQ(gChanges.back().second, 12);
}

TEST_F(ControlsTest, ATimedMessageCoversTheMenuUntilItsTimeIsUp) {
    VirtualTimer timer;
    GmenuControl* c = Build();
    Open(c, 1);
    GMENU_ShowMessage(0, 0, 640, 480, "Saved", 0, 50);
    ASSERT_EQ(GMENU_GetDepth(), 1);
    EXPECT_EQ(GMENU_GetFocus(0), nullptr) << "the message takes no focus";
    Key(13); // the menu below is not reached
    EXPECT_EQ(c->state, GMSTATE_NORMAL);
    timer.ticks(49);
    GMENU_PollInput();
    EXPECT_EQ(GMENU_GetDepth(), 1);
    timer.ticks(1);
    GMENU_PollInput(); // the timer sees the deadline and asks for the pop
    GMENU_PollInput();
    EXPECT_EQ(GMENU_GetDepth(), 0);
    EXPECT_EQ(GMENU_GetFocus(0), c) << "the focus comes back";
}

} // namespace
