#include "support/ai_content.h"

#include "cmn/ai/core/aiobject.h"
#include "cmn/ai/core/statemachine.h"
#include "cmn/render_zqgl/actors/renderactor.h"
#include "cmn/render_zqgl/skeleton/zrvskel.h"
#include "cmn/shell/gametimer.h"
#include "cmn/shell/loop/engine_start.h"
#include "lib/anim/anim.h"
#include "lib/anim/anim_events.h"
#include "lib/anim/player_banks.h"
#include "lib/anim/player_part.h"
#include "lib/anim/player_request.h"
#include "lib/anim/skeleton.h"
#include "lib/platform/files/fileloc.h"
#include "lib/platform/memory/mem.h"

#include "lib/zqgl/symbol_pool.h"

#include <gtest/gtest.h>

#include <cstring>

std::string AIContent::DefaultRoot() {
    return HOCKEY_TEST_CONTENT;
}

bool AIContent::RunStep(const char* name) {
    for (int step = 0; step < ENGINE_INITSTEPS; ++step)
        if (std::strcmp(ENGINE_InitStepName(step), name) == 0)
            return ENGINE_RunInitStep(step);
    return false;
}

AIContent::AIContent(const std::string& root) {
    MEM_init();
    // The pools the shell's start and the match's first step make.
    for (int phase = 0; phase <= 2; ++phase)
        MEM_setuppools(phase);
    g_ZRVTimer.Init(); // the shell's clocks, at the tick's rate
    FILELOC_setroots(root.c_str(), root.c_str());
    FILELOC_setuserroot(root.c_str());
    FILELOC_setinstalltype(0);
    FILELOC_setprompt(nullptr);
    if (!FILELOC_init()) {
        ADD_FAILURE() << "AIContent - the file layer cannot start on " << root;
        return;
    }
    // The match's own loading steps, in their order.
    for (const char* step :
         {"CSkeleton::InitMaxBones", "InitZRVSkeletons", "InitZRVAnim", "LoadPlayerBanks",
          "g_ZRVTimer.ResetSimTimers", "AI_InitObjects", "CHOREO_initialize"})
        if (!RunStep(step)) {
            ADD_FAILURE() << "AIContent - the step " << step << " failed on " << root;
            return;
        }
    if (!SKELETON_Get() || PLAYERBANK_GetCount() == 0) {
        ADD_FAILURE() << "AIContent - no skeleton or player bank in " << root;
        return;
    }
    // The render actors exist in every run, headless too: the motion step
    // moves only actors that have one.
    if (!RENDER_PreInit()) {
        ADD_FAILURE() << "AIContent - the render actors cannot be made";
        return;
    }
    m_loaded = true;
}

AIContent::~AIContent() {
    RENDER_ReleaseActorList();
    AI_DestroyStateMachines();
    AI_DestroyObjects();
    for (int a = 0; a < kPoseActors; ++a)
        FEACTOR_FreePose(a);
    PLAYERANIM_ShutdownAlt();
    PLAYERANIM_Shutdown();
    PLAYERANIM_ReleaseParts();
    PLAYERANIM_SetListenerTable(nullptr);
    PLAYERANIM_ForgetFlagCode();
    ReleasePlayerBanks();
    SKELETON_ReleaseAll();
    ANIM_Shutdown();
    ANIMEVENT_SetSender(nullptr);
    ANIM_SetPlayerSkeleton(nullptr);
    CSkeleton::ResetSharedBuffers();
    FILELOC_shutdown();
    // The loaders' names and types live in the heap the next start resets.
    ZQGL::GetSymbolPool().Destroy();
    ZQGL::GetObjectTypeRegistry().Clear();
    ZQGL::GetRuntimeAllocRegistry().Clear();
}
