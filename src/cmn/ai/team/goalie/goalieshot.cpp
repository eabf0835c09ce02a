/*
 * Settles a shot when it is released. GOALIESHOT_Decide builds the goalie's planes, rates the
 * shot, draws an outcome from that rating, turns it into a zone and class, and tests whether the
 * goalie stops it. The aim point then comes from a scheduled save or, failing that, from the zone
 * tables. Steps share two pieces of state: the current shot record, whose targetZone is read and
 * rewritten, and the global model, where SHOTQUALITY_Evaluate leaves the quality that
 * GOALIESHOT_SaveSucceeds reads later. The order of calls in GOALIESHOT_Decide therefore matters.
 */
#include "cmn/ai/team/goalie/goalieshot.h"

#include <new>

#include "cmn/ai/airecords.h"
#include "cmn/ai/core/aiobject.h"
#include "cmn/ai/core/aituning.h"
#include "cmn/ai/core/aiutil.h"
#include "cmn/ai/core/lineartable.h"
#include "cmn/ai/rink.h"
#include "cmn/ai/team/goalie/goaliepose.h"
#include "cmn/ai/team/goalie/goaliesave.h"
#include "cmn/ai/team/offence/cshoot.h"
#include "lib/platform/math/numeric.h"
#include "lib/platform/math/trig.h"
#include "lib/platform/memory/mem.h"

namespace {
// Null until Create succeeds and again after Destroy, so the functions here test it before use.
GoalieSaveModel* s_model = nullptr;

struct TablePoint {
    float x, y;
};

// Gives back a complete table or null: if one point is refused, the half-filled table is destroyed
// and freed. The caller owns the result and releases it with freeTable.
CLinearTable* makeTable(const TablePoint* p, int n) {
    void* block = MEM_alloc("GoalieSaveModel", sizeof(CLinearTable), 0);
    if (!block)
        return nullptr;
    auto* t = new (block) CLinearTable();
    for (int i = 0; i < n; ++i)
        if (!t->AddPoint(p[i].x, p[i].y)) {
            t->~CLinearTable();
            MEM_freebuffer(t);
            return nullptr;
        }
    return t;
}

// Takes the pointer by reference and nulls it, so a second call on the same member does nothing.
// The explicit destructor call matches the placement new in makeTable.
void freeTable(CLinearTable*& t) {
    if (!t)
        return;
    t->~CLinearTable();
    MEM_freebuffer(t);
    t = nullptr;
}

// On-target and off-target aim points of the zones (x, y).
const float kOnTarget[9][2] = {{0, 160}, {-96, 160}, {-96, 96}, {-96, 32}, {0, 32},
                               {96, 32}, {96, 96},   {96, 160}, {0, 96}};
// Zones 4 and 8 have the same point at height 184 as there is no low or middle miss in the centre.
// The side points lie at 168, outside the posts at 144.
const float kOffTarget[9][2] = {{0, 232},  {-168, 184}, {-168, 96}, {-168, 32}, {0, 184},
                                {168, 32}, {168, 96},   {168, 184}, {0, 184}};

float absf(float v) {
    return v < 0 ? -v : v;
}

bool attacksPositive(const CAIObject* a) {
    const auto* b = CLASS_cast<const tThinkingBiped*>(a);
    return b && b->attacksPositive;
}

// Zone by the crossing's lateral distance l and height e.
std::int32_t zoneOfCrossing(float l, float e, float centre) {
    // Heights on a boundary belong to the lower row: 60 is still row 0 and 120 still row 1. With
    // centre 36, a crossing at l = -50, e = 100 is row 1 on the minus side, which is zone 2.
    const int row = e <= 60.0f ? 0 : e <= 120.0f ? 1 : 2;
    static const std::int32_t kCentre[3] = {4, 8, 0};
    static const std::int32_t kPlus[3] = {5, 6, 7};
    static const std::int32_t kMinus[3] = {3, 2, 1};
    if (absf(l) < centre)
        return kCentre[row];
    // The centre band was dealt with above, so this comparison only separates the plus side from
    // the minus side.
    return l >= centre ? kPlus[row] : kMinus[row];
}

CFVector3 puckPosition() {
    const tPuck* p = PUCK_Get();
    return p ? CFVector3(p->position[0], p->position[1], p->position[2]) : CFVector3(0, 0, 0);
}
} // namespace

