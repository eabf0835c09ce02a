/*
 * Sorts both teams' skaters into numbered slots, derives counts and a manpower code from them, and
 * picks who should cover whom. DEFENCE_SelectTeams settles possession, counts the rush and drives
 * the attacking team's phase, while DEFENCE_Update rebuilds slots, census, code and box before
 * marks are assigned. Almost everything passes through one shared state, so later steps read what
 * earlier ones left there. The coverage object holds lists of attacking slots per defending slot,
 * filled from a table by manpower code and then adjusted by swapping lists between defenders.
 */
#include "cmn/ai/team/defence/nd_defense.h"

#include "cmn/ai/clockstate.h"
#include "cmn/ai/core/aicontrol.h"
#include "cmn/ai/core/aituning.h"
#include "cmn/ai/core/onice.h"
#include "cmn/ai/core/puckpath.h"
#include "cmn/ai/core/stratpos.h"
#include "cmn/ai/core/teamlist.h"
#include "cmn/ai/fieldtable.h"
#include "cmn/ai/matchstate.h"
#include "cmn/ai/rink.h"
#include "cmn/ai/team/defence/defcover.h"
#include "cmn/ai/team/defence/defhelpers.h"
#include "cmn/ai/team/offence/cshoot.h"
#include "cmn/ai/team/offence/stratoff_rush.h"
#include "cmn/gameinterface/gamedata.h"

#include <array>
#include <cstddef>

using namespace defence;

// Rewritten by DEFENCE_RunOffenceStrategy, which runs in offence phase 1; in the other phases the
// last value stays until a reset.
std::int32_t g_TeamAIStrategyCode = 0;

namespace {

// Indexed by the number of filled slots: A for the attackers, B for the defenders. The non-zero
// entries are distinct primes, so a product identifies one pairing. Five against five is 5 * 17 =
// 85, and fewer than three on either side gives 0.
constexpr int kManpowerA[7] = {0, 0, 0, 2, 3, 5, 7};
constexpr int kManpowerB[7] = {0, 0, 0, 11, 13, 17, 19};

// Side 0 is the attacking team and side 1 the defending one. The skater pointers are borrowed. The
// field table describes this layout by offset, so a new member that must survive a snapshot needs
// an entry there.
struct DefenceState {
    Skater* slots[2][7] = {};
    std::int32_t manpower = 85;
    std::int32_t refresh = 0;
    Skater* box[4] = {};
    std::int32_t census[2][6] = {};
    BreakawayCounts rush;
};
DefenceState s_state;
constexpr std::uint32_t kSkaterPointer =
    FIELD_SKATER | std::uint32_t(sizeof(Skater*)) << 8 | FIELD_POINTER;
// Saved by the match's snapshots too (visitor values 0 and 1): the slots,
// census and rush counts hold through a stoppage untouched, so a face-off's
// restore and a loaded save start the next play from the same defence.
constexpr std::uint32_t kSnapshotMask = 3;
constexpr std::array<FieldDesc, 22> kDefenceFields = [] {
    // The size is 14 slot pointers, 4 box pointers and 4 plain fields. Writing a 23rd entry
    // without raising it fails to compile, since the table is built in a constant expression.
    std::array<FieldDesc, 22> t{};
    std::size_t n = 0;
    for (std::uint32_t i = 0; i < 14; ++i)
        t[n++] = {kSkaterPointer, kSnapshotMask,
                  std::uint32_t(offsetof(DefenceState, slots) + i * sizeof(Skater*)), 4};
    for (std::uint32_t i = 0; i < 4; ++i)
        t[n++] = {kSkaterPointer, kSnapshotMask,
                  std::uint32_t(offsetof(DefenceState, box) + i * sizeof(Skater*)), 4};
    t[n++] = FIELD(DefenceState, manpower, FIELD_INT, kSnapshotMask);
    t[n++] = FIELD(DefenceState, refresh, FIELD_INT, kSnapshotMask);
    t[n++] = FIELD(DefenceState, census, FIELD_BLOCK, kSnapshotMask);
    t[n++] = FIELD(DefenceState, rush, FIELD_BLOCK, kSnapshotMask);
    return t;
}();
CTeamDefence s_defence;
CTeamDefence* s_current = nullptr;

// The other team's record (the records' own opponent links are not kept).
Coach* Opponent(const Coach* c) {
    // Null for a missing coach or a team number of 2 or more, so callers can test this one result
    // for both.
    return c && c->team < 2 ? COACH_Get(1 - c->team) : nullptr;
}

struct Keyed {
    Skater* s;
    float key;
};

// Insertion sort on the key: equal keys keep their entry order.
void SortByKey(Keyed* k, int n) {
    for (int i = 1; i < n; ++i) {
        const Keyed v = k[i];
        int j = i - 1;
        while (j >= 0 && k[j].key > v.key) {
            k[j + 1] = k[j];
            --j;
        }
        k[j + 1] = v;
    }
}

float PuckX() {
    return Pos(AI_GetPuck())[0];
}

CAIObject* NetAt(int positive) {
    return AIOBJ_Get(positive ? AI_HANDLE_NET_POS : AI_HANDLE_NET_NEG);
}

std::uint32_t StrategyWord(const Coach* c) {
    // A coach without a valid team yields 0, which reads as the lowest setting in each bit field.
    return c && c->team < 2 ? g_GameData.team[c->team].wordD : 0u;
}

// The team's deepest skater: the head of its depth list, the next one when
// the head is a goalie.
Skater* Deepest(int team) {
    Skater* s = TEAMLIST_First(team, 0);
    if (s && AI_IsGoalie(s))
        s = TEAMLIST_Next(s, 0);
    return s;
}

int Count(Skater* const* slots) {
    // Counts slots 1 to 6; slot 0 is left out, so it has no effect on the manpower code.
    int n = 0;
    for (int i = 1; i <= 6; ++i)
        n += slots[i] != nullptr;
    return n;
}

bool Contains(Skater* const* seven, const Skater* s) {
    for (int i = 0; i < 7; ++i)
        if (seven[i] == s)
            return true;
    return false;
}

} // namespace

