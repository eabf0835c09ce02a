/*
 * Keeps a goalie's state and works out where he should stand. Each update runs from
 * GOALIE_UpdatePosition through GOALIE_UpdateTarget to GOALIE_ComputeTarget, stores the spot in
 * the SGoalieAI record and moves him there. Saves end in GOALIE_OnAnimEnd, which drops the save
 * flags, switches to the state stored for afterwards and starts that state's stance. The remaining
 * functions are tests on net, crease, puck path and animation used for these decisions. The
 * SGoalieAI record is allocated separately and may be null, so code that uses it checks first.
 */
#include "cmn/ai/team/goaliepose.h"

#include <cstddef>
#include <new>
#include <vector>

#include "cmn/ai/airecords.h"
#include "cmn/ai/core/aicontrol.h"
#include "cmn/ai/core/aiobject.h"
#include "cmn/ai/core/aitrajectory.h"
#include "cmn/ai/core/aiutil.h"
#include "cmn/ai/core/movedispatch.h"
#include "cmn/ai/matchstate.h"
#include "cmn/ai/snapshot/statevisitor.h"
#include "cmn/ai/team/cshoot.h"
#include "cmn/render_zqgl/skeleton/zrvskel.h"
#include "lib/anim/anim_request.h"
#include "lib/platform/math/trig.h"
#include "lib/platform/memory/mem.h"

// SGoalieAI

static_assert(offsetof(SGoalieAI, savePoint) + sizeof(float[3]) -
                      offsetof(SGoalieAI, framesToContact) ==
                  GOALIE_SAVE_BLOCK_BYTES,
              "the saved block framesToContact..savePoint is packed");
// The span entry below describes this block by its start and byte count alone, so a field added or
// moved inside it must fail the build here and not shift the saved data unnoticed.
static_assert(offsetof(SGoalieAI, saveCoverage) - offsetof(SGoalieAI, framesToContact) == 16);

namespace {
const FieldDesc kGoalieAIFields[] = {
    FIELD(SGoalieAI, targetX, FIELD_FLOAT, 2),
    FIELD(SGoalieAI, targetZ, FIELD_FLOAT, 2),
    FIELD(SGoalieAI, targetDist, FIELD_FLOAT, 2),
    FIELD(SGoalieAI, targetHeading, FIELD_ANGLE, 2),
    FIELD_SPAN(SGoalieAI, framesToContact, GOALIE_SAVE_BLOCK_BYTES, 2),
    FIELD_SPAN(SGoalieAI, frontPlane, sizeof(CFPlane), 2),
    FIELD_SPAN(SGoalieAI, sidePlane, sizeof(CFPlane), 2),
};
} // namespace

SGoalieAI::SGoalieAI() {
    FIELDTABLE_Register(&fieldTable, kGoalieAIFields, int(std::size(kGoalieAIFields)));
    Reset();
}

SGoalieAI::~SGoalieAI() {
    // Pairs with the registration in the constructor, so the record has to go through its
    // destructor before its memory is freed, as ~tGoalie does.
    FIELDTABLE_Unregister(&fieldTable);
}

void SGoalieAI::Reset() {
    targetX = targetZ = targetDist = 0;
    targetHeading = CAngle(0.0f);
    framesToContact = contactFrame = saveAnim = 0;
    saveTicks = saveChosen = 0;
    // -1 marks that no coverage is set; GOALIE_CancelSave returns to the same value.
    saveCoverage = -1;
    saveRate = 0;
    savePoint[0] = savePoint[1] = savePoint[2] = 0;
    frontPlane = CFPlane{};
    sidePlane = CFPlane{};
}

// tGoalie

tGoalie::tGoalie(std::uint8_t h) : tPlayer(h) {
    // The tag by which other code recognises a goalie; GOALIE_OnAnimEndCallback relies on it
    // before casting to tGoalie.
    kind = 1;
    void* block = MEM_alloc("SGoalieAI", sizeof(SGoalieAI), 0);
    // Set before Reset runs, since Reset reads this pointer. A failed allocation leaves it null
    // and the goalie works without the record.
    goalieAI = block ? new (block) SGoalieAI() : nullptr;
    CreateFieldTable();
    FEACTOR_CreatePose(h);
    Reset();
}

tGoalie::~tGoalie() {
    FEACTOR_FreePose(handle);
    DestroyFieldTable();
    if (goalieAI) {
        goalieAI->~SGoalieAI();
        MEM_freebuffer(goalieAI);
        goalieAI = nullptr;
    }
}

