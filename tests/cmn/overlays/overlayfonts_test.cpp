#include "cmn/overlays/overlayfonts.h"
#include "cmn/overlays/ugipanel.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Every character 10 pixels wide in every role; art slots 20 and 21 are 12
// pixels wide, slot 27 (the icon) 48.
float TenPerChar(int, const char* text) {
    return text ? 10.0f * float(std::strlen(text)) : 0.0f;
}
float Art(int slot) {
    return slot == 27 ? 48.0f : (slot == 20 || slot == 21) ? 12.0f : 0.0f;
}
const OverlayMeasure kMeasure{TenPerChar, Art};

TEST(OverlayFonts, TheInGameSetHasTwoFontsFoundByExactName) {
    RENDERFONT_SetFontSet(1);
    EXPECT_EQ(RENDERFONT_Count(), 2);
    EXPECT_EQ(RENDERFONT_IndexOf("INGAME"), 0);
    EXPECT_EQ(RENDERFONT_IndexOf("BLACK_BODY_17"), 1);
    EXPECT_EQ(RENDERFONT_IndexOf("MAIN_BODY"), -1);
    EXPECT_EQ(RENDERFONT_IndexOf("ingame"), -1);
    EXPECT_EQ(RENDERFONT_Find("ingame"), nullptr);
    RENDERFONT_SetFontSet(0);
    EXPECT_EQ(RENDERFONT_Count(), 5);
    EXPECT_EQ(RENDERFONT_IndexOf("MAIN_BODY"), 3);
    EXPECT_EQ(RENDERFONT_IndexOf("INGAME"), -1);
}

TEST(OverlayFonts, TheFrameEdgesMeetTheCorners) {
    const OverlayFrameArt art{{8, 8}, {9, 7}, {6, 10}, {7, 9}, 4};
    const OverlayFrameLayout f = OVERLAY_FrameLayout(58, 200, 10, 20, art);
    // Corners at their own size in the four corners.
    EXPECT_EQ(f.piece[0].x, 10);
    EXPECT_EQ(f.piece[1].x, 10 + 200 - 9);
    EXPECT_EQ(f.piece[2].y, 20 + 58 - 9 + 1);
    EXPECT_EQ(f.piece[3].y, 20 + 58 - 10);
    // The top edge spans between the top corners; the bottom edge is 2
    // taller and starts 3 left of the bottom-left corner's right side.
    EXPECT_EQ(f.piece[4].x, 18);
    EXPECT_EQ(f.piece[4].w, 200 - 8 - 9);
    EXPECT_EQ(f.piece[5].h, f.piece[4].h + 2);
    EXPECT_EQ(f.piece[5].x, 10 + 6 - 3);
    EXPECT_EQ(f.piece[5].w, 200 - 6 - 7 + 3);
    EXPECT_EQ(f.piece[6].type, 3);
    EXPECT_EQ(f.piece[6].h, 58 - 8 - 10 + 1);
    EXPECT_EQ(f.piece[7].x, 10 + 200 - 5);
    EXPECT_EQ(f.piece[7].h, 58 - 7 - 9 + 2);
}

TEST(OverlayFonts, ASavedFilePathIsShortenedByWholeComponents) {
    struct Case {
        std::string path;
        std::string shown;
    };
    const std::string fits(42, 'a'); // 420 pixels
    const Case cases[] = {
        {fits, fits},
        {"dir\\" + fits.substr(4), "dir\\" + fits.substr(4)},
        {"one\\two\\" + std::string(40, 'b'), "...\\" + std::string(40, 'b')},
        {"x\\" + std::string(45, 'c'), "..." + std::string(42, 'c')}, // then by characters
        {"", ""},
    };
    for (const Case& c : cases) {
        char buffer[kSavedFileBuffer];
        const std::size_t start = OVERLAY_ShortenSavedPath(c.path.c_str(), buffer, kMeasure);
        EXPECT_EQ(std::string(buffer + start), c.shown) << c.path;
    }
    // A path longer than the buffer stays inside it.
    char buffer[kSavedFileBuffer];
    const std::string longPath(400, 'd');
    const std::size_t start = OVERLAY_ShortenSavedPath(longPath.c_str(), buffer, kMeasure);
    EXPECT_LT(start, kSavedFileBuffer);
    EXPECT_EQ(std::strlen(buffer), kSavedFileBuffer - 1);
    EXPECT_LE(TenPerChar(1, buffer + start + 3), 420.0f);
}

TEST(OverlayFonts, PanelLayoutColumnsAndWidth) {
    struct Case {
        std::vector<int> lines; // filled lines
        int kind;
        int layout, columns, width;
    };
    const Case cases[] = {
        {{}, 2, 0, 1, 346},     // no text: the one-column minimum
        {{0}, 2, 0, 1, 346},    // 60 + 16 + 5 + 104 is below it
        {{3}, 5, 1, 1, 346},    // other kinds get nothing extra
        {{0, 4}, 2, 2, 2, 376}, // line 4 without line 1
        {{0, 1, 4}, 2, 4, 2, 376}, {{1}, 2, 3, 2, 376}, {{5}, 2, 5, 3, 406}, {{2}, 2, 6, 3, 406},
    };
    for (const Case& c : cases) {
        UGIPanel p;
        p.kind = c.kind;
        for (int l : c.lines)
            std::strcpy(p.lines[l], "LINE 0");
        EXPECT_EQ(UGI_PanelLayout(&p), c.layout);
        EXPECT_EQ(UGI_PanelColumns(&p), c.columns);
        EXPECT_EQ(UGI_PanelWidth(&p, kMeasure), c.width);
    }
    EXPECT_EQ(UGI_PanelWidth(nullptr, kMeasure), 0);
}

TEST(OverlayFonts, PanelWidthGrowsWithItsTextsKindAndCap) {
    UGIPanel p;
    std::memset(p.lines[0], 'w', 30); // 300 pixels
    p.kind = 3;
    EXPECT_EQ(UGI_PanelWidth(&p, kMeasure), 300 + 16 + 5 + 62);
    p.kind = 0;
    EXPECT_EQ(UGI_PanelWidth(&p, kMeasure), 300 + 16 + 5 + 104);
    p.kind = 7;
    EXPECT_EQ(UGI_PanelWidth(&p, kMeasure), 346);
    std::strcpy(p.title, std::string(40, 't').c_str()); // 400 + 16 beats the content
    EXPECT_EQ(UGI_PanelWidth(&p, kMeasure), 400 + 16 + 5);
    std::memset(p.lines[0], 'w', 63);
    p.kind = 0;
    EXPECT_EQ(UGI_PanelWidth(&p, kMeasure), 620);
}

} // namespace
