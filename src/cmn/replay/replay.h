// The one replay object of the program (gReplay): the frame store, the data
// providers, the main playback cursor and the eight pinned clips. It records
// one frame at the end of every live tick, switches between live play and
// playback (mode 0 not ready, 1 live, 2 paused, 3 user replay prepared,
// 4 user replay playing, 5 automatic playback), plays the current cursor each
// render frame, and saves and loads highlight files (".HLT").
//
// Recording only reads the simulation; playback moves presentation and the
// game timer's simulation clock, which returns to the time saved on entry
// when live play resumes.
#pragma once

#include "cmn/replay/datamanager.h"
#include "cmn/replay/dataprovider.h"
#include "cmn/replay/replaycursor.h"

#include <cstdint>

class CReplay {
public:
    static constexpr std::int32_t kRequestedBytes = 0x200000;
    static constexpr float kPinLimit = 0.75f;

    // 1 live play; any other value a playback.
    static std::int32_t GetMode();
    // Returns the previous mode; a mode above 5 is ignored.
    static std::int32_t SetMode(std::int32_t mode);
    // The init step "_InitLoop_Replay": the store, providers, cursors, mode 0.
    // A loaded highlight keeps its store and providers.
    static void Init(std::int32_t requested, std::int32_t hold, float pinLimit);
    static void Ready(); // "gReplay.Ready": live, buffers allocated
    static bool IsReady();
    static void EndTick(); // records the tick's frame while live
    static void Reset();   // play starts afresh: an empty store, no clip
    // A snapshot restore went back to this time: later frames and clips go.
    static void Rewind(std::int32_t time);
    static void PlayRange(std::int32_t from, std::int32_t to, float speed);
    static void PlayCursor(ReplayCursor* cursor);
    static PinnedClip* PinClip(std::int32_t from, std::int32_t to, ReplayReleaseFn release,
                               std::int32_t id, std::int32_t extra);
    // The frame's replay step: the current cursor plays on.
    static void FrameTick();
    // name: a file name in the user's highlights folder (no folders in it).
    static bool SaveHighlight(const char* name, const char* title);
    static bool LoadHighlight(const char* name);
    // Only a file of the highlights folder, named as SaveHighlight takes it.
    static bool DeleteHighlight(const char* name);
    static bool HighlightLoaded();
    // Releases everything and returns to mode 0; safe to repeat.
    static void Shutdown();

    // A local switch (tests, --no-replay): nothing records while off.
    static void SetRecording(bool on);
    // The real-time clock the cursors and automatic replays read (null: the
    // game timer's milliseconds).
    static void SetClock(CTimeSource* clock);
    static CTimeSource* RealClock();
    // The replay times of an active clip's first and last frames.
    struct Clip {
        bool valid;
        std::int32_t from, to;
    };
    static Clip ClipSpan(const PinnedClip* clip);

    static DataManager& Store();
    static DataProviderManager& Providers();
    static ReplayCursor& Main();
    static ReplayCursor* Current();
    static PinnedReplayManager& Pins();
};

// The loop's steps.
void REPLAY_InitForMatch(); // "_InitLoop_Replay" with the match's sizes
void REPLAY_Ready();        // "gReplay.Ready"
bool REPLAY_IsReady();
// Before the tick: a snapshot restored this tick rewinds the store.
void REPLAY_PreTick();
void REPLAY_RecordTick(); // after a live tick
// A playback tick moves nothing simulated: the frame's cursor plays.
void REPLAY_PlayerStep();
void REPLAY_RecorderFrame();

// The match's own providers: the period clock ("Clock") and the controller
// indicators ("Userass"), registered by the init step.
void REPLAY_RegisterMatchProviders();
