/*
 * Scores what the computer puck carrier can do with the puck (keep, pass, shoot, dump) and carries
 * out the winner. PCAI_UpdateOpponentMasks first stores near and far opponent octants in each
 * player's role; the scores then read those masks with the role's zone flags and depth, so stale
 * masks mean stale decisions. PCAI_Decide filters out carriers that must not act, PCAI_Evaluate
 * builds the four scores, PCAI_Choose compares them, and PCAI_Decide starts the pass, shot, dump
 * or possible deke. Passing also writes receiverScore into the teammates' roles. Distances are in
 * quarter inches, so 48 units make a foot.
 */
#include "cmn/ai/team/pcai.h"

#include "cmn/ai/airecords.h"
#include "cmn/ai/clockstate.h"
#include "cmn/ai/core/aiactor.h"
#include "cmn/ai/core/aiarena.h"
#include "cmn/ai/core/aicontrol.h"
#include "cmn/ai/core/aiobject.h"
#include "cmn/ai/core/aituning.h"
#include "cmn/ai/core/aiutil.h"
#include "cmn/ai/core/evaluate.h"
#include "cmn/ai/core/shoot_machine.h"
#include "cmn/ai/core/teamlist.h"
#include "cmn/ai/gameopt.h"
#include "cmn/ai/matchstate.h"
#include "cmn/ai/rink.h"
#include "cmn/ai/team/defence/nd_defense.h"
#include "cmn/ai/team/offence/cpass.h"
#include "cmn/ai/team/offence/deke.h"
#include "cmn/ai/team/puckplay.h"
#include "lib/platform/math/trig.h"

#include <cmath>

