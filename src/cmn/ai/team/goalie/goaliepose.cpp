/*
 * Drives a goalie's stance, positioning, puck play and passing from tick to tick. GOALIE_Think
 * chooses between waiting for a face-off, carrying, chasing a loose puck, returning to the net and
 * playing in it, and the in-net path ends in GOALIE_UpdatePosition, which refreshes the target in
 * goalieAI and dispatches on goalieState. The state handlers start an animation with an end
 * callback and a movement step. GOALIE_STANCE_RUNNING blocks further dispatch until such a
 * callback clears it, so the two have to stay paired. Depth tests mostly use the goalie's team
 * frame, in which his own goal line lies at positive z.
 */
#include "cmn/ai/team/goalie/goaliepose.h"
#include "cmn/ai/core/aistate.h"

#include <cstddef>
#include <cstring>
#include <new>
#include <vector>

#include "cmn/ai/airecords.h"
#include "cmn/ai/clockstate.h"
#include "cmn/ai/core/aiactor.h"
#include "cmn/ai/core/aiarena.h"
#include "cmn/ai/core/aicontrol.h"
#include "cmn/ai/core/aiobject.h"
#include "cmn/ai/core/aitrajectory.h"
#include "cmn/ai/core/aituning.h"
#include "cmn/ai/core/aiutil.h"
#include "cmn/ai/core/motiontemp.h"
#include "cmn/ai/core/puckpath.h"
#include "cmn/ai/core/tactician.h"
#include "cmn/ai/core/teamlist.h"
#include "cmn/ai/faceoffstate.h"
#include "cmn/ai/matchstate.h"
#include "cmn/ai/physics/bodycoll.h"
#include "cmn/ai/rink.h"
#include "cmn/ai/statevisitor.h"
#include "cmn/ai/team/goalie/goaliesave.h"
#include "cmn/ai/team/movedispatch.h"
#include "cmn/ai/team/offence/cpass.h"
#include "cmn/ai/team/offence/cshoot.h"
#include "cmn/ai/team/pcai.h"
#include "cmn/render_zqgl/skeleton/zrvskel.h"
#include "lib/anim/anim_ctrl.h"
#include "lib/anim/anim_request.h"
#include "lib/platform/math/numeric.h"
#include "lib/platform/math/trig.h"
#include "lib/platform/memory/mem.h"

// SGoalieAI

static_assert(offsetof(SGoalieAI, savePoint) + sizeof(float[3]) -
                      offsetof(SGoalieAI, framesToContact) ==
                  GOALIE_SAVE_BLOCK_BYTES,
              "the saved block framesToContact..savePoint is packed");
// Pins saveCoverage inside the block as well, so a change that shifts it stops the build even when
// the total size still matches.
static_assert(offsetof(SGoalieAI, saveCoverage) - offsetof(SGoalieAI, framesToContact) == 16);