bool GoalieSaveModel::Create() {
    if (s_model)
        return false;
    void* block = MEM_alloc("GoalieSaveModel", sizeof(GoalieSaveModel), 0);
    if (!block)
        return false;
    auto* m = new (block) GoalieSaveModel();
    static const TablePoint kLow[] = {{1316, 100}, {1796, 85}, {2276, 65},
                                      {2756, 50},  {3236, 35}, {3716, 20}};
    static const TablePoint kSpeed[] = {{40, 40}, {60, 76},    {72, 84},
                                        {82, 87}, {92, 88.5f}, {102, 91}};
    static const TablePoint kDistance[] = {{0, 88.5f},    {720, 90},  {1200, 88.5f}, {1920, 86.8f},
                                           {2500, 84.5f}, {3360, 80}, {4800, 60}};
    static const TablePoint kAngle[] = {{0, 92},       {0.3f, 91}, {0.6f, 88.5f}, {0.8f, 87.5f},
                                        {1.1f, 82.5f}, {1.3f, 77}, {1.55f, 55}};
    static const TablePoint kReboundSpeed[] = {{50 * 2.3466667f, -1000}, {100 * 2.3466667f, 1000}};
    static const TablePoint kReboundRating[] = {{50, 800}, {100, -800}};
    static const TablePoint kPickup[] = {{0, 20}, {1, 5}, {2, 3}};
    m->lowShotTable = makeTable(kLow, 6);
    m->speedTable = makeTable(kSpeed, 6);
    m->distanceTable = makeTable(kDistance, 7);
    m->angleTable = makeTable(kAngle, 7);
    m->reboundSpeedTable = makeTable(kReboundSpeed, 2);
    m->reboundRatingTable = makeTable(kReboundRating, 2);
    m->pickupTable = makeTable(kPickup, 3);
    // Published before the tables are checked because Destroy works through s_model; a partly
    // built model can then be released by the same path as a full one.
    s_model = m;
    if (!m->lowShotTable || !m->speedTable || !m->distanceTable || !m->angleTable ||
        !m->reboundSpeedTable || !m->reboundRatingTable || !m->pickupTable) {
        Destroy();
        return false;
    }
    return true;
}

void GoalieSaveModel::Destroy() {
    GoalieSaveModel* m = s_model;
    if (!m)
        return;
    // Cleared before anything is freed, so the global never points at a model that is being taken
    // apart.
    s_model = nullptr;
    // Holds the addresses of the members so that freeTable can null them. Tables that Create
    // failed to build are null and are skipped.
    for (CLinearTable** t : {&m->lowShotTable, &m->speedTable, &m->distanceTable, &m->angleTable,
                             &m->reboundSpeedTable, &m->reboundRatingTable, &m->pickupTable})
        freeTable(*t);
    m->~GoalieSaveModel();
    MEM_freebuffer(m);
}

GoalieSaveModel* GOALIESHOT_GetModel() {
    return s_model;
}

// Swaps 1 with 7, 2 with 6 and 3 with 5, and keeps the centre zones 0, 4 and 8. Applying it twice
// gives the first zone back; a value outside 0..8 passes through unchanged.
std::int32_t GOALIESHOT_MirrorZone(std::int32_t zone) {
    static const std::int32_t kMirror[9] = {0, 7, 6, 5, 4, 3, 2, 1, 8};
    return zone >= 0 && zone <= 8 ? kMirror[zone] : zone;
}

// Class 0 is a shot on the net. Misses use 1 to 3 and irons 4 to 6, each ordered plus side, other
// zones, zone 0: an iron at zone 6 is class 4. Zones 4 and 8 would count with the minus side,
// which is why GOALIESHOT_ChooseZone first moves them to 0.
std::int32_t GOALIESHOT_ClassOf(std::int32_t outcome, std::int32_t zone) {
    if (outcome == GSHOT_ON_TARGET || outcome == GSHOT_NEIGHBOUR)
        return 0;
    const bool plus = zone >= 5 && zone <= 7;
    if (outcome == GSHOT_MISS)
        return zone == 0 ? 3 : plus ? 1 : 2;
    return zone == 0 ? 6 : plus ? 4 : 5;
}

