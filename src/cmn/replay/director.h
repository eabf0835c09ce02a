// The presentation director as far as it is built: its flags and the hooks
// the match flow cues (new play, stoppage, fight), kept so that the frame
// can ask what the director is doing; the overlays it drives once a tick
// (the manager's update first, the clock box when gameplay starts and, with
// the clock display off, after every 900 ticks of live play); and its
// scripts: at the match's start
// it opens the scripts archive, reads its bank ("gamedata/scripts.viv|
// scdata.sbk", whose scripts load on demand from the archive's bundles),
// creates the script entity database and holds bundle "00000096"; every
// tick it pumps the archive's loads and steps the scenes. Choosing and
// placing scenes (the storyteller's requests, the placement callbacks) is
// not here yet.
#pragma once

#include <cstdint>

class CAsyncFileLoader;
class TickCues;
class CAnimBankData;
class CScriptsArchive;

struct DirectorState {
    std::int32_t gameplaycalled = 0;  // the director has filmed gameplay since the flag was cleared
    std::int32_t scriptplaying = 0;   // a director script plays
    std::int32_t lasthook = -1;       // the last play hook: DirectorCall, -1 none
    std::int32_t ready = 0;           // its set-up ran
    std::int32_t scriptsloaded = 0;   // its script data is loaded
    std::int32_t running = 0;         // its timers run (set when gameplay starts)
    std::int32_t livePlayCounter = 0; // ticks of live play until the next clock event
    std::int32_t preparedCategory = -1; // the prepared set's category 0..96, -1 none
    std::int32_t preparedIndex = -1;    // its index in the category, -1 none
    std::int32_t started = 0;           // the prepared set's first script was handed over
    std::int32_t requested = -1;        // the script index asked for, -1 none
    std::int32_t scriptsStarted = -1;   // scripts started of the prepared set, -1 none
};

// The overlay manager, a layer above: the director runs its update first in
// each tick and queues its events. The default does nothing and reads the
// clock display setting as on.
class IDirectorOverlays {
public:
    virtual ~IDirectorOverlays() = default;
    virtual void Update() {}
    virtual void QueueEvent(std::int32_t kind, std::int32_t a, std::int32_t b) {
        (void)kind, (void)a, (void)b;
    }
    virtual bool ClockDisplay() { return true; }
};
// Null restores the default.
void DIR_SetOverlays(IDirectorOverlays* overlays);

void DIR_ClearGameplayCalled();
bool DIR_IsGameplayCalled();
// While gameplay is filmed only the prepared index is cleared.
void DIR_StopScript();
// The bank's directed-script set (category 0..96, index below the category's
// set count) made ready to play; null for a set the bank does not hold.
const void* DIR_PrepareScript(std::int32_t category, std::int32_t index);
bool DIR_IsIdle();
bool DIR_IsIdleOrStopped();
// The hooks at a new play, at a stoppage and at a fight (DirectorCall values).
void DIR_PlayHooks(std::int32_t hook);
// Gameplay is filmed again (at a game or period start and after a snapshot
// restore): the overlays are cleared for the clock box (overlay events 1 and
// 48) and the director's timers start.
void DIR_StartGameplay();
// The director's reader of each tick's cues: a snapshot restore starts
// gameplay.
void DIR_TakeCues(const TickCues& cues);
// The director's set-up and its script data (init steps); DIR_Init2 is
// DIR_LoadScripts.
void DIR_Init();
void DIR_Init2();
void DIR_LoadScripts();
// The director's tick, after the storyteller's: the overlay manager's
// update, the archive's loads, one step of the scenes and the live-play
// counter. Animation time advances here, never by the display.
void DIR_Tick();
void DIR_Update();
// Releases what DIR_LoadScripts made; safe to repeat.
void DIR_Shutdown();
// The game's file loader, through which the archive's bundles load; null
// (the default) leaves every bundle without members.
void DIR_SetFileLoader(CAsyncFileLoader* loader);
CAnimBankData* DIR_GetBank();
CScriptsArchive* DIR_GetArchive();
void DIR_Frame(); // the director's frame, after the cameras
// The director's state, read-only: what the camera highlights' cue state
// and the frame read of it.
const DirectorState& DIR_State();
void DIR_Reset();
