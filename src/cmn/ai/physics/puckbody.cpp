/*
 * Sweeps the puck from its previous position, kept in spare, to its current one and answers what
 * it hits. SetPositions comes first and builds the sweep, CollideWithSet then gathers contacts for
 * one set at a time, and ResolveContacts uses and releases them.
 */
#include "cmn/ai/physics/puckbody.h"

#include "cmn/ai/physics/bodycoll.h"
#include "lib/geomlib/resolver.h"
#include "lib/platform/math/trig.h"
#include "lib/platform/memory/mem.h"

using GEOMLIB::DynamicState;

void* CPuckBody::operator new(std::size_t size) noexcept {
    return MEM_new(size);
}

void CPuckBody::operator delete(void* p) noexcept {
    MEM_delete(p);
}

CPuckBody::CPuckBody() : sweepShape(&sweep) {
    sweep.radius = kRadius;
    sweep.radiusSq = kRadius * kRadius;
    sweep.length = 10000000.0f;
    const GEOMLIB::CMaterial* puck = nullptr;
    if (BODYCOLL_ResolveName(1, "Puck", nullptr, &puck) && puck)
        sweep.material = puck;
}

CPuckBody::~CPuckBody() {
    contacts.Release();
}

void CPuckBody::SetPositions(const CFVector3& previous, const CFVector3& current) {
    spare = previous;
    if (spare.y < kRadius)
        spare.y = kRadius;
    DynamicState& s = Current();
    s.position = {current.x, current.y < kRadius ? kRadius : current.y, current.z, 1.0f};
    // Without this, BuildSweep would return early and keep the old path.
    sweepValid = 0;
    BuildSweep();
}

void CPuckBody::BuildSweep() {
    if (sweepValid)
        return;
    const DynamicState& s = Current();
    const CFVector3 d{s.position.x - spare.x, s.position.y - spare.y, s.position.z - spare.z};
    // The velocity is the whole displacement, not divided by any time step.
    SetVelocity(d);
    const float length = MATH_sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    CFVector4 dir{0, 0, 0, 1};
    if (length > 0.0f)
        dir = {d.x / length, d.y / length, d.z / length, 1.0f};
    // A puck that has not moved gets a zero direction and a length of 0.001.
    sweep.Set({spare.x, spare.y, spare.z, 1.0f}, dir, kRadius, length > 0.0f ? length : 0.001f);
    sweep.Transform(&g_IdentityMatrix, 1);
    sweepValid = 1;
}

bool CPuckBody::CollideWithSet(CBodyCollision* set) {
    BuildSweep();
    return set && set->CollideBodies(&sweep, &contacts, this);
}

void CPuckBody::ResolveContacts(int useBlend, float blend) {
    if (!contacts.head)
        return;
    const DynamicState& s = Current();
    const CFVector3 v{s.velocity.x, s.velocity.y, s.velocity.z};
    contacts.CullFacing(v);
    // Culling may have emptied the list, so the head is read again.
    if (GEOMLIB::CContact* c = contacts.head) {
        const CFVector3 step{s.position.x - spare.x, s.position.y - spare.y,
                             s.position.z - spare.z};
        // The key is the fraction of the step reached at impact: 0.25 on a step of 40 gives a
        // correction of -30.
        AddCorrection(step, -(1.0f - c->key));
        c->SetRelativeVelocity(v, {0, 0, 0});
        SetVelocity(c->Bounce(useBlend, blend));
    }
    contacts.Release();
}
