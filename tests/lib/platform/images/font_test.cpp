/*
 * Builds font blocks with FontWriter, or takes the built-in one, and checks layout, measuring,
 * kerning and validation without drawing anything. A table of callbacks installed with FONT_setops
 * notes the code and position of each glyph in g_placed, and the tests compare that list with
 * hand-worked positions. Callbacks and the built-in font are state shared by the whole module, so
 * the fixture resets it before and after a test. FONT_problem returns null for a good font and a
 * message for a damaged one.
 */
#include "lib/platform/core/lebytes.h"
#include "lib/platform/images/font.h"
#include "lib/platform/images/fontbuiltin.h"
#include "lib/platform/images/shape.h"

#include "fontwrite/font_writer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using fontwrite::FontWriter;
using Bytes = std::vector<std::uint8_t>;

struct Placed {
    std::uint32_t code;
    float x, y;
};

std::vector<Placed> g_placed;
int g_prepared = 0;

// A glyph record starts with its 16-bit code in narrow and wide fonts alike, so one callback
// serves both.
void record(FONT*, const std::uint8_t* glyph, float x, float y) {
    g_placed.push_back({LE_load16(glyph), x, y});
}
// FONT_draw hands this value back, which lets a test see the glyph count as its result.
int endcount(FONT*) {
    return int(g_placed.size());
}
void prepare(FONT*) {
    ++g_prepared;
}
// An arbitrary mark that shows whether FONT_release passes the callback's result on.
int release(FONT*) {
    return 7;
}

// The second callback is left null, so drawing has to work without it.
const FontOps kRecorder = {record, nullptr, endcount, prepare, release};

class FontTest : public ::testing::Test {
protected:
    void SetUp() override {
        FONT_reset();
        FONT_setops(&kRecorder);
        g_placed.clear();
        g_prepared = 0;
    }
    void TearDown() override { FONT_reset(); }

    // Keeps the block alive and returns it as a font after checking it.
    FONT* load(const Bytes& b) {
        // The font is used in place inside block. Loading another one replaces these bytes, so a
        // FONT pointer from an earlier load must not be used again.
        block = b;
        EXPECT_EQ(nullptr, FONT_problem(block.data(), std::uint32_t(block.size())));
        return reinterpret_cast<FONT*>(block.data());
    }
    std::vector<std::uint32_t> drawn(FONT* f, const char* text) {
        g_placed.clear();
        FONT_draw(f, 0, 0, text);
        std::vector<std::uint32_t> codes;
        for (const Placed& p : g_placed)
            codes.push_back(p.code);
        return codes;
    }
    Bytes block;
};

// The glyphs are 5 wide and 7 high and also move the pen by 5, as the positions in the tests show.
FontWriter capitals() {
    FontWriter w;
    for (int c = 'A'; c <= 'Z'; ++c)
        w.glyph(std::uint16_t(c), 5, 7);
    return w;
}

TEST_F(FontTest, CaseFallbackAndStandIn) {
    FONT* f = load(capitals().glyph(192, 5, 9).glyph(127, 4, 4).build());
    EXPECT_EQ((std::vector<std::uint32_t>{'A', 'B', 192, 127}), drawn(f, "ab\xE0?"));
    EXPECT_EQ((std::vector<std::uint32_t>{127}), drawn(f, "\xF7")); // no other case

    FONT* g = load(capitals().build());
    // Without a stand-in the character is skipped and the pen stays.
    g_placed.clear();
    FONT_draw(g, 10, 0, "A%B");
    ASSERT_EQ(2u, g_placed.size());
    // A starts at 10 and moves the pen by 5. The missing '%' adds nothing, so B lands at 15.
    EXPECT_FLOAT_EQ(15.0f, g_placed[1].x);
}

TEST_F(FontTest, NarrowKerningMatchesBothCodes) {
    FONT* f = load(capitals().kern('A', 'V', -2).kern('T', 'A', -1).build());
    FONT_draw(f, 0, 0, "AVA");
    ASSERT_EQ(3u, g_placed.size());
    EXPECT_FLOAT_EQ(0.0f, g_placed[0].x);
    EXPECT_FLOAT_EQ(3.0f, g_placed[1].x); // 5 - 2
    EXPECT_FLOAT_EQ(8.0f, g_placed[2].x); // no (V, A) pair
    const Bytes& b = block;
    // The glyph table starts at byte 80 with 12 bytes per narrow glyph, in code order. V is the
    // 22nd letter, so it lies at 80 + 21 * 12 = 332.
    const std::uint8_t* glyphV = b.data() + 80 + ('V' - 'A') * 12;
    // The glyph passed is the second of the pair and the code is the one before it.
    EXPECT_EQ(-2, FONT_kernpair(f, glyphV, 'A'));
    // T and V both have pairs, but not with each other, so a match on one code is not enough.
    EXPECT_EQ(0, FONT_kernpair(f, glyphV, 'T'));
}

