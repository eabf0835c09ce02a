/*
 * Brings a match up and takes it down again. ENGINE_StartGame opens the renderer, seeds the match
 * generator and runs ENGINE_InitLoop, which walks the numbered steps: runStep does the shell's
 * part of a step, then hands the same number to the services. Step 49 also starts the gameplay,
 * and each step ends with a log line on memory and time. ENGINE_EndGame stops the controller
 * queue, shuts the subsystems down and then empties the input hook.
 */
#include "cmn/shell/engine_start.h"

#include "cmn/fe/loadbar.h"
#include "cmn/fe/snapshot.h"
#include "cmn/game/quit.h"
#include "cmn/replay/replay.h"
#include "cmn/shell/ctrlqueue.h"
#include "cmn/shell/display.h"
#include "cmn/shell/engine.h"
#include "cmn/shell/engine_services.h"
#include "cmn/shell/gametimer.h"
#include "cmn/shell/settings.h"
#include "cmn/shell/startup.h"
#include "lib/cmn/render_zqgl/render.h"
#include "lib/net/nil.h"
#include "lib/platform/core/exitfunc.h"
#include "lib/platform/files/fileloc.h"
#include "lib/platform/input/input.h"
#include "lib/platform/input/window.h"
#include "lib/platform/memory/heap.h"
#include "lib/platform/memory/mem.h"
#include "lib/platform/threads/msgchannel.h"
#include "lib/platform/threads/synctask.h"
#include "lib/platform/threads/thread.h"
#include "sys/msgbox.h"
#include "sys/winmsg.h"

#include <cstdio>
#include <cstring>

namespace {

// The position is the step number less one, so inserting a name shifts every later step against
// the cases in runStep and in the services. Names are only for the log and may repeat:
// CRender::Init is both step 4 and step 9.
constexpr const char* kSteps[ENGINE_INITSTEPS] = {
    "CNSMem::Get",
    "GEOMLIB::GeomLib()->Init",
    "DIR_ClearGameplayCalled",
    "CRender::Init",
    "CAutoReplayManager::Init",
    "EVInit",
    "EVEnable",
    "_InitLoop_Audio",
    "CRender::Init",
    "_InitLoop_LoadingStart",
    "CLoadBarCircle::Init",
    "CLoadBarCircle::Start",
    "Milestone",
    "CSkeleton::InitMaxBones",
    "InitZRVSkeletons",
    "InitZRVAnim",
    "LoadPlayerBanks",
    "g_ZRVTimer.ResetSimTimers",
    "AIARENA_SetRinkSize",
    "Actor_InitCollision",
    "AI_InitObjects",
    "_InitLoop_Replay",
    "CLOCK_Init",
    "ENGINE_GetGamePrefs",
    "tPhysicsEngine",
    "CHOREO_initialize",
    "ANALREPL_Init",
    "RENDER_PreInit",
    "OverlayManager",
    "UGIMAN_Init",
    "RENDER_Init",
    "RENDER_SetPuckTraj",
    "RENDER_SetNetTraj",
    "RENDER_SetNetTraj",
    "_InitLoop_Loading",
    "_InitLoop_BigHead",
    "ACTOR_Initialise",
    "InitBodyPartSkeletons",
    "InitBodyAnimParts",
    "LoadFacialExprBanks",
    "LoadHandAnimBanks",
    "RMLoad",
    "_InitLoop_Loading",
    "ICInit",
    "_InitLoop_AddtoTuner",
    "CM_SetCamSettings",
    "RENDER_Mode",
    "_InitLoop_SavedGames",
    "DIR_Init",
    "_InitLoop_FinalLoading",
    "CSongInfo::SetSongMode",
    "InitDevices2",
    "DIR_Init2",
    "FILELOC_purgepreload",
    "AUDIO_RegisterSynctasks",
    "KORT_CrowdInit",
    "ZRVBC_BroadcastEvent",
    "_InitLoop_TauntStrings",
    "_InitLoop_PostInit",
    "_InitLoop_SavedGames2",
    "GMInitMENU",
    "_InitLoop_MiscAudio",
    "_InitLoop_LoadingComplete",
    "CTRL_StartGame",
    "_InitLoop_LoadingDone",
    "_InitLoop_MiscPC",
    "CrowdControl::Init()",
    "gReplay.Ready",
    "CM_GameplayCoverage",
    "TasmorCameraSystem",
    "_InitLoop_Comms",
};

EngineLogFn gSink = nullptr;
// Set in step 60 and kept until that step runs again, so it still answers for the last match after
// the match has ended.
bool gResumeHighlight = false;

IEngineServices& svc() {
    return ENGINE_Services();
}

// Servicing the tasks is essential here: the window's message pump is one of them, and a bare
// sleep would keep messages from being handled.
void waitForWindow() {
    while (!WINDOW_exists()) {
        SYNCTASK_service(0);
        THREAD_sleep(10);
    }
}

std::int32_t freeBytes() {
    return HEAP_totalfree(0);
}

std::int32_t largestBlock() {
    return HEAP_largestfree(0);
}

// What each step runs, as far as its subsystem exists; steps whose
// subsystem is not built yet only log.
void runStep(int index) {
    // The index counts from 0 and the cases from 1: index 3 runs case 4.
    switch (index + 1) {
    case 1:
        MEM_setuppools(2);
        break;
    case 4:
        waitForWindow();
        CRender::Init(SHELL_Settings()->displayInAWindow == 0);
        break;
    case 6:
        EVInit();
        break;
    case 7:
        EVEnable();
        break;
    case 9: {
        waitForWindow();
        int width = 0, height = 0;
        SHELL_GetDisplayModeSize(int(SHELL_Settings()->gfxMode), &width, &height);
        // The shell runs every display mode at 32 bits.
        CRender::InitMode(float(width), float(height), 32, SHELL_Settings()->displayInAWindow == 0,
                          0);
        break;
    }
    case 31:
    case 42:
        // The shell has nothing else to do in these two steps; the wait makes sure the window
        // exists before the services' part runs below.
        waitForWindow();
        break;
    case 10:
        if (CWindowSnapshot* snapshot = CWindowSnapshot::Get())
            snapshot->Start();
        break;
    case 11:
        CLoadBarCircle::Init();
        break;
    case 12: {
        CLoadBarCircle::Start(&kLoadBarStartPlacement);
        // The cursor's display count to exactly -1: hidden.
        int count = sys::show_cursor(false);
        // At most one of the two loops does anything. A count of -3 is shown twice to reach -1; a
        // count of 2 is hidden three times.
        while (count < -1)
            count = sys::show_cursor(true);
        while (count > -1)
            count = sys::show_cursor(false);
        break;
    }
    case 43:
        if (CWindowSnapshot* snapshot = CWindowSnapshot::Get())
            snapshot->RequestSwitch();
        break;
    case 63:
        // The loading pages stay up until their pacing is done.
        while (CWindowSnapshot::Get() && !CWindowSnapshot::Get()->RequestFinish()) {
            SYNCTASK_service(0);
            THREAD_sleep(10);
        }
        CLoadBarCircle::Shutdown();
        CWindowSnapshot::Destroy();
        break;
    case 18:
        g_ZRVTimer.ResetSimTimers();
        break;
    case 22:
        REPLAY_InitForMatch();
        break;
    case 54:
        FILELOC_purgepreload();
        break;
    case 60:
        // The in-game menus read the marker; their resume entry comes with them.
        gResumeHighlight = svc().Ask(EngineAsk::ResumeKind) == 2;
        break;
    case 64:
        if (g_CtrlCallbacks.start)
            g_CtrlCallbacks.start();
        break;
    case 66: {
        // A saved game or a highlight starts paused; a new match only when
        // the window is gone (except game type 9).
        const std::int32_t resume = svc().Ask(EngineAsk::ResumeKind);
        if (resume == 1 || resume == 2 || (!WINDOW_exists() && svc().Ask(EngineAsk::GameType) != 9))
            svc().Call(EngineOp::RequestPauseFocus);
        break;
    }
    default:
        break;
    }
    // Outside the switch on purpose: steps without a case of their own reach the services too.
    svc().InitStep(index + 1);
}

} // namespace

