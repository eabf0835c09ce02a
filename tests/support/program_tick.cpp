#include "support/program_tick.h"

#include "cmn/ai/airecords.h"
#include "cmn/ai/events/broadcaster.h"
#include "cmn/ai/match/faceoff.h"
#include "cmn/ai/match/gameflow.h"
#include "cmn/ai/match/quit.h"
#include "cmn/ai/matchstate.h"
#include "cmn/gameinterface/gamedata.h"
#include "cmn/replay/replay.h"
#include "cmn/shell/loop/engine.h"
#include "cmn/shell/loop/engine_start.h"

ProgramTick::ProgramTick(FakeAIWorld& world) : m_world(world) {
    world.recorder.Detach();
    ZRVBC_Destroy();
    ENGINE_ResetFrameState();
    REPLAY_InitForMatch();
    // The world's seed is the set-up's, which gameplay start seeds the match with.
    g_GameData.seed = MATCH().randomstate;
    // The match's subscriptions are gameplay start's first step: made here,
    // the recorder hears the rest of the start too.
    ZRVBC_RegisterSubscribers();
    world.recorder.Attach();
    ENGINE_InitGameplay();
}

ProgramTick::~ProgramTick() {
    m_world.recorder.Detach();
    ENGINE_StopGameplay();
    GAMEFLOW_SetQuit(0);
}

void ProgramTick::Tick() {
    MatchState& m = MATCH();
    if (m.period != m_period && m.period >= 0 && m.period != 255) {
        m_period = m.period; // a period lasts the world's periodseconds when it sets them
        if (m_world.periodseconds > 0 && m.secondsleft > m_world.periodseconds)
            m.secondsleft = static_cast<std::int16_t>(m_world.periodseconds);
    }
    if (m_world.resumelevel) {
        const std::int32_t level = m_world.resumelevel;
        m_world.resumelevel = 0;
        GAMEFLOW_Resume(level);
    }
    if (m_world.restorepending) {
        // The world's stand-in for the snapshots: a restore brings nothing
        // back, except that one taken at 0:00 starts the next period.
        m_world.restorepending = false;
        if (m.period >= 0 && m.period != 255 && m.secondsleft == 0 && m.ticksleft == 0)
            AI_StartPeriod();
    }
    if (g_GameFlow.intermission == 1 && g_GameFlow.intermissionwait)
        GAMEFLOW_Resume(2);
    if (GAMESTATE_Get() == GAME_STATE_FACEOFF) {
        // The players report themselves in position, as the AI will.
        for (int side = 0; side < 2; ++side)
            COACH_Get(side)->inposition = FACEOFF_RequiredInPosition(COACH_Get(side));
        if (g_GameFlow.frames >= faceoffticks)
            GAMEFLOW_ToLivePlay();
    }
    if (GAMESTATE_Get() == GAME_STATE_LIVE)
        Whistle();
    if (m_world.pertick)
        m_world.pertick();
    ENGINE_SimTick();
}

void ProgramTick::RunTicks(int n) {
    for (int i = 0; i < n; ++i)
        Tick();
}

bool ProgramTick::RunUntilState(int state, int limit) {
    for (int i = 0; i < limit; ++i) {
        if (GAMESTATE_Get() == state)
            return true;
        Tick();
    }
    return GAMESTATE_Get() == state;
}

// The world's scripted stoppages of live play (a goal, reason 9, counts for
// its side); the period's end is the program's own. Shoot-outs are not
// scripted here: their attempts need the rules' attempt end.
void ProgramTick::Whistle() {
    const MatchState& m = MATCH();
    std::deque<ScriptedPlay>& plays = m_world.plays;
    if (plays.empty() || GAME_IsShootout())
        return;
    const ScriptedPlay play = plays.front();
    if (g_GameFlow.frames < play.ticks || (play.period != -2 && play.period != m.period) ||
        (play.periodsplayed != -2 && play.periodsplayed != m.periodsplayed))
        return;
    plays.pop_front();
    if (play.reason == 9 && (play.side == 0 || play.side == 1))
        ++COACH_Get(play.side)->score;
    GAMEFLOW_OnStoppage(play.reason);
}
