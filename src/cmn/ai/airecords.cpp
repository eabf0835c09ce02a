/*
 * Owns the match's records as static tables and hands out pointers and references into them, so
 * links between records stay valid when an entry is reset in place. Ratings flow one way: set-up
 * words are unpacked into base, and SKATER_RecomputeRatings derives current from base, the
 * skater's modifiers and his coach's team modifiers. A reset clears the records and binds the
 * links again; Skater::Init then fills a single skater from the set-up data, and his ratings are
 * loaded separately. The field tables at the end describe which bytes of skaters, coaches and
 * lineups are carried in saved state.
 */
#include "cmn/ai/airecords.h"

#include "cmn/ai/fieldtable.h"
#include "cmn/ai/gameopt.h"
#include "cmn/ai/matchstate.h"
#include "cmn/ai/statevisitor.h"
#include "cmn/gameinterface/gamedata.h"
#include "lib/platform/core/fieldtable.h"

#include <array>
#include <cstddef>
#include <vector>

namespace airecords_tables {
Skater skaters[AI_SKATER_HANDLES];
tPuck puck;
bool puckExists = true;
} // namespace airecords_tables

namespace {
Coach s_coaches[2];
TeamLineup s_lineups[2];
// A reference to the whole array, not a pointer, so its length is kept and
// AI_RefreshAttackDirections can loop over it by range.
Skater (&s_skaters)[AI_SKATER_HANDLES] = airecords_tables::skaters;
tPuck& s_puck = airecords_tables::puck;
tNet s_nets[2];
GoalieHold s_goaliehold;
bool& s_puckexists = airecords_tables::puckExists;
AITuning s_tuning;
CPracticeState s_practice;
tReferee s_referee;
} // namespace

// Gives 0 for a null skater or an index outside 0..16. A loaded rating starts at 50, so 0 cannot
// be mistaken for one.
int Skater::GetRating(const Skater* s, int index, int useBase) {
    if (!s || index < 0 || index >= 17)
        return 0;
    return useBase ? s->base[index] : s->current[index];
}

// Turns the rating into a fraction: 85 becomes 0.85.
float Skater::GetRatingScaled(const Skater* s, int index, int useBase) {
    return static_cast<float>(GetRating(s, index, useBase)) * 0.01f;
}

bool Skater::HasModifier(const Skater* s, int index) {
    return s && index >= 0 && index < 11 && s->modifiers[index] != 0;
}

void Skater::SetModifier(Skater* s, int index, int value, int replace) {
    if (!s || index < 0 || index >= 11)
        return;
    // The sum is cut to one byte. Adding -1 to 0 stores 255, which SKATER_RecomputeRatings casts
    // back to -1, so negative modifiers work although the array is unsigned.
    s->modifiers[index] = static_cast<std::uint8_t>(replace ? value : s->modifiers[index] + value);
    SKATER_RecomputeRatings(s);
}

// Goalies by four of their base ratings, skaters by four others.
bool Skater::IsElite(const Skater* s) {
    if (!s)
        return false;
    const std::uint8_t* r = s->base;
    const int sum = AI_IsGoalie(s) ? r[0] + r[2] + r[3] + r[12] : r[2] + r[5] + r[7] + r[12];
    // Four ratings of 90 make 360 and pass; 359 does not.
    return sum > 359;
}