// Builds the table once, from the first goalie constructed, and shares it: the offsets are the
// same for each tGoalie. The static vector keeps the descriptors alive for as long as tables are
// registered.
void tGoalie::CreateFieldTable() {
    // Offsets come from this object: the class is not standard-layout.
    static const std::vector<FieldDesc> table = [this] {
        std::vector<FieldDesc> t;
        auto add = [&](const void* field, std::uint32_t type, std::uint32_t mask,
                       std::uint32_t size) {
            // The offset is the field's address less the object's address.
            t.push_back({type, mask,
                         std::uint32_t(static_cast<const std::uint8_t*>(field) -
                                       reinterpret_cast<const std::uint8_t*>(this)),
                         size});
        };
        add(&netMode, FIELD_INT, 2, 4);
        add(&goalieFlags, FIELD_INT, 2, 4);
        add(&moveMode, FIELD_INT, 2, 4);
        add(&postSide, FIELD_INT, 2, 4);
        add(&goalieState, FIELD_INT, 2, 4);
        add(&stateAfterSave, FIELD_INT, 2, 4);
        add(&saveSucceeds, FIELD_CHAR, 2, 1);
        add(&holdAfterContact, FIELD_CHAR, 2, 1);
        add(&assistHeld, FIELD_CHAR, 2, 1);
        add(&eventFlag60, FIELD_CHAR, 3, 1);
        return t;
    }();
    FIELDTABLE_Register(&goalieFieldTable, table.data(), int(table.size()));
}

void tGoalie::DestroyFieldTable() {
    FIELDTABLE_Unregister(&goalieFieldTable);
}

// Visits the base class first, then the goalie's own fields, then the SGoalieAI record as a nested
// object. Each PushObject needs its PopObject, also when the record is missing.
void tGoalie::Describe(CStateVisitor* v) {
    v->PushObject("tGoalie", this);
    tPlayer::Describe(v);
    v->Visit(&goalieFieldTable);
    if (goalieAI) {
        v->PushObject("SGoalieAI", goalieAI);
        v->Visit(&goalieAI->fieldTable);
        v->PopObject();
    }
    v->PopObject();
}

// Clears the SGoalieAI record but, unlike Reset, does not itself zero the goalie's flags, state
// and net mode.
void tGoalie::Reinit() {
    tPlayer::Reinit();
    if (goalieAI)
        goalieAI->Reset();
}

void tGoalie::Reset() {
    tPlayer::Reset();
    netMode = 0;
    goalieFlags = 0;
    moveMode = postSide = goalieState = stateAfterSave = 0;
    saveSucceeds = holdAfterContact = assistHeld = eventFlag60 = 0;
    if (goalieAI)
        goalieAI->Reset();
}

int tGoalie::StickSide() const {
    return skater && skater->hand == 1 ? 1 : 0;
}

bool tGoalie::CanReachPuck() const {
    // Written as a negated comparison so that a distance that is not a number is refused as well.
    if (!(GetPuckDistance() < GOALIE_REACH))
        return false;
    return tPlayer::CanReachPuck();
}

// Shared tests

namespace {
// Returns 0 without a net. GOALIE_IsInNetBox treats that as not in the net, while the crease test
// and frameSign fall back to the positive end.
float netZ(const tGoalie* g) {
    const CAIObject* net = g->GetDefendNet();
    return net ? AIOBJ_GetPosition(net).z : 0.0f;
}
float netX(const tGoalie* g) {
    const CAIObject* net = g->GetDefendNet();
    return net ? AIOBJ_GetPosition(net).x : 0.0f;
}
float absf(float v) {
    return v < 0 ? -v : v;
}
} // namespace

bool GOALIE_IsMirrored(const tGoalie* goalie) {
    return goalie && goalie->skater && goalie->skater->hand == 1;
}

// True when the goalie is in the same half as his net, within mx + 192 of the middle and between
// 3888 - mz and 4192 along the rink. GOALIE_IsInNet passes 96 and 144, which allows 288 sideways
// and 3744 to 4192 in depth.
bool GOALIE_IsInNetBox(const tGoalie* goalie, float mx, float mz) {
    if (!goalie)
        return false;
    const CFVector3 p = AIOBJ_GetPosition(goalie);
    const float nz = netZ(goalie);
    if (absf(p.x) > mx + 192.0f)
        return false;
    if ((nz > 0) != (p.z > 0) || nz == 0 || p.z == 0)
        return false;
    const float az = absf(p.z);
    return az >= 3888.0f - mz && az <= 4192.0f;
}

