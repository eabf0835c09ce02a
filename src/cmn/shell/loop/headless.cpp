#include "cmn/shell/loop/headless.h"

#include "cmn/shell/loop/audiocapture.h"
#include "cmn/shell/loop/onlinematch.h"

#include "cmn/ai/airecords.h"
#include "cmn/ai/core/aiutil.h"
#include "cmn/ai/match/gameflow.h"
#include "cmn/ai/match/quit.h"
#include "cmn/ai/matchstate.h"
#include "cmn/ai/snapshot/milestone.h"
#include "cmn/automation/managerbase.h"
#include "cmn/automation/seasoncentral.h"
#include "cmn/db_/dbmanager.h"
#include "cmn/gameinterface/gameexecutor.h"
#include "cmn/ingame_ui/gameinput.h"
#include "cmn/ingame_ui/pauseflow.h"
#include "cmn/league/holder.h"
#include "cmn/league/league.h"
#include "cmn/league/leagueerror.h"
#include "cmn/league/leagueonlinedata.h"
#include "cmn/online/inputpeer.h"
#include "cmn/online/zrvcomm.h"
#include "cmn/render_zqgl/readback.h"
#include "cmn/render_zqgl/skeleton/zrvskel.h"
#include "cmn/replay/replay.h"
#include "cmn/shell/ctrlqueue.h"
#include "cmn/shell/display.h"
#include "cmn/shell/loop/shellmain.h"
#include "cmn/shell/settings.h"
#include "lib/anim/player_part.h"
#include "lib/anim/skeleton.h"
#include "lib/cmn/render_zqgl/render.h"
#include "lib/platform/core/cpu.h"
#include "lib/platform/core/exitfunc.h"
#include "lib/platform/core/lebytes.h"
#include "lib/platform/core/print.h"
#include "lib/platform/images/pngwrite.h"
#include "lib/platform/math/random.h"
#include "lib/platform/threads/timer.h"
#include "sys/browser_host.h"
#include "sys/clock.h"
#include "sys/gfx_device.h"
#include "sys/gfx_gl.h"
#include "sys/sound_device.h"
#include "sys/stopsignal.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

std::unique_ptr<HeadlessRun> gRun;
HeadlessResult gResult;
std::FILE* gStream = nullptr;
// A tick ran whose state hash is not yet taken (runs without a stream).
bool gHashPending = false;
bool gLastFrame = false; // the frame that ends the match is running
// The side buffer the hash walk writes into.
std::unique_ptr<CStateVisitor> gSide;
std::chrono::steady_clock::time_point gStarted;
std::clock_t gStartedCpu = 0;

void closeStream() {
    if (gStream && std::fclose(gStream) != 0)
        gResult.streamFault = true;
    gStream = nullptr;
}

// A regular file only, opened without blocking: a FIFO without a reader
// would hold the open for ever.
std::FILE* openStream(const char* path) {
    const int fd = open(path, O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0644);
    if (fd < 0)
        return nullptr;
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || ftruncate(fd, 0) != 0) {
        close(fd);
        return nullptr;
    }
    std::FILE* file = fdopen(fd, "wb");
    if (!file)
        close(fd);
    return file;
}

// Goals from the coaches, shots from the teams' statistics records.
void readScore() {
    for (int side = 0; side < 2; ++side) {
        if (const Coach* coach = COACH_Get(side))
            gResult.goals[side] = coach->goals;
        gResult.shots[side] = LE_load16(g_GameData.teamStats[side] + 16);
    }
}

// Nobody sits at the in-game menus of a headless match: the match flow's
// pause requests go through the command queue as the menus send them, and
// every pause opened is continued at once, as a person would at the
// intermission menu. A match in a window has somebody at it: the pause key's
// pause (level 1) of a match offline opens the pause menu, which continues
// it when the person chooses. The intermission's and the game's end (levels
// 2 and 3) wait for a person only when one plays a side and the run has no
// tick limit: a window that only shows the computer's match, or a run that
// must end by itself, goes on as a headless one.
bool PersonAtTheMenus() {
    const bool person = CTRL_SideHasController(0) || CTRL_SideHasController(1);
    return gRun && gRun->window && gRun->online == 0 && gRun->maxTicks == 0 && person;
}