namespace {

// Marks an option that was not scored or is ruled out. It lies so far below the table values that
// bonuses of a few hundred points cannot lift it into contention.
constexpr float kNone = -99999.0f;

// Zone flags in lookup order, and the table rows in their listed order.
constexpr std::uint32_t kLookup[16] = {2,   4,      8,      32,    16,    64,    0x8000, 1,
                                       128, 0x2000, 0x4000, 0x100, 0x200, 0x400, 0x800,  0x1000};
// Differs from kLookup: 0x8000 is tested seventh but owns the last row. A player with both 0x8000
// and 1 set therefore reads row 15, not row 6. Reordering either list changes a different thing:
// priority there, table data here.
constexpr std::uint32_t kRows[16] = {2,      4,      8,     32,    16,    64,    1,      128,
                                     0x2000, 0x4000, 0x100, 0x200, 0x400, 0x800, 0x1000, 0x8000};

// Columns are the play index 0..7 in all five tables, and rows follow kRows. A zero adds nothing
// to the score but does not forbid the option.
constexpr float kKeep[16][8] = {
    {300, 300, 300, 300, 290, 300, 0, 0}, {300, 290, 300, 300, 290, 290, 0, 0},
    {300, 280, 300, 295, 300, 300, 0, 0}, {295, 310, 290, 280, 200, 305, 0, 0},
    {240, 270, 205, 255, 290, 220, 0, 0}, {200, 320, 310, 285, 310, 340, 0, 350},
    {200, 0, 200, 0, 280, 0, 0, 0},       {300, 300, 300, 300, 300, 300, 0, 300},
    {0, 0, 0, 0, 0, 0, 0, 335},           {300, 300, 300, 300, 300, 300, 0, 320},
    {0, 0, 0, 0, 0, 0, 310, 320},         {0, 0, 0, 0, 0, 0, 340, 0},
    {0, 0, 0, 0, 0, 0, 320, 320},         {0, 0, 0, 0, 0, 0, 300, 0},
    {0, 0, 0, 0, 0, 0, 360, 0},           {400, 0, 400, 0, 400, 0, 400, 0}};
constexpr float kPass[16][8] = {
    {110, 150, 100, 110, 120, 150, 0, 0}, {120, 150, 100, 120, 130, 150, 0, 0},
    {150, 195, 150, 150, 150, 250, 0, 0}, {125, 150, 120, 120, 130, 130, 0, 0},
    {220, 200, 220, 150, 230, 220, 0, 0}, {130, 150, 130, 150, 150, 150, 0, 150},
    {250, 150, 250, 150, 270, 150, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 110},
    {0, 0, 0, 0, 0, 0, 0, 150},           {0, 0, 0, 0, 0, 0, 0, 90},
    {0, 0, 0, 0, 0, 0, 140, 220},         {0, 0, 0, 0, 0, 0, 200, 0},
    {0, 0, 0, 0, 0, 0, 170, 140},         {0, 0, 0, 0, 0, 0, 180, 0},
    {0, 0, 0, 0, 0, 0, 150, 0},           {20, 0, 60, 0, 60, 0, 0, 0}};
constexpr float kReceiver[16][8] = {
    {190, 210, 170, 190, 200, 200, 0, 0}, {180, 205, 150, 180, 190, 190, 0, 0},
    {130, 170, 150, 120, 150, 150, 0, 0}, {140, 170, 150, 120, 150, 150, 0, 0},
    {90, 90, 110, 100, 150, 150, 0, 0},   {120, 100, 150, 100, 150, 100, 0, 0},
    {140, 150, 140, 150, 100, 150, 0, 0}, {0, 0, 0, 0, 0, 0, 150, 200},
    {0, 0, 0, 0, 0, 0, 150, 160},         {0, 0, 0, 0, 0, 0, 150, 190},
    {0, 0, 0, 0, 0, 0, 180, 120},         {0, 0, 0, 0, 0, 0, 150, 0},
    {0, 0, 0, 0, 0, 0, 175, 120},         {0, 0, 0, 0, 0, 0, 90, 0},
    {0, 0, 0, 0, 0, 0, 100, 0},           {0, 0, 0, 0, 0, 0, 0, 0}};
// PCAI_Evaluate scores no shot for plays 6 and 7, so the column 7 entries count only through
// PCAI_ShotValue.
constexpr float kShot[16][8] = {{450, 460, 500, 490, 420, 480, 0, 0},
                                {440, 400, 405, 470, 410, 385, 0, 0},
                                {330, 360, 350, 390, 300, 340, 0, 0},
                                {340, 385, 390, 365, 320, 370, 0, 0},
                                {230, 305, 280, 340, 300, 320, 0, 0},
                                {320, 300, 320, 350, 450, 300, 0, 0},
                                {0, 0, 0, 0, 0, 0, 0, 0},
                                {0, 0, 0, 0, 0, 0, 0, 300},
                                {0, 0, 0, 0, 0, 0, 0, 0},
                                {0, 0, 0, 0, 0, 0, 0, 300},
                                {0, 0, 0, 0, 0, 0, 0, 0},
                                {0, 0, 0, 0, 0, 0, 0, 0},
                                {0, 0, 0, 0, 0, 0, 0, 0},
                                {0, 0, 0, 0, 0, 0, 0, 0},
                                {0, 0, 0, 0, 0, 0, 0, 0},
                                {0, 0, 0, 0, 0, 0, 0, 0}};
constexpr float kDump[16][8] = {{0, 0, 0, 0, 0, 0, 0, 0},
                                {0, 0, 0, 0, 0, 0, 0, 0},
                                {0, 0, 0, 0, 0, 0, 0, 0},
                                {230, 180, 220, 0, 295, 190, 0, 0},
                                {250, 240, 270, 250, 300, 230, 0, 0},
                                {300, 200, 260, 210, 240, 215, 0, 0},
                                {0, 0, 0, 0, 300, 0, 0, 0},
                                {0, 0, 0, 0, 0, 0, 0, 245},
                                {0, 0, 0, 0, 0, 0, 0, 260},
                                {0, 0, 0, 0, 0, 0, 0, 260},
                                {0, 0, 0, 0, 0, 0, 200, 270},
                                {0, 0, 0, 0, 0, 0, 230, 0},
                                {0, 0, 0, 0, 0, 0, 220, 225},
                                {0, 0, 0, 0, 0, 0, 230, 0},
                                {0, 0, 0, 0, 0, 0, 240, 0},
                                {280, 0, 280, 0, 280, 0, 0, 0}};

// Indexed by play and subtracted for a receiver who is less deep than the carrier and more than 14
// feet away; for plays 6 and 7 it outweighs most other terms.
constexpr float kBackPassPenalty[8] = {10, 100, 25, 100, 10, 100, 310, 330};
// Indexed by Skill(): the higher the level, the sooner a new carrier may pass or dump.
constexpr std::int32_t kCarriedTicks[4] = {15, 11, 8, 7};
// The rating must be strictly greater, so level 0 needs at least 91 on the rush.
constexpr std::int32_t kRushDekeRating[4] = {90, 90, 86, 83};
constexpr std::int32_t kZoneDekeRating[4] = {89, 86, 83, 80};

int RowOf(std::uint32_t flag) {
    for (int i = 0; i < 16; ++i)
        if (kRows[i] == flag)
            return i;
    // Not reached from PCAI_ZoneValue, because each flag in kLookup also stands in kRows. A flag
    // added to kLookup alone would index the table at -1.
    return -1;
}

CPlayerRole* RoleOf(const CAIObject* a) {
    return a ? ROLE_Get(a->handle) : nullptr;
}

const Skater* SkaterOf(const CAIObject* a) {
    return a ? SKATER_Get(a->handle) : nullptr;
}

float Rating(const Skater* s, int i) {
    return static_cast<float>(Skater::GetRating(s, i, 0));
}

// 0.2 x (ratings 8 + 7 + 4 + 0 + 5).
float SkillSum(const Skater* s) {
    return 0.2f * (Rating(s, 8) + Rating(s, 7) + Rating(s, 4) + Rating(s, 0) + Rating(s, 5));
}

int Skill() {
    const int k = AITUNE_GetSkillLevel();
    // An out-of-range level falls back to 0 instead of being clamped, so 5 gives 0 and not 3. This
    // keeps the four-entry tables in bounds.
    return k < 0 || k > 3 ? 0 : k;
}

bool IcingRule() {
    return GAMEOPT_Field(GAMEOPT_GetWord(), 10, 1) != 0;
}

bool PenaltyShot() {
    return CLOCK_IsStopped();
}

bool PendingOffside() {
    return RULES().ruleevent.offside != 0;
}

CFVector3 Pos(const CAIObject* a) {
    return AIOBJ_GetPosition(a);
}

// Octant 0 is straight ahead and 4 straight behind. A missing object counts as behind, which gives
// NetAngleValue its zero case.
std::int32_t OctantTo(const CAIObject* from, const CAIObject* to) {
    if (!from || !to)
        return 4;
    const CFVector3 p = Pos(to);
    const float v[3] = {p.x, p.y, p.z};
    return CAIObject::GetOctantTo(from, v);
}

const CAIObject* AttackNet(const CAIObject* a) {
    const auto* b = CLASS_cast<const tThinkingBiped*>(a);
    return b ? b->GetAttackNet() : nullptr;
}

std::int32_t NetOctant(const CAIObject* a) {
    const CAIObject* net = AttackNet(a);
    return net ? OctantTo(a, net) : 4;
}

float Dist3(const CAIObject* a, const CAIObject* b) {
    const CFVector3 p = Pos(a), q = Pos(b);
    const float dx = p.x - q.x, dy = p.y - q.y, dz = p.z - q.z;
    return MATH_sqrt(dx * dx + dy * dy + dz * dz);
}

bool IsComputer(const CAIObject* a) {
    // A negative controller index means no person is steering the player.
    return a->controller < 0;
}

// Carried by the possession tracker's carrier for no more than the skill's
// ticks.
bool JustTaken(const Skater* s) {
    // The limit itself still counts: at level 3, 7 ticks is just taken and 8 is not.
    return g_PuckPossession.carrier == s->handle &&
           g_PuckPossession.frameswithpuck <= kCarriedTicks[Skill()];
}

// Under five seconds the 600 replaces the small bonuses, in any period. Otherwise they add up: 45
// seconds left in the third period gives 30, and the same moment in the first gives 15.
float ClockBonus() {
    const MatchState& m = MATCH();
    if (m.secondsleft < 5)
        return 600.0f;
    float c = 0;
    if (m.period >= 2) // the third period or later
        c += 15.0f;
    if (m.secondsleft < 60)
        c += 15.0f;
    return c;
}

bool OpponentGoalieFar(const Skater* s) {
    const TeamLineup* l = s->otherLineup;
    return l && l->goalieFar;
}

// The two sides are not equal: a net in octant 6 is worth 5 more than one in octant 2.
float NetAngleValue(const CAIObject* a) {
    switch (NetOctant(a)) {
    case 0:
    case 1:
    case 7:
        return 45.0f;
    case 2:
        return 30.0f;
    case 6:
        return 35.0f;
    default:
        return 0.0f;
    }
}

// The keep score adds this and the dump score subtracts it, so behind the blue line one extra
// skater shifts the balance between them by 50 points.
float ManpowerValue(const Skater* s) {
    const Coach* own = s->ownCoach;
    const Coach* other = s->otherCoach;
    if (!own || !other)
        return 0;
    if (own->skatersAllowed > other->skatersAllowed)
        return 25.0f;
    if (own->skatersAllowed < other->skatersAllowed)
        return -25.0f;
    return 0;
}

// A penalty shot bypasses the table. Otherwise a puck more than 8 inches past the goal line zeroes
// the zone part only; ratings, clock and angle still count in ShotValueFor.
float ShotZoneValue(const Skater* s, const CPlayerRole* r, std::int32_t play) {
    if (PenaltyShot())
        return r->zoneFlags & 2 ? 500.0f : 50.0f;
    const tPuckActor* puck = AI_GetPuck();
    if (r->posZ > 0 && puck && std::fabs(Pos(puck).z) > RINK_GOALLINE + 32.0f)
        return 0;
    (void)s;
    return PCAI_ZoneValue(PCAI_TABLE_SHOT, r->zoneFlags & ~0x200u, play);
}

// The first matching group wins, so a player with both 2 and 0x100 set gets 300. With 0x200 a
// skater gets 400, a goalie 800 under the icing rule and 900 without it.
float EmptyNetBonus(const Skater* s, const CPlayerRole* r) {
    if (r->zoneFlags & 0xBE)
        return 300.0f;
    if (r->zoneFlags & 0x100)
        return IcingRule() ? 0.0f : 450.0f;
    if (r->zoneFlags & 0x200) {
        float v = 400.0f;
        if (AI_IsGoalie(s))
            v += IcingRule() ? 400.0f : 500.0f;
        return v;
    }
    return 0;
}

// Worth something only while leaveState is nonzero, and DumpValueFor asks for it only when the
// breakaway count has defenders.
float RushSupportValue(const Skater* s, const CPlayerRole* r) {
    if (s->leaveState == 0)
        return 0;
    if (r->zoneFlags & 128)
        return 100.0f;
    if (r->zoneFlags & 0x100)
        return IcingRule() ? 80.0f : 100.0f;
    if (r->zoneFlags & 0x200)
        return 75.0f;
    return 0;
}

// Gives 0, 18 or 53. Facing the boards within 10 feet, or near opponents both in front and at the
// side, gives 0; facing them within 22 feet, or a far opponent in front, gives 18; open ice gives
// 53. Distances are compared squared.
float SpaceAheadValue(const CAIObject* a, const CPlayerRole* r) {
    const CFVector3 p = Pos(a);
    CFVector3 board;
    AIARENA_NearestBoardPoint(&board, p);
    const float d2 = AIUTIL_DistSqVec(p, board);
    const bool faces = AIOBJ_FacesBoards(a);
    if (faces && d2 <= 480.0f * 480.0f)
        return 0;
    if ((r->nearOctants & PCAI_FRONT) && (r->nearOctants & PCAI_SIDES))
        return 0;
    if ((faces && d2 <= 1056.0f * 1056.0f) || (r->farOctants & PCAI_FRONT))
        return 18.0f;
    return 18.0f + 35.0f;
}

// Both objects must be non-null and the receiver must have a role and a skater, as nothing is
// checked here. Plays 0..5 weigh distance at 0.75 and pressure at 1; plays 6 and 7 weigh them at 1
// and 1.12, so a near opponent in front costs 65 in the first case and 72.8 in the second.
float RateReceiver(std::int32_t play, const CAIObject* c, const CAIObject* r) {
    const CPlayerRole* rr = RoleOf(r);
    const Skater* rs = SkaterOf(r);
    const float W = PCAI_ZoneValue(PCAI_TABLE_RECEIVER, rr->zoneFlags, play);
    const float R = SkillSum(rs);
    const float O = PCAI_ReceiverOpenness(c, r);
    const float L = PCAI_PassLaneBlock(c, r);
    const float D = PCAI_PassDistanceCost(c, r);
    if (play <= 5) {
        // A receiver short of the blue line gets the sentinel but stays a candidate:
        // PCAI_BestPassValue can still return him when nobody rates higher, and the huge negative
        // score then keeps the pass from winning.
        if (rr->posZ < RINK_BLUELINE)
            return kNone;
        return W + 0.25f * R + O - L - 0.75f * D - PCAI_Pressure(rr);
    }
    if (play == 7 && AIOBJ_IsOffside(r) && PendingOffside())
        return -99999.9f;
    return W + 0.25f * R + O - D - L - 1.12f * PCAI_Pressure(rr);
}

bool CanDekeOnRush(const CAIObject* a, const CPlayerRole* r, const BreakawayCounts& c) {
    const Skater* s = SkaterOf(a);
    // A person's player skips the rating test but must meet the position tests below.
    if (!(Rating(s, 8) > static_cast<float>(kRushDekeRating[Skill()]) || !IsComputer(a)))
        return false;
    if (!(r->nearOctants & PCAI_FRONT))
        return false;
    const std::int32_t o = NetOctant(a);
    if (o != 0 && o != 1 && o != 7)
        return false;
    // Eight feet.
    if (AIOBJ_IsNearBoardsWithin(a, 384.0f))
        return false;
    const float z = std::fabs(Pos(a).z);
    // In the neutral zone the deke needs an attacker count of zero; from the blue line on, up to
    // two are accepted.
    return (z < RINK_BLUELINE && c.attackers == 0) || (z >= RINK_BLUELINE && c.attackers < 3);
}

bool CanDekeInZone(const CAIObject* a, const CPlayerRole* r) {
    const bool special = GAME_IsShootout() || PenaltyShot();
    float threshold = static_cast<float>(kZoneDekeRating[Skill()]);
    if (special)
        threshold -= 10.0f;
    if (!(Rating(SkaterOf(a), 8) > threshold || !IsComputer(a)))
        return false;
    // The window runs from 36 feet (40 in a shootout or penalty shot) to 10 feet in front of the
    // goal line, and within 15 feet of the middle. The special case also lowers the rating needed,
    // at level 3 from above 80 to above 70.
    const float lo = RINK_GOALLINE - (special ? 1920.0f : 1728.0f);
    if (!(r->posZ > lo && r->posZ < RINK_GOALLINE - 480.0f))
        return false;
    return std::fabs(r->posX) < 720.0f && NetOctant(a) == 0;
}

} // namespace

