/*
 * Places, copies and rescales the collision shapes and manages the data they share. Transform puts
 * a shape into the world and rebuilds its world box; Update then does the work put off until it is
 * needed, such as a sphere's sweep or the placing of a box's inner shape, so it has to come after
 * Transform. Clone builds a new shape at a given scale, while CopyScaled refreshes an existing one
 * from a source of the same type. Containers own and delete their children, whereas meshes and
 * sphere groups hold counted references to blocks. A failed allocation comes back as null or
 * false, and the destructors release whatever was half built.
 */
#include "lib/geomlib/shapes.h"

#include "lib/geomlib/allocator.h"
#include "lib/geomlib/vecmath.h"

#include <cstring>
#include <new>

namespace GEOMLIB {

using namespace vm;

// Works from centre and half extent rather than eight corners: the absolute value of each matrix
// term gives the widest reach on that axis. With local x from -1 to 3 and a term of -2, the centre
// moves to -2 and the extent is 4, giving -6 to 2. The scale s touches rows 0 to 2 only, so the
// translation must already be in world units.
void vm::BoxPlaced(float out[6], const float local[6], const CFMatrix4& m, float s) {
    for (int j = 0; j < 3; ++j) {
        float c = m.m[3][j];
        float e = 0.0f;
        for (int i = 0; i < 3; ++i) {
            const float mij = m.m[i][j] * s;
            c += 0.5f * (local[i] + local[i + 3]) * mij;
            e += 0.5f * (local[i + 3] - local[i]) * (mij < 0 ? -mij : mij);
        }
        out[j] = c - e;
        out[j + 3] = c + e;
    }
}

// Being noexcept, a null result makes the new expression skip the constructor and yield null,
// which is why the Clone methods test the pointer before using it.
void* CGeomShape::operator new(std::size_t size, const char* tag) noexcept {
    return Allocator().Alloc(size, tag);
}

void CGeomShape::operator delete(void* p) noexcept {
    if (p)
        Allocator().Free(p);
}

// The counterpart of the tagged operator new; the language calls it if a constructor throws after
// the memory was obtained.
void CGeomShape::operator delete(void* p, const char*) noexcept {
    if (p)
        Allocator().Free(p);
}

// Copies the name and material pointers, not what they point to, so both must outlive the copy.
// The parent is left alone and is set by the container that adopts the shape.
void CGeomShape::CopyIdentity(const CGeomShape& src) {
    name = src.name;
    material = src.material;
    partId = src.partId;
}

// ---- ray

void CGeomRay::Set(const CFVector4& s, const CFVector4& d, float r, float len) {
    start = s;
    direction = d;
    radius = r;
    radiusSq = r * r;
    length = len;
    // A length of zero or less gets an inverse of 0, which avoids a division by zero.
    invLength = len > 0.0f ? 1.0f / len : 0.0f;
}

void CGeomRay::Update() {
    upToDate = 1;
    radiusSq = radius * radius;
}

CGeomShape* CGeomRay::Clone(const CFVector3&) const {
    CGeomRay* r = new ("GEOMLIB::CGeomRay new") CGeomRay();
    if (!r)
        return nullptr;
    r->CopyIdentity(*this);
    r->Set(start, direction, radius, length);
    // Set has just recomputed the inverse from the length; the source's own value is put back so
    // that the copy matches it exactly.
    r->invLength = invLength;
    return r;
}

void CGeomRay::CopyScaled(const CGeomShape& src, const CFVector3& s) {
    // Reads the source's radius, not this ray's, so repeated calls do not compound the scale. The
    // cast is unchecked: src must be a ray.
    radius = static_cast<const CGeomRay&>(src).radius * s.x;
    radiusSq = radius * radius;
}

void CGeomRay::Transform(const CFMatrix4* m, int) {
    worldStart = Point(start, *m);
    // Normalised again after the rotation, so that length stays a world distance even when the
    // matrix carries a scale. A zero direction stays zero and the end then falls on the start.
    worldDirection = Unit(Rotate(direction, *m));
    worldDirection.w = 0.0f;
    worldEnd = Add(worldStart, Mul(worldDirection, length));
    float b[6];
    // The union of the boxes around both end spheres encloses the whole swept volume, since
    // everything between the ends lies within it.
    BoxSphere(worldBox, worldStart, radius);
    BoxSphere(b, worldEnd, radius);
    BoxUnion(worldBox, b);
    upToDate = 0;
}

// ---- sphere

void CGeomSphere::Update() {
    upToDate = 1;
    CFVector4 dir = motion;
    // Under 0.001 of motion the direction is mostly rounding noise, so the sweep points straight
    // down instead. Its length remains the tiny measured one.
    if (motionLength < 0.001f)
        dir = {0.0f, -1.0f, 0.0f, 1.0f};
    sweep.Set(prevWorldCentre, dir, radius, motionLength);
    sweep.material = material;
    // The sweep was set from world positions, so the identity only fills in its world fields and
    // box. Transform also marks it stale, hence the flag set after it.
    sweep.Transform(&g_IdentityMatrix, 1);
    sweep.upToDate = 1;
}

CGeomShape* CGeomSphere::Clone(const CFVector3&) const {
    return nullptr; // a lone sphere is never cloned
}

void CGeomSphere::CopyScaled(const CGeomShape& src, const CFVector3& s) {
    const CGeomSphere& o = static_cast<const CGeomSphere&>(src);
    centre = {o.centre.x * s.x, o.centre.y * s.x, o.centre.z * s.x, o.centre.w};
    SetRadius(o.radius);
}

void CGeomSphere::Transform(const CFMatrix4* m, int newStep) {
    // With newStep 0 the previous centres stay, so placing the sphere again within a step still
    // sweeps from where the step began.
    if (newStep) {
        prevWorldCentre = worldCentre;
        prevRelCentre = relCentre;
    }
    worldCentre = Point(centre, *m);
    // The centre relative to the matrix's translation, still in world orientation.
    relCentre = Sub(worldCentre, Row(*m, 3));
    motion = Sub(worldCentre, prevWorldCentre);
    // The length has to be taken before the vector is normalised. A move from the origin to (0, 3,
    // 4) gives length 5 and motion (0, 0.6, 0.8).
    motionLength = Len(motion);
    motion = Unit(motion);
    float b[6];
    BoxSphere(worldBox, worldCentre, radius);
    BoxSphere(b, prevWorldCentre, radius);
    BoxUnion(worldBox, b);
    upToDate = 0;
}

// ---- cone

void CGeomCone::Set(const CFVector4& b, const CFVector4& a, float len, float r0, float r1) {
    // The w components given are ignored and forced to 1. The caps take the cone's name and
    // material as they are now, so the identity must be set before this call.
    base = {b.x, b.y, b.z, 1.0f};
    axis = {a.x, a.y, a.z, 1.0f};
    length = len;
    baseRadius = r0;
    baseRadiusSq = r0 * r0;
    endRadius = r1;
    endRadiusSq = r1 * r1;
    baseCapKind = endCapKind = 2;
    baseCap.SetRadius(r0);
    endCap.SetRadius(r1);
    baseCap.name = endCap.name = name;
    baseCap.material = endCap.material = material;
}

CGeomShape* CGeomCone::Clone(const CFVector3& s) const {
    CGeomCone* c = new ("GEOMLIB::CGeomCone new") CGeomCone();
    if (!c)
        return nullptr;
    c->CopyIdentity(*this);
    // Lengths and positions scale by x, radii by y. Set also resets both cap kinds to 2, so the
    // source's kinds are copied after it.
    c->Set({base.x * s.x, base.y * s.x, base.z * s.x, 1.0f}, axis, length * s.x, baseRadius * s.y,
           endRadius * s.y);
    c->baseCapKind = baseCapKind;
    c->endCapKind = endCapKind;
    // Fills the world and derived fields, so the copy can be tested before its owner places it; it
    // needs the cap kinds copied above.
    c->Transform(&g_IdentityMatrix, 1);
    return c;
}

void CGeomCone::CopyScaled(const CGeomShape& src, const CFVector3& s) {
    const CGeomCone& o = static_cast<const CGeomCone&>(src);
    base = {o.base.x * s.x, o.base.y * s.x, o.base.z * s.x, 1.0f};
    length = o.length * s.x;
    baseRadius = o.baseRadius * s.y;
    endRadius = o.endRadius * s.y;
    baseRadiusSq = baseRadius * baseRadius;
    endRadiusSq = endRadius * endRadius;
    baseCap.SetRadius(baseRadius);
    endCap.SetRadius(endRadius);
}

void CGeomCone::Transform(const CFMatrix4* m, int) {
    worldBase = Point(base, *m);
    worldAxis = Unit(Rotate(axis, *m));
    worldAxis.w = 1.0f;
    worldEnd = Add(worldBase, Mul(worldAxis, length));
    // Needs the world base, axis and end computed above, so it must stay after them.
    Derive();
    float b[6];
    // Full spheres at both ends are boxed whatever the cap kinds, so a flat-ended cone gets a box
    // that may be larger than it needs.
    BoxSphere(worldBox, worldBase, baseRadius);
    BoxSphere(b, worldEnd, endRadius);
    BoxUnion(worldBox, b);
    upToDate = 0;
}

// Rebuilds the side, plane and cap data from the world base, axis and end. Example: base radius 3,
// end radius 1, length 4 flips the cone; the side starts at the end with radius 1, the slope is (3
// - 1) / 4 = 0.5, and the apex lies 1 / 0.5 = 2 beyond the end.
void CGeomCone::Derive() {
    // The side test wants a cone that widens along its axis; a cone narrowing
    // towards its end is described from the end, and equal radii make a
    // cylinder whose apex data stay finite.
    const bool flip = endRadius < baseRadius;
    sideAxis = flip ? Neg(worldAxis) : worldAxis;
    sideAxis.w = 1.0f;
    sideBase = flip ? worldEnd : worldBase;
    sideBaseRadius = flip ? endRadius : baseRadius;
    const float wide = flip ? baseRadius : endRadius;
    const float rise = length > 0.0f ? (wide - sideBaseRadius) / length : 0.0f;
    // The test is on the slope, not on the radius difference: radii 0.005 apart over a length of
    // 1000 slope by 0.000005 and count as a cylinder. A zero length gives slope 0 and lands here
    // too, which keeps 1 / rise finite.
    cylinder = !(rise > 0.00001f) ? 1 : 0;
    if (cylinder) {
        slope = invSlope = 0.0f;
        apexDistance = 0.0f;
        cosine = cosineSq = invCosine = 1.0f;
        sine = sineSq = 0.0f;
        apex = sideBase;
    } else {
        slope = rise;
        invSlope = 1.0f / rise;
        apexDistance = sideBaseRadius * invSlope;
        // With rise as the tangent of the half angle, the root is the inverse cosine, so sine and
        // cosine follow without trigonometric calls.
        const float root = MATH_sqrt(1.0f + rise * rise);
        cosine = 1.0f / root;
        sine = rise / root;
        cosineSq = cosine * cosine;
        sineSq = sine * sine;
        invCosine = root;
        apex = Sub(sideBase, Mul(sideAxis, apexDistance));
    }
    // Both plane normals point out of the cone, so a point between the ends has a negative value
    // on each.
    basePlane = PlaneAt(worldBase, Neg(worldAxis));
    endPlane = PlaneAt(worldEnd, worldAxis);
    // A cap kind other than 2 gets radius 0, which shrinks that cap sphere to a point instead of
    // needing a separate flag.
    baseCapRadius = baseCapKind == 2 ? baseRadius : 0.0f;
    endCapRadius = endCapKind == 2 ? endRadius : 0.0f;
    baseCap.worldCentre = worldBase;
    baseCap.SetRadius(baseCapRadius);
    endCap.worldCentre = worldEnd;
    endCap.SetRadius(endCapRadius);
    baseCap.material = endCap.material = material;
}

// ---- box

void CGeomOBB::Update() {
    // The inner shape is placed only here, from the world frame the last Transform left, so its
    // world data lag behind the box until Update runs.
    if (inner)
        inner->Transform(&worldFrame, 1);
    upToDate = 1;
}

void CGeomOBB::Clear() {
    if (inner) {
        delete inner;
        inner = nullptr;
    }
}

CGeomShape* CGeomOBB::Clone(const CFVector3& s) const {
    CGeomOBB* b = new ("GEOMLIB::CGeomOBB new") CGeomOBB();
    if (!b)
        return nullptr;
    b->CopyIdentity(*this);
    b->frame = frame;
    // Only the translation row is scaled; scaling the rotation rows would break the rigid inverse
    // taken in Transform.
    for (int j = 0; j < 3; ++j)
        b->frame.m[3][j] *= s.x;
    b->half = {half.x * s.x, half.y * s.y, half.z * s.z, 1.0f};
    b->worldFrame = b->frame;
    if (inner) {
        b->inner = inner->Clone(s);
        // Any null copy of the inner shape counts as failure here, so an inner shape must be of a
        // kind that can be cloned.
        if (!b->inner) {
            delete b;
            return nullptr;
        }
    }
    return b;
}

void CGeomOBB::CopyScaled(const CGeomShape& src, const CFVector3& s) {
    const CGeomOBB& o = static_cast<const CGeomOBB&>(src);
    for (int j = 0; j < 3; ++j) {
        frame.m[3][j] = o.frame.m[3][j] * s.x;
        worldFrame.m[3][j] = o.frame.m[3][j] * s.x;
    }
    half = {o.half.x * s.y, o.half.y * s.y, o.half.z * s.x, 1.0f};
    if (inner && o.inner)
        inner->CopyScaled(*o.inner, s);
}

void CGeomOBB::Transform(const CFMatrix4* m, int newStep) {
    // On the first placement the previous frame is set equal to the current one; otherwise the
    // first step would sweep from the identity frame.
    if (firstTransform) {
        worldFrame = frame.Multiply(*m);
        prevWorldFrame = worldFrame;
        prevInverse = RigidInverse(prevWorldFrame);
        firstTransform = 0;
    } else {
        if (newStep) {
            prevWorldFrame = worldFrame;
            // The inverse belongs to the previous frame and must be renewed whenever that frame
            // changes. It is a transpose, so the frame must hold a pure rotation and translation.
            prevInverse = RigidInverse(prevWorldFrame);
        }
        worldFrame = frame.Multiply(*m);
    }
    localBox[0] = -half.x;
    localBox[1] = -half.y;
    localBox[2] = -half.z;
    localBox[3] = half.x;
    localBox[4] = half.y;
    localBox[5] = half.z;
    BoxPlaced(worldBox, localBox, worldFrame);
    upToDate = 0;
}

// ---- mesh

void MeshBlock::Release() {
    if (--refs <= 0)
        Allocator().Free(this);
}

void SphereBlock::Release() {
    if (--refs <= 0)
        Allocator().Free(this);
}

void CGeomMesh::Clear() {
    // Only arrays this mesh allocated are freed. Otherwise the pointers lead into the block and
    // are merely dropped, before the reference that keeps them valid is released.
    if (ownsArrays) {
        Allocator().Free(planes);
        Allocator().Free(vertices);
        ownsArrays = 0;
    }
    planes = nullptr;
    vertices = nullptr;
    planeCount = vertexCount = 0;
    if (block) {
        block->Release();
        block = nullptr;
    }
}

// Uniform scales keep using the block's arrays in file units and leave the scaling to Transform. A
// non-uniform scale with share 1 needs its own scaled arrays, because it changes the directions of
// the plane normals. On failure the mesh is left with zero counts but still holds the block, which
// Clear releases.
bool CGeomMesh::Init(MeshBlock* b, int share, const CFVector3& s) {
    scale = s;
    uniform = (s.x == s.y && s.y == s.z) ? 1 : 0;
    b->Retain(); // before Clear: b may be the block this mesh already holds
    Clear();
    block = b;
    if (share == 1 && !uniform) {
        planes = static_cast<CFPlane*>(Allocator().Alloc(
            sizeof(CFPlane) * (b->planeCount ? b->planeCount : 1), "GEOMLIB::CGeomMesh new"));
        vertices = static_cast<CFVector3*>(Allocator().Alloc(
            sizeof(CFVector3) * (b->vertexCount ? b->vertexCount : 1), "GEOMLIB::CGeomMesh new"));
        if (!planes || !vertices) {
            Allocator().Free(planes);
            Allocator().Free(vertices);
            planes = nullptr;
            vertices = nullptr;
            return false;
        }
        ownsArrays = 1;
        for (int i = 0; i < b->vertexCount; ++i) {
            const CFVector3& v = b->vertices[i];
            vertices[i] = {v.x * s.x, v.y * s.y, v.z * s.z};
        }
        for (int i = 0; i < b->planeCount; ++i) {
            const CFPlane& p = b->planes[i];
            // For a unit normal, -d * n is the plane's point nearest the origin. That point is
            // scaled, while the normal is divided by the scale and normalised to stay
            // perpendicular. With n = (0, 1, 0), d = -2 and y scale 3, the point becomes (0, 6,
            // 0), the normal is unchanged and the new d is -6. No scale component may be zero.
            const CFVector4 at{-p.d * p.n.x * s.x, -p.d * p.n.y * s.y, -p.d * p.n.z * s.z, 1.0f};
            const CFVector4 n = Unit(CFVector4{p.n.x / s.x, p.n.y / s.y, p.n.z / s.z, 0.0f});
            planes[i] = PlaneAt(at, n);
        }
    } else {
        planes = b->planes;
        vertices = b->vertices;
        upToDate = 1;
    }
    planeCount = b->planeCount;
    vertexCount = b->vertexCount;
    if (vertexCount == 0) {
        for (float& v : localBox)
            v = 0.0f;
    } else {
        // Seeding the box from the first vertex lets the loop start at 1 and needs no artificial
        // limits.
        localBox[0] = localBox[3] = vertices[0].x;
        localBox[1] = localBox[4] = vertices[0].y;
        localBox[2] = localBox[5] = vertices[0].z;
        for (int i = 1; i < vertexCount; ++i) {
            const float v[3] = {vertices[i].x, vertices[i].y, vertices[i].z};
            for (int k = 0; k < 3; ++k) {
                if (v[k] < localBox[k])
                    localBox[k] = v[k];
                if (v[k] > localBox[k + 3])
                    localBox[k + 3] = v[k];
            }
        }
    }
    world = g_IdentityMatrix;
    inverseWorld = g_IdentityMatrix;
    std::memcpy(worldBox, localBox, sizeof worldBox);
    return true;
}

CGeomShape* CGeomMesh::Clone(const CFVector3& s) const {
    CGeomMesh* m = new ("GEOMLIB::CGeomMesh new") CGeomMesh();
    if (!m)
        return nullptr;
    m->CopyIdentity(*this);
    // The scales multiply because Init starts again from the block's unscaled data: cloning a mesh
    // of scale 2 by 3 asks for 6.
    if (block && !m->Init(block, 1, {scale.x * s.x, scale.y * s.y, scale.z * s.z})) {
        delete m;
        return nullptr;
    }
    return m;
}

void CGeomMesh::CopyScaled(const CGeomShape& src, const CFVector3& s) {
    const CGeomMesh& o = static_cast<const CGeomMesh&>(src);
    if (o.block)
        Init(o.block, 1, {o.scale.x * s.x, o.scale.y * s.y, o.scale.z * s.z});
}

void CGeomMesh::Transform(const CFMatrix4* m, int) {
    world = *m;
    inverseWorld = RigidInverse(*m);
    // The matrix itself carries no scale, so shared arrays get theirs here. With scale 2 and a
    // translation of 10 along x, world x 14 maps to 14 / 2 - 10 / 2 = 2, the vertex that scales
    // and moves back to 14. Owned arrays are already scaled, and dividing again would apply the
    // scale twice.
    if (uniform && !ownsArrays && scale.x != 0.0f) {
        // Points go into the file frame: unrotate, untranslate, then unscale.
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 3; ++j)
                inverseWorld.m[i][j] /= scale.x;
        BoxPlaced(worldBox, localBox, *m, scale.x);
    } else {
        BoxPlaced(worldBox, localBox, *m);
    }
    upToDate = ownsArrays ? 0 : 1;
}

