#include "cmn/gameinterface/gameprefs.h"

#include "cmn/gameinterface/gamedata.h"
#include "cmn/shell/settings.h"

#include <algorithm>
#include <cstdint>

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
    // times its team's art number. The art number is limited where it enters;
    // one that got past that (a raw set-up command) saturates, never wraps.
    for (int side = 0; side < 2; ++side)
        SETUP_GetUniformNumbers(side, &g_prefs.words[1 + side], nullptr);
}

void SETUP_GetUniformNumbers(int side, std::int32_t* uniform, std::int32_t* logo) {
    side = side != 0 ? 1 : 0;
    const std::int64_t art = g_GameData.team[side].code2;
    const std::int64_t number =
        std::int64_t((g_GameData.sideSettings[side] >> 12) & 0xF) + 10 * art;
    if (uniform != nullptr)
        *uniform = std::int32_t(std::min<std::int64_t>(number, INT32_MAX));
    if (logo != nullptr)
        *logo = art < 100 ? -1 : std::int32_t(std::min<std::int64_t>(art, INT32_MAX));
}