float PCAI_ZoneValue(PcaiTable table, std::uint32_t zoneFlags, std::int32_t play) {
    if (play < 0 || play > 7)
        return 0;
    const float(*t)[8] = table == PCAI_TABLE_KEEP       ? kKeep
                         : table == PCAI_TABLE_PASS     ? kPass
                         : table == PCAI_TABLE_RECEIVER ? kReceiver
                         : table == PCAI_TABLE_SHOT     ? kShot
                                                        : kDump;
    // The first hit ends the search, so flags never add up. Keep with flags 4 and 0x100 in play 0
    // stops at 4, reads row 1 and gives 300.
    for (std::uint32_t flag : kLookup) {
        if (!(zoneFlags & flag))
            continue;
        float v = t[RowOf(flag)][play];
        // Play 7 drops from 270 to 190. In plays 0..5 the entry is 0, so the result is -80.
        if (table == PCAI_TABLE_DUMP && flag == 0x100 && IcingRule())
            v -= 80.0f;
        return v;
    }
    return 0;
}

std::uint8_t PCAI_OctantBit(std::int32_t o) {
    // The range check keeps the shift valid; the empty mask makes later tests for a bad octant
    // simply fail.
    return o >= 0 && o <= 7 ? static_cast<std::uint8_t>(1u << o) : 0;
}

