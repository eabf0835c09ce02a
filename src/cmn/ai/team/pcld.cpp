#include "cmn/ai/team/pcld.h"
#include "cmn/ai/core/flowcalls.h"

#include "cmn/ai/airecords.h"
#include "cmn/ai/clockstate.h"
#include "cmn/ai/core/aicontrol.h"
#include "cmn/ai/core/aiobject.h"
#include "cmn/ai/core/aitrajectory.h"
#include "cmn/ai/core/aiutil.h"
#include "cmn/ai/core/motiontemp.h"
#include "cmn/ai/core/nettrajectory.h"
#include "cmn/ai/core/proximity.h"
#include "cmn/ai/core/puckphys.h"
#include "cmn/ai/core/pucktrajectory.h"
#include "cmn/ai/core/rinkshape.h"
#include "cmn/ai/core/skeltrajectory.h"
#include "cmn/ai/core/tactician.h"
#include "cmn/ai/core/twoplayeranim.h"
#include "cmn/ai/events/broadcaster.h"
#include "cmn/ai/events/eventids.h"
#include "cmn/ai/matchstate.h"
#include "cmn/render_zqgl/skeleton/zrvskel.h"
#include "lib/geomlib/physics.h"
#include "lib/platform/core/fieldtable.h"
#include "lib/platform/core/statevisitor.h"
#include "lib/platform/math/trig.h"
#include "lib/platform/memory/arena.h"

#include <cmath>
#include <cstring>

