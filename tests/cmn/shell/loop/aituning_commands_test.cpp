// The settings commands re-apply the AI tuning's sliders.
#include "cmn/ai/airecords.h"
#include "cmn/ai/core/aistate.h"
#include "cmn/ai/core/aituning.h"
#include "cmn/ai/match/matchworld.h"
#include "cmn/gameinterface/gamedata.h"
#include "cmn/shell/ctrlqueue.h"
#include "cmn/shell/loop/gameplay.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

void ApplyCommand(std::uint8_t code, const std::vector<std::uint32_t>& words,
                  std::uint8_t side = CTRL_SIDE0) {
    std::uint8_t* packet = CTRL_CurrentPacket();
    std::memset(packet, 0, CTRL_PACKETSIZE);
    packet[0] = CTRL_STATESIZE;
    packet[1] = CTRL_SIDE0 | CTRL_CHAIN;
    packet[2] = 1;
    std::uint8_t* m = packet + CTRL_STATESIZE;
    m[0] = static_cast<std::uint8_t>(words.size() * 4 + 4);
    m[1] = side;
    m[2] = code;
    for (std::size_t i = 0; i < words.size(); ++i)
        for (int b = 0; b < 4; ++b)
            m[4 + 4 * i + b] = static_cast<std::uint8_t>(words[i] >> (8 * b));
    CTRL_ApplyCommands();
}

TEST(TuningCommands, NewSlidersAndTeamWordsChangeTheDerivedSpeeds) {
    AI_ResetWorld();
    GAMEDATA_Reset(&g_GameData);
    SHELL_ConnectMatch();
    g_GameData.sideSettings[0] = g_GameData.sideSettings[1] = 8;
    g_GameData.sliders[0] = 3;
    AITUNE_Init(g_GameData.sliders);
    ASSERT_NEAR(CAISkateState::s_referenceTopSpeed, 55.0f, 1e-4f);

    ApplyCommand(27, {7, 0, 0, 0}); // game speed 0.82
    EXPECT_FLOAT_EQ(AI_GetTuning().gameSpeed, 0.82f);
    EXPECT_NEAR(CAISkateState::s_referenceTopSpeed, 55.0f / 0.68f * 0.82f, 1e-3f);

    ApplyCommand(21, {0x0Cu}, CTRL_SIDE1); // side 1's speed slider 12: A = 1.2
    EXPECT_FLOAT_EQ(AI_GetTuning().teamSpeed[1], 1.2f);
    EXPECT_NEAR(CAISkateState::s_referenceTopSpeed, 55.0f / 0.68f * 0.82f * 1.2f, 1e-3f);
    SHELL_DisconnectMatch();
    GAMEDATA_Reset(&g_GameData);
    AI_ResetWorld();
}

} // namespace