std::uint8_t PCAI_OctantNeighbours(std::int32_t o) {
    if (o < 0 || o > 7)
        return 0;
    // Adding 7 modulo 8 steps back by one without going negative: octant 0 gives 7 and 1, mask
    // 0x82.
    return static_cast<std::uint8_t>(PCAI_OctantBit((o + 7) & 7) | PCAI_OctantBit((o + 1) & 7));
}

bool PCAI_FarOpponentInOctant(const CPlayerRole* role, std::int32_t o) {
    return role && (role->farOctants & PCAI_OctantBit(o));
}

bool PCAI_NearOpponentInOctant(const CPlayerRole* role, std::int32_t o) {
    return role && (role->nearOctants & PCAI_OctantBit(o));
}

// Each group counts once, however many of its octants are set, so the sum runs from 0 to 245.
// Pressure on the carrier raises his pass and dump scores; pressure on a receiver lowers that
// receiver's rating.
float PCAI_Pressure(const CPlayerRole* r) {
    if (!r)
        return 0;
    float p = 0;
    if (r->nearOctants & PCAI_FRONT)
        p += 65.0f;
    if (r->nearOctants & PCAI_SIDES)
        p += 55.0f;
    if (r->nearOctants & PCAI_REAR)
        p += 35.0f;
    if (r->farOctants & PCAI_FRONT)
        p += 40.0f;
    if (r->farOctants & PCAI_SIDES)
        p += 30.0f;
    if (r->farOctants & PCAI_REAR)
        p += 20.0f;
    return p;
}

