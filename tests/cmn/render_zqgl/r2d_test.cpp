/*
 * Drives the 2D sprite layer on a device that logs its calls, then its text and box helpers, the
 * model sets and the rotating lights. A sprite claims a slot with a callback; R2D_Draw later
 * settles the slot's state and calls back to draw it. The callbacks append to the shared g_calls,
 * while device work is counted in gfx->log, so a test clears whichever log it is about to check.
 * Claims leave a slot in R2D_CLAIMED until a frame has run.
 */
#include "cmn/render_zqgl/modelman.h"
#include "cmn/render_zqgl/r2d.h"
#include "cmn/replay/replay.h"
#include "lib/cmn/render_zqgl/render_fast_model.h"
#include "lib/cmn/render_zqgl/render_layer_fixture.h"
#include "lib/platform/memory/heap.h"
#include "rmwrite/rmwrite.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

// One callback invocation; the calls are kept in order, so tests can check which came last as well
// as how many there were.
struct Call {
    int op, slot;
    std::intptr_t data;
};
std::vector<Call> g_calls;
// Read at draw time, so a test can change the colour between frames without claiming a new slot.
std::uint32_t g_fill = 0;

// The 77 is an arbitrary marker: when R2D_StopSprite returns it, the value came from this
// callback.
int Record(int op, int slot, std::intptr_t data) {
    g_calls.push_back({op, slot, data});
    return 77;
}

int Fill(int op, int, std::intptr_t) {
    if (op == R2D_OP_DRAW)
        R2D_FillRect(1, 2, 30, 40, g_fill);
    return 0;
}

// The layer starts after the base fixture and Open(), and shuts down before the base is torn down.
// g_calls is global, so it is emptied here to drop the calls of earlier tests.
class TwoDLayer : public RenderLayerTest {
protected:
    void SetUp() override {
        RenderLayerTest::SetUp();
        Open();
        g_calls.clear();
        R2D_Init(nullptr);
    }
    void TearDown() override {
        R2D_Shutdown();
        RenderLayerTest::TearDown();
    }
    // One frame of the layer; the device draws it made.
    int Frame() {
        CRender::BeginFrame(true);
        // Cleared after BeginFrame and counted before EndFrame, so only what R2D_Draw sends is in
        // the count.
        gfx->log.clear();
        R2D_Draw();
        const int draws = CountPrefix("DrawPrimitiveUP");
        CRender::EndFrame(true);
        return draws;
    }
    // Each sprite sits at (10, 20) and carries the data value 5, which its callback gets back on
    // every call.
    int Add(int cls, std::int32_t lifetime = 0, R2DCallback cb = Record) {
        return R2D_AddSprite(10, 20, 0, 0, nullptr, cb, lifetime, 5, cls, 0);
    }
};

TEST_F(TwoDLayer, ClassesPickTheirSlots) {
    // Class 0 takes 15, 14 and 13 from the top down and then reuses 13. Class 2 owns slot 0 alone
    // and is refused with -1 once that is taken. Class 1 fills 1 to 12 upwards.
    EXPECT_EQ(Add(0), 15);
    EXPECT_EQ(Add(0), 14);
    EXPECT_EQ(Add(0), 13);
    EXPECT_EQ(Add(0), 13); // replaces 13
    EXPECT_EQ(Add(2), 0);
    EXPECT_EQ(Add(2), -1);
    for (int i = 1; i <= 12; ++i)
        EXPECT_EQ(Add(1), i);
    g_calls.clear();
    EXPECT_EQ(Add(7), -1);
    EXPECT_TRUE(g_calls.empty()); // a refused claim calls nothing
    // No frame has run, so the slot is still waiting to be settled.
    EXPECT_EQ(R2D_GetSlot(12)->state, R2D_CLAIMED);
}