BreakawayCounts& TEAMAI_GetBreakawayCounts() {
    return s_state.rush;
}

CTeamDefence::CTeamDefence() {
    // An entry of -1 stands for no attacker.
    for (auto& l : formation)
        for (auto& e : l)
            e = -1;
    for (auto& l : working)
        for (auto& e : l)
            e = -1;
}

std::int32_t* CTeamDefence::Working(int slot) {
    // Rows of the working table are stored in the order 1, 3, 2, 4, 6, 5, so slot 2 is row 2 and
    // slot 3 is row 1. Go through this mapping rather than indexing by slot.
    static constexpr int kIndex[7] = {-1, 0, 2, 1, 3, 5, 4};
    return slot >= 1 && slot <= 6 ? working[kIndex[slot]] : nullptr;
}

// Clears the coverage lists and makes the object available, but leaves slots, census and rush
// counts alone; DEFENCE_Reset does the reverse.
void DEFENCE_Create() {
    s_defence = CTeamDefence();
    s_current = &s_defence;
}

void DEFENCE_Destroy() {
    // The object is static, so nothing is freed. DEFENCE_Update checks the pointer and skips
    // marking from here on.
    s_current = nullptr;
}

CTeamDefence* DEFENCE_Get() {
    return s_current;
}

void DEFENCE_Reset() {
    s_state = DefenceState();
    g_TeamAIStrategyCode = 0;
    DEFENCE_ClearPlays();
}

Skater* DEFENCE_Slot(int side, int slot) {
    return side >= 0 && side < 2 && slot >= 0 && slot < 7 ? s_state.slots[side][slot] : nullptr;
}

Skater* DEFENCE_BoxMember(int i) {
    return i >= 0 && i < 4 ? s_state.box[i] : nullptr;
}

std::int32_t DEFENCE_GetManpowerCode() {
    return s_state.manpower;
}

std::int32_t DEFENCE_GetRefreshCounter() {
    return s_state.refresh;
}

const std::int32_t* DEFENCE_Census(int side) {
    // Returns the live counters, which the next census overwrites. Any side value other than
    // DEFENCE_DEFENDING selects the attackers.
    return s_state.census[side == DEFENCE_DEFENDING ? 1 : 0];
}

Coach* DEFENCE_AttackingCoach() {
    return AI_GetPossessionCoach();
}

Coach* DEFENCE_DefendingCoach() {
    Coach* a = AI_GetPossessionCoach();
    return Opponent(a);
}

// The puck's z in the attacking team's direction: positive in the half it attacks, negative in its
// own. With nobody in possession the result is 0, the same as centre ice.
float DEFENCE_PuckDepth() {
    const Coach* a = AI_GetPossessionCoach();
    if (!a)
        return 0;
    const float z = Pos(AI_GetPuck())[2];
    return Coach::AttackDirection(a) ? z : -z;
}

