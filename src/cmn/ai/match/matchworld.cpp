#include "cmn/ai/match/matchworld.h"

#include "cmn/ai/airecords.h"
#include "cmn/ai/core/aiactor.h"
#include "cmn/ai/core/aicontrol.h"
#include "cmn/ai/core/aiobject.h"
#include "cmn/ai/events/broadcaster.h"
#include "cmn/ai/gameopt.h"
#include "cmn/ai/match/penalty.h"
#include "cmn/ai/match/restart.h"
#include "cmn/ai/matchstate.h"
#include "cmn/ai/team/defence/nd_defense.h"
#include "cmn/ai/team/offence/cshoot.h"
#include "cmn/ai/team/strat_faceoff.h"
#include "cmn/ai/team/teamcalls.h"
#include "cmn/ai/tutorial/streamhold.h"
#include "cmn/gameinterface/gamedata.h"

void AI_ResetWorld() {
    // The actors made again below ask the team AI (their defence object).
    AI_ConnectTeamAI();
    AI_ResetRecords();
    // The program clears them as a match ends; a world started afresh after
    // another match in the same process would inherit its last actions.
    AI_ResetControlRecords();
    for (int h = 0; h < AI_SKATER_HANDLES; ++h)
        AI_BindSkaterLinks(h);
    SHOT_ResetRecords();
    PENALTY_GetList() = PenaltyList();
    STREAMHOLD_Destroy();
    DEFENCE_Reset();
    FACEOFFSTRAT_Reset();
    AIOBJ_ResetAll();
    g_TeamAIStrategyCode = 0;
    for (int h = 0; h < AI_SKATER_HANDLES; ++h) {
        *ROLE_Get(h) = CPlayerRole();
        AI_BindSkaterLinks(h);
    }
    // On their goal lines, trajectories and records alike, as a match's
    // line-up places them.
    ENGINE_ResetNets();
}

void AI_StartPeriod() {
    MatchState& m = MATCH();
    if (m.period < 3)
        ++m.period;
    ++m.periodsplayed;
    const int mode = GAMEOPT_GetOvertimeMode();
    const bool short_ot = m.period == 3 && mode >= 2 && mode <= 4;
    m.secondsleft =
        std::int16_t(short_ot ? GAMEOPT_GetShortOvertimeSeconds() : GAMEOPT_GetPeriodSeconds());
    m.ticksleft = 0;
    m.clockstopped = 0;
    // Regulation periods and a full-length overtime switch ends.
    if (m.period == 1 || m.period == 2 || (m.period == 3 && !short_ot))
        m.endsflag ^= 1;
    if (m.period == 3)
        g_GameData.overtimePlayed = 1;
    AI_RefreshAttackDirections();
    AI_AssignSides();
    for (int h = 0; h < AI_SKATER_HANDLES; ++h)
        if (CPlayerRole* r = ROLE_Get(h)) {
            r->assignment = 0;
            r->assignmentFresh = 1;
        }
    ZRVBC_BroadcastEvent(EV_PERIOD_START, m.period, m.periodsplayed);
}
