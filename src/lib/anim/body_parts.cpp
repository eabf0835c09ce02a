#include "lib/anim/body_parts.h"

#include "lib/anim/skeleton.h"
#include "lib/platform/core/print.h"
#include "lib/platform/files/fileloc.h"
#include "lib/platform/memory/heap.h"

#include <cstdint>

namespace {

struct BodySkeleton {
    CSkeleton* skeleton = nullptr;
    void* image = nullptr;
};
BodySkeleton gFace, gLeft, gRight;

void Release(BodySkeleton& b) {
    if (b.skeleton) {
        b.skeleton->Unload();
        delete b.skeleton;
    }
    HEAP_free(b.image);
    b = BodySkeleton{};
}

bool Load(BodySkeleton& b, const char* name, bool packed) {
    if (!name)
        return true;
    void* image = packed ? FILELOC_loadpack(name, 1) : FILELOC_load(name, 1);
    if (!image) {
        PRINT(PRINT_ALERT, "InitBodyPartSkeletons - cannot load \"%s\"\n", name);
        return false;
    }
    auto* skeleton = new CSkeleton;
    if (!skeleton->Load(static_cast<std::uint8_t*>(image), -1)) {
        PRINT(PRINT_ALERT, "InitBodyPartSkeletons - \"%s\" holds no usable skeleton\n", name);
        delete skeleton;
        HEAP_free(image);
        return false;
    }
    b.skeleton = skeleton;
    b.image = image;
    return true;
}

} // namespace

bool InitBodyPartSkeletons(const char* face, const char* leftHand, const char* rightHand,
                           bool packed) {
    BODYPART_ReleaseSkeletons();
    const bool f = Load(gFace, face, packed);
    const bool l = Load(gLeft, leftHand, false);
    const bool r = Load(gRight, rightHand, false);
    return f && l && r;
}

void BODYPART_ReleaseSkeletons() {
    Release(gFace);
    Release(gLeft);
    Release(gRight);
}

CSkeleton* BODYPART_GetFaceSkeleton() {
    return gFace.skeleton;
}

CSkeleton* BODYPART_GetLeftHandSkeleton() {
    return gLeft.skeleton;
}

CSkeleton* BODYPART_GetRightHandSkeleton() {
    return gRight.skeleton;
}
