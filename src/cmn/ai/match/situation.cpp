/*
 * Casts the roles that presentation scripts ask for: SITUATION_Evaluate fills one array of slots
 * with player handles and team values, and SITUATION_GetValue reads it afterwards. The setters
 * note incidents in s_params as they happen, and the next evaluation copies them into slots. The
 * order of steps within an evaluation matters, because Replacement and ListOffIce look at slots
 * already written to leave players out, and the closing steps overwrite slots filled before.
 */
#include "cmn/ai/match/situation.h"
#include "lib/platform/core/fieldtable.h"

#include "cmn/ai/airecords.h"
#include "cmn/ai/core/aicore.h"
#include "cmn/ai/match/fight.h"
#include "cmn/ai/matchstate.h"
#include "cmn/ai/presentation.h"
#include "cmn/ai/team/linechg.h"
#include "cmn/gameinterface/gamedata.h"
#include "lib/platform/math/random.h"

#include <algorithm>
#include <array>
#include <iterator>

namespace {
// Marks a slot that no step has written yet; the last loop of SITUATION_Evaluate turns what is
// left into -1, the value callers know for nobody.
constexpr std::int32_t kUnset = -2;

SituationParams RestParams() {
    SituationParams p;
    std::fill(p.word, p.word + 10, -1);
    p.sticky = 0;
    p.lastinjured = -1;
    p.selector = -1;
    p.rotate = 0;
    return p;
}

std::array<std::int32_t, SITUATION_SLOTS> s_slots = [] {
    std::array<std::int32_t, SITUATION_SLOTS> a;
    a.fill(-1);
    return a;
}();
SituationParams s_params = RestParams();

// A handle is team times 20 plus the index, and indices 18 and 19 are goalies: 39 gives 19 and
// passes, 25 gives 5 and fails. The range test keeps out -1 and the values from 40 up.
bool IsGoalie(std::int32_t h) {
    return h >= 0 && h < 40 && h % AI_SKATERS_PER_TEAM >= 18;
}

bool Named(std::int32_t h) {
    return std::find(s_slots.begin(), s_slots.end(), h) != s_slots.end();
}

void Put(int slot, std::int32_t value) {
    s_slots[slot] = value;
}

std::int32_t LineWord(int team, int word) {
    // The line record names players already on the ice.
    const std::int32_t h = COACH_Get(team)->line[word];
    return h < 0 ? -1 : h;
}

std::int32_t InNet(int team) {
    return COACH_GoalieInNetHandle(COACH_Get(team));
}

std::int32_t OtherGoalie(int team) {
    const std::int32_t first = team * AI_SKATERS_PER_TEAM + 18;
    return InNet(team) == first ? first + 1 : first;
}

// The first player on the team's on-ice list, else of its four lines of
// seven, that the array does not name yet.
std::int32_t Replacement(int team) {
    for (std::int32_t h : COACH_Get(team)->onice)
        if (h != -1 && !Named(h))
            return h;
    std::int32_t lines[28];
    LINECHG_GetLines(team, lines);
    for (std::int32_t h : lines)
        if (h != -1 && !Named(h))
            return h;
    return -1;
}

// A missing or goalie handle is swapped for a Replacement, which looks at the slots filled so far,
// so two gaps in a row get different players while any are left. A skater's handle is kept even if
// another slot names him already.
void PutOrReplace(int slot, int team, std::int32_t h) {
    Put(slot, h != -1 && !IsGoalie(h) ? h : Replacement(team));
}

// Up to nine bench players; a goalie among them goes first.
void ListOffIce(int team, int first, std::int32_t previous56) {
    const Coach* c = COACH_Get(team);
    // Slots 5, 10 to 15 and 30 must hold this evaluation's values before the first call, or their
    // players could turn up on the bench list as well.
    std::int32_t excluded[] = {s_slots[5],  s_slots[10],         s_slots[11], s_slots[12],
                               s_slots[13], s_slots[14],         s_slots[15], s_slots[30],
                               previous56,  s_params.lastinjured};
    std::int32_t list[9];
    int n = 0;
    for (int i = 0; i < AI_SKATERS_PER_TEAM && n < 9; ++i) {
        const std::int32_t h = team * AI_SKATERS_PER_TEAM + i;
        if (std::find(c->line + 2, c->line + 9, h) != c->line + 9)
            continue;
        if (std::find(std::begin(excluded), std::end(excluded), h) != std::end(excluded))
            continue;
        list[n++] = h;
    }
    // Goalies have the highest indices, so they stand last in the list; the swap sends the first
    // entry to the goalie's old place, so {0, 1, 18} becomes {18, 1, 0}.
    const auto goalie = std::find_if(list, list + n, IsGoalie);
    if (goalie != list + n) {
        std::swap(list[0], *goalie);
    } else {
        // A full list never reached the goalies: the one on the bench goes first.
        for (int g = 18; g < 20; ++g) {
            const std::int32_t h = team * AI_SKATERS_PER_TEAM + g;
            const Skater* s = SKATER_Get(h);
            if (std::find(c->line + 2, c->line + 9, h) != c->line + 9 || !s || s->place >= 3 ||
                std::find(std::begin(excluded), std::end(excluded), h) != std::end(excluded))
                continue;
            // Everything moves up one place to free the front. With nine entries only the first
            // eight move, so the ninth drops out, the array is not overrun and n stays 9.
            std::copy_backward(list, list + std::min(n, 8), list + std::min(n, 8) + 1);
            list[0] = h;
            n = std::min(n + 1, 9);
            break;
        }
    }
    for (int i = 0; i < n; ++i)
        Put(first + i, list[i]);
}

// The limit of three keeps the list within its slots: for team T it fills 27 to 29, and a fourth
// entry would overwrite slot 30, which is written before this runs.
void PenaltyBox(int team, int first) {
    int n = 0;
    for (int i = 0; i < AI_SKATERS_PER_TEAM && n < 3; ++i) {
        const std::int32_t h = team * AI_SKATERS_PER_TEAM + i;
        if (SKATER_Get(h)->place == 3)
            Put(first + n++, h);
    }
}

std::uint32_t WordB(int team, int i) {
    return g_GameData.team[team].players[i].wordB;
}

std::int32_t FirstWithBit(int team, int bit) {
    for (int i = 0; i < AI_SKATERS_PER_TEAM; ++i)
        if (WordB(team, i) >> bit & 1)
            return team * AI_SKATERS_PER_TEAM + i;
    return -1;
}

std::int32_t Captain(int team) {
    const std::int32_t h = FirstWithBit(team, 8);
    return h < 0 ? 0 : h;
}

void SkatersWithoutCaptain(int team, int first) {
    const std::int32_t captain = Captain(team);
    int n = 0;
    for (int i = 0; i < 18 && n < 17; ++i) {
        const std::int32_t h = team * AI_SKATERS_PER_TEAM + i;
        if (h != captain)
            Put(first + n++, h);
    }
}

// One pass keeps the two highest, and only a strictly higher rating displaces anyone, so ties go
// to the lower handle. Ratings 70, 80, 80 for handles 0, 1, 2 give best 1 and second 2.
void BestByRating(int team, int first) {
    std::int32_t best = -1, second = -1;
    for (int i = 0; i < AI_SKATERS_PER_TEAM; ++i) {
        const std::int32_t h = team * AI_SKATERS_PER_TEAM + i;
        const int r = SKATER_Get(h)->current[14];
        if (best < 0 || r > SKATER_Get(best)->current[14]) {
            second = best;
            best = h;
        } else if (second < 0 || r > SKATER_Get(second)->current[14]) {
            second = h;
        }
    }
    Put(first, best);
    Put(first + 1, second);
}

// Writes into a block of 19 slots: the team value, up to nine bench players at +1 to +9, nothing
// at +10, then line words, goalie and fighter at +11 to +18. The blocks at 57 and 76 therefore
// meet without overlapping, and slot 95 follows.
void FixedTeam(int team, int first, std::int32_t previous56) {
    Put(first, 42 + team);
    ListOffIce(team, first + 1, previous56);
    const int words[5] = {6, 5, 7, 3, 4};
    for (int i = 0; i < 5; ++i)
        Put(first + 11 + i, LineWord(team, words[i]));
    Put(first + 16, InNet(team));
    Put(first + 17, LineWord(team, 8));
    Put(first + 18, FIGHT_GetFighter(team));
}

std::int32_t RandomSkater(int team, std::int32_t avoid) {
    std::int32_t h = -1;
    // Bounded: with 18 candidates a repeat of the one excluded is rare.
    for (int tries = 0; tries < 64; ++tries) {
        h = team * AI_SKATERS_PER_TEAM + RAND_Next() % 18;
        if (h != avoid)
            return h;
    }
    // The step always lands on another skater: for team 1, handle 25 gives 20 + 26 % 18 = 28.
    return h == avoid ? team * AI_SKATERS_PER_TEAM + (h + 1) % 18 : h;
}
} // namespace

