#include "cmn/shell/loop/engine_start.h"
#include "cmn/ingame_ui/gameinput.h"
#include "cmn/shell/loop/headless.h"
#include "cmn/shell/loop/matchresult.h"
#include "cmn/shell/loop/onlinematch.h"
#include "cmn/shell/mainwindow.h"

#include "cmn/ai/airecords.h"
#include "cmn/ai/core/actorsetup.h"
#include "cmn/ai/core/aiactor.h"
#include "cmn/ai/core/aiarena.h"
#include "cmn/ai/core/aiobject.h"
#include "cmn/ai/core/aisolver.h"
#include "cmn/ai/core/aitrajectory.h"
#include "cmn/ai/core/aituning.h"
#include "cmn/ai/core/seats.h"
#include "cmn/ai/core/shotrecord.h"
#include "cmn/ai/core/statemachine.h"
#include "cmn/ai/events/animsend.h"
#include "cmn/ai/events/broadcaster.h"
#include "cmn/ai/events/cues.h"
#include "cmn/ai/events/eventids.h"
#include "cmn/ai/flowstate.h"
#include "cmn/ai/match/choreoplay.h"
#include "cmn/ai/match/clock.h"
#include "cmn/ai/match/ctrlassign.h"
#include "cmn/ai/match/faceoff.h"
#include "cmn/ai/match/fight.h"
#include "cmn/ai/match/flowcalls.h"
#include "cmn/ai/match/gameflow.h"
#include "cmn/ai/match/matchend.h"
#include "cmn/ai/match/quit.h"
#include "cmn/ai/match/restart.h"
#include "cmn/ai/match/secondevents.h"
#include "cmn/ai/match/situation.h"
#include "cmn/ai/match/subscriptions.h"
#include "cmn/ai/matchstate.h"
#include "cmn/ai/rink.h"
#include "cmn/ai/snapshot/milestone.h"
#include "cmn/ai/team/bench.h"
#include "cmn/ai/team/defence/ccheck.h"
#include "cmn/ai/team/defence/cstickcheck.h"
#include "cmn/ai/team/effectobj.h"
#include "cmn/ai/team/goalie/goaliepose.h"
#include "cmn/ai/team/goalie/goaliesave.h"
#include "cmn/ai/team/offence/cshoot.h"
#include "cmn/ai/team/offence/deke.h"
#include "cmn/ai/team/offence/offcoach.h"
#include "cmn/ai/team/strat_faceoff.h"
#include "cmn/ai/tutorial/lessonmgr.h"
#include "cmn/ai/tutorial/streamhold.h"
#include "cmn/audio/audiomgr.h"
#include "cmn/audio/matchcues.h"
#include "cmn/fe/loadbar.h"
#include "cmn/fe/snapshot.h"
#include "cmn/gameinterface/gamedata.h"
#include "cmn/gameinterface/gameprefs.h"
#include "cmn/gameinterface/savedgames.h"
#include "cmn/ingame_ui/menucues.h"
#include "cmn/ingame_ui/msound.h"
#include "cmn/ingame_ui/toolkit.h"
#include "cmn/overlays/overlayart.h"
#include "cmn/overlays/overlaymgr.h"
#include "cmn/overlays/overlaysetup.h"
#include "cmn/render_zqgl/actors/renderactor.h"
#include "cmn/render_zqgl/matchview.h"
#include "cmn/render_zqgl/renderinit.h"
#include "cmn/render_zqgl/rensys.h"
#include "cmn/render_zqgl/rmload.h"
#include "cmn/render_zqgl/skeleton/zrvskel.h"
#include "cmn/render_zqgl/spray.h"
#include "cmn/render_zqgl/tuning.h"
#include "cmn/replay/autoreplay.h"
#include "cmn/replay/director.h"
#include "cmn/replay/gamecam/camera.h"
#include "cmn/replay/gamecam/transplay.h"
#include "cmn/replay/presentcam.h"
#include "cmn/replay/replay.h"
#include "cmn/shell/ctrlqueue.h"
#include "cmn/shell/display.h"
#include "cmn/shell/gametimer.h"
#include "cmn/shell/loop/engine.h"
#include "cmn/shell/settings.h"
#include "cmn/shell/startup.h"
#include "cmn/shell/userlog.h"
#include "cmn/storyteller2/storyteller.h"
#include "lib/anim/anim.h"
#include "lib/anim/body_parts.h"
#include "lib/anim/player_banks.h"
#include "lib/anim/player_part.h"
#include "lib/anim/player_request.h"
#include "lib/anim/skeleton.h"
#include "lib/anim/trajectory.h"
#include "lib/cmn/render_zqgl/render.h"
#include "lib/geomlib/allocator.h"
#include "lib/geomlib/geomlib.h"
#include "lib/geomlib/physics.h"
#include "lib/net/nil.h"
#include "lib/platform/core/exitfunc.h"
#include "lib/platform/core/print.h"
#include "lib/platform/files/fileloc.h"
#include "lib/platform/input/input.h"
#include "lib/platform/input/window.h"
#include "lib/platform/math/random.h"
#include "lib/platform/memory/heap.h"
#include "lib/platform/memory/mem.h"
#include "lib/platform/threads/msgchannel.h"
#include "lib/platform/threads/synctask.h"
#include "lib/platform/threads/thread.h"
#include "sys/gfx_backend.h"
#include "sys/gfx_gl.h"
#include "sys/msgbox.h"
#include "sys/winmsg.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {

EngineLogFn gSink = nullptr;
bool s_stepfailed = false;
// The name of the step whose failure ended the last initialisation.
const char* s_failedstep = nullptr;
bool gResumeHighlight = false;

// The set-up's resume kind: 0 new, 1 saved game, 2 highlight, 3 quit.
std::int32_t resumeKind() {
    return g_GameData.savedGameMode;
}

std::int32_t freeBytes() {
    return HEAP_totalfree(0);
}

std::int32_t largestBlock() {
    return HEAP_largestfree(0);
}

// An empty step or a marker: it only logs.
void nothing() {}

// A step whose subsystem is not built far enough to know what it sets only
// logs.
void notBuilt() {}

void initSkeletons() {
    // Free figures keep the plain root scale in a match, headless too.
    ANIM_SetPlayerScale(false);
    // Without the file the players have no skeleton: the step reports and the
    // match goes on without posed figures.
    InitZRVSkeletons(nullptr);
}

// The animation start-up: the module, the figures over the player skeleton
// and the two request sets, on the simulation and display clocks.
void initAnimation() {
    ANIM_Init();
    ANIMEVENT_SetSender(&ANIMEVENT_GameRelay());
    CSkeleton* skeleton = SKELETON_Get();
    if (skeleton && !PLAYERANIM_CreateParts(skeleton, kPlayerPartCount))
        PRINT(PRINT_ALERT, "InitZRVAnim - the player figures cannot be made\n");
    CPlayerAnimPartArray* parts = PLAYERANIM_GetParts();
    PLAYERANIM_Init(kPlayerRequests, parts, &g_ZRVTimer.m_sim, &g_ZRVTimer.m_display);
    PLAYERANIM_InitAlt(kPlayerAltRequests, parts, &g_ZRVTimer.m_sim, &g_ZRVTimer.m_display);
}

void shutdownAnimation() {
    PLAYERANIM_ShutdownAlt();
    PLAYERANIM_Shutdown();
    PLAYERANIM_ReleaseParts();
    ANIM_Shutdown();
    ANIMEVENT_SetSender(nullptr);
}

void setupPools() {
    MEM_setuppools(2);
}