class HeadlessMenus final : public CtrlMenus {
public:
    void RequestPause(std::int32_t level) override { GMENU_RequestPause(level); }
    // Online the command is the host's to give once every side has voted for
    // it: a side's own would be dropped, and the match would stay paused. The
    // pause key's pause opens the menu on every side that has a window, and
    // the match goes on once each side's menu has voted to resume; a side
    // without one votes at once.
    void PauseOpen(std::int32_t level) override {
        const bool window = gRun && gRun->window;
        if ((level == 1 && window) || ((level == 2 || level == 3) && PersonAtTheMenus())) {
            GMENU_PauseMenus().PauseOpen(level);
            if (GMENU_IsPauseMenuOpen())
                return;
            // The game's end without its menu: nobody could quit it.
            if (level == 3)
                GAMEFLOW_SetQuit(2);
        }
        if (CInputPeer* peer = ONLINE_GetInputPeer())
            peer->VoteCommand15();
        else
            GMENU_PostCommand(0, 15, nullptr, 0);
    }
    void ResumeA() override {
        if (GMENU_IsPauseMenuOpen())
            GMENU_PauseMenus().ResumeA();
    }
    void ResumeB() override {
        if (GMENU_IsPauseMenuOpen())
            GMENU_PauseMenus().ResumeB();
    }
    void PauseAction(std::int32_t value) override {
        if (GMENU_IsPauseMenuOpen())
            GMENU_PauseMenus().PauseAction(value);
    }
};
HeadlessMenus gMenus;

// An unpaced run's real-time clock for the replays: a thirtieth of a
// second a tick.
CTimeSource gReplayClock;
bool gTickedThisFrame = false; // the replay clock moved with a tick this frame

HeadlessObserver gNoObserver;
HeadlessObserver* gObserver = &gNoObserver;

// An unpaced run that draws several frames a tick: the free-running source
// delivers on one frame in framesPerTick.
class FramesPerTickSource final : public CtrlPacketSource {
public:
    void Start() override {
        wait_ = 0;
        CTRL_FreeRunningSource().Start();
    }
    void Stop() override { CTRL_FreeRunningSource().Stop(); }
    std::int32_t PacketDue(std::uint8_t* current) override {
        if (wait_ > 0)
            return 0;
        const std::int32_t due = CTRL_FreeRunningSource().PacketDue(current);
        if (!due && gRun)
            wait_ = gRun->framesPerTick; // counted down by the frames
        return due;
    }
    void FrameDone() {
        if (wait_ > 0)
            --wait_;
    }

private:
    std::uint32_t wait_ = 0;
};
FramesPerTickSource gFramesPerTick;

// The fixed frame clock: a stepped time source that the frames move.
constexpr std::int64_t kFrameClockStart = 1000000000000; // ns, far from zero as a real clock is
std::unique_ptr<sys::SteppedClock> gFrameClock;
sys::TimeSource* gPreviousClock = nullptr;
std::uint64_t gFrames = 0;
std::size_t gShots = 0;      // screenshots written or given up, in tick order
std::uint32_t gShotWait = 0; // frames drawn since the next screenshot's tick

// Whether anybody sees the window's frames drawn after tick: with a
// screenshot lead, only those of the lead's ticks up to the next screenshot.
void showFramesAfter(std::uint32_t tick) {
    sys::GfxDevice* device =
        gRun && gRun->window && gRun->screenshotLead > 0 ? CRender::GetGfxDevice() : nullptr;
    auto* gl = device ? dynamic_cast<sys::GlGfxSystem*>(device->GetSystem()) : nullptr;
    if (!gl)
        return;
    const auto& shots = gRun->screenshots;
    // A frame may run several ticks: one past its screenshot's tick is seen.
    const std::uint32_t next = gShots < shots.size() ? shots[gShots].tick : 0;
    gl->SetOutputSeen(next > 0 && (next <= tick || next - tick < gRun->screenshotLead));
}

} // namespace

