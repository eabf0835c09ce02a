/*
 * Puts the player figures on a generated skeleton and takes them down again. Start builds in a
 * fixed order: memory, bone limit, skeleton, parts, then the requests with their clocks. SetMode
 * and Mode reach the figures through the shared parts, so they work only between Start and Stop.
 */
#include "support/player_figures.h"

#include "animwrite/animwrite.h"
#include "lib/anim/player_part.h"
#include "lib/anim/player_request.h"
#include "lib/platform/memory/heap.h"
#include "lib/platform/memory/mem.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

bool PlayerFigures::Start() {
    MEM_init();
    MEM_setuppools(0);
    CSkeleton::InitMaxBones(50);
    const std::vector<std::uint8_t> bytes = animwrite::WriteSkeleton(animwrite::PlayerSkeleton());
    // The skeleton is loaded from a heap copy because the vector ends with this function.
    auto* image = static_cast<std::uint8_t*>(HEAP_alloc("skeleton", std::int32_t(bytes.size()), 0));
    if (!image) {
        ADD_FAILURE() << "no room for the skeleton";
        return false;
    }
    std::memcpy(image, bytes.data(), bytes.size());
    if (!skeleton_.Load(image, -1) || !PLAYERANIM_CreateParts(&skeleton_, kPlayerRequests)) {
        ADD_FAILURE() << "the figures cannot be made";
        return false;
    }
    PLAYERANIM_Init(kPlayerRequests, PLAYERANIM_GetParts(), &clockA_, &clockB_);
    for (int h = 0; h < kPlayerRequests; ++h)
        SetMode(h, 0);
    started_ = true;
    return true;
}

void PlayerFigures::Stop() {
    // After a failed Start the requests were never initialised, so they are left alone.
    if (started_)
        for (int h = 0; h < kPlayerRequests; ++h)
            PLAYERANIM_GetRequest(h)->active = nullptr;
    // Takes things down in the reverse of the order Start made them.
    PLAYERANIM_Shutdown();
    PLAYERANIM_ReleaseParts();
    skeleton_.Unload();
    CSkeleton::ReleaseBuffers();
    started_ = false;
}

void PlayerFigures::SetMode(int handle, int mode) {
    PLAYERANIM_GetParts()->GetPlayer(handle)->SetMode(mode);
}

int PlayerFigures::Mode(int handle) {
    return PLAYERANIM_GetParts()->GetPlayer(handle)->GetMode();
}