// A run shown in a window that cannot open its device ends naming why.
[[noreturn]] void windowFailed(const char* why) {
    const auto* gl = dynamic_cast<const sys::GlGfxSystem*>(CRender::GetSystem());
    if (!why)
        why = gl && !gl->LastError().empty() ? gl->LastError().c_str()
                                             : "the OpenGL system did not start";
    std::fprintf(stderr, "hockey - --window: the OpenGL device cannot be made: %s\n", why);
    std::fflush(stdout);
    std::fflush(stderr);
    EXITFUNC_runall();
    _exit(2);
}

void openRender() {
    WaitForMainWindow();
    CRender::Init(SHELL_Settings()->displayInAWindow == 0);
}

// The mode in the shell's own window: the device makes no second one.
void openRenderMode() {
    WaitForMainWindow();
    int width = 0, height = 0;
    HEADLESS_GameModeSize(&width, &height);
    if (CRender::InitMode(float(width), float(height), WINDOW_getmainwindow(),
                          SHELL_Settings()->displayInAWindow == 0, 0))
        return;
    // A run on the null graphics system draws nothing and ships no render
    // methods: with its device made it goes on without them.
    if (sys::GfxBackendFromEnvironment(sys::GfxBackend::OpenGL) == sys::GfxBackend::Null &&
        CRender::GetGfxDevice() != nullptr) {
        PRINT(PRINT_ALERT, "CRender::InitMode - the null graphics run goes on without render "
                           "methods\n");
        return;
    }
    // A run shown in a window ends naming the cause: no other backend takes
    // over mid-run.
    if (const HeadlessRun* run = SHELL_GetHeadlessRun(); run && run->window)
        windowFailed(nullptr);
    char text[256];
    SHELL_FatalText(ShellFatal::RenderDevice, SHELL_Settings()->languageId, text, sizeof text);
    sys::message_box(SHELL_FatalTitle(ShellFatal::RenderDevice), text, sys::MessageBoxButtons::Ok);
    s_stepfailed = true;
}

void startLoadingPages() {
    if (CWindowSnapshot* snapshot = CWindowSnapshot::Get())
        snapshot->Start();
}

void startLoadBar() {
    CLoadBarCircle::Start(&kLoadBarStartPlacement);
    // The cursor's display count to exactly -1: hidden.
    int count = sys::show_cursor(false);
    while (count < -1)
        count = sys::show_cursor(true);
    while (count > -1)
        count = sys::show_cursor(false);
}

void createMilestones() {
    CMilestone::Create();
    MILESTONE_ClearRequests();
}

void resetSimTimers() {
    g_ZRVTimer.ResetSimTimers();
}

void switchLoadingPage() {
    if (CWindowSnapshot* snapshot = CWindowSnapshot::Get())
        snapshot->RequestSwitch();
}

// The director's set-up fills the AI tuning from the set-up's settings
// block, then calls back the gameplay start.
void initDirector() {
    DIR_Init();
    AITUNE_Init(g_GameData.sliders);
    ENGINE_InitGameplay();
}

// The scene's own step once the match's broadcaster exists (the gameplay
// start of "DIR_Init" makes it): the crowd's reactions and the puck's spray
// on its bounces subscribe here, after the simulation's own subscribers.
void initSceneEvents() {
    CrowdControl::Init();
    SPRAY_SubscribePuck(true);
}

void announceGameStart() {
    ZRVBC_BroadcastEvent(EV_GAME_START);
}

// The match's preferences, and the render layer's detail switches from the
// settings.
void gamePrefs() {
    ENGINE_GetGamePrefs();
    if (CTuningRegistry* holder = TUNING_Get()) {
        const ShellSettings* settings = SHELL_Settings();
        const std::uint32_t details[RENDER_DETAIL_COUNT] = {
            settings->reflectionsEnable, settings->iceTexture,    settings->puckShadow,
            settings->offplayArena,      settings->offplayPlayer, settings->onplayArena,
            settings->onplayPlayer,      settings->lightingEnable};
        for (int i = 0; i < RENDER_DETAIL_COUNT; ++i)
            holder->detail[i] = details[i];
    }
}