bool HEADLESS_WriteScreenshot(const std::string& path) {
    std::vector<std::uint8_t> rgb;
    std::uint32_t width = 0, height = 0;
    return RENDER_ReadBackFrame(&rgb, &width, &height) &&
           PNG_writergb(path, rgb.data(), int(width), int(height), int(width) * 3);
}

void SHELL_SetHeadlessRun(const HeadlessRun* run) {
    gRun = run ? std::make_unique<HeadlessRun>(*run) : nullptr;
    CReplay::SetRecording(!run || run->replay);
}

void SHELL_SetHeadlessObserver(HeadlessObserver* observer) {
    gObserver = observer ? observer : &gNoObserver;
}

const HeadlessRun* SHELL_GetHeadlessRun() {
    return gRun.get();
}

const HeadlessResult& SHELL_HeadlessResult() {
    return gResult;
}

bool HEADLESS_ParseLeague(const char* text, HeadlessRun* run) {
    const std::string value = text ? text : "";
    const std::size_t colon = value.find(':');
    if (colon == std::string::npos || colon == 0 || colon > 2 ||
        value.find_first_not_of("0123456789") != colon)
        return false;
    const int type = std::atoi(value.substr(0, colon).c_str());
    const std::string name = value.substr(colon + 1);
    if (type < 1 || type > 20 || name.empty() || name.size() > 31)
        return false;
    for (char c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != ' ' && c != '-' && c != '_')
            return false;
    run->leagueType = type;
    run->leagueName = name;
    return true;
}

bool HEADLESS_ReadSetup(const char* path, GameData* data, std::string* why) {
    const auto fail = [why](const char* text, const char* detail) {
        *why = std::string(text) + detail;
        return false;
    };
    struct stat st {};
    if (stat(path, &st) != 0 || !S_ISREG(st.st_mode))
        return fail("--setup: no such file: ", path);
    if (st.st_size != off_t(sizeof(GameData)))
        return fail("--setup: not a set-up block (wrong size): ", path);
    GAMEDATA_Reset(data);
    if (!GAMEDATA_Read(data, path))
        return fail("--setup: cannot read ", path);
    if (const char* fault = GAMEDATA_SettingsFault(*data))
        return fail("--setup: damaged set-up: ", fault);
    if (data->savedGameMode != 0 || data->connectionMode != 0)
        return fail("--setup: not a new local match: ", path);
    return true;
}

namespace {

// The program's main routine once, for the run, with its pages shown by host.
const HeadlessResult& playRun(const HeadlessRun& run, sys::IBrowserHost* host) {
    HeadlessRun sorted = run;
    std::stable_sort(sorted.screenshots.begin(), sorted.screenshots.end(),
                     [](const auto& a, const auto& b) {
                         return a.tick < b.tick || (a.tick == b.tick && a.frame < b.frame);
                     });
    SHELL_SetHeadlessRun(&sorted);
    const bool capture = !run.audioCapture.empty() && AUDIOCAPTURE_Begin(run.audioCapture);
    gFrames = 0;
    gShots = 0;
    gShotWait = 0;
    if (run.fixedFrameClock && !capture) {
        gFrameClock = std::make_unique<sys::SteppedClock>(kFrameClockStart);
        gPreviousClock = sys::set_time_source(gFrameClock.get());
        TIMER_setstepped(true);
    }
    // The timer runs no handler, it only counts: without a window the count
    // is read off the clock instead of by a thread woken 120 times a second.
    TIMER_setthreadless(!run.window);
    sys::set_browser_host(host);
    char* none[1] = {nullptr};
    SHELL_Main(0, none);
    sys::set_browser_host(nullptr);
    SHELL_SetHeadlessRun(nullptr);
    TIMER_setthreadless(false);
    if (gFrameClock) {
        TIMER_setstepped(false);
        sys::set_time_source(gPreviousClock);
        // A thread still finishing may read it once more: it outlives the run.
        static std::vector<std::unique_ptr<sys::SteppedClock>> retired;
        retired.push_back(std::move(gFrameClock));
    }
    if (capture && !AUDIOCAPTURE_End())
        gResult.captureFault = true;
    return gResult;
}

} // namespace

