// The scoreboard and the video board over the arena writer's own files, in
// the loaded scene on the null device: what the board's image shows at its
// slots after a snapshot (compared with the glyph images), the clock's
// redraw rule, a short layout, and the reels' decoding and refusals.
#include "draw_fixture.h"

#include "arenawrite/scorewrite.h"
#include "cmn/render_zqgl/arenaparts.h"
#include "cmn/render_zqgl/hrinterface.h"
#include "cmn/render_zqgl/jumbo.h"
#include "cmn/replay/dirsnapshot.h"
#include "lib/cmn/render_zqgl/texture.h"
#include "lib/platform/images/shape.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

class Scoreboard : public SceneDraw {
protected:
    std::vector<std::uint8_t> ArenaArchive() override {
        arenawrite::ArenaWriter arena;
        arena.AddArchive("common.viv");
        // The first member of a name is the one loaded.
        arena.Add("common.viv", "score_00a.fsh", arenawrite::ScoreBoardFile(slots, moved));
        arena.Add("common.viv", "score_00c.fsh", arenawrite::ScoreGlyphFile());
        arena.Add("common.viv", "score_00d.fsh", arenawrite::ScoreLogoFile(0, 1));
        arena.Add("common.viv", "logo_00.bit", arenawrite::ArenaReel());
        arenawrite::AddStubArena(arena, ArenaSettings{});
        return arena.Build();
    }
    CHRJumbo& Jumbo() {
        CHRJumbo* j = JUMBO_Get();
        EXPECT_NE(j, nullptr);
        return *j;
    }
    // The glyph image of font f for c ("0123456789BCP").
    static const SHAPE* Glyph(int font, char c) {
        ArenaComponents* set = ArenaComponents::Get();
        CTextureFile* file =
            set && set->component[8] ? set->component[8]->GetTextureFile(2) : nullptr;
        char name[5] = {'N', 'M', char('0' + font), c, 0};
        CTexture* t = file ? file->FindTexture(name) : nullptr;
        return t ? t->GetShape() : nullptr;
    }
    // Whether the board shows the glyphs left to right from the slot.
    bool Shows(int slot, int font, const char* glyphs) {
        const SHAPE* board = Jumbo().Board()->GetShape();
        const int bw = SHAPE_width(board);
        const auto* b =
            reinterpret_cast<const std::uint32_t*>(SHAPE_pixels(const_cast<SHAPE*>(board)));
        int x = 0, y = 0;
        if (!Jumbo().Slot(slot, &x, &y))
            return false;
        for (const char* c = glyphs; *c; ++c) {
            const SHAPE* g = Glyph(font, *c);
            if (!g)
                return false;
            const auto* p =
                reinterpret_cast<const std::uint32_t*>(SHAPE_pixels(const_cast<SHAPE*>(g)));
            const int w = SHAPE_width(g), h = SHAPE_height(g);
            for (int r = 0; r < h; ++r)
                for (int k = 0; k < w; ++k)
                    if (b[(y + r) * bw + x + k] != p[r * w + k])
                        return false;
            x += w;
        }
        return true;
    }
    // Paints the slot's first cells a colour no glyph has.
    void Scribble(int slot) {
        SHAPE* board = Jumbo().Board()->GetShape();
        auto* b = reinterpret_cast<std::uint32_t*>(SHAPE_pixels(board));
        int x = 0, y = 0;
        ASSERT_TRUE(Jumbo().Slot(slot, &x, &y));
        b[y * SHAPE_width(board) + x] = 0xFF00FF00;
    }
    bool Scribbled(int slot) {
        const SHAPE* board = Jumbo().Board()->GetShape();
        const auto* b =
            reinterpret_cast<const std::uint32_t*>(SHAPE_pixels(const_cast<SHAPE*>(board)));
        int x = 0, y = 0;
        return Jumbo().Slot(slot, &x, &y) && b[y * SHAPE_width(board) + x] == 0xFF00FF00;
    }
    static ScoreboardSnapshot Snapshot(int minutes, int seconds, int tenths) {
        ScoreboardSnapshot s{};
        s.minutes = std::uint8_t(minutes);
        s.seconds = std::uint8_t(seconds);
        s.tenths = std::uint8_t(tenths);
        return s;
    }
    void Update(const ScoreboardSnapshot& s) {
        const std::int32_t request[2] = {-1, -1};
        Jumbo().Update(s, request);
    }
    int slots = 30;
    std::vector<arenawrite::MovedSlot> moved;
};

