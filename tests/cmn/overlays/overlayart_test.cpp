#include "cmn/overlays/overlayart.h"

#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <set>
#include <string>

namespace {

TEST(OverlayArt, LogoFileNames) {
    char name[32];
    OVERLAYART_LogoFileName(120, name, sizeof name);
    EXPECT_STREQ(name, "LOGO_SML_120.fsh");
    OVERLAYART_LogoFileName(95, name, sizeof name);
    EXPECT_STREQ(name, "LOGO_SML_95.fsh");
    OVERLAYART_LogoFileName(0, name, sizeof name);
    EXPECT_EQ(std::string(name), std::string("LOGO_SML_") + OVERLAYART_TeamCode(0) + ".fsh");
    OVERLAYART_LogoFileName(-4, name, sizeof name);
    EXPECT_EQ(std::string(name), std::string("LOGO_SML_") + OVERLAYART_TeamCode(2) + ".fsh");
    // The codes name distinct files: two or three capitals each.
    std::set<std::string> codes;
    for (int id = 0; id < kOverlayTeamCodes; ++id) {
        const std::string c = OVERLAYART_TeamCode(id);
        EXPECT_TRUE(c.size() == 2 || c.size() == 3) << id;
        EXPECT_TRUE(
            std::all_of(c.begin(), c.end(), [](char ch) { return ch >= 'A' && ch <= 'Z'; }));
        codes.insert(c);
    }
    EXPECT_EQ(codes.size(), std::size_t(kOverlayTeamCodes));
    EXPECT_EQ(OVERLAYART_TeamCode(95), nullptr);
}

TEST(OverlayArt, PortraitFileNames) {
    struct Case {
        const char* last;
        const char* first;
        int id;
        const char* file; // "" = the default portrait
    };
    const Case cases[] = {
        {"\xC5rvel", "Kiro", 42, "Arvel_K_0042.fsh"},
        {"J\xF6ns-\xC5ke d'\xC9t\xE9", "Ulf", 7, "Jons_Ake_d_Ete_U_0007.fsh"},
        {"\xC8mond\xA0", "Ned", 9998, "Emond__N_9998.fsh"},
        {"Smith", "", 3, "Smith___0003.fsh"},
        {"Smith", "Al", 9999, ""},
        {"Smith", "Al", -1, ""},
        {"", "Al", 5, ""},
    };
    for (const Case& c : cases) {
        char out[64];
        const bool found = OVERLAYART_PortraitFileName(c.last, c.first, c.id, out, sizeof out);
        EXPECT_EQ(found, c.file[0] != 0) << c.last;
        EXPECT_STREQ(out, c.file) << c.last;
    }
    char small[8];
    EXPECT_FALSE(OVERLAYART_PortraitFileName("Longname", "A", 1, small, sizeof small));
    EXPECT_STREQ(small, "");
}

TEST(OverlayArt, MissingPortraitsSortWithDefaultNames) {
    const PortraitLoadEntry none{kNoPortrait, 0, 1, {0, 0}};
    const PortraitLoadEntry a{12, 0, 2, {0, 0}};
    const PortraitLoadEntry b{13, 1, 3, {0, 0}};
    EXPECT_EQ(OVERLAYART_ComparePortraits(none, "x", a, "Defaultson"), 0);
    EXPECT_LT(OVERLAYART_ComparePortraits(none, "x", a, "Eriksson"), 0);
    EXPECT_GT(OVERLAYART_ComparePortraits(a, "Eriksson", none, "x"), 0);
    EXPECT_LT(OVERLAYART_ComparePortraits(a, "adams", b, "Berg"), 0);
    EXPECT_EQ(OVERLAYART_ComparePortraits(a, "Zed", a, "Abe"), 0); // equal ids
}

} // namespace