void PCAI_UpdateOpponentMasks() {
    const AITuning& t = AI_GetTuning();
    for (int team = 0; team < 2; ++team) {
        int guard = 0;
        // The guard bounds the walk, so a list that loops back on itself cannot hang the tick.
        for (Skater* s = TEAMLIST_First(team, TEAMLIST_DEPTH); s && guard < AI_SKATER_HANDLES;
             s = TEAMLIST_Next(s, TEAMLIST_DEPTH), ++guard) {
            CAIObject* a = AIOBJ_Get(s->handle);
            CPlayerRole* r = ROLE_Get(s->handle);
            if (!a || !r)
                continue;
            const bool goalie = a->kind == 1;
            const float nearR = 48.0f * (goalie ? t.goalieNearFeet : t.skaterNearFeet);
            const float farR = 48.0f * (goalie ? t.goalieFarFeet : t.skaterFarFeet);
            // The far radius is passed before the near one; inner belongs to the near radius and
            // outer to the far. Swapping them would exchange the two weights in all the scores.
            const ThreatMasks m = AI_ThreatMasks(a, farR, nearR);
            r->nearOctants = m.inner;
            r->farOctants = m.outer;
        }
    }
}

float PCAI_PassDistanceCost(const CAIObject* c, const CAIObject* r) {
    const float d = Dist3(c, r);
    // Very short passes cost a flat 125. Beyond that the cost is 23 per 15 feet: about 21.5 at 14
    // feet, 46 at 30 feet, and 125 again only near 81 feet.
    if (d < 14.0f * 48.0f)
        return 125.0f;
    return d / (15.0f * 48.0f) * 23.0f;
}

// Adds how squarely the carrier faces the receiver to how squarely the receiver faces him. Facing
// each other gives 50 + 70 = 120; back to back gives 0 + 30 before the deductions.
float PCAI_ReceiverOpenness(const CAIObject* c, const CAIObject* r) {
    static constexpr float kFrom[8] = {50, 40, 30, 5, 0, 5, 30, 40};
    static constexpr float kBack[8] = {70, 60, 50, 40, 30, 40, 50, 60};
    const std::int32_t o1 = OctantTo(c, r) & 7;
    const std::int32_t o2 = OctantTo(r, c) & 7;
    float v = kFrom[o1] + kBack[o2];
    const CPlayerRole* cr = RoleOf(c);
    if (cr && cr->posZ < RINK_BLUELINE && AIOBJ_FacesBoards(c) &&
        AIOBJ_IsNearBoardsWithin(c, 720.0f))
        v -= 55.0f;
    const float D = PCAI_PassDistanceCost(c, r);
    // A pass backwards pays for distance a second time, on top of RateReceiver's own charge. At 30
    // feet, where D is 46, straight behind loses 50.6 and the diagonals 32.2.
    if (o1 == 4)
        v -= 1.1f * D;
    else if (o1 == 3 || o1 == 5)
        v -= 0.7f * D;
    return v;
}

