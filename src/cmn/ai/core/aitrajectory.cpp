/*
 * Keeps one actor's motion state and copies it into an attached CTrajectory. The setters change
 * heading and speed, UpdateVelocity turns those into x/z velocity, and Step adds that to the
 * position. BeginStep saves the current values as the previous ones, so it has to run before the
 * tick's movement; Refresh or WriteState then carries the result to the target. Without a target
 * the state still moves and only the writes are skipped.
 */
#include "cmn/ai/core/aitrajectory.h"
#include "cmn/ai/fieldtable.h"

#include "lib/platform/core/statevisitor.h"
#include "lib/platform/math/trig.h"

#include <new>
#include <vector>

namespace {
CFVector4 Point4(const CFVector3& v) {
    return {v.x, v.y, v.z, 1.0f};
}
} // namespace

// Virtual calls made during construction run this class's own Reset and CreateFieldTable, so a
// derived kind has to set up its extra state itself.
CAITrajectory::CAITrajectory(std::int32_t h, CTimeSource* c) : handle(h), clock(c) {
    SetName("AI_TRAJ");
    Reset();
    CreateFieldTable();
}

CAITrajectory::~CAITrajectory() {
    DestroyFieldTable();
}

CFMatrix4 CAITrajectory::MatrixAt(const CFQuaternion& q, const CFVector3& at) {
    CFMatrix4 m;
    q.ToMatrix(m);
    m.m[3][0] = at.x;
    m.m[3][1] = at.y;
    m.m[3][2] = at.z;
    return m;
}

void CAITrajectory::WriteOutput(const CFQuaternion& q, const CFVector3& at) const {
    if (trajectory)
        trajectory->output = MatrixAt(q, at);
}

std::int32_t CAITrajectory::TickCount() const {
    // Integer division drops the partial tick: a raw clock of 659 gives 1, 660 gives 2.
    return clock ? clock->GetRaw() / AITRAJ_TICK_UNITS : 0;
}

void CAITrajectory::CreateFieldTable() {
    if (fieldTable)
        return;
    fieldTable = new (std::nothrow) FieldTableReg;
    if (!fieldTable)
        return;
    FieldTableBuilder d(this);
    // The whole state (class 0) and the declared walk (2): a live restore
    // takes it, the match snapshot (1) skips it, as a face-off restore
    // places the actors from their records.
    constexpr std::uint32_t kMask = FIELD_WHOLE_ONLY | 1u << 2;
    d.Add(&position, FIELD_VECTOR3, kMask);
    d.Add(&previousPosition, FIELD_VECTOR3, kMask);
    d.Add(&velocity, FIELD_VECTOR3, kMask);
    d.Add(&previousVelocity, FIELD_VECTOR3, kMask);
    d.Add(&stamp, FIELD_INT, kMask);
    d.Add(&handle, FIELD_INT, kMask);
    d.Add(&facing, FIELD_ANGLE, kMask);
    d.Add(&previousFacing, FIELD_ANGLE, kMask);
    d.Add(&spareAngle, FIELD_ANGLE, kMask);
    d.Add(&heading, FIELD_ANGLE, kMask);
    d.Add(&headingRate, FIELD_ANGLE, kMask);
    d.Add(&speed, FIELD_FLOAT, kMask);
    FIELDTABLE_Register(fieldTable, d);
}

void CAITrajectory::DestroyFieldTable() {
    if (!fieldTable)
        return;
    FIELDTABLE_Unregister(fieldTable);
    delete fieldTable;
    fieldTable = nullptr;
}

void CAITrajectory::Describe(CStateVisitor* visitor) {
    if (!visitor || !fieldTable)
        return;
    visitor->PushObject("CAITrajectory", this);
    visitor->Visit(fieldTable);
    visitor->PopObject();
}

// A null target keeps the one already held, which then receives the state again. The matrix is
// written as well, so the pose is right from the start.
void CAITrajectory::Attach(CTrajectory* target) {
    Activate();
    if (target)
        SetTrajectory(target);
    if (!trajectory)
        return;
    trajectory->timeStep = static_cast<float>(AITRAJ_TICK_UNITS);
    WriteFacing();
    WriteTarget();
    WriteMatrix();
}

void CAITrajectory::Detach() {
    if (trajectory) {
        WriteFacing();
        WriteTarget();
    }
    SetActive(0);
}

void CAITrajectory::BeginStep() {
    if (!(active & 0xFF))
        return;
    // The qualified call runs the base controller's step; a plain Step() would move the position
    // by the velocity here.
    if (trajectory)
        CTrajectoryController::Step();
    previousPosition = position;
    previousVelocity = velocity;
    previousFacing = facing;
}

// Lighter than Refresh: the target's previous values, key time and quaternion stay as they were.
void CAITrajectory::WriteState() {
    if (!(active & 0xFF) || !trajectory)
        return;
    trajectory->p = Point4(position);
    trajectory->v = Point4(velocity);
    trajectory->h = facing;
    trajectory->changed = 0;
}

