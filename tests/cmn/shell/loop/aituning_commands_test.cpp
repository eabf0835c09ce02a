// The settings commands re-apply the AI tuning's sliders.
#include "cmn/ai/airecords.h"
#include "cmn/ai/core/aistate.h"
#include "cmn/ai/core/aituning.h"
#include "cmn/ai/match/matchworld.h"
#include "cmn/gameinterface/gamedata.h"
#include "cmn/shell/ctrlqueue.h"
#include "cmn/shell/loop/gameplay.h"
#include "support/ctrl_packet.h"

#include <gtest/gtest.h>

namespace {

using testsupport::ApplyCommand;
using testsupport::Words;

// Drives the settings commands through ApplyCommand and checks that the tuning, and the reference
// top speed derived from it, follow; the match is connected first and the shared state reset at
// both ends.
TEST(TuningCommands, NewSlidersAndTeamWordsChangeTheDerivedSpeeds) {
    AI_ResetWorld();
    GAMEDATA_Reset(&g_GameData);
    SHELL_ConnectMatch();
    g_GameData.sideSettings[0] = g_GameData.sideSettings[1] = 8;
    g_GameData.sliders[0] = 3;
    AITUNE_Init(g_GameData.sliders);
    ASSERT_NEAR(CAISkateState::s_referenceTopSpeed, 55.0f, 1e-4f);

    ApplyCommand(27, Words({7, 0, 0, 0})); // game speed 0.82
    EXPECT_FLOAT_EQ(AI_GetTuning().gameSpeed, 0.82f);
    // The top speed scales with game speed: 55 / 0.68 * 0.82 is about 66.3.
    EXPECT_NEAR(CAISkateState::s_referenceTopSpeed, 55.0f / 0.68f * 0.82f, 1e-3f);

    ApplyCommand(21, Words({0x0Cu}), CTRL_SIDE1); // side 1's speed slider 12: A = 1.2
    EXPECT_FLOAT_EQ(AI_GetTuning().teamSpeed[1], 1.2f);
    // Both factors multiply, giving about 79.6, so the second command must keep the first one's
    // game speed.
    EXPECT_NEAR(CAISkateState::s_referenceTopSpeed, 55.0f / 0.68f * 0.82f * 1.2f, 1e-3f);
    SHELL_DisconnectMatch();
    GAMEDATA_Reset(&g_GameData);
    AI_ResetWorld();
}

} // namespace
