// The three stars' cards over hand-filled records and a menu font of our
// own (every glyph 10 pixels wide): which team a star byte names, the
// singular and plural record texts, a goalie's saves, and the name that
// falls back to the initial at 217 pixels.
#include "cmn/ingame_ui/stars.h"

#include "menu_fixture.h"

#include "cmn/gameinterface/gamedata.h"
#include "cmn/ingame_ui/controls.h"
#include "cmn/overlays/clockscreen.h"
#include "cmn/overlays/overlayfonts.h"
#include "fontwrite/font_writer.h"
#include "lib/cmn/render_zqgl/render_font.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

class StarsTest : public MenuArtFixture {
protected:
    void SetUp() override {
        MenuArtFixture::SetUp();
        g_GameData = GameData{};
        fontwrite::FontWriter writer;
        for (std::uint16_t c = 32; c < 127; ++c)
            writer.glyph(c, 10, 8);
        fontData = writer.sheet(256, 256).build();
        font =
            std::make_unique<CRenderFont>(fontData.data(), std::uint32_t(fontData.size()), false);
        saved = gOverlayFonts[0];
        gOverlayFonts[0] = font.get();
    }
    void TearDown() override {
        gOverlayFonts[0] = saved;
        g_GameData = GameData{};
        MenuArtFixture::TearDown();
    }
    static void Player(int team, int index, const char* first, const char* last, int position) {
        GamePlayerRecord& p = g_GameData.team[team].players[index];
        std::strncpy(p.text0, first, sizeof p.text0);
        std::strncpy(p.text1, last, sizeof p.text1);
        p.wordA = std::uint32_t(position);
    }
    // The card's four texts.
    std::vector<std::string> Card(int team, int player, int star) {
        GmenuControl* c = GMENU_AllocControls(1, 0, 0);
        STARS_BuildCard(team, player, 264, 72, star, c);
        std::vector<std::string> texts;
        for (int i = 0; i < 4; ++i) {
            const char* t = GMENU_GetText(&c->items[i]);
            texts.emplace_back(t ? t : "(null)");
        }
        EXPECT_EQ(c->items[3].Y, 54);
        EXPECT_EQ(c->items[0].K.text.colour, GMCOLOUR_PRESSED);
        GMENU_FreeControls(c, 1); // frees the owned texts (the sanitizer sees leaks)
        return texts;
    }

    std::vector<std::uint8_t> fontData;
    std::unique_ptr<CRenderFont> font;
    CRenderFont* saved = nullptr;
};

std::string S(int n) {
    return OVERLAY_String(n);
}

TEST_F(StarsTest, AStarsCardReadsItsPlayersGame) {
    std::strncpy(g_GameData.team[0].text0, "Home Club", sizeof g_GameData.team[0].text0);
    std::strncpy(g_GameData.team[1].text0, "Away Club", sizeof g_GameData.team[1].text0);
    Player(1, 3, "Jan", "Ek", 1);
    Player(0, 7, "Per", "Berg", 2);
    Player(0, 18, "Ola", "Holm", 5);
    Player(1, 4, "Maximilian", "Oksanen-Virta", 0); // 24 characters: 240 pixels
    const auto stats = [](int team, int player) {
        return reinterpret_cast<std::uint8_t*>(&g_GameData.playerStats[team][player]);
    };
    stats(1, 3)[2] = 1; // one goal, one assist
    stats(1, 3)[3] = 1;
    stats(0, 7)[2] = 2;
    stats(0, 18)[2] = 31; // 31 shots against, 2 goals, and goals and assists of no account
    stats(0, 18)[6] = 2;
    stats(0, 18)[3] = 0;

    int team = -1, player = -1;
    ASSERT_TRUE(STARS_StarOf(23, &team, &player));
    EXPECT_EQ(team, 1);
    EXPECT_EQ(player, 3);
    EXPECT_EQ(Card(team, player, 0), (std::vector<std::string>{S(854), "Away Club", "Jan Ek",
                                                               "1 " + S(207) + ", 1 " + S(812)}));
    EXPECT_EQ(Card(0, 7, 1)[3], "2 " + S(402) + ", 0 " + S(403));
    EXPECT_EQ(Card(0, 18, 2),
              (std::vector<std::string>{S(856), "Home Club", "Ola Holm", "29 " + S(288)}));
    EXPECT_EQ(Card(1, 4, 1)[2], "M. Oksanen-Virta") << "240 pixels: the initial";
    Player(1, 4, "Maximilia", "Oksanen-Vi", 0); // 20 characters: 200 pixels
    EXPECT_EQ(Card(1, 4, 1)[2], "Maximilia Oksanen-Vi");

    const int bad[] = {-1, 40, 255};
    for (int value : bad)
        EXPECT_FALSE(STARS_StarOf(value, &team, &player)) << value;
    EXPECT_EQ(Card(2, 0, 0), (std::vector<std::string>{S(854), "", "", ""}))
        << "a team outside the match shows an empty card";
}

} // namespace
