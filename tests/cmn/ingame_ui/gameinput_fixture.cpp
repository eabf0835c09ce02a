/*
 * Builds a running match around fake devices for each test and takes it down again. SetUp fills
 * the pools, resets the shared game and match state and leaves play past the opening face-off; a
 * test then binds positions and calls Start. Key carries a typed key through to the game keys, and
 * Commands and UiEvents drain the rings so the results can be compared.
 */
#include "gameinput_fixture.h"

#include "cmn/ai/match/fight.h"
#include "cmn/ai/match/quit.h"
#include "cmn/ingame_ui/linemenu.h"
#include "cmn/replay/replay.h"
#include "cmn/shell/userlog.h"
#include "lib/platform/input/window.h"
#include "lib/platform/memory/mem.h"

void GameInputTest::SetUp() {
    ASSERT_TRUE(user.ok());
    MEM_setuppools(0);
    MEM_setuppools(2); // the local command ring lives in a match pool
    GMENU_SetDevices(&dev);
    GMENU_SetCamera(&cam);
    USERLOG_setpads(GMENU_UserLogPads());
    UserRecord first;
    ASSERT_TRUE(USERLOG_ReadRecord(1, &first)); // USER.LOG with its default profiles
    timer.emplace();
    GAMEDATA_Reset(&g_GameData);
    g_GameData.activeControllers = 1u << 28;                           // set-up stamp 1
    g_GameData.sideSettings[0] = g_GameData.sideSettings[1] = 1u << 8; // line changes on
    MATCHSTATE_Reset();
    MATCH().period = 0;
    MATCH().secondsleft = 100; // past the opening face-off
    FIGHT_SetState(FIGHT_STATE_NONE);
    CReplay::SetMode(1);
    GAMEFLOW_SetQuit(0);
    GMENU_SetMenuActive(false);
    GMENU_ResetLineMenus();
}

void GameInputTest::TearDown() {
    GMENU_ShutdownInput();
    USERLOG_setpads(nullptr);
    GMENU_SetDevices(nullptr);
    GMENU_SetCamera(nullptr);
    timer.reset();
}

void GameInputTest::Bind(int p, int c) {
    // The profile is stored one higher than the controller: Bind(6, 1) gives position 6 profile 2
    // and controller 1.
    GMENU_PositionProfiles()[p] = std::uint8_t(c + 1);
    GMENU_PositionStamps()[p] = GMENU_SetupStamp();
    GMENU_PositionControllers()[p] = std::uint8_t(c);
}

void GameInputTest::Start() {
    GMENU_InitInput();
}

std::vector<Bytes> GameInputTest::Commands() {
    std::vector<Bytes> out;
    std::uint8_t buffer[CTRL_PACKETSIZE];
    // A length of zero ends the loop. Draining means a second call returns just what was posted
    // since.
    while (std::int32_t n = CTRL_PopMessage(GMENU_LocalRing(), buffer, CTRL_PACKETSIZE, true))
        out.emplace_back(buffer, buffer + n);
    return out;
}

std::vector<std::int32_t> GameInputTest::UiEvents() {
    std::vector<std::int32_t> out;
    std::int32_t code;
    while (GMENU_GetUiEvent(&code))
        out.push_back(code);
    return out;
}

Bytes GameInputTest::Packet(std::int32_t final) {
    // The 0xEE fill shows up bytes that the packet writer leaves alone.
    Bytes p(CTRL_PACKETSIZE, 0xEE);
    GMENU_FillInputPacket(p.data(), final);
    return p;
}

void GameInputTest::Key(std::int32_t code) {
    dev.Type(code);
    GMENU_KeyboardTask(0, 0);
    GMENU_HandleGameKeys();
}
