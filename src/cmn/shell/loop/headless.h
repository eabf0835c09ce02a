// A headless run of one match from a set-up block: optionally unpaced (one
// tick per frame, as fast as it computes), with a per-tick hash stream of the
// match state and, on request, the figures posed on the display clock and
// every bone of every figure read once per frame, as a scene would.
#pragma once

#include "cmn/gameinterface/gamedata.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace sys {
class IBrowserHost;
}

struct HeadlessRun {
    bool unpaced = false;
    bool displayPoses = false;
    bool replay = true; // the replay recorder records (a local choice: the stream is the same)
    std::uint32_t seed = 0;
    // Without a set-up or league game of its own, the front end's match sets
    // up the exhibition league's game unless the pages set one up in the
    // match executor; otherwise the set-up block in place plays.
    bool exhibition = false;
    std::string hashPath; // empty: no stream is written
    // The stepped audio capture's WAV file (unpaced runs); empty: none.
    std::string audioCapture;
    std::uint32_t maxTicks = 0; // the run quits after this many ticks; 0 never
    // One side of an online match in lockstep: 0 alone, 1 host (waits for one
    // joiner on port), 2 join (host is the address of the host).
    int online = 0;
    std::string host;
    int port = 0;
    // The team this side picks in the online set-up exchange (the host for
    // the home side, the joiner for the away side), loaded from its own
    // league and sent to the other; -1 keeps the set-up's.
    int onlineTeam = -1;
    std::shared_ptr<const GameData> setup;
    // A league game instead of a set-up block: the saved league of that type
    // and name (in the user's folder) sets game leagueGame up through the
    // league's own set-up; at the match's end the league records the result
    // and is saved. onePeriod ends the match with its first period.
    int leagueType = 0;
    std::string leagueName;
    int leagueGame = -1;
    bool onePeriod = false;
    // Shown in an SDL window through the OpenGL backend (the video driver
    // SDL_VIDEODRIVER names, else the desktop's) at width x height, instead
    // of on the null devices.
    bool window = false;
    int width = 800;
    int height = 600;
    bool draw = true;                // false: the frame's render step is skipped
    std::uint32_t framesPerTick = 1; // unpaced runs: frames drawn for every tick
    // The clock every frame reads advances exactly 1/(30 x framesPerTick) s a
    // frame, so that what is drawn and heard repeats run after run.
    bool fixedFrameClock = false;
    // Each screenshot is the frame drawn after its tick (from 1), or the
    // frame that many frames later, written as a PNG file to its path.
    struct Screenshot {
        std::uint32_t tick = 0;
        std::string path;
        // Frames after the first drawn after the tick: with several frames a
        // tick, those between it and the next.
        std::uint32_t frame = 0;
    };
    std::vector<Screenshot> screenshots;
    // When not 0, only the frames drawn after the screenshotLead ticks up to
    // each screenshot's tick feed the window's device: the others run every
    // step but draw nothing, as nobody sees them (an offscreen window), so
    // a screenshot late in a match costs its own frames, not every one
    // before it.
    std::uint32_t screenshotLead = 0;
};

// One record of the hash stream, written little-endian after every tick:
// the 64-bit hash of the snapshot bytes, the gameplay generator's call count
// since the match began and the tick's number from 1.
constexpr std::size_t HEADLESS_RECORDSIZE = 16;

struct HeadlessResult {
    std::int32_t goals[2] = {};
    std::int32_t shots[2] = {};
    std::uint32_t ticks = 0;
    std::uint64_t finalHash = 0;
    bool gameOver = false;   // the match reached its game-over state
    bool capped = false;     // the run quit at its tick limit
    std::int32_t state = -1; // where the match stood at its end
    std::int32_t period = 0;
    std::int32_t secondsLeft = 0;
    bool shootout = false; // the match went to a shoot-out
    // The teams' short names (team text 1 of the set-up, Windows-1252), home
    // then away.
    std::string names[2];
    double matchSeconds = 0;      // wall time from the first frame to the end, start-up excluded
    double matchCpuSeconds = 0;   // the process's processor time over the same span
    bool streamFault = false;     // the hash stream could not be written whole
    bool captureFault = false;    // the audio capture could not be written
    bool recorded = false;        // the league recorded the match and was saved
    bool stopped = false;         // a stop signal or the window's closing ended it
    bool screenshotFault = false; // the screenshot could not be taken or written
    // Left through the pause menu's quit: the exit status it gave (0 a decided
    // game, 3 an undecided one); -1 when the match was not left that way.
    std::int32_t leftStatus = -1;
    char onlineFault[96] = {}; // why the online match could not go on; empty when it could
};