void SITUATION_Reset() {
    s_slots.fill(-1);
    s_params = RestParams();
}

std::int32_t SITUATION_GetValue(int index) {
    return index >= 0 && index < SITUATION_SLOTS ? s_slots[index] : -1;
}

const SituationParams& SITUATION_GetParams() {
    return s_params;
}

void SITUATION_Evaluate(int team, std::int32_t focus, std::int32_t event) {
    const int T = team == 1 ? 1 : 0;
    const int O = 1 - T;
    // Taken before the array is wiped, since ListOffIce leaves this player out as well.
    const std::int32_t previous56 = s_slots[56];
    s_slots.fill(kUnset);
    s_params.sticky = 0;
    const Coach* ct = COACH_Get(T);
    const Coach* co = COACH_Get(O);
    const int words[5] = {6, 5, 7, 3, 4};

    const int team0 = RAND_Next() & 1;
    Put(0, LineWord(team0, 6));
    const int team1 = RAND_Next() & 1;
    std::int32_t goalieword = LineWord(team1, 2);
    Put(1, goalieword != -1 ? goalieword : LineWord(1 - team1, 2));
    for (int i = 0; i < 3; ++i)
        Put(2 + i, g_GameData.stars[i]);

    // Team T.
    const std::int32_t fighter = FIGHT_GetFighter(T);
    Put(5, fighter >= 0 ? fighter : focus == -1 ? 1 : focus);
    PutOrReplace(6, T, ct->touchers[1]);
    PutOrReplace(7, T, ct->touchers[2]);
    Put(8, InNet(T));
    Put(9, OtherGoalie(T));
    Put(10, AI_GetFirstChoice(T));
    std::int32_t centre = LineWord(T, 6);
    // For event 44 the team's first centre stands in when line word 6 is empty or no centre; if
    // the team has none, the word stays as it was.
    if (event == 44 && (centre < 0 || !AI_IsCentre(centre))) {
        for (int i = 0; i < 18; ++i) {
            if (AI_IsCentre(T * AI_SKATERS_PER_TEAM + i)) {
                centre = T * AI_SKATERS_PER_TEAM + i;
                break;
            }
        }
    }
    Put(11, centre);
    Put(12, LineWord(T, 5));
    Put(13, LineWord(T, 7));
    Put(14, LineWord(T, 3));
    Put(15, LineWord(T, 4));
    Put(16, 42 + T);
    // Must come before ListOffIce, which reads slot 30 to leave this player out.
    Put(30, MATCH_Story().Pick(T));
    ListOffIce(T, 17, previous56);
    PenaltyBox(T, 27);

    // Team O.
    for (int i = 0; i < 3; ++i)
        PutOrReplace(31 + i, O, co->touchers[i]);
    Put(34, InNet(O));
    Put(35, OtherGoalie(O));
    for (int i = 0; i < 5; ++i) {
        const std::int32_t h = LineWord(O, words[i]);
        Put(36 + i, h != -1 ? h : Replacement(O));
    }
    Put(41, 42 + O);
    ListOffIce(O, 42, previous56);
    PenaltyBox(O, 52);
    Put(55, MATCH_Story().Pick(T));
    Put(56, s_params.word[8]);

    // The fixed teams.
    FixedTeam(0, 57, previous56);
    FixedTeam(1, 76, previous56);
    Put(95, 40);
    Put(96, 41);
    Put(97, 46);

    // Special roles.
    SkatersWithoutCaptain(T, 130);
    Put(147, Captain(T));
    Put(148, Captain(O));
    for (int t = 0; t < 2; ++t) {
        std::int32_t marked = -1;
        // The loop does not stop at a match, so the last marked player wins, unlike in
        // FirstWithBit.
        for (int i = 0; i < 18; ++i)
            if (g_GameData.playerStats[t][i].flags >> 19 & 1)
                marked = t * AI_SKATERS_PER_TEAM + i;
        Put(149 + t, marked);
    }
    std::int32_t instigator = -1, opponent = -1;
    if (!FIGHT_GetInstigation(&instigator, &opponent))
        instigator = opponent = -1;
    Put(167, instigator);
    Put(168, opponent);
    const MatchState& m = MATCH();
    if (m.shootingside == 0 || m.shootingside == 1)
        Put(169, InNet(1 - m.shootingside));
    Put(170, GAME_GetShooter());
    std::int32_t touch = g_MatchSide.lasttouch;
    // With no last touch, or a goalie's, the first player on the ice who is in neither net stands
    // in; team 0's list is searched first, so team 1 counts only when that finds nobody.
    if (touch < 0 || IsGoalie(touch)) {
        touch = -1;
        for (int t = 0; t < 2 && touch < 0; ++t)
            for (std::int32_t h : COACH_Get(t)->onice)
                if (h != -1 && h != InNet(0) && h != InNet(1)) {
                    touch = h;
                    break;
                }
    }
    Put(171, touch);
    for (int i = 0; i < 4; ++i)
        Put(173 + i, s_params.word[6 + i]);
    std::int32_t lists[22];
    LINECHG_GetOffIceLists(T, lists);
    for (int i = 0; i < 22; ++i)
        Put(177 + i, lists[i]);
    Put(200, s_params.word[4]);
    Put(201, s_params.word[5]);
    // A shoot-out takes the shooting side itself and ordinary play the side opposite: shootingside
    // 0 gives S 0 in a shoot-out and 1 otherwise. A side of -1 gives 0 in both.
    int S;
    if (GAME_IsShootout())
        S = m.shootingside == 1 ? 1 : 0;
    else
        S = m.shootingside == 0 ? 1 : 0;
    Put(202, COACH_Get(S)->touchers[0]);
    Put(203, InNet(S));
    Put(204, 42 + S);
    ListOffIce(S, 205, previous56);
    Put(215, AI_GetShootoutSkater());
    Put(216, InNet(1 - S));
    Put(217, 42 + (1 - S));
    ListOffIce(1 - S, 218, previous56);
    for (int i = 0; i < 5; ++i)
        Put(228 + i, g_GameData.team[0].bytes5[i]);
    BestByRating(T, 233);
    BestByRating(O, 235);
    Put(238, FirstWithBit(T, 9));
    Put(240, FIGHT_GetFighter(O));
    Put(241, RandomSkater(T, s_slots[5]));
    Put(242, s_params.lastinjured);
    SkatersWithoutCaptain(O, 243);
    const int roles[5] = {4, 3, 5, 1, 2};
    for (int t = 0; t < 2; ++t)
        for (int i = 0; i < 5; ++i)
            Put(261 + t * 5 + i, AI_GetPositionRole(t, roles[i]));

    // Runs after PenaltyBox, whose slots 52 to 54 it shifts: with 23, 25 and -1 there and a
    // selector of 30 they become 30, 23, 25. The request is used up even when the selector is -1.
    if (s_params.rotate) {
        s_params.rotate = 0;
        if (s_params.selector != -1) {
            s_slots[54] = s_slots[53];
            s_slots[53] = s_slots[52];
            s_slots[52] = s_params.selector;
            s_slots[27] = s_slots[28] = s_slots[29] = -1;
        }
    }
    if (event == 24) {
        const std::int32_t offside = RULES().ruleevent.offsideplayer;
        const std::int32_t carrier = RULES().carrier;
        if (offside >= 0) {
            if (MATCH_Story().OffsideLinked(offside, carrier))
                s_slots[171] = carrier;
            else if (offside != s_slots[171])
                s_slots[171] = offside;
        }
    }
    for (std::int32_t& v : s_slots)
        if (v == kUnset)
            v = -1;
}

