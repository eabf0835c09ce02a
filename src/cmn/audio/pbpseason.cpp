// The league game's season lines: the introductions at the first face-offs
// and a team's line 205. Their figures are the season values the league
// wrote into the active executor's context before the match: V the team
// values, W the extra values, S and T this and last season's record.
#include "cmn/audio/pbphandlers.h"

#include "cmn/ai/airecords.h"
#include "cmn/audio/commentary.h"
#include "cmn/audio/pbpmemory.h"
#include "cmn/gameinterface/gamedata.h"
#include "cmn/gameinterface/gameexecutor.h"

using namespace pbp;

namespace {

// The executor is looked up again on every call, so the pointer is used at once and not kept; null
// means there is no manager or no active executor.
const CLeagueContext* context() {
    const CGameExecutorManager* m = GAMEEXEC_GetManager();
    const CGameExecutor* e = m ? m->GetActiveExecutor() : nullptr;
    return e ? &e->GetContext() : nullptr;
}

// Without an executor every value is 0, so no season line is said.
std::int32_t V(int team, int k) {
    const CLeagueContext* c = context();
    return c ? c->GetTeamContext(team, k) : 0;
}
std::int32_t W(int team, int k) {
    const CLeagueContext* c = context();
    return c ? c->GetTeamExtraContext(team, k) : 0;
}
std::int32_t S(int team, int k) {
    const CLeagueContext* c = context();
    return c ? c->GetTeamRecordContext(team, 0, k) : 0;
}
std::int32_t T(int team, int k) {
    const CLeagueContext* c = context();
    return c ? c->GetTeamRecordContext(team, 1, k) : 0;
}
// Both ends count: sum(team, 0, 2) adds record values 0, 1 and 2, the total that the season lines
// below test as their minimum.
std::int32_t sum(int team, int a, int b) {
    std::int32_t n = 0;
    for (int k = a; k <= b; ++k)
        n += S(team, k);
    return n;
}
// A zero divisor gives 0.0f instead of a division, and PBP_RatioCode then turns that into its
// lowest band, 16.
float ratio(std::int32_t a, std::int32_t b) {
    return b ? float(a) / float(b) : 0.0f;
}

// The set-up's ratio code from its float.
std::int32_t setupRatioCode() {
    // The tests run from the top down, so 0.97 gives 4 and 0.85 gives 1. Values strictly between
    // 0.75 and 0.8 fall through to 0.
    const float r = g_GameData.matchFloat;
    return r >= 0.95f ? 4 : r >= 0.8f ? 1 : r <= 0.75f ? 2 : 0;
}

std::int32_t teamId(int team) {
    return PBP_GetTeamSpeechId(team);
}

} // namespace

bool PBP_IsLeagueSeasonGame() {
    return g_GameData.gameType == 1 && g_GameData.gameMode == 4;
}

// Each band has its own bit: 5 gives 2, and only exactly 10 gives 8. Zero, negative numbers and
// anything above 10 give 0.
std::int32_t PBP_StreakCode(std::int32_t n) {
    return n >= 1 && n <= 3 ? 1 : n >= 4 && n <= 6 ? 2 : n >= 7 && n <= 9 ? 4 : n == 10 ? 8 : 0;
}

std::int32_t PBP_RatioCode(float r) {
    return r >= 0.75f ? 1 : r > 0.6f ? 2 : r > 0.45f ? 4 : r > 0.35f ? 8 : 16;
}

// The result is never 0: a rank of 0 or below, or above 29, gives 16.
std::int32_t PBP_RankCode(std::int32_t rank) {
    return rank == 1                  ? 1
           : rank >= 2 && rank <= 10  ? 2
           : rank >= 11 && rank <= 20 ? 4
           : rank >= 21 && rank <= 29 ? 8
                                      : 16;
}

void PBP_SaySeasonLine237(std::int32_t team) {
    if (!PBP_IsLeagueSeasonGame() || sum(team, 0, 2) < 10)
        return;
    // With w0 = 7 and w1 = 4, 70 / 11 = 6.36 is cut to 6, so share becomes 2. The test for a zero
    // sum avoids the division.
    const std::int32_t w0 = W(team, 0), w1 = W(team, 1);
    // Truncated toward zero, as the platform's round-to-int does.
    const std::int32_t r = w0 + w1 ? std::int32_t(10.0f * float(w0) / float(w0 + w1)) : 0;
    const std::int32_t share = r >= 1 && r <= 2    ? 16
                               : r >= 3 && r <= 4  ? 8
                               : r == 5            ? 4
                               : r >= 6 && r <= 7  ? 2
                               : r >= 8 && r <= 10 ? 1
                                                   : 0;
    // A nonzero w4 takes precedence over w3. The run length becomes one bit, so a sum of 3 gives
    // 1, 5 gives 4 and 10 gives 128; lengths outside 3 to 10 give 0.
    const std::int32_t w3 = W(team, 3), w4 = W(team, 4);
    const std::int32_t streak = w4 ? 2 : w3 ? 1 : 0;
    const std::int32_t n = w3 + w4;
    const std::int32_t run = n >= 3 && n <= 10 ? 1 << (n - 3) : 0;
    const std::int32_t all = sum(team, 0, 2);
    // The check for 10 at the top keeps the divisor above zero here. One half is exact in a float,
    // so 10 of 20 does meet the equality test and gives 4.
    const float x = ratio(S(team, 0), all);
    const std::int32_t wins = x < 0.35f   ? 16
                              : x < 0.5f  ? 8
                              : x == 0.5f ? 4
                              : x < 0.85f ? 2
                              : x > 0.85f ? 1
                                          : 0;
    const std::int32_t count = all >= 17 && all <= 23   ? 1
                               : all >= 38 && all <= 44 ? 2
                               : all >= 58 && all <= 62 ? 4
                                                        : 0;
    Say(237, {share, 0, 0, 0, 0, PBP_RankCode(S(team, 21)), PBP_RankCode(S(team, 22)), streak, run,
              w0 < 5 ? 1 : 2, w0 < 5 ? 2 : 1, wins, count, teamId(team), 1});
}

