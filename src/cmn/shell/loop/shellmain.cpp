#include "cmn/shell/loop/shellmain.h"

#include "cmn/ai/match/quit.h"
#include "cmn/audio/audio_startup.h"
#include "cmn/audio/audiomgr.h"
#include "cmn/audio/audionames.h"
#include "cmn/audio/streamchan.h"
#include "cmn/automation/control.h"
#include "cmn/automation/playerpreview.h"
#include "cmn/db_/dbmanager.h"
#include "cmn/fe/snapshot.h"
#include "cmn/fesystem/feplayermanager.h"
#include "cmn/gameinterface/gamedata.h"
#include "cmn/ingame_ui/msound.h"
#include "cmn/league/holder.h"
#include "cmn/leaguelogic/leaguelogicinstall.h"
#include "cmn/leaguelogic/linebuilder.h"
#include "cmn/online/leagueserver.h"
#include "cmn/online/onlinestate.h"
#include "cmn/online/zrvcomm.h"
#include "cmn/render_zqgl/rensys_allocator.h"
#include "cmn/render_zqgl/tuning.h"
#include "cmn/replay/director.h"
#include "cmn/replay/replay.h"
#include "cmn/shell/appmsgqueue.h"
#include "cmn/shell/display.h"
#include "cmn/shell/fehost.h"
#include "cmn/shell/gametimer.h"
#include "cmn/shell/loop/engine.h"
#include "cmn/shell/loop/engine_start.h"
#include "cmn/shell/loop/gameplay.h"
#include "cmn/shell/loop/headless.h"
#include "cmn/shell/settings.h"
#include "cmn/shell/startup.h"
#include "lib/cmn/feng/packages.h"
#include "lib/cmn/render_zqgl/render.h"
#include "lib/net/nil.h"
#include "lib/platform/core/cpu.h"
#include "lib/platform/core/exitfunc.h"
#include "lib/platform/core/print.h"
#include "lib/platform/files/asyncload.h"
#include "lib/platform/files/fileloc.h"
#include "lib/platform/images/font.h"
#include "lib/platform/images/raster.h"
#include "lib/platform/input/input.h"
#include "lib/platform/math/mathproc.h"
#include "lib/platform/math/random.h"
#include "lib/platform/memory/mem.h"
#include "lib/platform/text/wordapi.h"
#include "lib/platform/threads/joblist.h"
#include "lib/platform/threads/synctask.h"
#include "lib/platform/threads/taskscheduler.h"
#include "lib/platform/threads/thread.h"
#include "lib/platform/threads/timer.h"
#include "lib/sound/sndquery.h"
#include "sys/browser_host.h"
#include "sys/clock.h"
#include "sys/stopsignal.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <unistd.h>