// A higher result means a worse lane, and callers subtract it. The direct octant and its two
// neighbours are tested separately, so each end of the pass can add up to 205.
float PCAI_PassLaneBlock(const CAIObject* c, const CAIObject* r) {
    const CPlayerRole* cr = RoleOf(c);
    const CPlayerRole* rr = RoleOf(r);
    if (!cr || !rr)
        return 0;
    float v = 0;
    const std::int32_t o = OctantTo(c, r);
    const std::uint8_t b = PCAI_OctantBit(o), n = PCAI_OctantNeighbours(o);
    if (cr->nearOctants & b)
        v += 60.0f;
    if (cr->nearOctants & n)
        v += 40.0f;
    if (cr->farOctants & b)
        v += 75.0f;
    if (cr->farOctants & n)
        v += 30.0f;
    const auto* rs = CLASS_cast<const tCanSkate*>(r);
    const float pd = rs ? rs->GetPuckDistance() : 0.0f;
    // Opponents around the receiver count only when his puck distance is large enough: the near
    // mask from 22, the far mask from 32. For an object that is no tCanSkate the distance is 0,
    // and only the carrier's end counts.
    if (pd >= 22.0f) {
        const std::int32_t o2 = OctantTo(r, c);
        const std::uint8_t b2 = PCAI_OctantBit(o2), n2 = PCAI_OctantNeighbours(o2);
        if (rr->nearOctants & b2)
            v += 60.0f;
        if (rr->nearOctants & n2)
            v += 40.0f;
        if (pd >= 32.0f) {
            if (rr->farOctants & b2)
                v += 75.0f;
            if (rr->farOctants & n2)
                v += 30.0f;
        }
    }
    return v;
}

float PCAI_BestPassValue(std::int32_t play, Skater* carrier, CAIObject* actor, Skater** receiver) {
    *receiver = nullptr;
    const CPlayerRole* cr = RoleOf(actor);
    if (!cr || play < 0 || play > 7)
        return 0;
    // The same for all receivers, so it does not affect who is best. It sets how the pass compares
    // with keeping, shooting and dumping.
    const float U = PCAI_ZoneValue(PCAI_TABLE_PASS, cr->zoneFlags, play) + PCAI_Pressure(cr) +
                    0.25f * Rating(carrier, 6);
    Skater* best = nullptr;
    float bestScore = 0;
    int guard = 0;
    for (Skater* s = TEAMLIST_First(carrier->team, TEAMLIST_PUCK); s && guard < AI_SKATER_HANDLES;
         s = TEAMLIST_Next(s, TEAMLIST_PUCK), ++guard) {
        CPlayerRole* rr = ROLE_Get(s->handle);
        const CAIObject* r = AIOBJ_Get(s->handle);
        if (!rr || !r)
            continue;
        // Cleared before the filters so that a teammate rejected this time does not keep an old
        // score.
        rr->receiverScore = 0;
        if (!AIOBJ_IsAvailablePlayer(r) || s == carrier || AI_IsGoalie(s))
            continue;
        float score = RateReceiver(play, actor, r);
        // Short drop passes, up to 14 feet, escape this penalty, though they still pay the flat
        // distance cost.
        if (rr->posZ < cr->posZ && MATH_sqrt(AIUTIL_DistSq(actor, r)) > 14.0f * 48.0f)
            score -= kBackPassPenalty[play];
        score += U;
        rr->receiverScore = score;
        // The first candidate is taken whatever his score, so a negative best is possible. On a
        // tie the earlier one in the list stays.
        if (!best || score > bestScore) {
            best = s;
            bestScore = score;
        }
    }
    *receiver = best;
    return best ? bestScore : 0.0f;
}

