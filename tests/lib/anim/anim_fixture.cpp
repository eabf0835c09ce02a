/*
 * Brings the animation runtime up and down around each test and describes the skeletons that tests
 * load. SetUp runs the base fixture before the memory pools; TearDown frees the heap blocks that
 * Image handed out, then resets the animation globals so that nothing carries over, and ends the
 * base fixture last.
 */
#include "anim_fixture.h"

#include "lib/anim/anim.h"
#include "lib/anim/skeleton.h"
#include "lib/platform/memory/heap.h"
#include "lib/platform/memory/mem.h"

#include <cmath>
#include <cstring>

void AnimRuntime::SetUp() {
    ZqglFixture::SetUp();
    MEM_init(); // the pool table, then pool 1 (animation) over heap 0
    MEM_setuppools(0);
}

void AnimRuntime::TearDown() {
    for (std::uint8_t* image : images_)
        HEAP_free(image);
    images_.clear();
    ANIM_Shutdown();
    ANIM_SetPlayerScale(false);
    ANIM_SetPlayerSkeleton(nullptr);
    ANIM_SetPoolSize(0);
    CSkeleton::ResetSharedBuffers();
    ZqglFixture::TearDown();
}

std::uint8_t* AnimRuntime::Image(const std::vector<std::uint8_t>& bytes) {
    auto* p = static_cast<std::uint8_t*>(HEAP_alloc("test image", std::int32_t(bytes.size()), 0));
    std::memcpy(p, bytes.data(), bytes.size());
    images_.push_back(p);
    return p;
}

animwrite::SkeletonSpec TestSkeleton(int bones, const std::string& name) {
    animwrite::SkeletonSpec spec;
    spec.name = name;
    for (int i = 0; i < bones; ++i) {
        animwrite::BoneSpec b;
        b.name = std::string("b").append(std::to_string(i));
        b.parent = i == 0 ? -1 : (i - 1) / 2;
        b.translation[0] = float(i % 3);
        b.translation[1] = 1.0f + float(i % 5);
        b.translation[2] = -float(i % 2);
        // The cosine comes from the sine so that s * s + c * c is 1: for i = 3, s is about 0.2995
        // and c about 0.9541.
        const float s = 0.0998334f * float(i % 4), c = std::sqrt(1 - s * s);
        b.rotation[0] = s;
        b.rotation[3] = c;
        b.bind[13] = -float(i);
        spec.bones.push_back(b);
    }
    return spec;
}