void CAITrajectory::Refresh() {
    if (!(active & 0xFF) || !trajectory)
        return;
    // Taken first, because WriteTarget copies the stamp into keyTime.
    stamp = TickCount();
    WriteTarget();
    WriteFacing();
}

void CAITrajectory::WriteFacing() {
    if (!trajectory)
        return;
    // A rotation about y takes half the angle: a quarter turn gives (0, 0.707, 0, 0.707).
    const float half = facing.value * 0.5f;
    trajectory->q = CFQuaternion(0, MATH_sin(half), 0, MATH_cos(half));
    trajectory->h = facing;
    trajectory->changed = 0;
    trajectory->rotationMode = CTrajectory::kHeading;
}

void CAITrajectory::WriteTarget() {
    if (!trajectory)
        return;
    trajectory->p = Point4(position);
    trajectory->prevP = Point4(previousPosition);
    trajectory->v = Point4(velocity);
    trajectory->prevV = Point4(previousVelocity);
    trajectory->keyTime = static_cast<float>(stamp);
    trajectory->active = 1;
}

void CAITrajectory::WriteMatrix() {
    if (!trajectory)
        return;
    const float s = MATH_sin(facing.value), c = MATH_cos(facing.value);
    // Row vectors: local +z (forward) turns to (sin f, 0, cos f).
    trajectory->output =
        CFMatrix4(c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, position.x, position.y, position.z, 1);
}

// speed, handle and clock keep their values.
void CAITrajectory::Reset() {
    position = previousPosition = velocity = previousVelocity = CFVector3(0, 0, 0);
    stamp = 0;
    facing = previousFacing = spareAngle = heading = headingRate = CAngle(0.0f);
}

void CAITrajectory::Init() {
    Activate();
    Reset();
}

// Heading 0 points along +z, so speed 2 at a quarter turn gives x 2 and z 0. velocity.y is left
// alone.
void CAITrajectory::UpdateVelocity() {
    if (speed == 0) {
        velocity.x = velocity.z = 0;
        return;
    }
    velocity.x = speed * MATH_sin(heading.value);
    velocity.z = speed * MATH_cos(heading.value);
}

// The inverse of UpdateVelocity: x 3 and z 4 give speed 5. Heading and speed must follow the
// vector, or the next Step would overwrite its x and z.
void CAITrajectory::SetVelocity(const CFVector3& v) {
    velocity = v;
    heading = CAngle(MATH_atan2(v.x, v.z));
    speed = MATH_length2d(v.x, v.z);
}

void CAITrajectory::SetSpeed(float s) {
    speed = s;
    UpdateVelocity();
}
void CAITrajectory::SetHeading(CAngle h) {
    heading = h;
    UpdateVelocity();
}
void CAITrajectory::SetHeadingAndSpeed(float s, CAngle h) {
    speed = s;
    heading = h;
    UpdateVelocity();
}
void CAITrajectory::AddSpeed(float d) {
    speed += d;
    // Stops the actor instead of sending him backwards: speed 3 with d -5 ends at 0.
    if (speed < 0)
        speed = 0;
    UpdateVelocity();
}
void CAITrajectory::LimitSpeed(float m) {
    if (speed > m) {
        speed = m;
        UpdateVelocity();
    }
}
void CAITrajectory::TurnHeading(CAngle d) {
    heading += d;
    UpdateVelocity();
}
void CAITrajectory::ApplyHeadingRate() {
    heading += headingRate;
    UpdateVelocity();
}
void CAITrajectory::HeadingToFacing() {
    heading = facing;
    UpdateVelocity();
}
// Velocity is distance per call, with no time factor; the height is not advanced.
void CAITrajectory::Step() {
    UpdateVelocity();
    position.x += velocity.x;
    position.z += velocity.z;
}
// previousPosition stays, so the shift counts as movement within the tick.
void CAITrajectory::Translate(const CFVector3& d) {
    position.x += d.x;
    position.y += d.y;
    position.z += d.z;
    if (position.y < 0)
        position.y = 0;
}
void CAITrajectory::AddXZ(float dx, float dz) {
    position.x += dx;
    position.z += dz;
}
// Current and previous move together, so the jump leaves no distance between them on x and z.
// Heading and speed stay, and the next UpdateVelocity derives velocity from them again.
void CAITrajectory::SetPosition(float x, float z) {
    position.x = previousPosition.x = x;
    position.z = previousPosition.z = z;
    velocity = previousVelocity = CFVector3(0, 0, 0);
}
void CAITrajectory::SetPosition3(float x, float y, float z) {
    position = previousPosition = CFVector3(x, y, z);
    velocity = previousVelocity = CFVector3(0, 0, 0);
}
void CAITrajectory::SetPositionVec(const CFVector3& p) {
    position = p;
}
// Horizontal motion goes on. Unlike in Translate, a negative y is kept.
void CAITrajectory::SetHeight(float y) {
    position.y = previousPosition.y = y;
    velocity.y = previousVelocity.y = 0;
}