bool SHELL_IsResumeHighlight() {
    return gResumeHighlight;
}

// Called in step 49, so this pause reset comes before the pause that step 66 may request for a
// resumed game.
void ENGINE_InitGameplay() {
    ENGINE_StartGameplay();
    CTRL_ResetPause();
}

void ENGINE_StartGameplay() {
    svc().Call(EngineOp::StartGameplay);
    // Asked only after the StartGameplay call, which may change the period. Only period 0 gets the
    // reset; -1 or a later period keeps what is there.
    if (svc().Ask(EngineAsk::PeriodWord) == 0)
        ENGINE_ResetGameplay();
    // Makes the next ENGINE_PreTick run the first trajectory pass once.
    ENGINE_FrameState().gameplayReset = 1;
    GAMEFLOW_SetQuit(0);
}

void ENGINE_ResetGameplay() {
    svc().Call(EngineOp::ResetGameplay);
}

// Lighter than ENGINE_StartGameplay: it neither repeats the start call nor sets gameplayReset, and
// outside period 0 it does nothing.
void ENGINE_RestartGameplay() {
    if (svc().Ask(EngineAsk::PeriodWord) == 0)
        ENGINE_ResetGameplay();
}

void ENGINE_StopGameplay() {
    svc().Call(EngineOp::StopGameplay);
}

void ENGINE_SaveUserRecords() {
    svc().Call(EngineOp::SaveUserRecords);
}

const char* ENGINE_InitStepName(int index) {
    // A bad index gives an empty string, not null.
    return index >= 0 && index < ENGINE_INITSTEPS ? kSteps[index] : "";
}

void ENGINE_SetInitLogSink(EngineLogFn sink) {
    gSink = sink;
}

