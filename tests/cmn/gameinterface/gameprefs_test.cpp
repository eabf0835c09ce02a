#include "cmn/gameinterface/gamedata.h"
#include "cmn/gameinterface/gameprefs.h"
#include "cmn/shell/settings.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

TEST(GamePrefs, TakenFromDefaultsSetUpAndSettingsAtEveryMatch) {
    GAMEDATA_Reset(&g_GameData);
    ShellSettings* settings = SHELL_Settings();
    settings->viewWord = 0;
    settings->reflectionsEnable = 1;
    settings->offplayArena = 200;
    settings->lightingEnable = 0;
    g_GameData.optionWord = 2u << 17; // wide rink
    g_GameData.sideSettings[0] = 3u << 12;
    g_GameData.sideSettings[1] = (1u << 12) | 0xFFFu;
    g_GameData.team[0].code2 = 7;
    g_GameData.team[1].code2 = 42;
    GamePrefs& prefs = ENGINE_GamePrefs();
    for (std::int32_t& w : prefs.words)
        w = 99;

    ENGINE_GetGamePrefs();
    EXPECT_EQ(prefs.words[1], 73);
    EXPECT_EQ(prefs.words[2], 421);
    EXPECT_EQ(prefs.words[7], 99); // kept from the last match
    EXPECT_EQ(prefs.words[8], 1);
    EXPECT_EQ(prefs.words[0], 0);
    EXPECT_EQ(settings->viewWord, 3u);

    // the narrow rink clears the flag
    for (const std::uint32_t rink : {0u, 3u}) {
        g_GameData.optionWord = rink << 17;
        ENGINE_GetGamePrefs();
        EXPECT_EQ(prefs.words[8], 0) << rink;
    }
}

// A code that got past the limits (a raw set-up command writes the record)
// saturates instead of wrapping into another team's uniform.
TEST(GamePrefs, AnArtCodeBeyondTheLimitDoesNotOverflow) {
    GAMEDATA_Reset(&g_GameData);
    g_GameData.sideSettings[0] = 3u << 12;
    g_GameData.team[0].code2 = 0x10000000;
    g_GameData.team[1].code2 = 0xFFFFFFFF;
    ENGINE_GetGamePrefs();
    EXPECT_EQ(ENGINE_GamePrefs().words[1], INT32_MAX);
    EXPECT_EQ(ENGINE_GamePrefs().words[2], INT32_MAX);
}

} // namespace
