// The game's summary at its end (line 200) and the once-a-game lines: the
// score or the clock in general, or one player's traits at most once.
#include "cmn/audio/pbphandlers.h"

#include "cmn/ai/airecords.h"
#include "cmn/ai/core/aiactor.h"
#include "cmn/ai/flowstate.h"
#include "cmn/ai/gameopt.h"
#include "cmn/ai/matchstate.h"
#include "cmn/ai/stats.h"
#include "cmn/ai/tutorial/streamhold.h"
#include "cmn/audio/commentary.h"
#include "cmn/audio/commentzone.h"
#include "cmn/audio/pbpmemory.h"
#include "cmn/audio/pbpspeech.h"
#include "cmn/gameinterface/gamedata.h"
#include "cmn/gameinterface/gameexecutor.h"
#include "lib/platform/math/random.h"

using namespace pbp;

namespace {

// A zero divisor yields 0 instead of dividing, so a "greater than" test fails on empty counts
// while a "less than" test would pass. That is why several "less than" tests below carry a minimum
// count of their own.
float ratio(std::int32_t a, std::int32_t b) {
    return b ? float(a) / float(b) : 0.0f;
}

const GamePlayerStats& stats(int team, int slot) {
    return g_GameData.playerStats[team][slot];
}

// The team's series wins before this game (team value 11).
std::int32_t seriesWins(int team) {
    // With no manager or no active executor the count is 0, which seriesCode reads as a series not
    // yet begun.
    const CGameExecutorManager* m = GAMEEXEC_GetManager();
    const CGameExecutor* e = m ? m->GetActiveExecutor() : nullptr;
    return e ? e->GetContext().GetTeamContext(team, 11) : 0;
}

// The series code of a play-off game for the winner: 1 for a series' first
// game, 2/4/8 for a lead of one to three games after it, 0x80/0x100 when the
// winner still trails by one or two, 0x200 when the win levels it.
std::int32_t seriesCode(int winner) {
    const std::int32_t w = seriesWins(winner), l = seriesWins(1 - winner);
    if (w == 0 && l == 0)
        return 1;
    // The stored wins exclude tonight's game, so the winner's new win is added here. Wins of 2
    // against 1 give a lead of 2 and code 4; 1 against 2 gives 0 and code 0x200; 0 against 2 gives
    // -1 and code 0x80.
    const std::int32_t lead = w + 1 - l;
    return lead == 1    ? 2
           : lead == 2  ? 4
           : lead >= 3  ? 8
           : lead == -1 ? 0x80
           : lead == 0  ? 0x200
                        : 0x100;
}

// The skater slot of a team with the most points, -1 with none scored.
std::int32_t topPlayer(int team) {
    std::int32_t best = -1, most = 0;
    for (int slot = 0; slot < 18; ++slot) {
        const std::int32_t points = stats(team, slot).goals + stats(team, slot).assists;
        // The strict comparison keeps the lower slot on equal points, and starting from 0 leaves
        // best at -1 when nobody has a point.
        if (points > most) {
            most = points;
            best = slot;
        }
    }
    return best;
}

// The goalie of record: the second when the first is not the decision and
// the second is, or played no longer.
int goalieSlot(int team) {
    const GamePlayerStats& a = stats(team, 18);
    const GamePlayerStats& b = stats(team, 19);
    // Equal times pick slot 19 when neither goalie carries the mark; a marked first goalie wins
    // whatever the times.
    return !a.bytes8[0] && (b.bytes8[0] || a.timePlayed <= b.timePlayed) ? 19 : 18;
}

std::int32_t goalieCode(int F, int O, int slot, int top) {
    const GamePlayerStats& g = stats(F, slot);
    // The word over goals and assists counts his shots against.
    const std::int32_t shots = g.goals | (g.assists << 8);
    const std::int32_t against = g.goalsAgainst;
    // With no shots this is 0, and the separate test for more than 4 goals against keeps such a
    // goalie out of the low band. 2 against on 30 shots gives 0.93 and adds 1.
    const float saved = ratio(shots - against, shots);
    // The code is a sum of distinct bits, so each addition acts as a flag: a shutout with a save
    // share above 0.89 gives 2 + 1 = 3.
    std::int32_t code = Goals(O) == 0 ? 2 : 0;
    if (saved > 0.89f)
        code += 1;
    else if (saved < 0.26f && against > 4)
        code += 8;
    // A top of -1 means no skater scored, so it must be tested before it is used as a slot.
    if (top >= 0 && stats(F, top).goals + stats(F, top).assists >= 4)
        code += 4;
    return code;
}

// Collects independent flags for the focus team F against O; several can be set at once. Some pair
// with an opposite flag in bitsB, with a middle range that sets neither.
std::int32_t bitsA(int F, int O) {
    const auto f = [F](int n) { return STATS_GetTeamWord(F, n); };
    const auto o = [O](int n) { return STATS_GetTeamWord(O, n); };
    std::int32_t bits = 0;
    // The opposite test in bitsB is below 0.1, so shares from 0.1 to 0.5 set neither flag.
    if (f(30) > 10 && ratio(f(10), f(6)) > 0.5f)
        bits |= 1;
    // At least 3 in word 20 are needed, so one or two cannot set the flag. 1 of 3 sets it; exactly
    // half sets neither this nor its bitsB opposite.
    if (f(20) > 2 && ratio(f(22), f(20)) < 0.5f)
        bits |= 2;
    if (o(42) > 3)
        bits |= 8;
    if (f(32) < o(32))
        bits |= 0x800;
    if (f(48) < 15)
        bits |= 0x2000;
    // Two zero counts set this flag. Its bitsB opposite starts above 0.6, so an even share sets
    // neither.
    if (f(16) + o(16) == 0 || ratio(f(16), f(16) + o(16)) < 0.4f)
        bits |= 0x20;
    if (f(44) > 0 && f(46) == 0)
        bits |= 0x40;
    if (f(0) < o(0))
        bits |= 0x80;
    if (f(40) > 10 && ratio(f(42), f(40)) < 0.6f)
        bits |= 0x100;
    if (f(28) > 9)
        bits |= 0x200;
    // Also true whenever F is behind in word 0, so this flag accompanies 0x80.
    if (f(0) <= o(0) + 15)
        bits |= 0x400;
    if (f(0) > 24 && Goals(F) < 2)
        bits |= 0x4000;
    // One passing test is enough, so the flag stays clear only when word 50 is at least 50 and
    // word 52 is at least 60 percent of it.
    if (f(50) == 0 || ratio(f(52), f(50)) < 0.6f || f(50) < 50)
        bits |= 0x8000;
    if (f(50) < o(50) && f(50) < 10)
        bits |= 0x10000;
    return bits;
}

// The companion set of flags to bitsA, with its own bit meanings: the same value in the two
// results stands for different conditions, so they travel as separate arguments.
std::int32_t bitsB(int F, int O, bool overtime) {
    const auto f = [F](int n) { return STATS_GetTeamWord(F, n); };
    const auto o = [O](int n) { return STATS_GetTeamWord(O, n); };
    std::int32_t bits = 0;
    if (overtime && SkatersOnIce(O) < SkatersOnIce(F))
        bits |= 4;
    if (f(30) > 10 && (f(6) == 0 || ratio(f(10), f(6)) < 0.1f))
        bits |= 1;
    if (f(20) > 2 && ratio(f(22), f(20)) > 0.5f)
        bits |= 2;
    if (o(40) < 15 && o(0) < 30)
        bits |= 8;
    if (o(32) < f(32))
        bits |= 0x200;
    if (f(48) > 30)
        bits |= 0x400;
    if (ratio(f(16), f(16) + o(16)) > 0.6f)
        bits |= 0x10;
    if (f(46) > 0)
        bits |= 0x20;
    // A ratio alone would fire on tiny counts, so F also needs at least 15. 33 against 20 gives
    // 1.65 and sets the flag.
    if (o(0) > 0 && ratio(f(0), o(0)) > 1.6f && f(0) > 14)
        bits |= 0x40;
    if (f(42) > 3)
        bits |= 0x80;
    if (f(30) < 12)
        bits |= 0x100;
    // 4 goals on a word 0 of 15 give 0.27 and set the flag; a word 0 of 0 gives ratio 0 and leaves
    // it clear.
    if (ratio(Goals(F), f(0)) > 0.2f)
        bits |= 0x800;
    if (f(52) && ratio(f(50), f(52)) > 0.75f)
        bits |= 0x1000;
    return bits;
}

// One bit per count of periods played: 0, 1 and 2 give 1, 2 and 4, and 3 or more give 8.
std::int32_t periodsCode() {
    const std::int32_t f = MATCH().periodsplayed;
    return f <= 0 ? 1 : f == 1 ? 2 : f == 2 ? 4 : 8;
}

// Returns false when there is nothing to say, which lets PBP_SayOncePerGameLine use its second
// try.
bool sayScoreOnce() {
    const std::int32_t h = Goals(0), a = Goals(1);
    if ((h + a == 0 && MATCH().periodsplayed == 0) || GAMESTATE_Get() == GAME_STATE_GAME_OVER)
        return false;
    const int leader = h > a ? 0 : 1; // team 1 when level
    const std::int32_t lead = Goals(leader), trail = Goals(1 - leader);
    const bool level = lead == trail;
    // A 3-1 lead sends 3, 1, then 1 and 0 for "not level", then the difference 2. A level score
    // sends 2 and 1 there with a difference of 0.
    Say(46, {PBP_GetTeamSpeechId(leader), PBP_GetTeamSpeechId(1 - leader), 1, lead, trail,
             level ? 2 : 1, level ? 1 : 0, lead - trail, periodsCode(), h + a == 0 ? 1 : 0});
    PBP_PlayNewestNow();
    return true;
}

bool sayClockOnce() {
    const std::int32_t s = MATCH().secondsleft;
    if (s > 900)
        return false;
    // The tests run upwards, so each band starts where the one before it ends: 60 to 70 seconds
    // give 4, 71 to 90 give 8, and 91 to 900 give 16.
    const std::int32_t clock = s <= 10   ? 32
                               : s <= 45 ? 1
                               : s <= 59 ? 2
                               : s <= 70 ? 4
                               : s < 91  ? 8
                                         : 16;
    const std::int32_t p = MATCH().period;
    // Uneven skater counts take precedence over the period; only with even sides does the period
    // choose the code.
    std::int32_t strength = SkatersOnIce(0) != SkatersOnIce(1) ? 9
                            : p == 0                           ? 18
                            : p == 1                           ? 4
                            : p == 2                           ? 32
                                                               : 2;
    if (MATCH().periodsplayed >= 3)
        strength |= 0x40;
    Say(45, {0, Goals(0) == Goals(1) ? 1 : 2, clock, strength, 0, -1});
    PBP_PlayNewestNow();
    return true;
}

} // namespace

