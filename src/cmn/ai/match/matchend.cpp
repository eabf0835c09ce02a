/*
 * Decides from the period, clock, score and overtime mode whether the match goes on, and settles
 * the shoot-out, the extra attacker and the three stars. GAMEFLOW_CheckPeriodEnd is the centre; it
 * can change the score, because a decided shoot-out passes through GAMEFLOW_DecideShootout before
 * it returns 0. The scores live in the Coach records, while team counters, player statistics and
 * stars live in g_GameData.
 */
#include "cmn/ai/match/matchend.h"

#include "cmn/ai/airecords.h"
#include "cmn/ai/gameopt.h"
#include "cmn/ai/match/gamestate.h"
#include "cmn/ai/match/matchsw.h"
#include "cmn/ai/matchstate.h"
#include "cmn/gameinterface/gamedata.h"
#include "cmn/gameinterface/gameexecutor.h"
#include "lib/platform/core/lebytes.h"

#include <algorithm>

namespace {
std::int32_t Score(int side) {
    return COACH_Get(side)->score;
}
// A goal while the switches armed the sudden end ends the period as if the
// clock had run out.
bool ClockAtZero() {
    if (MATCHSW_SuddenEndDue())
        return true;
    return MATCH().secondsleft == 0 && MATCH().ticksleft == 0;
}

bool ContextSideLeads(std::uint8_t value) {
    for (int side = 0; side < 2; ++side)
        if (GAMEFLOW_LeagueContext(side) == value && GAMEFLOW_Lead(side) > 0)
            return true;
    return false;
}
// Byte offsets into a side's record, not counter indexes: 2 and 4 are neighbouring 16-bit words.
enum TeamStat { kGoalsFor = 2, kGoalsAgainst = 4 };

// The team statistics records keep their 16-bit counters at byte offsets.
void AddTeamStat(int side, TeamStat at) {
    std::uint8_t* p = g_GameData.teamStats[side] + at;
    LE_store16(p, LE_load16(p) + 1u);
}
} // namespace

std::int32_t GAMEFLOW_LeagueContext(int side) {
    const CGameExecutor* e = GAMEEXEC_GetManager()->GetActiveExecutor();
    return e ? e->GetContext().GetTeamContext(side, 11) : 0;
}

int GAMEFLOW_CheckPeriodEnd(int extra) {
    const CPracticeState& practice = PRACTICE_Get();
    // With both practice holds set the answer is 0 before the score or clock is looked at.
    if (practice.hold[0] && practice.hold[1])
        return 0;
    const MatchState& m = MATCH();
    const int mode = GAMEOPT_GetOvertimeMode();
    const bool tied = Score(0) == Score(1);
    if (m.period < 2)
        return 1;
    if (m.period == 2) {
        if (!ClockAtZero())
            return 1;
        // The clock has run out here: a lead decides the match, and mode 5 lets a tie stand.
        // Otherwise mode 1 goes straight to the shoot-out and the other modes play on.
        if (!tied || mode == 5)
            return 0;
        return mode == 1 ? 2 : 1;
    }
    if (m.period == 3) {
        // The score is tested before the clock, so in overtime a lead ends the match with time
        // still left.
        if (!tied)
            return 0;
        if (!ClockAtZero())
            return 1;
        if (mode == 3 || mode == 4)
            return 0;
        return mode == 2 ? 2 : 1;
    }
    if (m.period != 255)
        return 1;
    if (GAME_IsPlayLive())
        return 1;
    // Counts the attempts of both sides together; extra adds the one that has just ended but is
    // not yet in attempts.
    const std::int32_t n = m.attempts + extra;
    const std::int32_t g0 = COACH_Get(0)->shootoutGoals;
    const std::int32_t g1 = COACH_Get(1)->shootoutGoals;
    // Past ten attempts an even count means both sides have shot equally often, so any difference
    // in goals decides.
    if (n > 10 && n % 2 == 0 && g0 != g1) {
        GAMEFLOW_DecideShootout(g1 > g0 ? 1 : 0);
        return 0;
    }
    // Attempts left out of five each, with side 0 shooting first. After n = 7 side 0 has taken
    // four and side 1 three, so r0 = 3 / 2 = 1 and r1 = 4 / 2 = 2.
    std::int32_t r0 = (10 - n) / 2;
    std::int32_t r1 = (11 - n) / 2;
    if (n > 10) {
        if (n % 2) {
            r0 = 0;
            r1 = 1;
        } else {
            r0 = r1 = 1;
            AI_ResetShootoutLineups();
        }
    }
    // Side 0 has lost when even scoring on all its remaining attempts leaves it behind: with n =
    // 7, g0 = 1 and g1 = 3, 1 + 1 < 3 decides for side 1.
    if (g0 + r0 < g1) {
        GAMEFLOW_DecideShootout(1);
        return 0;
    }
    if (g1 + r1 >= g0)
        return 2;
    GAMEFLOW_DecideShootout(0);
    return 0;
}

