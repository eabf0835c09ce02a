/*
 * Turns a puck in a net into a credited goal. GOAL_OnPuckInNet works out the scoring team from the
 * end of the rink, then the scorer, the goalie beaten and the kind of goal. GOAL_Broadcast has
 * GOAL_FillRecord take a snapshot of the match, puck and shot, and sends it out as EV_GOAL. Only
 * after that are the power play and the rules told, so the record shows the state the goal was
 * scored in.
 */
#include "cmn/ai/match/goal.h"

#include "cmn/ai/airecords.h"
#include "cmn/ai/core/aicore.h"
#include "cmn/ai/events/broadcaster.h"
#include "cmn/ai/gameopt.h"
#include "cmn/ai/match/matchsw.h"
#include "cmn/ai/match/penalty.h"
#include "cmn/ai/match/rules.h"
#include "cmn/ai/matchstate.h"
#include "cmn/ai/stats.h"
#include "cmn/ai/team/offence/cshoot.h"
#include "cmn/shell/gametimer.h"

#include <cstring>

namespace {
constexpr std::int32_t kSimTicksPerSecond = 30;

// Falls back to one shared default puck, so callers can read fields without a null check.
const tPuck& Puck() {
    static const tPuck none;
    const tPuck* p = PUCK_Get();
    return p ? *p : none;
}

// The net a team defends lies at the end opposite the one it attacks.
const tNet* DefendedNet(int team) {
    // Direction 0 means the team defends the net at positive z; GOAL_OnPuckInNet relies on the
    // same convention.
    const bool positive = Coach::AttackDirection(COACH_Get(team)) == 0;
    for (int h = 44; h <= 45; ++h)
        if ((NET_Get(h)->position[2] > 0) == positive)
            return NET_Get(h);
    return nullptr;
}

std::int32_t HandleOf(const Skater* s) {
    return s ? s->handle : -1;
}
} // namespace

void GOAL_FillRecord(GoalRecord* g, Skater* scorer, Skater* goalie, int announce,
                     std::int32_t kind) {
    // Cleared first because both early returns leave the record as it is: its handles then read 0,
    // not the -1 that means nobody.
    std::memset(g, 0, sizeof *g);
    if (!scorer)
        return;
    const MatchState& m = MATCH();
    const tPuck& puck = Puck();
    const ShotRecord& shot = SHOT_GetCurrent();
    const int team = scorer->team;
    const Coach* own = COACH_Get(team);
    const Coach* other = COACH_Get(1 - team);
    if (!own || !other) // only a player of a team scores
        return;
    const bool shootout = GAME_IsShootout();
    const bool attempt = shootout || m.clockstopped;
    // The speed loses its fraction before scaling, and the division truncates too: 100.9 becomes
    // 100, then 42. For the trickler test below, 18 gives 7 and passes, while 19 gives 8 and
    // fails.
    const std::int32_t mph = static_cast<std::int32_t>(puck.speed) * 108000 / 253440;

    g->shootout = shootout ? 1 : 0;
    g->owngoal = kind == GOAL_KIND_OWN || kind == GOAL_KIND_OWN_EMPTY_NET ? 1 : 0;
    const int ps = puck.state;
    g->goalietouch =
        AI_IsGoalie(SKATER_Get(GAME_GetLastTouchHandle())) && (ps == 0 || ps == 1 || ps == 5);
    g->powerplay = own->skatersAllowed > other->skatersAllowed ? 1 : 0;
    g->shorthanded = own->skatersAllowed < other->skatersAllowed ? 1 : 0;
    g->goaliescorer = AI_IsGoalie(scorer) ? 1 : 0;
    g->shotbit = (shot.flags & SHOT_FLAG_QUICK) ? 1 : 0;
    g->breakaway = puck.breakaway && RULES_CountDefendersAhead(scorer, team) == 0 ? 1 : 0;
    g->shotflag = SHOT_IsActive() ? shot.mark : 0;
    g->attempt = m.clockstopped;
    g->onetimer = ps == 6 || (puck.previousstate == 6 && ps == 3) ? 1 : 0;
    // The limit is 45 ticks: a count of 45 keeps the one-timer, 46 drops it.
    if (puck.tickcounter > kSimTicksPerSecond * 3 / 2)
        g->onetimer = 0;
    g->trickler = puck.position[1] < 40 && mph < 8 ? 1 : 0;
    g->clockstopped = m.clockstopped;
    g->highgoal = puck.position[1] > 144 ? 1 : 0;
    if (goalie) {
        g->goalieout = AI_IsGoalieOutOfPosition(goalie) ? 1 : 0;
        const tNet* net = DefendedNet(goalie->team);
        // Compares squared distances, so 82944 means more than 288 units from his own net.
        g->goaliefar = net && AIUTIL_DistSq(goalie->position, net->position) > 82944.0f ? 1 : 0;
    }
    g->emptynet = goalie ? 0 : 1;
    g->team = static_cast<std::uint8_t>(team);
    // Stays 0 while the scoring team has someone in line slot 2, the slot GOAL_OnPuckInNet reads
    // for the goalie.
    if (own->line[2] < 0)
        g->extraattacker = other->goaliepulled == 0 ? 2 : 1;
    g->scorernumber = static_cast<std::uint8_t>(scorer->rosterbyte2 + 1);
    g->period = static_cast<std::uint8_t>(m.period);
    g->announce = static_cast<std::uint8_t>(announce);
    g->scorerzone = static_cast<std::uint8_t>(RULES_GetPlayerZone(scorer, 1 - team));
    if (goalie)
        g->goaliezone = static_cast<std::uint8_t>(RULES_GetPlayerZone(goalie, 1 - team));
    g->teamindex = static_cast<std::uint8_t>(own->team);
    g->shotbyte16 = static_cast<std::uint8_t>(shot.actionClass);
    g->scorerhandle8 = static_cast<std::uint8_t>(scorer->handle);
    g->goaliehandle8 = goalie ? static_cast<std::uint8_t>(goalie->handle) : 0xFF;
    g->skaterdiff =
        shootout ? 0 : static_cast<std::int8_t>(own->skatersAllowed - other->skatersAllowed);
    g->secondsleft = m.secondsleft;
    g->attempts = m.attempts;
    STATS_GetTeamWords(team, &g->statword1, &g->statword2);
    g->scorernumber16 = static_cast<std::int16_t>(scorer->rosterbyte2 + 1);
    g->mph = mph;
    g->time = g_ZRVTimer.m_sim.GetRaw();
    g->statsum = g->statword1 + g->statword2;
    if (SHOT_IsActive())
        g->animrequest = scorer->animrequest;
    std::memcpy(g->puck, puck.position, sizeof g->puck);
    g->scorer = scorer->handle;
    g->assist1 = g->assist2 = -1;
    if (!attempt) {
        // The team's touchers before the scorer.
        const std::int32_t* t = own->touchers;
        // The scorer is skipped if he heads the list: touchers 9, 4, 7 with scorer 9 give assists
        // 4 and 7, with another scorer 9 and 4.
        const int first = t[0] == scorer->handle ? 1 : 0;
        g->assist1 = t[first];
        g->assist2 = t[first + 1];
    }
    g->goalie = HandleOf(goalie);
    // The goal banner and its overlay event are the overlays' reaction to
    // the record of event 22 (announce set, no shoot-out).
}

