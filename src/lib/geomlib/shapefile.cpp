/*
 * Turns a binary image of nested chunks into a tree of collision shapes. LoadShapes stores the
 * resolver, finds the root chunk in the header and passes it to BuildShape, which runs one Builder
 * per call. Build checks a chunk's header, hands the body to the function for its tag, and is
 * called again by that function for nested chunks; names, materials and a first placement are
 * added on the way back up. Offsets and counts are checked against the image size before use, and
 * one failure anywhere drops the whole tree.
 */
#include "lib/geomlib/shapefile.h"

#include "lib/geomlib/shapes.h"
#include "lib/geomlib/vecmath.h"
#include "lib/platform/core/lebytes.h"
#include "lib/platform/core/print.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

namespace GEOMLIB {

namespace {

// Serves a single load: the visited list and the failure flag are never reset, so a second load
// needs a new Builder.
class Builder {
public:
    Builder(const std::uint8_t* image, std::uint32_t size, int share, NameResolver resolve)
        : img_(image), size_(size), share_(share), resolve_(resolve) {}

    // The shape of the chunk at a byte position; only the header's root
    // chunk may be a skeleton.
    CGeomShape* Shape(std::uint32_t chunk) {
        // The size test has to come first, because the string table position at byte 8 and the
        // root position at byte 12 are read without a further check.
        if (size_ < kGldHeaderSize)
            return Fail("image of %u bytes is shorter than its header", size_);
        strings_ = LE_load32(img_ + 8);
        const std::uint32_t root = LE_load32(img_ + 12);
        if (strings_ >= size_)
            return Fail("string table at %u lies outside the image", strings_);
        return Build(chunk, 0, chunk == root);
    }

    bool failed() const { return failed_; }

private:
    const std::uint8_t* img_;
    std::uint32_t size_;
    std::uint32_t strings_ = 0;
    int share_;
    NameResolver resolve_;
    std::vector<std::uint32_t> visited_;
    bool failed_ = false;

    // Returns a null that converts to both shape and text pointers, so callers can report and
    // leave in one statement. Only the first failure is printed; the ones that follow from it
    // while the recursion unwinds stay silent. The format attribute counts the hidden this as
    // argument 1.
    std::nullptr_t Fail(const char* format, ...) __attribute__((format(printf, 2, 3))) {
        if (!failed_) {
            char text[256];
            va_list args;
            va_start(args, format);
            std::vsnprintf(text, sizeof text, format, args);
            va_end(args);
            REPORT_error("LoadShapes - %s", text);
        }
        failed_ = true;
        return nullptr;
    }

    // Written so that nothing can wrap: the subtraction happens only once at is known to be within
    // size_. In an image of 100 bytes, 8 bytes at 96 fail because only 4 remain, and 0 bytes at
    // 100 pass. The reads below do no checking of their own and depend on this test being made
    // first.
    bool Has(std::uint64_t at, std::uint64_t n) const { return at <= size_ && n <= size_ - at; }
    std::uint32_t U32(std::uint32_t at) const { return LE_load32(img_ + at); }
    std::int32_t I32(std::uint32_t at) const { return std::int32_t(LE_load32(img_ + at)); }
    std::int16_t I16(std::uint32_t at) const { return std::int16_t(LE_load16(img_ + at)); }
    float F32(std::uint32_t at) const {
        const std::uint32_t v = LE_load32(img_ + at);
        float f;
        std::memcpy(&f, &v, 4);
        return f;
    }
    // Floats of the geometry must be finite.
    bool Floats(std::uint32_t at, int n, float* out) {
        for (int i = 0; i < n; ++i) {
            out[i] = F32(at + 4 * i);
            if (!std::isfinite(out[i])) {
                Fail("non-finite number at byte %u", at + 4 * i);
                return false;
            }
        }
        return true;
    }
    // A text of the string table, ending in a zero inside the image.
    const char* Text(std::uint32_t offset, const char* what) {
        // The sum is formed in 64 bits so that a huge offset cannot wrap back into the image. The
        // result points into the image and is not a copy, so it is valid only as long as the image
        // memory is.
        const std::uint64_t at = std::uint64_t(strings_) + offset;
        if (at >= size_)
            return Fail("%s text at %u lies outside the string table", what, offset);
        const void* zero = std::memchr(img_ + at, 0, size_ - at);
        if (!zero)
            return Fail("%s text at %u has no end", what, offset);
        return reinterpret_cast<const char*>(img_ + at);
    }
    // A chunk position relative to another; false when outside the image.
    bool Relative(std::uint32_t base, std::int32_t rel, std::uint32_t* out) {
        // The offset is signed, so a child may lie before its parent: base 200 with -40 gives 160.
        // Room for a full chunk header is required, not just for the first byte.
        const std::int64_t at = std::int64_t(base) + rel;
        if (at < 0 || !Has(std::uint64_t(at), kGldChunkHeaderSize)) {
            Fail("chunk offset %d from byte %u lies outside the image", rel, base);
            return false;
        }
        *out = std::uint32_t(at);
        return true;
    }
    // Answers 0 for a position outside the image and reports nothing, which leaves the error
    // message to the caller.
    std::uint32_t TagAt(std::uint32_t chunk) const { return Has(chunk, 4) ? U32(chunk) : 0; }
    static bool IsMesh(std::uint32_t tag) { return tag == GLD_MESH || tag == GLD_HULL; }