int DEFENCE_SlotOf(int side, const Skater* s) {
    // Empty slots hold null, so a null skater would otherwise match the first of them.
    if (!s)
        return -1;
    for (int i = 1; i <= 6; ++i)
        if (DEFENCE_Slot(side, i) == s)
            return i;
    return -1;
}

float DEFENCE_PressureLevel(const Skater* s) {
    if (!s || !s->ownCoach)
        return 0.2f;
    const std::uint32_t word = StrategyWord(s->ownCoach);
    const CAIObject* net = AttackNet(s);
    const float netz = net ? Pos(net)[2] : (AttacksPositive(s) ? RINK_GOALLINE : -RINK_GOALLINE);
    // The product is positive when the puck is in the half of the attacked net. A puck exactly at
    // z = 0 counts as not offensive.
    const bool offensive = Pos(AI_GetPuck())[2] * netz > 0;
    // Two three-bit settings share the word, at bit 27 for the offensive half and bit 24 for the
    // other. A field of 0 to 7 gives levels from 0.2 to 1.6; field 4 gives 1.0.
    const std::uint32_t field = (word >> (offensive ? 27 : 24)) & 7;
    return static_cast<float>(field + 1) * 0.2f;
}

bool DEFENCE_LineupChanged(const Coach* team, int side) {
    if (!team || !team->lineup)
        return false;
    // Looks for a lineup skater who has no slot yet. A skater who merely left is not noticed here
    // and drops out at the next periodic rebuild.
    for (Skater* s : team->lineup->slot)
        if (s && !Contains(s_state.slots[side == DEFENCE_DEFENDING ? 1 : 0], s))
            return true;
    return false;
}

namespace {

// Returns whether the slots were rebuilt.
bool AssignSlots(Coach* team, bool attacking) {
    if (!team || !team->lineup)
        return false;
    const int side = attacking ? 0 : 1;
    Skater** slots = s_state.slots[side];
    // The slots are kept while both sides have a slot 1, the lineup brought nobody new and the
    // refresh counter is not 0. This keeps numbers steady between rebuilds, as marks refer to
    // skaters by slot.
    if (s_state.slots[0][1] && s_state.slots[1][1] && !DEFENCE_LineupChanged(team, side) &&
        s_state.refresh != 0)
        return false;
    const TeamLineup* l = team->lineup;
    for (int i = 0; i < 7; ++i)
        slots[i] = nullptr;
    slots[0] = l->slot[0];
    const int dir = Coach::AttackDirection(team);
    // Attackers are measured from the net they attack and defenders from their own, which is the
    // same net, so equal slot numbers on both sides tend to face each other.
    const CAIObject* net = NetAt(attacking ? dir : !dir);
    const float* np = Pos(net);
    const bool deepPuck = attacking && DEFENCE_PuckDepth() > RINK_BLUELINE;
    const Skater* carrier = AI_GetPuckCarrier();
    Keyed keyed[6];
    int n = 0;
    for (int i = 1; i <= 6; ++i) {
        Skater* s = l->slot[i];
        bool seen = !s;
        // A skater listed twice in the lineup gets a single entry.
        for (int j = 0; j < n && !seen; ++j)
            seen = keyed[j].s == s;
        if (seen)
            continue;
        const float* p = Pos(s);
        const float d = Dist(p, np);
        float key = d;
        // Inside goal-line distance the key becomes a ratio that favours skaters close to the net:
        // d = 500 at z = 952 gives 500 / 1000 = 0.5. Further out the key is the raw distance.
        if (d < RINK_GOALLINE)
            key = d / (Abs(p[2]) + 48.0f);
        if (deepPuck && (s == carrier || s == l->puckChaser))
            key *= 0.7692308f;
        keyed[n++] = {s, key};
    }
    SortByKey(keyed, n);
    Keyed groups[2][3];
    int sizes[2] = {0, 0};
    int taken = 0;
    for (int i = 0; i < n; ++i) {
        // Skips a key of zero or NaN, which cannot be ranked.
        if (!(keyed[i].key > 0))
            continue;
        // The three smallest keys form slots 1 to 3 and the rest slots 4 to 6. At most six skaters
        // arrive, so neither group overflows. The negated x then orders each group from largest x
        // to smallest.
        const int g = taken < 3 ? 0 : 1;
        groups[g][sizes[g]++] = {keyed[i].s, -Pos(keyed[i].s)[0]};
        ++taken;
    }
    for (int g = 0; g < 2; ++g) {
        SortByKey(groups[g], sizes[g]);
        for (int i = 0; i < sizes[g]; ++i)
            slots[1 + 3 * g + i] = groups[g][i].s;
    }
    // With two skaters in the second group they take slots 4 and 6 and leave 5 empty. The
    // formation table and the partner test for pursuit count on this.
    if (!slots[6]) {
        slots[6] = slots[5];
        slots[5] = nullptr;
    }
    // Puts slots 1 and 4 on the puck's side: they hold the largest x by default and trade with 3
    // and 6 when the puck is at negative x.
    if (PuckX() < 0) {
        std::swap(slots[1], slots[3]);
        if (slots[6])
            std::swap(slots[4], slots[6]);
    }
    return true;
}

} // namespace

