/*
 * Advances an object's position and rotation once per tick and builds its output matrix for
 * display times that fall between ticks. The passes of TRAJECTORY_RunPass depend on the order 1,
 * 2, 3: the current key is saved as the previous one, then moved on by its rates, then given its
 * matrix and time. Update writes only the output matrix and leaves both keys alone, so it can run
 * repeatedly between ticks. CTrajectory and CTrajectoryController point at each other with raw
 * pointers, and SetTrajectory, Detach and the two destructors undo those links.
 */
#include "lib/anim/trajectory.h"

#include "lib/platform/math/euler.h"
#include "lib/platform/math/trig.h"
#include "lib/platform/memory/mem.h"

#include <cmath>
#include <cstring>

namespace {

constexpr std::uint32_t kTrajectoryHeap = 0x400;

// Hamilton product of the pure quaternion (w, 0) with q.
CFQuaternion PureTimes(const CFVector3& w, const CFQuaternion& q) {
    return {w.x * q.w + w.y * q.z - w.z * q.y, w.y * q.w + w.z * q.x - w.x * q.z,
            w.z * q.w + w.x * q.y - w.y * q.x, -(w.x * q.x + w.y * q.y + w.z * q.z)};
}

// normalise(q + t/2 (w, 0) q)
CFQuaternion Advance(const CFQuaternion& q, const CFVector3& w, float t) {
    const CFQuaternion d = PureTimes(w, q);
    CFQuaternion r{q.x + 0.5f * t * d.x, q.y + 0.5f * t * d.y, q.z + 0.5f * t * d.z,
                   q.w + 0.5f * t * d.w};
    // The first-order sum is longer than a unit q by a factor of sqrt(1 + t*t*|w|*|w|/4). With |w|
    // = 1 and t = 1 that is about 1.118, so without this step the quaternion would grow tick after
    // tick.
    r.Normalize();
    return r;
}

void HeadingMatrix(float heading, CFMatrix4& out) {
    CEulerAngles e{0, heading, 0, 0};
    e.ToMatrix(out);
}

// Copies the 3x3 part only; the fourth column of those rows keeps what the target already held.
void SetRotation(CFMatrix4& out, const CFMatrix4& rotation) {
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            out.m[r][c] = rotation.m[r][c];
}

void SetTranslation(CFMatrix4& out, float x, float y, float z) {
    out.m[3][0] = x;
    out.m[3][1] = y;
    out.m[3][2] = z;
    out.m[3][3] = 1;
}

} // namespace

// Because this is noexcept, a null from MEM_alloc makes the new expression yield null without
// running the constructor.
void* CTrajectory::operator new(std::size_t size) noexcept {
    return MEM_alloc("CTrajectory", size, kTrajectoryHeap);
}

void CTrajectory::operator delete(void* p) {
    MEM_delete(p);
}

CTrajectory::CTrajectory() {
    Reset();
}

CTrajectory::~CTrajectory() {
    Detach();
}

// Both orders are raised to 2 so that Commit copies velocity, acceleration and omega as well,
// whatever the orders were. Only positionOrder is put back: angleOrder stays 2 and the mode stays
// kQuaternion. changed is set after Commit because Commit clears it.
void CTrajectory::Reset() {
    p = v = a = {0, 0, 0, 1};
    h = hRate = hAccel = CAngle(0);
    q = {0, 0, 0, 1};
    omega = {0, 0, 0};
    keyTime = 0;
    const std::int32_t order = positionOrder;
    positionOrder = 2;
    angleOrder = 2;
    rotationMode = kQuaternion;
    Commit();
    positionOrder = order;
    changed = 1;
    UpdateMatrix();
}

void CTrajectory::Commit() {
    prevP = p;
    if (positionOrder >= 1)
        prevV = v;
    if (positionOrder >= 2)
        prevA = a;
    // In heading mode q and omega are derived from the heading, so UpdateRotation has to run
    // before they are saved below; otherwise prevQ would hold an older rotation.
    if (rotationMode == kHeading) {
        UpdateRotation();
        prevH = h;
        if (angleOrder >= 1)
            prevHRate = hRate;
        if (angleOrder >= 2)
            prevHAccel = hAccel;
    }
    prevQ = q;
    if (angleOrder != 0)
        prevOmega = omega;
    prevKeyTime = keyTime;
    changed = 0;
}

// Heading mode turns about y only, so the quaternion is (0, sin(h/2), 0, cos(h/2)). In quaternion
// mode q is already the source, and the call merely tells the controller.
void CTrajectory::UpdateRotation() {
    if (rotationMode == kHeading) {
        const float half = 0.5f * h.value;
        q = {0, MATH_sin(half), 0, MATH_cos(half)};
        if (angleOrder != 0)
            omega = {0, hRate.value, 0};
    }
    if (controller)
        controller->OnRotationChanged();
}