namespace {

constexpr float kPairRangeSq = PCLD_PAIR_RANGE * PCLD_PAIR_RANGE;

// The body box as the proximity tests read it: the skating actor keeps
// centre, half sizes and axes as consecutive floats.
const BODYCOLL_Box* BoxOf(const tCanSkate* a) {
    static_assert(sizeof(BODYCOLL_Box) == sizeof(float) * (4 + 4 + 9));
    return reinterpret_cast<const BODYCOLL_Box*>(a->bodyCentre);
}

CFVector3 Displacement(const CAIObject* a) {
    if (const CAITrajectory* t = a->trajectory)
        return {t->position.x - t->previousPosition.x, 0, t->position.z - t->previousPosition.z};
    const CFVector3 v = TWOPLAYER_Velocity(a);
    return {v.x, 0, v.z};
}

void SetVelocity(CAIObject* a, const CFVector3& v) {
    if (a->trajectory) {
        a->trajectory->SetVelocity(v);
        return;
    }
    AITrajView t = AI_Traj(a);
    *t.speed = MATH_length2d(v.x, v.z);
    if (*t.speed > 0)
        t.SetHeading(CAngle(MATH_atan2(v.x, v.z)));
}

// Roots the actor's pose at where he is now: the bones the collisions read
// are otherwise where he was last drawn or tested.
void BringPoseUpToDate(const CAIObject* a) {
    if (const auto* skel = CLASS_cast<const CSkelTrajectory*>(a->trajectory))
        skel->ApplyPose(skel->position, skel->facing);
}

// Moves the actor by d, snapped to 0.01, and his body box with him.
void Push(tCanSkate* a, float dx, float dz) {
    CFVector4 d{dx, 0, dz, 0};
    FEACTOR_RoundVec3(&d);
    if (a->trajectory) {
        a->trajectory->Translate(CFVector3(d.x, 0, d.z));
    } else {
        AITrajView t = AI_Traj(a);
        t.position[0] += d.x;
        t.position[2] += d.z;
    }
    a->bodyCentre[0] += d.x;
    a->bodyCentre[2] += d.z;
}

float MassOf(const tCanSkate* a) {
    const float m = a->GetMass();
    return m > 0 ? m : 1.0f;
}

float TopSpeed(const CAIObject* a) {
    const CTactician* t = AI_GetTactician(a->handle);
    return t && t->topSpeed > 0 ? t->topSpeed : 1.0e9f;
}

// The cache knows a player's box by his handle, one up so that 0 stays none.
std::uint32_t KeyOf(const tCanSkate* a) {
    return std::uint32_t(a->handle) + 1;
}

tPhysicsPair* PairOf(tCanSkate* a, tCanSkate* b) {
    tPhysicsPair* p =
        PHYSICS_GetPair(KeyOf(a), ARENA_toaddr(BoxOf(a)), KeyOf(b), ARENA_toaddr(BoxOf(b)));
    if (p)
        p->stamp = PHYSICS_GetTick();
    return p;
}

bool HasBody(const tCanSkate* a) {
    return a->bodyExtents[0] > 0 && a->bodyExtents[1] > 0 && a->bodyExtents[2] > 0;
}

// The boxes' test against this tick's relative motion; a player without a
// body, or a pair the cache cannot hold, touches nothing.
bool Touch(tCanSkate* a, tCanSkate* b, tPhysicsPair** out) {
    if (out)
        *out = nullptr;
    if (!HasBody(a) || !HasBody(b))
        return false;
    tPhysicsPair* p = PairOf(a, b);
    if (out)
        *out = p;
    if (!p)
        return false;
    // The cache holds one record per two players, its boxes in the order of
    // the first asker: the motion is the second box's relative to the first.
    const bool asked = p->keyA == KeyOf(a);
    const CFVector3 d0 = Displacement(asked ? a : b), d1 = Displacement(asked ? b : a);
    return BODYCOLL_BoxSweepSeparation({d1.x - d0.x, 0, d1.z - d0.z, 0}, &p->pair, false);
}

bool OnIce(const CAIObject* a) {
    const Skater* s = SKATER_Get(a->handle);
    const SAIControl* c = AI_GetControlRecord(a->handle);
    return !a->offIce && !a->offIce2 && s && s->status == 2 && a->shown &&
           !(c && (c->flags & AICTL_ON_PATH));
}

// A move played against the boards takes its partner into them by its own
// animation: the boards leave such a pair alone. A move without a board
// frame is chosen only away from the boards, so a skater who still glides
// into them during one is stopped by them like anyone else.
bool PlayedAgainstBoards(const CAIObject* a) {
    const SAIControl* c = AI_GetControlRecord(a->handle);
    const CTwoPlayerMove* m = c ? AI_LockedMove(c) : nullptr;
    return m && m->GetBoardFrame() >= 0;
}

// A cached pair in the whole state: the players by handle and the record's
// age in ticks, never the boxes' addresses (they differ from run to run).
struct PairImage {
    std::uint32_t keyA, keyB;
    std::uint32_t age;
    float rotation[3][3];
    float distance;
    float work[2];
    std::int32_t axis;
    std::int32_t kind;
};
struct PairsImage {
    std::uint32_t count;
    PairImage pairs[kPhysicsPairs];
};

tCanSkate* PlayerOfKey(std::uint32_t key) {
    return key >= 1 && key <= std::uint32_t(AI_HANDLE_REFEREE) + 1
               ? AI_GetSkating(std::int32_t(key - 1))
               : nullptr;
}

} // namespace

