// Feeds arbitrary bytes to the collision shape-file builder. The first byte
// picks the share flag; the rest is the image. A tree that builds must
// survive placing, every pair test against a few probes, cloning at uniform
// and stretched scales, and deletion.
#include "lib/geomlib/geomlib.h"
#include "lib/geomlib/resolver.h"
#include "lib/geomlib/shapes.h"
#include "lib/platform/core/print.h"
#include "lib/platform/memory/mem.h"

#include <cstring>
#include <vector>

namespace {

void ignore(const char*, ...) {}

class Bones final : public GEOMLIB::IBoneLookup {
public:
    int FindBone(const char* name) const override {
        static const char* const names[] = {"root", "pelvis", "spine", "head", "l_hand", "r_hand"};
        for (int i = 0; i < 6; ++i)
            if (std::strcmp(names[i], name) == 0)
                return i * 7; // sparse indices, up to 35
        return -1;
    }
};

void Probe(GEOMLIB::CGeomShape* s) {
    using namespace GEOMLIB;
    static CGeomRay ray;
    static CGeomSphere sphere;
    static CGeomOBB box;
    static CGeomCone cone;
    static bool placed = false;
    if (!placed) {
        ray.Set({-50, 1, 2, 1}, {1, 0, 0, 0}, 2, 100);
        ray.Transform(&g_IdentityMatrix, 1);
        sphere.SetRadius(3);
        sphere.Transform(&g_IdentityMatrix, 1);
        box.SetHalf(4, 5, 6);
        box.Transform(&g_IdentityMatrix, 1);
        cone.Set({0, -20, 0, 1}, {0, 1, 0, 1}, 40, 1, 3);
        cone.Transform(&g_IdentityMatrix, 1);
        placed = true;
    }
    CContactList list;
    CGeomShape* probes[] = {&ray, &sphere, &box, &cone};
    for (CGeomShape* p : probes) {
        s->Collide(p, &list);
        p->Collide(s, &list);
    }
    list.Release();
    GeomLib()->ResetContacts();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool ready = [] {
        MEM_ensureinit();
        MEM_init();
        MEM_createpool(MP_GEOMLIB, 0, "MP_GEOMLIB", 0, -1);
        REPORT_setroutine(ignore);
        PRINT_setchannel(PRINT_GENERAL, false);
        static Bones bones;
        GEOMLIB::SetBoneLookup(&bones);
        GEOMLIB::GeomLib()->Init(&GEOMLIB::GamePoolAllocator(), 64);
        return true;
    }();
    (void)ready;
    if (size < 1 || size > (1u << 16))
        return 0;
    // A copy of exactly the image, so reads past it are caught.
    std::vector<std::uint8_t> image(data + 1, data + size);
    using namespace GEOMLIB;
    CGeomShape* s =
        GeomLib()->LoadShapes(image.empty() ? nullptr : image.data(), std::uint32_t(image.size()),
                              data[0] & 1, BODYCOLL_ResolveName);
    if (!s)
        return 0;
    static std::vector<CFMatrix4> pose(64, g_IdentityMatrix);
    s->Transform(s->type == GEOM_SKELETON ? pose.data() : &g_IdentityMatrix, 1);
    Probe(s);
    for (CFVector3 scale : {CFVector3{2, 2, 2}, CFVector3{1, 2, 1}}) {
        if (CGeomShape* c = s->Clone(scale)) {
            c->Transform(c->type == GEOM_SKELETON ? pose.data() : &g_IdentityMatrix, 1);
            Probe(c);
            delete c;
        }
    }
    delete s;
    return 0;
}