TEST_F(FontTest, WideGlyphsOwnTheirKerningRuns) {
    FontWriter w(true);
    // The advance of 300 does not fit in one byte. In the third glyph the last two numbers shift
    // it 1 right and 2 down.
    w.glyph({'a', 4, 6, 0, 0, 300, 0, 0});
    w.glyph({0x3B1, 4, 6, 8, 0, 6, 0, 0}); // a code above 255
    w.glyph({'b', 4, 6, 16, 0, 5, 1, 2});
    w.kern('a', 'b', -3).kern(0x3B1, 'b', 2).kern('b', 0x3B1, -1);
    FONT* f = load(w.build());
    const std::uint16_t text[] = {'a', 'b', 0x3B1, 'b', 0};
    float x, y, width, height;
    FONT_measurewide(f, text, &x, &y, &width, &height);
    // a at 0 (advance 300), b at 297, alpha at 302 - 1, b at 307 + 2.
    EXPECT_FLOAT_EQ(0.0f, x);
    EXPECT_FLOAT_EQ(0.0f, y);
    // The last b starts at 309, is shifted by 1 and is 4 wide, so its right edge is at 314.
    EXPECT_FLOAT_EQ(309.0f + 1.0f + 4.0f, width);
    EXPECT_FLOAT_EQ(8.0f, height); // b hangs 2 lower
}

TEST_F(FontTest, MeasuringLinesAndEmptyText) {
    FONT* f = load(capitals().lineheight(7, 3).scale(2.0f, 1.5f).build());
    // Starting from 1 shows that empty text really writes zeros.
    float x = 1, y = 1, w = 1, h = 1;
    FONT_measure(f, "", &x, &y, &w, &h);
    EXPECT_EQ(0.0f, x + y + w + h);
    FONT_measure(f, "AB\nA", &x, &y, &w, &h);
    EXPECT_FLOAT_EQ(0.0f, x);
    EXPECT_FLOAT_EQ(20.0f, w);         // two glyphs of 5 at scale 2
    // The line step is (7 + 3) * 1.5 = 15.
    EXPECT_FLOAT_EQ(15.0f + 10.5f, h); // second line 15 lower, glyph 7 * 1.5
    // Null may be passed for results that are not wanted.
    FONT_measure(f, "A", nullptr, nullptr, &w, nullptr);
    EXPECT_FLOAT_EQ(10.0f, w);

    FONT_draw(f, 3, 4, "A\nA");
    ASSERT_EQ(2u, g_placed.size());
    // A new line goes back to the starting x of 3, not to zero.
    EXPECT_FLOAT_EQ(3.0f, g_placed[1].x);
    EXPECT_FLOAT_EQ(4.0f + 15.0f, g_placed[1].y);

    FONT* g = load(capitals().lineheight(7, 3).scale(1.0f, 0.55f).build());
    FONT_measure(g, "A\nA", nullptr, &y, nullptr, &h);
    // Only the line step is cut to a whole number; the glyph height keeps its fraction.
    EXPECT_FLOAT_EQ(5.0f + 7.0f * 0.55f, h); // 10 * 0.55 truncated to 5
}

TEST_F(FontTest, PrintfCutsAtTheBuffer) {
    FONT* f = load(capitals().build());
    const std::string text(9000, 'A');
    FONT_printf(f, 0, 0, "%s", text.c_str());
    // The formatted text is cut to 8191 characters, which with the terminator makes 8192 bytes.
    EXPECT_EQ(8191u, g_placed.size());
    g_placed.clear();
    FONT_printf(f, 0, 0, "%c%d", 'B', 7);
    EXPECT_EQ(1u, g_placed.size()); // '7' has no glyph and no stand-in
}

TEST_F(FontTest, DrawReturnsTheEndCallbackResult) {
    FONT* f = load(capitals().height(12).build());
    EXPECT_EQ(3, FONT_draw(f, 0, 0, "ABC"));
    EXPECT_EQ(12u, FONT_height(f));
    FONT_setops(nullptr);
    // Without callbacks both drawing and releasing give 0.
    EXPECT_EQ(0, FONT_draw(f, 0, 0, "ABC"));
    EXPECT_EQ(0, FONT_release(f));
}

TEST_F(FontTest, FindGlyphBySearch) {
    const Bytes b = FontWriter().glyph(40).glyph(50).glyph(60).glyph(300).build();
    const std::uint8_t* table = b.data() + 80;
    for (std::uint32_t code : {40u, 50u, 60u, 300u})
        EXPECT_EQ(code, LE_load16(FONT_findglyph(code, table, 4, 12)));
    // The misses lie below the first code, between two codes, just above one, and beyond the last.
    for (std::uint32_t code : {0u, 45u, 61u, 1000u})
        EXPECT_EQ(nullptr, FONT_findglyph(code, table, 4, 12));
}