namespace {

// Where each rating sits in a set-up record: word, lowest bit, width.
struct RatingField {
    std::int8_t word, shift, bits;
};
// The position in the table is the rating index, the same one that the columns of the weight
// tables and IsElite use, so entries cannot be reordered alone. Entry 0 takes the top six bits of
// word 0.
constexpr RatingField kSkaterLayout[17] = {
    {0, 26, 6}, {1, 0, 6},  {1, 6, 6},  {1, 12, 6}, {1, 18, 6}, {1, 24, 6},
    {2, 0, 6},  {2, 6, 6},  {3, 24, 6}, {2, 12, 6}, {3, 0, 6},  {3, 6, 6},
    {3, 12, 6}, {4, 22, 2}, {2, 18, 6}, {3, 18, 6}, {4, 0, 6}};
// A width of 0 loads nothing; index 1 is scaled by 8.
constexpr RatingField kGoalieLayout[17] = {
    {0, 26, 6}, {3, 20, 2}, {1, 0, 6},  {1, 12, 6}, {1, 18, 6}, {1, 24, 6},
    {2, 24, 6}, {2, 6, 6},  {2, 18, 6}, {2, 12, 6}, {0, 0, 0},  {3, 0, 6},
    {3, 26, 6}, {3, 12, 6}, {0, 0, 0},  {4, 0, 6},  {2, 0, 6}};

// The width must stay below 32 for the mask shift to be defined. With word 0xA8000000, shift 26
// and width 6 the result is 42.
std::uint32_t Bits(std::uint32_t word, int shift, int bits) {
    return (word >> shift) & ((1u << bits) - 1u);
}

// Weights of the 11 modifiers and the two team modifiers per rating.
constexpr std::int8_t kModWeights[11][17] = {
    {10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 0, 10, 10, 0, 0, 0, -10},
    {-10, -10, -10, -10, -10, -10, -10, -10, -10, -10, 0, -10, -10, 0, 0, 0, 10},
    {50, 50, 50, 50, 50, 50, 50, 50, 50, 50, 0, 50, 50, 0, 0, 0, 0},
    {50, 50, 50, 50, 50, 50, 50, 50, 50, 50, 0, 50, 50, 0, 0, 0, 0},
    {0, 0, 0, 0, 40, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {0, 0, 0, 0, -40, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 40, 0, 0, 0, 0, 0},
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, -40, 0, 0, 0, 0, 0},
    {0, 0, 0, 0, 40, 0, 0, 0, 0, 0, 0, 40, 0, 0, 0, 0, 0},
    {10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 0, 10, 10, 0, 0, 0, 0},
    {-10, -10, -10, -10, -10, -10, -10, -10, -10, -10, 0, -10, -10, 0, 0, 0, 0}};
// Ratings 10, 13 and 14 have weight 0 here and in every modifier row, so modifiers never move
// them.
constexpr std::int8_t kTeamWeights[2][17] = {{1, 1, 0, 0, 1, 1, 1, 1, 1, 1, 0, 1, 2, 0, 0, 1, 0},
                                             {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 1, 1, 0, 0, 1, 1}};

} // namespace

// Raises each raw field by 50, so a six-bit value of 42 gives a base of 92 and a zero-width field
// gives 50. Modifiers are cleared with the load, which is what makes current equal to base a
// consistent start.
void SKATER_LoadRatingsFrom(Skater* s, const std::uint32_t w[6], bool goalie) {
    if (!s)
        return;
    const RatingField* fields = goalie ? kGoalieLayout : kSkaterLayout;
    for (int k = 0; k < 17; ++k) {
        const RatingField f = fields[k];
        std::uint32_t v = f.bits ? Bits(w[f.word], f.shift, f.bits) : 0;
        // The goalie's index 1 has only two bits; the scaling spreads its values 0..3 over 50, 58,
        // 66 and 74.
        if (goalie && k == 1)
            v *= 8;
        s->base[k] = static_cast<std::uint8_t>(v + 50);
        s->current[k] = s->base[k];
    }
    for (std::uint8_t& m : s->modifiers)
        m = 0;
}

void SKATER_LoadRatings() {
    for (int team = 0; team < 2; ++team) {
        for (int i = 0; i < AI_SKATERS_PER_TEAM; ++i) {
            const GamePlayerRecord& p = g_GameData.team[team].players[i];
            const std::uint32_t w[6] = {p.rating[0], p.rating[1], p.rating[2],
                                        p.rating[3], p.rating[4], p.wordB};
            // Places 18 and up in a team are its goalies and need the other layout; reading them
            // with the skater layout would mix up their fields.
            SKATER_LoadRatingsFrom(SKATER_Get(team * AI_SKATERS_PER_TEAM + i), w, i >= 18);
        }
    }
    for (Coach& c : s_coaches)
        c.teamModifiers[0] = c.teamModifiers[1] = 0;
}