// ---- sphere group

void CGeomSphereGroup::Clear() {
    // The spheres were constructed in raw memory, so their destructors are run by hand before the
    // single Free.
    if (spheres) {
        for (int i = 0; i < count; ++i)
            spheres[i].~CGeomSphere();
        Allocator().Free(spheres);
        spheres = nullptr;
    }
    count = 0;
    if (block) {
        block->Release();
        block = nullptr;
    }
}

// Builds the spheres from the block, scaling centres per axis but radii by x alone. The spheres
// copy the group's name and material, so the identity must be set first. The count is raised only
// once the spheres exist, so a failed allocation leaves an empty group.
bool CGeomSphereGroup::Init(SphereBlock* b, int shareFlag, const CFVector3& s) {
    b->Retain();
    Clear();
    block = b;
    share = shareFlag;
    const int n = b->count;
    void* mem = Allocator().Alloc(sizeof(CGeomSphere) * (n ? n : 1), "GEOMLIB::CGeomSphere new[]");
    if (!mem)
        return false;
    spheres = static_cast<CGeomSphere*>(mem);
    for (int i = 0; i < n; ++i) {
        // The global placement form is named explicitly because the shape class declares its own
        // operator new, which hides it.
        CGeomSphere* sp = ::new (spheres + i) CGeomSphere();
        sp->centre = {b->spheres[i][0] * s.x, b->spheres[i][1] * s.y, b->spheres[i][2] * s.z, 1.0f};
        sp->SetRadius(b->spheres[i][3] * s.x);
        sp->name = name;
        sp->material = material;
        sp->parent = this;
    }
    count = n;
    return true;
}