TEST_F(Scoreboard, TheBoardShowsTheSnapshotInItsGlyphs) {
    ScoreboardSnapshot s = Snapshot(0, 45, 3);
    s.period = 2;
    s.stats[0] = 4;  // team 0's goals
    s.stats[1] = 12; // team 1's
    s.number[0] = 17;
    s.penMinutes[0] = 1;
    s.penSeconds[0] = 30;
    s.number[5] = 0; // team 1's first entry: nobody
    Update(s);
    EXPECT_TRUE(Shows(0, 0, "B45P3")) << "0:45.3";
    EXPECT_TRUE(Shows(1, 1, "3")) << "period index 2";
    EXPECT_TRUE(Shows(3, 0, "B4"));
    EXPECT_TRUE(Shows(2, 0, "12"));
    EXPECT_TRUE(Shows(18, 2, "17"));
    EXPECT_TRUE(Shows(19, 2, "B1C30"));
    EXPECT_TRUE(Shows(8, 2, "BB")) << "number 0";
    EXPECT_TRUE(Shows(9, 2, "BBCBB")) << "a blank time";

    // 1:05: minutes and seconds; a change of the tenths alone redraws nothing.
    Update(Snapshot(1, 5, 0));
    EXPECT_TRUE(Shows(0, 0, "B1C05"));
    Scribble(0);
    Update(Snapshot(1, 5, 7));
    EXPECT_TRUE(Scribbled(0));
    Update(Snapshot(1, 4, 9));
    EXPECT_TRUE(Shows(0, 0, "B1C04"));
    // A value that did not change is not drawn again.
    Scribble(3);
    Update(Snapshot(1, 3, 0));
    EXPECT_TRUE(Scribbled(3));
}

// Ten slots, the period's beyond the board and the clock's at its far corner.
class ShortLayout : public Scoreboard {
protected:
    void SetUp() override {
        slots = 10;
        moved = {{1, 4000, 20}, {3, -8, 40}, {0, 250, 120}};
        Scoreboard::SetUp();
    }
};

TEST_F(ShortLayout, SlotsBeyondTheLayoutOrTheBoardStayUndrawn) {
    int x = 0, y = 0;
    EXPECT_TRUE(Jumbo().Slot(9, &x, &y));
    EXPECT_FALSE(Jumbo().Slot(10, &x, &y));
    EXPECT_FALSE(Jumbo().Slot(18, &x, &y));
    EXPECT_FALSE(Jumbo().Slot(1, &x, &y));
    EXPECT_FALSE(Jumbo().Slot(3, &x, &y));
    ASSERT_TRUE(Jumbo().Slot(0, &x, &y));
    const SHAPE* board = Jumbo().Board()->GetShape();
    const std::vector<std::uint8_t> before(SHAPE_pixels(const_cast<SHAPE*>(board)),
                                           SHAPE_pixels(const_cast<SHAPE*>(board)) + 256 * 128 * 4);
    ScoreboardSnapshot s = Snapshot(20, 10, 0);
    s.number[0] = 22;
    s.period = 1;
    s.stats[0] = 5;
    Update(s);
    // The clock drew, clipped at the corner; the period and team 0's goals
    // drew nowhere (their usual places stay as they were).
    const std::uint8_t* after = SHAPE_pixels(const_cast<SHAPE*>(board));
    auto changedIn = [&](int x0, int y0, int x1, int y1) {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                n += std::memcmp(&before[std::size_t(y * 256 + x) * 4], after + (y * 256 + x) * 4,
                                 4) != 0;
        return n;
    };
    EXPECT_GT(changedIn(250, 120, 256, 128), 0);
    EXPECT_EQ(changedIn(0, 30, 64, 64), 0) << "team 0's goals";
    EXPECT_EQ(changedIn(100, 30, 150, 60), 0) << "the period";
}

TEST_F(Scoreboard, TheVideoBoardPlaysItsReelWhenAsked) {
    CHRJumboMovie* movie = Jumbo().Movie(0);
    ASSERT_NE(movie, nullptr);
    ASSERT_NE(movie->target, nullptr);
    ASSERT_EQ(movie->reel[0], 0) << "the arena's reel was taken";
    CHRInterface* hr = CHRInterface::Get();
    ASSERT_NE(hr, nullptr);
    const std::vector<std::uint8_t> file = arenawrite::ArenaReel();
    JumboReel* reel = JUMBO_CreateReel(file.data(), std::uint32_t(file.size()));
    ASSERT_NE(reel, nullptr);
    // The top half against frame f of the reel.
    auto showsFrame = [&](int f) {
        std::vector<std::uint16_t> expected(std::size_t(reel->Width()) * reel->Height());
        reel->Decode(f, expected.data(), int(expected.size()));
        const auto* shown =
            reinterpret_cast<const std::uint16_t*>(SHAPE_pixels(movie->target->GetShape()));
        return std::memcmp(shown, expected.data(), expected.size() * 2) == 0;
    };
    auto run = [&](int ticks) {
        for (int i = 0; i < ticks; ++i) {
            Jumbo().MovieTick();
            Jumbo().Update(Snapshot(1, 0, 0), hr->movieShow);
        }
    };
    // The default request rewinds the movies to their first frame each frame.
    run(6);
    EXPECT_TRUE(showsFrame(0));
    // Show 0 asked for: 15 frames a second from 30 ticks.
    hr->movieShow[0] = hr->movieShow[1] = 0;
    const int before = movie->frame[0];
    run(6);
    EXPECT_EQ(movie->frame[0], before + 3);
    EXPECT_TRUE(showsFrame(before + 2));
    EXPECT_FALSE(showsFrame(0));
    delete reel;
    hr->movieShow[0] = hr->movieShow[1] = -1;
}