std::int32_t GOALIESHOT_Neighbour(std::int32_t zone, std::int32_t draw) {
    static const std::int32_t kNext[9][3] = {{1, 7, 8}, {0, 8, 2}, {1, 3, 8}, {2, 8, 4}, {3, 5, 8},
                                             {4, 8, 6}, {5, 8, 7}, {0, 6, 8}, {6, 2, 4}};
    if (zone < 0 || zone > 8 || draw < 0 || draw > 2)
        return zone;
    return kNext[zone][draw];
}

std::int32_t GOALIESHOT_LowZone(std::int32_t zone, std::int32_t outcome) {
    switch (zone) {
    case 6:
    case 7:
        return 5;
    case 1:
    case 2:
        return 3;
    case 0:
    case 8:
        // A shot on the net can go low in the centre. kOffTarget has no low centre point, so a
        // miss or iron is sent to side 3 or 5 instead, where the height is 32.
        if (outcome == GSHOT_ON_TARGET || outcome == GSHOT_NEIGHBOUR)
            return 4;
        return AIUTIL_Random(2) == 0 ? 3 : 5;
    default:
        return zone;
    }
}

std::int32_t GOALIESHOT_ZoneAtGoalie(const tGoalie* goalie, std::int32_t zone) {
    if (!goalie || !goalie->goalieAI || zone < 0 || zone > 8)
        return 0;
    const CAIObject* net = goalie->GetDefendNet();
    const float nz = net ? AIOBJ_GetPosition(net).z : 0.0f;
    // The on-target table is written for a shooter attacking the positive end. A goalie who
    // attacks positive faces a shooter going the other way, so x is negated, as in
    // GOALIESHOT_AimPoint.
    const float x = goalie->attacksPositive ? -kOnTarget[zone][0] : kOnTarget[zone][0];
    const CFVector3 from = puckPosition();
    const CFVector3 dir(x - from.x, kOnTarget[zone][1] - from.y, nz - from.z);
    CFVector3 hit;
    // Needs planes that GOALIE_BuildPlanes made for the goalie's present position and facing. The
    // crossing's distance from the side plane is the lateral offset and its y is the height.
    if (!goalie->goalieAI->frontPlane.IntersectLine(from, dir, &hit, nullptr))
        return 0;
    return zoneOfCrossing(goalie->goalieAI->sidePlane.SignedDistance(hit), hit.y, 36.0f);
}

bool GOALIESHOT_SaveSucceeds(std::int32_t tableZone, const tGoalie* goalie) {
    if (!goalie)
        return false;
    // The ratings below are assigned to zones for one handedness; mirroring the zone lets the same
    // switch serve a goalie of the other hand.
    const std::int32_t zone =
        GOALIE_IsMirrored(goalie) ? GOALIESHOT_MirrorZone(tableZone) : tableZone;
    auto r = [goalie](int i) { return CAIObject::GetRating(goalie, i, 0); };
    float a = 0;
    switch (zone) {
    case 0:
        a = float((r(16) + r(4)) / 2);
        break;
    case 1:
        a = float(r(4));
        break;
    case 2:
        a = float((r(5) + r(4)) / 2);
        break;
    case 3:
        a = float(r(5));
        break;
    case 4:
        a = float(r(9));
        break;
    case 5:
        a = float(r(7));
        break;
    case 6:
        a = float((r(16) + r(7)) / 2);
        break;
    case 7:
        a = float(r(16));
        break;
    default:
        a = float(r(16) + r(7) + r(5) + r(4)) / 4.0f;
        break;
    }
    const float base = 0.88f + 0.12f * a * 0.01f;
    // The weaker the rating, the wider the spread. A rating of 80 gives a base of 0.976 and m =
    // 200; the draw is then lowered by m / 4 = 50, so it reaches further up than down.
    const std::int32_t m = MATH_roundtoint((1.0f - a * 0.01f) * 1000.0f);
    // Divisors 1 and 4 of the save spread.
    const std::int32_t draw = AIUTIL_Random(m / 1) - m / 4;
    float score = (float(draw) * 0.001f + base) * AITUNE_GetTeamSaveFactor(goalie->team);
    if (score > 100.0f)
        score = 100.0f;
    // This is the figure SHOTQUALITY_Evaluate stored for the shot, so that call must come first.
    // Without a model it counts as 0.
    const float quality = s_model ? s_model->quality : 0.0f;
    return quality <= score;
}

