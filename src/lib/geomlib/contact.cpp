#include "lib/geomlib/contact.h"

#include "lib/geomlib/geomlib.h"
#include "lib/geomlib/vecmath.h"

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

} // namespace GEOMLIB