// The run the program makes; none (null) by default. The block is copied.
void SHELL_SetHeadlessRun(const HeadlessRun* run);

// What a tool watching a headless match is told: after the start sequence
// (the match's broadcaster exists), after every tick, after every frame
// (its screenshots written; tick: the last one played) and at the match's
// end. It may only read the match; the default watches nothing.
class HeadlessObserver {
public:
    virtual ~HeadlessObserver() = default;
    virtual void MatchStarted() {}
    virtual void TickDone(std::uint32_t /*tick*/) {}
    virtual void FrameDone(std::uint32_t /*tick*/) {}
    virtual void MatchEnded() {}
};
// Null installs the default.
void SHELL_SetHeadlessObserver(HeadlessObserver* observer);

// Reads the set-up block of a headless match: the whole file, the checks a
// saved game's set-up passes, and a new local match (no save or highlight to
// resume, no online peer). False with the reason (prefix and detail) else.
bool HEADLESS_ReadSetup(const char* path, GameData* data, std::string* why);

// A league of type 1-20 and its name, "T:NAME" (the name a league file's:
// letters, digits, blanks, '-' and '_', at most 31), into the run; false
// (the run unchanged) when the text is not one.
bool HEADLESS_ParseLeague(const char* text, HeadlessRun* run);

// Plays one headless match of the run in this process (no window or GPU;
// audio on the null device unless HOCKEY_AUDIO names another) and returns
// its result; the program's main routine runs once more for
// every call.
const HeadlessResult& SHELL_PlayHeadless(const HeadlessRun& run);
// The front end and the matches its pages ask for, in a window through the
// OpenGL backend, the pages shown by host: the run gives the matches' seed,
// size and screenshots; its set-up is the one the pages make. The result is
// the last match's.
const HeadlessResult& SHELL_PlayFrontEnd(const HeadlessRun& run, sys::IBrowserHost* host);
// The program with no window, sound or GPU and the pages of host, which
// decide what it does (none may ask for a match): the run gives the seed.
const HeadlessResult& SHELL_RunHeadlessPages(const HeadlessRun& run, sys::IBrowserHost* host);
const HeadlessRun* SHELL_GetHeadlessRun();
const HeadlessResult& SHELL_HeadlessResult();

// 64-bit FNV-1a.
std::uint64_t HEADLESS_Hash(const std::uint8_t* bytes, std::size_t size);
// The hash of the whole match state (MILESTONE_WHOLE), walked into a side
// buffer (the snapshot slots are left alone); 0 without a snapshot manager.
std::uint64_t HEADLESS_StateHash();

// The headless run's disc prompt: nobody can insert a disc, so a content
// file missing from the tree ends the run at once, naming the file (exit
// status 2, as for any other bad input).
bool HEADLESS_PromptForDisc(const char* path);
// A damaged content file ends the run the same way, naming the file and
// what is wrong with it.
void HEADLESS_ContentDamaged(const char* path, const char* what);

// The match's hooks: before the start sequence, after it, after every tick,
// after every frame, after the last frame and after the end sequence.
void HEADLESS_BeforeStart();
void HEADLESS_AfterStart();
// A tick that ran no match (a replay played) is neither counted nor hashed:
// the stream is the match's, whatever the replays show.
void HEADLESS_AfterTick(bool simulated = true);
void HEADLESS_AfterFrame();
// Before the frame that ends the match (quit requested): takes the final
// hash of a run without a stream if its last tick has not been hashed.
void HEADLESS_BeforeLastFrame();
// The online match cannot go on (a lost peer, a desync): the run ends with
// the cause.
void HEADLESS_OnlineFault(const char* why);
// The run has played its --max-ticks: the frame that ends the match runs no
// further tick, paced or not.
bool HEADLESS_TickLimitReached();
// The size the match is drawn at: the run's own when it has a window, else
// the settings' display mode.
void HEADLESS_GameModeSize(int* width, int* height);
// False when the run skips the frame's render step.
bool HEADLESS_DrawsFrames();
// The frame last drawn, read back from the device, as an RGB PNG file; false
// when there are no pixels (the null device) or the file cannot be written.
bool HEADLESS_WriteScreenshot(const std::string& path);
// False when a run's frames are neither drawn, nor posed for display, nor
// heard or captured: then nothing reads where the figures stand between
// ticks or where the camera looks.
bool HEADLESS_PlacesForDisplay();
void HEADLESS_EndMatch();
void HEADLESS_AfterEnd();