void PCLD_DescribePairs(CStateVisitor* visitor, std::uint32_t mask) {
    static PairsImage image;
    static FieldTableReg reg;
    static std::uint32_t regMask = 0;
    if (reg.full.empty() || regMask != mask) {
        FIELDTABLE_RegisterBlock(&reg, mask, sizeof image);
        regMask = mask;
    }
    if (visitor->Mode() == CStateVisitor::SAVE) {
        std::memset(&image, 0, sizeof image);
        const tPhysicsPair* listed[kPhysicsPairs];
        const int n = PHYSICS_ListPairs(listed, kPhysicsPairs);
        const std::uint32_t tick = PHYSICS_GetTick();
        for (int i = 0; i < n; ++i) {
            const tPhysicsPair& p = *listed[i];
            PairImage& out = image.pairs[image.count++];
            out.keyA = p.keyA;
            out.keyB = p.keyB;
            out.age = tick - p.stamp;
            std::memcpy(out.rotation, p.pair.rotation, sizeof out.rotation);
            out.distance = p.pair.distance;
            std::memcpy(out.work, p.pair.work, sizeof out.work);
            out.axis = p.pair.axis;
            out.kind = p.pair.kind;
        }
    }
    visitor->PushObject("PairCache", &image);
    visitor->Visit(&reg);
    visitor->PopObject();
    if (visitor->Mode() != CStateVisitor::LOAD || visitor->Overflowed())
        return;
    PHYSICS_ClearPairs();
    const std::uint32_t tick = PHYSICS_GetTick();
    const std::uint32_t count =
        image.count < std::uint32_t(kPhysicsPairs) ? image.count : kPhysicsPairs;
    for (std::uint32_t i = 0; i < count; ++i) {
        const PairImage& in = image.pairs[i];
        tCanSkate* a = PlayerOfKey(in.keyA);
        tCanSkate* b = PlayerOfKey(in.keyB);
        tPhysicsPair* p = a && b ? PHYSICS_AppendPair(in.keyA, ARENA_toaddr(BoxOf(a)), in.keyB,
                                                      ARENA_toaddr(BoxOf(b)))
                                 : nullptr;
        if (!p)
            continue;
        std::memcpy(p->pair.rotation, in.rotation, sizeof in.rotation);
        p->pair.distance = in.distance;
        std::memcpy(p->pair.work, in.work, sizeof in.work);
        p->pair.axis = in.axis;
        p->pair.kind = in.kind;
        p->stamp = tick - in.age;
    }
}

void PCLD_PrepareActor(tCanSkate* a) {
    if (!a)
        return;
    float r[3][3];
    float origin[3];
    BringPoseUpToDate(a);
    if (const CFMatrix4* m = FEACTOR_GetBoneMatrix(a->handle, 1)) {
        for (int i = 0; i < 3; ++i) {
            origin[i] = m->m[3][i];
            for (int j = 0; j < 3; ++j)
                r[i][j] = m->m[i][j];
        }
    } else {
        // Without this tick's pose: upright at his place, turned to his facing.
        const AITrajView t = AI_Traj(a);
        float s = 0, c = 1;
        MATH_sincos(*t.facing, &s, &c);
        const float axes[3][3] = {{c, 0, -s}, {0, 1, 0}, {s, 0, c}};
        std::memcpy(r, axes, sizeof r);
        for (int i = 0; i < 3; ++i)
            origin[i] = t.position[i];
    }
    // Orthonormal: the first row normalised, the others rebuilt by crosses.
    auto norm = [](float* v) {
        const float l = MATH_sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        if (l > 0)
            for (int i = 0; i < 3; ++i)
                v[i] /= l;
    };
    auto cross = [](const float* x, const float* y, float* out) {
        out[0] = x[1] * y[2] - x[2] * y[1];
        out[1] = x[2] * y[0] - x[0] * y[2];
        out[2] = x[0] * y[1] - x[1] * y[0];
    };
    norm(r[0]);
    cross(r[0], r[1], r[2]);
    norm(r[2]);
    cross(r[2], r[0], r[1]);
    for (int i = 0; i < 3; ++i)
        a->bodyCentre[i] = origin[i] + 24.0f * r[1][i];
    if (a->bodyCentre[1] < 48.0f)
        a->bodyCentre[1] = 48.0f;
    a->bodyCentre[3] = 1.0f;
    std::memcpy(a->bodyAxes, r, sizeof r);
}

void PCLD_Impulse(tCanSkate* a, tCanSkate* b, const CFVector3& n, float e, float k) {
    if (!a)
        return;
    const CFVector3 vaVec = TWOPLAYER_Velocity(a);
    const CFVector3 vbVec = b ? TWOPLAYER_Velocity(b) : CFVector3(0, 0, 0);
    const float va = (vaVec.x * n.x + vaVec.z * n.z) * PCLD_VELOCITY_UNIT;
    const float vb = b ? (vbVec.x * n.x + vbVec.z * n.z) * PCLD_VELOCITY_UNIT : 0.0f;
    if (!(vb < va))
        return;
    const float ia = 1.0f / MassOf(a);
    const float ib = b ? 1.0f / MassOf(b) : 0.0f;
    auto apply = [&](tCanSkate* x, const CFVector3& v, float own, float other, float inv) {
        float j = ((e + 1.0f) * (other - own) / (ia + ib) * inv + own) * PCLD_VELOCITY_BACK;
        const float top = TopSpeed(x);
        j = j > top ? top : (j < -top ? -top : j);
        const float keep = own * PCLD_VELOCITY_BACK;
        SetVelocity(
            x, CFVector3(j * n.x + (v.x - keep * n.x) * k, 0, j * n.z + (v.z - keep * n.z) * k));
    };
    apply(a, vaVec, va, vb, ia);
    if (b)
        apply(b, vbVec, vb, va, ib);
}