CGeomShape* CGeomSphereGroup::Clone(const CFVector3& s) const {
    CGeomSphereGroup* g = new ("GEOMLIB::CGeomSphereGroup new") CGeomSphereGroup();
    if (!g)
        return nullptr;
    g->CopyIdentity(*this);
    if (block && !g->Init(block, 1, s)) {
        delete g;
        return nullptr;
    }
    return g;
}

void CGeomSphereGroup::CopyScaled(const CGeomShape&, const CFVector3&) {}

void CGeomSphereGroup::Transform(const CFMatrix4* m, int newStep) {
    // Starts inverted, so the first union takes over that sphere's box. A group without spheres
    // keeps minimum above maximum.
    BoxEmpty(worldBox);
    for (int i = 0; i < count; ++i) {
        spheres[i].Transform(m, newStep);
        BoxUnion(worldBox, spheres[i].worldBox);
    }
    upToDate = 0;
}

// ---- sphere mesh

void CGeomSphereMesh::Update() {
    if (spheres)
        spheres->Update();
    if (mesh)
        mesh->Update();
    upToDate = 1;
}

void CGeomSphereMesh::Clear() {
    delete spheres;
    delete mesh;
    spheres = mesh = nullptr;
}

CGeomShape* CGeomSphereMesh::Clone(const CFVector3&) const {
    return nullptr; // never cloned
}