TEST_F(TwoDLayer, FrameSettlesClaimedSlotsAndStopFreesThemOnce) {
    const int persistent = Add(1, -1);
    const int timed = Add(1, 30);
    ASSERT_EQ(g_calls.size(), 2u);
    EXPECT_EQ(g_calls[0].op, R2D_OP_CLAIM);
    // The first frame settles each claim by its lifetime: -1 becomes persistent, 30 becomes
    // active.
    Frame();
    EXPECT_EQ(R2D_GetSlot(persistent)->state, R2D_PERSISTENT);
    EXPECT_EQ(R2D_GetSlot(timed)->state, R2D_ACTIVE);

    g_calls.clear();
    // The first stop calls the callback and hands back its 77. The second finds the slot stopping
    // and returns that state instead, with no callback. The slot is freed by the next frame, not
    // by the stop.
    EXPECT_EQ(R2D_StopSprite(timed), 77);
    EXPECT_EQ(R2D_GetSlot(timed)->state, R2D_STOPPING);
    EXPECT_EQ(R2D_StopSprite(timed), R2D_STOPPING); // ignored while stopping
    Frame();
    int stops = 0, draws = 0;
    for (const Call& c : g_calls) {
        stops += c.op == R2D_OP_STOP;
        draws += c.op == R2D_OP_DRAW && c.slot == timed;
    }
    // Counted over both stop requests and the frame after them, so the frame frees the slot
    // without a second stop call and without drawing it.
    EXPECT_EQ(stops, 1);
    EXPECT_EQ(draws, 0);
    EXPECT_EQ(R2D_GetSlot(timed)->state, R2D_FREE);
    EXPECT_EQ(g_calls.back().op, R2D_OP_DRAW);
    EXPECT_EQ(g_calls.back().slot, persistent);
    EXPECT_EQ(g_calls.back().data, 5);
}

TEST_F(TwoDLayer, FillRectWithZeroAlphaDrawsNothing) {
    // Lifetime -1 keeps the one sprite alive over both frames.
    Add(1, -1, Fill);
    // Alpha is the top byte: 0x00 makes no device draw although the colour is white, and 0x01 is
    // enough for one.
    g_fill = 0x00ffffffu;
    EXPECT_EQ(Frame(), 0);
    g_fill = 0x01ffffffu;
    EXPECT_EQ(Frame(), 1);
}

TEST_F(TwoDLayer, ScreenOffsetOfAFreeSlotIsMinusOne) {
    std::int32_t dx = 0, dy = 0;
    R2D_ScreenOffset(3, 100, 100, &dx, &dy);
    EXPECT_EQ(dx, -1);
    EXPECT_EQ(dy, -1);
    // The sprite is at (10, 20), so pixel (0, 0) gives 0 - 10 = -10 and 0 - 20 = -20.
    const int slot = Add(1);
    R2D_ScreenOffset(slot, 25, 15, &dx, &dy); // the safe area's corner is pixel 0, 0
    EXPECT_EQ(dx, -10);
    EXPECT_EQ(dy, -20);
}

TEST_F(TwoDLayer, ShutdownFreesSlotsWithoutCallingThem) {
    const int slot = Add(1);
    g_calls.clear();
    // The callback gets no stop call here, unlike with R2D_StopSprite; the model set and the
    // lights go as well.
    R2D_Shutdown();
    EXPECT_TRUE(g_calls.empty());
    EXPECT_EQ(R2D_GetSlot(slot)->state, R2D_FREE);
    EXPECT_EQ(MODELMAN_CurrentSet(), -1);
    EXPECT_EQ(CRotatingLights::Find(), nullptr);
    // A second start must bring back set 1 and the lights. It also leaves TearDown a running layer
    // to shut down.
    R2D_Init(nullptr);
    EXPECT_EQ(MODELMAN_CurrentSet(), 1);
    EXPECT_NE(CRotatingLights::Find(), nullptr);
}