// Gives 0 for handles outside the two teams, which have no set-up record to read.
std::uint32_t SKATER_SetupWord0(std::int32_t handle) {
    if (handle < 0 || handle >= 2 * AI_SKATERS_PER_TEAM)
        return 0;
    return g_GameData.team[handle / AI_SKATERS_PER_TEAM]
        .players[handle % AI_SKATERS_PER_TEAM]
        .rating[0];
}

// Starts from base on each call, so repeated calls do not pile up. With base 80, modifier 0 at 1
// and the first team modifier at 3, rating 0 becomes 80 + 10 + 3 = 93.
void SKATER_RecomputeRatings(Skater* s) {
    if (!s)
        return;
    // A skater whose links are not bound falls back to the coach of his team number; without a
    // coach both team modifiers count as 0.
    const Coach* c = s->ownCoach ? s->ownCoach : COACH_Get(s->team);
    const int t1 = c ? c->teamModifiers[0] : 0;
    const int t2 = c ? c->teamModifiers[1] : 0;
    for (int k = 0; k < 17; ++k) {
        int v = s->base[k] + kTeamWeights[0][k] * t1 + kTeamWeights[1][k] * t2;
        for (int i = 0; i < 11; ++i)
            v += static_cast<std::int8_t>(s->modifiers[i]) * kModWeights[i][k];
        // Clamped before the cast to a byte, since a strong negative sum would otherwise wrap to a
        // high rating. Base 80 with modifier 2 at 1 reaches 130 and is stored as 100.
        s->current[k] = static_cast<std::uint8_t>(v < 50 ? 50 : v > 100 ? 100 : v);
    }
}

std::int32_t COACH_GoalieInNetHandle(const Coach* c) {
    return c && c->goalieInNet ? c->goalieInNet->handle : -1;
}

void TeamLineup::ReinitAfterRestore() {
    // The assignment below wipes the table link along with the rest, so it is held aside and put
    // back.
    const FieldTable* table = fieldTable;
    *this = TeamLineup();
    fieldTable = table;
    flags = 16;
}

TeamLineup* TEAMLINEUP_Get(int team) {
    return team == 0 || team == 1 ? &s_lineups[team] : nullptr;
}

// With an ends flag of 0, team 0 gets direction 0 and team 1 gets 1; a flag of 1 swaps them. A
// null coach gives 0.
int Coach::AttackDirection(const Coach* c) {
    return c && c->team != GAME_GetEndsFlag() ? 1 : 0;
}

bool AI_IsTeamAvailable(int team) {
    if (team != 0 && team != 1)
        return false;
    int available = 0;
    for (int i = 0; i < AI_SKATERS_PER_TEAM; ++i)
        if (s_skaters[team * AI_SKATERS_PER_TEAM + i].place < 3)
            ++available;
    // At least 14 players of the team must have a place below 3.
    return available > 13;
}

void AI_MarkLeavePlay(Skater* s) {
    if (!s)
        return;
    s->rolestate = 3;
    s->rolepending = 1;
}

Coach* COACH_Get(int side) {
    return side == 0 || side == 1 ? &s_coaches[side] : nullptr;
}

int SKATER_AttackDirection(const Skater* s) {
    return s ? s->attackdirection : 0;
}

// Converts into the skater's own attack frame, or into the opposite one by flipping the direction,
// 1 to 0 or 0 to 1. The skater must not be null, because his position is read directly.
void SKATER_FramePosition(const Skater* s, bool ownframe, float* x, float* z) {
    const int dir = ownframe ? SKATER_AttackDirection(s) : 1 - SKATER_AttackDirection(s);
    AI_ToAttackFrame(dir, s->position[0], s->position[2], x, z);
}

// Ignores height and leaves out the square root, so limits must be squared too: offsets of 3 and 4
// give 25, not 5.
float AIUTIL_DistSq(const float* a, const float* b) {
    const float dx = a[0] - b[0], dz = a[2] - b[2];
    return dx * dx + dz * dz;
}