void PBP_SayGameSummary() {
    if (!Colour())
        return;
    std::int32_t focusId = -1;
    const int F = PBP_PickFocusTeamIds(&focusId, nullptr, nullptr);
    const int O = 1 - F;
    const std::int32_t d = Goals(F) - Goals(O);
    // Margins of one to three goals and larger ones get separate codes: a 4-1 win gives 1, a 5-1
    // win gives 8, a 1-5 loss gives 16.
    const std::int32_t score = d == 0 ? 4 : d < -3 ? 16 : d < 0 ? 2 : d <= 3 ? 1 : 8;
    const int league = g_GameData.gameType, mode = g_GameData.gameMode;
    const bool playoff = league == 1 && mode >= 5 && mode <= 8;
    // A level play-offs-only game has no winner to sum up.
    if (league == 2 && d == 0)
        return;
    // The series is told from the winner's side even when the focus team lost; outside a decided
    // play-off game it is 0.
    const std::int32_t series = playoff && d != 0 ? seriesCode(d > 0 ? F : O) : 0;
    std::int32_t kind = 1;
    // A lead of exactly two after this game (series 4) raises the kind to 4, or to 8 in mode 7;
    // other results in modes 5 to 7 give 2. Mode 8 gives 16 without looking at the league.
    if (league == 1 && mode >= 5 && mode <= 7)
        kind = series == 4 ? (mode == 7 ? 8 : 4) : 2;
    else if (mode == 8)
        kind = 16;
    // Periods count from 0, so 0 to 2 are regulation.
    const bool overtime = MATCH().period > 2;
    const int ot = GAMEOPT_GetOvertimeMode();
    const std::int32_t overtimeCode = !overtime                      ? 1
                                      : ot == 1                      ? 4
                                      : ot == 2 && GAME_IsShootout() ? 8
                                                                     : 2;
    const std::int32_t top = topPlayer(F);
    const int goalie = goalieSlot(F);
    // The line is read by position, so the order is fixed. Handles are team * 20 + slot, and a
    // team without a scorer sends -1 in place of its top player.
    const std::int32_t args[15] = {series,
                                   0,
                                   goalieCode(F, O, goalie, top),
                                   bitsB(F, O, overtime),
                                   bitsA(F, O),
                                   kind,
                                   overtimeCode,
                                   score,
                                   PBP_GetTeamSpeechId(F),
                                   PBP_GetHandleSpeechId(F * 20 + goalie),
                                   top >= 0 ? PBP_GetHandleSpeechId(F * 20 + top) : -1,
                                   0,
                                   0,
                                   0,
                                   0};
    CStreamHold::Release();
    // The flush comes before the queueing, so it acts on earlier speech and not on the summary.
    Flush();
    PBP_QueueSpeech(200, 15, args);
    SpeakNow();
}