const HeadlessResult& SHELL_PlayHeadless(const HeadlessRun& run) {
    if (run.window) {
        // The driver the caller chose (offscreen in CI), else the desktop's.
        setenv("HOCKEY_GFX", "gl", 1);
    } else {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("HOCKEY_GFX", "null", 1);
    }
    CPU_setsleepingmeasure(!run.window);
    // The null device unless the caller chose one (HOCKEY_AUDIO=sdl hears the
    // match, or plays it through SDL's dummy driver in CI).
    setenv("HOCKEY_AUDIO", "null", 0);
    // The run brings its set-up: the pages only execute it.
    sys::ScriptedBrowserHost host(
        {{sys::BrowserRequest::ExecuteMatch, 0}, {sys::BrowserRequest::Quit, 0}});
    return playRun(run, &host);
}

const HeadlessResult& SHELL_RunHeadlessPages(const HeadlessRun& run, sys::IBrowserHost* host) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("HOCKEY_GFX", "null", 1);
    setenv("HOCKEY_AUDIO", "null", 0);
    CPU_setsleepingmeasure(true);
    return playRun(run, host);
}

const HeadlessResult& SHELL_PlayFrontEnd(const HeadlessRun& run, sys::IBrowserHost* host) {
    setenv("HOCKEY_GFX", "gl", 1);
    CPU_setsleepingmeasure(false);
    HeadlessRun windowed = run;
    windowed.window = true;
    return playRun(windowed, host);
}

namespace {

constexpr std::uint64_t kFnvPrime = 1099511628211ull;
constexpr std::size_t kPowers = 4096;
static_assert(std::endian::native == std::endian::little);

// kFnvPrime to the powers 0 .. kPowers (mod 2^64).
struct PrimePowers {
    std::uint64_t p[kPowers + 1];
    constexpr PrimePowers() : p{} {
        p[0] = 1;
        for (std::size_t k = 1; k <= kPowers; ++k)
            p[k] = p[k - 1] * kFnvPrime;
    }
};
constexpr PrimePowers kPrimePowers;

// The length of the run of zero bytes at `from` (at most size - from).
std::size_t zeroRun(const std::uint8_t* bytes, std::size_t from, std::size_t size) {
    std::size_t i = from;
    for (; i + 8 <= size; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, bytes + i, 8);
        if (word != 0) // the first byte in memory is the word's lowest
            return i - from + std::size_t(std::countr_zero(word) / 8);
    }
    while (i < size && bytes[i] == 0)
        ++i;
    return i - from;
}

} // namespace

std::uint64_t HEADLESS_Hash(const std::uint8_t* bytes, std::size_t size) {
    // A zero byte only multiplies by the prime, so a run of k zero bytes is one
    // multiplication by its k-th power: the same values, and the match state is
    // mostly zero runs.
    std::uint64_t h = 14695981039346656037ull;
    std::size_t i = 0;
    while (i < size) {
        if (bytes[i] != 0) {
            h = (h ^ bytes[i]) * kFnvPrime;
            ++i;
            continue;
        }
        std::size_t run = zeroRun(bytes, i, size);
        i += run;
        for (; run > kPowers; run -= kPowers)
            h *= kPrimePowers.p[kPowers];
        h *= kPrimePowers.p[run];
    }
    return h;
}

