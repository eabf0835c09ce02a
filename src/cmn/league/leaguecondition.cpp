/*
 * Decides what condition a player carries out of a game and, in a daily pass, ends the conditions
 * that are due. The game half reads the executor and hands a new kind and end day back to its
 * caller without storing them; the daily half reads and writes the stored conditions itself. A
 * skater's rules run in sequence on one working copy, so each sees what the one before left there.
 * They share one random stream and several draw only under a condition, so their order also fixes
 * the later draws.
 */
#include "cmn/league/leaguecondition.h"

#include "cmn/gameinterface/gameexecutor.h"
#include "cmn/league/leaguegameresult.h"
#include "cmn/league/leagueplayerinforeader.h"
#include "cmn/league/leaguerecords.h"
#include "cmn/league/leaguerosterwriter.h"
#include "lib/platform/math/random.h"

#include <algorithm>
#include <vector>

namespace {

// Percent of the days kept at each level: 10 days at level 3 become 10 * 85 / 100 = 8, because the
// division truncates.
constexpr std::int32_t kLengthFactor[10] = {100, 95, 90, 85, 80, 75, 70, 65, 60, 50};

// Set-up player value 12 (the condition carried in), player value 1 (the
// position code) and the skater rating code 2 (his overall rating).
constexpr int kConditionCode = 12, kPositionCode = 1, kOverallCode = 2;
constexpr int kGoalieEndurance = 18;

bool PlayoffGame(std::int32_t gameValue3) {
    return gameValue3 >= 6 && gameValue3 <= 9;
}

} // namespace

std::int32_t LEAGUE_ConditionDays(std::int32_t days, std::int32_t level) {
    return days * kLengthFactor[std::clamp(level, 0, 9)] / 100;
}

bool LEAGUE_ApplyGoalieRest(const CGameExecutor& e, int side, int slot,
                            const CLeaguePlayerStats& season, std::uint16_t day,
                            LeaguePlayerCondition* out) {
    if (!out || LEAGUE_GetGoalieStat(e, side, slot, 0) < 1)
        return false;
    if (e.GetPlayerValue(side, kConditionCode, slot) == LCOND_REST)
        return false;
    const std::int32_t hours = season.goalieTime / 3600;
    // Without this test 0 % f would be 0 and a goalie in his first hour would be sent to rest.
    if (hours < 1)
        return false;
    const std::int32_t game3 = e.GetMatchValue(3);
    // A rating of 20 gives 20 / 5 + 2 = 6, so rest falls due at 6, 12 and 18 whole hours; a
    // playoff game stretches that interval to 18.
    std::int32_t f = e.GetPlayerRating(0, side, kGoalieEndurance, slot) / 5 + 2;
    if (PlayoffGame(game3))
        f *= 3;
    if (hours % f != 0)
        return false;
    std::int32_t end = day + 2;
    if (!PlayoffGame(game3))
        end += RAND_Next() % 3;
    out->kind = LCOND_REST;
    out->endDay = end;
    return true;
}

