/*
 * Poses an actor's root bone from his position and facing, and turns the motion of his current
 * clip into turns, headings and speeds. The clip's motion is first captured into the drive fields;
 * the Apply methods then read them and refuse to act before a capture. ApplyPose remembers the
 * last pose and skips repeated work, while Interpolate places the figure for drawing without
 * touching that memory. Both record the transform that WorldTransform can hand out.
 */
#include "cmn/ai/core/skeltrajectory.h"
#include "cmn/ai/fieldtable.h"

#include "cmn/ai/core/aiobject.h"

#include "cmn/render_zqgl/skeleton/zrvskel.h"
#include "lib/anim/anim_part.h"
#include "lib/anim/anim_request.h"
#include "lib/anim/player_part.h"
#include "lib/anim/player_request.h"
#include "lib/platform/core/statevisitor.h"
#include "lib/platform/math/quaternion.h"
#include "lib/platform/math/trig.h"

#include <new>
#include <vector>

namespace {
// The root's rotation: the facing about y combined with the skeleton's
// fixed base orientation.
CFQuaternion rootRotation(CAngle facing) {
    // A quaternion holds half the angle, and the added quarter pi folds in the base orientation.
    // Facing 0 gives s = c = 0.5, so all four parts are 0.5; for any facing the length stays 1.
    const float a = facing.value * 0.5f + kAnglePi / 4;
    const float k = 0.70710678f;
    const float s = k * MATH_sin(a), c = k * MATH_cos(a);
    return {s, s, c, c};
}
} // namespace

CSkelTrajectory::CSkelTrajectory(int h, CTimeSource* c, float sc) : CAITrajectory(h, c), scale(sc) {
    classes = kClass;
    SetName("SKELTRJ");
    Reset();
    // Virtual calls made in a constructor run this class's versions, even when the object is of a
    // derived class.
    CreateFieldTable();
}

CSkelTrajectory::~CSkelTrajectory() {
    DestroyFieldTable();
}

void CSkelTrajectory::CreateFieldTable() {
    if (skelFieldTable)
        return;
    // If the allocation fails the pointer stays null and Describe leaves these fields out.
    skelFieldTable = new (std::nothrow) FieldTableReg;
    if (!skelFieldTable)
        return;
    FieldTableBuilder d(this);
    // Walked as the base trajectory's fields are.
    constexpr std::uint32_t kMask = FIELD_WHOLE_ONLY | 1u << 2;
    d.Add(&driveTurn, FIELD_ANGLE, kMask);
    d.Add(&driveSecondAngle, FIELD_ANGLE, kMask);
    d.Add(&driveHeadingOffset, FIELD_ANGLE, kMask);
    d.Add(&driveSpeed, FIELD_FLOAT, kMask);
    d.Add(&driveCaptured, FIELD_INT, kMask);
    // Where the figure was last posed: a pose taken at the same spot is not
    // taken again, and that decides the figure's pose counter.
    d.Add(&posedPosition, FIELD_VECTOR3, FIELD_WHOLE_ONLY);
    d.Add(&posedFacing, FIELD_ANGLE, FIELD_WHOLE_ONLY);
    FIELDTABLE_Register(skelFieldTable, d);
}

void CSkelTrajectory::DestroyFieldTable() {
    if (skelFieldTable) {
        // The table is unregistered while it still exists, and the pointer is cleared so that a
        // second call does nothing here.
        FIELDTABLE_Unregister(skelFieldTable);
        delete skelFieldTable;
        skelFieldTable = nullptr;
    }
    CAITrajectory::DestroyFieldTable();
}

void CSkelTrajectory::Describe(CStateVisitor* visitor) {
    CAITrajectory::Describe(visitor);
    if (!visitor || !skelFieldTable)
        return;
    visitor->PushObject("CSkelTrajectory", this);
    visitor->Visit(skelFieldTable);
    visitor->PopObject();
}

void CSkelTrajectory::Attach(CTrajectory* target) {
    // A new target has not received the pose yet, so the remembered position is reset to make the
    // next ApplyPose write.
    posedPosition = CFVector3(-1, -1, -1);
    CAITrajectory::Attach(target);
}