void DEFENCE_AssignSlots(Coach* team, bool attacking) {
    AssignSlots(team, attacking);
}

void DEFENCE_TakeCensus(int side) {
    std::int32_t* c = s_state.census[side == DEFENCE_DEFENDING ? 1 : 0];
    for (int i = 0; i < 6; ++i)
        c[i] = 0;
    for (Skater* s : s_state.slots[side == DEFENCE_DEFENDING ? 1 : 0]) {
        if (!OnIce(s)) {
            // A slot that fails the on-ice test adds 2, so entry 0 is twice the number of such
            // slots. All seven slots are visited, including slot 0.
            c[0] += 2;
            continue;
        }
        const float d = OwnDepth(s);
        // Each skater on the ice is counted twice, once by zone in entries 1 to 3 (own, middle,
        // attacking) and once by half in 4 and 5. A skater deep in his own zone raises entries 1
        // and 5.
        ++c[d < -RINK_BLUELINE ? 1 : d > RINK_BLUELINE ? 3 : 2];
        ++c[d < 0 ? 5 : 4];
    }
}

std::int32_t DEFENCE_ManpowerCode() {
    // Reads the slots, so both sides must be assigned first. Five attackers against four defenders
    // give 5 * 13 = 65.
    return kManpowerA[Count(s_state.slots[0])] * kManpowerB[Count(s_state.slots[1])];
}

void DEFENCE_SetupBox(Coach* defending) {
    for (Skater*& b : s_state.box)
        b = nullptr;
    Coach* attacking = Opponent(defending);
    // A null defending coach has no opponent, so the first test returns before defending is
    // dereferenced. The manpower code must already be current, because 119 (six against five) gets
    // no box.
    if (!attacking || defending->skatersAllowed >= attacking->skatersAllowed ||
        DEFENCE_PuckDepth() < RINK_BLUELINE || s_state.manpower == 119)
        return;
    Keyed k[4];
    int n = 0;
    for (int i = 1; i <= 4; ++i)
        if (Skater* s = s_state.slots[1][i])
            k[n++] = {s, 1000.0f / (Abs(Pos(s)[2]) + 48.0f)};
    SortByKey(k, n);
    const bool puckRight = PuckX() >= 0;
    for (int pair = 0; pair < 2; ++pair) {
        Skater* a = 2 * pair < n ? k[2 * pair].s : nullptr;
        Skater* b = 2 * pair + 1 < n ? k[2 * pair + 1].s : nullptr;
        // Within each pair the skater on the puck's side goes first, making box entries 0 and 2
        // the puck-side ones.
        if (a && b && (puckRight ? Pos(b)[0] > Pos(a)[0] : Pos(b)[0] < Pos(a)[0]))
            std::swap(a, b);
        s_state.box[2 * pair] = a;
        s_state.box[2 * pair + 1] = b;
    }
}

void DEFENCE_OrderBoxForwards() {
    Skater** s = s_state.slots[1];
    auto deeper = [](const Skater* a, const Skater* b) {
        return a && b && OwnDepth(a) < OwnDepth(b);
    };
    // Two compare-and-swap steps bring the deepest of slots 1 to 3 into slot 2. An empty slot
    // never counts as deeper, so it is not swapped.
    const bool first = deeper(s[1], s[2]);
    if (first)
        std::swap(s[1], s[2]);
    const bool second = deeper(s[3], s[2]);
    if (second)
        std::swap(s[2], s[3]);
    // After both swaps the skaters in 1 and 3 have moved across, so their sides are checked again
    // and slot 1 goes back to the one nearer the puck's side.
    if (first && second && s[1] && s[3]) {
        const bool wrong = PuckX() < 0 ? Pos(s[1])[0] > Pos(s[3])[0] : Pos(s[1])[0] < Pos(s[3])[0];
        if (wrong)
            std::swap(s[1], s[3]);
    }
}