tNet* NET_Get(int handle) {
    return handle == 44 || handle == 45 ? &s_nets[handle - 44] : nullptr;
}
tReferee& REFEREE_Get() {
    return s_referee;
}
GoalieHold& GOALIEHOLD_Get() {
    return s_goaliehold;
}
// The record is set back to its defaults even when exists is false, so the flag has to be
// consulted to know whether there is a puck.
void PUCK_Create(bool exists) {
    s_puckexists = exists;
    s_puck = tPuck();
}
AITuning& AI_GetTuning() {
    return s_tuning;
}
CPracticeState& PRACTICE_Get() {
    return s_practice;
}

void Skater::BindRecordLinks(int h) {
    handle = h;
    team = h / AI_SKATERS_PER_TEAM;
    fieldTable = &SKATER_FieldTable();
    // Handles past the two teams own no coach, lineup or stats. Their links are nulled, yet the
    // field table set above stays, so these records can still be described.
    if (h < 0 || h >= 2 * AI_SKATERS_PER_TEAM) {
        ownCoach = otherCoach = nullptr;
        ownLineup = otherLineup = nullptr;
        stats = nullptr;
        return;
    }
    ownCoach = COACH_Get(team);
    otherCoach = COACH_Get(1 - team);
    ownLineup = TEAMLINEUP_Get(team);
    otherLineup = TEAMLINEUP_Get(1 - team);
    stats = &g_GameData.playerStats[team][h % AI_SKATERS_PER_TEAM];
}

// Clears base and current with everything else, so ratings have to be loaded after this call, not
// before it.
void Skater::Init(int h) {
    *this = Skater();
    BindRecordLinks(h);
    energy = 4096;
    drainPhase = shiftTicks = shiftSeconds = 0;
    targetChanged = false;
    modbytes[0] = 1;
    modbytes[1] = 0;
    status = 1;
    // Leaves before the set-up record is read, since g_GameData.team has no entry for such a
    // handle.
    if (h >= 2 * AI_SKATERS_PER_TEAM) {
        sizeClass = 10;
        return;
    }
    const GamePlayerRecord& p = g_GameData.team[team].players[h % AI_SKATERS_PER_TEAM];
    const bool goalie = h % AI_SKATERS_PER_TEAM >= 18;
    sizeClass = static_cast<std::int32_t>((p.rating[0] >> 14) & 0x3F);
    // The bit sits in different words because a goalie's rating 12 fills bits 26 to 31 of word 3,
    // which would cover bit 30 there.
    hand = static_cast<std::int32_t>((p.rating[goalie ? 1 : 3] >> 30) & 1);
    rosterbyte2 = static_cast<std::uint8_t>(p.wordA >> 16); // the goal record's byte 21
    // In a goalie's word 2, bits 24 to 29 hold his rating 6, so reading them as extraA and extraB
    // would give parts of that rating. Goalies keep the defaults.
    if (!goalie) {
        extraA = static_cast<std::int32_t>((p.rating[2] >> 24) & 0xF);
        extraB = static_cast<std::int32_t>((p.rating[2] >> 28) & 0xF);
        extraFlag = static_cast<std::int32_t>((p.wordB >> 18) & 1);
    }
}

// Resets coaches and lineups in place and then restores the links that the assignment cleared.
// Skaters already bound keep pointing at the same entries.
void COACH_CreateAll() {
    for (int side = 0; side < 2; ++side) {
        s_coaches[side] = Coach();
        s_coaches[side].team = static_cast<std::uint8_t>(side);
        s_coaches[side].lineup = &s_lineups[side];
        s_coaches[side].teamStats = g_GameData.teamStats[side];
        s_coaches[side].fieldTable = &COACH_FieldTable();
        s_lineups[side] = TeamLineup();
        s_lineups[side].fieldTable = &TEAMLINEUP_FieldTable();
    }
}

// Leaves skaters, coaches and lineups untouched; AI_ResetRecords clears those before it calls
// here.
void AI_ReleaseRecords() {
    PUCK_Create(true);
    s_nets[0] = tNet();
    s_nets[1] = tNet();
    s_goaliehold = GoalieHold();
    // The next match's steps before the director's fill it read it as the
    // first match did.
    s_tuning = AITuning();
    s_practice = CPracticeState();
    s_referee = tReferee();
}