// Heading mode works from h directly, so the matrix is right even when q has not been refreshed
// since h changed.
void CTrajectory::UpdateMatrix() {
    CFMatrix4 rotation;
    if (rotationMode == kHeading)
        HeadingMatrix(h.value, rotation);
    else
        q.ToMatrix(rotation);
    SetRotation(output, rotation);
    SetTranslation(output, p.x, p.y, p.z);
}

// The controller pointer is deliberately absent from the copied fields: each trajectory keeps its
// own link, since a controller points at one trajectory.
void CTrajectory::Copy(const CTrajectory& o) {
    if (&o == this)
        return;
    output = o.output;
    p = o.p, v = o.v, a = o.a;
    prevP = o.prevP, prevV = o.prevV, prevA = o.prevA;
    h = o.h, hRate = o.hRate, hAccel = o.hAccel;
    prevH = o.prevH, prevHRate = o.prevHRate, prevHAccel = o.prevHAccel;
    q = o.q, prevQ = o.prevQ, omega = o.omega, prevOmega = o.prevOmega;
    keyTime = o.keyTime, prevKeyTime = o.prevKeyTime;
    timeStep = o.timeStep;
    positionOrder = o.positionOrder, angleOrder = o.angleOrder, rotationMode = o.rotationMode;
    active = o.active, changed = o.changed;
}

// OnDetach runs first, while the controller still points at its trajectory. When held is this
// object its changed flag is cleared and then set again by the closing lines, so a detached
// trajectory ends with changed at 1. Without a controller only those closing lines run.
void CTrajectory::Detach() {
    if (CTrajectoryController* c = controller) {
        c->OnDetach();
        c->active = 0;
        if (CTrajectory* held = c->trajectory) {
            held->active = 0;
            held->changed = 0;
            held->keyTime = 0;
        }
        c->trajectory = nullptr;
    }
    active = 0;
    keyTime = 0;
    controller = nullptr;
    changed = 1;
}

// ---------------------------------------------------------------------------

CTrajectoryController::CTrajectoryController() {
    std::memset(name, 0, sizeof name);
    std::memcpy(name, "DFLTCTL", 7);
}

// Clears the link directly instead of calling Detach, which would call OnDetach: that is pure
// virtual here, and the derived part is already destroyed.
CTrajectoryController::~CTrajectoryController() {
    // A trajectory must not keep pointing at a controller that is gone.
    if (trajectory && trajectory->controller == this)
        trajectory->controller = nullptr;
}

void CTrajectoryController::SetTrajectory(CTrajectory* t) {
    if (!t || t == trajectory)
        return;
    // Detaching t first lets its former controller, if it has one, hear OnDetach and drop its
    // pointer before this one takes over.
    t->Detach();
    if (trajectory && trajectory->controller == this)
        trajectory->controller = nullptr;
    trajectory = t;
    active = 1;
    t->active = 1;
    t->keyTime = 0;
    t->changed = 1;
    t->controller = this;
}

// Only the low byte counts, here and in the trajectory's 8-bit flag, so 0x100 means inactive.
void CTrajectoryController::SetActive(int flag) {
    active = flag & 0xFF;
    if (trajectory) {
        trajectory->active = std::uint8_t(flag);
        trajectory->keyTime = 0;
        trajectory->changed = 1;
    }
}

int CTrajectoryController::SetName(const char* text) {
    if (!text)
        return 0;
    int n = 0;
    while (n < 7 && text[n]) {
        name[n] = text[n];
        ++n;
    }
    // n is at most 7 here, so the terminator fits in the eight bytes of name.
    name[n] = 0;
    return n;
}

void CTrajectoryController::Activate() {
    active = 1;
    if (trajectory) {
        trajectory->active = 1;
        trajectory->keyTime = 0;
        trajectory->changed = 1;
    }
}

void CTrajectoryController::Commit() {
    if ((active & 0xFF) && trajectory)
        trajectory->Commit();
}

void CTrajectoryController::Evaluate() {
    if (trajectory)
        trajectory->UpdateMatrix();
}

void CTrajectoryController::Step() {
    if (!(active & 0xFF) || !trajectory)
        return;
    Evaluate();
    // The time is built from prevKeyTime, which Commit sets, so a repeated Step without a Commit
    // does not add up: with prevKeyTime 10 and timeStep 2 it stays 12.
    trajectory->keyTime = trajectory->timeStep + trajectory->prevKeyTime;
}