void DEFENCE_CountRush() {
    BreakawayCounts& r = s_state.rush;
    // Cleared before the team check, so the counts read zero when there is no possession.
    r = BreakawayCounts();
    Coach* att = AI_GetPossessionCoach();
    Coach* def = Opponent(att);
    if (!att || !def)
        return;
    const float puck = DEFENCE_PuckDepth();
    Skater* list[kListLimit];
    int n = 0;
    for (Skater* s = TEAMLIST_First(att->team, 0); s && n < kListLimit; s = TEAMLIST_Next(s, 0))
        list[n++] = s;
    const Skater* carrier = AI_GetPuckCarrier();
    auto active = [](const Skater* s) {
        const SAIControl* c = AI_GetControl(s->handle);
        // Only skaters with a role position from 1 to 6 whose current action is not kind 6 take
        // part in the count.
        return s->role && s->role->position >= 1 && s->role->position <= 6 &&
               !(c && c->actionKind == 6);
    };
    const Skater* lastRusher = nullptr;
    for (int i = n - 1; i >= 0; --i) {
        const Skater* s = list[i];
        // An attacker joins the rush if he is no more than 576 units behind the puck. The carrier
        // himself is not counted.
        if (!active(s) || s == carrier || OwnDepth(s) < puck - 576.0f)
            continue;
        ++r.attackers;
        // Bits 3 to 5 of the octant mask add up to three to the defender count for this attacker.
        const std::uint8_t rear = s->role->nearOctants & 0x38;
        r.defenders = static_cast<std::uint8_t>(r.defenders + ((rear >> 3) & 1) +
                                                ((rear >> 4) & 1) + ((rear >> 5) & 1));
        // The walk runs from the end of the depth list to its head, so the last one stored is the
        // deepest attacker in the rush.
        lastRusher = s;
    }
    const int dir = Coach::AttackDirection(att);
    // Defenders are counted from 168 units behind that attacker: at depth 300 the line is 132, so
    // a defender at 140 counts and one at 120 does not. Without such an attacker the line is 384
    // behind the puck.
    const float line = lastRusher ? OwnDepth(lastRusher) - 168.0f : puck - 384.0f;
    int guard = 0;
    for (Skater* s = TEAMLIST_First(def->team, 0); s && guard < kListLimit;
         s = TEAMLIST_Next(s, 0), ++guard) {
        if (!active(s))
            continue;
        const float z = Pos(s)[2];
        if ((dir ? z : -z) >= line)
            ++r.defenders;
    }
}

int DEFENCE_UpdateOffencePhase(Coach* coach) {
    if (!coach)
        return 0;
    int phase;
    if (const Skater* carrier = AI_GetPuckCarrier()) {
        const float d = OwnDepth(carrier);
        // Phase 3 is the own end, 2 the middle and 1 the attacking end. With a carrier, phase 1
        // already starts 96 units short of the blue line, but an offside holds it at 2.
        phase = d < -(RINK_BLUELINE + 96.0f)                             ? 3
                : d < RINK_BLUELINE - 96.0f || RULES().ruleevent.offside ? 2
                                                                         : 1;
    } else {
        const Skater* near = TEAMLIST_First(coach->team, 1);
        const float z = Pos(AI_GetPuck())[2];
        float e;
        if (near)
            e = (OwnDepth(near) + (AttacksPositive(near) ? z : -z)) / 2;
        else
            e = Coach::AttackDirection(coach) ? z : -z;
        phase = e < -RINK_BLUELINE ? 3 : e < RINK_BLUELINE ? 2 : 1;
    }
    coach->offencePhase = phase;
    return phase;
}

void DEFENCE_RunOffenceStrategy(Coach* coach) {
    if (!coach)
        return;
    const Coach* other = Opponent(coach);
    if (CLOCK_IsStopped())
        g_TeamAIStrategyCode = 1;
    else if (other && coach->skatersAllowed > other->skatersAllowed)
        g_TeamAIStrategyCode = coach->activeStrategy.powerPlayStrategy;
    else
        g_TeamAIStrategyCode = coach->activeStrategy.lineStrategy[coach->lineOnIce % 5];
    // The rush runs while its timer does; a shot or the timer's end hands
    // over to the set plays.
    if (coach->rushTimer == 0) {
        // A timer of 0 means the rush is over. One set to 3 gives three calls of rushing and set
        // plays from the fourth, since it is lowered before the rush runs. A negative timer is not
        // counted down.
        STRAT_RunSetPlays(coach);
        return;
    }
    if (coach->rushTimer > 0)
        --coach->rushTimer;
    if (SHOT_IsActive()) {
        coach->rushTimer = 0;
        STRAT_RunSetPlays(coach);
    } else {
        STRAT_StartRush(coach);
    }
}

