// The animation runtime's start and stop, its module-wide switches and the
// global-matrix builder of its parts.
#pragma once

#include "lib/platform/math/matrix.h"
#include "lib/zqgl/anim/pose.h"

#include <cstdint>

class CSkeleton;

// Starts the animation module with its pool (init step "InitZRVAnim").
void ANIM_Init();
// Stops it (the teardown of the same step).
void ANIM_Shutdown();
// The pool size that ANIM_Init passes; 0 restores the default.
void ANIM_SetPoolSize(std::uint32_t bytes);
std::uint32_t ANIM_GetPoolSize();

// Free figures get this root scale and no row scale while the switch is on.
constexpr float kPlayerRootScale = 1.0588236f;
// The player-scale switch: off at start, changed only here.
void ANIM_SetPlayerScale(bool on);
bool ANIM_GetPlayerScale();

// The skeleton registered for the players (null when none).
void ANIM_SetPlayerSkeleton(CSkeleton* skeleton);
CSkeleton* ANIM_GetPlayerSkeleton();

// out[i] = local matrix of pose i, times its parent's entry; returns the bone count.
int ANIM_BuildGlobalMatrices(const ZQGLAnim::SkeletonRecord* skeleton, const ZQGLAnim::SQT* pose,
                             CFMatrix4* out);