void setSideWords() {
    for (std::uint32_t& word : g_GameData.sideSettings)
        word = (word & ~(1u << 11)) | (1u << 20);
}

void markHighlight() {
    // The in-game menus read the marker; their resume entry comes with them.
    gResumeHighlight = resumeKind() == 2;
}

void finishLoading() {
    // The loading pages stay up until their pacing is done; an unpaced run
    // does not wait for it.
    const HeadlessRun* run = SHELL_GetHeadlessRun();
    const bool paced = !run || !run->unpaced;
    while (paced && CWindowSnapshot::Get() && !CWindowSnapshot::Get()->RequestFinish()) {
        SYNCTASK_service(0);
        THREAD_sleep(10);
    }
    CLoadBarCircle::Shutdown();
    CWindowSnapshot::Destroy();
}

void startControllerQueue() {
    // The in-game input is the queue's producer of player records.
    GMENU_InitInput();
    GMENU_PostAssignment();
    CTRL_StartGame();
}

void pauseResumedGame() {
    // A saved game or a highlight starts paused; a new match only when the
    // window is gone (except game type 9).
    const std::int32_t resume = resumeKind();
    if (resume == 1 || resume == 2 || (!WINDOW_exists() && g_GameData.gameMode != 9))
        ENGINE_Step("RequestPauseFocus");
}

// A match needs every actor: a failed creation fails the step. The actors
// tell the match flow from their first set-up on.
void initObjects() {
    AI_ConnectMatchFlow();
    if (!AI_InitObjects()) {
        s_stepfailed = true;
        return;
    }
    CTRLASSIGN_Init();
}

// A match needs every state machine: a failed creation fails the step.
void initStateMachines() {
    if (!CHOREO_initialize())
        s_stepfailed = true;
}

// The render-system state and the render actors exist in every run,
// headless too.
void preInitRender() {
    if (!RENDER_PreInitState() || !RENDER_PreInit())
        s_stepfailed = true;
    CROWD_RegisterReplay();
}

// The scene's start-up in its pieces; the overlay manager's creation comes
// between them when the overlays are built.
void initRender() {
    WaitForMainWindow();
    COverlayManager::Create();
    // No match starts with half the overlay art; the load named what is missing.
    if (OVERLAYART_LoadedHalf())
        s_stepfailed = true;
    RENDER_InitViews(ENGINE_GamePrefs());
    RENDER_InitScene(ENGINE_GamePrefs(), &g_ZRVTimer.m_sim, OVERLAYART_GetLibrary(0));
}

// The scene's models, textures and arena, headless too; a load that cannot
// make its objects fails the step.
void loadRenderModels() {
    WaitForMainWindow();
    if (!RMLoad(ENGINE_GamePrefs()))
        s_stepfailed = true;
}

// The trajectory an actor moves by, null before the actors exist.
CTrajectory* actorTrajectory(int handle) {
    const CAIObject* o = AIOBJ_Get(handle);
    return o && o->trajectory ? o->trajectory->trajectory : nullptr;
}

// A name the sequence logs twice is told apart in the step trace by its
// trace name.
struct InitStep {
    const char* name;
    void (*run)();
    const char* trace = nullptr;
};