void GOALIESHOT_PickOpenZone(const tGoalie* goalie) {
    ShotRecord& shot = SHOT_GetCurrent();
    if (!goalie || !goalie->goalieAI) {
        shot.targetZone = 8;
        return;
    }
    const float gz = goalie->attacksPositive ? -RINK_GOALLINE : RINK_GOALLINE;
    const CFVector3 from = puckPosition();
    float dist[2] = {0, 0};
    const float posts[2] = {-144.0f, 144.0f};
    for (int i = 0; i < 2; ++i) {
        // Runs from the puck to the foot of the post. Where that line meets the goalie's front
        // plane, its distance from his side plane shows how much room he leaves there; no crossing
        // leaves 0.
        const CFVector3 dir(posts[i] - from.x, -from.y, gz - from.z);
        CFVector3 hit;
        if (goalie->goalieAI->frontPlane.IntersectLine(from, dir, &hit, nullptr))
            dist[i] = absf(goalie->goalieAI->sidePlane.SignedDistance(hit));
    }
    const float h = dist[0], o = dist[1];
    // Under 24 on both sides counts as covered and gives the centre column. Otherwise the larger
    // distance picks the column, and a tie goes to 1.
    std::int32_t s = h < 24.0f && o < 24.0f ? 0 : h > o ? -1 : 1;
    if (goalie->goalieState == 0 && AIUTIL_Random(1000) < 50)
        s = 0;
    std::int32_t u = 0;
    // Picks the row: -1 low, 0 middle, 1 high. A goalie already in a save state is shot at high
    // and the centre column low; otherwise the draw gives half low and a quarter each for middle
    // and high.
    if (GOALIE_IsInSaveState(goalie))
        u = 1;
    else if (s == 0)
        u = -1;
    else {
        const std::int32_t d = AIUTIL_Random(1000);
        u = d < 500 ? -1 : d < 750 ? 0 : 1;
    }
    static const std::int32_t kZones[9] = {5, 4, 3, 6, 8, 2, 7, 0, 1};
    // Row and column combine to an index 0..8: u = 1 and s = -1 give 3 - 1 + 4 = 6, which is zone
    // 7.
    shot.targetZone = kZones[u * 3 + s + 4];
}

CFVector3 GOALIESHOT_AimPoint(const CAIObject* shooter, std::int32_t zone, std::int32_t cls) {
    const bool positive = attacksPositive(shooter);
    const float z = positive ? RINK_GOALLINE : -RINK_GOALLINE;
    const CFVector3 at = AIOBJ_GetPosition(shooter);
    // From behind a goal line no zone applies; the aim is the middle at height 96, 48 past the
    // line of the attacked goal.
    if (absf(at.z) > RINK_GOALLINE)
        return CFVector3(0, 96, z > 0 ? z + 48.0f : z - 48.0f);
    if (zone < 0 || zone > 8)
        zone = 8;
    const float* p = cls == 0 ? kOnTarget[zone] : kOffTarget[zone];
    const float x = positive ? p[0] : -p[0];
    if (cls == 0)
        return CFVector3(x, p[1], z);
    // Off target: the lateral offset runs across the shot's line.
    const CFVector3 puck = puckPosition();
    // The unit vector from the centre of the goal line to the puck. Its perpendicular (nz, -nx)
    // carries the lateral offset below, so the offset keeps its full length however sharp the
    // angle is.
    float nx = puck.x, nz = puck.z - z;
    const float len = MATH_sqrt(nx * nx + nz * nz);
    if (len > 0) {
        nx /= len;
        nz /= len;
    } else {
        // The puck lies exactly on the goal-line centre, so there is no direction to normalise;
        // straight out towards centre ice is used instead.
        nx = 0;
        nz = z > 0 ? -1.0f : 1.0f;
    }
    return CFVector3(x * nz, p[1], z - x * nx);
}