bool PCLD_BodiesTouch(CAIObject* a, CAIObject* b) {
    tCanSkate* sa = a && a->handle <= AI_HANDLE_REFEREE ? AI_GetSkating(a->handle) : nullptr;
    tCanSkate* sb = b && b->handle <= AI_HANDLE_REFEREE ? AI_GetSkating(b->handle) : nullptr;
    if (!sa || !sb || sa == sb)
        return false;
    PCLD_PrepareActor(sa);
    PCLD_PrepareActor(sb);
    return Touch(sa, sb, nullptr);
}

void PCLD_CollidePair(tCanSkate* a, tCanSkate* b, bool aBlocked, bool bBlocked) {
    tPhysicsPair* p = nullptr;
    if (!Touch(a, b, &p) || (AI_IsInLockedMove(a) && AI_IsInLockedMove(b)))
        return;
    CFVector4 n4{0, 0, 0, 0};
    float d = 0;
    BODYCOLL_BoxSeparationNormal(&n4, &d, &p->pair);
    float nx = n4.x, nz = n4.z;
    float len = MATH_length2d(nx, nz);
    if (len <= 0) {
        nx = b->bodyCentre[0] - a->bodyCentre[0];
        nz = b->bodyCentre[2] - a->bodyCentre[2];
        len = MATH_length2d(nx, nz);
        if (len <= 0)
            return;
    }
    nx /= len;
    nz /= len;
    if ((b->bodyCentre[0] - a->bodyCentre[0]) * nx + (b->bodyCentre[2] - a->bodyCentre[2]) * nz <
        0) {
        nx = -nx;
        nz = -nz;
    }
    const CFVector3 n(nx, 0, nz);
    if (d <= 0)
        PCLD_Impulse(a, b, n, 0.1f, 0.85f);
    if (d < 0 && !(aBlocked && bBlocked)) {
        const float ma = MassOf(a), mb = MassOf(b);
        // A blocked player holds; the other takes the whole overlap.
        const float sa = aBlocked ? 0.0f : bBlocked ? 1.0f : mb / (ma + mb);
        const float sb = bBlocked ? 0.0f : aBlocked ? 1.0f : ma / (ma + mb);
        Push(a, nx * d * sa, nz * d * sa);
        Push(b, -nx * d * sb, -nz * d * sb);
    }
    const std::int32_t carrier = g_PuckPossession.carrier;
    if ((carrier == a->handle || carrier == b->handle) && a->team != b->team)
        g_PuckPossession.ApplyHit(10);
    if (a->kind == 1)
        if (SAIControl* c = AI_GetControlRecord(b->handle))
            c->contactWord = 0;
    if (b->kind == 1)
        if (SAIControl* c = AI_GetControlRecord(a->handle))
            c->contactWord = 0;
}