void DEFENCE_SwitchOffencePhase(Coach* coach) {
    if (!coach)
        return;
    // Must be read before the update, which overwrites offencePhase; the change test and the timer
    // start both depend on it.
    const int previous = coach->offencePhase;
    const int phase = DEFENCE_UpdateOffencePhase(coach);
    if (phase != previous)
        STRAT_ClearRushLeader();
    if (phase == 1) {
        const std::int32_t rush = AI_GetTuning().rushtime;
        // Uses the rush counts, so DEFENCE_CountRush has to run first. A loose puck with no pass
        // receiver and defenders in the way starts no timer, and the attack goes straight to set
        // plays.
        const bool held = !AI_GetPuckCarrier() && !PASS_HasReceiver() && s_state.rush.defenders;
        if (previous != 1 && rush >= 0 && !held)
            coach->rushTimer = rush;
        DEFENCE_RunOffenceStrategy(coach);
    } else {
        // Zeroing the timer here lets the next entry into phase 1 start without time left over
        // from an earlier rush.
        coach->rushTimer = 0;
        if (!STRAT_GetRushLeader())
            STRAT_OrderPositionsB(coach);
    }
}

void DEFENCE_SelectTeams() {
    Coach* att = AI_GetPossessionCoach();
    if (CLOCK_IsStopped()) {
        // During a stoppage possession goes to the side named by the shootout state, if that gives
        // a coach.
        Coach* named = COACH_Get(SHOOTOUT_GetSide());
        if (named && named != att)
            AI_SetTeamInPossession(named);
        att = named ? named : att;
    } else if (att && att->lineup && Opponent(att) && !AI_GetPuckCarrier() &&
               !(att->lineup->flags & 0x10) && !GAME_IsShootout()) {
        Skater* deepest = Deepest(att->team);
        if (deepest && deepest != att->lineup->puckChaser) {
            const int field = static_cast<int>((StrategyWord(att) >> 27) & 7);
            // A higher field looks less far along the puck's path: field 3 asks for position 7,
            // field 7 for position 3.
            const CFVector3 puck = CPuckPath::GetPosition(10 - field, false);
            const float p[3] = {puck.x, puck.y, puck.z};
            const float* net = Pos(NetAt(!Coach::AttackDirection(att)));
            // If the deepest skater is further from his own net than the puck will be, the puck is
            // behind the whole team and possession passes to the opponent.
            if (DistSq(net, Pos(deepest)) > DistSq(net, p)) {
                att = Opponent(att);
                AI_SetTeamInPossession(att);
            }
        }
    }
    // Possession is settled before this point because DEFENCE_CountRush reads it again from the
    // shared match state rather than from att.
    if (att && Opponent(att) && GAME_IsPlayLive()) {
        DEFENCE_CountRush();
        DEFENCE_SwitchOffencePhase(att);
    }
}

void DEFENCE_Update() {
    Coach* att = AI_GetPossessionCoach();
    Coach* def = Opponent(att);
    if (!att || !def || CLOCK_IsStopped() || GAME_IsPlayStopped())
        return;
    // Wraps the counter so that slots are rebuilt at 0 and then at least every 11 updates. A
    // negative value is also brought back to 0.
    if (s_state.refresh > 10 || s_state.refresh < 0)
        s_state.refresh = 0;
    AssignSlots(att, true);
    // Both sides are assigned before the counter moves, so they rebuild on the same update. Census
    // and code follow because they read the slots.
    const bool rebuilt = AssignSlots(def, false);
    DEFENCE_TakeCensus(DEFENCE_ATTACKING);
    DEFENCE_TakeCensus(DEFENCE_DEFENDING);
    s_state.manpower = DEFENCE_ManpowerCode();
    // The box is chosen when the defending slots were rebuilt and otherwise keeps its members,
    // while the forwards are reordered on each update as long as box entry 0 is filled.
    if (rebuilt)
        DEFENCE_SetupBox(def);
    if (s_state.box[0])
        DEFENCE_OrderBoxForwards();
    if (s_current)
        s_current->AssignMarks();
    ++s_state.refresh;
}