// A sticky pair holds off ordinary ones until the next evaluation or reset clears the flag. A -1
// in either handle keeps the old pair, though the flag is still taken over.
void SITUATION_SetSavePair(std::int32_t goalie, std::int32_t shooter, std::int32_t sticky) {
    if (!sticky && s_params.sticky)
        return;
    if (goalie != -1 && shooter != -1) {
        s_params.word[4] = goalie;
        s_params.word[5] = shooter;
    }
    s_params.sticky = sticky;
}
void SITUATION_SetContactPlayer(std::int32_t handle) {
    s_params.word[6] = handle;
}
void SITUATION_SetLastInjured(std::int32_t handle) {
    s_params.lastinjured = handle;
}
void SITUATION_SetSelector(std::int32_t value) {
    s_params.selector = value;
}
void SITUATION_RequestRotate() {
    s_params.rotate = 1;
}
void SITUATION_SetFoulPair(std::int32_t checker, std::int32_t victim) {
    s_params.word[7] = checker;
    s_params.word[8] = victim;
}
void SITUATION_SetOutOfPlayPlayer(std::int32_t handle) {
    s_params.word[9] = handle;
}
// Shares word 8 with the foul victim, so the later call wins. The slot is written as well, so
// readers get the new handle without waiting for an evaluation.
void SITUATION_SetStoryVictim(std::int32_t handle) {
    s_params.word[8] = handle;
    s_slots[56] = handle;
}

// The incidents only: the summary itself is presentation's answer, made when
// a script asks, and no part of the match.
StateBlock SITUATION_State(int index) {
    return index == 0 ? StateBlock{&s_params, sizeof s_params} : StateBlock{};
}