bool GOALIE_IsInNet(const tGoalie* goalie) {
    if (!goalie)
        return false;
    // With a controller assigned, net mode 1 or 2 overrides the position: 1 means out, 2 means in.
    // Other modes, and goalies without a controller, are judged by the box.
    if (goalie->controller >= 0) {
        if (goalie->netMode == 1)
            return false;
        if (goalie->netMode == 2)
            return true;
    }
    return GOALIE_IsInNetBox(goalie, 96.0f, 144.0f);
}

bool GOALIE_IsPuckInCrease(const tGoalie* goalie) {
    const tPuck* puck = PUCK_Get();
    if (!goalie || !puck)
        return false;
    // The goalie team's frame: own goal line at +4176.
    const float nz = netZ(goalie);
    // Flipping z for a net at the negative end lets one range serve both: a puck at -3600 becomes
    // 3600 and is inside. The limits are strict, so a puck exactly on 4176 is not.
    const float z = nz < 0 ? -puck->position[2] : puck->position[2];
    return z > 3456.0f && z < 4176.0f && absf(puck->position[0]) < 288.0f;
}

// A save that is running blocks this; one that is merely scheduled does not. A goalie with a
// controller qualifies only while assistHeld is set.
bool GOALIE_CanActAlone(const tGoalie* goalie) {
    if (!goalie || !GAME_IsPlayLive() || (goalie->goalieFlags & GOALIE_SAVE_RUNNING))
        return false;
    return goalie->controller < 0 || goalie->assistHeld;
}

bool GOALIE_IsInSaveState(const tGoalie* goalie) {
    if (!goalie)
        return false;
    const std::int32_t s = goalie->goalieState;
    // Leaves out the idle state 0 and the post states 7 and 8.
    return (s >= 1 && s <= 6) || s > 8;
}

std::int32_t GOALIE_GetPostSide(tGoalie* goalie) {
    if (!goalie)
        return 0;
    const tPuck* puck = PUCK_Get();
    const CAIObject* net = goalie->GetDefendNet();
    if (!puck || !net || !GAME_IsPlayLive() || goalie->controller >= 0 || AI_HasPuck(goalie)) {
        goalie->postSide = 0;
        return 0;
    }
    // Depends on the previous result. Once he is on a post and the puck is more than 176 off the
    // middle, the line moves 96 forward, so with the net at 4176 a puck at 4080 still counts as
    // behind. This keeps him from flickering on and off the post.
    const float margin = goalie->postSide != 0 && absf(puck->position[0]) > 176.0f ? 96.0f : 0.0f;
    const float nz = AIOBJ_GetPosition(net).z;
    const float pz = puck->position[2];
    const bool behind = nz > 0 ? pz >= nz - margin : pz <= nz + margin;
    std::int32_t side = 0;
    if (behind) {
        // The puck's octant as seen from the net picks the post; octants outside the two pairs
        // give 0 even with the puck behind the line.
        const std::int32_t o = CAIObject::GetOctantTo(net, puck->position);
        side = (o == 2 || o == 3) ? 1 : (o == 5 || o == 6) ? 2 : 0;
    }
    goalie->postSide = side;
    return side;
}

// Extends the puck's present velocity as a straight line to the goal line and accepts a crossing
// within 160 of the net's middle. Height is not tested, and out is written only on success.
bool GOALIE_PuckPathCrossesGoalLine(const tGoalie* goalie, CFVector3* out) {
    const tPuck* puck = PUCK_Get();
    const CAIObject* net = goalie ? goalie->GetDefendNet() : nullptr;
    if (!puck || !net)
        return false;
    const CFVector3 n = AIOBJ_GetPosition(net);
    CFPlane plane;
    // Oriented towards centre ice, by which end the net stands at.
    const CFVector3 a(n.x, n.y, n.z), b(n.x + 10.0f, n.y, n.z), c(n.x, n.y + 10.0f, n.z);
    if (n.z > 0)
        plane.SetFromPoints(b, a, c);
    else
        plane.SetFromPoints(a, b, c);
    CFVector3 v(puck->velocity[0], puck->velocity[1], puck->velocity[2]);
    const float len = MATH_sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    // A puck at rest has no direction; leaving here also avoids dividing by zero.
    if (!(len > 0))
        return false;
    v = CFVector3(v.x / len, v.y / len, v.z / len);
    CFVector3 hit;
    const CFVector3 p(puck->position[0], puck->position[1], puck->position[2]);
    if (!plane.IntersectRay(p, v, &hit, nullptr))
        return false;
    if (absf(hit.x - netX(goalie)) > 160.0f)
        return false;
    if (out)
        *out = hit;
    return true;
}

