/*
 * Starts and stops the animation module and keeps three settings in file-level state: the pool
 * size, the player-scale switch and the player skeleton. The pool size is read when ANIM_Init
 * runs, so ANIM_SetPoolSize has to come first to affect that start. The matrix builder at the end
 * uses none of this state.
 */
#include "lib/anim/anim.h"

#include "lib/anim/skeleton.h"
#include "lib/geomlib/resolver.h"
#include "lib/platform/math/mathproc.h"
#include "lib/zqgl/anim/memory_manager.h"

namespace {

std::uint32_t gPoolSize = 0; // 0: the module's default
bool gPlayerScale = false;
CSkeleton* gPlayerSkeleton = nullptr;

} // namespace

void ANIM_Init() {
    ZQGLAnim::Init(ANIM_GetPoolSize(), 0);
}

void ANIM_Shutdown() {
    ZQGLAnim::Shutdown();
}

void ANIM_SetPoolSize(std::uint32_t bytes) {
    gPoolSize = bytes;
}

std::uint32_t ANIM_GetPoolSize() {
    return gPoolSize ? gPoolSize : ZQGLAnim::DefaultPoolSize();
}

void ANIM_SetPlayerScale(bool on) {
    gPlayerScale = on;
}

bool ANIM_GetPlayerScale() {
    return gPlayerScale;
}

namespace {
// The collision library resolves its templates' bone names on the player
// skeleton through this.
class PlayerBones final : public GEOMLIB::IBoneLookup {
public:
    int FindBone(const char* name) const override {
        return gPlayerSkeleton ? gPlayerSkeleton->FindBone(name) : -1;
    }
};
const PlayerBones gPlayerBones;
} // namespace

void ANIM_SetPlayerSkeleton(CSkeleton* skeleton) {
    gPlayerSkeleton = skeleton;
    GEOMLIB::SetBoneLookup(skeleton ? &gPlayerBones : nullptr);
}

CSkeleton* ANIM_GetPlayerSkeleton() {
    return gPlayerSkeleton;
}

int ANIM_BuildGlobalMatrices(const ZQGLAnim::SkeletonRecord* skeleton, const ZQGLAnim::SQT* pose,
                             CFMatrix4* out) {
    // Parents have to come before their children in the bone order, because out[parent] must
    // already be global when bone i is multiplied by it.
    for (int i = 0; i < skeleton->boneCount; ++i) {
        ZQGLAnim::SQT_BuildMatrix(pose[i], out[i]);
        const int parent = skeleton->Bone(i).parent;
        if (parent >= 0)
            ZQGLAnim::gpMatrixMultiply(&out[i], &out[parent], &out[i]); // out[i] x out[parent]
    }
    return skeleton->boneCount;
}
