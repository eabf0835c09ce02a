#include "support/program_tick.h"

#include "support/ai_content.h"

#include "cmn/ai/airecords.h"
#include "cmn/ai/core/aiobject.h"
#include "cmn/ai/core/aituning.h"
#include "cmn/ai/events/broadcaster.h"
#include "cmn/ai/match/faceoff.h"
#include "cmn/ai/match/gameflow.h"
#include "cmn/ai/match/goal.h"
#include "cmn/ai/match/matchworld.h"
#include "cmn/ai/match/quit.h"
#include "cmn/ai/match/rules.h"
#include "cmn/ai/match/subscriptions.h"
#include "cmn/ai/matchstate.h"
#include "cmn/ai/snapshot/milestone.h"
#include "cmn/ai/team/offence/offcoach.h"
#include "cmn/gameinterface/gamedata.h"
#include "cmn/replay/replay.h"
#include "cmn/shell/loop/engine.h"
#include "cmn/shell/loop/engine_start.h"
#include "lib/anim/player_banks.h"

ProgramTick::ProgramTick(FakeAIWorld& world) : m_world(world) {
    // The program's content, unless the world brought animations of its own:
    // the players and the referee then play every face-off as in a match.
    if (!world.content && PLAYERBANK_GetCount() == 0)
        world.LoadContent();
    world.recorder.Detach();
    ZRVBC_Destroy();
    ENGINE_ResetFrameState();
    REPLAY_InitForMatch();
    REPLAY_Ready();
    // The world's seed is the set-up's, which gameplay start seeds the match with.
    g_GameData.seed = MATCH().randomstate;
    // The match's subscriptions are gameplay start's first step: made here,
    // the recorder hears the rest of the start too.
    ZRVBC_RegisterSubscribers();
    OFFCOACH_Subscribe();
    world.recorder.Attach();
    // The director's step: the tuning record from the set-up's settings,
    // then gameplay start.
    AITUNE_Init(g_GameData.sliders);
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
        // What the program's restore does once the state is back: the actors
        // set up again and the on-ice players dressed at their face-off spots.
        CMilestone::Create()->Reinit();
        CMilestone::Destroy();
    }
    if (g_GameFlow.intermission == 1 && g_GameFlow.intermissionwait)
        GAMEFLOW_Resume(2);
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

namespace {

// The net a goal for side goes into, by the ends of the period.
std::int32_t NetFor(int side) {
    for (std::int32_t h = 44; h <= 45; ++h) {
        const bool positiveend = NET_Get(h)->position[2] > 0;
        const int team = (Coach::AttackDirection(COACH_Get(0)) == 1) == positiveend ? 0 : 1;
        if (team == side)
            return h;
    }
    return 44;
}

} // namespace

// The world's scripted stoppages of live play (a goal, reason 9, counts for
// its side); the period's end is the program's own. A shoot-out attempt ends
// through the rules: a scripted goal goes into the net off the shooter's
// stick, any other attempt is over after the world's missticks.
void ProgramTick::Whistle() {
    const MatchState& m = MATCH();
    std::deque<ScriptedPlay>& plays = m_world.plays;
    const bool due =
        !plays.empty() && g_GameFlow.frames >= plays.front().ticks &&
        (plays.front().period == -2 || plays.front().period == m.period) &&
        (plays.front().periodsplayed == -2 || plays.front().periodsplayed == m.periodsplayed);
    if (GAME_IsShootout()) {
        if (GAME_IsPlayStopped() || RULES_IsCallPending())
            return;
        Skater* shooter = SKATER_Get(GAME_GetShooter());
        if (due) {
            const ScriptedPlay play = plays.front();
            plays.pop_front();
            if (play.reason == 9) {
                PUCK_SetOwnerHandle(GAME_GetShooter());
                GOAL_OnPuckInNet(NetFor(m.shootingside));
                PUCK_SetOwnerHandle(-1);
                return;
            }
            RULES_SignalInfraction(shooter, RULE_ATTEMPT_OVER, 0);
        } else if (g_GameFlow.frames >= m_world.missticks) {
            RULES_SignalInfraction(shooter, RULE_ATTEMPT_OVER, 0);
        }
        return;
    }
    if (!due)
        return;
    const ScriptedPlay play = plays.front();
    plays.pop_front();
    if (play.reason == 9 && (play.side == 0 || play.side == 1))
        ++COACH_Get(play.side)->score;
    GAMEFLOW_OnStoppage(play.reason);
}
