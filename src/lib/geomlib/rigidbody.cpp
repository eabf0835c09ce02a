/*
 * Moves a body through time by a midpoint rule over three state records that trade roles by
 * swapping indices, so no record is copied. Integrate reads the current record and writes the next
 * one, and refreshes the dependent values after each write because the following derivative is
 * taken from them. Advance cuts a tick into sub-steps sized by the growth of rotational energy. It
 * leaves the start state in current and the result in next, which takes effect once SwapNext is
 * called.
 */
#include "lib/geomlib/rigidbody.h"

#include "lib/platform/math/trig.h"

#include <cstring>
#include <utility>

namespace GEOMLIB {

namespace {

constexpr float kMinStep = 1.0f / 600.0f;
constexpr float kMaxStep = 1.0f / 30.0f;
constexpr float kTimeEpsilon = 1e-5f;

float Dot3(const CFVector4& a, const CFVector4& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

} // namespace

CRigidBody::CRigidBody(std::int32_t type, std::int32_t integratedFloats, std::int32_t reserved_)
    : shapeType(type), integrated(integratedFloats), reserved(reserved_) {}

// The first pass puts a half-step estimate into next, and the second overwrites it with the full
// step from c, using the derivatives found at that midpoint. The derivative of float i sits at
// count + i.
void CRigidBody::Integrate(float h) {
    float* c = state[current];
    float* n = state[next];
    const int count = integrated;
    ComputeDerivatives(current);
    for (int i = 0; i < count; ++i)
        n[i] = c[i] + (h / 2) * c[count + i];
    UpdateDerived(next);
    ComputeDerivatives(next);
    for (int i = 0; i < count; ++i)
        n[i] = c[i] + h * n[count + i];
    UpdateDerived(next);
}

void CRigidBody::SwapNext() {
    std::swap(current, next);
}

void CRigidBody::SwapSaved() {
    std::swap(current, saved);
}

void CRigidBody::SetStateBuffers(int recordSize, float* base) {
    current = 0;
    next = 1;
    saved = 2;
    state[0] = base;
    state[1] = base + recordSize;
    state[2] = base + 2 * recordSize;
}

CDynamicBody::CDynamicBody() : CRigidBody(9, 16, 2) {
    std::memset(static_cast<void*>(records), 0, sizeof records);
    for (DynamicState& s : records) {
        s.position = {0, 0, 0, 1};
        // The stored components (1, 0, 0, 0), as the integrator expects them.
        s.orientation = {1, 0, 0, 0};
        // Nothing derives it from the orientation: identity keeps the world
        // inertia meaningful until an owner fills it.
        s.rotation = g_IdentityMatrix;
    }
    SetStateBuffers(int(sizeof(DynamicState) / sizeof(float)), reinterpret_cast<float*>(records));
    for (int k = 0; k < 3; ++k)
        UpdateDerived(k);
}

CDynamicBody::~CDynamicBody() {
    contacts.Release();
    state[0] = state[1] = state[2] = nullptr;
}

void CDynamicBody::ComputeDerivatives(int record) {
    // Runs before the rates are formed, so a callback can fill force and torque of this same
    // record; without one they keep their old values.
    if (force)
        force(this, record);
    DynamicState& s = *reinterpret_cast<DynamicState*>(state[record]);
    const CFVector4& w = s.angularVelocity;
    const CFQuaternion factor{0.0f, -w.x / 2, -w.y / 2, -w.z / 2};
    CFQuaternion::Multiply(s.orientationRate, s.orientation, factor);
}

void CDynamicBody::UpdateDerived(int record) {
    DynamicState& s = *reinterpret_cast<DynamicState*>(state[record]);
    // Momentum is the integrated quantity and velocity follows from it. Its w of 0 is copied too,
    // which keeps the w of position at 1 through every step.
    s.velocity = {inverseMass * s.momentum.x, inverseMass * s.momentum.y,
                  inverseMass * s.momentum.z, s.momentum.w};
    s.speed = MATH_sqrt(Dot3(s.velocity, s.velocity));
    s.orientation.Normalize();
    CFMatrix4 transposed;
    transposed.SetRotationTransposed(s.rotation);
    s.worldInverseInertia = transposed.Multiply(inverseInertia.Multiply(s.rotation));
    const CFMatrix4& w = s.worldInverseInertia;
    const CFVector4& l = s.angularMomentum;
    s.angularVelocity = {w.m[0][0] * l.x + w.m[0][1] * l.y + w.m[0][2] * l.z,
                         w.m[1][0] * l.x + w.m[1][1] * l.y + w.m[1][2] * l.z,
                         w.m[2][0] * l.x + w.m[2][1] * l.y + w.m[2][2] * l.z, 0.0f};
}

void CDynamicBody::Advance(float dt) {
    if (frozen)
        return;
    float remaining = dt;
    bool first = true;
    do {
        const DynamicState& start = Current();
        const float e0 = Dot3(start.angularMomentum, start.angularVelocity);
        float b;
        for (;;) {
            b = remaining < adaptiveStep ? remaining : adaptiveStep;
            Integrate(b);
            const DynamicState& end = Next();
            const float e1 = Dot3(end.angularMomentum, end.angularVelocity);
            // The products are twice the rotational energy. A step is refused when they grow by
            // over 0.1 percent and over 0.001; a start at zero skips the division.
            if (e0 != 0.0f && e1 / e0 > 1.001f && e1 - e0 > 0.001f) {
                adaptiveStep *= 0.5f;
                // A retry starts again from the untouched current record. From 1/180 the step
                // halves to 1/360 and is retried; a second refusal gives 1/720, which is raised to
                // 1/600, and the 1/360 result is accepted.
                if (adaptiveStep >= kMinStep)
                    continue;
                adaptiveStep = kMinStep;
                break;
            }
            adaptiveStep = adaptiveStep * 2 > kMaxStep ? kMaxStep : adaptiveStep * 2;
            break;
        }
        // Only the first sub-step parks the start record in saved; later ones alternate between
        // the other two records and cannot overwrite it.
        if (first) {
            SwapSaved();
            first = false;
        }
        SwapNext();
        remaining -= b;
    } while (remaining > kTimeEpsilon);
    // Together these two swaps make the start record current again and the latest result next,
    // whatever the number of sub-steps.
    SwapNext();
    SwapSaved();
}

void CDynamicBody::UpdateBounds() {
    const DynamicState& s = Current();
    boundCentre = {s.position.x, s.position.y, 0.0f};
}

void CDynamicBody::SetPosition(const CFVector3& p) {
    for (int k = 0; k < 3; ++k)
        reinterpret_cast<DynamicState*>(state[k])->position = {p.x, p.y, p.z, 1.0f};
}

void CDynamicBody::SetVelocity(const CFVector3& v) {
    DynamicState& s = Current();
    s.velocity = {v.x, v.y, v.z, 0.0f};
    // Momentum must be set as well, since UpdateDerived recomputes velocity from it and would
    // otherwise undo the change.
    s.momentum = {mass * v.x, mass * v.y, mass * v.z, 0.0f};
    s.speed = MATH_sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

void CDynamicBody::AddCorrection(const CFVector3& direction, float scale) {
    float* pending[3] = {&correction.x, &correction.y, &correction.z};
    const float d[3] = {scale * direction.x, scale * direction.y, scale * direction.z};
    for (int i = 0; i < 3; ++i) {
        float& e = *pending[i];
        // Worked per axis: 2 pending and a push of 3 give 3, while -1 pending and a push of 3 give
        // 2. A zero push changes nothing.
        if (d[i] > 0.0f)
            e = e < 0.0f ? e + d[i] : (e > d[i] ? e : d[i]);
        else
            e = e > 0.0f ? e + d[i] : (e < d[i] ? e : d[i]);
    }
}

void CDynamicBody::ApplyCorrection() {
    DynamicState& s = Current();
    s.position.x += correction.x;
    s.position.y += correction.y;
    s.position.z += correction.z;
    correction = {0, 0, 0};
}

void CDynamicBody::ResetContacts() {
    contacts.Release();
    activeList = &contacts;
}

} // namespace GEOMLIB
