/*
 * Opens the page of the match's three stars, each with a portrait and a card of four text lines:
 * title, club, name and a short account of his game. STARS_Open splits each star number from
 * g_GameData into team and player, sets the portrait and has STARS_BuildCard fill the card. A
 * number that names nobody leaves both at -1, which gives a card with only its title.
 */
#include "cmn/ingame_ui/stars.h"

#include "cmn/gameinterface/gamedata.h"
#include "cmn/ingame_ui/controls.h"
#include "cmn/ingame_ui/gmpage.h"
#include "cmn/ingame_ui/listscreen.h"
#include "cmn/ingame_ui/pauseflow.h"
#include "cmn/ingame_ui/pausepanel.h"
#include "cmn/ingame_ui/statcolumns.h"
#include "cmn/overlays/clockscreen.h"
#include "cmn/overlays/overlayart.h"
#include "cmn/render_zqgl/r2d.h"
#include "lib/platform/memory/mem.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr std::size_t kNameBytes = 34, kLineBytes = 40;
constexpr float kNameWidth = 217.0f; // a wider full name falls back to the initial

// Gives an empty string, so a card without a known player still has valid text; null when the
// allocation fails, which callers test before writing.
char* ownText(std::size_t size) {
    auto* text = static_cast<char*>(MEM_alloc("GMSTAR", size, 0));
    if (text)
        text[0] = '\0';
    return text;
}

int onDone(GmenuControl*, std::int32_t event) {
    if (event != GMEV_ACTIVATE && event != GMEV_BACK)
        return 0;
    GMENU_ReturnToPauseMenu();
    return 1;
}

} // namespace

bool STARS_StarOf(std::int32_t value, std::int32_t* team, std::int32_t* player) {
    if (value < 0 || value >= 40)
        return false;
    // Twenty players to a team: 27 is player 7 of team 1. For a number out of range the outputs
    // keep their old values, and STARS_Open relies on that.
    if (team)
        *team = value / 20;
    if (player)
        *player = value % 20;
    return true;
}

void STARS_BuildCard(std::int32_t team, std::int32_t player, std::int32_t x, std::int32_t y,
                     std::int32_t star, GmenuControl* control) {
    GMENU_InitControl(control, x, y, 4, nullptr);
    // The four texts below need four items, so a control that did not get them is left without a
    // card.
    if (!control || control->itemCount < 4)
        return;
    control->flags &= ~GMFLAG_ENABLED;
    CRenderFont* font = GMENU_MenuFont();
    // Checked before the team and player arrays are indexed, as -1 is passed for an unknown star.
    const bool known = team >= 0 && team <= 1 && player >= 0 && player < 20;
    const GameTeamRecord* club = known ? &g_GameData.team[team] : nullptr;
    char* name = ownText(kNameBytes);
    char* line = ownText(kLineBytes);
    // One byte longer than the field, so a name that fills it completely still ends.
    char clubName[sizeof(GameTeamRecord::text0) + 1] = {};
    if (club) {
        std::snprintf(clubName, sizeof clubName, "%.*s",
                      int(strnlen(club->text0, sizeof club->text0)), club->text0);
        // The name fields need not end either; strnlen and the %.*s precision stop at their size.
        const GamePlayerRecord& p = club->players[player];
        const int first = int(strnlen(p.text0, sizeof p.text0));
        const int last = int(strnlen(p.text1, sizeof p.text1));
        if (name) {
            std::snprintf(name, kNameBytes, "%.*s %.*s", first, p.text0, last, p.text1);
            if (R2D_FontTextWidth(font, name) >= kNameWidth)
                GMSTAT_PlayerName(p, name, kNameBytes);
        }
        const std::uint8_t* stats =
            reinterpret_cast<const std::uint8_t*>(&g_GameData.playerStats[team][player]);
        // For position 5 bytes 2 and 3 form one number, low byte first, and byte 6 is taken off:
        // 30, 0 and 2 give 28. For the others the same two bytes are separate counts.
        if (line && GMSTAT_Position(p) == 5) {
            // A goalie's game is his saves.
            const std::int32_t saves = (stats[2] | stats[3] << 8) - stats[6];
            std::snprintf(line, kLineBytes, "%d %s", saves, OVERLAY_String(288));
        } else if (line) {
            // Each count picks its own word form, and 0 takes the same one as 2.
            std::snprintf(line, kLineBytes, "%d %s, %d %s", stats[2],
                          OVERLAY_String(stats[2] == 1 ? 207 : 402), stats[3],
                          OVERLAY_String(stats[3] == 1 ? 812 : 403));
        }
    }
    const int titles[3] = {854, 855, 856};
    DrawItem* it = control->items;
    GMENU_InitText(&it[0], 0, 0, 0, 0x100, 1,
                   star >= 0 && star < 3 ? OVERLAY_String(titles[star]) : "", font,
                   GMCOLOUR_PRESSED, 0, 1.0f);
    // The club's name is copied too: the set-up's field need not end.
    char* clubText = ownText(sizeof clubName);
    // Copies the whole array, its closing zero included.
    if (clubText)
        std::memcpy(clubText, clubName, sizeof clubName);
    GMENU_InitText(&it[1], 0, 18, 0, 0x100, 1, clubText, font, GMCOLOUR_WHITE, 1, 1.0f);
    GMENU_InitText(&it[2], 0, 36, 0, 0x100, 1, name, font, GMCOLOUR_WHITE, 1, 1.0f);
    GMENU_InitText(&it[3], 0, 54, 0, 0x100, 1, line, font, GMCOLOUR_WHITE, 1, 1.0f);
}

void STARS_Open(std::int32_t*) {
    // Control 0 is the panel, 1 to 3 the portraits, 4 to 6 the cards and 7 the button.
    GmenuControl* c = GMENU_AllocControls(8, 0, 0);
    if (!c)
        return;
    GMENU_InitPanel(&c[0], 0, 0, 550, 400, OVERLAY_String(47), OVERLAY_String(428), 0, 1, 1);
    // The second star stands out to the left.
    const std::int32_t xs[3] = {100, 70, 100}, ys[3] = {50, 155, 260};
    for (int i = 0; i < 3; ++i) {
        std::int32_t team = -1, player = -1;
        // The portrait for place i is set before art 38 + i is fetched for the image.
        if (STARS_StarOf(g_GameData.stars[i], &team, &player))
            OVERLAYART_SetPortrait(team, player, i);
        GMENU_InitImage(&c[1 + i], xs[i], ys[i], 0, OVERLAYART_Get(38 + i));
        // Portraits and cards are not enabled, which leaves the button to take the focus.
        c[1 + i].flags &= ~GMFLAG_ENABLED;
        STARS_BuildCard(team, player, xs[i] + 164, ys[i] + 22, i, &c[4 + i]);
    }
    GMENU_InitTextButton(&c[7], 275, 368, 0x11, 300, 20, OVERLAY_String(341), onDone, 0);
    GMPAGE_Open(c, 8, &c[7], nullptr, true);
}