int ENGINE_FormatInitStep(char* out, int size, const char* name, std::int32_t used,
                          std::int32_t freeNow, std::int32_t blockNow, std::int32_t elapsed) {
    // Room for 26 dots and the terminator, the case of an empty name.
    char dots[27];
    int length = int(std::strlen(name));
    // Pads name and dots to 26 characters: "EVInit" has 6 and gets 20 dots. From 25 characters on
    // a single dot remains, so longer names push the columns to the right.
    int count = length >= 25 ? 1 : 26 - length;
    std::memset(dots, '.', std::size_t(count));
    dots[count] = '\0';
    return std::snprintf(out, std::size_t(size),
                         "** %s%s\tUsed = %8d\tFree = %8d\tblock = %8d\ttime = %d\n", name, dots,
                         used, freeNow, blockNow, elapsed);
}

// Used is the drop in free memory: 5000 before and 4200 now log 800, and a step that releases
// memory logs a negative number. The last argument is not used.
void ENGINE_LogInitStep(const char* name, std::int32_t timeBefore, std::int32_t freeBefore,
                        std::int32_t) {
    std::int32_t freeNow = freeBytes();
    char line[160];
    ENGINE_FormatInitStep(line, sizeof line, name, freeBefore - freeNow, freeNow, largestBlock(),
                          g_ZRVTimer.m_ms.GetRaw() - timeBefore);
    if (gSink) {
        gSink(line);
    } else {
        std::fputs(line, stdout);
        std::fflush(stdout);
    }
    // The frame loop does not run during loading, so a started network layer is serviced here,
    // once per step.
    if (NIL_IsStarted())
        NIL_ServiceOnce();
}

void ENGINE_InitLoop() {
    // A latch left over from an earlier match would suppress the first pause request on losing the
    // window.
    ENGINE_FrameState().focusLatch = 0;
    for (int i = 0; i < ENGINE_INITSTEPS; ++i) {
        // The readings are taken before the step, so for step 49 the logged cost includes the
        // gameplay start as well.
        std::int32_t time = g_ZRVTimer.m_ms.GetRaw();
        std::int32_t free = freeBytes();
        std::int32_t block = largestBlock();
        runStep(i);
        if (i + 1 == 49) // the director's set-up calls back the gameplay start
            ENGINE_InitGameplay();
        ENGINE_LogInitStep(kSteps[i], time, free, block);
    }
}

void ENGINE_StartGame() {
    char text[256];
    // The message is fetched before the renderer is tried, ready for the failure branch.
    SHELL_FatalText(ShellFatal::RenderDevice, SHELL_Settings()->languageId, text, sizeof text);
    waitForWindow();
    bool opened = CRender::Init(SHELL_Settings()->displayInAWindow == 0);
    int width = 0, height = 0;
    SHELL_GetDisplayModeSize(int(SHELL_Settings()->gfxMode), &width, &height);
    // A renderer that did not open ends the start. An open one passes if it supports the chosen
    // size or reports either of the two capabilities.
    if (!opened || !(CRender::IsDisplayModeSupported(width, height) ||
                     CRender::QueryCapability(4) || CRender::QueryCapability(0))) {
        sys::message_box(SHELL_FatalTitle(ShellFatal::RenderDevice), text,
                         sys::MessageBoxButtons::Ok);
        CRender::Shutdown();
        CLoadBarCircle::StopDrawing();
        CWindowSnapshot::Destroy();
        EXITFUNC_exit();
    }
    svc().Call(EngineOp::SeedRandom);
    ENGINE_InitLoop();
    // A resumed saved game is drawn from its first tick; a new match holds
    // rendering for four ticks.
    const std::int32_t resume = svc().Ask(EngineAsk::ResumeKind);
    if (resume != 1 && resume != 2)
        ENGINE_FrameState().renderHold = 4;
    // Step 64 has already called the start callback when there is one; this calls it again only if
    // the queue is still idle.
    if (CTRL_IsIdle() && g_CtrlCallbacks.start)
        g_CtrlCallbacks.start();
}

void ENGINE_Shutdown() {
    // Records are saved only after a new match, not after a resumed game or highlight, and before
    // any subsystem is taken down.
    if (svc().Ask(EngineAsk::ResumeKind) == 0)
        ENGINE_SaveUserRecords();
    CTRL_ResetPause();
    SYNCTASK_service(0);
    EVDisable();
    EVFlush();
    // ENGINE_EndGame has already called stop; the idle test avoids a second call once the queue
    // has come to rest.
    if (g_CtrlCallbacks.stop && !CTRL_IsIdle())
        g_CtrlCallbacks.stop();
    ENGINE_StopGameplay();
    FILELOC_purgepreload();
    CReplay::Shutdown();
    CRender::Shutdown();
    // Counterpart of step 1, which set these pools up. It comes last, after the replay and the
    // renderer have shut down.
    MEM_releasepools(2);
}

void ENGINE_EndGame() {
    if (!CTRL_IsIdle() && g_CtrlCallbacks.stop)
        g_CtrlCallbacks.stop();
    ENGINE_Shutdown();
    // Calls the hook until it answers 0; the work is in the condition, so the body stays empty.
    while (INPUT_callhook() != 0) {
    }
}