namespace {

bool realRenderInit(bool fullscreen) {
    return CRender::Init(fullscreen);
}

const ShellProbes kRealProbes = {SND_querymode, SHELL_GetFreeDiskSpaceKB, realRenderInit};
ShellProbes gProbes = kRealProbes;

std::int32_t gTimerFrequency = 0;
CAsyncFileLoader* gLoader = nullptr;
CTaskScheduler* gScheduler = nullptr;
std::string gFaces;

constexpr std::uint32_t kFrontEndActive = 4;
constexpr std::uint32_t kGameActive = 5;

void shellExit() {
    CReplay::Shutdown();
    FENG_ReleasePackages();
}

void post(std::uint32_t message) {
    if (CAppMessageQueue* queue = APP_GetMessageQueue())
        queue->Post(message, false);
}

void dispatchMessages() {
    if (CAppMessageQueue* queue = APP_GetMessageQueue())
        queue->Update();
}

void probeDisplay() {
    if (!gProbes.renderInit(SHELL_Settings()->displayInAWindow != 1)) {
        // A headless run ends with the cause, not as if done.
        if (const HeadlessRun* run = SHELL_GetHeadlessRun()) {
            const char* driver = std::getenv("SDL_VIDEODRIVER");
            if (run->window)
                std::fprintf(stderr,
                             "hockey - --window: no OpenGL window can be made (video driver %s)\n",
                             driver ? driver : "the desktop's");
            else
                std::fprintf(stderr, "hockey - the graphics device cannot be started\n");
            std::fflush(stdout);
            std::fflush(stderr);
            EXITFUNC_runall();
            _exit(2);
        }
        SHELL_FatalNo3DCard();
    }
    std::uint8_t table[5];
    for (int mode = 0; mode < 5; ++mode) {
        int width = 0, height = 0;
        SHELL_GetDisplayModeSize(mode, &width, &height);
        table[mode] = CRender::IsDisplayModeSupported(width, height) ? 1 : 0;
    }
    SHELL_SetDisplayModeTable(table);
    CRender::Shutdown();
}

void runMatch() {
    // A scripted front end ends its match by itself; in play the game-over
    // state does.
    const sys::IBrowserHost* browser = sys::browser_host();
    int frames = browser ? browser->MatchFrames() : 0;
    int width = 0, height = 0;
    HEADLESS_GameModeSize(&width, &height);
    // The create-player preview's render layer, when a stop has not reached
    // it yet, goes before the match opens its own.
    PREVIEW_Shutdown();
    SHELL_SetGameDisplayMode(width, height);
    post(kGameActive);
    MEM_releasepools(1);
    HEADLESS_BeforeStart();
    ENGINE_StartGame();
    HEADLESS_AfterStart();
    SHELL_RunFrames(frames);
    HEADLESS_EndMatch();
    ENGINE_EndGame();
    HEADLESS_AfterEnd();
    MEM_setuppools(1);
    SHELL_SetFrontEndDisplayMode();
    post(kFrontEndActive);
}

void shutdown() {
    // What online play the pages left open (a join never played, a league's
    // server or client, the reporter) ends with the program, before the
    // network layer under it.
    CZRVLeagueClient::Destroy();
    CZRVLeagueServer::Destroy();
    if (CZRVComm* session = CZRVComm::Get()) {
        session->Disconnect();
        CZRVComm::Destroy();
    }
    ZRVGameReporter::Delete();
    NIL_Shutdown();
    TUNING_Destroy();
    post(kGameActive);
    FILELOC_shutdown();
    ShellSettings* settings = SHELL_Settings();
    // The language may have changed in the front end.
    settings->languageId = std::uint32_t(WORDAPI_getlanguage());
    SHELL_WriteSettings(settings);
    FILELOC_setprompt(nullptr);
    FILELOC_setdamaged(nullptr);
    if (gLoader)
        gLoader->CancelAll();
    if (CFrontEndHost* host = FEHOST_GetHost())
        host->Release();
    JOBQUEUE_shutdown();
    delete gScheduler;
    gScheduler = nullptr;
    LEAGUE_DestroyHolder();
    dbManager::Shutdown();
    APP_DestroyMessageQueue();
    CReplay::Shutdown();
    FENG_ReleasePackages();
    MEM_releasepools(1);
    MEM_releasepools(0);
    // The text tables live in heap 0, which goes with the exit functions
    // below: a later start in this process would free them into a new heap.
    WORDAPI_freeall();
    if (gLoader) {
        DIR_SetFileLoader(nullptr);
        gLoader->DestroySlots();
        delete gLoader;
        gLoader = nullptr;
    }
    MEM_shutdown();
    EXITFUNC_runall();
}

} // namespace

void SHELL_SetProbes(const ShellProbes* probes) {
    gProbes = probes ? *probes : kRealProbes;
}

const char* SHELL_FacesFolder() {
    return gFaces.c_str();
}

namespace {

// Frames come as they are ready, yet no sooner than the render layer's target
// frame rate allows: a paced frame ready early waits out the rest of its
// period, as presentation does on a display that waits for its refresh,
// instead of spinning through frames nobody can see. An unpaced run draws
// flat out, each frame on its own clock.
void waitForFramePeriod(std::int64_t frameStart) {
    const HeadlessRun* run = SHELL_GetHeadlessRun();
    const int rate = CRender::GetTargetFrameRate();
    if (rate <= 0 || (run && run->unpaced))
        return;
    const std::int64_t due = frameStart + 1000000000 / rate;
    if (sys::now_ns() < due)
        sys::time_source().sleep_until_ns(due);
}

} // namespace

int SHELL_RunFrames(int scriptedFrames) {
    int run = 0;
    for (;;) {
        const std::int64_t frameStart = sys::now_ns();
        // A stop signal ends the match as the in-game quit does.
        if (sys::stop_requested() && GAMEFLOW_GetQuit() == 0)
            GAMEFLOW_SetQuit(2);
        bool quitting = GAMEFLOW_GetQuit() != 0;
        if (quitting)
            HEADLESS_BeforeLastFrame();
        ENGINE_DoFrame();
        HEADLESS_AfterFrame();
        dispatchMessages();
        ++run;
        if (quitting)
            return run;
        waitForFramePeriod(frameStart);
        // A scripted front end ends its match after the frames it asked for,
        // as the game-over state would.
        if (scriptedFrames > 0 && run == scriptedFrames)
            GAMEFLOW_SetQuit(2);
    }
}

void SHELL_InitPlatform() {
    PRINT_init();
    REPORT_setroutine(DEBUG_fatal);
    PRINT_setdevice(PRINTDEV_CONSOLE, false);
    THREAD_initmain();
    TIMER_init(gTimerFrequency);
    CPU_detect();
    MATH_init();
    // The x87 precision steps have no counterpart: SSE single precision is
    // the simulation's arithmetic on this platform.
    SHELL_InitDisplay();
    INPUT_init();
    // The in-game menus read typed keys from the window's key queue; without
    // this the hook stays the console reader, which a window never feeds.
    KEYBOARD_init();
    FONT_init();
    FILELOC_init();
}

