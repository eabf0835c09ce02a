#include "support/ai_content.h"

#include "cmn/ai/core/aiobject.h"
#include "cmn/ai/core/statemachine.h"
#include "cmn/ai/events/animsend.h"
#include "cmn/ai/match/ctrlassign.h"
#include "cmn/ai/match/flowcalls.h"
#include "cmn/render_zqgl/actors/renderactor.h"
#include "cmn/render_zqgl/skeleton/zrvskel.h"
#include "cmn/shell/gametimer.h"
#include "lib/anim/anim.h"
#include "lib/anim/anim_events.h"
#include "lib/anim/player_banks.h"
#include "lib/anim/player_part.h"
#include "lib/anim/player_request.h"
#include "lib/anim/skeleton.h"
#include "lib/platform/files/fileloc.h"
#include "lib/platform/memory/mem.h"

#include <gtest/gtest.h>

std::string AIContent::DefaultRoot() {
    return HOCKEY_TEST_CONTENT;
}

AIContent::AIContent(const std::string& root) {
    MEM_init();
    // The pools the shell and the match start make.
    for (int phase = 0; phase <= 2; ++phase)
        MEM_setuppools(phase);
    CSkeleton::InitMaxBones(50);
    FILELOC_setroots(root.c_str(), root.c_str());
    FILELOC_setuserroot(root.c_str());
    FILELOC_setinstalltype(0);
    FILELOC_setprompt(nullptr);
    if (!FILELOC_init()) {
        ADD_FAILURE() << "AIContent - the file layer cannot start on " << root;
        return;
    }
    if (!InitZRVSkeletons(nullptr)) {
        ADD_FAILURE() << "AIContent - no skeletons in " << root;
        return;
    }
    g_ZRVTimer.Init(); // the shell's clocks, at the tick's rate
    ANIM_Init();
    ANIMEVENT_SetSender(&ANIMEVENT_GameRelay());
    if (!PLAYERANIM_CreateParts(SKELETON_Get(), kPlayerPartCount)) {
        ADD_FAILURE() << "AIContent - the player figures cannot be made";
        return;
    }
    CPlayerAnimPartArray* parts = PLAYERANIM_GetParts();
    PLAYERANIM_Init(kPlayerRequests, parts, &g_ZRVTimer.m_sim, &g_ZRVTimer.m_display);
    PLAYERANIM_InitAlt(kPlayerAltRequests, parts, &g_ZRVTimer.m_sim, &g_ZRVTimer.m_display);
    if (!LoadPlayerBanks("gamedata/anims.o", "gamedata/zrv.map")) {
        ADD_FAILURE() << "AIContent - no player banks in " << root;
        return;
    }
    AI_ConnectMatchFlow();
    if (!AI_InitObjects() || !CHOREO_initialize()) {
        ADD_FAILURE() << "AIContent - the actors cannot be made";
        return;
    }
    CTRLASSIGN_Init();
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
}