void GOALIESHOT_ForceSave(tGoalie* goalie) {
    if (goalie)
        goalie->saveSucceeds = 1;
}

float SHOTQUALITY_Evaluate(const CAIObject* shooter) {
    GoalieSaveModel* m = s_model;
    const Skater* s = shooter ? SKATER_Get(shooter->handle) : nullptr;
    // This early return leaves the model's stored scores untouched.
    if (!m || !s || !s->otherLineup || !s->otherLineup->slot[0])
        return 100.0f;
    const float speed = float(SHOT_GetCurrent().speed);
    m->speedScore = m->speedTable->Evaluate(speed * 108000.0f / 253440.0f);
    const CAIObject* net = nullptr;
    if (const auto* b = CLASS_cast<const tThinkingBiped*>(shooter))
        net = b->GetAttackNet();
    m->distanceScore =
        m->distanceTable->Evaluate(net ? MATH_sqrt(AIUTIL_DistSq(shooter, net)) : 0.0f);
    const bool oneTimer = AIOBJ_IsReceivingPuck(shooter);
    // The goalie test comes first, so a goalie who shoots a pass at once still scores 50 and not
    // the 100 of a one-timer.
    if (shooter->kind == 1)
        m->shooterScore = 50.0f;
    else if (oneTimer)
        m->shooterScore = 100.0f;
    else
        m->shooterScore =
            float((CAIObject::GetRating(shooter, 5, 0) + CAIObject::GetRating(shooter, 4, 0)) / 2);
    float a = net ? CAngle::Magnitude(AIUTIL_AngleBetween(shooter, net)) : 0.0f;
    // Turns the angle round for a shooter attacking the negative end, so that one angleTable
    // serves both ends.
    if (!attacksPositive(shooter))
        a = 3.14159265f - a;
    m->angleScore = m->angleTable->Evaluate(a);
    m->controlScore = oneTimer ? 100.0f : 100.0f * s->puckcontrol;
    // Weights by skill level: shooter, angle, speed, control, distance.
    static const float kWeights[4][5] = {{0.20f, 0.20f, 0.23f, 0.07f, 0.30f},
                                         {0.10f, 0.24f, 0.24f, 0.08f, 0.34f},
                                         {0.05f, 0.27f, 0.25f, 0.09f, 0.34f},
                                         {0.05f, 0.25f, 0.26f, 0.10f, 0.34f}};
    // The mask keeps the index inside the four rows for whatever level is returned.
    const int level = AITUNE_GetSkillLevel() & 3;
    const float* w = kWeights[level];
    // Each row of weights sums to 1, so scores of 0..100 give a result of 0..100. At level 0,
    // scores of 80, 90, 85, 70 and 90 in this order give 16 + 18 + 19.55 + 4.9 + 27 = 85.45.
    float q = w[0] * m->shooterScore + w[1] * m->angleScore + w[2] * m->speedScore +
              w[3] * m->controlScore + w[4] * m->distanceScore;
    q = q < 0 ? 0 : q > 100.0f ? 100.0f : q;
    m->quality = q;
    return q;
}

std::int32_t GOALIESHOT_DecideAccuracy(float quality, std::int32_t bias) {
    // Quality 80 with bias 0 gives x = 20, so draws above 20 are on target. A larger bias raises x
    // and makes accurate shots rarer.
    const std::int32_t x = MATH_roundtoint(100.0f - quality + float(bias));
    if (AIUTIL_Random(100) > x)
        return GSHOT_ON_TARGET;
    const std::int32_t r = AIUTIL_Random(100);
    return r < 55 ? GSHOT_NEIGHBOUR : r < 95 ? GSHOT_IRON : GSHOT_MISS;
}

bool GOALIE_TryScheduleSave(bool save, const GoalieSaveRequest& rq, CFVector3* aim) {
    tGoalie* goalie = rq.goalie;
    if (!goalie || goalie->goalieState == 7 || goalie->goalieState == 8)
        return false;
    if (!GOALIE_ChooseSave(save ? 1 : 0, rq, goalie->goalieState, aim)) {
        // A beaten goalie for whom pass 0 finds nothing may still go for a pass 1 save, but just
        // for a shot on the net with the puck outside the crease.
        if (save || rq.cls != 0 || GOALIE_IsPuckInCrease(goalie))
            return false;
        if (!GOALIE_ChooseSave(1, rq, goalie->goalieState, aim))
            return false;
    }
    goalie->goalieFlags |= GOALIE_SAVE_SCHEDULED;
    return true;
}