bool PCLD_CollideBoards(tCanSkate* a) {
    static constexpr int kProbes[7] = {3, 0, 1, 8, 10, 11, 19};
    CFVector4 points[7];
    const int side = TWOPLAYER_Hand(a);
    BringPoseUpToDate(a);
    // Without a pose the zeros it would give mean nothing.
    const bool posed = a->handle < kPoseActors && FEACTOR_GetBoneMatrix(a->handle, 1);
    int count = posed ? FEACTOR_GetBonePositions(points, kProbes, 7, a->handle, side) : 0;
    int first = a->kind == 5 ? 1 : 0; // the referee has no stick
    if (count < 7) {
        // Without this tick's pose the body centre stands for the points.
        const AITrajView t = AI_Traj(a);
        points[0] = {t.position[0], t.position[1], t.position[2], 1};
        count = 1;
        first = 0;
    }
    float best = 1.0e6f;
    CFVector3 normal(0, 0, 0);
    for (int i = first; i < count; ++i) {
        const std::int32_t region = RINK_Region(points[i].x, points[i].z, 24.0f);
        if (region == 4)
            continue;
        CFVector3 nn;
        const float s = RINK_BoardDistance(points[i].x, points[i].z, region, 24.0f, &nn);
        if (s <= 0 && s < best) {
            best = s;
            normal = nn;
        }
    }
    if (best > 0)
        return false;
    CFVector4 push{-normal.x * best, 0, -normal.z * best, 0};
    FEACTOR_RoundVec3(&push);
    Push(a, push.x, push.z);
    PCLD_Impulse(a, nullptr, CFVector3(-normal.x, 0, -normal.z), 0.01f, 1.0f);
    if (CTactician* t = AI_GetTactician(a->handle))
        t->SetTarget(t->target[0] + push.x, t->target[1], t->target[2] + push.z);
    return true;
}

namespace {

// The six corners of the net's collision outline in its own frame. Each
// edge is a supporting line of the floor outline: the mouth (z -6.0),
// the sides (x +-165), the back (z -167.179) and the two back corners at
// 45 degrees through outline points 4 and 11 (|x| - z = 270), so the whole
// outline lies inside and every edge touches it.
constexpr float kNetHull[PCLD_NET_EDGES][2] = {{102.821f, -167.179f}, {165.0f, -105.0f},
                                               {165.0f, -6.0f},       {-165.0f, -6.0f},
                                               {-165.0f, -105.0f},    {-102.821f, -167.179f}};

bool Finite(const CFVector3& v) {
    return std::isfinite(v.x) && std::isfinite(v.z);
}

PCLD_Edge Reversed(const PCLD_Edge& e) {
    return {e.point, CFVector3(-e.normal.x, 0, -e.normal.z)};
}

void Store(tCanSkate* a, const PCLD_Edge& e, std::int32_t index) {
    a->netContact[0] = e.point.x;
    a->netContact[1] = e.point.y;
    a->netContact[2] = e.point.z;
    a->netContact[3] = e.normal.x;
    a->netContact[4] = e.normal.y;
    a->netContact[5] = e.normal.z;
    a->netContactEdge = index;
}

PCLD_Edge Stored(const tCanSkate* a) {
    return {CFVector3(a->netContact[0], a->netContact[1], a->netContact[2]),
            CFVector3(a->netContact[3], a->netContact[4], a->netContact[5])};
}

// A computer goalie in his crease during play keeps his place in the net.
bool KeepsNet(const tCanSkate* a) {
    const auto* g = CLASS_cast<const tGoalie*>(a);
    return g && GAME_IsPlayLive() && a->controller < 0 && !(g->goalieFlags & 0x10);
}

} // namespace

void PCLD_NetEdges(const CNetTrajectory& net, PCLD_Edge edges[PCLD_NET_EDGES]) {
    // One sine and cosine of the facing, and each corner placed once.
    const float s = MATH_sin(net.facing.value), c = MATH_cos(net.facing.value);
    const CFVector3 centre = net.LocalToRink(0.0f, -90.0f, s, c);
    CFVector3 corners[PCLD_NET_EDGES];
    for (int i = 0; i < PCLD_NET_EDGES; ++i)
        corners[i] = net.LocalToRink(kNetHull[i][0], kNetHull[i][1], s, c);
    for (int i = 0; i < PCLD_NET_EDGES; ++i) {
        const CFVector3& a = corners[i];
        const CFVector3& b = corners[(i + 1) % PCLD_NET_EDGES];
        float nx = b.z - a.z, nz = -(b.x - a.x);
        const float len = MATH_length2d(nx, nz);
        if (len > 0) {
            nx /= len;
            nz /= len;
        }
        if ((centre.x - a.x) * nx + (centre.z - a.z) * nz > 0) {
            nx = -nx;
            nz = -nz;
        }
        edges[i] = {a, CFVector3(nx, 0, nz)};
    }
}