// Formation table: per manpower code the lists of defending slots 1..6.
namespace {
struct FormationRow {
    int code;
    std::int8_t lists[6][3];
};
constexpr std::int8_t N = -1;
// Each list belongs to one defending slot and names attacking slots in order of importance. Code
// 65, five against four, leaves defender 4 with attackers 4 and 6. The 16 rows cover every pairing
// of three to six skaters a side.
constexpr FormationRow kFormations[] = {
    {22, {{1, N, N}, {2, N, N}, {3, N, N}, {N, N, N}, {N, N, N}, {N, N, N}}},
    {26, {{1, N, N}, {2, N, N}, {3, N, N}, {2, N, N}, {N, N, N}, {N, N, N}}},
    {33, {{1, 2, N}, {4, N, N}, {3, 2, N}, {N, N, N}, {N, N, N}, {N, N, N}}},
    {34, {{1, N, N}, {2, N, N}, {3, N, N}, {1, 2, N}, {N, N, N}, {3, 2, N}}},
    {38, {{1, N, N}, {2, N, N}, {3, N, N}, {1, N, N}, {2, N, N}, {3, N, N}}},
    {39, {{1, N, N}, {2, N, N}, {3, N, N}, {4, N, N}, {N, N, N}, {N, N, N}}},
    {51, {{1, N, N}, {2, N, N}, {3, N, N}, {4, N, N}, {N, N, N}, {4, N, N}}},
    {55, {{1, 2, N}, {4, 6, N}, {3, 2, N}, {N, N, N}, {N, N, N}, {N, N, N}}},
    {57, {{1, N, N}, {2, N, N}, {3, N, N}, {1, 2, N}, {4, N, N}, {3, 2, N}}},
    {65, {{1, N, N}, {2, N, N}, {3, N, N}, {4, 6, N}, {N, N, N}, {N, N, N}}},
    {77, {{1, 2, N}, {4, 6, 5}, {3, 2, N}, {N, N, N}, {N, N, N}, {N, N, N}}},
    {85, {{1, N, N}, {2, N, N}, {3, N, N}, {4, N, N}, {N, N, N}, {6, N, N}}},
    {91, {{1, N, N}, {2, N, N}, {3, N, N}, {4, 6, 5}, {N, N, N}, {N, N, N}}},
    {95, {{1, N, N}, {2, N, N}, {3, N, N}, {4, N, N}, {4, 6, N}, {6, N, N}}},
    {119, {{1, N, N}, {2, N, N}, {3, N, N}, {4, 5, N}, {N, N, N}, {6, 5, N}}},
    {133, {{1, N, N}, {2, N, N}, {3, N, N}, {4, N, N}, {5, N, N}, {6, N, N}}},
};
} // namespace

void CTeamDefence::SetFormation(int code) {
    // Clearing first means that a code without a row, such as 0, leaves nobody assigned.
    for (auto& l : formation)
        for (auto& e : l)
            e = -1;
    for (const FormationRow& row : kFormations) {
        if (row.code != code)
            continue;
        for (int d = 0; d < 6; ++d)
            for (int k = 0; k < 3; ++k)
                formation[d][k] = row.lists[d][k];
    }
}