void CGeomSphereMesh::CopyScaled(const CGeomShape&, const CFVector3&) {}

void CGeomSphereMesh::Transform(const CFMatrix4* m, int) {
    BoxEmpty(worldBox);
    if (spheres) {
        // Both parts are told that a new step begins, whatever the caller passed, so each call
        // moves the spheres' previous centres on.
        spheres->Transform(m, 1);
        BoxUnion(worldBox, spheres->worldBox);
    }
    if (mesh) {
        mesh->Transform(m, 1);
        BoxUnion(worldBox, mesh->worldBox);
    }
    upToDate = 0;
}

// ---- group

namespace {

// A lone sphere and a sphere mesh clone to nothing by design; any other
// missing copy is a failed allocation.
bool CloneFailed(const CGeomShape* src, const CGeomShape* copy) {
    // An empty source slot is not a failure; its copy is simply empty too.
    return src && !copy && src->type != GEOM_SPHERE && src->type != GEOM_SPHEREMESH;
}

} // namespace

bool CGeomGroup::Allocate(int n) {
    Clear();
    if (n > 0) {
        children = static_cast<CGeomShape**>(
            Allocator().Alloc(sizeof(CGeomShape*) * n, "GEOMLIB::CGeomGroup new"));
        if (!children)
            return false;
        // Zeroed slots let Clear run on a partly filled group, as deleting null does nothing.
        // Clone relies on this when it gives up halfway.
        std::memset(children, 0, sizeof(CGeomShape*) * n);
    }
    count = n;
    return true;
}