TEST(TwoDLayerMath, AlignmentAndBevelShades) {
    // The text is 40 by 10 at (100, 50). The low digit of the flags shifts x and the high digit y:
    // 0 by nothing, 1 by half the size, 2 by all of it. So 0x12 gives x = 100 - 40 = 60 and y = 50
    // - 5 = 45.
    struct Case {
        int flags;
        float x, y;
    } cases[] = {{0x00, 100, 50}, {0x11, 80, 45}, {0x22, 60, 40}, {0x12, 60, 45}};
    for (const Case& c : cases) {
        float x = 0, y = 0;
        R2D_AlignText(c.flags, 100, 50, 40, 10, &x, &y);
        EXPECT_FLOAT_EQ(x, c.x) << c.flags;
        EXPECT_FLOAT_EQ(y, c.y) << c.flags;
    }
    // Lightening goes halfway to 255 and drops the fraction, so 200, 100, 0 become 227, 177, 127.
    // Darkening halves each channel. Alpha is kept, and white stays white.
    EXPECT_EQ(R2D_Lighten(0xffc86400u), 0xffe3b17fu); // (227, 177, 127)
    EXPECT_EQ(R2D_Darken(0xffc86400u), 0xff643200u);  // (100, 50, 0)
    EXPECT_EQ(R2D_Lighten(0x10ffffffu), 0x10ffffffu);
}

// Corner coordinates over the sub-rectangle L 0.1, T 0.2, R 0.7, B 0.9 as
// "LT" pairs; a type the callers never use draws as type 0.
TEST(TwoDLayerMath, OrientationTypesPickTheCornersCoordinates) {
    // Compares exactly: a value that is not 0.1f or 0.2f is read as R or B.
    auto corners = [](int type) {
        float out[4][2];
        R2D_OrientCorners(type, 0.1f, 0.2f, 0.7f, 0.9f, out);
        std::string s;
        for (const auto& c : out)
            s += std::string(c[0] == 0.1f ? "L" : "R") + (c[1] == 0.2f ? "T" : "B") + " ";
        return s;
    };
    // Types 0 to 3 move the corner list on by one place each. Type 4 swaps left and right, type 5
    // top and bottom, and type 6 gives the same corners as type 2.
    const struct {
        int type;
        const char* corners;
    } cases[] = {{0, "LT RT RB LB "}, {1, "LB LT RT RB "}, {2, "RB LB LT RT "},
                 {3, "RT RB LB LT "}, {4, "RT LT LB RB "}, {5, "LB RB RT LT "},
                 {6, "RB LB LT RT "}, {7, "LT RT RB LB "}, {255, "LT RT RB LB "},
                 {-1, "LT RT RB LB "}};
    for (const auto& c : cases)
        EXPECT_EQ(corners(c.type), c.corners) << c.type;
}

TEST_F(TwoDLayer, PrintfBoundsItsBuffer) {
    // Longer than the buffer, so the text is cut to leave room for the terminating zero.
    const std::string longText(3000, 'x');
    R2D_Printf(0, 0, 0, "%s", longText.c_str());
    EXPECT_EQ(std::strlen(R2D_FormatBuffer()), std::size_t(R2D_FORMAT_BUFFER - 1));
}

TEST_F(TwoDLayer, BevelledBoxDrawsFourStripsAndTheBox) {
    CRender::BeginFrame(true);
    gfx->log.clear();
    // The last argument turns the bevel on: four edge strips and the box make 5 draws, the box
    // alone 1.
    R2D_DrawBoxAbsolute(0, 0, 40, 20, ~0u, ~0u, ~0u, ~0u, 0, 1);
    EXPECT_EQ(CountPrefix("DrawPrimitiveUP"), 5);
    gfx->log.clear();
    R2D_DrawBoxAbsolute(0, 0, 40, 20, ~0u, ~0u, ~0u, ~0u, 0, 0);
    EXPECT_EQ(CountPrefix("DrawPrimitiveUP"), 1);
    CRender::EndFrame(true);
}