void CTrajectoryController::StepKeys() {
    CTrajectory* t = trajectory;
    if (!(active & 0xFF) || !t)
        return;
    if (t->positionOrder >= 1) {
        // Position must use the old velocity, so v is raised last. From p = 0, v = 2, a = 1 one
        // tick gives p = 2.5 and v = 3, the next p = 6, which matches 2t + t*t/2 at t = 2.
        t->p.x += t->v.x, t->p.y += t->v.y, t->p.z += t->v.z;
        if (t->positionOrder >= 2) {
            t->p.x += 0.5f * t->a.x, t->p.y += 0.5f * t->a.y, t->p.z += 0.5f * t->a.z;
            t->v.x += t->a.x, t->v.y += t->a.y, t->v.z += t->a.z;
        }
    }
    if (t->angleOrder >= 1) {
        if (t->rotationMode == CTrajectory::kHeading) {
            t->h = t->h + t->hRate;
            if (t->angleOrder >= 2) {
                t->h += CAngle::ScaleSigned(t->hAccel, 0.5f);
                t->hRate = t->hRate + t->hAccel;
            }
        } else {
            // Quaternion mode has no angular acceleration: an angleOrder of 2 acts like 1.
            t->q = Advance(t->q, t->omega, 1.0f);
        }
    }
}

void TRAJECTORY_RunPass(CTrajectory* trajectory, int pass) {
    CTrajectoryController* c = trajectory ? trajectory->controller : nullptr;
    if (!c || !c->TakesHookPasses())
        return;
    switch (pass) {
    case 1:
        c->Commit();
        break;
    case 2:
        c->StepKeys();
        break;
    case 3:
        c->Step();
        break;
    default:
        break;
    }
}

float TRAJECTORY_DisplayOffset(CTimeSource* clock1, CTimeSource* clock2) {
    if (!clock1 || !clock2 || clock1->m_unitsperdisplay == 0)
        return NAN;
    // Positive when the display clock is ahead of the key clock: raw values 1000 and 1050 with 100
    // units per display give 0.5.
    return float(clock2->GetRaw() - clock1->GetRaw()) / float(clock1->m_unitsperdisplay);
}

void CTrajectoryController::Update() {
    CTrajectory* tr = trajectory;
    if (!(active & 0xFF) || !tr || !clock1 || !clock2)
        return;
    const float t = TRAJECTORY_DisplayOffset(clock1, clock2);
    // NaN fails t == t. That case, an offset of exactly 0 and one more than 4 intervals ahead all
    // show the current key unextrapolated.
    if (!(t == t) || t > 4 || t == 0) {
        Evaluate();
        return;
    }
    CFMatrix4 rotation;
    float x, y, z;
    if (t > 0) {
        x = tr->p.x, y = tr->p.y, z = tr->p.z;
        if (tr->positionOrder >= 1)
            x += tr->v.x * t, y += tr->v.y * t, z += tr->v.z * t;
        if (tr->positionOrder >= 2) {
            const float k = 0.5f * t * t;
            x += tr->a.x * k, y += tr->a.y * k, z += tr->a.z * k;
        }
        if (tr->rotationMode == CTrajectory::kHeading) {
            float heading = tr->h.value;
            if (tr->angleOrder >= 1)
                heading += tr->hRate.value * t;
            if (tr->angleOrder >= 2)
                heading += tr->hAccel.value * 0.5f * t * t;
            HeadingMatrix(CAngle(heading).value, rotation);
        } else {
            Advance(tr->q, tr->omega, t).ToMatrix(rotation);
        }
    } else if (t > -1) {
        // Here t lies between -1 and 0, so this blends back towards the previous key: with prevP
        // 6, p 10 and t = -0.25 the result is 9. The rotations use u = t + 1, here 0.75, because
        // they blend from the previous key forwards.
        x = tr->p.x + (tr->p.x - tr->prevP.x) * t;
        y = tr->p.y + (tr->p.y - tr->prevP.y) * t;
        z = tr->p.z + (tr->p.z - tr->prevP.z) * t;
        const float u = t + 1;
        if (tr->rotationMode == CTrajectory::kHeading) {
            HeadingMatrix(CAngle::Lerp(tr->prevH, tr->h, u).value, rotation);
        } else {
            CFQuaternion s;
            s.Slerp(tr->prevQ, tr->q, u);
            s.ToMatrix(rotation);
        }
    } else {
        // One interval or more behind, the previous key is held, as nothing older is stored.
        x = tr->prevP.x, y = tr->prevP.y, z = tr->prevP.z;
        if (tr->rotationMode == CTrajectory::kHeading)
            HeadingMatrix(tr->prevH.value, rotation);
        else
            tr->prevQ.ToMatrix(rotation);
    }
    SetRotation(tr->output, rotation);
    SetTranslation(tr->output, x, y, z);
}