constexpr InitStep kSteps[ENGINE_INITSTEPS] = {
    {"CNSMem::Get", setupPools},
    {"GEOMLIB::GeomLib()->Init",
     [] {
         GEOMLIB::GeomLib()->Init(&GEOMLIB::GamePoolAllocator(), GEOMLIB::CGeomLib::kGameContacts);
     }},
    {"DIR_ClearGameplayCalled", DIR_ClearGameplayCalled},
    {"CRender::Init", openRender},
    {"CAutoReplayManager::Init", CAutoReplayManager::Init},
    {"EVInit", [] { EVInit(); }},
    {"EVEnable", [] { EVEnable(); }},
    // The audio start-up also picks the match's menu sounds.
    {"_InitLoop_Audio", [] { AUDIO_InitMatch(), MSOUND_SelectTable(1); }},
    {"CRender::Init", openRenderMode, "CRender::Init#2"},
    {"_InitLoop_LoadingStart", startLoadingPages},
    {"CLoadBarCircle::Init", [] { CLoadBarCircle::Init(); }},
    {"CLoadBarCircle::Start", startLoadBar},
    {"Milestone", createMilestones},
    {"CSkeleton::InitMaxBones", [] { CSkeleton::InitMaxBones(50); }},
    {"InitZRVSkeletons", initSkeletons},
    {"InitZRVAnim", initAnimation},
    {"LoadPlayerBanks", [] { LoadPlayerBanks("gamedata/anims.o", "gamedata/zrv.map"); }},
    {"g_ZRVTimer.ResetSimTimers", resetSimTimers},
    {"AIARENA_SetRinkSize", AIARENA_SetRinkSize},
    // A missing archive is reported; the players then play without body sets.
    {"Actor_InitCollision", [] { Actor_InitCollision(); }},
    // The controller slots come with the match actors.
    {"AI_InitObjects", initObjects},
    {"_InitLoop_Replay", REPLAY_InitForMatch},
    {"CLOCK_Init", CLOCK_Init},
    {"ENGINE_GetGamePrefs", gamePrefs},
    {"tPhysicsEngine", PHYSICS_Init},
    {"CHOREO_initialize", initStateMachines},
    {"ANALREPL_Init", nothing},
    {"RENDER_PreInit", preInitRender},
    {"OverlayManager", OverlayManager},
    {"UGIMAN_Init", UGIMAN_Init},
    {"RENDER_Init", initRender},
    {"RENDER_SetPuckTraj", [] { RENDER_SetPuckTraj(actorTrajectory(AI_HANDLE_PUCK)); }},
    {"RENDER_SetNetTraj", [] { RENDER_SetNetTraj(actorTrajectory(AI_HANDLE_NET_NEG), 0); }},
    {"RENDER_SetNetTraj", [] { RENDER_SetNetTraj(actorTrajectory(AI_HANDLE_NET_POS), 1); },
     "RENDER_SetNetTraj#2"},
    {"_InitLoop_Loading", nothing},
    {"_InitLoop_BigHead", ACTOR_InitBigHead},
    {"ACTOR_Initialise", ACTOR_Initialise},
    {"InitBodyPartSkeletons",
     [] {
         InitBodyPartSkeletons("gamedata/faceskel.o", "gamedata/lhandsk.o", "gamedata/rhandsk.o",
                               true);
     }},
    {"InitBodyAnimParts",
     [] { InitBodyAnimParts(kPlayerPartCount, &g_ZRVTimer.m_display, &g_ZRVTimer.m_display); }},
    {"LoadFacialExprBanks",
     [] { LoadFacialExprBanks("gamedata/faceexpr.o", "gamedata/faceexpr.map"); }},
    {"LoadHandAnimBanks",
     [] { LoadHandAnimBanks("gamedata/handanim.o", "gamedata/handanim.map"); }},
    {"RMLoad", loadRenderModels},
    {"_InitLoop_Loading", switchLoadingPage, "_InitLoop_Loading#2"},
    // The in-game menus' interface font comes with their screens.
    {"ICInit", [] { ICInit(nullptr); }},
    {"_InitLoop_AddtoTuner", nothing},
    {"CM_SetCamSettings", [] { CM_SetCamSettings(); }},
    {"RENDER_Mode", [] { RENDER_Mode(0); }},
    {"_InitLoop_SavedGames", ENGINE_InitSavedGames},
    {"DIR_Init", initDirector},
    {"_InitLoop_FinalLoading", nothing},
    {"CSongInfo::SetSongMode", [] { CSongInfo::SetSongMode(1); }},
    {"InitDevices2", nothing},
    {"DIR_Init2", DIR_Init2},
    {"FILELOC_purgepreload", FILELOC_purgepreload},
    {"AUDIO_RegisterSynctasks", AUDIO_RegisterSynctasks},
    {"KORT_CrowdInit", KORT_CrowdInit},
    {"ZRVBC_BroadcastEvent", announceGameStart},
    {"_InitLoop_TauntStrings", nothing},
    {"_InitLoop_PostInit", setSideWords},
    {"_InitLoop_SavedGames2", markHighlight},
    {"GMInitMENU", GMInitMENU},
    {"_InitLoop_MiscAudio", notBuilt},
    {"_InitLoop_LoadingComplete", finishLoading},
    {"CTRL_StartGame", startControllerQueue},
    {"_InitLoop_LoadingDone", nothing},
    {"_InitLoop_MiscPC", pauseResumedGame},
    {"CrowdControl::Init()", initSceneEvents},
    {"gReplay.Ready", REPLAY_Ready},
    {"CM_GameplayCoverage", [] { CM_GameplayCoverage(0); }},
    {"TasmorCameraSystem", TasmorCameraSystem},
    {"_InitLoop_Comms", ENGINE_InitComms},
};