// None of the stance animations in kStanceAnim is in this set, so a goalie holding a stance does
// not count as making a save.
bool GOALIE_IsSaveAnimation(std::int32_t anim) {
    static const std::int32_t kSets[] = {134, 164, 172, 187, 196, 197, 207, 136, 168, 171,
                                         179, 202, 203, 208, 209, 142, 149, 156, 163};
    for (std::int32_t a : kSets)
        if (a == anim)
            return true;
    return false;
}

bool GOALIE_IsInSaveAnimation(const tGoalie* goalie) {
    AnimFrame f{};
    return goalie && goalie->GetCurrentAnim(&f) && GOALIE_IsSaveAnimation(f.anim);
}

void GOALIE_BuildPlanes(tGoalie* goalie) {
    if (!goalie || !goalie->goalieAI)
        return;
    const CFVector3 p = AIOBJ_GetPosition(goalie);
    const float f = AIOBJ_GetFacing(goalie).value;
    // Both planes pass through the goalie. The front normal is his facing and the side normal is
    // square to it: facing 0 gives (0, 0, 1) and (-1, 0, 0). They do not follow him, so they must
    // be rebuilt after he moves or turns.
    const float s = MATH_sin(f), c = MATH_cos(f);
    goalie->goalieAI->frontPlane.SetFromPointNormal(p, CFVector3(s, 0, c));
    goalie->goalieAI->sidePlane.SetFromPointNormal(p, CFVector3(-c, 0, s));
}

// Leaves goalieState alone; GOALIE_OnAnimEnd sets the next state itself after calling this.
void GOALIE_CancelSave(tGoalie* goalie) {
    if (!goalie)
        return;
    if (SGoalieAI* ai = goalie->goalieAI) {
        ai->saveAnim = 0;
        ai->saveTicks = 0;
        ai->saveCoverage = -1;
    }
    goalie->goalieFlags &= ~(GOALIE_SAVE_SCHEDULED | GOALIE_SAVE_RUNNING);
}

namespace {
// The stance animation of each state (0: none).
const std::int32_t kStanceAnim[10] = {0, 186, 194, 139, 153, 167, 178, 219, 219, 219};

void clearBusy(const tGoalie* goalie) {
    if (SAIControl* c = AI_GetControlRecord(goalie->handle))
        c->flags &= ~std::uint32_t(AICTL_BUSY);
}
} // namespace

void GOALIE_OnAnimEnd(tGoalie* goalie, float current, float end) {
    if (!goalie)
        return;
    // Close enough to the end counts as finished. Calls made earlier in the animation go on to the
    // hold test below.
    if (end - current <= GOALIE_ANIM_END_THRESHOLD) {
        goalie->goalieFlags &= ~GOALIE_STANCE_RUNNING;
        goalie->holdAfterContact = 0;
        if (goalie->goalieFlags & GOALIE_SAVE_RUNNING) {
            GOALIE_CancelSave(goalie);
            // Must happen before the stance lookup, which would otherwise start the stance of the
            // finished save's state.
            goalie->goalieState = goalie->stateAfterSave;
        }
        clearBusy(goalie);
        const std::int32_t s = goalie->goalieState;
        const std::int32_t anim = s >= 0 && s <= 9 ? kStanceAnim[s] : 0;
        // Passes the callback again, so when the stance itself runs out this code starts it anew.
        // State 0 has no stance and plays nothing.
        if (anim != 0)
            goalie->PlayAnim(anim, 0x11, 1.0f, 0.0f, 3.0f, GOALIE_OnAnimEndCallback, nullptr);
        return;
    }
    if (!goalie->holdAfterContact)
        return;
    const tPuck* puck = PUCK_Get();
    const CAIObject* carrier = puck && puck->owner >= 0 ? AIOBJ_Get(puck->owner) : nullptr;
    // While he holds after contact, an opponent with the puck or a new shot frees him at once.
    // State and flags change here, but no stance is started.
    if ((carrier && carrier->team != goalie->team) || SHOT_IsActive()) {
        goalie->holdAfterContact = 0;
        goalie->goalieState = goalie->stateAfterSave;
        goalie->goalieFlags &= ~GOALIE_SAVE_RUNNING;
        clearBusy(goalie);
    }
}