bool PCLD_AllOutside(const PCLD_Edge& e, const CFVector3* points, int n) {
    for (int i = 0; i < n; ++i)
        if (!(e.normal.x * (points[i].x - e.point.x) + e.normal.z * (points[i].z - e.point.z) >= 0))
            return false;
    return true;
}

float PCLD_MinEdgeDistance(const PCLD_Edge& e, const CFVector3* points, int* index, int n) {
    float best = 1.0e6f;
    int at = -1;
    for (int i = 0; i < n; ++i) {
        const float d =
            e.normal.x * (points[i].x - e.point.x) + e.normal.z * (points[i].z - e.point.z);
        if (d < best) {
            best = d;
            at = i;
        }
    }
    if (index)
        *index = at;
    return best;
}

void PCLD_KnockNetOff(tCanSkate* a, CAIObject*, float speed) {
    if (!a || !GAME_IsPlayLive() || CLOCK_IsStopped() || a->kind == 1 || a->kind == 5)
        return;
    if (!(speed >= 10.0f))
        return;
    speed = speed < 50.0f ? 50.0f : speed > 1000.0f ? 1000.0f : speed;
    const std::int32_t n = 600 - static_cast<std::int32_t>(speed * 3.0f + 0.5f);
    if (AIUTIL_Random(n) >= 1)
        return;
    // The net at his end of the rink comes off.
    tNetActor* net = AI_GetNet(AI_Traj(a).position[2] > 0 ? AI_HANDLE_NET_POS : AI_HANDLE_NET_NEG);
    if (net && net->trajectory)
        net->trajectory->SetSpeed(static_cast<float>(5 + AIUTIL_Random(10)));
    AI_MatchFlow().SignalInfraction(SKATER_Get(a->handle), RULE_END_ZONE_STOPPAGE, 0);
    ZRVBC_BroadcastEvent(EV_STOPPAGE_CALL, a->handle, RULE_END_ZONE_STOPPAGE);
}

bool PCLD_CollideNet(tCanSkate* a, CAIObject* net) {
    const auto* traj = net ? CLASS_cast<const CNetTrajectory*>(net->trajectory) : nullptr;
    if (!a || !traj)
        return false;
    PCLD_Edge N[PCLD_NET_EDGES];
    PCLD_NetEdges(*traj, N);
    CFVector3 np[PCLD_NET_EDGES], tp[3];
    PCLD_Edge T[3];
    for (int i = 0; i < PCLD_NET_EDGES; ++i)
        np[i] = N[i].point;
    for (int i = 0; i < 3; ++i) {
        const ReachVertex& v = a->reachZone[i];
        tp[i] = CFVector3(v.point[0], v.point[1], v.point[2]);
        T[i] = {tp[i], CFVector3(v.normal[0], 0, v.normal[2])};
        if (!Finite(tp[i]) || !Finite(T[i].normal))
            return false;
    }
    if (!Finite(np[0]))
        return false;

    // Separated while the edge that last kept them apart still does, else
    // by the first edge of either outline that does.
    const std::int32_t last = a->netContactEdge;
    bool apart = last >= 0 && last <= 2   ? PCLD_AllOutside(T[last], np, PCLD_NET_EDGES)
                 : last >= 3 && last <= 8 ? PCLD_AllOutside(N[last - 3], tp, 3)
                                          : false;
    for (int i = 0; i < 3 && !apart; ++i)
        if (PCLD_AllOutside(T[i], np, PCLD_NET_EDGES)) {
            Store(a, Reversed(T[i]), i);
            apart = true;
        }
    for (int i = 0; i < PCLD_NET_EDGES && !apart; ++i)
        if (PCLD_AllOutside(N[i], tp, 3)) {
            Store(a, N[i], 3 + i);
            apart = true;
        }
    if (apart)
        return false;

    // Contact: out along the stored edge, whose normal points away from
    // the net.
    const PCLD_Edge e = Stored(a);
    const float speed = *AI_Traj(a).speed;
    int deepest = -1;
    if (!KeepsNet(a)) {
        PCLD_Impulse(a, nullptr, CFVector3(-e.normal.x, 0, -e.normal.z), 0.01f, 0.8f);
        int netIndex = -1;
        const float depth = PCLD_MinEdgeDistance(Reversed(e), np, &netIndex, PCLD_NET_EDGES) +
                            PCLD_MinEdgeDistance(e, tp, &deepest, 3);
        if (depth < 0)
            Push(a, -e.normal.x * depth, -e.normal.z * depth);
    } else {
        PCLD_MinEdgeDistance(e, tp, &deepest, 3);
    }
    if (SAIControl* c = AI_GetControlRecord(a->handle)) {
        if (c->flags & AICTL_BODY_CHECK)
            c->contactWord = 0;
        if (c->flags & AICTL_LOCK_INITIATOR) {
            AI_EndLockedMove(a, (c->link & 1) ? AI_GetObject(c->link >> 1) : nullptr, 8);
            c->contactWord = 0;
            c->contactBytes[1] = 0;
        }
    }
    if (a->netContactEdge == 3 + PCLD_NET_BACK) {
        // The stick end of his reach (vertex 1) in the back of the net he
        // attacks: the puck he carries goes up over the net.
        tPuckActor* puck = AI_GetPuck();
        auto* pt = puck ? CLASS_cast<CPuckTrajectory*>(puck->trajectory) : nullptr;
        if (deepest == 1 && pt && AI_HasPuck(a) && a->GetAttackNet() == net) {
            a->ReleasePuck(0);
            const float dx = traj->position.x - pt->position.x;
            const float dz = 1.5f * traj->position.z - pt->position.z;
            PUCK_SetMotion(pt, MATH_atan2(dx, dz), 50.0f, 0.0f);
        }
        PCLD_KnockNetOff(a, net, speed);
    }
    return true;
}