namespace {
// The two kinds of entry differ: a FIELD names one value, while a FIELD_SPAN covers a run of
// bytes. The fields from framesToContact to savePoint go as one span, which is why the assertion
// above insists on their packing.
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

// Registers the static table, which outlives each object, and then sets the starting values.
SGoalieAI::SGoalieAI() {
    FIELDTABLE_Register(&fieldTable, kGoalieAIFields, int(std::size(kGoalieAIFields)));
    Reset();
}

// Pairs with the registration in the constructor. tGoalie calls this destructor by hand, because
// the object lives in a MEM_alloc block.
SGoalieAI::~SGoalieAI() {
    FIELDTABLE_Unregister(&fieldTable);
}

// saveCoverage starts at -1, not 0, the same value GOALIE_CancelSave leaves behind when there is
// no save.
void SGoalieAI::Reset() {
    targetX = targetZ = targetDist = 0;
    targetHeading = CAngle(0.0f);
    framesToContact = contactFrame = saveAnim = 0;
    saveTicks = saveChosen = 0;
    saveCoverage = -1;
    saveRate = 0;
    savePoint[0] = savePoint[1] = savePoint[2] = 0;
    frontPlane = CFPlane{};
    sidePlane = CFPlane{};
}

// tGoalie

tGoalie::tGoalie(std::uint8_t h) : tPlayer(h) {
    // The animation callbacks compare kind with 1 before they cast a CAIObject to tGoalie, so this
    // value has to be set on each goalie.
    classes = kClass;
    kind = 1;
    // The allocation may fail and leave goalieAI null. The code that uses it therefore tests the
    // pointer first and goes without a target or save data.
    void* block = MEM_alloc("SGoalieAI", sizeof(SGoalieAI), 0);
    goalieAI = block ? new (block) SGoalieAI() : nullptr;
    CreateFieldTable();
    FEACTOR_CreatePose(h);
    Reset();
}

// goalieAI was built by placement new, so it is destroyed explicitly and its block handed back to
// MEM afterwards; a plain delete would not match. The pointers are nulled so that the base
// destructor, which runs next, finds nothing stale.
tGoalie::~tGoalie() {
    FEACTOR_FreePose(handle);
    delete static_cast<CBodyCollision*>(collision);
    collision = nullptr;
    DestroyFieldTable();
    if (goalieAI) {
        goalieAI->~SGoalieAI();
        MEM_freebuffer(goalieAI);
        goalieAI = nullptr;
    }
}

// The table is built once, from the first goalie constructed, and shared by later ones, since a
// member's offset is the same in each tGoalie. It is static because the registration keeps using
// its data after this call.
void tGoalie::CreateFieldTable() {
    // Offsets come from this object: the class is not standard-layout.
    static const std::vector<FieldDesc> table = [this] {
        FieldTableBuilder t(this);
        t.Add(&netMode, FIELD_INT, 2, 4);
        t.Add(&goalieFlags, FIELD_INT, 2, 4);
        t.Add(&moveMode, FIELD_INT, 2, 4);
        t.Add(&postSide, FIELD_INT, 2, 4);
        t.Add(&goalieState, FIELD_INT, 2, 4);
        t.Add(&stateAfterSave, FIELD_INT, 2, 4);
        t.Add(&saveSucceeds, FIELD_CHAR, 2, 1);
        t.Add(&holdAfterContact, FIELD_CHAR, 2, 1);
        t.Add(&assistHeld, FIELD_CHAR, 2, 1);
        t.Add(&eventFlag60, FIELD_CHAR, 3, 1);
        return t.Entries();
    }();
    FIELDTABLE_Register(&goalieFieldTable, table.data(), int(table.size()));
}

void tGoalie::DestroyFieldTable() {
    FIELDTABLE_Unregister(&goalieFieldTable);
}

// Pushes and pops must balance: SGoalieAI is nested inside tGoalie and the base part comes first.
// Without a goalieAI its level is left out altogether, which changes the sequence the visitor
// sees.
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

// Lighter than Reset: apart from the base part only goalieAI is cleared here, and goalieState and
// goalieFlags are not touched by this code.
void tGoalie::Reinit() {
    tPlayer::Reinit();
    if (goalieAI)
        goalieAI->Reset();
}

// Puts him in state 0, standing, with no flags, so GOALIE_UpdatePosition decides afresh on its
// next pass.
void tGoalie::Reset() {
    tPlayer::Reset();
    netMode = 0;
    goalieFlags = 0;
    moveMode = postSide = goalieState = stateAfterSave = 0;
    saveSucceeds = holdAfterContact = assistHeld = eventFlag60 = 0;
    if (goalieAI)
        goalieAI->Reset();
    // The busy flag is his own: none of his animations runs into a new game.
    if (SAIControl* c = AI_GetControlRecord(handle))
        c->flags &= ~std::uint32_t(AICTL_BUSY);
}

// Gives 1 for hand 1 and 0 for the rest, including a goalie without a skater, in agreement with
// GOALIE_IsMirrored.
int tGoalie::StickSide() const {
    return skater && skater->hand == 1 ? 1 : 0;
}

// The plain range test comes first and can only narrow the base answer. Written as a negated
// less-than, it also refuses a distance that is not a number.
bool tGoalie::CanReachPuck() const {
    if (!(GetPuckDistance() < GOALIE_REACH))
        return false;
    return tPlayer::CanReachPuck();
}

// Can be called again at any time: the old volume is deleted before a new one is made, and the
// pointer stays null if the templates are incomplete. StickSide is read here, so a goalie whose
// hand changes needs another call.
void GOALIE_CreateBodyVolumes() {
    // Without the goalie templates (no collision data) the goalies go without.
    const BodyTemplates& t = BODYCOLL_GetTemplates();
    for (int team = 0; team < 2; ++team)
        for (int i = 0; i < 2; ++i) {
            tGoalie* g = AI_GetGoalie(team, i);
            if (!g)
                continue;
            delete static_cast<CBodyCollision*>(g->collision);
            g->collision = nullptr;
            // All four shapes and both trapper templates are required, since which trapper is
            // needed depends on the stick side.
            if (t.shape[2] && t.shape[3] && t.shape[4] && t.shape[5] && t.trapper[0] &&
                t.trapper[1])
                g->collision =
                    BODYCOLL_CreateGoalie(SKELETON_Get(), g->handle, g->StickSide(), {1, 1, 1});
        }
}

// Shared tests

namespace {
// Answers 0 when he has no net. GOALIE_IsInNetBox refuses that value, while frameSign takes it as
// the positive end.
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

// The box is 192 + mx to each side of the middle and runs from 3888 - mz to 4192 in depth, at his
// own end. With mx 96 and mz 144 that is x within 288 and depth 3744 to 4192. A negative mx
// narrows it: -24 gives 168.
bool GOALIE_IsInNetBox(const tGoalie* goalie, float mx, float mz) {
    if (!goalie)
        return false;
    const CFVector3 p = AIOBJ_GetPosition(goalie);
    const float nz = netZ(goalie);
    if (absf(p.x) > mx + 192.0f)
        return false;
    // A z of exactly 0 belongs to neither end, and a net z of 0 is also what netZ gives when there
    // is no net.
    if ((nz > 0) != (p.z > 0) || nz == 0 || p.z == 0)
        return false;
    const float az = absf(p.z);
    return az >= 3888.0f - mz && az <= 4192.0f;
}

// For a goalie with a controller, netMode 1 forces the answer to out and 2 to in; other values
// fall through to his position. Without a controller netMode is ignored.
bool GOALIE_IsInNet(const tGoalie* goalie) {
    if (!goalie)
        return false;
    if (goalie->controller >= 0) {
        if (goalie->netMode == 1)
            return false;
        if (goalie->netMode == 2)
            return true;
    }
    return GOALIE_IsInNetBox(goalie, 96.0f, 144.0f);
}

// Mirrors the puck's z for the negative end, so one set of limits serves both. A puck at z -4000
// before a net at the negative end becomes 4000 and counts if its x is within 288. The limits are
// strict: a puck on the goal line is not in the crease.
bool GOALIE_IsPuckInCrease(const tGoalie* goalie) {
    const tPuck* puck = PUCK_Get();
    if (!goalie || !puck)
        return false;
    // The goalie team's frame: own goal line at +4176.
    const float nz = netZ(goalie);
    const float z = nz < 0 ? -puck->position[2] : puck->position[2];
    return z > 3456.0f && z < RINK_GOALLINE && absf(puck->position[0]) < 288.0f;
}

// True only in live play with no save running, and then for a goalie without a controller or for
// one whose assistHeld is set.
bool GOALIE_CanActAlone(const tGoalie* goalie) {
    if (!goalie || !GAME_IsPlayLive() || (goalie->goalieFlags & GOALIE_SAVE_RUNNING))
        return false;
    return goalie->controller < 0 || goalie->assistHeld;
}

// Covers the down and low states 1 to 6 and the hold state 9, whether or not a save is running.
// Standing (0) and the post states 7 and 8 are excluded.
bool GOALIE_IsInSaveState(const tGoalie* goalie) {
    if (!goalie)
        return false;
    const std::int32_t s = goalie->goalieState;
    return (s >= 1 && s <= 6) || s > 8;
}

// Answers 0 for no post, 1 or 2 for a side, and stores it in postSide. The stored value feeds the
// next call's margin, so this is a query with memory: calling it under conditions that clear the
// side also loses that memory.
std::int32_t GOALIE_GetPostSide(tGoalie* goalie) {
    if (!goalie)
        return 0;
    const tPuck* puck = PUCK_Get();
    const CAIObject* net = goalie->GetDefendNet();
    if (!puck || !net || !GAME_IsPlayLive() || goalie->controller >= 0 || AI_HasPuck(goalie)) {
        goalie->postSide = 0;
        return 0;
    }
    // Hysteresis against flicker at the goal line. With the net at z 4176 the puck must reach 4176
    // to start the post stance, but once it has begun, and while the puck is more than 176 off
    // centre, it must come back in front of 4080 to end it.
    const float margin = goalie->postSide != 0 && absf(puck->position[0]) > 176.0f ? 96.0f : 0.0f;
    const float nz = AIOBJ_GetPosition(net).z;
    const float pz = puck->position[2];
    const bool behind = nz > 0 ? pz >= nz - margin : pz <= nz + margin;
    std::int32_t side = 0;
    if (behind) {
        // Being behind the line is not enough: the puck also has to lie in one of two pairs of
        // octants seen from the net, and the others answer 0.
        const std::int32_t o = CAIObject::GetOctantTo(net, puck->position);
        side = (o == 2 || o == 3) ? 1 : (o == 5 || o == 6) ? 2 : 0;
    }
    goalie->postSide = side;
    return side;
}

// Follows the puck's present velocity in a straight line to an upright plane through the net,
// without gravity or friction. out may be null and is written only when the answer is true.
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
    // A puck at rest has no direction; leaving here also avoids dividing by zero below.
    if (!(len > 0))
        return false;
    v = CFVector3(v.x / len, v.y / len, v.z / len);
    CFVector3 hit;
    const CFVector3 p(puck->position[0], puck->position[1], puck->position[2]);
    if (!plane.IntersectRay(p, v, &hit, nullptr))
        return false;
    // Only the sideways distance from the net counts, up to 160; a crossing at any height is
    // accepted.
    if (absf(hit.x - netX(goalie)) > 160.0f)
        return false;
    if (out)
        *out = hit;
    return true;
}

// The first seven numbers are kFirst in GOALIE_StepDesperation and the next eight are its kSecond.
// The last four are in neither, so that step steers them to the middle. Keep the lists in step
// when adding an animation.
bool GOALIE_IsSaveAnimation(std::int32_t anim) {
    static const std::int32_t kSets[] = {134, 164, 172, 187, 196, 197, 207, 136, 168, 171,
                                         179, 202, 203, 208, 209, 142, 149, 156, 163};
    for (std::int32_t a : kSets)
        if (a == anim)
            return true;
    return false;
}

// Looks at the animation being played, not at GOALIE_SAVE_RUNNING, so it can differ from
// GOALIE_IsSaving.
bool GOALIE_IsInSaveAnimation(const tGoalie* goalie) {
    AnimFrame f{};
    return goalie && goalie->GetCurrentAnim(&f) && GOALIE_IsSaveAnimation(f.anim);
}

// Both planes pass through his position and stand at right angles. For facing 0 the front normal
// is (0, 0, 1) and the side normal (-1, 0, 0). They are a snapshot and do not follow him when he
// moves or turns.
void GOALIE_BuildPlanes(tGoalie* goalie) {
    if (!goalie || !goalie->goalieAI)
        return;
    const CFVector3 p = AIOBJ_GetPosition(goalie);
    const float f = AIOBJ_GetFacing(goalie).value;
    const float s = MATH_sin(f), c = MATH_cos(f);
    goalie->goalieAI->frontPlane.SetFromPointNormal(p, CFVector3(s, 0, c));
    goalie->goalieAI->sidePlane.SetFromPointNormal(p, CFVector3(-c, 0, s));
}

// Drops a scheduled or running save and its data. goalieState, GOALIE_STANCE_RUNNING and the busy
// flag are left to the caller; GOALIE_OnAnimEnd, for one, sets the state itself afterwards.
void GOALIE_CancelSave(tGoalie* goalie) {
    if (!goalie)
        return;
    if (SGoalieAI* ai = goalie->goalieAI) {
        ai->saveAnim = 0;
        ai->saveTicks = 0;
        ai->saveCoverage = -1;
    }
    goalie->goalieFlags &= ~(GOALIE_SAVE_SCHEDULED | GOALIE_SAVE_RUNNING);
    goalie->reboundControl = 0;
}

bool GOALIE_IsSaving(const tGoalie* goalie) {
    return goalie && (goalie->goalieFlags & GOALIE_SAVE_RUNNING);
}

// He refuses only while a shot is active and saveSucceeds is 0; with no shot in progress
// saveSucceeds has no say.
bool GOALIE_AcceptsCatch(const tGoalie* goalie) {
    return goalie && !(SHOT_IsActive() && !goalie->saveSucceeds);
}

// Notes contact during a running save. GOALIE_OnAnimEnd reads the mark to let him out of the save
// before its animation has finished.
void GOALIE_OnPuckHit(tGoalie* goalie) {
    if (GOALIE_IsSaving(goalie))
        goalie->holdAfterContact = 1;
}

// Cancels saves that are scheduled but not begun. One already running is left alone, and its end
// callback finishes it.
void GOALIE_ClearPendingContacts() {
    for (int team = 0; team < 2; ++team)
        for (int i = 0; i < 2; ++i) {
            tGoalie* g = AI_GetGoalie(team, i);
            if (g && (g->goalieFlags & GOALIE_SAVE_SCHEDULED) &&
                !(g->goalieFlags & GOALIE_SAVE_RUNNING))
                GOALIE_CancelSave(g);
        }
}

namespace {
// The stance animation of each state (0: none).
const std::int32_t kStanceAnim[10] = {0, 186, 194, 139, 153, 167, 178, 219, 219, 219};

// The flag lives in the control record, which is why a const goalie is enough here. A goalie
// without a record is skipped.
void clearBusy(const tGoalie* goalie) {
    if (SAIControl* c = AI_GetControlRecord(goalie->handle))
        c->flags &= ~std::uint32_t(AICTL_BUSY);
}
} // namespace

// Has two jobs, depending on the frame. Near the end it closes the save or stance and starts the
// stance animation of the resulting state; earlier it may release him from a save that has already
// met the puck.
void GOALIE_OnAnimEnd(tGoalie* goalie, float current, float end) {
    if (!goalie)
        return;
    if (end - current <= GOALIE_ANIM_END_THRESHOLD) {
        goalie->goalieFlags &= ~GOALIE_STANCE_RUNNING;
        goalie->holdAfterContact = 0;
        // The state must change before the lookup below, or the stance animation would be that of
        // the state the save began in.
        if (goalie->goalieFlags & GOALIE_SAVE_RUNNING) {
            GOALIE_CancelSave(goalie);
            goalie->goalieState = goalie->stateAfterSave;
        }
        clearBusy(goalie);
        const std::int32_t s = goalie->goalieState;
        // The range test keeps a damaged state from indexing outside the table. State 0 has no
        // entry, so a standing goalie gets his next animation from GOALIE_StateStand.
        const std::int32_t anim = s >= 0 && s <= 9 ? kStanceAnim[s] : 0;
        if (anim != 0)
            goalie->PlayAnim(anim, 0x11, 1.0f, 0.0f, 3.0f, GOALIE_OnAnimEndCallback, nullptr);
        return;
    }
    if (!goalie->holdAfterContact)
        return;
    const tPuck* puck = PUCK_Get();
    const CAIObject* carrier = puck && puck->owner >= 0 ? AIOBJ_Get(puck->owner) : nullptr;
    // The save has done its work once an opponent has the puck or a new shot is active. Clearing
    // the flags lets GOALIE_Think decide again at once, though the save animation has frames left.
    if ((carrier && carrier->team != goalie->team) || SHOT_IsActive()) {
        goalie->holdAfterContact = 0;
        goalie->goalieState = goalie->stateAfterSave;
        goalie->goalieFlags &= ~GOALIE_SAVE_RUNNING;
        goalie->reboundControl = 0;
        clearBusy(goalie);
    }
}

namespace {
// An animation ends on its last frame, where the controller holds or
// finishes it: one frame before its frame count.
float endFrame(const CAnimCtrl* ctrl) {
    return ctrl->lastFrame;
}
} // namespace

// Finds the goalie through the request's index. The kind test must precede the cast, as the index
// could name another kind of object.
void GOALIE_OnAnimEndCallback(CAnimCtrl* ctrl) {
    if (!ctrl || !ctrl->request)
        return;
    CAIObject* a = AI_GetObject(ctrl->request->index);
    if (!a || a->kind != 1)
        return;
    GOALIE_OnAnimEnd(static_cast<tGoalie*>(a), ctrl->currentFrame, endFrame(ctrl));
}

// Arms GOALIE_OpponentCheck for all goalies. Each keeps the flag until GOALIE_StateStand gets as
// far as that check, and then it is cleared whatever the answer.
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
    // The sign is its own inverse, so the same multiplication maps a depth into the team frame and
    // back.
    return netZ(g) < 0 ? -1.0f : 1.0f;
}

