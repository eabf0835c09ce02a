/*
 * Drives the installed shell hooks from both ends, a hand-built controller packet and a change to
 * the game-over state, and checks the option word and quit word that result.
 */
#include "cmn/ai/aiservices.h"
#include "cmn/ai/gameflow.h"
#include "cmn/ai/gameopt.h"
#include "cmn/ai/shellhooks.h"
#include "cmn/game/quit.h"
#include "cmn/gameinterface/gamedata.h"
#include "cmn/shell/ctrlqueue.h"
#include "support/ai_world.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// A packet of the controllers' state message followed by one command.
void ApplyCommand(std::uint8_t code, std::uint32_t value) {
    std::uint8_t* packet = CTRL_CurrentPacket();
    std::memset(packet, 0, CTRL_PACKETSIZE);
    packet[0] = CTRL_STATESIZE;
    packet[1] = CTRL_SIDE0 | CTRL_CHAIN;
    packet[2] = 1;
    std::uint8_t* m = packet + CTRL_STATESIZE;
    m[0] = 8;
    m[1] = CTRL_SIDE0;
    m[2] = code;
    // Low byte first: 0x0418001C goes out as 1C 00 18 04 in bytes 4 to 7, while byte 3 stays zero
    // from the memset.
    for (int i = 0; i < 4; ++i)
        m[4 + i] = static_cast<std::uint8_t>(value >> (8 * i));
    CTRL_ApplyCommands();
}

TEST(ShellHooks, TheOptionCommandReplacesTheMatchOptionWord) {
    GAMEDATA_Reset(&g_GameData);
    GAMEFLOW_InstallShellHooks();
    const std::uint32_t word = (3u << 19) | (2u << 25) | (7u << 2);
    ApplyCommand(20, word);
    EXPECT_EQ(g_GameData.optionWord, word);
    EXPECT_EQ(GAMEOPT_GetOvertimeMode(), 3);
    EXPECT_EQ(GAMEOPT_GetRefType(), 2);
    EXPECT_EQ(GAMEOPT_GetClockSpeed(), 7);
    GAMEFLOW_RemoveShellHooks();
    // Zero differs from the stored word, so a hook still installed would show as a changed option
    // word.
    ApplyCommand(20, 0);
    EXPECT_EQ(g_GameData.optionWord, word);
}

TEST(ShellHooks, TheGameOverStateSetsTheShellsQuitWord) {
    FakeAIWorld world;
    // Cleared first, so a nonzero word below can only come from this test's state change.
    GAMEFLOW_SetQuit(0);
    GAMEFLOW_InstallShellHooks();
    COACH_Get(0)->matchend = 1; // the match ends without the stars
    GAMESTATE_Set(GAME_STATE_GAME_OVER);
    EXPECT_NE(GAMEFLOW_GetQuit(), 0);
    GAMEFLOW_RemoveShellHooks();
    GAMEFLOW_SetQuit(0);
}

} // namespace
