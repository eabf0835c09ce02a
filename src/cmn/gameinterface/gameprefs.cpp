#include "cmn/gameinterface/gameprefs.h"

#include "cmn/gameinterface/gamedata.h"
#include "cmn/shell/settings.h"

namespace {

constexpr GamePrefs kDefaults{};
GamePrefs g_prefs{};

} // namespace

GamePrefs& ENGINE_GamePrefs() {
    return g_prefs;
}

void ENGINE_GetGamePrefs() {
    const std::int32_t kept = g_prefs.words[7];
    g_prefs = kDefaults;
    g_prefs.words[7] = kept;
    if (GAMEDATA_IsWideRink(g_GameData))
        g_prefs.words[8] = 1;
    ShellSettings* settings = SHELL_Settings();
    settings->viewWord = 3;
    // The uniform a side wears (bits 12-15 of its settings word) over ten
    // times its team's art number.
    for (int side = 0; side < 2; ++side)
        g_prefs.words[1 + side] =
            static_cast<std::int32_t>((g_GameData.sideSettings[side] >> 12) & 0xF) +
            10 * static_cast<std::int32_t>(g_GameData.team[side].code2);
}