std::uint64_t HEADLESS_StateHash() {
    CMilestone* milestone = CMilestone::Get();
    if (!milestone)
        return 0;
    if (!gSide)
        gSide = std::make_unique<CStateVisitor>(MILESTONE_WHOLESIZE, MILESTONE_WHOLE);
    gSide->Begin(CStateVisitor::SAVE);
    milestone->VisitAll(gSide.get());
    // A walk cut short would hash part of the match without saying so.
    if (gSide->Overflowed())
        PRINT(PRINT_ALERT, "HEADLESS_StateHash - the whole state outgrew %u bytes\n",
              MILESTONE_WHOLESIZE);
    return HEADLESS_Hash(gSide->Buffer(), gSide->Position());
}

bool HEADLESS_PromptForDisc(const char* path) {
    std::fprintf(stderr, "SHELL_PromptForDisc - \"%s\" cannot be loaded\n", path ? path : "");
    std::fprintf(stderr, "hockey - the content tree lacks a file the match needs\n");
    std::fflush(stdout);
    std::fflush(stderr);
    EXITFUNC_runall();
    _exit(2);
}

void HEADLESS_ContentDamaged(const char* path, const char* what) {
    std::fprintf(stderr, "HEADLESS_ContentDamaged - \"%s\" is damaged: %s\n", path ? path : "",
                 what ? what : "");
    std::fprintf(stderr, "hockey - the content tree holds a damaged file the match needs\n");
    std::fflush(stdout);
    std::fflush(stderr);
    EXITFUNC_runall();
    _exit(2);
}

namespace {

[[noreturn]] void refuse(const char* text, const char* detail) {
    std::fprintf(stderr, "hockey - %s%s\n", text, detail);
    std::fflush(stdout);
    std::fflush(stderr);
    EXITFUNC_runall();
    _exit(2);
}

// The league game's set-up as the season's game page makes it: the league
// fills the front-end match executor for the game, then its teams and arena.
void setUpLeagueGame(const HeadlessRun& run) {
    dbManager* db = dbManager::Get();
    if (!db || (!db->Loaded() && (!db->Create() || !db->LoadMaster())))
        refuse("--league: the master database cannot be loaded", "");
    CLeagueHolder* holder = LEAGUE_GetHolder();
    if (!holder || !holder->LoadLeague(run.leagueType, run.leagueName.c_str()))
        refuse("--league: cannot load the league: ", LEAGUE_LastError());
    // A joined league keeps 16 played games until they are uploaded: a 17th
    // would have nowhere to go.
    if (CLeagueOnlineClientData* client = holder->GetOnlineClientData();
        client && client->HistoryFull())
        refuse("--game: 16 played games wait to be sent to the commissioner; update the league "
               "first",
               "");
    GAMEDATA_Reset(&g_GameData);
    CGameExecutor* executor = GAMEEXEC_GetManager()->CreateExecutor(2);
    CLeague* league = holder->GetLeague();
    if (!executor || !league->SetUpGame(executor, run.leagueGame) ||
        !league->SetUpTeamsAndArena(executor, true))
        refuse("--game: the league cannot set this game up: ", LEAGUE_LastError());
    // As season central when the page picks the game: an online side logs in
    // under this game's name.
    g_SelectedGameIndex = run.leagueGame;
    if (run.onePeriod)
        g_GameData.gameMode = 9;
}

// A match the front end asked for without a set-up of its own: the
// exhibition league's game between two teams of the master database, as its
// provider sets it up.
void setUpExhibition() {
    dbManager* db = dbManager::Get();
    if (!db || (!db->Loaded() && (!db->Create() || !db->LoadMaster())))
        refuse("the master database cannot be loaded for the exhibition", "");
    GAMEDATA_Reset(&g_GameData);
    CGameExecutor* executor = GAMEEXEC_GetManager()->CreateExecutor(2);
    CLeagueExhibition league;
    if (!executor)
        refuse("the exhibition cannot be set up: no match executor", "");
    // A team without stored strategies still plays (with none): only a
    // set-up the match cannot start from is refused.
    const bool teams = league.SetUpGame(executor, 0);
    if (!league.SetUpTeamsAndArena(executor, true))
        refuse("the exhibition cannot be set up: ", LEAGUE_LastError());
    if (!teams)
        std::fprintf(stderr, "hockey - the exhibition's teams: %s\n", LEAGUE_LastError());
}

} // namespace

