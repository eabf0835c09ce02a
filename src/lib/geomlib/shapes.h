// The collision shape classes. Each keeps its data in its own frame, a world
// copy made by Transform, a world box for the pair dispatch and, for moving
// primitives, the previous world state so that the tests sweep across a step.
#pragma once

#include "lib/geomlib/contact.h"
#include "lib/geomlib/geomlib.h"
#include "lib/platform/math/matrix.h"

#include <cstddef>
#include <cstdint>

namespace GEOMLIB {

class CGeomShape {
public:
    // Shapes live in the library's allocator; a failed allocation gives null.
    static void* operator new(std::size_t size, const char* tag) noexcept;
    static void operator delete(void* p) noexcept;
    static void operator delete(void* p, const char* tag) noexcept;

    explicit CGeomShape(std::uint8_t type) : type(type) {}
    CGeomShape(const CGeomShape&) = delete;
    CGeomShape& operator=(const CGeomShape&) = delete;

    virtual void Update() { upToDate = 1; }
    virtual ~CGeomShape() = default;
    virtual void Clear() {}
    virtual CGeomShape* Clone(const CFVector3& scale) const = 0;
    virtual void CopyScaled(const CGeomShape& src, const CFVector3& scale) = 0;
    // Places the shape (skeletons: M is the pose's array of bone matrices).
    // newStep keeps the old world state as the previous one first.
    virtual void Transform(const CFMatrix4* m, int newStep) = 0;

    CContact* Collide(CGeomShape* other, CContactList* list);
    CContact* CollideBodies(CGeomShape* other, CContactList* list, void* bodyA, void* bodyB);
    void CopyIdentity(const CGeomShape& src); // name, material, part id

    std::uint8_t type;
    std::uint8_t partId = 0;
    std::uint8_t firstTransform = 1;
    std::uint8_t upToDate = 0;
    CGeomShape* parent = nullptr;
    const char* name = "unnamed";
    const CMaterial* material = &g_DefaultMaterial;
    float localBox[6] = {0, 0, 0, 0, 0, 0};
    float worldBox[6] = {0, 0, 0, 0, 0, 0};
    std::int32_t enabled = 1;
};

// A swept sphere: a segment with a radius.
class CGeomRay final : public CGeomShape {
public:
    CGeomRay() : CGeomShape(GEOM_RAY) {}
    void Update() override;
    CGeomShape* Clone(const CFVector3& scale) const override;
    void CopyScaled(const CGeomShape& src, const CFVector3& scale) override;
    void Transform(const CFMatrix4* m, int newStep) override;
    void Set(const CFVector4& start, const CFVector4& direction, float radius, float length);

    CFVector4 start{0, 0, 0, 1};
    CFVector4 direction{0, 0, 0, 0};
    CFVector4 worldStart{0, 0, 0, 1};
    CFVector4 worldDirection{0, 0, 0, 0};
    CFVector4 worldEnd{0, 0, 0, 1};
    float radius = 0.0f;
    float radiusSq = 0.0f;
    float length = 10000000.0f;
    float invLength = 0.0000001f;
};

class CGeomSphere final : public CGeomShape {
public:
    CGeomSphere() : CGeomShape(GEOM_SPHERE) {}
    void Update() override;
    CGeomShape* Clone(const CFVector3& scale) const override;
    void CopyScaled(const CGeomShape& src, const CFVector3& scale) override;
    void Transform(const CFMatrix4* m, int newStep) override;
    void SetRadius(float r) {
        radius = r;
        radiusSq = r * r;
    }