namespace {
// The menu music and sounds of the front end's sessions.
class GameFrontEndAudio final : public FrontEndAudio {
public:
    void Start() override {
        AUDIO_Start();
        MSOUND_SelectTable(0); // the front end's menu sounds
    }
    void RebindGameHandles() override { AUDIO_BindAllHandles(); }
    void Stop() override {
        SYNCTASK_remove(AUDIO_Service);
        AUDIO_ShutdownFrontEnd();
    }
};
GameFrontEndAudio gFrontEndAudio;
} // namespace

int SHELL_Main(int, char**) {
    // The render layer allocates through the render system's allocator.
    RENDER_InstallSysAllocator();
    // The front-end host and the controller queue reach the layers above
    // them through what is installed here.
    FEHOST_SetControlMaker(CZRVControlObject::Create);
    FEHOST_SetSetupReader([] { return FrontEndSetup{g_GameData.gameType, g_GameData.gameMode}; });
    FEHOST_SetCapture(&CWindowSnapshot::LoadingPagesCapture());
    FEHOST_SetAudio(&gFrontEndAudio);
    const bool unpaced = SHELL_GetHeadlessRun() && SHELL_GetHeadlessRun()->unpaced;
    FEHOST_SetUnpaced(unpaced);
    AUDIO_SetUnpacedStreams(unpaced);
    SHELL_ConnectMatch();
    std::time_t now = std::time(nullptr);
    CPU_detect();

    std::uint8_t audio = 0;
    if (gProbes.audio(1, &audio) < 0 || audio == 0)
        SHELL_FatalNoAudio();

    ShellSettings* settings = SHELL_Settings();
    settings->displayInAWindow = 0;
    SHELL_ReadSettings(settings);
    // The online session's port where the machine names one ("Game Port"):
    // programs side by side on one machine each host on their own.
    char port[16] = {};
    std::uint32_t portSize = sizeof port - 1;
    if (SHELL_ReadMachineValue(port, "Game Port", &portSize) == 0)
        CZRVComm::SetPort(int(std::strtol(port, nullptr, 10)));
    // A run shown in a window leaves the desktop's mode alone; the stored
    // setting is written back as it was.
    const std::uint32_t storedWindowed = settings->displayInAWindow;
    if (SHELL_GetHeadlessRun() && SHELL_GetHeadlessRun()->window)
        settings->displayInAWindow = 1;
    FILELOC_setroots(settings->installDir, settings->installedFrom);
    FILELOC_setinstalltype(settings->installType);
    // A file missing from every root asks for the disc; without a display the
    // prompt names the file and gives the load up at once, and a headless
    // match run ends there.
    FILELOC_setprompt(SHELL_GetHeadlessRun() ? HEADLESS_PromptForDisc : SHELL_PromptForDisc);
    FILELOC_setdamaged(SHELL_GetHeadlessRun() ? HEADLESS_ContentDamaged : nullptr);

    std::uint32_t freeKB = gProbes.freeSpaceKB('C');
    std::uint32_t seed = freeKB + 100;
    std::tm local{};
    if (localtime_r(&now, &local))
        seed *= std::uint32_t(local.tm_min);
    MATH_seedrandom(seed);
    // A headless run repeats its every output from its own seed.
    if (const HeadlessRun* run = SHELL_GetHeadlessRun()) {
        MATH_seedrandom(run->seed);
        RAND_Seed(run->seed);
    }
    if (!SHELL_EnoughDiskSpace(freeKB))
        SHELL_FatalNoDiskSpace();

    MEM_init();
    MEM_setuppools(0);
    EXITFUNC_add(shellExit);
    gLoader = new CAsyncFileLoader;
    gLoader->CreateSlots();
    DIR_SetFileLoader(gLoader);
    FEPlayerManager::SetFileLoader(gLoader);
    gTimerFrequency = 120;
    RASTER_setscreensize(640, 480);
    probeDisplay();

    SHELL_InitPlatform();
    WORDAPI_setlanguage(int(settings->languageId));
    FILELOC_getfolder(gFaces, 3, false);
    gFaces += "faces";
    SHELL_RegisterWindowHandlers();
    APP_CreateMessageQueue();
    TUNING_Create();
    dbManager::Init();
    LEAGUE_CreateHolder();
    LINEBUILDER_InstallLeaguePreparer();
    LEAGUELOGIC_Install();
    gScheduler = new CTaskScheduler(1);
    // The league's long work (season central's simulated days) runs as job
    // lists a step a frame.
    JOBQUEUE_init();
    FEHOST_CreateHost();
    g_ZRVTimer.Init();
    NIL_Startup();
    MEM_setuppools(1);
    post(kFrontEndActive);

    // After a stop signal the front end does not come back.
    if (SHELL_RunFrontEndSession(true)) {
        do {
            runMatch();
        } while (!sys::stop_requested() && SHELL_RunFrontEndSession(false));
    }
    settings->displayInAWindow = storedWindowed;
    shutdown();
    SHELL_DisconnectMatch();
    return 0;
}