    // Never returns null: without a resolver, or when it supplies no record, the default material
    // stands in.
    const CMaterial* Material(const char* name) {
        const CMaterial* m = nullptr;
        if (resolve_)
            resolve_(1, name, nullptr, &m);
        return m ? m : &g_DefaultMaterial;
    }

    CGeomShape* Build(std::uint32_t chunk, int depth, bool root);
    CGeomShape* Cone(std::uint32_t chunk);
    CGeomShape* Group(std::uint32_t chunk, int depth);
    CGeomShape* Mesh(std::uint32_t chunk, bool hull, const CMaterial* chunkMaterial);
    CGeomShape* Box(std::uint32_t chunk, int depth);
    CGeomShape* Skeleton(std::uint32_t chunk, int depth);
    CGeomShape* SphereGroup(std::uint32_t chunk);
    CGeomShape* SphereMesh(std::uint32_t chunk, int depth);
};

CGeomShape* Builder::Build(std::uint32_t chunk, int depth, bool root) {
    // Bounds the recursion, and with it the stack, for images whose chunks nest very deeply.
    if (depth > kGldMaxDepth)
        return Fail("chunks nest deeper than %d", kGldMaxDepth);
    if (!Has(chunk, kGldChunkHeaderSize))
        return Fail("chunk at %u lies outside the image", chunk);
    // Each chunk may be built once per load. This stops offsets that loop back to a parent, and it
    // also refuses two parents sharing one child, so every shape has a single owner to delete it.
    for (std::uint32_t seen : visited_)
        if (seen == chunk)
            return Fail("chunk at %u is reached twice", chunk);
    visited_.push_back(chunk);
    const std::uint32_t tag = U32(chunk);
    const char* name = Text(U32(chunk + 4), "name");
    const char* materialName = name ? Text(U32(chunk + 8), "material") : nullptr;
    if (!name || !materialName)
        return nullptr;
    const CMaterial* material = Material(materialName);
    // Stays -1 when there is no resolver or the name is no known part. The narrowing to eight bits
    // below then stores 255, while an id of 7 is stored as 7.
    int part = -1;
    if (resolve_)
        resolve_(2, name, &part, nullptr);

    CGeomShape* shape = nullptr;
    switch (tag) {
    case GLD_CONE:
        shape = Cone(chunk);
        break;
    case GLD_GGRP:
        shape = Group(chunk, depth);
        break;
    case GLD_HULL:
    case GLD_MESH:
        // The chunk's material is passed along because the faces of a plain mesh take it, while
        // hull faces name their own.
        shape = Mesh(chunk, tag == GLD_HULL, material);
        break;
    case GLD_OBB:
        shape = Box(chunk, depth);
        break;
    case GLD_SKEL:
        // A skeleton is placed by a pose's matrix array; nested in another
        // shape it would be handed a single matrix.
        if (!root)
            return Fail("skeleton chunk at %u is not the root", chunk);
        shape = Skeleton(chunk, depth);
        break;
    case GLD_SPHG:
        shape = SphereGroup(chunk);
        break;
    case GLD_SPHM:
        shape = SphereMesh(chunk, depth);
        break;
    default:
        return Fail("chunk at %u has the unknown tag 0x%08X", chunk, tag);
    }
    if (!shape)
        return nullptr;
    shape->name = name;
    shape->partId = std::uint8_t(part);
    shape->material = material;
    // The caps of a cone and the spheres of a group carry a name and material of their own, so the
    // values have to be repeated in them.
    if (shape->type == GEOM_CONE) {
        CGeomCone* cone = static_cast<CGeomCone*>(shape);
        cone->baseCap.name = cone->endCap.name = name;
        cone->baseCap.material = cone->endCap.material = material;
    } else if (shape->type == GEOM_SPHEREGROUP) {
        CGeomSphereGroup* g = static_cast<CGeomSphereGroup*>(shape);
        for (int i = 0; i < g->count; ++i) {
            g->spheres[i].name = name;
            g->spheres[i].material = material;
        }
    }
    if (shape->type == GEOM_SKELETON) {
        // Identity for every bone the entries name.
        CGeomSkeleton* k = static_cast<CGeomSkeleton*>(shape);
        // The pose needs one matrix for every index up to the highest bone used: bones 3, -1 and
        // 12 need 13 matrices. With no known bone it still holds one. Skeleton caps the indices at
        // kGldMaxBone, which also bounds this array.
        int top = 0;
        for (int i = 0; i < k->count; ++i)
            if (k->bones[i].bone > top)
                top = k->bones[i].bone;
        std::vector<CFMatrix4> pose(std::size_t(top) + 1, g_IdentityMatrix);
        shape->Transform(pose.data(), 1);
        shape->Transform(pose.data(), 1);
    } else {
        shape->Transform(&g_IdentityMatrix, 1);
        shape->Transform(&g_IdentityMatrix, 1);
    }
    return shape;
}

CGeomShape* Builder::Cone(std::uint32_t chunk) {
    // The 52 bytes are the 16-byte header and nine floats: two triples, then three sizes that may
    // be zero but not negative.
    if (!Has(chunk, 52))
        return Fail("cone chunk at %u is cut short", chunk);
    float v[9];
    if (!Floats(chunk + 16, 9, v))
        return nullptr;
    if (v[6] < 0.0f || v[7] < 0.0f || v[8] < 0.0f)
        return Fail("cone chunk at %u has a negative length or radius", chunk);
    CGeomCone* cone = new ("GEOMLIB::CGeomCone new") CGeomCone();
    if (!cone)
        return Fail("no memory for a cone");
    cone->Set({v[0], v[1], v[2], 1.0f}, {v[3], v[4], v[5], 1.0f}, v[6], v[7], v[8]);
    return cone;
}

CGeomShape* Builder::Group(std::uint32_t chunk, int depth) {
    if (!Has(chunk, 20))
        return Fail("group chunk at %u is cut short", chunk);
    const std::uint32_t n = U32(chunk + 16);
    // The product is taken in 64 bits, so a large count cannot wrap to a small one. Passing this
    // test also limits n to a quarter of the image size, which makes the later casts to int
    // lossless.
    if (!Has(chunk + 20, std::uint64_t(n) * 4))
        return Fail("group chunk at %u: %u children do not fit", chunk, n);
    CGeomGroup* g = new ("GEOMLIB::CGeomGroup new") CGeomGroup();
    if (!g || !g->Allocate(int(n))) {
        delete g;
        return Fail("no memory for a group of %u", n);
    }
    // Child offsets count from the start of the group chunk, not from the entry that holds them.
    // One failed child ends the load, and the partly filled group is deleted, which leaves the
    // children already attached to its destructor.
    for (std::uint32_t i = 0; i < n; ++i) {
        std::uint32_t at;
        CGeomShape* child = nullptr;
        if (Relative(chunk, I32(chunk + 20 + 4 * i), &at))
            child = Build(at, depth + 1, false);
        if (!child) {
            delete g;
            return nullptr;
        }
        child->parent = g;
        g->children[i] = child;
    }
    return g;
}

CGeomShape* Builder::Mesh(std::uint32_t chunk, bool hull, const CMaterial* chunkMaterial) {
    const std::uint32_t b = chunk + 16;
    if (!Has(b, kGldMeshBlockSize))
        return Fail("mesh chunk at %u is cut short", chunk);
    const std::int32_t vcount = I32(b + 4), fcount = I32(b + 12), pcount = I32(b + 28);
    if (vcount < 0 || fcount < 0 || pcount < 0)
        return Fail("mesh chunk at %u has a negative count", chunk);
    // All five offsets count from the start of the chunk, although the block holding them begins
    // 16 bytes later. They are widened to 64 bits before the addition so that the range tests see
    // the true sum.
    const std::uint64_t voff = std::uint64_t(chunk) + U32(b + 8);
    const std::uint64_t foff = std::uint64_t(chunk) + U32(b + 16);
    const std::uint64_t ioff = std::uint64_t(chunk) + U32(b + 20);
    const std::uint64_t eoff = std::uint64_t(chunk) + U32(b + 24);
    const std::uint64_t poff = std::uint64_t(chunk) + U32(b + 32);
    // The two index arrays are not tested here, as their lengths are known only from the faces;
    // the loop below tests each face's share of them.
    if (!Has(voff, std::uint64_t(vcount) * 12) ||
        !Has(foff, std::uint64_t(fcount) * kGldFaceSize) || !Has(poff, std::uint64_t(pcount) * 16))
        return Fail("mesh chunk at %u: an array lies outside the image", chunk);
    // Check every face before allocating.
    std::uint64_t indexTotal = 0;
    for (std::int32_t f = 0; f < fcount; ++f) {
        const std::uint32_t at = std::uint32_t(foff) + f * kGldFaceSize;
        // Both positions count 16-bit entries, not bytes. With the index array at byte 400, a
        // first entry of 6 and 4 edges, the face reads bytes 412 to 419.
        const std::int32_t first = I32(at + 28), efirst = I32(at + 32);
        const std::int16_t plane = I16(at + 36), edges = I16(at + 38);
        if (plane < 0 || plane >= pcount || edges < 0 || first < 0 || efirst < 0)
            return Fail("mesh chunk at %u: face %d has a bad plane, edge count or position", chunk,
                        f);
        if (!Has(ioff + 2 * std::uint64_t(first), 2 * std::uint64_t(edges)) ||
            !Has(eoff + 2 * std::uint64_t(efirst), 2 * std::uint64_t(edges)))
            return Fail("mesh chunk at %u: face %d indices lie outside the image", chunk, f);
        for (int e = 0; e < edges; ++e) {
            const std::int16_t vi = I16(std::uint32_t(ioff + 2 * (std::uint64_t(first) + e)));
            const std::int16_t pi = I16(std::uint32_t(eoff + 2 * (std::uint64_t(efirst) + e)));
            if (vi < 0 || vi >= vcount || pi < 0 || pi >= pcount)
                return Fail("mesh chunk at %u: face %d has an index out of range", chunk, f);
        }
        // Checked now so that the same lookup cannot return null when the faces are filled in
        // after the allocation.
        if (hull && !Text(U32(at + 24), "face material"))
            return nullptr;
        // Each edge needs two entries, a vertex index and an edge plane, so a triangle adds 6 and
        // a quad 8. Faces that share index runs in the image still get separate copies.
        indexTotal += 2 * std::uint64_t(edges);
    }
    // A scratch target: these passes only look for non-finite numbers. Doing so before the
    // allocation means a failure has nothing to release.
    float check[6];
    for (std::int32_t i = 0; i < vcount; ++i)
        if (!Floats(std::uint32_t(voff) + 12 * i, 3, check))
            return nullptr;
    for (std::int32_t i = 0; i < pcount; ++i)
        if (!Floats(std::uint32_t(poff) + 16 * i, 4, check))
            return nullptr;
    for (std::int32_t f = 0; f < fcount; ++f)
        if (!Floats(std::uint32_t(foff) + f * kGldFaceSize, 6, check))
            return nullptr;

    // One native block: record, faces, planes, vertices, indices.
    auto align = [](std::size_t n) { return (n + 15) & ~std::size_t(15); };
    // Every array starts on a multiple of 16, so an end at byte 40 moves the next array to 48. The
    // fill code must use these same offsets, and the indices come last because nothing has to be
    // aligned after them.
    const std::size_t facesAt = align(sizeof(MeshBlock));
    const std::size_t planesAt = align(facesAt + sizeof(MeshFace) * std::size_t(fcount));
    const std::size_t vertsAt = align(planesAt + sizeof(CFPlane) * std::size_t(pcount));
    const std::size_t indexAt = align(vertsAt + sizeof(CFVector3) * std::size_t(vcount));
    const std::size_t total = indexAt + sizeof(std::int16_t) * std::size_t(indexTotal);
    std::uint8_t* mem =
        static_cast<std::uint8_t*>(Allocator().Alloc(total, "GEOMLIB::CGeomMesh new"));
    if (!mem)
        return Fail("no memory for a mesh of %d faces", fcount);
    // The record sits at the very start of the allocation, so freeing its address frees all the
    // arrays with it.
    MeshBlock* block = ::new (mem) MeshBlock{};
    block->refs = 0;
    block->vertexCount = vcount;
    block->faceCount = fcount;
    block->planeCount = pcount;
    block->faces = reinterpret_cast<MeshFace*>(mem + facesAt);
    block->planes = reinterpret_cast<CFPlane*>(mem + planesAt);
    block->vertices = reinterpret_cast<CFVector3*>(mem + vertsAt);
    block->indices = reinterpret_cast<std::int16_t*>(mem + indexAt);
    for (std::int32_t i = 0; i < vcount; ++i) {
        const std::uint32_t at = std::uint32_t(voff) + 12 * i;
        block->vertices[i] = {F32(at), F32(at + 4), F32(at + 8)};
    }
    for (std::int32_t i = 0; i < pcount; ++i) {
        const std::uint32_t at = std::uint32_t(poff) + 16 * i;
        block->planes[i].n = {F32(at), F32(at + 4), F32(at + 8)};
        block->planes[i].d = F32(at + 12);
    }
    // Runs through the index area once, giving each face its vertex indices and then its edge
    // planes. It ends exactly at the space reserved, because indexTotal was summed over the same
    // edge counts.
    std::int16_t* next = block->indices;
    for (std::int32_t f = 0; f < fcount; ++f) {
        const std::uint32_t at = std::uint32_t(foff) + f * kGldFaceSize;
        MeshFace& face = *::new (block->faces + f) MeshFace{};
        for (int k = 0; k < 6; ++k)
            face.bounds[k] = F32(at + 4 * k);
        face.material = hull ? Material(Text(U32(at + 24), "face material")) : chunkMaterial;
        face.plane = I16(at + 36);
        face.edgeCount = I16(at + 38);
        const std::uint64_t first = U32(at + 28), efirst = U32(at + 32);
        face.vertexIndex = next;
        for (int e = 0; e < face.edgeCount; ++e)
            *next++ = I16(std::uint32_t(ioff + 2 * (first + e)));
        face.edgePlane = next;
        for (int e = 0; e < face.edgeCount; ++e)
            *next++ = I16(std::uint32_t(eoff + 2 * (efirst + e)));
    }
    CGeomMesh* mesh = new ("GEOMLIB::CGeomMesh new") CGeomMesh();
    // Who frees the block depends on how far this got: once a mesh object exists the block goes
    // with it, otherwise it is still loose and is freed directly.
    if (!mesh || !mesh->Init(block, share_, {1.0f, 1.0f, 1.0f})) {
        if (mesh)
            delete mesh; // releases the block it took
        else
            Allocator().Free(block);
        return Fail("no memory for a mesh");
    }
    return mesh;
}

CGeomShape* Builder::Box(std::uint32_t chunk, int depth) {
    // The header and 19 floats end at byte 92, and the inner chunk starts at the fixed position 96
    // instead of being found through an offset. Its header must fit as well.
    if (!Has(chunk, 96 + kGldChunkHeaderSize))
        return Fail("box chunk at %u is cut short", chunk);
    float v[19];
    if (!Floats(chunk + 16, 19, v))
        return nullptr;
    if (v[16] < 0.0f || v[17] < 0.0f || v[18] < 0.0f)
        return Fail("box chunk at %u has a negative half extent", chunk);
    // Tested before anything is allocated, so the inner shape can only be a mesh or a hull.
    if (!IsMesh(TagAt(chunk + 96)))
        return Fail("box chunk at %u is not followed by a mesh", chunk);
    CGeomOBB* box = new ("GEOMLIB::CGeomOBB new") CGeomOBB();
    if (!box)
        return Fail("no memory for a box");
    // The first 16 floats are the frame matrix, and the last three are the half extents.
    std::memcpy(box->frame.m, v, sizeof box->frame.m);
    box->worldFrame = box->frame;
    box->SetHalf(v[16], v[17], v[18]);
    box->inner = Build(chunk + 96, depth + 1, false);
    if (!box->inner) {
        delete box;
        return nullptr;
    }
    return box;
}

CGeomShape* Builder::Skeleton(std::uint32_t chunk, int depth) {
    if (!Has(chunk, 20))
        return Fail("skeleton chunk at %u is cut short", chunk);
    const std::uint32_t n = U32(chunk + 16);
    if (!Has(chunk + 20, std::uint64_t(n) * 8))
        return Fail("skeleton chunk at %u: %u bones do not fit", chunk, n);
    CGeomSkeleton* k = new ("GEOMLIB::CGeomSkeleton new") CGeomSkeleton();
    if (!k || !k->Allocate(int(n))) {
        delete k;
        return Fail("no memory for a skeleton of %u", n);
    }
    // An entry is 8 bytes: the child's offset from the skeleton chunk, then the position of the
    // bone name in the string table.
    for (std::uint32_t i = 0; i < n; ++i) {
        const std::uint32_t entry = chunk + 20 + 8 * i;
        const char* boneName = Text(U32(entry + 4), "bone");
        std::uint32_t at;
        CGeomShape* child = nullptr;
        if (boneName && Relative(chunk, I32(entry), &at))
            child = Build(at, depth + 1, false);
        if (!child) {
            delete k;
            return nullptr;
        }
        int bone = -1;
        if (resolve_)
            resolve_(0, boneName, &bone, nullptr);
        // An unknown bone is no failure. It is logged and its shape is kept under index -1, so a
        // file made for a richer skeleton still loads. Without a resolver this happens to every
        // entry.
        if (bone < 0 || bone > kGldMaxBone) {
            PRINT(PRINT_GENERAL, "LoadShapes - bone \"%s\" is not in the skeleton\n", boneName);
            bone = -1;
        }
        child->parent = k;
        k->bones[i] = {child, bone};
    }
    return k;
}

CGeomShape* Builder::SphereGroup(std::uint32_t chunk) {
    if (!Has(chunk, 28))
        return Fail("sphere group chunk at %u is cut short", chunk);
    const std::int32_t n = I32(chunk + 20);
    if (n < 0 || !Has(chunk + 28, std::uint64_t(n) * 16))
        return Fail("sphere group chunk at %u: %d spheres do not fit", chunk, n);
    // The spheres are read into a temporary first, so the finite and radius checks are finished
    // before the block is allocated. The fourth float of each sphere is its radius.
    std::vector<float> values(std::size_t(n) * 4);
    if (n > 0 && !Floats(chunk + 28, n * 4, values.data()))
        return nullptr;
    for (std::int32_t i = 0; i < n; ++i)
        if (values[std::size_t(i) * 4 + 3] < 0.0f)
            return Fail("sphere group chunk at %u has a negative radius", chunk);
    const std::size_t at = (sizeof(SphereBlock) + 15) & ~std::size_t(15);
    std::uint8_t* mem = static_cast<std::uint8_t*>(Allocator().Alloc(
        at + values.size() * sizeof(float) + 16, "GEOMLIB::CGeomSphereGroup new"));
    if (!mem)
        return Fail("no memory for %d spheres", n);
    SphereBlock* block = ::new (mem) SphereBlock{};
    block->refs = 0;
    block->count = n;
    block->spheres = reinterpret_cast<float(*)[4]>(mem + at);
    // An empty group is accepted; the copy is skipped because an empty vector may have a null data
    // pointer.
    if (n > 0)
        std::memcpy(block->spheres, values.data(), values.size() * sizeof(float));
    CGeomSphereGroup* g = new ("GEOMLIB::CGeomSphereGroup new") CGeomSphereGroup();
    // Ownership of the block works as for a mesh: deleting the group disposes of it, and it is
    // freed directly only if no group was made.
    if (!g || !g->Init(block, share_, {1.0f, 1.0f, 1.0f})) {
        if (g)
            delete g;
        else
            Allocator().Free(block);
        return Fail("no memory for a sphere group");
    }
    return g;
}

CGeomShape* Builder::SphereMesh(std::uint32_t chunk, int depth) {
    if (!Has(chunk, 28))
        return Fail("sphere mesh chunk at %u is cut short", chunk);
    std::uint32_t first, second;
    if (!Relative(chunk, I32(chunk + 20), &first) || !Relative(chunk, I32(chunk + 24), &second))
        return nullptr;
    // Checks both tags before building either part, so a swapped pair of offsets is refused here.
    if (TagAt(first) != GLD_SPHG || !IsMesh(TagAt(second)))
        return Fail("sphere mesh chunk at %u wants a sphere group and a mesh", chunk);
    CGeomSphereMesh* m = new ("GEOMLIB::CGeomSphereMesh new") CGeomSphereMesh();
    if (!m)
        return Fail("no memory for a sphere mesh");
    m->spheres = Build(first, depth + 1, false);
    // The mesh is not attempted once the spheres have failed, and its pointer is set to null
    // explicitly, so the deletion below never meets an unset one.
    m->mesh = m->spheres ? Build(second, depth + 1, false) : nullptr;
    if (!m->spheres || !m->mesh) {
        delete m;
        return nullptr;
    }
    m->spheres->parent = m;
    m->mesh->parent = m;
    return m;
}

} // namespace

CGeomShape* CGeomLib::LoadShapes(const void* image, std::uint32_t size, int share,
                                 NameResolver resolver) {
    // Kept in the library object, so later direct calls of BuildShape resolve names in the same
    // way.
    resolver_ = resolver;
    const auto* bytes = static_cast<const std::uint8_t*>(image);
    // An image too short for a header gives root 0 without being read; the Builder then makes the
    // same size test and reports it.
    const std::uint32_t root = bytes && size >= kGldHeaderSize ? LE_load32(bytes + 12) : 0;
    return BuildShape(image, size, root, share);
}

CGeomShape* CGeomLib::BuildShape(const void* image, std::uint32_t size, std::uint32_t chunk,
                                 int share) {
    // A null image is passed on with size 0, which fails the header test and so yields the usual
    // error report and a null result.
    if (!image)
        return Builder(nullptr, 0, share, resolver_).Shape(chunk);
    Builder builder(static_cast<const std::uint8_t*>(image), size, share, resolver_);
    CGeomShape* shape = builder.Shape(chunk);
    // Covers a failure that was recorded although a shape still came back: the caller gets either
    // a fully valid tree or null.
    if (builder.failed() && shape) {
        delete shape;
        shape = nullptr;
    }
    return shape;
}

} // namespace GEOMLIB
