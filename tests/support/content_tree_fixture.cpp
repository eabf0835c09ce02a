/*
 * Starts the layers in dependency order and releases them from the top down: poses and player
 * animation first, then banks, skeletons, animation and files, with the base fixture last. StartOn
 * runs the base SetUp itself and must come before LoadPlayerParts, which passes on the skeleton
 * from SKELETON_Get.
 */
#include "support/content_tree_fixture.h"

#include "cmn/render_zqgl/skeleton/zrvskel.h"
#include "lib/anim/anim.h"
#include "lib/anim/player_banks.h"
#include "lib/anim/player_part.h"
#include "lib/anim/player_request.h"
#include "lib/anim/skeleton.h"
#include "lib/platform/files/fileloc.h"
#include "lib/platform/memory/mem.h"

void ContentTreeFixture::StartOn(const std::string& root, int maxBones) {
    ZqglFixture::SetUp();
    MEM_init();
    MEM_setuppools(0);
    ANIM_Init();
    CSkeleton::InitMaxBones(maxBones);
    FILELOC_setroots(root.c_str(), root.c_str());
    FILELOC_setuserroot(root.c_str());
    FILELOC_setinstalltype(0);
    FILELOC_setprompt(nullptr);
    // A failed ASSERT returns from this function only; the caller runs on unless it checks for a
    // fatal failure.
    ASSERT_TRUE(FILELOC_init());
    ASSERT_TRUE(InitZRVSkeletons(nullptr));
}

void ContentTreeFixture::LoadPlayerParts(int requests, CTimeSource* clockA, CTimeSource* clockB) {
    ASSERT_TRUE(LoadPlayerBanks("gamedata/anims.o", "gamedata/zrv.map"));
    ASSERT_TRUE(PLAYERANIM_CreateParts(SKELETON_Get(), requests));
    PLAYERANIM_Init(requests, PLAYERANIM_GetParts(), clockA, clockB);
}

// Runs in full even if LoadPlayerParts was not called.
void ContentTreeFixture::TearDown() {
    for (int a = 0; a < kPoseActors; ++a)
        FEACTOR_FreePose(a);
    PLAYERANIM_Shutdown();
    PLAYERANIM_ReleaseParts();
    PLAYERANIM_SetListenerTable(nullptr);
    PLAYERANIM_ForgetFlagCode();
    ReleasePlayerBanks();
    ReleaseFacialExprBanks();
    ReleaseHandAnimBanks();
    SKELETON_ReleaseAll();
    ANIM_Shutdown();
    ANIM_SetPlayerSkeleton(nullptr);
    CSkeleton::ResetSharedBuffers();
    FILELOC_shutdown();
    ZqglFixture::TearDown();
}