// --- reels -----------------------------------------------------------------------

TEST(JumboReels, OneBitRowsAreWidthOverEightBytes) {
    std::vector<std::uint8_t> f0(64 * 2, 0), f1(64 * 2, 0);
    f1[9] = 1;       // row 0, pixel 9
    f1[64 + 63] = 1; // row 1, last pixel
    const std::vector<std::uint8_t> file = arenawrite::OneBitReel(64, 2, {f0, f1});
    EXPECT_EQ(file.size(), 8u + 2 * 8 * 2);
    JumboReel* reel = JUMBO_CreateReel(file.data(), std::uint32_t(file.size()));
    ASSERT_NE(reel, nullptr);
    std::uint16_t px[128] = {};
    EXPECT_EQ(reel->Decode(1, px, 128), 128);
    for (int i = 0; i < 128; ++i)
        EXPECT_EQ(px[i], i == 9 || i == 127 ? JumboReel::kOn : 0) << i;
    EXPECT_EQ(reel->Decode(2, px, 128), 0) << "no such frame";
    delete reel;

    // Refused: a width not a multiple of 8, a file shorter than its frames.
    std::vector<std::uint8_t> odd = arenawrite::OneBitReel(64, 2, {f0});
    odd[4] = 60;
    EXPECT_EQ(JUMBO_CreateReel(odd.data(), std::uint32_t(odd.size())), nullptr);
    EXPECT_EQ(JUMBO_CreateReel(file.data(), std::uint32_t(file.size() - 1)), nullptr);
    EXPECT_EQ(JUMBO_CreateReel(file.data(), 7), nullptr);
}

TEST(JumboReels, PaletteWordsRunsAndTheEndOfTheData) {
    arenawrite::ReelFrame frame{{0x000000, 0xFF0000, 0x00FF00, 0x0000FF, 0, 0, 0, 0x123456}, {}};
    // Two packed words' worth, then a run of 6 of colour 3.
    for (int i = 0; i < 10; ++i)
        frame.indices.push_back(std::uint8_t(i % 3));
    for (int i = 0; i < 6; ++i)
        frame.indices.push_back(3);
    std::vector<std::uint8_t> file = arenawrite::PaletteReel(16, 1, {frame});
    // The writer packs runs of 11 or more only: set the run word by hand.
    // Words: 8 palette, one packed, one packed of 6 pixels; replace the last.
    const std::size_t last = file.size() - 4;
    const std::uint32_t run = 0x80000000u | (3u << 16) | 5u;
    for (int b = 0; b < 4; ++b)
        file[last + b] = std::uint8_t(run >> (8 * b));
    JumboReel* reel = JUMBO_CreateReel(file.data(), std::uint32_t(file.size()));
    ASSERT_NE(reel, nullptr);
    std::uint16_t px[16] = {};
    EXPECT_EQ(reel->Decode(0, px, 16), 16);
    EXPECT_EQ(px[1], 0xF800) << "red";
    EXPECT_EQ(px[2], 0x07E0) << "green";
    for (int i = 10; i < 16; ++i)
        EXPECT_EQ(px[i], 0x001F) << "blue run " << i;
    delete reel;

    // A reel cut after its first code word decodes what is there.
    reel = JUMBO_CreateReel(file.data(), std::uint32_t(last));
    ASSERT_NE(reel, nullptr);
    EXPECT_EQ(reel->Decode(0, px, 16), 10);
    delete reel;
    // A frame offset past the data is refused.
    std::vector<std::uint8_t> bad = file;
    bad[12] = 0xFF, bad[13] = 0xFF;
    EXPECT_EQ(JUMBO_CreateReel(bad.data(), std::uint32_t(bad.size())), nullptr);
}

} // namespace