void GOALIESHOT_ChooseZone(std::int32_t outcome, bool openZone, const tGoalie* goalie,
                           const CAIObject* shooter, float shotSpeed, std::int32_t* zone,
                           std::int32_t* tableZone, std::int32_t* cls) {
    ShotRecord& shot = SHOT_GetCurrent();
    std::int32_t z = shot.targetZone;
    if (z < 0 || z > 8)
        z = 8; // no valid zone in the record: the middle
    // An open zone was already picked against this goalie's position, so it is kept and not
    // exchanged for a neighbour.
    if (outcome == GSHOT_NEIGHBOUR && !openZone) {
        z = GOALIESHOT_Neighbour(z, AIUTIL_Random(3));
        shot.targetZone = z;
    } else if ((outcome == GSHOT_MISS || outcome == GSHOT_IRON) && (z == 8 || z == 4)) {
        z = 0;
    }
    GoalieSaveModel* m = s_model;
    if (m && m->lowShotTable) {
        const CFVector3 p = puckPosition();
        const float gz = attacksPositive(shooter) ? RINK_GOALLINE : -RINK_GOALLINE;
        const float d = MATH_sqrt(p.x * p.x + (p.z - gz) * (p.z - gz));
        // The table input grows as the puck nears the goal, and the speed needed to rise falls
        // with it. At an input of 2276 the limit is 65, so a shotSpeed under about 152.7 stays
        // low.
        if (shotSpeed * 0.42553192f < m->lowShotTable->Evaluate(RINK_GOALLINE - d))
            z = GOALIESHOT_LowZone(z, outcome);
    }
    if (zone)
        *zone = z;
    if (tableZone)
        *tableZone = goalie ? GOALIESHOT_ZoneAtGoalie(goalie, z) : z;
    // Taken from the final zone: an iron at zone 0 that was lowered to zone 3 is class 5, not 6.
    if (cls)
        *cls = GOALIESHOT_ClassOf(outcome, z);
}

void GOALIESHOT_Decide(tGoalie* goalie, CFVector3* aim, float shotSpeed, const CAIObject* shooter,
                       bool openZone) {
    if (goalie) {
        goalie->holdAfterContact = 0;
        // Must precede GOALIESHOT_PickOpenZone and GOALIESHOT_ZoneAtGoalie, which both intersect
        // with these planes.
        GOALIE_BuildPlanes(goalie);
    }
    if (openZone)
        GOALIESHOT_PickOpenZone(goalie);
    const std::int32_t outcome =
        GOALIESHOT_DecideAccuracy(SHOTQUALITY_Evaluate(shooter), AI_GetTuning().shotaccuracy);
    std::int32_t zone = 8, tableZone = 8, cls = 0;
    GOALIESHOT_ChooseZone(outcome, openZone, goalie, shooter, shotSpeed, &zone, &tableZone, &cls);
    bool save = false;
    if (goalie && (outcome == GSHOT_ON_TARGET || outcome == GSHOT_NEIGHBOUR))
        save = GOALIESHOT_SaveSucceeds(tableZone, goalie);
    CFVector3 point(0, 0, attacksPositive(shooter) ? RINK_GOALLINE : -RINK_GOALLINE);
    // The save result is stored just for a goalie who may act alone; for another goalie
    // saveSucceeds keeps its value and the shot takes the plain aim point below.
    if (goalie && GOALIE_CanActAlone(goalie)) {
        goalie->saveSucceeds = save ? 1 : 0;
        GoalieSaveRequest rq;
        rq.goalie = goalie;
        rq.speed = shotSpeed;
        rq.cls = cls;
        rq.zone = zone;
        rq.tableZone = tableZone;
        if (GOALIE_TryScheduleSave(save, rq, &point)) {
            if (aim)
                *aim = point;
            return;
        }
    }
    point = GOALIESHOT_AimPoint(shooter, zone, cls);
    if (aim)
        *aim = point;
}