    CGeomRay sweep; // this step's sweep, made by Update
    CFVector4 centre{0, 0, 0, 1};
    CFVector4 worldCentre{0, 0, 0, 1};
    CFVector4 prevWorldCentre{0, 0, 0, 1};
    CFVector4 relCentre{0, 0, 0, 1};
    CFVector4 prevRelCentre{0, 0, 0, 1};
    CFVector4 motion{0, 0, 0, 0};
    float motionLength = 0.0f;
    float radius = 0.0f;
    float radiusSq = 0.0f;
};

// A tapered capsule: a truncated cone between two end circles, with
// spherical caps when a cap kind is 2.
class CGeomCone final : public CGeomShape {
public:
    CGeomCone() : CGeomShape(GEOM_CONE) {}
    CGeomShape* Clone(const CFVector3& scale) const override;
    void CopyScaled(const CGeomShape& src, const CFVector3& scale) override;
    void Transform(const CFMatrix4* m, int newStep) override;
    void Set(const CFVector4& base, const CFVector4& axis, float length, float baseRadius,
             float endRadius);
    // A cone whose radii differ by less than this is a cylinder.
    bool IsCylinder() const { return cylinder != 0; }

    CGeomSphere baseCap;
    CGeomSphere endCap;
    CFVector4 base{0, 0, 0, 1};
    CFVector4 axis{0, 1, 0, 1};
    float length = 0.0f;
    float baseRadius = 0.0f;
    float endRadius = 0.0f;
    float baseRadiusSq = 0.0f;
    float endRadiusSq = 0.0f;
    float baseCapRadius = 0.0f;
    float endCapRadius = 0.0f;
    std::uint8_t baseCapKind = 2;
    std::uint8_t endCapKind = 2;
    std::uint8_t cylinder = 0;
    CFVector4 worldBase{0, 0, 0, 1};
    CFVector4 worldEnd{0, 0, 0, 1};
    CFVector4 worldAxis{0, 1, 0, 1};
    // Derived data of the side test, oriented so that the cone widens along
    // sideAxis from the narrow end (finite for cylinders).
    CFVector4 apex{0, 0, 0, 1};
    CFVector4 sideAxis{0, 1, 0, 1};
    CFVector4 sideBase{0, 0, 0, 1};
    float sideBaseRadius = 0.0f;
    CFPlane basePlane{{0, -1, 0}, 0};
    CFPlane endPlane{{0, 1, 0}, 0};
    float apexDistance = 0.0f;
    float cosine = 1.0f, cosineSq = 1.0f, invCosine = 1.0f, sine = 0.0f, sineSq = 0.0f;
    float slope = 0.0f, invSlope = 0.0f;

private:
    void Derive();
};

struct MeshBlock;
struct SphereBlock;

class CGeomMesh final : public CGeomShape {
public:
    CGeomMesh() : CGeomShape(GEOM_MESH) {}
    ~CGeomMesh() override { CGeomMesh::Clear(); }
    void Clear() override;
    CGeomShape* Clone(const CFVector3& scale) const override;
    void CopyScaled(const CGeomShape& src, const CFVector3& scale) override;
    void Transform(const CFMatrix4* m, int newStep) override;
    // Takes the block; false when owned arrays cannot be allocated.
    bool Init(MeshBlock* block, int share, const CFVector3& scale);

    CFMatrix4 world = g_IdentityMatrix;
    CFMatrix4 inverseWorld = g_IdentityMatrix; // maps world points into the file frame
    CFVector3 scale{1, 1, 1};
    std::uint8_t uniform = 1;
    std::uint8_t ownsArrays = 0;
    MeshBlock* block = nullptr;
    CFPlane* planes = nullptr;
    int planeCount = 0;
    CFVector3* vertices = nullptr;
    int vertexCount = 0;
};

class CGeomOBB final : public CGeomShape {
public:
    CGeomOBB() : CGeomShape(GEOM_OBB) {}
    ~CGeomOBB() override { CGeomOBB::Clear(); }
    void Update() override;
    void Clear() override;
    CGeomShape* Clone(const CFVector3& scale) const override;
    void CopyScaled(const CGeomShape& src, const CFVector3& scale) override;
    void Transform(const CFMatrix4* m, int newStep) override;
    void SetHalf(float x, float y, float z) { half = {x, y, z, 1.0f}; }