void HEADLESS_BeforeStart() {
    if (!gRun)
        return;
    gResult = HeadlessResult{};
    gHashPending = gLastFrame = false;
    if (!gRun->leagueName.empty()) {
        const std::uint32_t fields = g_GameData.fieldTableHandle;
        const std::uint32_t stats = g_GameData.statsTableHandle;
        setUpLeagueGame(*gRun);
        g_GameData.fieldTableHandle = fields;
        g_GameData.statsTableHandle = stats;
    } else if (gRun->setup) {
        // The run-time handles stay this process's own.
        const std::uint32_t fields = g_GameData.fieldTableHandle;
        const std::uint32_t stats = g_GameData.statsTableHandle;
        g_GameData = *gRun->setup;
        g_GameData.fieldTableHandle = fields;
        g_GameData.statsTableHandle = stats;
    } else if (gRun->exhibition && !GAMEEXEC_GetManager()->GetActiveExecutor()) {
        // Without a set-up the pages made (they make it in the front-end
        // match executor), the exhibition league's default game.
        const std::uint32_t fields = g_GameData.fieldTableHandle;
        const std::uint32_t stats = g_GameData.statsTableHandle;
        setUpExhibition();
        g_GameData.fieldTableHandle = fields;
        g_GameData.statsTableHandle = stats;
    }
    // An online match the pages agreed plays the host's seed on every side:
    // a run's own would part the sides at their first draw.
    if (gRun->online != 0 || !CZRVComm::IsSessionActive())
        g_GameData.seed = gRun->seed;
    // The front-end session seeded the presentation's generator from the
    // wall clock; a headless run repeats what it presents (the intro tune,
    // an audio capture) from its own seed.
    MATH_seedrandom(gRun->seed);
    if (gRun->online != 0 && !ENGINE_ConnectHeadless(gRun->online == 1, gRun->host.c_str(),
                                                     gRun->port, 60000, gRun->seed)) {
        std::fprintf(stderr, "hockey - the online match could not be set up: %s\n",
                     ENGINE_ConnectFailure());
        std::fflush(stdout);
        std::fflush(stderr);
        EXITFUNC_runall();
        _exit(2);
    }
    CTRL_SetPacketSource(!gRun->unpaced            ? nullptr
                         : gRun->framesPerTick > 1 ? static_cast<CtrlPacketSource*>(&gFramesPerTick)
                                                   : &CTRL_FreeRunningSource());
    CTRL_SetMenus(&gMenus);
    if (gRun->unpaced) {
        gReplayClock = CTimeSource();
        gReplayClock.SetRate(9900, 330);
        CReplay::SetClock(&gReplayClock);
    }
    if (!gRun->hashPath.empty()) {
        gStream = openStream(gRun->hashPath.c_str());
        if (!gStream) {
            gResult.streamFault = true;
            PRINT(PRINT_ALERT, "HEADLESS_BeforeStart - cannot write %s\n", gRun->hashPath.c_str());
        }
    }
}

void HEADLESS_AfterStart() {
    if (!gRun)
        return;
    AIUTIL_ClearRandomCalls();
    gStarted = std::chrono::steady_clock::now();
    gStartedCpu = std::clock();
    AUDIOCAPTURE_MatchStarted();
    gObserver->MatchStarted();
}