// The profile records are packed 284-byte records, so the block's bytes can
// be taken as records in place.
UserRecord* controllerSlots() {
    return reinterpret_cast<UserRecord*>(g_GameData.controllerProfiles);
}

} // namespace

bool SHELL_IsResumeHighlight() {
    return gResumeHighlight;
}

void ENGINE_InitGameplay() {
    ENGINE_StartGameplay();
    CTRL_ResetPause();
}

void ENGINE_StartGameplay() {
    // The owners' subscriptions follow the broadcaster's own, in this order
    // (it is the dispatch order); a broadcaster made earlier has them already.
    if (ZRVBC_RegisterSubscribers())
        OFFCOACH_Subscribe();
    AI_ConnectMatchFlow(); // again for a gameplay start without the loading steps
    MATCHSTATE_Reset();
    // The first period is played with the ends switched; each period start
    // toggles them from here.
    MATCH().endsflag = 1;
    AIACTOR_CreateSkaters();
    COACH_CreateAll();
    FIGHT_Create();
    AIARENA_InitNetRects();
    CCHECK_LoadData();
    DEKETREE_Load();
    GOALIE_LoadCoverageFile("gamedata/goalcov.bin");
    SHOT_CreateReferencePoints();
    // The reset clears the generator that game start seeded: seed it again so
    // the match plays with its set-up's seed.
    AIUTIL_SeedRandom();
    GAME_SetStoppage();
    ENGINE_FrameState().clockHold = 1;
    STREAMHOLD_Create();
    EFFECTOBJ_CreatePool();
    LESSONMGR_Create();
    LESSONMGR_UpdateEnabled();
    // The reset cleared the assignment switch: the set-up's controllers take
    // their players from the first tick.
    AI_EnableControlSlots();
    if (MATCH().period == 0)
        ENGINE_ResetGameplay();
    ENGINE_FrameState().gameplayReset = 1;
    GAMEFLOW_SetQuit(0);
}

void ENGINE_ResetGameplay() {
    // A restore the last game asked for has nothing left to restore.
    const std::int32_t request = MILESTONE_GetRequestState();
    if (request == 1 || request == 5)
        MILESTONE_SetRequestState(0);
    AI_ResetAndInitObjects();
    GOALIE_CreateBodyVolumes();
    AI_CreateNetVolumes();
    AIACTOR_ResetForGame();
    BENCH_InitSeats();
    DOORS_Reset();
    AI_PlaceLineupsOnIce();
    SHOOTOUT_Reset();
    SECONDEVENTS_Reset();
    CStoryteller::Create();
    GAMEFLOW_NewGame();
}

void ENGINE_RestartGameplay() {
    if (MATCH().period == 0)
        ENGINE_ResetGameplay();
}