    CFMatrix4 frame = g_IdentityMatrix;
    CFMatrix4 worldFrame = g_IdentityMatrix;
    CFMatrix4 prevWorldFrame = g_IdentityMatrix;
    CFMatrix4 prevInverse = g_IdentityMatrix;
    CFVector4 half{0, 0, 0, 1};
    CGeomShape* inner = nullptr; // a mesh placed by the world frame; owned
};

class CGeomSphereGroup final : public CGeomShape {
public:
    CGeomSphereGroup() : CGeomShape(GEOM_SPHEREGROUP) {}
    ~CGeomSphereGroup() override { CGeomSphereGroup::Clear(); }
    void Clear() override;
    CGeomShape* Clone(const CFVector3& scale) const override;
    void CopyScaled(const CGeomShape& src, const CFVector3& scale) override;
    void Transform(const CFMatrix4* m, int newStep) override;
    bool Init(SphereBlock* block, int share, const CFVector3& scale);

    SphereBlock* block = nullptr;
    int count = 0;
    CGeomSphere* spheres = nullptr;
    int share = 0;
};

class CGeomSphereMesh final : public CGeomShape {
public:
    CGeomSphereMesh() : CGeomShape(GEOM_SPHEREMESH) {}
    ~CGeomSphereMesh() override { CGeomSphereMesh::Clear(); }
    void Update() override;
    void Clear() override;
    CGeomShape* Clone(const CFVector3& scale) const override;
    void CopyScaled(const CGeomShape& src, const CFVector3& scale) override;
    void Transform(const CFMatrix4* m, int newStep) override;

    CGeomShape* spheres = nullptr; // a sphere group
    CGeomShape* mesh = nullptr;
};

class CGeomGroup final : public CGeomShape {
public:
    CGeomGroup() : CGeomShape(GEOM_GROUP) {}
    ~CGeomGroup() override { CGeomGroup::Clear(); }
    void Clear() override;
    CGeomShape* Clone(const CFVector3& scale) const override;
    void CopyScaled(const CGeomShape& src, const CFVector3& scale) override;
    void Transform(const CFMatrix4* m, int newStep) override;
    // A zeroed child array; false when it cannot be allocated.
    bool Allocate(int n);

    int count = 0;
    CGeomShape** children = nullptr;
};

struct CGeomSkeletonBone {
    CGeomShape* shape;
    std::int32_t bone; // index into the pose's matrices; -1: unknown bone, never placed
};

class CGeomSkeleton final : public CGeomShape {
public:
    CGeomSkeleton() : CGeomShape(GEOM_SKELETON) {}
    ~CGeomSkeleton() override { CGeomSkeleton::Clear(); }
    void Clear() override;
    CGeomShape* Clone(const CFVector3& scale) const override;
    void CopyScaled(const CGeomShape& src, const CFVector3& scale) override;
    // M: the pose's bone matrices, indexed by bone.
    void Transform(const CFMatrix4* m, int newStep) override;
    bool Allocate(int n);

    int count = 0;
    CGeomSkeletonBone* bones = nullptr;
    std::uint8_t ownsBones = 1;
};

// Shared, reference-counted data of a mesh ("HULL"/"MESH" block), built from
// a file's block; freed when the last mesh releases it.
struct MeshFace {
    float bounds[6]; // min x, y, z, max x, y, z in the mesh frame
    const CMaterial* material;
    const std::int16_t* vertexIndex; // edgeCount vertex indices
    const std::int16_t* edgePlane;   // edgeCount plane indices
    std::int16_t plane;
    std::int16_t edgeCount;
};

struct MeshBlock {
    std::int32_t refs;
    std::int32_t vertexCount;
    CFVector3* vertices;
    std::int32_t faceCount;
    MeshFace* faces;
    std::int16_t* indices; // the vertex-index and edge-plane arrays
    std::int32_t planeCount;
    CFPlane* planes;

    void Retain() { ++refs; }
    void Release();
};

// Shared, reference-counted spheres of a sphere group ("SPHG" block).
struct SphereBlock {
    std::int32_t refs;
    std::int32_t count;
    float (*spheres)[4]; // centre x, y, z, radius

    void Retain() { ++refs; }
    void Release();
};

// Frees any shape through its deleting destructor.
inline void DeleteShape(CGeomShape* shape) {
    delete shape;
}

} // namespace GEOMLIB