std::int32_t PBP_GetPlayerTraitBits(std::int32_t handle) {
    // Handles run from 0 to 39, twenty to a team; anything else yields no traits.
    const Skater* s = handle >= 0 && handle < 40 ? SKATER_Get(handle) : nullptr;
    if (!s)
        return 0;
    const auto r = [s](int i) { return Skater::GetRating(s, i, 0); };
    std::int32_t bits = Skater::IsElite(s) ? 0x20 : 0;
    // Integer division drops the half: ratings of 81 and 80 average to 80 and miss the mark.
    if ((r(5) + r(4)) / 2 > 80)
        bits |= 2;
    if (r(4) > 80)
        bits |= 0x80;
    // A goalie can carry only the elite bit, 2 and 0x80; the remaining tests are for skaters.
    if (SKATER_IsGoalie(handle))
        return bits;
    // A missing role counts as not defence, so such a player can earn 0x40 but never 0x10.
    const bool defence = s->role && (s->role->position == 1 || s->role->position == 2);
    if (!defence && r(9) > 80)
        bits |= 0x40;
    if (defence && (r(11) + r(10) + r(6) + r(0)) / 4 > 80)
        bits |= 0x10;
    if (r(11) > 80)
        bits |= 8;
    if (r(6) > 80)
        bits |= 4;
    if ((r(7) + r(3) + r(2) + r(0)) / 4 > 80)
        bits |= 1;
    return bits;
}

void PBP_SayOncePerGameLine(std::int32_t team, std::int32_t slot) {
    if (!Colour() || MATCH().secondsleft < 60)
        return;
    // A negative team asks for a general line, and slot is then not read. Each try draws its own
    // random bit, so a line that refused can be tried again.
    if (team < 0) {
        // Two tries at one of the two general lines; the first said ends it.
        for (int i = 0; i < 2; ++i)
            if ((RAND_NextPresentation() & 0x100) ? sayClockOnce() : sayScoreOnce())
                return;
        return;
    }
    const std::int32_t handle = team * 20 + slot;
    if (PBP_IsOncePerGameSaid(team, slot) || SKATER_IsGoalie(handle))
        return;
    Say(76, {PBP_GetHandleSpeechId(handle), PBP_GetPlayerTraitBits(handle), 0});
    PBP_PlayNewestNow();
    // The mark is set only after the line was requested, so a call that returned early leaves the
    // player's turn unused.
    PBP_MarkOncePerGameSaid(team, slot);
}