void ENGINE_StopGameplay() {
    AISOLVER_Clear();
    AI_DestroyObjects();
    LESSONMGR_Destroy();
    STREAMHOLD_Destroy();
    EFFECTOBJ_FreePool();
    CCHECK_ReleaseData();
    DEKETREE_Free();
    SHOT_FreeReferencePoints();
    FIGHT_Destroy();
    ZRVBC_Destroy();
    CMilestone::Destroy();
    MILESTONE_ClearRequests();
    // The records that live in files rather than in what gameplay start
    // makes: back as the process started, so a next match replays the first.
    AI_ReleaseRecords();
    GAMEFLOW_Release();
    MATCHSTATE_Release();
    SHOT_ResetRecords();
    FACEOFFDRAW_Reset();
    FACEOFFSTRAT_Reset();
    SITUATION_Reset();
    CSTICK_ClearFollowUps();
}

void ENGINE_SaveUserRecords() {
    GAMEFLOW_CheckPeriodEnd(0);
    // Not while a highlight plays back, nor after the in-game quit.
    if (g_GameData.savedGameMode > 1)
        return;
    UserRecord* slots = controllerSlots();
    for (int i = 0; i < USERLOG_SLOTS; ++i)
        if (slots[i].index != 0)
            USERLOG_WriteRecord(&slots[i]);
}

const char* ENGINE_InitStepName(int index) {
    return index >= 0 && index < ENGINE_INITSTEPS ? kSteps[index].name : "";
}

const char* ENGINE_InitStepTraceName(int index) {
    if (index < 0 || index >= ENGINE_INITSTEPS)
        return "";
    return kSteps[index].trace ? kSteps[index].trace : kSteps[index].name;
}

bool ENGINE_RunInitStep(int index) {
    if (index < 0 || index >= ENGINE_INITSTEPS)
        return false;
    ENGINE_Step(ENGINE_InitStepTraceName(index));
    s_stepfailed = false;
    kSteps[index].run();
    return !s_stepfailed;
}

void ENGINE_SetInitLogSink(EngineLogFn sink) {
    gSink = sink;
}

int ENGINE_FormatInitStep(char* out, int size, const char* name, std::int32_t used,
                          std::int32_t freeNow, std::int32_t blockNow, std::int32_t elapsed) {
    char dots[27];
    int length = int(std::strlen(name));
    int count = length >= 25 ? 1 : 26 - length;
    std::memset(dots, '.', std::size_t(count));
    dots[count] = '\0';
    return std::snprintf(out, std::size_t(size),
                         "** %s%s\tUsed = %8d\tFree = %8d\tblock = %8d\ttime = %d\n", name, dots,
                         used, freeNow, blockNow, elapsed);
}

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
    if (NIL_IsStarted())
        NIL_ServiceOnce();
}

bool ENGINE_InitLoop() {
    ENGINE_FrameState().focusLatch = 0;
    s_failedstep = nullptr;
    for (int i = 0; i < ENGINE_INITSTEPS; ++i) {
        std::int32_t time = g_ZRVTimer.m_ms.GetRaw();
        std::int32_t free = freeBytes();
        std::int32_t block = largestBlock();
        const bool ok = ENGINE_RunInitStep(i);
        ENGINE_LogInitStep(kSteps[i].name, time, free, block);
        if (!ok) {
            s_failedstep = kSteps[i].name;
            return false;
        }
    }
    return true;
}