void CGeomGroup::Clear() {
    if (children) {
        for (int i = 0; i < count; ++i)
            delete children[i];
        Allocator().Free(children);
        children = nullptr;
    }
    count = 0;
}

CGeomShape* CGeomGroup::Clone(const CFVector3& s) const {
    CGeomGroup* g = new ("GEOMLIB::CGeomGroup new") CGeomGroup();
    if (!g)
        return nullptr;
    g->CopyIdentity(*this);
    if (!g->Allocate(count)) {
        delete g;
        return nullptr;
    }
    for (int i = 0; i < count; ++i) {
        // Slots keep their index even when a child yields no copy, because CopyScaled pairs source
        // and copy by index.
        g->children[i] = children[i] ? children[i]->Clone(s) : nullptr;
        if (CloneFailed(children[i], g->children[i])) {
            delete g;
            return nullptr;
        }
        if (g->children[i])
            g->children[i]->parent = g;
    }
    return g;
}

void CGeomGroup::CopyScaled(const CGeomShape& src, const CFVector3& s) {
    const CGeomGroup& o = static_cast<const CGeomGroup&>(src);
    // Stops at the shorter list and skips slots empty on either side. Paired children must be of
    // the same type, since their casts are unchecked.
    for (int i = 0; i < count && i < o.count; ++i)
        if (children[i] && o.children[i])
            children[i]->CopyScaled(*o.children[i], s);
}