void PBP_SaySeasonLine242(std::int32_t team) {
    if (!PBP_IsLeagueSeasonGame())
        return;
    Say(242, {S(team, 20) == 1 ? 1 : 0, 0, 0, teamId(team), 1});
}

void PBP_SaySeasonLine239(std::int32_t team) {
    if (!PBP_IsLeagueSeasonGame() || sum(team, 0, 2) < 10 || !V(team, 3))
        return;
    // The second argument packs two choices into one number, 1 or 2 in the low part and 1024 or
    // 2048 above it. With S 0 and S 1 both 12 and V 3 equal to 2 it is 1025 + 1 + 1024 = 2050.
    Say(239, {setupRatioCode(),
              1025 + (S(team, 1) >= S(team, 0) ? 1 : 0) + (V(team, 3) < 4 ? 1024 : 0), 0});
}

void PBP_SaySeasonLine245(std::int32_t team) {
    if (!PBP_IsLeagueSeasonGame() || !V(team, 6) || sum(team, 0, 2) <= 10)
        return;
    const std::int32_t w = PBP_RatioCode(ratio(S(team, 7), sum(team, 7, 9)));
    const std::int32_t a = PBP_RatioCode(ratio(S(team, 4), sum(team, 4, 6)));
    // Codes below 4 stand for ratios above 0.6, and a code above 8 for one of at most 0.35. So
    // ratios of 0.7 and 0.8 (codes 2 and 1) give 4, two of 0.3 give 1, and mixed or middling pairs
    // give 2.
    const std::int32_t both = w < 4 && a < 4 ? 4 : w > 8 && a > 8 ? 1 : 2;
    Say(245, {0, w, PBP_StreakCode(V(team, 8)), a, PBP_StreakCode(V(team, 3)), setupRatioCode(),
              PBP_StreakCode(V(team, 9)), both, V(team, 10) < 16 ? PBP_StreakCode(V(team, 0)) : 0,
              teamId(team), PBP_GetPlayContext()});
}

void PBP_SaySeasonLine240(std::int32_t team) {
    if (!PBP_IsLeagueSeasonGame())
        return;
    const std::int32_t all = sum(team, 0, 2);
    // Adding V 10 to the record total gives the divisor: 12 with 70 is 12 / 82 = 0.146 and counts
    // as early, while 13 with 69 is 0.159 and does not.
    const bool early = ratio(all, V(team, 10) + all) <= 0.15f;
    const std::int32_t a = early ? PBP_RankCode(T(team, 21)) : 0;
    const std::int32_t b = early ? PBP_RankCode(T(team, 22)) : 0;
    // PBP_RankCode never gives 0, so both codes are zero exactly when it is not early.
    if (!a && !b)
        return;
    Say(240, {a, b, 0, 0, 0, 0, 0, teamId(team), PBP_GetPlayContext()});
}

void PBP_SaySeasonLine244(std::int32_t team) {
    if (!PBP_IsLeagueSeasonGame() || !V(team, 2))
        return;
    // Differing scores give 8. On a tie, 0-0 and 1-1 give 1, 2-2 gives 0, and 3-3 or higher gives
    // 2.
    std::int32_t gap = Goals(0) != Goals(1) ? 8 : 0;
    if (!gap && Goals(0) < 2)
        gap = 1;
    else if (!gap && Goals(0) > 2)
        gap = 2;
    Say(244, {PBP_StreakCode(V(team, 2)), PBP_StreakCode(V(team, 5)), PBP_StreakCode(V(team, 7)),
              gap, teamId(team), PBP_GetPlayContext()});
}

void PBP_SayLine205(std::int32_t value, std::int32_t team) {
    if (team != 0 && team != 1)
        return;
    Say(205, {value, PBP_GetPlayContext(), team == 0 ? 1 : 2, teamId(team)});
    SpeakNow();
    // The team's current streak (team value 0).
    if (PBP_IsLeagueSeasonGame())
        if (const std::int32_t streak = V(team, 0))
            Say(243, {PBP_StreakCode(streak), teamId(team), 1});
}
