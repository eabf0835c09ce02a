// The presentation director: its flags and the hooks the match flow cues
// (new play, stoppage, fight), kept so that the frame can ask what the
// director is doing; the overlays it drives once a tick (the manager's
// update first, the clock box when gameplay starts and, with the clock
// display off, after every 900 ticks of live play); and its directed
// scripts. At the match's start it opens the scripts archive, reads its bank
// ("gamedata/scripts.viv|scdata.sbk", whose scripts load on demand from the
// archive's bundles), creates the script entity database and holds bundle
// "00000096"; the storyteller (or the director cue state) prepares a set
// through the script buffers and plays it step by step, every tick pumps the
// archive's loads and steps the scenes. A script's reference placement goes
// through the director's 13 placement callbacks. Scripts start and step only
// from the tick, so what they do is the same headless or windowed.
#pragma once

#include <cstddef>
#include <cstdint>

class CAsyncFileLoader;
class TickCues;
class CAnimBankData;
class CScriptsArchive;
class CAIObject;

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
    // Presentation's own mark of the actors a script drives (never the AI's
    // record, which the tick reads).
    std::uint8_t scripted[47] = {};
    std::int32_t restore[47] = {};         // per-actor restore values (nothing sets them)
    std::int32_t lastX = 0, lastZ = 0;     // the last placement, quarter inches
    std::uint16_t lastAngle = 0;           // 65536 a full turn
    std::int32_t lastResult = 0;           // the last placement callback's result
    std::int32_t dcatSprite = -1;          // the DCAT box's 2D slot, -1 none
    std::int32_t blinkSprite = -1;         // the blinking text's 2D slot, -1 none
    std::int32_t stopPending = 0;          // a script's bundle was missing: stop it
    std::int32_t fightA = -1, fightB = -1; // the last fight shot's pair
    std::int32_t hideCheck = 0;            // the next frame hides the actors near the scripted
};

// A script's reference placement as the callbacks see it.
struct DirPlacement {
    std::int16_t x = 0, z = 0; // quarter inches
    std::uint16_t angle = 0;   // 65536 a full turn
};
// (placement, the actors of the script's roles, first role first; null for
// an empty role) -> result; bit 0 of the result marks the placement mirrored.
using DIR_PlacementCallback = std::int32_t (*)(DirPlacement& placement,
                                               const CAIObject* const* actors, int count);
// The 13 callbacks (0 none .. 12 the last placement again).
void DIR_SetPlacementCallbacks();
// The placement hook of the script entity database: callback `index` (-1
// meaning 0) on the script's float placement (x, y, z, then the angles in
// degrees, the heading second); `status` becomes 3 when the result's bit 0
// is set, else 0.
void DIR_PlaceScript(const std::uint8_t* script, float placement[6], std::uint32_t& status,
                     std::uint32_t index, const CAIObject* const* actors, int count);

// The camera rows, a layer above: the fight's two-actor shot (rows 0 and 1
// off, then row 0 on the pair). The default does nothing.
class IDirectorCameras {
public:
    virtual ~IDirectorCameras() = default;
    virtual void FightShot(std::int32_t a, std::int32_t b) { (void)a, (void)b; }
    // Row 0's camera position; false without cameras.
    virtual bool Position(float position[3]) {
        (void)position;
        return false;
    }
    // Runs `hook` after every change of a camera row's kind.
    virtual void WatchKindChanges(void (*hook)()) { (void)hook; }
};
// Null restores the default.
void DIR_SetCameras(IDirectorCameras* cameras);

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
// The next step of the prepared set: the first call hands the script
// buffers' current request to the directed-script player. Without a request
// the director is left not playing.
void DIR_PlayNext(std::int32_t script);
// The playing step is the one named "REPLAY".
bool DIR_IsReplayScript();
// The steps (sequences) every set of the category plays; 0 outside the bank.
std::int32_t DIR_CategoryArgCount(std::int32_t category);
void DIR_ClearTrigger(std::int32_t actor);
// The camera's emphasised actor i, -1 outside the list.
std::int32_t DIR_EmphasisEntry(int i);
// A fight begins: the two-actor shot on the fighters.
void DIR_FightShot(std::int32_t a, std::int32_t b);
// The bank's file callbacks: a bundle's script record, waiting only for one
// still loading (a bundle the archive does not hold is reported and its
// script stopped); and its release, which lets the script buffers prefetch.
struct ANIMSCRIPT_IMAGE;
ANIMSCRIPT_IMAGE DIR_LoadAnimFile(const char* name);
void DIR_ReleaseAnimFile(const char* name);
// The actors' scripted marks from the entity players.
void DIR_SyncActors();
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
void DIR_Frame(); // the director's frame, after the cameras: DIR_HideBlockers
// Once a frame, outside play while the replay system is live: the unscripted
// actors nearer row 0's camera than the farthest scripted actor, and after a
// camera change those within 480 of a scripted actor in x and in z, are kept
// out of the picture (their render actors' draw-only mark, which the match
// never reads). The marks last until play is live again or a replay plays.
void DIR_HideBlockers();
// The hiding itself, on the given scripted marks (47) and camera position;
// `check` also hides those near the scripted actors. Marks only add up.
void DIR_HideActors(const std::uint8_t* scripted, const float camera[3], bool check);
// Every actor drawn again.
void DIR_ShowActors();
// The camera kind-change hook: the next frame's hiding checks the actors
// near the scripted ones.
void DIR_HideRequest();
// The 2D callbacks of the blinking text and of the DCAT box.
int DIR_BlinkText(int op, int slot, std::intptr_t user);
int DIR_DrawDcat(int op, int slot, std::intptr_t user);
// The DCAT box's six texts ("" when none), each at most 63 characters.
const char* DIR_DcatText(int line);
// The director's state, read-only: what the camera highlights' cue state
// and the frame read of it.
const DirectorState& DIR_State();
void DIR_Reset();