void HEADLESS_AfterTick(bool simulated) {
    if (!gRun)
        return;
    // An unpaced run's replays play on the tick clock: a replay takes as
    // many ticks whatever the machine's speed.
    if (gRun->unpaced) {
        gReplayClock.AddTime(gReplayClock.m_unitspersecond / 30);
        gTickedThisFrame = true;
    }
    if (!simulated)
        return;
    ++gResult.ticks;
    AUDIOCAPTURE_Tick(gResult.ticks);
    showFramesAfter(gResult.ticks);
    // The runner only observes the match: at game over it leaves as a person
    // would, through the in-game quit, and writes no match state.
    // A person at the menus leaves through the game-over menu's quit.
    if (GAMESTATE_Get() == GAME_STATE_GAME_OVER) {
        gResult.gameOver = true;
        if (GAMEFLOW_GetQuit() == 0 && !PersonAtTheMenus())
            GAMEFLOW_SetQuit(2);
    }
    // The final hash is the last tick's, stream or none: the state after the
    // match's end has gone on past what the stream records. Walking the whole
    // state costs more than the tick itself, so without a stream it is taken
    // only once the match is quitting, and before the frame that ends it.
    gHashPending = !gStream && !gLastFrame && GAMEFLOW_GetQuit() == 0;
    if (!gHashPending)
        gResult.finalHash = HEADLESS_StateHash();
    if (gStream) {
        std::uint8_t record[HEADLESS_RECORDSIZE];
        LE_store32(record, std::uint32_t(gResult.finalHash));
        LE_store32(record + 4, std::uint32_t(gResult.finalHash >> 32));
        LE_store32(record + 8, AIUTIL_GetRandomCalls());
        LE_store32(record + 12, gResult.ticks);
        if (std::fwrite(record, sizeof record, 1, gStream) != 1) {
            gResult.streamFault = true;
            closeStream();
        }
    }
    gObserver->TickDone(gResult.ticks);
    // A match that cannot reach its end still ends the run.
    if (gRun->maxTicks > 0 && gResult.ticks >= gRun->maxTicks && GAMEFLOW_GetQuit() == 0) {
        gResult.capped = true;
        GAMEFLOW_SetQuit(2);
    }
}

void HEADLESS_BeforeLastFrame() {
    // Only presentation has run since the last tick: the state is still its.
    if (!gRun)
        return;
    gLastFrame = true;
    if (gHashPending) {
        gResult.finalHash = HEADLESS_StateHash();
        gHashPending = false;
    }
}

void HEADLESS_OnlineFault(const char* why) {
    if (!gRun || gResult.onlineFault[0] || !why)
        return;
    std::snprintf(gResult.onlineFault, sizeof gResult.onlineFault, "%s", why);
    if (GAMEFLOW_GetQuit() == 0)
        GAMEFLOW_SetQuit(2);
}

bool HEADLESS_TickLimitReached() {
    return gRun && gResult.capped;
}

void HEADLESS_GameModeSize(int* width, int* height) {
    if (gRun && gRun->window) {
        *width = gRun->width;
        *height = gRun->height;
        return;
    }
    SHELL_GetDisplayModeSize(int(SHELL_Settings()->gfxMode), width, height);
}

bool HEADLESS_DrawsFrames() {
    return !gRun || gRun->draw;
}

bool HEADLESS_PlacesForDisplay() {
    return !gRun || gRun->draw || gRun->displayPoses || !gRun->audioCapture.empty() ||
           sys::sound::device_heard();
}