void CSkelTrajectory::Reset() {
    CAITrajectory::Reset();
    hasPlaced = false;
    driveTurn = driveSecondAngle = driveHeadingOffset = CAngle(0.0f);
    driveSpeed = 0;
    // With the flag at 0 the Apply methods return false until a new capture or a drive setter.
    driveCaptured = 0;
    posedPosition = CFVector3(-1, -1, -1);
    posedFacing = CAngle(0.0f);
}

void CSkelTrajectory::Init() {
    CAITrajectory::Init();
    SetName("SKELTRJ");
    // The owner has to set the animation part again after Init; until then nothing can be captured
    // and bone queries give the actor's own position.
    animPart = nullptr;
    posedPosition = CFVector3(-1, -1, -1);
}

void CSkelTrajectory::WriteMatrix() {
    ApplyPose(position, facing);
}

void CSkelTrajectory::Interpolate(float u) {
    auto* part = animPart ? CLASS_cast<CPlayerAnimPart*>(animPart->part) : nullptr;
    if (!part)
        return;
    // Only the low byte of active counts here.
    if (!(active & 0xFF)) {
        part->ClearDisplayRoot(); // another driver places the figure
        return;
    }
    CFVector3 at = position;
    CAngle f = facing;
    if (u != 0) {
        // At most one tick back, where a previous value exists, and four ticks ahead.
        u = u < -1 ? -1 : u > 4 ? 4 : u;
        // The factor u + 1 puts the previous facing at 0 and the current one at 1, so u = -0.25
        // gives 0.75, a quarter of the turn back.
        f = CAngle::Lerp(previousFacing, facing, u + 1);
        // Backwards uses the step really taken, which may differ from the velocity after a clamp
        // or a placement; forwards only the velocity is known.
        const CFVector3 step =
            u < 0 ? CFVector3(position.x - previousPosition.x, position.y - previousPosition.y,
                              position.z - previousPosition.z)
                  : velocity;
        at = CFVector3(position.x + u * step.x, position.y + u * step.y, position.z + u * step.z);
    }
    const CFQuaternion q = rootRotation(f);
    part->SetDisplayRoot(q, at);
    Place(q, at);
    WriteOutput(q, at);
}

void CSkelTrajectory::Place(const CFQuaternion& q, const CFVector3& at) const {
    placed = MatrixAt(q, at);
    hasPlaced = true;
}

const CFMatrix4* CSkelTrajectory::WorldTransform() const {
    // The base class's transform wins; the recorded placement is the fallback, and null means the
    // figure was never placed.
    if (const CFMatrix4* drawn = CAITrajectory::WorldTransform())
        return drawn;
    return hasPlaced ? &placed : nullptr;
}

bool CSkelTrajectory::HasCurrentAnim() const {
    return animPart && animPart->active;
}

bool CSkelTrajectory::CaptureAnimMotion() {
    const auto* ctrl = animPart ? CLASS_cast<const CPlayerAnimCtrl*>(animPart->active) : nullptr;
    // A failed capture leaves the earlier drive and its flag as they were.
    if (!ctrl)
        return false;
    driveTurn = CAngle(ctrl->facingChange);
    driveSecondAngle = CAngle(ctrl->directionChange);
    driveHeadingOffset = CAngle(ctrl->relativeDirection);
    // Only the speed is scaled; angles do not depend on the figure's size.
    driveSpeed = ctrl->speed * scale;
    driveCaptured = 1;
    return true;
}

bool CSkelTrajectory::ApplyAnimTurn() {
    if (!driveCaptured)
        return false;
    // Applying does not use up the drive, so a second call in the same tick would turn the actor
    // twice.
    facing = facing + driveTurn;
    return true;
}

bool CSkelTrajectory::ApplyAnimHeadingOnly() {
    if (!driveCaptured)
        return false;
    // The new heading is measured from the facing, not from the old heading, and the speed is left
    // alone.
    SetHeading(facing + driveHeadingOffset);
    return true;
}

bool CSkelTrajectory::ApplyAnimSpeed() {
    if (!driveCaptured)
        return false;
    SetSpeed(driveSpeed);
    return true;
}

bool CSkelTrajectory::ApplyAnimHeading() {
    if (!driveCaptured)
        return false;
    SetHeadingAndSpeed(driveSpeed, facing + driveHeadingOffset);
    return true;
}