namespace {
float ShotValueFor(std::int32_t play, Skater* s, CAIObject* actor) {
    const CPlayerRole* r = RoleOf(actor);
    float v = ShotZoneValue(s, r, play) + 0.25f * (Rating(s, 5) + Rating(s, 4));
    // In a shootout only the zone and the two ratings count; clock, angle and opponents are left
    // out.
    if (GAME_IsShootout())
        return v;
    v += ClockBonus() + 50.0f * AI_CountGoalieNearOctantGroups(actor);
    if (OpponentGoalieFar(s))
        v += EmptyNetBonus(s, r);
    v += NetAngleValue(actor);
    // The far mask is looked at here only if some near octant is set, so a lone far opponent in
    // the net's octant costs nothing in this block.
    if (r->nearOctants) {
        const std::int32_t o = NetOctant(actor);
        float block = 0;
        if (r->nearOctants & PCAI_OctantBit(o))
            block += 45.0f;
        if (r->nearOctants & PCAI_OctantNeighbours(o))
            block += 20.0f;
        if (r->farOctants & PCAI_OctantBit(o))
            block += 5.0f;
        v -= block;
    }
    float sum = 0;
    if (r->nearOctants & PCAI_FRONT)
        sum += 65.0f * 1.05f;
    if (r->nearOctants & PCAI_SIDES)
        sum += 55.0f;
    if (r->nearOctants & PCAI_REAR)
        sum += 35.0f;
    // The factor scales what has been summed so far, so the order of these steps matters: near and
    // far opponents in front give (68.25 + 40) x 1.01, about 109.3.
    if (r->farOctants & PCAI_FRONT)
        sum = (sum + 40.0f) * 1.01f;
    if (r->farOctants & PCAI_SIDES)
        sum += 30.0f;
    if (r->farOctants & PCAI_REAR)
        sum += 20.0f;
    return v - sum;
}

float DumpValueFor(std::int32_t play, Skater* s, CAIObject* actor) {
    const CPlayerRole* r = RoleOf(actor);
    float v = PCAI_ZoneValue(PCAI_TABLE_DUMP, r->zoneFlags, play) + PCAI_Pressure(r);
    // The situation terms apply only short of the blue line. Past it, a dump is worth its zone
    // value plus the pressure.
    if (r->posZ < RINK_BLUELINE) {
        v -= ManpowerValue(s);
        v += ClockBonus();
        v += NetAngleValue(actor);
        if (PendingOffside())
            v -= 400.0f;
        if (OpponentGoalieFar(s)) {
            // With the goalie far out, flags 2 to 64 make dumping much worse. Elsewhere it depends
            // on icing: minus 150 with the rule on, plus 100 with it off.
            if (r->zoneFlags & 0x7E)
                v -= 300.0f;
            else if (IcingRule())
                v -= 150.0f;
            else
                v += 100.0f;
        }
        if (TEAMAI_GetBreakawayCounts().defenders > 0)
            v += RushSupportValue(s, r);
    }
    return v;
}

float KeepValueFor(std::int32_t play, Skater* s, CAIObject* actor) {
    const CPlayerRole* r = RoleOf(actor);
    float v = PCAI_ZoneValue(PCAI_TABLE_KEEP, r->zoneFlags, play) + SkillSum(s) +
              SpaceAheadValue(actor, r);
    if (r->posZ <= RINK_BLUELINE) {
        v += ManpowerValue(s);
    } else {
        // Past the blue line an opponent towards the net partly offsets his own pressure: a near
        // one straight ahead, with the net there too, nets 37.5 - 65 = -27.5.
        const std::uint8_t b = PCAI_OctantBit(NetOctant(actor));
        if (r->nearOctants & b)
            v += 37.5f;
        if (r->farOctants & b)
            v += 30.0f;
    }
    float sum = 0;
    if (r->nearOctants & PCAI_FRONT)
        sum += 65.0f;
    if (r->nearOctants & PCAI_SIDES)
        sum += 55.0f;
    if (r->nearOctants & PCAI_REAR)
        sum = (sum + 35.0f) * 1.14f;
    // The far terms come after the 1.14 factor and so escape it, while the 1.05 at the end scales
    // the whole sum. Near side and rear alone give (55 + 35) x 1.14 = 102.6.
    if (r->farOctants & PCAI_FRONT)
        sum += 40.0f;
    if (r->farOctants & PCAI_SIDES)
        sum += 30.0f;
    if (r->farOctants & PCAI_REAR)
        sum = (sum + 20.0f) * 1.05f;
    return v - sum;
}
} // namespace

float PCAI_ShotValue(std::int32_t play, Skater* s, CAIObject* actor) {
    // Out-of-range plays wrap here, 8 becoming 0, whereas PCAI_Evaluate rejects them and answers
    // keep.
    return s && RoleOf(actor) ? ShotValueFor(play & 7, s, actor) : kNone;
}

float PCAI_DumpValue(std::int32_t play, Skater* s, CAIObject* actor) {
    return s && RoleOf(actor) ? DumpValueFor(play & 7, s, actor) : kNone;
}

float PCAI_KeepValue(std::int32_t play, Skater* s, CAIObject* actor) {
    return s && RoleOf(actor) ? KeepValueFor(play & 7, s, actor) : kNone;
}

std::int32_t PCAI_Evaluate(std::int32_t play, Skater* skater, CAIObject* actor, Skater** receiver) {
    Skater* best = nullptr;
    if (receiver)
        *receiver = nullptr;
    if (!skater || !actor || !RoleOf(actor) || play < 0 || play > 7)
        return PCAI_KEEP;
    const CPlayerRole* r = RoleOf(actor);
    const bool shootout = GAME_IsShootout();
    const bool justTaken = JustTaken(skater);
    float pass = kNone, shot = kNone, dump = kNone;
    // During the first ticks of possession, and in a shootout, pass and dump stay at the sentinel.
    // Best then stays null, which also closes the pass branch in PCAI_Choose.
    if (!shootout && !justTaken)
        pass = PCAI_BestPassValue(play, skater, actor, &best);
    // A carrier who has just taken the puck may shoot only from zone flag 2.
    if (play < 6 && !(justTaken && !(r->zoneFlags & 2)))
        shot = ShotValueFor(play, skater, actor);
    if (!shootout && !justTaken)
        dump = DumpValueFor(play, skater, actor);
    const float keep = KeepValueFor(play, skater, actor);
    // Each point of extraA or extraB moves its score by 5. Shot and dump have no such adjustment.
    const float A = pass + static_cast<float>(skater->extraA) * 5.0f;
    const float K = keep + static_cast<float>(skater->extraB) * 5.0f;
    if (receiver)
        *receiver = best;
    return PCAI_Choose(best != nullptr, A, K, shot, dump);
}