TEST_F(FontTest, BuiltInFontIsSoundAndKept) {
    ASSERT_EQ(nullptr, FONT_problem(FONT_builtindata, FONT_BUILTINSIZE));
    EXPECT_EQ(111, LE_load16(FONT_builtindata + 10));
    EXPECT_EQ(nullptr, FONT_builtin());
    FONT_init();
    FONT_init();
    // The second FONT_init must not prepare the font again.
    EXPECT_EQ(1, g_prepared);
    FONT* f = FONT_builtin();
    ASSERT_NE(nullptr, f);
    EXPECT_EQ(10u, FONT_height(f));
    EXPECT_EQ((std::vector<std::uint32_t>{'H', 'i', 127, 142}), drawn(f, "Hi\x1F\x8E"));
    const auto* sheet =
        reinterpret_cast<const SHAPE*>(FONT_builtindata + LE_load32(FONT_builtindata + 28));
    EXPECT_EQ(0x79, SHAPE_code(sheet));
    EXPECT_EQ(128, SHAPE_width(sheet));
    EXPECT_EQ(91, SHAPE_height(sheet));
    EXPECT_NE(nullptr, SHAPE_findpalette(sheet));
    // The glyph for 'I' has ink in its middle column.
    const std::uint8_t* glyphI = FONT_builtindata + 80 + ('I' - 32) * 12;
    // Bytes 4 and 6 of a glyph record give its place on the sheet. The offsets 2 and 3 pick a
    // point in the middle of the letter.
    const int gx = LE_load16(glyphI + 4) + 2, gy = LE_load16(glyphI + 6) + 3;
    const std::uint8_t* pixels = FONT_builtindata + LE_load32(FONT_builtindata + 28) + 16;
    // The sheet packs two pixels in a byte, so a row of 128 takes 64 bytes. An even x is in the
    // low four bits, an odd x in the high four.
    EXPECT_EQ(15, (pixels[gy * 64 + gx / 2] >> (4 * (gx & 1))) & 15);
    EXPECT_EQ(0, (pixels[gy * 64 + (gx - 2) / 2] >> (4 * ((gx - 2) & 1))) & 15);
    EXPECT_EQ(7, FONT_release(f));
}

TEST_F(FontTest, BadFontsAreRefused) {
    FontWriter::Layout layout;
    const Bytes good = FontWriter(true).glyph('a').glyph('b').kern('a', 'b', -1).build(&layout);
    ASSERT_EQ(nullptr, FONT_problem(good.data(), std::uint32_t(good.size())));
    const Bytes narrow = capitals().kern('A', 'V', 1).build();
    ASSERT_EQ(nullptr, FONT_problem(narrow.data(), std::uint32_t(narrow.size())));
    const std::uint32_t g = layout.glyphs;
    struct Damage {
        const char* what;
        const Bytes* base;
        // Some of the changes capture the glyph table offset g, which a plain function pointer
        // could not hold.
        std::function<void(Bytes&)> apply;
    } damages[] = {
        {"magic", &good, [](Bytes& b) { b[0] = 'X'; }},
        {"total past the data", &good, [](Bytes& b) { LE_store32(b.data() + 4, b.size() + 1); }},
        {"glyph count past the block", &good, [](Bytes& b) { LE_store16(b.data() + 10, 4000); }},
        {"glyph table offset", &good, [](Bytes& b) { LE_store32(b.data() + 20, b.size() - 8); }},
        {"unsorted glyphs", &good, [g](Bytes& b) { LE_store16(b.data() + g + 16, 'a'); }},
        {"glyph outside the sheet", &good, [g](Bytes& b) { LE_store16(b.data() + g + 4, 62); }},
        {"wide kerning run past the end", &good,
         [g](Bytes& b) { LE_store16(b.data() + g + 16 + 12, 5000); }},
        {"pairs without a table", &good, [](Bytes& b) { LE_store32(b.data() + 24, 0); }},
        {"narrow kerning count", &narrow,
         [](Bytes& b) {
             // The word at byte 24 gives the place of the kerning table, which in a narrow font
             // starts with its pair count.
             const std::uint32_t k = LE_load32(b.data() + 24);
             LE_store32(b.data() + k, 100000);
         }},
        {"sheet not an image", &good, [](Bytes& b) { b[LE_load32(b.data() + 28)] = 0x01; }},
        {"sheet offset outside", &good, [](Bytes& b) { LE_store32(b.data() + 28, b.size()); }},
        {"scale not a number", &good, [](Bytes& b) { LE_store32(b.data() + 60, 0x7FC00000); }},
    };
    for (const Damage& d : damages) {
        Bytes b = *d.base;
        d.apply(b);
        EXPECT_NE(nullptr, FONT_problem(b.data(), std::uint32_t(b.size()))) << d.what;
    }
    for (std::uint32_t cut = 0; cut < good.size(); ++cut) {
        Bytes b(good.begin(), good.begin() + cut);
        // The stated total is set to the cut length, so the refusal has to come from the contents
        // and not from a wrong total. Below 8 bytes that field does not fit.
        if (cut >= 8)
            LE_store32(b.data() + 4, cut);
        EXPECT_NE(nullptr, FONT_problem(b.data(), cut)) << cut;
    }
}

} // namespace