void CGeomGroup::Transform(const CFMatrix4* m, int newStep) {
    BoxEmpty(worldBox);
    for (int i = 0; i < count; ++i)
        if (children[i]) {
            children[i]->Transform(m, newStep);
            BoxUnion(worldBox, children[i]->worldBox);
        }
    upToDate = 0;
}

// ---- skeleton

bool CGeomSkeleton::Allocate(int n) {
    // Must run before the ownership flag is set below, because Clear reads the flag that belongs
    // to the old array.
    Clear();
    if (n > 0) {
        bones = static_cast<CGeomSkeletonBone*>(
            Allocator().Alloc(sizeof(CGeomSkeletonBone) * n, "GEOMLIB::CGeomSkeletonBone new[]"));
        if (!bones)
            return false;
        for (int i = 0; i < n; ++i)
            bones[i] = {nullptr, -1};
    }
    ownsBones = 1;
    count = n;
    return true;
}

void CGeomSkeleton::Clear() {
    if (bones) {
        // The bone shapes are deleted in either case; the flag decides only about the array that
        // holds them.
        for (int i = 0; i < count; ++i)
            delete bones[i].shape;
        if (ownsBones)
            Allocator().Free(bones);
        bones = nullptr;
    }
    count = 0;
}

CGeomShape* CGeomSkeleton::Clone(const CFVector3& s) const {
    CGeomSkeleton* k = new ("GEOMLIB::CGeomSkeleton new") CGeomSkeleton();
    if (!k)
        return nullptr;
    k->CopyIdentity(*this);
    if (!k->Allocate(count)) {
        delete k;
        return nullptr;
    }
    for (int i = 0; i < count; ++i) {
        k->bones[i].bone = bones[i].bone;
        k->bones[i].shape = bones[i].shape ? bones[i].shape->Clone(s) : nullptr;
        if (CloneFailed(bones[i].shape, k->bones[i].shape)) {
            delete k;
            return nullptr;
        }
        if (k->bones[i].shape)
            k->bones[i].shape->parent = k;
    }
    // Gives the copy a box to use until its first Transform computes one.
    std::memcpy(k->worldBox, worldBox, sizeof worldBox);
    return k;
}

void CGeomSkeleton::CopyScaled(const CGeomShape& src, const CFVector3& s) {
    const CGeomSkeleton& o = static_cast<const CGeomSkeleton&>(src);
    for (int i = 0; i < count && i < o.count; ++i)
        if (bones[i].shape && o.bones[i].shape)
            bones[i].shape->CopyScaled(*o.bones[i].shape, s);
}

void CGeomSkeleton::Transform(const CFMatrix4* m, int) {
    BoxEmpty(worldBox);
    for (int i = 0; i < count; ++i) {
        // A bone the skeleton lacks stays unplaced and out of the box.
        if (!bones[i].shape || bones[i].bone < 0)
            continue;
        // The bone number indexes the caller's matrix array directly, so the pose must reach at
        // least the highest bone used here. Each call counts as a new step for the bone shapes,
        // whatever newStep says.
        bones[i].shape->Transform(&m[bones[i].bone], 1);
        BoxUnion(worldBox, bones[i].shape->worldBox);
    }
    // Nothing is put off for the skeleton itself; the shapes on its bones carry their own flags.
    upToDate = 1;
}

} // namespace GEOMLIB