namespace {

// One skater's game as the rules read it.
struct SkaterGame {
    const CGameExecutor& e;
    int side, slot;
    std::uint16_t day;
    bool moreThan20;
    std::int32_t level;
    std::int32_t Stat(int code) const { return LEAGUE_GetSkaterStat(e, side, slot, code); }
};

// Severity 1 or less ignores the injury kind and gives day-to-day status; from 2 on, kind 1 is
// stored as 7, the first injury value. Severity 3 at level 9 turns 14 to 53 days into 7 to 26.
void LEAGUE_RollGameInjury(const SkaterGame& g, LeaguePlayerCondition* c) {
    const std::int32_t kind = g.Stat(15);
    if (kind == 0)
        return;
    // A team that dresses 20 skaters or fewer cannot spare a man for long.
    const std::int32_t severity = g.moreThan20 ? g.Stat(16) : 1;
    std::int32_t n = 0;
    if (severity <= 1) {
        c->kind = LCOND_DAYTODAY;
        n = 1 + RAND_Next() % 4;
    } else if (severity == 2) {
        c->kind = kind + 6;
        n = 7 + RAND_Next() % 7;
    } else if (severity == 3) {
        c->kind = kind + 6;
        n = 14 + RAND_Next() % 40;
    } else if (severity == 4) {
        c->kind = kind + 6;
        n = 28 + RAND_Next() % 70;
    }
    c->endDay = g.day + LEAGUE_ConditionDays(n, g.level);
}

// A draw that is discarded: it keeps the later draws where they fall.
void LEAGUE_RollSpareDraw(const SkaterGame& g, const LeaguePlayerCondition& c) {
    if (g.moreThan20 && c.kind >= 0 && c.kind <= LCOND_COLD && (g.Stat(17) != 0 || g.Stat(18) != 0))
        RAND_Next();
}

void LEAGUE_RollStreak(const SkaterGame& g, LeaguePlayerCondition* c) {
    if (c->kind != LCOND_NONE && c->kind != LCOND_HOT && c->kind != LCOND_COLD)
        return;
    static constexpr int G[4] = {10, 7, 5, 3}, A[4] = {8, 6, 4, 2}, P[4] = {7, 5, 3, 2},
                         D[4] = {4, 3, 2, 1};
    static constexpr int A2[4] = {5, 6, 8, 10}, P2[4] = {2, 4, 7, 8}, D2[4] = {1, 2, 3, 4};
    const int s = std::clamp(g.e.GetOption(0), 0, 3);
    const int p = g.e.GetPlayerValue(g.side, kPositionCode, g.slot);
    const int goals = g.Stat(1), assists = g.Stat(2), plusMinus = g.Stat(5);
    // With option 0 at 0, a position code other than 4 and stat 9 at 0, a goal, an assist and +2
    // score 10 + 8 + 14 = 32, a chance of 32 in 250. The cap of 80 holds it below one in three.
    const int h = p == 4 ? assists * A[s] + D[s] * (g.Stat(4) - 2) + G[s] * goals + plusMinus * P[s]
                         : assists * A[s] + G[s] * (g.Stat(9) + goals) + plusMinus * P[s];
    bool hot = false;
    if (h >= 1)
        hot = RAND_Next() % 250 < std::min(h, 80);
    bool cold = false;
    if (g.e.GetPlayerRating(1, g.side, kOverallCode, g.slot) > 24) {
        int cs = p == 4 ? D2[s] * g.Stat(3) - plusMinus * P2[s] : -(plusMinus * P2[s]);
        if (p != 4 && goals + assists == 0)
            cs += A2[s];
        cs = std::min(cs, 80);
        cold = cs >= 1 && RAND_Next() % 250 < cs;
    }
    // Cold is tested first and wins when both came up. An opposite streak is cancelled to none
    // instead of reversed, and a streak of the same sort is left as it is.
    if (cold) {
        if (c->kind == LCOND_HOT) {
            *c = {LCOND_NONE, 0};
        } else if (c->kind != LCOND_COLD) {
            c->kind = LCOND_COLD;
            c->endDay = g.day + 2 + RAND_Next() % 4;
        }
    } else if (hot) {
        if (c->kind == LCOND_COLD) {
            *c = {LCOND_NONE, 0};
        } else if (c->kind != LCOND_HOT) {
            c->kind = LCOND_HOT;
            c->endDay = g.day + 2 + RAND_Next() % 4;
        }
    }
}

void LEAGUE_RollShortAbsence(const SkaterGame& g, LeaguePlayerCondition* c) {
    if (c->kind == LCOND_NONE && RAND_Next() % 100 == 0) {
        c->kind = LCOND_ABSENCE;
        c->endDay = g.day + LEAGUE_ConditionDays(2 + RAND_Next() % 4, g.level);
    }
}

} // namespace

bool LEAGUE_ApplySkaterConditions(const CGameExecutor& e, int side, int slot, std::uint16_t day,
                                  LeaguePlayerCondition* out, bool moreThan20, std::int32_t level) {
    if (!out)
        return false;
    const std::int32_t k0 = e.GetPlayerValue(side, kConditionCode, slot);
    if (k0 < 0 || k0 > LCOND_DAYTODAY || k0 == LCOND_REST)
        return false;
    const SkaterGame g{e, side, slot, day, moreThan20, level};
    // The copy starts with end day 0, so it is handed out only when the kind differs: a day-to-day
    // player hurt again with severity 1 yields false and out stays untouched.
    LeaguePlayerCondition c{k0, 0};
    LEAGUE_RollGameInjury(g, &c);
    LEAGUE_RollSpareDraw(g, c);
    LEAGUE_RollStreak(g, &c);
    LEAGUE_RollShortAbsence(g, &c);
    if (c.kind == k0)
        return false;
    *out = c;
    return true;
}

void LEAGUE_UpdateInjuries(std::uint16_t day) {
    struct Entry {
        std::int32_t player, kind, end;
    };
    // Due entries are collected first and the reader is gone before the writer starts, so no row
    // changes under the list being read.
    std::vector<Entry> due;
    {
        CLeaguePlayerInfoReader reader;
        reader.ReadInjuredPlayers(false);
        for (std::int32_t i = 0; i < reader.InjuredCount(); ++i) {
            Entry e{};
            if (reader.GetInjury(i, &e.player, &e.kind, &e.end) && e.kind > 0 &&
                std::uint16_t(e.end) <= day)
                due.push_back(e);
        }
    }
    CLeaguePlayerWriter writer;
    for (const Entry& e : due) {
        if (e.kind >= LCOND_INJURY)
            writer.SetInjury(e.player, LCOND_DAYTODAY, day + 1 + RAND_Next() % 4);
        else
            writer.SetInjury(e.player, LCOND_NONE, 0);
    }
}