void PCLD_Step() {
    tCanSkate* list[AI_HANDLE_REFEREE + 1];
    bool prepared[AI_HANDLE_REFEREE + 1] = {};
    bool blocked[AI_HANDLE_REFEREE + 1] = {};
    int n = 0;
    for (int h = 0; h <= AI_HANDLE_REFEREE; ++h) {
        tCanSkate* a = AI_GetSkating(h);
        if (a && OnIce(a))
            list[n++] = a;
    }
    // Asked for every pair twice a tick: a player's own trajectory directly.
    auto at = [](const tCanSkate* a) {
        return a->trajectory ? &a->trajectory->position.x : AI_Traj(a).position;
    };
    auto near = [&](int i, int j) {
        const float *p = at(list[i]), *q = at(list[j]);
        const float dx = p[0] - q[0], dz = p[2] - q[2];
        return dx * dx + dz * dz < kPairRangeSq;
    };
    auto prepare = [&](int i) {
        if (!prepared[i]) {
            PCLD_PrepareActor(list[i]);
            prepared[i] = true;
        }
    };
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j)
            if (near(i, j)) {
                prepare(i);
                prepare(j);
                PCLD_CollidePair(list[i], list[j], false, false);
            }
    for (int i = 0; i < n; ++i) {
        const AITrajView t = AI_Traj(list[i]);
        if (!PlayedAgainstBoards(list[i]) &&
            RINK_Region(t.position[0], t.position[2], 384.0f) != 4 && PCLD_CollideBoards(list[i]))
            blocked[i] = true;
    }
    for (int i = 0; i < n; ++i) {
        // Away from both nets a player keeps no net edge.
        const AITrajView t = AI_Traj(list[i]);
        tNetActor* net =
            AIUTIL_GetNetNear(CFVector3(t.position[0], t.position[1], t.position[2]), 720.0f);
        if (!net) {
            list[i]->netContactEdge = -1;
            std::memset(list[i]->netContact, 0, sizeof list[i]->netContact);
        } else if (PCLD_CollideNet(list[i], net)) {
            blocked[i] = true;
        }
    }
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j)
            if (blocked[i] != blocked[j] && near(i, j)) {
                prepare(i);
                prepare(j);
                PCLD_CollidePair(list[i], list[j], blocked[i], blocked[j]);
            }
}