// Pass against shot is settled first, then keep against dump, then the two winners meet. An equal
// keep and dump sends dump forward: with both at 400 and the pass at 300 the puck is dumped. A
// keep of 300 against a pass of 300 passes.
std::int32_t PCAI_Choose(bool hasReceiver, float pass, float keep, float shot, float dump) {
    if (hasReceiver && pass > shot) {
        if (keep <= dump)
            return dump > pass ? PCAI_DUMP : PCAI_PASS;
        return keep > pass ? PCAI_KEEP : PCAI_PASS;
    }
    if (keep <= dump)
        return dump > shot ? PCAI_DUMP : PCAI_SHOOT;
    return keep > shot ? PCAI_KEEP : PCAI_SHOOT;
}

bool PCAI_TryDeke(CAIObject* actor) {
    const CPlayerRole* r = RoleOf(actor);
    if (!r)
        return false;
    std::int32_t k = 1;
    bool want = false;
    const BreakawayCounts& c = TEAMAI_GetBreakawayCounts();
    if (r->posZ < RINK_BLUELINE) {
        // Short of the blue line a deke is considered only in the neutral zone and with a defender
        // counted; in the carrier's own end want stays false.
        if (std::fabs(Pos(actor).z) < RINK_BLUELINE && c.defenders > 0)
            want = CanDekeOnRush(actor, r, c);
    } else if (c.defenders == 0) {
        want = CanDekeInZone(actor, r);
        // Kind 0 is the deke in front of the net with no defender left; the other cases use kind
        // 1.
        if (want)
            k = 0;
    } else {
        want = CanDekeOnRush(actor, r, c);
    }
    if (!IsComputer(actor))
        return want; // a person's deke starts from his own input
    // Even a suitable moment starts a deke only on a roll of 10 or less, drawn anew on each call
    // that gets here.
    if (want)
        want = AIUTIL_Random(100) <= 10;
    // The result reports the wish and not the start: it stays true when DEKE_StartComputer
    // declines. The input note follows only a kind 0 deke that did start.
    if (want && DEKE_StartComputer(actor, k) && k == 0)
        DEKE_NoteInput(actor, 33);
    return want;
}

std::int32_t PCAI_Decide(std::int32_t play, CPlayerRole* role, Skater* skater, CAIObject* actor) {
    // A running solver node, a person at the controls or another carrier all leave the puck alone.
    // Without these checks a strategy role could act for a player who no longer has the puck.
    if (!role || !skater || !actor || actor->solverNode || actor->controller >= 0 ||
        AI_GetPuckCarrier() != skater)
        return PCAI_KEEP;
    const SAIControl* ctl = AI_GetControlRecord(actor->handle);
    if (ctl && (ctl->flags & AICTL_DEKE))
        return PCAI_KEEP;
    Skater* receiver = nullptr;
    const std::int32_t code = PCAI_Evaluate(play, skater, actor, &receiver);
    switch (code) {
    case PCAI_KEEP:
        PCAI_TryDeke(actor);
        break;
    case PCAI_PASS:
        // A pass waits for a free action and an idle shot machine, so that one decision does not
        // cut into a move already under way.
        if ((!ctl || ctl->actionKind != 1) && actor->shoot.IsIdle() && receiver)
            PASS_ToPlayer(actor, AIOBJ_Get(receiver->handle));
        break;
    case PCAI_SHOOT:
        if (actor->shoot.IsIdle())
            SHOOTMACHINE_ReleaseIfFree(actor);
        break;
    default: {
        const float depth = role->posZ;
        // The way of dumping depends on depth: more than 5 feet behind centre the puck is
        // released, up to 5 feet short of the attacking blue line it is cleared, and beyond that
        // it is sent along the boards.
        if (depth < -240.0f) {
            SHOOTMACHINE_Release(actor);
        } else if (depth < RINK_BLUELINE - 240.0f) {
            PASS_Clear(actor);
        } else {
            const CFVector3 p = Pos(actor);
            const auto* b = CLASS_cast<const tThinkingBiped*>(actor);
            const float hw = AIARENA_Get().halfwidth;
            // Within 25 feet of the goal line, or past it, the target lies 100 feet from centre,
            // otherwise 90. The side is the one the carrier is on, with x = 0 counting as
            // positive.
            const float z0 = depth >= RINK_GOALLINE - 1200.0f ? 4800.0f : 4800.0f - 480.0f;
            const float at[3] = {p.x < 0 ? -hw : hw, 0.0f, b && b->attacksPositive ? z0 : -z0};
            std::int32_t o = CAIObject::GetOctantTo(actor, at);
            if (skater->hand == 1)
                o = AIUTIL_MirrorOctant(o);
            // The target only selects an octant, so the puck leaves in one of eight directions
            // relative to the facing and not exactly at the target point.
            const CAngle dir = AIOBJ_GetFacing(actor) + CAngle::Scale(o);
            PASS_Start(actor, dir, 4950, 1, nullptr);
        }
        break;
    }
    }
    // This is the decision, not proof of an action: pass or shoot is returned even when the checks
    // above held it back.
    return code;
}
