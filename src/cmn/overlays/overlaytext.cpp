/*
 * Reads names and numbers out of the match set-up in g_GameData and puts images and visibility on
 * overlay objects. The player and team getters check their indexes first and answer a bad one with
 * an empty text, 0 or null. Nothing is cached here, so each call reads the set-up as it stands.
 */
#include "cmn/overlays/overlaytext.h"

#include "cmn/ai/match/clock.h"
#include "cmn/gameinterface/gamedata.h"
#include "cmn/overlays/clockscreen.h"
#include "cmn/overlays/overlayart.h"
#include "cmn/overlays/overlayscreen.h"
#include "lib/cmn/feng/feobject.h"
#include "lib/platform/text/wordapi.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

// Both name fields must be exactly one character shorter than the buffer, so a name that fills its
// field still fits with its terminator.
static_assert(kOverlayNameSize == sizeof(GamePlayerRecord::text0) + 1 &&
              kOverlayNameSize == sizeof(GamePlayerRecord::text1) + 1);

namespace {

// A fixed set-up field into a terminated text, cut to fit.
template <std::size_t N> void CopyField(const char (&field)[N], char* out, std::size_t size) {
    if (!out || size == 0)
        return;
    // A full field has no terminator, so the scan stops at N. With size 10, a 16-character name
    // gives n = 9 and the terminator lands in out[9].
    const std::size_t n = std::min(strnlen(field, N), size - 1);
    std::memcpy(out, field, n);
    out[n] = '\0';
}

void Clear(char* out, std::size_t size) {
    if (out && size > 0)
        out[0] = '\0';
}

} // namespace

bool OVERLAY_ValidPlayer(int team, int player) {
    return (team == 0 || team == 1) && player >= 0 && player < 20;
}

void OVERLAY_FirstName(int team, int player, char* out, std::size_t size) {
    if (!OVERLAY_ValidPlayer(team, player))
        return Clear(out, size);
    CopyField(g_GameData.team[team].players[player].text0, out, size);
}

void OVERLAY_LastName(int team, int player, char* out, std::size_t size) {
    if (!OVERLAY_ValidPlayer(team, player))
        return Clear(out, size);
    CopyField(g_GameData.team[team].players[player].text1, out, size);
}

int OVERLAY_PlayerNumber(int team, int player) {
    if (!OVERLAY_ValidPlayer(team, player))
        return 0;
    // Bit 0 is shifted out and the mask keeps seven bits: a word of 0xC7 gives 99.
    return int((g_GameData.team[team].players[player].wordB >> 1) & 0x7F);
}

void OVERLAY_NumberText(int number, char* out, std::size_t size) {
    std::snprintf(out, size, WORDAPI_getlanguage() == 0 ? "#%i" : "%i", number);
}

void OVERLAY_TeamName(int team, char* out, std::size_t size) {
    if (team != 0 && team != 1)
        return Clear(out, size);
    CopyField(g_GameData.team[team].text0, out, size);
}

CTexture* OVERLAY_TeamLogo(int team) {
    return team == 0 || team == 1 ? OVERLAYART_Get(26 + 2 * team) : nullptr;
}

void OVERLAY_SetImage(FEObject* object, CTexture* texture) {
    if (object)
        object->resourceHandle = reinterpret_cast<std::uintptr_t>(texture);
}

void OVERLAY_SetHidden(FEObject* object, bool hidden) {
    if (object)
        object->flags = hidden ? object->flags | FEO_Hidden : object->flags & ~FEO_Hidden;
}

void OVERLAY_GoalTimeText(std::int32_t clockSeconds, char* out, std::size_t size) {
    // With a period length of 1200 and 754 on the clock, t is 446 and the text is "7:26".
    const std::int32_t t = CLOCK_GetPeriodLength() - clockSeconds;
    std::snprintf(out, size, "%d:%02d", int(t / 60), int(t % 60));
}

const char* OVERLAY_CheckedString(int id) {
    if (id < 0)
        return "";
    const char* text = OVERLAY_String(id);
    // Compared by content, so the placeholder for an unloaded text never reaches the screen.
    return std::strcmp(text, WORDAPI_UNLOADED) == 0 ? "" : text;
}