void GOALIE_OnAnimEndCallback(CAnimCtrl* ctrl) {
    if (!ctrl || !ctrl->request)
        return;
    CAIObject* a = AI_GetObject(ctrl->request->index);
    // The kind test guards the cast below, because the index in the request may belong to another
    // object.
    if (!a || a->kind != 1)
        return;
    GOALIE_OnAnimEnd(static_cast<tGoalie*>(a), ctrl->currentFrame, ctrl->frameCount);
}

// Marks each goalie that exists, two slots for each team; Reset clears the flag again.
void GOALIE_OnMatchEvent60() {
    for (int team = 0; team < 2; ++team)
        for (int i = 0; i < 2; ++i)
            if (tGoalie* g = AI_GetGoalie(team, i))
                g->eventFlag60 = 1;
}

// Positioning

namespace {
// Sign that maps rink z to the goalie's team frame and back.
float frameSign(const tGoalie* g) {
    return netZ(g) < 0 ? -1.0f : 1.0f;
}

bool carrierExists() {
    const tPuck* puck = PUCK_Get();
    return puck && puck->owner >= 0;
}
} // namespace

// Gives the spot in rink coordinates. Cases are tried in order: nothing to go by, play stopped,
// goalie has the puck, post states, loose puck heading for the net, and otherwise a spot between
// goal and puck. Either output may be null.
void GOALIE_ComputeTarget(const tGoalie* goalie, float* x, float* z) {
    float tx = 0, tz = 0;
    const float sign = goalie ? frameSign(goalie) : 1.0f;
    const CFVector3 at = AIOBJ_GetPosition(goalie);
    const tPuck* puck = PUCK_Get();
    if (!goalie || !puck) {
        tx = at.x;
        tz = at.z;
    } else if (!GAME_IsPlayLive()) {
        tx = 0;
        // Between plays he waits in the middle, 96 in front of his own goal line.
        tz = (4176.0f - 96.0f) * sign;
    } else if (AI_HasPuck(goalie)) {
        tx = at.x;
        tz = at.z;
    } else if (goalie->goalieState == 7 || goalie->goalieState == 8) {
        // Post states use fixed spots: x is 106.8 for state 7 and about -98.5 for state 8, both
        // 14.8 in front of the goal line.
        tx = goalie->goalieState == 7 ? 144.0f - 4.0f * 9.3f : 4.0f * 11.366689f - 144.0f;
        tz = (4176.0f - 4.0f * 3.7f) * sign;
    } else {
        CFVector3 h;
        const float vx = puck->velocity[0], vz = puck->velocity[2];
        const float vlen = MATH_sqrt(vx * vx + vz * vz);
        // The length test comes first because the lines below divide by vlen, and a puck moving
        // straight up or down has none in the ice plane.
        if (!carrierExists() && vlen > 0 && GOALIE_PuckPathCrossesGoalLine(goalie, &h)) {
            // 96 back from the crossing towards the puck.
            tx = h.x - 96.0f * vx / vlen;
            tz = h.z - 96.0f * vz / vlen;
        } else {
            const float px = puck->position[0];
            const float pz = puck->position[2] * sign;
            const float k = carrierExists() ? 0.75f : 1.0f;
            const bool slide = goalie->goalieState == 4 || goalie->goalieState == 5;
            const float f = slide ? 1.0f / 6.0f : 0.25f;
            // A puck behind the goal line is treated as level with it. With a carrier the depth
            // shrinks to three quarters, which brings the spot closer to the net and more to the
            // side.
            const float dz = (pz - 4176.0f < 0 ? pz - 4176.0f : 0.0f) * k;
            const float r = MATH_sqrt(px * px + dz * dz);
            float ux = 0, uz = 0;
            if (r > 0) {
                ux = px / r;
                uz = dz / r;
            }
            // He steps out by a share of the distance, at most 144. A loose puck at x 300 and 400
            // in front of the line is 500 away: a quarter is 125, which puts him at x 75 and depth
            // 4076.
            const float s = r * f < 144.0f ? r * f : 144.0f;
            tx = ux * s;
            if (tx > 100.0f)
                tx = 100.0f;
            if (tx < -100.0f)
                tx = -100.0f;
            float fz = 4176.0f + uz * s;
            // Keeps him off the goal line at sharp angles: with the puck directly to the side ux
            // is 1 and he stays at least 44 in front.
            const float cap = 4176.0f - 44.0f * absf(ux);
            if (fz > cap)
                fz = cap;
            tz = fz * sign;
        }
    }
    if (x)
        *x = tx;
    if (z)
        *z = tz;
}