bool CSkelTrajectory::ApplyAnimMotion() {
    if (!driveCaptured)
        return false;
    // The turn comes first because the heading is measured from the new facing: facing 10, turn 5
    // and offset 20 degrees give heading 35, where ApplyAnimHeading would give 30.
    facing = facing + driveTurn;
    SetHeadingAndSpeed(driveSpeed, facing + driveHeadingOffset);
    return true;
}

void CSkelTrajectory::SetDriveSecondAngle(CAngle a) {
    driveSecondAngle = a;
    // Setting one part marks the whole drive as captured, so the Apply methods will also use the
    // other parts as they stand, zero after Reset.
    driveCaptured = 1;
}

void CSkelTrajectory::SetDriveHeadingOffset(CAngle a) {
    driveHeadingOffset = a;
    driveCaptured = 1;
}

void CSkelTrajectory::SetDriveSpeed(float s) {
    driveSpeed = s;
    driveCaptured = 1;
}

void CSkelTrajectory::GetBonePosition(int bone, CFVector3* out) {
    if (!out)
        return;
    CFVector4 p;
    GetBonePosition(bone, &p, side);
    *out = CFVector3(p.x, p.y, p.z);
}

void CSkelTrajectory::GetBonePosition(int probe, CFVector4* out, int probeSide) const {
    // The pose is rooted at the actor's position and facing (ApplyPose); an
    // actor without a figure has his bones at his own spot.
    *out = CFVector4(position.x, position.y, position.z, 1);
    if (!animPart || !animPart->part)
        return;
    // The root may still be at an earlier spot, so it is posed before the bones are read.
    ApplyPose(position, facing);
    FEACTOR_GetBonePositions(out, &probe, 1, handle, probeSide);
}

void CSkelTrajectory::ApplyPose(const CFVector3& at, CAngle facingAt) const {
    const CFQuaternion q = rootRotation(facingAt);
    CAnimPart* part = animPart ? animPart->part : nullptr;
    const ZQGLAnim::SQT* root = part && part->GetBoneCount() > 0 ? part->GetPose() : nullptr;
    // Exact comparison works because an unchanged facing yields the same floats. A missing root or
    // target counts as already set, while a root rotation overwritten since the last pose forces a
    // new write.
    const bool rootSet = !root || (root->rotation.x == q.x && root->rotation.y == q.y &&
                                   root->rotation.z == q.z && root->rotation.w == q.w);
    const bool targetSet = !trajectory || (trajectory->q.x == q.x && trajectory->q.y == q.y &&
                                           trajectory->q.z == q.z && trajectory->q.w == q.w);
    if (!(posedPosition != at) && posedFacing.value == facingAt.value && rootSet && targetSet)
        return;
    posedPosition = at;
    posedFacing = facingAt;
    if (root) {
        part->SetBoneTranslationXYZ(at.x, at.y, at.z, 0);
        part->SetBoneRotation(q, 0);
    }
    // The placement is recorded even without a scene target, since WorldTransform falls back on
    // it.
    Place(q, at);
    if (!trajectory)
        return;
    trajectory->q = q;
    WriteOutput(q, at);
}

void CSkelTrajectory::ResetPoseTimes() {
    if (CAnimPart* p = animPart ? animPart->part : nullptr) {
        p->SetSampleTime(-1.0f);
        p->MarkPoseChanged(false); // the matrices' time becomes -2
    }
    // Without this the next ApplyPose could find position and facing unchanged and skip the write.
    InvalidatePose();
}

void AI_ResetPoseTimes() {
    for (int h = 0; h <= AI_HANDLE_REFEREE; ++h) {
        const CAIObject* a = AI_GetObject(h);
        // Handles without an actor, or whose own trajectory has no skeleton, are skipped.
        if (auto* skel = a ? CLASS_cast<CSkelTrajectory*>(a->ownTrajectory) : nullptr)
            skel->ResetPoseTimes();
    }
}

void CSkelTrajectory::InvalidatePose() {
    // A position far from the last pose makes the comparison in ApplyPose fail, so the next call
    // writes.
    posedPosition = CFVector3(-100, -100, -100);
    posedFacing = CAngle(0.0f);
}