// Skaters get default values and links only. Energy, size class and the other set-up values come
// from Skater::Init.
void AI_ResetRecords() {
    COACH_CreateAll();
    for (int h = 0; h < AI_SKATER_HANDLES; ++h) {
        s_skaters[h] = Skater();
        s_skaters[h].BindRecordLinks(h);
    }
    AI_ReleaseRecords();
}

// Compares the numbers allowed, not the numbers actually on the ice.
bool AI_IsEvenStrength() {
    return s_coaches[0].skatersAllowed == s_coaches[1].skatersAllowed;
}

// Also gives 0 when a skater is null, so a search for the nearest one must rule that out first or
// it will take the missing player as closest.
float AIUTIL_DistSq(const Skater* a, const Skater* b) {
    if (!a || !b || a == b)
        return 0;
    const float dx = a->position[0] - b->position[0];
    const float dz = a->position[2] - b->position[2];
    return dx * dx + dz * dz;
}

// The direction is cached on each skater, so this must run again after the ends flag changes.
// Skaters without a team coach get 0.
void AI_RefreshAttackDirections() {
    for (Skater& s : s_skaters)
        s.attackdirection = static_cast<std::uint8_t>(Coach::AttackDirection(COACH_Get(s.team)));
}

// Field tables. Handle fields name their object by kind; the rest are values.
namespace {

constexpr std::uint32_t kSaved = 3;

// Element i of an array member of 32-bit skater handles.
template <class T> constexpr FieldDesc SkaterWord(std::size_t arrayoffset, int i) {
    // The byte above the kind carries the element's width in memory: 4 for a handle here, 8 for
    // the pointer entries of the coach table. Element 3 lies 12 bytes into the array.
    return FieldDesc{FIELD_SKATER | 4u << 8, kSaved, std::uint32_t(arrayoffset + 4 * i), 4};
}

// The last span runs from team to the end of the record, so a plain value added behind team is
// carried without a new entry. A pointer does not belong there, as its raw address would be
// carried too.
constexpr FieldDesc kSkaterFields[] = {
    FIELD(Skater, next, FIELD_SKATER, kSaved),
    FIELD(Skater, link2, FIELD_SKATER, kSaved),
    FIELD_SPAN(Skater, word0, offsetof(Skater, flag) - offsetof(Skater, word0), kSaved),
    FIELD(Skater, flag, FIELD_CHAR, kSaved),
    FIELD(Skater, value, FIELD_FLOAT, kSaved),
    FIELD(Skater, current, FIELD_BLOCK, kSaved),
    FIELD(Skater, base, FIELD_BLOCK, kSaved),
    FIELD(Skater, modifiers, FIELD_BLOCK, kSaved),
    FIELD(Skater, modbytes, FIELD_BLOCK, kSaved),
    // The order lists' links: the walks of the clock second follow them
    // before the tick rebuilds the lists.
    FIELD(Skater, nodes, FIELD_BLOCK, FIELD_WHOLE_ONLY),
    FIELD(Skater, energy, FIELD_INT, kSaved),
    FIELD(Skater, drainPhase, FIELD_INT, kSaved),
    FIELD(Skater, shiftTicks, FIELD_INT, kSaved),
    FIELD(Skater, targetChanged, FIELD_BOOL, kSaved),
    FIELD(Skater, receptionTick, FIELD_INT, FIELD_WHOLE_ONLY),
    FIELD(Skater, shiftSeconds, FIELD_INT, kSaved),
    // What the match flow keeps: plain values.
    FIELD_SPAN(Skater, team, sizeof(Skater) - offsetof(Skater, team), kSaved),
};
// Holds words14 directly in front of flag, so the span from word0 ends with it and takes in no
// stray member or padding there.
static_assert(offsetof(Skater, words14) + sizeof(Skater::words14) == offsetof(Skater, flag));

// The entries for line split its 14 words by meaning: words 0 and 1 plain, 2 to 9 skaters, 10 and
// 11 plain from byte 40, 12 and 13 skaters. A skater's handle listed as plain bytes would lose its
// kind.
constexpr FieldDesc kCoachFields[] = {
    FIELD(Coach, opponent, FIELD_TEAM, kSaved),
    FIELD(Coach, lineup, FIELD_LINEUP, kSaved),
    FIELD(Coach, offencePhase, FIELD_INT, kSaved),
    FIELD(Coach, skatersAllowed, FIELD_CHAR, kSaved),
    FIELD_SPAN(Coach, faceoffWord, 4, kSaved),
    FIELD(Coach, pendingStrategy, FIELD_BLOCK, kSaved),
    FIELD(Coach, activeStrategy, FIELD_BLOCK, kSaved),
    FIELD(Coach, bigHits, FIELD_INT, kSaved),
    FIELD(Coach, goals, FIELD_SHORT, kSaved),
    FIELD(Coach, shootoutGoals, FIELD_SHORT, kSaved),
    {FIELD_SKATER | 8u << 8 | FIELD_POINTER, kSaved, offsetof(Coach, faceoffRefs), 4},
    {FIELD_SKATER | 8u << 8 | FIELD_POINTER, kSaved, offsetof(Coach, faceoffRefs) + 8, 4},
    {FIELD_SKATER | 8u << 8 | FIELD_POINTER, kSaved, offsetof(Coach, faceoffRefs) + 16, 4},
    FIELD(Coach, intentFlags, FIELD_BLOCK, kSaved),
    FIELD(Coach, lineOnIce, FIELD_CHAR, kSaved),
    FIELD(Coach, goalie, FIELD_SKATER, kSaved),
    FIELD(Coach, goalieInNet, FIELD_SKATER, kSaved),
    FIELD(Coach, pullRequestPending, FIELD_CHAR, kSaved),
    FIELD(Coach, byte, FIELD_CHAR, kSaved),
    FIELD(Coach, pullGoalieOption, FIELD_CHAR, kSaved),
    FIELD(Coach, oneTimerTimer, FIELD_CHAR, kSaved),
    FIELD(Coach, oneTimerTarget, FIELD_CHAR, kSaved),
    FIELD(Coach, team, FIELD_CHAR, kSaved),
    FIELD(Coach, rushTimer, FIELD_INT, kSaved),
    FIELD(Coach, oneTimerRequest, FIELD_INT, kSaved),
    FIELD(Coach, lineTable, FIELD_BLOCK, kSaved),
    FIELD(Coach, pairA, FIELD_SKATER, kSaved),
    FIELD(Coach, pairB, FIELD_SKATER, kSaved),
    FIELD(Coach, pairTimer, FIELD_INT, kSaved),
    // What the match flow keeps.
    FIELD(Coach, extraattacker, FIELD_CHAR, kSaved),
    FIELD(Coach, skatercount, FIELD_CHAR, kSaved),
    FIELD(Coach, normalskatercount, FIELD_CHAR, kSaved),
    FIELD(Coach, storyteam, FIELD_INT, kSaved),
    FIELD(Coach, storyplayer, FIELD_BLOCK, kSaved),
    FIELD(Coach, matchend, FIELD_INT, kSaved),
    FIELD_SPAN(Coach, line, 8, kSaved),
    SkaterWord<Coach>(offsetof(Coach, line), 2),
    SkaterWord<Coach>(offsetof(Coach, line), 3),
    SkaterWord<Coach>(offsetof(Coach, line), 4),
    SkaterWord<Coach>(offsetof(Coach, line), 5),
    SkaterWord<Coach>(offsetof(Coach, line), 6),
    SkaterWord<Coach>(offsetof(Coach, line), 7),
    SkaterWord<Coach>(offsetof(Coach, line), 8),
    SkaterWord<Coach>(offsetof(Coach, line), 9),
    {FIELD_BLOCK, kSaved, offsetof(Coach, line) + 40, 8},
    SkaterWord<Coach>(offsetof(Coach, line), 12),
    SkaterWord<Coach>(offsetof(Coach, line), 13),
    SkaterWord<Coach>(offsetof(Coach, touchers), 0),
    SkaterWord<Coach>(offsetof(Coach, touchers), 1),
    SkaterWord<Coach>(offsetof(Coach, touchers), 2),
    SkaterWord<Coach>(offsetof(Coach, onice), 0),
    SkaterWord<Coach>(offsetof(Coach, onice), 1),
    SkaterWord<Coach>(offsetof(Coach, onice), 2),
    SkaterWord<Coach>(offsetof(Coach, onice), 3),
    SkaterWord<Coach>(offsetof(Coach, onice), 4),
    SkaterWord<Coach>(offsetof(Coach, onice), 5),
    SkaterWord<Coach>(offsetof(Coach, onice), 6),
    SkaterWord<Coach>(offsetof(Coach, onice), 7),
    FIELD(Coach, skatersonice, FIELD_CHAR, kSaved),
    FIELD(Coach, goaliepulled, FIELD_CHAR, kSaved),
    FIELD(Coach, teamModifiers, FIELD_BLOCK, kSaved),
};
// The elements above are listed by hand: 14 words make 56 bytes, 3 make 12 and 8 make 32. Resizing
// an array stops the build here until its entries are brought into line.
static_assert(sizeof(Coach::line) == 56 && sizeof(Coach::touchers) == 12 &&
              sizeof(Coach::onice) == 32);
// The four-byte span at faceoffWord also carries faceoffSpotCode, which must therefore stay two
// bytes behind it.
static_assert(offsetof(Coach, faceoffSpotCode) == offsetof(Coach, faceoffWord) + 2);

// The match snapshot (value 1) takes the lineup's words; the whole state
// takes them too, with the on-ice slots, strategy positions, chain and
// order lists that the tick works from.
constexpr std::uint32_t kLineupMask = 2 | FIELD_WHOLE_ONLY;
constexpr std::uint32_t kSkaterPointer =
    FIELD_SKATER | std::uint32_t(sizeof(Skater*)) << 8 | FIELD_POINTER;
// Five single fields, seven slots, seven strategy positions, the chain and the lists make 21. The
// loop's last pass, i = 6, fills entries 11 and 18, so a longer array means moving the fixed
// indices 12, 19 and 20 and the size.
constexpr std::array<FieldDesc, 21> LineupFields() {
    std::array<FieldDesc, 21> t{};
    t[0] = FIELD(TeamLineup, puckChaser, FIELD_SKATER, kLineupMask);
    t[1] = FIELD(TeamLineup, shiftTicks, FIELD_SHORT, kLineupMask);
    t[2] = FIELD(TeamLineup, flags, FIELD_CHAR, kLineupMask);
    t[3] = FIELD(TeamLineup, occupied, FIELD_CHAR, kLineupMask);
    t[4] = FIELD(TeamLineup, goalieFar, FIELD_CHAR, kLineupMask);
    for (std::uint32_t i = 0; i < 7; ++i) {
        t[5 + i] = {kSkaterPointer, FIELD_WHOLE_ONLY,
                    std::uint32_t(offsetof(TeamLineup, slot) + i * sizeof(Skater*)), 4};
        t[12 + i] = {kSkaterPointer, FIELD_WHOLE_ONLY,
                     std::uint32_t(offsetof(TeamLineup, strategyPositions) + i * sizeof(Skater*)),
                     4};
    }
    t[19] = {kSkaterPointer, FIELD_WHOLE_ONLY, std::uint32_t(offsetof(TeamLineup, onIceChain)), 4};
    t[20] = {FIELD_BLOCK, FIELD_WHOLE_ONLY, std::uint32_t(offsetof(TeamLineup, lists)),
             std::uint32_t(sizeof(TeamLineup::lists))};
    return t;
}
// Must stay an object with static storage, because kLineupTable keeps a pointer to its data.
constexpr auto kLineupFields = LineupFields();

constexpr FieldTable kSkaterTable = FIELD_TABLE(kSkaterFields);
constexpr FieldTable kCoachTable = FIELD_TABLE(kCoachFields);
constexpr FieldTable kLineupTable{kLineupFields.data(), int(kLineupFields.size())};

} // namespace

const FieldTable& SKATER_FieldTable() {
    return kSkaterTable;
}
const FieldTable& COACH_FieldTable() {
    return kCoachTable;
}
const FieldTable& TEAMLINEUP_FieldTable() {
    return kLineupTable;
}