// A small model with one part, in a heap block as a file load gives it.
std::uint8_t* ModelBlock(std::uint32_t* size) {
    // The model is written in memory and copied to a heap block. The test passes the block to
    // MODELMAN_BuildRow and does not free it itself.
    rmwrite::MethodObject object;
    rmwrite::ModelSpec spec;
    spec.parts = {{"body", true, {}}};
    object.AddModel("Model", spec);
    const std::vector<std::uint8_t> bytes = object.Write();
    auto* block = static_cast<std::uint8_t*>(HEAP_alloc("model", std::int32_t(bytes.size()), 0));
    std::memcpy(block, bytes.data(), bytes.size());
    *size = std::uint32_t(bytes.size());
    return block;
}

TEST_F(TwoDLayer, LoadingTheLoadedSetKeepsItsRows) {
    ASSERT_EQ(MODELMAN_CurrentSet(), 1);
    EXPECT_EQ(MODELMAN_RowCount(), 1);
    EXPECT_EQ(MODELMAN_GetPart(0, 0), nullptr); // the match's row is reserved
    std::uint32_t size = 0;
    std::uint8_t* data = ModelBlock(&size);
    ASSERT_TRUE(MODELMAN_BuildRow(0, data, size, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, 2,
                                  MODELMAN_GREY));
    CRenderObjFastModel* part = MODELMAN_GetPart(0, 1);
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(MODELMAN_GetPart(0, 2), nullptr);
    // Set 1 is already current, so loading it again must keep the built row: the part is the same
    // object at the same address, and the existing lights are returned.
    CRotatingLights* lights = MODELMAN_LoadSet(1, nullptr, nullptr, nullptr);
    EXPECT_EQ(MODELMAN_GetPart(0, 1), part);
    EXPECT_EQ(lights, CRotatingLights::Find());
    EXPECT_EQ(MODELMAN_FindRow("no such row"), -1);
    EXPECT_EQ(MODELMAN_FindRow(nullptr), -1);
    MODELMAN_UnloadAll();
    EXPECT_EQ(MODELMAN_GetPart(0, 1), nullptr);
}

TEST(RotatingLights, TurnBackToTheStartInAbout209Updates) {
    CRotatingLights lights;
    // The start is taken after one update, so it holds a computed direction, which must have
    // length 1.
    lights.Update();
    const float start[3] = {lights.light[0], lights.light[1], lights.light[2]};
    EXPECT_NEAR(std::sqrt(start[0] * start[0] + start[1] * start[1] + start[2] * start[2]), 1.0f,
                1e-5f);
    float closest = 10.0f;
    int at = 0;
    for (int i = 1; i <= 230; ++i) {
        lights.Update();
        const float d =
            std::fabs(lights.light[0] - start[0]) + std::fabs(lights.light[1] - start[1]);
        // The first 100 updates are skipped because the light is still close to its start then. A
        // turn of 6.2831853 at about 0.03 per update takes 209.4 updates, so number 209 comes
        // nearest.
        if (i > 100 && d < closest) {
            closest = d;
            at = i;
        }
    }
    EXPECT_EQ(at, 209);
    EXPECT_LT(closest, 0.02f);
    // The angle may pass a full turn by one step before it wraps.
    EXPECT_LE(std::fabs(lights.angle), 6.2831853f + 0.03f); // wrapped once
}

} // namespace

namespace {

TEST_F(TwoDLayer, APlayedBackReplayClearsTheDepthUnderThe2DItems) {
    struct Case {
        std::int32_t mode;
        int clears;
    } cases[] = {{1, 0}, {0, 0}, {2, 1}};
    // BeginFrame comes before the log is emptied, so a clear of its own is not counted. Of the
    // three modes, 2 alone adds a depth clear in R2D_Draw.
    for (const Case& c : cases) {
        CReplay::SetMode(c.mode);
        CRender::BeginFrame(true);
        gfx->log.clear();
        R2D_Draw();
        EXPECT_EQ(CountPrefix("Clear"), c.clears) << c.mode;
        CRender::EndFrame(true);
    }
    // The replay mode is global and would carry over into later tests.
    CReplay::SetMode(0);
}

} // namespace
