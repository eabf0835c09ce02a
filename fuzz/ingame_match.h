// A match run through the program's own tick for the in-game save fuzz
// target and its seed writer: started as the shell starts one, with the
// puck dropped three ticks into every face-off and intermissions ended at
// once.
#pragma once

#include "cmn/ai/airecords.h"
#include "cmn/ai/events/broadcaster.h"
#include "cmn/ai/match/clock.h"
#include "cmn/ai/match/ctrlassign.h"
#include "cmn/ai/match/gameflow.h"
#include "cmn/ai/match/matchworld.h"
#include "cmn/ai/match/quit.h"
#include "cmn/ai/matchstate.h"
#include "cmn/ai/rink.h"
#include "cmn/ai/snapshot/milestone.h"
#include "cmn/gameinterface/gamedata.h"
#include "cmn/gameinterface/gameexecutor.h"
#include "cmn/replay/replay.h"
#include "cmn/shell/gametimer.h"
#include "cmn/shell/loop/engine.h"
#include "cmn/shell/loop/engine_start.h"
#include "cmn/shell/loop/gameplay.h"
#include "lib/platform/math/random.h"

#include <cstring>

// Starts, advances and tears down one match over global game state. INGAME_StartMatch clears that
// state, seeds the random numbers, connects the match and sets up both sides' lines; INGAME_Ticks
// then drives the simulation, and INGAME_EndMatch stops gameplay before disconnecting and
// destroying the milestone. The caller's seed goes to both the generator and the game data.
inline void INGAME_StartMatch(std::uint32_t seed) {
    ZRVBC_Destroy();
    std::memset(&g_MatchBlocks, 0, sizeof g_MatchBlocks);
    AI_ResetWorld();
    GAMEDATA_Reset(&g_GameData);
    GAMEEXEC_ResetManager();
    g_GameFlow = GameFlowState();
    g_ZRVTimer.m_sim.SetTime(0);
    RAND_Seed(seed);
    g_GameData.seed = seed;
    SHELL_ConnectMatch();
    CMilestone::Create();
    MILESTONE_ClearRequests();
    AIARENA_SetRinkSize();
    CTRLASSIGN_Init();
    CLOCK_Init();
    ENGINE_ResetFrameState();
    REPLAY_InitForMatch();
    REPLAY_Ready();
    AIUTIL_SeedRandom();
    ENGINE_InitGameplay();
    for (int side = 0; side < 2; ++side) {
        Coach* c = COACH_Get(side);
        // Side 0 gets 18 here and 0 to 5 in entries 3 to 8; side 1 gets 38 and 20 to 25.
        c->line[2] = side * 20 + 18;
        for (int slot = 1; slot < 7; ++slot)
            c->line[2 + slot] = side * 20 + slot - 1;
    }
}

inline void INGAME_Ticks(int ticks) {
    // Game over ends the loop early, so fewer ticks than asked for may run.
    for (int i = 0; i < ticks && GAMESTATE_Get() != GAME_STATE_GAME_OVER; ++i) {
        if (g_GameFlow.intermission == 1 && g_GameFlow.intermissionwait)
            GAMEFLOW_Resume(2);
        // A pending restore holds the drop back, so live play is not forced before the requested
        // state is in place.
        if (GAMESTATE_Get() == GAME_STATE_FACEOFF && g_GameFlow.frames >= 3 &&
            !MILESTONE_IsRestoreRequested())
            GAMEFLOW_ToLivePlay();
        ENGINE_SimTick();
    }
}

inline void INGAME_EndMatch() {
    ENGINE_StopGameplay();
    SHELL_DisconnectMatch();
    CMilestone::Destroy();
    MILESTONE_ClearRequests();
    GAMEFLOW_SetQuit(0);
}
