/*
 * Keeps contacts in a doubly linked list sorted by ascending key and computes the velocity after a
 * hit. The list links contacts without allocating them; Remove and Release hand them back to the
 * library. Bounce reads the relative velocity and normal speed, so those must be set first.
 */
#include "lib/geomlib/contact.h"

#include "lib/geomlib/geomlib.h"
#include "lib/geomlib/vecmath.h"
#include "lib/platform/math/trig.h"

namespace GEOMLIB {

const CMaterial g_DefaultMaterial{};

void CContactList::Insert(CContact* contact) {
    if (!head) {
        contact->prev = contact->next = nullptr;
        head = tail = contact;
        ++count;
        return;
    }
    CContact* at = head;
    // Passes equal keys too, so contacts with the same key keep their order of insertion: a new 2
    // in 1, 2, 2, 5 lands just before the 5.
    while (at && !(at->key > contact->key))
        at = at->next;
    if (!at) {
        contact->prev = tail;
        contact->next = nullptr;
        tail->next = contact;
        tail = contact;
    } else {
        contact->next = at;
        contact->prev = at->prev;
        if (at->prev)
            at->prev->next = contact;
        else
            head = contact;
        at->prev = contact;
    }
    ++count;
}

void CContactList::Remove(CContact* contact) {
    if (contact->prev)
        contact->prev->next = contact->next;
    else
        head = contact->next;
    if (contact->next)
        contact->next->prev = contact->prev;
    else
        tail = contact->prev;
    --count;
    // The contact goes back to the library here, so callers must not use it afterwards.
    if (CGeomLib* lib = GeomLibIfAny())
        lib->ReturnContact(contact);
}

void CContactList::Release() {
    if (!head)
        return;
    if (CGeomLib* lib = GeomLibIfAny())
        lib->ReturnChain(head, tail, count);
    head = tail = nullptr;
    count = 0;
}

void CContactList::Merge(CContactList* other) {
    if (other == this)
        return;
    CContact* c = other->head;
    while (c) {
        // Insert overwrites the links, so next is read first.
        CContact* next = c->next;
        Insert(c);
        c = next;
    }
    other->head = other->tail = nullptr;
    other->count = 0;
}

void CContactList::CullFacing(const CFVector3& v) {
    CContact* c = head;
    while (c) {
        CContact* next = c->next;
        if (c->plane.n.x * v.x + c->plane.n.y * v.y + c->plane.n.z * v.z >= 0.0f)
            Remove(c);
        c = next;
    }
}

void CContact::SetRelativeVelocity(const CFVector3& a, const CFVector3& b) {
    relVelocity = {a.x - b.x, a.y - b.y, a.z - b.z, 0.0f};
    normalSpeed = plane.n.x * relVelocity.x + plane.n.y * relVelocity.y + plane.n.z * relVelocity.z;
}

CFVector3 CContact::Bounce(int useBlend, float blend) const {
    const CFVector3 v{relVelocity.x, relVelocity.y, relVelocity.z};
    const CFVector3& n = plane.n;
    const float vn = normalSpeed;
    float tangential2 = v.x * v.x + v.y * v.y + v.z * v.z - vn * vn;
    // Rounding can leave a hair below zero for a head-on hit.
    if (tangential2 < 0.0f)
        tangential2 = 0.0f;
    const float vt = MATH_sqrt(tangential2);
    float h = 1.0f;
    // Blend 0.25 and key 0.5 give h = 0.625; at key 1, h is 1 and limits nothing below.
    if (useBlend)
        h = blend + (1.0f - blend) * key;
    const CMaterial& ma = materialA ? *materialA : g_DefaultMaterial;
    const CMaterial& mb = materialB ? *materialB : g_DefaultMaterial;
    float e = 1.0f;
    // At a normal speed of 8 or less e stays 1, a full reflection. Above that, -10 with a
    // restitution product of 0.5 and h = 1 leaves at +5.
    if ((vn < 0.0f ? -vn : vn) > 8.0f) {
        e = ma.restitution * mb.restitution;
        if (h < e)
            e = h;
    }
    float mu = 0.0f;
    if (vt > 8.0f) {
        mu = ma.friction * mb.friction;
        // Friction is at least 1 - h, so a lower h slows the sliding more.
        if (1.0f - h > mu)
            mu = 1.0f - h;
    }
    const float reflect = (1.0f + e) * vn;
    const CFVector3 normalPart{vn * n.x, vn * n.y, vn * n.z};
    return {(v.x - reflect * n.x) - mu * (v.x - normalPart.x),
            (v.y - reflect * n.y) - mu * (v.y - normalPart.y),
            (v.z - reflect * n.z) - mu * (v.z - normalPart.z)};
}

} // namespace GEOMLIB