void GOAL_Broadcast(Skater* scorer, Skater* goalie, std::int32_t kind) {
    // The record is a local, so its address is good only until this call returns.
    GoalRecord record;
    GOAL_FillRecord(&record, scorer, goalie, 1, kind);
    ZRVBC_DispatchPayload(EV_GOAL, &record);
}

void GOAL_OnPuckInNet(std::int32_t net) {
    const tNet* n = NET_Get(net);
    if (!n || GAME_IsPlayStopped())
        return;
    CPracticeState& practice = PRACTICE_Get();
    if (practice.hold[0]) // a lesson watching for goals
        practice.hold[1] = 1;

    const bool positiveend = n->position[2] > 0;
    // If team 0 attacks in direction 1, a puck in the net at positive z is its goal; in the other
    // net it is team 1's.
    const int team = (Coach::AttackDirection(COACH_Get(0)) == 1) == positiveend ? 0 : 1;
    Coach* own = COACH_Get(team);
    Coach* other = COACH_Get(1 - team);
    const tPuck& puck = Puck();

    // A carrier from the other team can't be credited, so the choice falls to the scoring team's
    // latest toucher, then to its line slot 6.
    Skater* scorer = SKATER_Get(puck.owner >= 0 ? puck.owner : own->touchers[0]);
    if (!scorer || scorer->team != team)
        scorer = SKATER_Get(own->touchers[0]);
    if (!scorer)
        scorer = SKATER_Get(own->line[6]);
    if ((GAME_IsShootout() || MATCH().clockstopped) && !scorer) {
        RULES_SignalInfraction(SKATER_Get(own->line[2]), RULE_ATTEMPT_OVER, 1);
        return;
    }
    if (!scorer)
        return;
    // The scorer's big head of debug flag 6 is the scene's reaction to event 22.
    GAME_SetRulePlayer(scorer->handle);

    Skater* goalie = SKATER_Get(other->line[2]);
    // With the goalie pulled, the slot may be empty or hold a skater; both count as an empty net.
    if (!AI_IsGoalie(goalie))
        goalie = nullptr;
    std::int32_t kind = goalie ? GOAL_KIND_NORMAL : GOAL_KIND_EMPTY_NET;
    PUCK_CreditShotAtNet(true, PUCK_Get(), 0);

    // The last touch decides an own goal, though the scorer credited is still from the team
    // awarded it.
    const Skater* last = SKATER_Get(puck.owner >= 0 ? puck.owner : GAME_GetLastTouchHandle());
    if (last && last->team != team)
        kind = goalie ? GOAL_KIND_OWN : GOAL_KIND_OWN_EMPTY_NET;
    GOAL_Broadcast(scorer, goalie, kind);
    MATCHSW_NoteGoal();

    // Must follow the broadcast: the record's powerplay, shorthanded and skaterdiff are read from
    // skatersAllowed as it stood at the goal.
    PENALTY_PowerPlayGoal(team);
    RULES_SignalInfraction(scorer, RULE_GOAL, 0);
}