void ENGINE_StartGame() {
    char text[256];
    SHELL_FatalText(ShellFatal::RenderDevice, SHELL_Settings()->languageId, text, sizeof text);
    WaitForMainWindow();
    bool opened = CRender::Init(SHELL_Settings()->displayInAWindow == 0);
    int width = 0, height = 0;
    SHELL_GetDisplayModeSize(int(SHELL_Settings()->gfxMode), &width, &height);
    if (!opened || !(CRender::IsDisplayModeSupported(width, height) ||
                     CRender::QueryCapability(4) || CRender::QueryCapability(0))) {
        if (const HeadlessRun* run = SHELL_GetHeadlessRun(); run && run->window)
            windowFailed(opened ? "the display mode is not supported" : nullptr);
        sys::message_box(SHELL_FatalTitle(ShellFatal::RenderDevice), text,
                         sys::MessageBoxButtons::Ok);
        CRender::Shutdown();
        CLoadBarCircle::StopDrawing();
        CWindowSnapshot::Destroy();
        EXITFUNC_exit();
    }
    AIUTIL_SeedRandom();
    // What the match presents repeats from the match's own seed, from its
    // first draw in the initialisation sequence (the officials' looks, the
    // intro tune) on.
    RAND_SeedPresentation(g_GameData.seed);
    if (!ENGINE_InitLoop()) {
        // A match that cannot be built is a failure, never a quiet end: the
        // step says what could not be made (its loads named their files).
        std::fprintf(stderr, "ENGINE_StartGame - the match cannot start: step \"%s\" failed\n",
                     s_failedstep ? s_failedstep : "");
        std::fflush(stdout);
        std::fflush(stderr);
        CRender::Shutdown();
        CLoadBarCircle::StopDrawing();
        CWindowSnapshot::Destroy();
        EXITFUNC_runall();
        std::_Exit(2);
    }
    CAutoReplayManager::Get().StartMatch();
    GEOMLIB::GeomLib()->ResetContacts();
    // A resumed saved game is drawn from its first tick; a new match holds
    // rendering for four ticks.
    const std::int32_t resume = resumeKind();
    if (resume != 1 && resume != 2)
        ENGINE_FrameState().renderHold = 4;
    if (CTRL_IsIdle())
        CTRL_StartGame();
}

void ENGINE_Shutdown() {
    // The result first: the online reporter reads it as the session ends.
    if (resumeKind() == 0)
        ENGINE_RecordMatchResult();
    ENGINE_EndComms();
    if (resumeKind() == 0)
        ENGINE_SaveUserRecords();
    CTRL_ResetPause();
    SYNCTASK_service(0);
    EVDisable();
    AI_DestroyStateMachines();
    EVFlush();
    if (!CTRL_IsIdle())
        CTRL_StopGame();
    GMENU_ShutdownInput();
    ENGINE_StopGameplay();
    AI_ResetControlRecords();
    CHOREO_Release();
    ACTOR_ReleaseCollision();
    DIR_Shutdown();
    // The transitions' snapshot target and model go before the scene.
    TRANS_Teardown();
    RENDER_Shutdown();
    // The animation step's shut-down partner, the players' skeleton after
    // the figures over it, then the shared bone buffers.
    BODYPART_ReleaseAnimParts();
    BODYPART_ReleaseSkeletons();
    ReleaseHandAnimBanks();
    ReleaseFacialExprBanks();
    shutdownAnimation();
    ReleasePlayerBanks();
    SKELETON_ReleaseAll();
    CSkeleton::ReleaseBuffers();
    // The world's bodies hand their contacts back before the pool goes.
    PHYSICS_Shutdown();
    GEOMLIB::CGeomLib::Shutdown();
    FILELOC_purgepreload();
    CReplay::Shutdown();
    CM_Reset();
    DIR_Reset();
    CStoryteller::Destroy();
    // Cues of a match no tick drained do not reach the next one.
    CUE_Clear();
    AUDIO_EndMatch();
    CSongInfo::SetSongMode(0);
    COverlayManager::Destroy();
    OVERLAY_Shutdown();
    CAutoReplayManager::Release();
    CRender::Shutdown();
    // The dispatcher is the init sequence's too: the next match's "EVInit"
    // makes a fresh one instead of finding a block of a heap since reset.
    EVShutdown();
    MEM_releasepools(2);
}

void ENGINE_EndGame() {
    if (!CTRL_IsIdle())
        CTRL_StopGame();
    ENGINE_Shutdown();
    while (INPUT_callhook() != 0) {
    }
}