void HEADLESS_AfterFrame() {
    if (!gRun)
        return;
    ++gFrames;
    gFramesPerTick.FrameDone();
    // No tick runs while the match is paused: the pause menu's replay panel
    // plays its replay (mode 4) on the frames instead.
    if (gRun->unpaced && !gTickedThisFrame && CReplay::GetMode() == 4)
        gReplayClock.AddTime(gReplayClock.m_unitspersecond / 30);
    gTickedThisFrame = false;
    if (gFrameClock)
        gFrameClock->advance_to_ns(
            kFrameClockStart +
            std::int64_t(gFrames * 1000000000ull / (30ull * std::max(gRun->framesPerTick, 1u))));
    const auto& shots = gRun->screenshots;
    for (; gShots < shots.size() && gResult.ticks >= shots[gShots].tick; ++gShots) {
        // Shots of one tick share its frames: each counts from the first.
        if (gShotWait < shots[gShots].frame) {
            ++gShotWait;
            break;
        }
        if (gShots + 1 < shots.size() && shots[gShots + 1].tick != shots[gShots].tick)
            gShotWait = 0;
        const std::string& path = shots[gShots].path;
        // A path that cannot be written is reported; the match goes on.
        if (!HEADLESS_WriteScreenshot(path)) {
            gResult.screenshotFault = true;
            std::fprintf(stderr, "hockey - --screenshot: cannot write %s\n", path.c_str());
        }
    }
    gObserver->FrameDone(gResult.ticks);
    if (!gRun->displayPoses)
        return;
    // As the scene will: every figure at the display clock...
    if (CPlayerAnimPartArray* parts = PLAYERANIM_GetParts())
        for (int i = 0; i < parts->GetCount(); ++i)
            parts->GetPose(i, 1, 1);
    // ...and, as a camera or a replay may, every bone of every figure.
    const CSkeleton* skeleton = SKELETON_Get();
    if (!skeleton)
        return;
    int probes[kBoneProbes];
    for (int p = 0; p < kBoneProbes; ++p)
        probes[p] = p;
    CFVector4 out[kBoneProbes];
    for (int actor = 0; actor < kPoseActors; ++actor) {
        for (int side = 0; side < 2; ++side)
            FEACTOR_GetBonePositions(out, probes, kBoneProbes, actor, side);
        for (int bone = 0; bone < skeleton->GetBoneCount(); ++bone)
            FEACTOR_GetBoneMatrix(actor, bone);
        for (int column = 0; column < 4; ++column)
            FEACTOR_GetKeyBoneMatrix(column, actor, 0);
    }
}

void HEADLESS_EndMatch() {
    if (!gRun)
        return;
    readScore();
    gResult.matchSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - gStarted).count();
    gResult.matchCpuSeconds = static_cast<double>(std::clock() - gStartedCpu) / CLOCKS_PER_SEC;
    const MatchState& m = MATCH();
    gResult.state = GAMESTATE_Get();
    gResult.period = m.period;
    gResult.secondsLeft = m.secondsleft;
    gResult.shootout = g_GameData.shootout != 0 || GAME_IsShootout();
    for (int side = 0; side < 2; ++side) {
        const GameTeamRecord& team = g_GameData.team[side];
        gResult.names[side].assign(team.text1, strnlen(team.text1, sizeof team.text1));
    }
    // A one-period match quits at its period's end without a game-over state.
    if (g_GameData.gameMode == 9 && !gResult.capped && GAMEFLOW_GetQuit() != 0 &&
        m.secondsleft == 0 && m.ticksleft == 0)
        gResult.gameOver = true;
    gResult.stopped = sys::stop_requested();
    gResult.leftStatus = GMENU_QuitStatus();
    closeStream();
    if (gRun->unpaced)
        CReplay::SetClock(nullptr);
    gObserver->MatchEnded();
}

void HEADLESS_AfterEnd() {
    // As the pages do when a league's match returns: a finished match is
    // recorded and the league saved; one cut short leaves the league as it was.
    if (gRun && !gRun->leagueName.empty()) {
        if (gResult.gameOver && !gResult.capped) {
            // The match packed the database away; the front end's return
            // brings it back, with the league's tables, before the pages
            // report the game.
            if (dbManager* db = dbManager::Get(); db && !db->Loaded())
                db->LoadMaster();
            CZRVManagerBase manager;
            gResult.recorded = manager.ReportGame(nullptr) == sys::S_OK;
            if (!gResult.recorded)
                std::fprintf(stderr, "hockey - the league was not saved: %s\n", LEAGUE_LastError());
        } else {
            GAMEEXEC_GetManager()->ReleaseExecutor();
        }
        if (CLeagueHolder* holder = LEAGUE_GetHolder())
            holder->CloseLeague();
    }
    // The match's end stopped the source it started with.
    if (gRun) {
        CTRL_SetPacketSource(nullptr);
        CTRL_SetMenus(nullptr);
    }
}