// Decides whether defenders a and b should trade, where a now covers attacker u and b covers v. A
// missing skater, role or net, or an empty first entry, means no trade.
bool CTeamDefence::ShouldSwap(int a, int b, int u, int v) const {
    const Skater* A = DEFENCE_Slot(DEFENCE_DEFENDING, a);
    const Skater* B = DEFENCE_Slot(DEFENCE_DEFENDING, b);
    const Skater* U = u >= 1 ? DEFENCE_Slot(DEFENCE_ATTACKING, u) : nullptr;
    const Skater* V = v >= 1 ? DEFENCE_Slot(DEFENCE_ATTACKING, v) : nullptr;
    if (!A || !B || !U || !V || !A->role || !B->role)
        return false;
    const CAIObject* netActor = DefendNet(A);
    if (!netActor)
        return false;
    const float* N = Pos(netActor);
    const Skater* carrier = AI_GetPuckCarrier();
    const float *pa = Pos(A), *pb = Pos(B), *pu = Pos(U), *pv = Pos(V);
    auto factor = [&](const Skater* D, const float* pd, const Skater* keep, const float* pk,
                      const Skater* other, const float* po) {
        float f = 1.0f;
        if (D->role->WasMarking(keep) && D->role->IsMarking(keep)) {
            // A man already being marked is held on to: the factor drops to 0.5 when he lies
            // directly away from the net, and is halved again for the carrier. This damps
            // switching back and forth.
            f = Clamp(1.0f + MATH_cos((Dir(pd, pk) - Dir(pd, N)).value), 0.5f, 1.0f);
            if (keep == carrier)
                f *= 0.5f;
        } else if (D->role->WasMarking(other) && D->role->IsMarking(other)) {
            // The reverse case: a defender already on the other man gets a factor from 1 to 2,
            // doubled for the carrier, which speeds up the trade.
            f = 1.0f - MATH_cos((Dir(pd, po) - Dir(pd, N)).value);
            if (f < 1.0f)
                f = 1.0f;
            if (other == carrier)
                f *= 2.0f;
        }
        return f;
    };
    const float rA =
        (Dist(pa, pu) + 336.0f) / (Dist(pa, pv) + 336.0f) * factor(A, pa, U, pu, V, pv);
    const float rB =
        (Dist(pb, pv) + 336.0f) / (Dist(pb, pu) + 336.0f) * factor(B, pb, V, pv, U, pu);
    float m = 0;
    const bool carried = U == carrier || V == carrier;
    const float puck = DEFENCE_PuckDepth();
    if (!carried) {
        const bool vNearer = DistSq(pv, N) < DistSq(pu, N);
        const bool uNearer = DistSq(pu, N) < DistSq(pv, N);
        // When neither attacker has the puck, a defenceman paired with a forward is steered to the
        // attacker nearer the net. A bonus of 2 exceeds the 1.2 limit on its own, while 0.6 still
        // needs a ratio product above 0.6.
        if (IsDefenceman(A) && !IsDefenceman(B)) {
            if (Dist(pa, N) <= 960.0f && vNearer)
                m = 2;
            else if (vNearer)
                m = puck < 0 ? 2.0f : 0.6f;
        } else if (IsDefenceman(B) && !IsDefenceman(A)) {
            if (Dist(pb, N) <= 960.0f && uNearer)
                m = 2;
            else if (uNearer)
                m = puck >= 0 ? 0.6f : 2.0f;
        }
    }
    return m + rA * rB > 1.2f;
}

void CTeamDefence::ResolveSwaps() {
    auto tryPair = [this](int a, int b) {
        std::int32_t* la = formation[a - 1];
        std::int32_t* lb = formation[b - 1];
        // The first entries decide, but the whole lists change hands, so secondary attackers move
        // along.
        if (!ShouldSwap(a, b, la[0], lb[0]))
            return false;
        for (int k = 0; k < 3; ++k)
            std::swap(la[k], lb[k]);
        return true;
    };
    // Each attempt sees the lists as the previous ones left them, so changing the order can change
    // the outcome.
    tryPair(2, 1);
    tryPair(2, 3);
    tryPair(1, 3);
    if (DEFENCE_Slot(DEFENCE_DEFENDING, 6)) {
        tryPair(4, 6);
        if (DEFENCE_Slot(DEFENCE_DEFENDING, 5)) {
            tryPair(5, 4);
            tryPair(5, 6);
        }
    }
    const Skater* d1 = DEFENCE_Slot(DEFENCE_DEFENDING, 1);
    const Skater* d2 = DEFENCE_Slot(DEFENCE_DEFENDING, 2);
    const Skater* d3 = DEFENCE_Slot(DEFENCE_DEFENDING, 3);
    if (DEFENCE_PuckDepth() <= RINK_BLUELINE || !d1 || !d2 || !d3)
        return;
    // With the puck in the zone and slots 1 to 3 all back inside it, the one furthest up the ice
    // is picked. A tie for highest gives 0 and no further swap.
    const float z1 = OwnDepth(d1), z2 = OwnDepth(d2), z3 = OwnDepth(d3);
    if (!(z1 < -RINK_BLUELINE && z2 < -RINK_BLUELINE && z3 < -RINK_BLUELINE))
        return;
    int h = 0;
    if (z1 > z2 && z1 > z3)
        h = 1;
    else if (z3 > z1 && z3 > z2)
        h = 3;
    else if (z1 < z2 && z3 < z2)
        h = 2;
    if (h == 0 || IsDefenceman(DEFENCE_Slot(DEFENCE_DEFENDING, h)))
        return;
    // That forward may trade with one of the second group, so he can pick up an attacker further
    // out. The first successful trade ends the search.
    for (int high : {4, 6, 5})
        if (tryPair(h, high))
            return;
}

void* TEAMAI_DefenceState() {
    // The raw address goes together with TEAMAI_DefenceFieldTable, whose offsets are relative to
    // this structure.
    return &s_state;
}
FieldTable TEAMAI_DefenceFieldTable() {
    return FieldTable{kDefenceFields.data(), int(kDefenceFields.size())};
}