void GOALIE_UpdateTarget(tGoalie* goalie) {
    SGoalieAI* ai = goalie ? goalie->goalieAI : nullptr;
    if (!ai)
        return;
    float tx = 0, tz = 0;
    GOALIE_ComputeTarget(goalie, &tx, &tz);
    const CFVector3 at = AIOBJ_GetPosition(goalie);
    const float dist = MATH_sqrt(AIUTIL_DistSq2D(at.x, at.z, tx, tz));
    // Without a controller, a new spot within 32 of where he stands is ignored and the old target
    // stays, so he does not shuffle after small puck movements.
    if (dist > 32.0f || goalie->controller >= 0) {
        ai->targetX = tx;
        ai->targetZ = tz;
    }
    // Measured to the stored target, which may be older than the spot just computed, so distance
    // and heading match the place he is sent to.
    ai->targetDist = MATH_sqrt(AIUTIL_DistSq2D(at.x, at.z, ai->targetX, ai->targetZ));
    ai->targetHeading = AIUTIL_AngleBetweenPoints(at.x, at.z, ai->targetX, ai->targetZ);
}

std::int32_t GOALIE_DirectionClass(const tGoalie* goalie) {
    if (!goalie || !goalie->goalieAI)
        return 1;
    float d = goalie->goalieAI->targetHeading.value - AIOBJ_GetFacing(goalie).value;
    const float twoPi = 6.2831853f;
    // Wraps the difference into 0 up to a full turn: facing 350 degrees with the target at 10
    // gives -340, which becomes 20 and class 1. Class 2 is roughly behind him, from 150 up to 210.
    while (d < 0)
        d += twoPi;
    while (d >= twoPi)
        d -= twoPi;
    const float deg = d * (180.0f / 3.14159265f);
    return deg < 150.0f ? 1 : deg < 210.0f ? 2 : 3;
}

// Works from the stored target, so GOALIE_UpdateTarget should have run. State 3 stays in place and
// 4 and 5 go to either side.
std::int32_t GOALIE_ChooseLowState(const tGoalie* goalie) {
    if (!goalie || !goalie->goalieAI)
        return 3;
    const float dx = goalie->goalieAI->targetX - AIOBJ_GetPosition(goalie).x;
    if (absf(dx) < 8.0f)
        return 3;
    const tPuck* puck = PUCK_Get();
    float speed = puck ? puck->speed : 0.0f;
    if (puck && puck->owner >= 0)
        if (const CAIObject* c = AIOBJ_Get(puck->owner))
            if (c->trajectory)
                speed = MATH_sqrt(
                    AIUTIL_DistSq2D(0, 0, c->trajectory->velocity.x, c->trajectory->velocity.z));
    // A move under 48 is not worth a slide while the play is slower than 15.
    if (absf(dx) < 48.0f && speed < 15.0f)
        return 3;
    std::int32_t s = 3;
    // The distance is at least 8 here, so the comparisons with 1 just read its sign. The side
    // depends on which way he faces the rink: attacking positive with dx = 60 gives 5, and a
    // mirrored goalie turns that into 4.
    if (!goalie->attacksPositive)
        s = dx < 1.0f ? 5 : dx > 1.0f ? 4 : 3;
    else
        s = dx > 1.0f ? 5 : dx < 1.0f ? 4 : 3;
    if (GOALIE_IsMirrored(goalie) && s != 3)
        s = s == 4 ? 5 : 4;
    return s;
}

void GOALIE_Think(tGoalie* goalie) {
    GOALIE_UpdatePosition(goalie);
}

void GOALIE_UpdatePosition(tGoalie* goalie) {
    if (!goalie || !goalie->goalieAI)
        return;
    // Refreshes the target first, since the move below reads it from the record.
    GOALIE_UpdateTarget(goalie);
    AIOBJ_MoveTo(goalie, goalie->goalieAI->targetX, goalie->goalieAI->targetZ, 1, 4, 4,
                 AI_GetPuck(), 1.0f);
}

void GOALIE_StoppagePose(tGoalie* goalie) {
    if (goalie)
        AIOBJ_StopFacingPuck(goalie);
}
