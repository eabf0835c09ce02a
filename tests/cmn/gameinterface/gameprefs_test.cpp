#include "cmn/gameinterface/gamedata.h"
#include "cmn/gameinterface/gameprefs.h"
#include "cmn/render_zqgl/options.h"
#include "cmn/shell/settings.h"

#include <gtest/gtest.h>

namespace {

TEST(GamePrefs, TakenFromDefaultsSetUpAndSettingsAtEveryMatch) {
    GAMEDATA_Reset(&g_GameData);
    ASSERT_TRUE(RENDER_CreateOptionHolder(14));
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
    const RenderOptionHolder* holder = RENDER_OptionHolder();
    EXPECT_EQ(holder->detail[RENDER_DETAIL_REFLECTIONS], 1u);
    EXPECT_EQ(holder->detail[RENDER_DETAIL_OFFPLAYARENA], 200u);
    EXPECT_EQ(holder->detail[RENDER_DETAIL_LIGHTING], 0u);

    // the narrow rink clears the flag; no holder is no harm
    RENDER_DestroyOptionHolder();
    for (const std::uint32_t rink : {0u, 3u}) {
        g_GameData.optionWord = rink << 17;
        ENGINE_GetGamePrefs();
        EXPECT_EQ(prefs.words[8], 0) << rink;
    }
}

} // namespace