bool carrierExists() {
    const tPuck* puck = PUCK_Get();
    return puck && puck->owner >= 0;
}
} // namespace

// The first case that fits wins, so their order is the priority: a person's movement order, then a
// stoppage, carrying, the post states, a loose puck on its way to the net, and last the cut-down
// angle to the puck. Either output pointer may be null.
void GOALIE_ComputeTarget(const tGoalie* goalie, float* x, float* z) {
    float tx = 0, tz = 0;
    const float sign = goalie ? frameSign(goalie) : 1.0f;
    const CFVector3 at = AIOBJ_GetPosition(goalie);
    const tPuck* puck = PUCK_Get();
    const CTactician* order = goalie ? AI_GetTactician(goalie->handle) : nullptr;
    if (!goalie || !puck) {
        tx = at.x;
        tz = at.z;
    } else if (goalie->controller >= 0 && FACEOFF_GetSpotKind() == 0 && goalie->goalieState == 0) {
        // A person moves him: his movement order's point, else where he is.
        tx = order && order->owner ? order->target[0] : at.x;
        tz = order && order->owner ? order->target[2] : at.z;
    } else if (!GAME_IsPlayLive()) {
        // Play is stopped, so he waits in the middle, 96 in front of his goal line.
        tx = 0;
        tz = (RINK_GOALLINE - 96.0f) * sign;
    } else if (AI_HasPuck(goalie)) {
        tx = at.x;
        tz = at.z;
    } else if (goalie->goalieState == 7 || goalie->goalieState == 8) {
        // The x values are rink coordinates and take no sign: state 7 stands at 106.8 and state 8
        // at about -98.5. Only the depth, 14.8 in front of the goal line, is mapped to his end.
        tx = goalie->goalieState == 7 ? 144.0f - 4.0f * 9.3f : 4.0f * 11.366689f - 144.0f;
        tz = (RINK_GOALLINE - 4.0f * 3.7f) * sign;
    } else {
        CFVector3 h;
        const float vx = puck->velocity[0], vz = puck->velocity[2];
        const float vlen = MATH_sqrt(vx * vx + vz * vz);
        // Meets the puck before the line: one moving straight along z at the positive end and
        // crossing at x 30 gives a target of x 30, 96 in front of the line. The test on vlen
        // protects the divisions.
        if (!carrierExists() && vlen > 0 && GOALIE_PuckPathCrossesGoalLine(goalie, &h)) {
            // 96 back from the crossing towards the puck.
            tx = h.x - 96.0f * vx / vlen;
            tz = h.z - 96.0f * vz / vlen;
        } else {
            float px = puck->position[0];
            float pz = puck->position[2] * sign;
            // A carrier in the wide move (267, 268) is played where the move takes him.
            const CAIObject* carrier = carrierExists() ? AIOBJ_Get(puck->owner) : nullptr;
            AnimFrame frame{};
            if (carrier && carrier->GetCurrentAnim(&frame) &&
                (frame.anim == 267 || frame.anim == 268)) {
                const float t = AIOBJ_GetFacing(carrier).value;
                // px is in rink coordinates but pz is already in the team frame, so only the depth
                // part takes the sign.
                px += 288.0f * MATH_sin(t);
                pz += 96.0f * MATH_cos(t) * sign;
            }
            // Under a carrier the puck's depth counts for three quarters, which flattens the line
            // and moves the goalie further across.
            const float k = carrierExists() ? 0.75f : 1.0f;
            const bool slide = goalie->goalieState == 4 || goalie->goalieState == 5;
            const float f = slide ? 1.0f / 6.0f : 0.25f;
            // A puck behind the goal line is treated as lying on it, so the target never moves
            // behind the line.
            const float dz = (pz - RINK_GOALLINE < 0 ? pz - RINK_GOALLINE : 0.0f) * k;
            const float r = MATH_sqrt(px * px + dz * dz);
            float ux = 0, uz = 0;
            // With the puck exactly at the middle of the goal the direction stays zero and the
            // target is that point, without a division by zero.
            if (r > 0) {
                ux = px / r;
                uz = dz / r;
            }
            // He stands a quarter of the way out to the puck, or a sixth in states 4 and 5, and at
            // most 144. With a carrier at x 400, 400 in front of the line, dz is -300 and r is
            // 500. That gives s 125, so the target is x 100 and 75 in front of the line.
            const float s = r * f < 144.0f ? r * f : 144.0f;
            tx = ux * s;
            if (tx > 100.0f)
                tx = 100.0f;
            if (tx < -100.0f)
                tx = -100.0f;
            float fz = RINK_GOALLINE + uz * s;
            // The more sideways the puck lies, the further he is kept off the line. A puck level
            // with the goal line has ux 1 or -1 and holds him 44 in front, where the formula alone
            // would put him on the line.
            const float cap = RINK_GOALLINE - 44.0f * absf(ux);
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

// Stores the target the state handlers and GOALIE_StepSkate read, so it has to run before them in
// a tick.
void GOALIE_UpdateTarget(tGoalie* goalie) {
    SGoalieAI* ai = goalie ? goalie->goalieAI : nullptr;
    if (!ai)
        return;
    float tx = 0, tz = 0;
    GOALIE_ComputeTarget(goalie, &tx, &tz);
    const CFVector3 at = AIOBJ_GetPosition(goalie);
    const float dist = MATH_sqrt(AIUTIL_DistSq2D(at.x, at.z, tx, tz));
    // A dead zone against fidgeting: within 32 of the new point he keeps the old target. A goalie
    // with a controller takes each new point, so that small commands are obeyed.
    if (dist > 32.0f || goalie->controller >= 0) {
        ai->targetX = tx;
        ai->targetZ = tz;
    }
    // Distance and heading are measured to the stored target, which may be the older one, so the
    // three values always belong together.
    ai->targetDist = MATH_sqrt(AIUTIL_DistSq2D(at.x, at.z, ai->targetX, ai->targetZ));
    ai->targetHeading = AIUTIL_AngleBetweenPoints(at.x, at.z, ai->targetX, ai->targetZ);
}

// Sorts the target's direction relative to his facing, wrapped to 0 up to 360 degrees: below 150
// is 1, from 150 to below 210 (behind him) is 2, the rest is 3. Heading 10 with facing 200 gives
// -190, wrapped to 170, so class 2. GOALIE_StateStand uses the answer as a table index.
std::int32_t GOALIE_DirectionClass(const tGoalie* goalie) {
    if (!goalie || !goalie->goalieAI)
        return 1;
    float d = goalie->goalieAI->targetHeading.value - AIOBJ_GetFacing(goalie).value;
    const float twoPi = 6.2831853f;
    while (d < 0)
        d += twoPi;
    while (d >= twoPi)
        d -= twoPi;
    const float deg = d * (180.0f / 3.14159265f);
    return deg < 150.0f ? 1 : deg < 210.0f ? 2 : 3;
}

// State 3 is the centred low stance and 4 and 5 are the two sideways ones. He stays centred within
// 8 of the target's x, and also within 48 while the play is slower than 15.
std::int32_t GOALIE_ChooseLowState(const tGoalie* goalie) {
    if (!goalie || !goalie->goalieAI)
        return 3;
    const float dx = goalie->goalieAI->targetX - AIOBJ_GetPosition(goalie).x;
    if (absf(dx) < 8.0f)
        return 3;
    const tPuck* puck = PUCK_Get();
    // A carried puck is judged by its carrier's speed when he has a trajectory; otherwise the
    // puck's own speed counts.
    float speed = puck ? puck->speed : 0.0f;
    if (puck && puck->owner >= 0)
        if (const CAIObject* c = AIOBJ_Get(puck->owner))
            if (c->trajectory)
                speed = MATH_sqrt(
                    AIUTIL_DistSq2D(0, 0, c->trajectory->velocity.x, c->trajectory->velocity.z));
    if (absf(dx) < 48.0f && speed < 15.0f)
        return 3;
    std::int32_t s = 3;
    // Which side is which depends on the way he faces up the rink and on his stick hand. With dx
    // 60 a goalie attacking positive gets 5, and a mirrored one gets 4.
    if (!goalie->attacksPositive)
        s = dx < 1.0f ? 5 : dx > 1.0f ? 4 : 3;
    else
        s = dx > 1.0f ? 5 : dx < 1.0f ? 4 : 3;
    if (GOALIE_IsMirrored(goalie) && s != 3)
        s = s == 4 ? 5 : 4;
    return s;
}

// End callbacks of the stance, pose and cover animations

namespace {
// Returns null for a callback that belongs to no goalie, so the callers need only one test.
tGoalie* goalieOf(CAnimCtrl* ctrl) {
    if (!ctrl || !ctrl->request)
        return nullptr;
    CAIObject* a = AI_GetObject(ctrl->request->index);
    return a && a->kind == 1 ? static_cast<tGoalie*>(a) : nullptr;
}

tGoalie* goalieOf(CAIObject* a) {
    return a && a->kind == 1 ? static_cast<tGoalie*>(a) : nullptr;
}

void setBusy(const tGoalie* goalie) {
    if (SAIControl* c = AI_GetControlRecord(goalie->handle))
        c->flags |= AICTL_BUSY;
}

// A threshold of 0 waits for the last frame itself; a larger one ends earlier and leaves room to
// blend.
bool animDone(float current, float end, float threshold) {
    return end - current <= threshold;
}
} // namespace

void GOALIE_OnPokeAnimEndCallback(CAnimCtrl* ctrl) {
    // The stick's poke handling (blade against puck and bodies) joins here
    // once the stick checks play pokes.
    GOALIE_OnAnimEndCallback(ctrl);
}

// Unlike GOALIE_OnAnimEnd this starts no follow-up animation; it only frees GOALIE_UpdatePosition
// to choose one.
void GOALIE_OnStanceAnimEnd(tGoalie* goalie, float current, float end) {
    if (!goalie)
        return;
    // At a post he is released in the middle of the animation as soon as the puck leaves that
    // side. The question also updates postSide.
    if ((goalie->goalieState == 7 || goalie->goalieState == 8) && GOALIE_GetPostSide(goalie) == 0)
        goalie->goalieFlags &= ~GOALIE_STANCE_RUNNING;
    if (animDone(current, end, 0.0f)) {
        goalie->goalieFlags &= ~GOALIE_STANCE_RUNNING;
        clearBusy(goalie);
    }
}

void GOALIE_OnStanceAnimEndCallback(CAnimCtrl* ctrl) {
    if (tGoalie* g = goalieOf(ctrl))
        GOALIE_OnStanceAnimEnd(g, ctrl->currentFrame, endFrame(ctrl));
}

void GOALIE_OnPoseAnimEndCallback(CAnimCtrl* ctrl) {
    tGoalie* g = goalieOf(ctrl);
    if (g && animDone(ctrl->currentFrame, endFrame(ctrl), GOALIE_ANIM_END_THRESHOLD)) {
        // GOALIE_FIDGET stays set, which keeps GOALIE_StateStand from starting another fidget on
        // its next pass.
        g->goalieFlags &= ~GOALIE_STANCE_RUNNING;
        clearBusy(g);
    }
}

void GOALIE_OnCoverAnimEndCallback(CAnimCtrl* ctrl) {
    tGoalie* g = goalieOf(ctrl);
    // The busy flag is not touched here; playStance clears it before the next stance begins.
    if (g && animDone(ctrl->currentFrame, endFrame(ctrl), 0.0f))
        g->goalieFlags &= ~GOALIE_STANCE_RUNNING;
}

// Facing and movement steps

namespace {
constexpr float kPi = 3.14159265f;
constexpr float kDeg = kPi / 180.0f;

// Brings an angle above -pi and up to pi, so that a difference of two headings is the shorter
// turn: 3.5 becomes about -2.78.
float wrapPi(float a) {
    while (a > kPi)
        a -= 2 * kPi;
    while (a <= -kPi)
        a += 2 * kPi;
    return a;
}

bool carries(const tGoalie* g) {
    return AI_HasPuck(g);
}

const CAIObject* puckActor() {
    return AIOBJ_Get(AI_HANDLE_PUCK);
}

// Points given in the goalie's team frame back to rink coordinates.
float toRinkZ(const tGoalie* g, float z) {
    return z * frameSign(g);
}

// Heading towards (x, z) and speed on the goalie's trajectory, then a step.
void moveTowards(tGoalie* g, float x, float z, float speed) {
    AITrajView tr = AI_Traj(g);
    tr.SetHeading(AIUTIL_AngleBetweenPoints(tr.position[0], tr.position[2], x, z));
    tr.SetSpeed(speed);
    tr.Step();
}

// The skating steps' speed 10 under the trajectory's limit, which for a
// goalie is what is left to his point: a full step past a nearer point would
// turn him about it every tick, each turn restarting his skating animation.
float limitedSpeed(const tGoalie* g, float x, float z) {
    // With 50 to go he moves 10; with 4 to go he moves 4 and lands on the point.
    const float d = g->DistanceTo(CFVector3(x, 0, z));
    return d < 10.0f ? d : 10.0f;
}

// The goalie's team-frame depth of a rink z: his goal line at +4176.
float teamZ(const tGoalie* g, float z) {
    return z * frameSign(g);
}

// Starts a stance that must not be interrupted. The flag set here stops GOALIE_UpdatePosition, so
// the end callback passed in has to be one that clears it, or he would stay frozen in the stance.
// goalieState is left to the caller.
void playStance(tGoalie* g, std::int32_t anim, std::uint32_t mode, float blend,
                void (*end)(CAnimCtrl*), void (*move)(CAIObject*)) {
    clearBusy(g);
    g->PlayAnim(anim, mode, 1.0f, 0.0f, blend, end, move);
    setBusy(g);
    g->goalieFlags |= GOALIE_STANCE_RUNNING;
}

std::int32_t currentAnim(const tGoalie* g) {
    AnimFrame f{};
    return g->GetCurrentAnim(&f) ? f.anim : -1;
}
} // namespace

// Turns him one step towards the target. The limit is measured from the direction his team
// attacks, not from his present facing, so he cannot turn his back to the play by small steps.
void GOALIE_Face(tGoalie* goalie, const CAIObject* target, float limitDegrees) {
    if (!goalie || !target)
        return;
    const CFVector3 at = AIOBJ_GetPosition(goalie), to = AIOBJ_GetPosition(target);
    // Behind his own goal line a goalie with a controller may turn almost right round, since the
    // play is then in front of the wrong side of him.
    if (goalie->controller >= 0 && teamZ(goalie, at.z) > RINK_GOALLINE)
        limitDegrees = 179.0f;
    // Two equal points give no heading to turn to.
    if (at.x == to.x && at.z == to.z)
        return;
    const float axis = goalie->attacksPositive ? 0.0f : kPi;
    float a = wrapPi(AIUTIL_AngleBetweenPoints(at.x, at.z, to.x, to.z).value - axis);
    const float limit = limitDegrees * kDeg;
    if (a > limit)
        a = limit;
    if (a < -limit)
        a = -limit;
    AITrajView tr = AI_Traj(goalie);
    float turn = wrapPi(axis + a - *tr.facing);
    // In other states than standing he turns up to 3 degrees a call. Standing he turns in fixed
    // steps of 6 and ignores up to 12, so a target 20 degrees off leaves 14, then 8, and there he
    // stops.
    if (goalie->goalieState != 0) {
        if (turn > 3 * kDeg)
            turn = 3 * kDeg;
        if (turn < -3 * kDeg)
            turn = -3 * kDeg;
    } else {
        if (absf(turn) <= 12 * kDeg)
            return;
        turn = turn > 0 ? 6 * kDeg : -6 * kDeg;
    }
    tr.SetFacing(CAngle(*tr.facing + turn));
}

// Uses the target stored by GOALIE_UpdateTarget, dead zone included. A scheduled or running save
// stops the skating, so that it does not carry him off his spot.
void GOALIE_StepSkate(CAIObject* actor) {
    tGoalie* g = goalieOf(actor);
    if (!g || !g->goalieAI || (g->goalieFlags & (GOALIE_SAVE_RUNNING | GOALIE_SAVE_SCHEDULED)))
        return;
    const tPuck* puck = PUCK_Get();
    const CAIObject* face = puckActor();
    // When he carries the puck, or it is 48 or more behind his goal line, he looks up the rink
    // instead of turning after it.
    if (carries(g) || (puck && teamZ(g, puck->position[2]) >= RINK_GOALLINE + 48.0f))
        face = g->GetAttackNet();
    GOALIE_Face(g, face, 70.0f);
    moveTowards(g, g->goalieAI->targetX, g->goalieAI->targetZ,
                limitedSpeed(g, g->goalieAI->targetX, g->goalieAI->targetZ));
}

// Computes the target afresh and so skips the dead zone that GOALIE_StepSkate inherits.
void GOALIE_StepToTarget(CAIObject* actor) {
    tGoalie* g = goalieOf(actor);
    if (!g)
        return;
    if (!carries(g))
        GOALIE_Face(g, puckActor(), 45.0f);
    float x = 0, z = 0;
    GOALIE_ComputeTarget(g, &x, &z);
    moveTowards(g, x, z, limitedSpeed(g, x, z));
}

void GOALIE_StepShuffle(CAIObject* actor) {
    tGoalie* g = goalieOf(actor);
    if (!g || (g->goalieFlags & (GOALIE_SAVE_RUNNING | GOALIE_SAVE_SCHEDULED)))
        return;
    if (!carries(g))
        GOALIE_Face(g, puckActor(), 70.0f);
    float x = 0, z = 0;
    GOALIE_ComputeTarget(g, &x, &z);
    const CFVector3 at = AIOBJ_GetPosition(g);
    // Converts the way to go into the animation's own sense, by end and by stick hand, so that one
    // pair of lists serves all goalies.
    float sign = x - at.x;
    if (g->attacksPositive)
        sign = -sign;
    if (GOALIE_IsMirrored(g))
        sign = -sign;
    const std::int32_t anim = currentAnim(g);
    const bool plusOnly = anim == 133 || anim == 151 || anim == 153 || anim == 154;
    const bool minusOnly = anim == 135 || anim == 143 || anim == 165 || anim == 167;
    // These animations move one way only. If the target has crossed to his other side he waits for
    // the next animation rather than slide against this one.
    if ((plusOnly && sign < 0) || (minusOnly && sign > 0))
        return;
    const float d = g->DistanceTo(CFVector3(x, 0, z));
    moveTowards(g, x, z, d < 20.0f ? d : 20.0f);
}

// Keeps him nearly square to the rink. A goalie in state 1 or 2 less than 28 in front of his line,
// or behind it, creeps out at 2 a tick until he is clear of that depth.
void GOALIE_StepDownDrift(CAIObject* actor) {
    tGoalie* g = goalieOf(actor);
    if (!g)
        return;
    if (!carries(g))
        GOALIE_Face(g, puckActor(), 4.79f);
    const CFVector3 at = AIOBJ_GetPosition(g);
    if ((g->goalieState == 1 || g->goalieState == 2) && teamZ(g, at.z) >= RINK_GOALLINE - 28.0f) {
        AITrajView tr = AI_Traj(g);
        tr.SetHeading(CAngle(g->attacksPositive ? 0.0f : kPi));
        tr.SetSpeed(2.0f);
        tr.Step();
    }
}

// Aims at a point on the line from the net to where the puck will be, a quarter of the way out and
// at most 480: a puck 1200 from the net draws him 300 out.
void GOALIE_StepComeOut(CAIObject* actor) {
    tGoalie* g = goalieOf(actor);
    const CAIObject* net = g ? g->GetDefendNet() : nullptr;
    if (!g || !net || (g->goalieFlags & (GOALIE_SAVE_RUNNING | GOALIE_SAVE_SCHEDULED)))
        return;
    const CFVector3 ahead = CPuckPath::GetPosition(5, false);
    const CFVector3 n = AIOBJ_GetPosition(net);
    const float dx = ahead.x - n.x, dz = ahead.z - n.z;
    const float len = MATH_sqrt(dx * dx + dz * dz);
    float out = len * 0.25f;
    if (out > 480.0f)
        out = 480.0f;
    const float x = len > 0 ? n.x + dx / len * out : n.x;
    const float z = len > 0 ? n.z + dz / len * out : n.z;
    const float d = g->DistanceTo(CFVector3(x, 0, z));
    // An eighth of what is left, at most 20, so he slows as he arrives: 80 to go gives a step of
    // 10.
    moveTowards(g, x, z, d / 8.0f < 20.0f ? d / 8.0f : 20.0f);
    GOALIE_Face(g, puckActor(), 70.0f);
}

void GOALIE_StepPost(CAIObject* actor) {
    tGoalie* g = goalieOf(actor);
    if (!g)
        return;
    float x = 0, z = 0;
    GOALIE_ComputeTarget(g, &x, &z);
    GOALIE_Face(g, puckActor(), 4.79f);
    AITrajView tr = AI_Traj(g);
    // Each axis is limited on its own, so a diagonal move can be longer than GOALIE_POST_STEP.
    auto clamp = [](float v) {
        return v > GOALIE_POST_STEP    ? GOALIE_POST_STEP
               : v < -GOALIE_POST_STEP ? -GOALIE_POST_STEP
                                       : v;
    };
    const float vx = clamp(x - tr.position[0]), vz = clamp(z - tr.position[2]);
    // Moves the position directly instead of going through a heading and Step. The velocity is set
    // to the same offset so that readers of the trajectory see the motion that took place.
    if (tr.trajectory) {
        tr.trajectory->SetVelocity(CFVector3(vx, 0, vz));
        tr.trajectory->position.x += vx;
        tr.trajectory->position.z += vz;
    } else {
        tr.position[0] += vx;
        tr.position[2] += vz;
    }
}

void GOALIE_StepDesperation(CAIObject* actor) {
    tGoalie* g = goalieOf(actor);
    if (!g)
        return;
    const std::int32_t anim = currentAnim(g);
    // In animations 179 and 187 he keeps the facing he has.
    if (!carries(g) && anim != 179 && anim != 187)
        GOALIE_Face(g, puckActor(), 20.0f);
    static const std::int32_t kFirst[] = {134, 164, 172, 187, 196, 197, 207};
    static const std::int32_t kSecond[] = {136, 168, 171, 179, 202, 203, 208, 209};
    float sign = 0;
    for (std::int32_t a : kFirst)
        if (a == anim)
            sign = 1;
    for (std::int32_t a : kSecond)
        if (a == anim)
            sign = -1;
    if (GOALIE_IsMirrored(g))
        sign = -sign;
    if (g->attacksPositive)
        sign = -sign;
    // The lists only choose between x 4 and -4 before the goal; an animation in neither leaves
    // sign 0 and steers him to the middle.
    const float x = sign * 4.0f * -1.0f;
    const float z = toRinkZ(g, RINK_GOALLINE - 28.0f);
    const int rating = CAIObject::GetRating(g, 0, 0);
    // A rating of 91 or more moves 10 a tick, 81 gives 9, 71 gives 8 and the rest 7. The distance
    // caps it below, so he does not overshoot.
    float speed = rating >= 91 ? 10.0f : rating >= 81 ? 9.0f : rating >= 71 ? 8.0f : 7.0f;
    const float d = g->DistanceTo(CFVector3(x, 0, z));
    if (speed > d)
        speed = d;
    moveTowards(g, x, z, speed);
}

// The stance machine

namespace {
// A call is pending against the other team.
bool callPendingForOther(const tGoalie* g) {
    const RuleEventBlock& r = RULES().ruleevent;
    return r.playstate != 0 && r.pendingteam != g->team;
}

bool wasLastCarrier(const tGoalie* g) {
    return RULES().previouscarrier == g->handle;
}

// Ignores the puck's height. Without a puck it answers 0, which reads as very near, so callers
// test for the puck first where that matters.
float puckDist(const tGoalie* g) {
    const tPuck* puck = PUCK_Get();
    return puck ? g->DistanceTo(CFVector3(puck->position[0], 0, puck->position[2])) : 0.0f;
}

// No skater or no puck counts as TEAMLIST_FAR, so a team with nobody on its list loses the
// comparisons for the puck.
float puckDistOf(const Skater* s) {
    const tPuck* puck = PUCK_Get();
    if (!s || !puck)
        return TEAMLIST_FAR;
    return MATH_sqrt(
        AIUTIL_DistSq2D(s->position[0], s->position[2], puck->position[0], puck->position[2]));
}

const CAIObject* carrierOf() {
    const tPuck* puck = PUCK_Get();
    return puck && puck->owner >= 0 ? AIOBJ_Get(puck->owner) : nullptr;
}

// The goalie himself is excluded: his own carrying is asked through carries.
bool teamMateCarries(const tGoalie* g) {
    const CAIObject* c = carrierOf();
    return c && c != g && c->team == g->team;
}

void hidePuck() {
    if (tPuck* p = PUCK_Get())
        p->visible = 0;
}

float carrierSpeed() {
    const CAIObject* c = carrierOf();
    if (!c)
        return 0;
    const AITrajView tr = AI_Traj(c);
    return *tr.speed;
}
} // namespace

// An opposing carrier in the crease counts as a threat just as a loose puck does; only his own
// team's possession rules it out.
bool GOALIE_PuckInCreaseThreat(const tGoalie* goalie) {
    if (!GOALIE_CanActAlone(goalie))
        return false;
    const Skater* first = TEAMLIST_First(goalie->team, TEAMLIST_PUCK);
    if (!first || !(puckDistOf(first) <= 480.0f))
        return false;
    const CAIObject* c = carrierOf();
    if (c && c->team == goalie->team)
        return false;
    return GOALIE_IsPuckInCrease(goalie);
}

// Does nothing if he is already low. The animation leads into the chosen state, and as goalieState
// is set at once, GOALIE_OnAnimEnd follows it with the matching stance.
void GOALIE_DropLow(tGoalie* goalie) {
    if (!goalie || (goalie->goalieState >= 3 && goalie->goalieState <= 5))
        return;
    const std::int32_t s = GOALIE_ChooseLowState(goalie);
    const std::int32_t anim = s == 3 ? 100 : s == 5 ? 201 : 195;
    playStance(goalie, anim, 1, 3.0f, GOALIE_OnAnimEndCallback, GOALIE_StepComeOut);
    goalie->goalieState = s;
}

// True when he can leave a loose puck going behind the goal line to a teammate, who must be more
// than 336 nearer to it than the opponents: with a teammate at 200, the first opponent has to be
// beyond 536.
bool GOALIE_FreezeCheck(const tGoalie* goalie) {
    const tPuck* puck = PUCK_Get();
    if (!goalie || !puck || goalie->controller >= 0 ||
        (goalie->goalieFlags & (GOALIE_SAVE_RUNNING | GOALIE_SAVE_SCHEDULED | GOALIE_OUT_OF_NET)) ||
        callPendingForOther(goalie) || puck->owner >= 0 || CLOCK_IsStopped() ||
        wasLastCarrier(goalie))
        return false;
    const float pz = teamZ(goalie, puck->position[2]);
    // A puck in front of the goal and within 480 of the middle is his own business, and one more
    // than 480 out is too far away.
    if (pz <= RINK_GOALLINE && absf(puck->position[0]) < 480.0f)
        return false;
    if (pz < RINK_GOALLINE - 480.0f)
        return false;
    const CFVector3 ahead = CPuckPath::GetPosition(3, false);
    if (!(teamZ(goalie, ahead.z) > RINK_GOALLINE))
        return false;
    const Skater* mine = TEAMLIST_First(goalie->team, TEAMLIST_PUCK);
    // The goalie is on the puck list himself, so he is passed over to find a real teammate.
    while (mine && mine->actor == goalie)
        mine = TEAMLIST_Next(mine, TEAMLIST_PUCK);
    const Skater* theirs = TEAMLIST_First(goalie->team == 0 ? 1 : 0, TEAMLIST_PUCK);
    if (!mine)
        return false;
    return puckDistOf(mine) + 336.0f < puckDistOf(theirs);
}

// Answers yes only while eventFlag60 is set, with the puck within 4800 but not in the 1200 by 480
// area before his goal, nobody first on his team's list within 1200 of it, and no opponent
// carrying.
bool GOALIE_OpponentCheck(const tGoalie* goalie) {
    const tPuck* puck = PUCK_Get();
    if (!goalie || !puck || !goalie->eventFlag60 || goalie->controller >= 0 ||
        (goalie->goalieFlags & (GOALIE_SAVE_RUNNING | GOALIE_SAVE_SCHEDULED | GOALIE_OUT_OF_NET)) ||
        puckDist(goalie) > 4800.0f)
        return false;
    const float pz = teamZ(goalie, puck->position[2]);
    if (pz <= RINK_GOALLINE && pz > RINK_GOALLINE - 1200.0f && absf(puck->position[0]) < 480.0f)
        return false;
    const Skater* mine = TEAMLIST_First(goalie->team, TEAMLIST_PUCK);
    if (mine && puckDistOf(mine) <= 1200.0f)
        return false;
    const CAIObject* c = carrierOf();
    return !(c && c->team != goalie->team);
}

// Tries the stances by urgency: idling in a stoppage, the post, dropping low, the two standing
// gestures, and then ordinary skating. Each of the earlier ones clears GOALIE_MOVE_CHOSEN, so
// skating starts again from mode 0 with a longer blend.
void GOALIE_StateStand(tGoalie* goalie) {
    SGoalieAI* ai = goalie->goalieAI;
    if (!GAME_IsPlayLive()) {
        if (!(goalie->goalieFlags & GOALIE_FIDGET))
            GOALIE_IdleFidget(goalie);
        return;
    }
    if (carries(goalie))
        hidePuck();
    if (!(goalie->goalieFlags & GOALIE_OUT_OF_NET)) {
        const std::int32_t post = GOALIE_GetPostSide(goalie);
        if (post != 0) {
            goalie->goalieFlags &= ~GOALIE_MOVE_CHOSEN;
            const bool m = GOALIE_IsMirrored(goalie);
            // A mirrored goalie plays the opposite animation for the same post, while the state
            // depends on the post alone.
            const std::int32_t anim = post == 1 ? (m ? 217 : 218) : (m ? 218 : 217);
            goalie->goalieState = post == 1 ? 8 : 7;
            playStance(goalie, anim, 1, 3.0f, GOALIE_OnStanceAnimEndCallback, GOALIE_StepPost);
            return;
        }
    }
    if (GOALIE_PuckInCreaseThreat(goalie)) {
        goalie->goalieFlags &= ~GOALIE_MOVE_CHOSEN;
        GOALIE_DropLow(goalie);
        return;
    }
    if (GOALIE_FreezeCheck(goalie)) {
        goalie->goalieFlags &= ~GOALIE_MOVE_CHOSEN;
        playStance(goalie, 101, 1, 3.0f, GOALIE_OnCoverAnimEndCallback, nullptr);
        return;
    }
    if (GOALIE_OpponentCheck(goalie)) {
        goalie->goalieFlags &= ~GOALIE_MOVE_CHOSEN;
        playStance(goalie, 108, 1, 3.0f, GOALIE_OnCoverAnimEndCallback, nullptr);
        goalie->eventFlag60 = 0;
        return;
    }
    // The event is good for one pass only; if the check said no, it is forgotten.
    goalie->eventFlag60 = 0;
    const float d = ai->targetDist;
    AnimFrame f{};
    const bool playing = goalie->GetCurrentAnim(&f);
    const bool nearEnd = !playing || f.length - f.frame <= GOALIE_ANIM_END_THRESHOLD;
    float blend = 3.0f;
    if (!(goalie->goalieFlags & GOALIE_MOVE_CHOSEN)) {
        blend = 7.0f;
        goalie->moveMode = 0;
    }
    const std::int32_t c = GOALIE_DirectionClass(goalie);
    // Indexed by the direction class, which is 1 to 3, so slot 0 is just a filler.
    static const std::int32_t kNear[4] = {0, 1, 3, 4}, kFar[4] = {0, 2, 3, 5};
    if (goalie->moveMode == 0) {
        // From rest he starts to move only beyond 12. At 30 with class 3 he gets mode 4 and at 100
        // mode 5; a goalie with a controller gets the near mode at either distance.
        if (d > 12.0f && (d < 48.0f || goalie->controller >= 0))
            goalie->moveMode = kNear[c];
        else if (d > 48.0f)
            goalie->moveMode = kFar[c];
        goalie->goalieFlags |= GOALIE_MOVE_CHOSEN;
    } else if (d < 4.0f && nearEnd) {
        // He stops only within 4 and near the end of the animation, well inside the 12 that starts
        // him, so he does not hover between standing and moving.
        goalie->moveMode = 0;
    } else {
        // Once moving, the near and far modes change over at 56 instead of 48.
        goalie->moveMode = d > 56.0f ? kFar[c] : kNear[c];
    }
    static const std::int32_t kMoveAnim[7][2] = {{219, 219}, {205, 206}, {115, 116}, {205, 206},
                                                 {206, 205}, {116, 115}, {119, 119}};
    const std::int32_t mm = goalie->moveMode >= 0 && goalie->moveMode <= 6 ? goalie->moveMode : 0;
    const std::int32_t anim = kMoveAnim[mm][GOALIE_IsMirrored(goalie) ? 1 : 0];
    // Starts the animation only when it differs, or it would go back to its beginning on each
    // tick. GOALIE_STANCE_RUNNING is not set, so the choice is made anew each tick.
    if (!playing || f.anim != anim) {
        clearBusy(goalie);
        goalie->PlayAnim(anim, 0x11, 1.0f, 0.0f, blend, GOALIE_OnAnimEndCallback, GOALIE_StepSkate);
    }
}

// Answers 0 to stay down, 1 to rise to the low stance and 2 to stand up. With the puck in front of
// the line and outside the crease, beyond 1200 gives 2, between 864 and 1200 gives 1, and nearer
// gives 0 if he is in his net box, else 2.
std::int32_t GOALIE_GetUpDecision(const tGoalie* goalie) {
    const tPuck* puck = PUCK_Get();
    if (!puck || carries(goalie) || !GAME_IsPlayLive() || teamMateCarries(goalie))
        return 2;
    const float pz = teamZ(goalie, puck->position[2]);
    if (pz <= RINK_GOALLINE && (!GOALIE_IsPuckInCrease(goalie) || puck->owner >= 0)) {
        const float d = puckDist(goalie);
        if (d > 1200.0f)
            return 2;
        if (d <= 864.0f)
            return GOALIE_IsInNetBox(goalie, 96.0f, 96.0f) ? 0 : 2;
    }
    return 1;
}

// Serves states 1, 2 and 6. The new state is set at the start of the rise, but
// GOALIE_STANCE_RUNNING keeps it from being acted on until the animation ends.
void GOALIE_StateDown(tGoalie* goalie) {
    const std::int32_t r = GOALIE_GetUpDecision(goalie);
    if (r == 0)
        return;
    const std::int32_t s = goalie->goalieState;
    std::int32_t anim = 0;
    if (s == 6)
        anim = r == 1 ? 176 : 177;
    else
        anim = r == 1 ? (s == 1 ? 184 : 192) : (s == 1 ? 185 : 193);
    playStance(goalie, anim, 1, 6.0f, GOALIE_OnAnimEndCallback, GOALIE_StepDownDrift);
    goalie->goalieState = r == 1 ? 3 : 0;
}

// The order matters: an active shot keeps him low even in a stoppage, and a stoppage or a
// teammate's possession gets him up before the carrier's speed or the crease is looked at.
bool GOALIE_ShouldStandUp(const tGoalie* goalie) {
    if (SHOT_IsActive())
        return false;
    if (!GAME_IsPlayLive() || teamMateCarries(goalie))
        return true;
    if (carrierOf() && carrierSpeed() < 0.05f)
        return false;
    if (GOALIE_IsPuckInCrease(goalie) && puckDist(goalie) <= 1440.0f)
        return false;
    return true;
}

// Acts only from states 1 to 6 and not during another stance. The state becomes 0 at once, before
// the rise has been played.
void GOALIE_StandUp(tGoalie* goalie, void (*end)(CAnimCtrl*)) {
    if (!goalie || (goalie->goalieFlags & GOALIE_STANCE_RUNNING))
        return;
    static const std::int32_t kAnim[7] = {0, 185, 193, 99, 152, 166, 178};
    const std::int32_t s = goalie->goalieState;
    if (s < 1 || s > 6)
        return;
    playStance(goalie, kAnim[s], 1, 3.0f, end, GOALIE_StepSkate);
    goalie->goalieState = 0;
}

// Each row holds a state, one neighbour, the animation leading to that neighbour, and the
// animation for the other neighbour, which is also the one he holds while staying. From state 3,
// going to 5 plays 133 and going to 4 or staying plays 139.
void GOALIE_StateLow(tGoalie* goalie) {
    struct Params {
        std::int32_t a, b, c, d;
    };
    static const Params kParams[3] = {{3, 5, 133, 139}, {4, 3, 151, 153}, {5, 3, 155, 167}};
    // Indexes three rows, so goalieState must be 3 to 5 here. The row is taken from the old state,
    // before the new one is stored below.
    const Params& p = kParams[goalie->goalieState - 3];
    if (GOALIE_ShouldStandUp(goalie)) {
        GOALIE_StandUp(goalie, GOALIE_OnStanceAnimEndCallback);
        return;
    }
    const std::int32_t s = GOALIE_ChooseLowState(goalie);
    goalie->goalieState = s;
    if (s != p.a) {
        playStance(goalie, s == p.b ? p.c : p.d, 1, 3.0f, GOALIE_OnAnimEndCallback,
                   GOALIE_StepShuffle);
        return;
    }
    std::int32_t anim = p.d;
    // From 88 away he shuffles by the target's octant. Octants 0 and 4 give 0, which leaves the
    // present animation running.
    if (goalie->goalieAI->targetDist >= 4.0f * 22.0f) {
        const float t[3] = {goalie->goalieAI->targetX, 0, goalie->goalieAI->targetZ};
        const std::int32_t o = CAIObject::GetOctantTo(goalie, t);
        anim = o >= 1 && o <= 3 ? 110 : o >= 5 && o <= 7 ? 109 : 0;
    }
    if (anim != 0 && anim != currentAnim(goalie)) {
        clearBusy(goalie);
        goalie->PlayAnim(anim, 0x11, 1.0f, 0.0f, 3.0f, GOALIE_OnStanceAnimEndCallback,
                         GOALIE_StepShuffle);
    }
}

// Asks for the post side on each pass and can change straight from one post to the other. When the
// puck has left he only goes back to state 0, and the standing animation follows on the next pass.
void GOALIE_StatePost(tGoalie* goalie) {
    const std::int32_t p = GOALIE_GetPostSide(goalie);
    if (p == 0) {
        goalie->goalieState = 0;
        return;
    }
    const bool m = GOALIE_IsMirrored(goalie);
    const std::int32_t anim = p == 1 ? (m ? 117 : 118) : (m ? 118 : 117);
    goalie->goalieState = p == 1 ? 8 : 7;
    if (anim != currentAnim(goalie)) {
        clearBusy(goalie);
        goalie->PlayAnim(anim, 0x11, 1.0f, 0.0f, 3.0f, GOALIE_OnStanceAnimEndCallback,
                         GOALIE_StepPost);
    }
}

// Nothing in this handler leaves state 9; the face-off branch of GOALIE_Think is one way out. The
// flag is raised again on each pass, after the callback has lowered it.
void GOALIE_StateHold(tGoalie* goalie) {
    goalie->goalieFlags |= GOALIE_STANCE_RUNNING;
    if (currentAnim(goalie) != 221)
        goalie->PlayAnim(221, 0x11, 1.0f, 0.0f, 3.0f, GOALIE_OnCoverAnimEndCallback, nullptr);
}

// Waits until nothing else is playing. From a down or low state he first stands up, and the random
// gesture comes on a later call.
void GOALIE_IdleFidget(tGoalie* goalie) {
    if (!goalie)
        return;
    const SAIControl* c = AI_GetControlRecord(goalie->handle);
    if ((c && (c->flags & AICTL_BUSY)) || (goalie->goalieFlags & GOALIE_STANCE_RUNNING))
        return;
    const std::int32_t s = goalie->goalieState;
    if (s == 0) {
        const std::int32_t anim = AIUTIL_Random(2) == 0 ? 102 : 111;
        playStance(goalie, anim, 1, 3.0f, GOALIE_OnPoseAnimEndCallback, nullptr);
        goalie->goalieFlags |= GOALIE_FIDGET;
    } else if (s >= 1 && s <= 6) {
        GOALIE_StandUp(goalie, GOALIE_OnPoseAnimEndCallback);
    }
}

// The first call plays a pose to suit his state and sets GOALIE_FIDGET; later calls go on to the
// idle fidgets.
void GOALIE_StoppagePose(tGoalie* goalie) {
    if (!goalie)
        return;
    const SAIControl* c = AI_GetControlRecord(goalie->handle);
    if ((c && (c->flags & AICTL_BUSY)) || (goalie->goalieFlags & GOALIE_STANCE_RUNNING))
        return;
    if (goalie->goalieFlags & GOALIE_FIDGET) {
        GOALIE_IdleFidget(goalie);
        return;
    }
    std::int32_t anim = 0, next = 0;
    // next is the state the pose leaves him in: 1 and 2 rise to standing, the low states settle in
    // 3, 6 stays, and 9 is not disturbed because he is holding the puck. The post states fall
    // under default and stand up.
    switch (goalie->goalieState) {
    case 1:
        anim = 185;
        break;
    case 2:
        anim = 193;
        break;
    case 3:
    case 4:
    case 5: {
        static const std::int32_t kLow[3] = {105, 103, 104};
        anim = kLow[AIUTIL_Random(3)];
        next = 3;
        break;
    }
    case 6:
        anim = 106, next = 6;
        break;
    case 9:
        return;
    default:
        anim = 107;
        break;
    }
    playStance(goalie, anim, 1, 3.0f, GOALIE_OnPoseAnimEndCallback, nullptr);
    goalie->goalieFlags |= GOALIE_FIDGET;
    goalie->goalieState = next;
}

// The one place that dispatches on goalieState. It waits while a save, stance or puck animation is
// running or scheduled.
void GOALIE_UpdatePosition(tGoalie* goalie) {
    if (!goalie || !goalie->goalieAI || goalie->scriptDriven)
        return;
    if (carries(goalie) && goalie->goalieState != 0 && goalie->goalieState != 3)
        hidePuck();
    if (goalie->goalieFlags &
        (GOALIE_SAVE_RUNNING | GOALIE_STANCE_RUNNING | GOALIE_SAVE_SCHEDULED | GOALIE_PUCK_ANIM))
        return;
    // Comes before the dispatch because the handlers read the target's distance, heading and x.
    GOALIE_UpdateTarget(goalie);
    switch (goalie->goalieState) {
    case 0:
        GOALIE_StateStand(goalie);
        break;
    case 1:
    case 2:
    case 6:
        GOALIE_StateDown(goalie);
        break;
    case 3:
    case 4:
    case 5:
        GOALIE_StateLow(goalie);
        break;
    case 7:
    case 8:
        GOALIE_StatePost(goalie);
        break;
    case 9:
        GOALIE_StateHold(goalie);
        break;
    default:
        goalie->goalieState = 0; // a damaged state starts over standing
        break;
    }
}

// Leaving the net, coming back and holding the puck

namespace {
// How fast the goalie and the puck close on each other, per tick.
// Carried ticks before a goalie out of his net clears, by skill level.
std::int32_t passThreshold() {
    static const std::int32_t kTicks[4] = {15, 11, 8, 7};
    // The mask keeps the index within the four entries, so a level of 5 would read entry 1, 11
    // ticks.
    return kTicks[AITUNE_GetSkillLevel() & 3];
}

// Dropping the chosen move makes his skating start afresh when he is back in the net.
void leaveNet(tGoalie* g) {
    g->goalieFlags &= ~GOALIE_MOVE_CHOSEN;
    g->StopAction();
    g->goalieFlags |= GOALIE_OUT_OF_NET;
}
} // namespace

// He goes for a loose puck only if he is first on his team's puck list and both the first opponent
// and the next teammate are farther off by a margin.
bool GOALIE_ShouldPlayPuck(const tGoalie* goalie) {
    const tPuck* puck = PUCK_Get();
    if (!goalie || !puck || !GAME_IsPlayLive() || GOALIE_IsInSaveState(goalie) ||
        (goalie->goalieFlags &
         (GOALIE_SAVE_RUNNING | GOALIE_STANCE_RUNNING | GOALIE_SAVE_SCHEDULED)) ||
        goalie->goalieState != 0 ||
        (RULES().ruleevent.playstate == 1 && RULES().ruleevent.pendingteam != goalie->team) ||
        puck->owner >= 0 || CLOCK_IsStopped() || wasLastCarrier(goalie))
        return false;
    const Skater* mine = TEAMLIST_First(goalie->team, TEAMLIST_PUCK);
    if (!mine || mine->actor != goalie)
        return false;
    const float d = puckDist(goalie);
    // Once out, the margin shrinks to at most about a tenth of the usual, so he does not turn
    // round halfway.
    const float limit = (goalie->goalieFlags & GOALIE_OUT_OF_NET) ? 144.0f
                        : d < 720.0f                              ? 1536.0f
                                                                  : 1344.0f;
    const Skater* me = SKATER_Get(goalie->handle);
    // A better rating needs a smaller lead. At distance 500 with a scaled rating of 0.8 the margin
    // is 0.21 * 1536, about 323, so the others must be beyond about 823.
    const float f = (1.01f - Skater::GetRatingScaled(me, 10, 0)) * limit + d;
    const Skater* theirs = TEAMLIST_First(goalie->team == 0 ? 1 : 0, TEAMLIST_PUCK);
    const Skater* second = TEAMLIST_Next(mine, TEAMLIST_PUCK);
    return puckDistOf(theirs) > f && second && puckDistOf(second) > f;
}

// n is the path index p was taken at. Once he is out a near point is accepted outright; otherwise
// it must lie behind the goal line and within 1200 of the middle.
bool GOALIE_CanReachPoint(const tGoalie* goalie, const CFVector3& p, std::int32_t n) {
    const tPuck* puck = PUCK_Get();
    if (!goalie || !puck)
        return false;
    const bool out = (goalie->goalieFlags & GOALIE_OUT_OF_NET) != 0;
    if (out && n < 25)
        return true;
    if (absf(p.x) > 1200.0f)
        return false;
    if (!(absf(p.z) > (out ? 3456.0f : RINK_GOALLINE)))
        return false;
    // While the puck has yet to pass the line it must also be low and not rising or falling fast,
    // or he would go out under it.
    if (absf(puck->position[2]) <= RINK_GOALLINE)
        return puck->position[1] < 8.0f && absf(puck->velocity[1]) < 1.0f;
    return true;
}

void GOALIE_GoPlayPuck(const CFVector3& point, tGoalie* goalie) {
    if (!goalie)
        return;
    if (!(goalie->goalieFlags & GOALIE_OUT_OF_NET))
        leaveNet(goalie);
    CFVector3 to = point;
    const tPuck* puck = PUCK_Get();
    // Close to the puck he goes for the puck itself, as the predicted point could lead him past
    // it.
    if (puck && puckDist(goalie) < 144.0f)
        to = CFVector3(puck->position[0], puck->position[1], puck->position[2]);
    AIOBJ_MoveTo(goalie, to.x, to.z, 3, 3, 4, AIOBJ_Get(AI_HANDLE_PUCK), 0.25f);
}

void GOALIE_ReturnToNet(tGoalie* goalie) {
    if (!goalie)
        return;
    if (!(goalie->goalieFlags & GOALIE_OUT_OF_NET)) {
        // He finishes the present animation before setting off. For 604 and 605 the stance flag is
        // dropped, so a later call can proceed once no puck animation is marked.
        if (goalie->goalieFlags & (GOALIE_PUCK_ANIM | GOALIE_STANCE_RUNNING)) {
            const std::int32_t anim = currentAnim(goalie);
            if (anim == 604 || anim == 605)
                goalie->goalieFlags &= ~GOALIE_STANCE_RUNNING;
            return;
        }
        leaveNet(goalie);
    }
    const CFVector3 at = AIOBJ_GetPosition(goalie);
    // From behind the goal line he heads for a point 480 in front of it; otherwise 144 is enough.
    const float depth =
        absf(at.z) >= RINK_GOALLINE ? RINK_GOALLINE - 480.0f : RINK_GOALLINE - 144.0f;
    AIOBJ_MoveTo(goalie, 0.0f, toRinkZ(goalie, depth), 2, 0, 1, goalie->GetAttackNet(), 1.0f);
}

void GOALIE_WithPuck(tGoalie* goalie) {
    if (!goalie)
        return;
    Skater* me = SKATER_Get(goalie->handle);
    if (GOALIE_IsInNet(goalie)) {
        goalie->goalieFlags &= ~GOALIE_OUT_OF_NET;
        GOALIE_UpdatePosition(goalie);
        float word = 0;
        // words[3] holds the bits of a float; memcpy reads them without breaking the aliasing
        // rules. While it is above 0 the pass or cover decision waits.
        std::memcpy(&word, &goalie->words[3], sizeof word);
        if (word <= 0 && PCAI_GoaliePassOrHold(goalie, me) == 0) {
            clearBusy(goalie);
            // PlayAnim is called directly here, so the flag that playStance would set is raised by
            // hand. It holds GOALIE_UpdatePosition off until the cover animation ends, and then
            // state 9 takes over.
            goalie->goalieFlags |= GOALIE_STANCE_RUNNING;
            goalie->PlayAnim(220, 1, 1.0f, 0.0f, 3.0f, GOALIE_OnCoverAnimEndCallback, nullptr);
            goalie->goalieState = 9;
        }
        return;
    }
    GOALIE_ReturnToNet(goalie);
    // Out of his net he clears only after carrying for longer than the skill level's limit, more
    // than 15 at level 0 and more than 7 at level 3.
    if (g_PuckPossession.frameswithpuck > passThreshold())
        PCAI_GoalieClear(goalie, me);
}

// Each goalie runs this in turn on one shared counter. When the other goalie carries, the counter
// is left alone, or the idle one would wipe out his count; a loose puck or a skater's possession
// resets it.
void GOALIE_CountHold(const tGoalie* goalie) {
    GoalieHold& hold = GOALIEHOLD_Get();
    const CAIObject* c = carrierOf();
    if (c == goalie)
        ++hold.counter;
    else if (!c || c->kind != 1)
        hold.counter = 0;
}

// Each branch that settles the tick returns, so an earlier one overrides those after it.
void GOALIE_Think(tGoalie* goalie) {
    if (!goalie || !goalie->goalieAI)
        return;
    GOALIE_CountHold(goalie);
    if (FACEOFF_IsWaitingForDrop()) {
        float x = 0, z = 0;
        // While waiting he is put back on his spot each tick, facing up the rink with speed 0. If
        // no spot can be worked out he stays where he is and only the animation is set.
        if (FACEOFF_CalcTakerPosition(SKATER_Get(goalie->handle), &x, &z)) {
            AITrajView tr = AI_Traj(goalie);
            tr.position[0] = x;
            tr.position[2] = z;
            const float f = goalie->attacksPositive ? 0.0f : kPi;
            tr.SetFacing(CAngle(f));
            tr.SetHeading(CAngle(f));
            tr.SetSpeed(0);
        }
        if (currentAnim(goalie) != 119) {
            // 119 replaces whatever pose ran, whose end will never come: he
            // waits standing, and nothing else is decided before the drop.
            goalie->goalieFlags &= ~(GOALIE_STANCE_RUNNING | GOALIE_FIDGET | GOALIE_MOVE_CHOSEN);
            goalie->goalieState = 0;
            goalie->moveMode = 0;
            goalie->PlayAnim(119, 1, 1.0f, 0.0f, 3.0f, nullptr, nullptr);
        }
        return;
    }
    const bool carrying = carries(goalie);
    // The puck animation flag has no meaning once the puck is gone, and left set it would block
    // GOALIE_UpdatePosition.
    if ((goalie->goalieFlags & GOALIE_PUCK_ANIM) && !carrying)
        goalie->goalieFlags &= ~GOALIE_PUCK_ANIM;
    // A running save is left to its end callback; nothing else may start meanwhile.
    if (goalie->goalieFlags & GOALIE_SAVE_RUNNING)
        return;
    if ((goalie->goalieFlags & GOALIE_SAVE_SCHEDULED) && carrying)
        GOALIE_CancelSave(goalie);
    // With a controller, the code still handles saves and stance in the net and the way back to
    // it, but not passing or playing the puck.
    if (goalie->controller >= 0) {
        const bool inNet = GOALIE_IsInNet(goalie);
        if (carrying) {
            if (inNet) {
                goalie->goalieFlags &= ~GOALIE_OUT_OF_NET;
                GOALIE_UpdatePosition(goalie);
            }
            return;
        }
        if (inNet) {
            if (GAME_IsPlayLive())
                GOALIE_UpdateSave(goalie);
            GOALIE_UpdatePosition(goalie);
        } else if (!GOALIE_IsInSaveState(goalie)) {
            GOALIE_ReturnToNet(goalie);
        }
        return;
    }
    if (carrying) {
        GOALIE_WithPuck(goalie);
        return;
    }
    const tPuck* puck = PUCK_Get();
    const float d = puckDist(goalie);
    if (puck && puck->owner < 0 &&
        !(goalie->goalieFlags &
          (GOALIE_SAVE_RUNNING | GOALIE_STANCE_RUNNING | GOALIE_SAVE_SCHEDULED))) {
        // Once out he must come nearer the middle to count as in: x within 168 instead of 216,
        // with the same depth from 3864. This keeps him from switching at the edge of the box.
        const float mx = (goalie->goalieFlags & GOALIE_OUT_OF_NET) ? -24.0f : 24.0f;
        if (!GOALIE_IsInNetBox(goalie, mx, 24.0f) && d < 384.0f) {
            GOALIE_GoPlayPuck(CPuckPath::GetPosition(4, false), goalie);
            return;
        }
    }
    if (GOALIE_ShouldPlayPuck(goalie)) {
        std::int32_t n = 6;
        if (d > 96.0f) {
            const float c = AIUTIL_ClosingSpeed(goalie, puckActor());
            if (c > 2.0f) {
                // Estimates the ticks until they meet: at 300 away and closing at 15 that is 20,
                // with a ceiling of 30. When they hardly close he looks 45 ahead, which is too far
                // for the shortcut in GOALIE_CanReachPoint.
                const std::int32_t t = MATH_roundtoint(d / c);
                n = t < 30 ? t : 30;
            } else {
                n = 45;
            }
        }
        const CFVector3 at = CPuckPath::GetPosition(n, false);
        if (GOALIE_CanReachPoint(goalie, at, n)) {
            GOALIE_GoPlayPuck(at, goalie);
            return;
        }
    }
    if (GOALIE_IsInNet(goalie)) {
        // Back in his crease with the puck in front of his goal line, he has
        // returned to his position: he plays as in his net again (the puck
        // meets his saves, not a skater's body). A puck behind the line may
        // still draw him out, so he stays out for it.
        if (puck && GOALIE_IsInNetBox(goalie, 0.0f, 0.0f) &&
            teamZ(goalie, puck->position[2]) < RINK_GOALLINE)
            goalie->goalieFlags &= ~GOALIE_OUT_OF_NET;
        // Saves are looked at before the stance, so a save scheduled or started here already holds
        // back GOALIE_UpdatePosition below.
        if (GAME_IsPlayLive())
            GOALIE_UpdateSave(goalie);
        GOALIE_UpdatePosition(goalie);
    } else {
        GOALIE_ReturnToNet(goalie);
    }
}

// The goalie's puck answers

CAIObject* PCAI_FindGoaliePassTarget(tGoalie* goalie) {
    // Picks the available teammate with the least blocked pass lane, more than 144 ahead of the
    // goalie by role position and with no net in the way. Null means nobody qualifies.
    const CPlayerRole* mine = ROLE_Get(goalie->handle);
    if (!mine || goalie->team > 1)
        return nullptr;
    const CFVector3 at = AIOBJ_GetPosition(goalie);
    const int end = at.z > 0 ? 1 : -1;
    // Lanes above 31 are refused from the start. Each find lowers the limit to its own value, and
    // on a tie the later player on the list wins.
    float limit = 31.0f;
    CAIObject* target = nullptr;
    int guard = 0;
    // guard ends the walk after AI_SKATER_HANDLES entries, even if the links were to form a loop.
    for (Skater* s = TEAMLIST_First(goalie->team, TEAMLIST_PUCK); s && guard < AI_SKATER_HANDLES;
         s = TEAMLIST_Next(s, TEAMLIST_PUCK), ++guard) {
        CAIObject* p = AIOBJ_Get(s->handle);
        const CPlayerRole* r = ROLE_Get(s->handle);
        if (!p || p == goalie || !r || !AIOBJ_IsAvailablePlayer(p))
            continue;
        if (!(r->posZ > mine->posZ + 144.0f))
            continue;
        const float lane = PCAI_PassLaneBlock(goalie, p);
        if (lane > limit)
            continue;
        if (AIARENA_SegmentHitsNet(at, AIOBJ_GetPosition(p), end, false, nullptr))
            continue;
        target = p;
        limit = lane;
    }
    return target;
}

namespace {
// Without a skater the rating is 0, so the random tests below cannot succeed.
int goalieRating(const Skater* s, int index) {
    return s ? Skater::GetRating(s, index, 0) : 0;
}

// A goalie without a role record counts as having nobody near him.
bool noneNear(const tGoalie* goalie) {
    const CPlayerRole* r = ROLE_Get(goalie->handle);
    return !r || r->nearOctants == 0;
}
} // namespace

// Answers 0 to cover the puck, 1 to keep it and 2 once it has been played; GOALIE_WithPuck acts
// only on 0. The tests are repeated on each call, so the odds are per call: a rating of 75 passes
// with 75 in 500, or 15 percent, and rims with 5 percent.
std::int32_t PCAI_GoaliePassOrHold(tGoalie* goalie, Skater* skater) {
    if (!goalie || goalie->goalieState != 0)
        return 1;
    const GoalieHold& hold = GOALIEHOLD_Get();
    if (hold.counter > hold.limit - 30)
        return 0; // he covers it before the rules whistle at the limit
    CAIObject* target = PCAI_FindGoaliePassTarget(goalie);
    if (!target) {
        if (noneNear(goalie) && AIUTIL_Random(1500) < goalieRating(skater, 10)) {
            PASS_Rim(goalie);
            return 2;
        }
        return 1;
    }
    if (AIUTIL_Random(500) < goalieRating(skater, 6)) {
        PASS_ToPlayer(goalie, target);
        return 2;
    }
    return 1;
}

// Outside the net the choice depends on pressure: with someone near he clears, otherwise he
// passes, or rims if no target is found. At a rating of 75 the pass has 150 in 1000, three times
// the odds of the other two.
void PCAI_GoalieClear(tGoalie* goalie, Skater* skater) {
    if (!goalie || goalie->goalieState != 0)
        return;
    if (!noneNear(goalie)) {
        if (AIUTIL_Random(1500) < goalieRating(skater, 10))
            PASS_Clear(goalie);
        return;
    }
    CAIObject* target = PCAI_FindGoaliePassTarget(goalie);
    if (!target) {
        if (AIUTIL_Random(1500) < goalieRating(skater, 10))
            PASS_Rim(goalie);
    } else if (AIUTIL_Random(1000) < 2 * goalieRating(skater, 10)) {
        PASS_ToPlayer(goalie, target);
    }
}

// The move callbacks' names for the whole-state walk.
namespace {
// The lists cover each movement step and end callback this code hands to PlayAnim, and a new one
// needs its entry here too.
AIMOVE_NAMED(GOALIE_StepComeOut);
AIMOVE_NAMED(GOALIE_StepDesperation);
AIMOVE_NAMED(GOALIE_StepDownDrift);
AIMOVE_NAMED(GOALIE_StepPost);
AIMOVE_NAMED(GOALIE_StepSkate);
AIMOVE_NAMED(GOALIE_StepToTarget);
AIMOVE_NAMED(GOALIE_StepShuffle);
ANIMCALLBACK_NAMED(GOALIE_OnAnimEndCallback);
ANIMCALLBACK_NAMED(GOALIE_OnPokeAnimEndCallback);
ANIMCALLBACK_NAMED(GOALIE_OnStanceAnimEndCallback);
ANIMCALLBACK_NAMED(GOALIE_OnPoseAnimEndCallback);
ANIMCALLBACK_NAMED(GOALIE_OnCoverAnimEndCallback);
} // namespace