void GAMEFLOW_DecideShootout(int side) {
    // The tie test makes repeated calls harmless: the first adds the winning goal, and after that
    // the scores differ. GAMEFLOW_CheckPeriodEnd relies on this, as it may reach the same decision
    // many times.
    if ((side != 0 && side != 1) || Score(0) != Score(1))
        return;
    ++COACH_Get(side)->score;
    AddTeamStat(side, kGoalsFor);
    AddTeamStat(1 - side, kGoalsAgainst);
}

void GAMEFLOW_ComputeStars(std::int32_t* first, std::int32_t* second, std::int32_t* third) {
    struct Entry {
        std::int32_t score;
        std::int32_t index;
    };
    Entry entries[40];
    for (int team = 0; team < 2; ++team) {
        for (int rec = 0; rec < 20; ++rec) {
            const GamePlayerStats& p = g_GameData.playerStats[team][rec];
            std::int32_t score;
            if (rec < 18) {
                const std::int32_t count13 = static_cast<std::int32_t>((p.flags >> 8) & 0xFF);
                // Two goals and one assist with the other terms at zero give 10 * 2 + 4 = 24.
                score = 10 * p.goals + 4 * p.assists + 2 * count13 +
                        3 * static_cast<std::int32_t>((p.flags >> 18) & 1) +
                        static_cast<std::int32_t>((p.flags >> 19) & 1) + p.starCount7;
            } else if (p.timePlayed == 0) {
                // Keeps a goalie who never played below a skater with no points.
                score = -1000;
            } else {
                // A goalie's saves: his shots against (the 16-bit word over the
                // goals and assists bytes) less the goals he let in.
                const std::int32_t against = p.goals | (p.assists << 8);
                // 30 shots and 2 goals against give 28 - 12 = 16; with 4 goals it is 26 - 40 =
                // -14.
                score = against > p.goalsAgainst ? against - p.goalsAgainst : 0;
                if (p.goalsAgainst == 1)
                    score -= 4;
                else if (p.goalsAgainst == 2)
                    score -= 12;
                else if (p.goalsAgainst >= 3)
                    score -= 10 * p.goalsAgainst;
            }
            entries[team * 20 + rec] = {score, team * 20 + rec};
        }
    }
    // The stable sort settles equal scores by entry order: team 0 before team 1, then the lower
    // record.
    std::stable_sort(entries, entries + 40,
                     [](const Entry& a, const Entry& b) { return a.score > b.score; });
    for (int i = 0; i < 3; ++i)
        g_GameData.stars[i] = static_cast<std::uint8_t>(entries[i].index);
    if (first)
        *first = entries[0].index;
    if (second)
        *second = entries[1].index;
    if (third)
        *third = entries[2].index;
}

void GAMEFLOW_UpdateExtraAttacker() {
    const std::uint8_t gamemode = g_GameData.gameMode;
    for (int side = 0; side < 2; ++side) {
        Coach* c = COACH_Get(side);
        const bool before = c->extraattacker != 0;
        const bool after =
            GAMEOPT_ExtraAttackerRule() && ((gamemode >= 5 && gamemode <= 8) ||
                                            (GAMEFLOW_Lead(side) <= 0 && GAMEFLOW_IsLateInGame()));
        c->extraattacker = after ? 1 : 0;
        // Modifiers are touched only when the state flips, so a call without a change leaves the
        // skaters alone.
        if (before == after)
            continue;
        for (int i = 0; i < AI_SKATERS_PER_TEAM; ++i) {
            Skater* s = SKATER_Get(side * AI_SKATERS_PER_TEAM + i);
            if (s->setupflags)
                Skater::SetModifier(s, 2, after ? 1 : 0, 1);
        }
    }
}

bool GAMEFLOW_IsMarkedAttacker(const Skater* actor) {
    if (!actor)
        return false;
    const Coach* c = COACH_Get(actor->team);
    if (actor->setupflags && c && c->extraattacker)
        return true;
    return Skater::HasModifier(actor, 3);
}

bool GAMEFLOW_LeagueEndTestA() {
    // Unlike tests B and C this one has a side effect, so calling it just to ask also sets
    // afterwhistle.
    if (g_GameData.gameType != 1 || !ContextSideLeads(6))
        return false;
    MATCH().afterwhistle = 1;
    return true;
}

bool GAMEFLOW_LeagueEndTestB() {
    const std::int32_t context = GAMEFLOW_LeagueContext(0);
    return g_GameData.gameType == 2 && (context == 5 || context == 6);
}

bool GAMEFLOW_LeagueEndTestC() {
    const std::uint8_t t = g_GameData.gameType;
    return t >= 3 && t <= 5 && ContextSideLeads(6);
}
