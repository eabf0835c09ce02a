// A fresh heap with the collision library started on the game's pool
// allocator, and small shape makers.
#pragma once

#include "lib/geomlib/geomlib.h"
#include "lib/geomlib/shapes.h"
#include "lib/platform/memory/mem.h"
#include "support/fresh_heap.h"

#include <gtest/gtest.h>

#include <vector>

namespace geomtest {

using namespace GEOMLIB;

// A fresh heap with the collision pool the game's start creates.
class GeomHeap : public testsupport::FreshHeap {
protected:
    // The pool is created last because it needs a started memory system, and before any Init that
    // allocates from it.
    void SetUp() override {
        FreshHeap::SetUp();
        ASSERT_TRUE(MEM_init());
        MEM_createpool(MP_GEOMLIB, 0, "MP_GEOMLIB", 0, -1);
    }
};

class GeomTest : public GeomHeap {
protected:
    void SetUp() override {
        GeomHeap::SetUp();
        GeomLib()->Init(&GamePoolAllocator(), CGeomLib::kGameContacts);
    }
    // Runs from the users down to what they use: contacts return to the pool and shapes are
    // deleted while the library still runs, and the heap goes last.
    void TearDown() override {
        list.Release();
        for (CGeomShape* s : owned)
            delete s;
        owned.clear();
        CGeomLib::Shutdown();
        GeomHeap::TearDown();
    }
    // Takes over the shape for deletion in TearDown; a test must not delete it as well.
    template <class T> T* Own(T* s) {
        owned.push_back(s);
        return s;
    }

    CGeomRay* Ray(CFVector4 start, CFVector4 dir, float radius, float length) {
        CGeomRay* r = Own(new ("test ray") CGeomRay());
        r->Set(start, dir, radius, length);
        r->Transform(&g_IdentityMatrix, 1);
        return r;
    }
    // Transformed twice so that the previous and the current centre agree. The sphere then starts
    // at rest, with no sweep left from its first placing.
    CGeomSphere* Sphere(CFVector4 centre, float radius) {
        CGeomSphere* s = Own(new ("test sphere") CGeomSphere());
        s->centre = centre;
        s->SetRadius(radius);
        s->Transform(&g_IdentityMatrix, 1);
        s->Transform(&g_IdentityMatrix, 1);
        return s;
    }
    // The centre overwrites the translation row of the rotation passed in, so only its turning
    // part counts. The w of centre and half is not used.
    CGeomOBB* Box(CFVector4 centre, CFVector4 half, const CFMatrix4& rotation = g_IdentityMatrix) {
        CGeomOBB* b = Own(new ("test box") CGeomOBB());
        b->frame = rotation;
        b->frame.m[3][0] = centre.x;
        b->frame.m[3][1] = centre.y;
        b->frame.m[3][2] = centre.z;
        b->SetHalf(half.x, half.y, half.z);
        b->Transform(&g_IdentityMatrix, 1);
        return b;
    }
    // The radii belong to the two ends of the axis; equal ones give a cylinder.
    CGeomCone* Cone(CFVector4 base, CFVector4 axis, float length, float r0, float r1) {
        CGeomCone* c = Own(new ("test cone") CGeomCone());
        c->Set(base, axis, length, r0, r1);
        c->Transform(&g_IdentityMatrix, 1);
        return c;
    }

    std::vector<CGeomShape*> owned;
    CContactList list;
};

// A rotation of angle (radians) about z, as a row-vector matrix.
CFMatrix4 RotZ(float angle);

} // namespace geomtest
