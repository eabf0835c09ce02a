// The presentation camera system: the host of the broadcast-style camera
// behaviours of the camera archive ("TASMOR.VIV"). It starts the behaviour
// engine, keeps one camera entity whose attributes are the camera's output,
// switches between numbered presets and runs the chosen behaviour once per
// render frame for the gameplay rig, which then takes the output. It only
// reads the match (the puck, the actors, the nets) and draws only the
// presentation's generator. Without the archive's graph image it is not
// running and the rig works alone.
#pragma once

#include <cstdint>

constexpr int TASMOR_PRESETS = 17; // 0 the rig alone, 1..16 behaviours
constexpr int TASMOR_HISTORY = 60;

// A sample of the camera's history: simulation time (9900 a second), a
// value (the carrier's handle) and a position.
struct TasmorHistoryEntry {
    std::int32_t time;
    float value;
    float position[3];
};
static_assert(sizeof(TasmorHistoryEntry) == 20);

struct TasmorHistory {
    std::int32_t lastTime = 0;
    float lastValue = 0;
    std::int32_t index = 0; // the next entry written
    TasmorHistoryEntry entries[TASMOR_HISTORY] = {};
};

struct PresentationCamera {
    std::uint8_t started = 0;                  // the init step ran
    std::uint8_t running = 0;                  // the engine started with a graph image
    std::uint8_t hold = 1;                     // 1 at start; set when a row goes off
    std::int32_t requested = 0, current = 0;   // presets 0..16
    float blend = 0;                           // update units before a preset change
    std::int32_t focusMode = 0, focusSide = 0; // the match's presentation focus
    std::int32_t shotActors[2] = {-1, -1};     // the presentation block's pair (the fighters)
    std::int32_t refreshes = 0;
    std::int32_t sidePreference = 0; // 0, 1 or 2
    // Points the replay cuts read.
    float lastOutput[3] = {0, 0, 0};   // the camera's last output position
    float event22Point[3] = {0, 0, 0}; // the net nearer the puck at event 22
    float scriptTarget[3] = {0, 0, 0}; // the last script target point
    // Read by the camera natives.
    float t = 0;                   // the update time of the current run, update units
    std::uint8_t mirror = 0;       // presets 1..4 mirrored
    std::uint8_t playBreak = 0;    // play is stopped (events 0 and 25 on, 1 off)
    std::int32_t phase = 0;        // 2 play, 3 faceoff, 4 stoppage; 0 after a switch
    std::int32_t focusActor = -1;  // the actor the presets follow
    std::int32_t blockWord = 0;    // the presentation block's first word (preset 6 sets it)
    std::int32_t focusType = 0;    // the carrier target's last type that was not the puck
    std::uint32_t entity = 0;      // the camera entity's handle, 0 none
    std::uint8_t penalty[72] = {}; // the last event 49 record
    // The engine's allocations through the host.
    std::int32_t allocations = 0;
    std::int64_t allocatedBytes = 0;
    std::int32_t missingMembers = 0; // archive members not found at the load
    std::uint32_t behaviour = 0;     // the current behaviour id (0 the default)
    std::uint8_t active = 0;         // the running behaviour ran this frame
};

// The preset's behaviour id (the default, 0, outside 1..16).
std::uint32_t TASMOR_PresetBehaviour(std::int32_t preset);

// "TasmorCameraSystem", the init step: current preset 0, the engine started,
// the history cleared, the event hooks subscribed, the preset refreshed.
void TasmorCameraSystem();
// From the engine's shut-down: current preset 0, the engine stopped.
void TASMOR_Shutdown();
// One update of t units (the rig's); true while a behaviour drives the
// camera.
bool TASMOR_Update(float t);
bool TASMOR_IsActive();
// The seven output cells (position, target, field of view) when a preset
// runs: false leaves them as they are.
bool TASMOR_CameraOutput(float cells[7]);
void TASMOR_SetHold(bool on);
bool TASMOR_GetHold();
void TASMOR_SetPhase(std::int32_t phase);
std::int32_t TASMOR_GetPhase();
void TASMOR_SetCameraSide(std::int32_t preference);
void TASMOR_RefreshPreset();
void TASMOR_SelectPreset(std::int32_t preset, float blend);
void TASMOR_SelectPresetWithFocus(std::int32_t preset, std::int32_t actor);
void TASMOR_SetShot(std::int32_t a, std::int32_t b);
void TASMOR_SetFocus(std::int32_t mode, std::int32_t side);
// Records (value, position) at most every tenth of a second of match time.
void TASMOR_HistorySample(float value, const float position[3]);
const TasmorHistory& TASMOR_History();
// True with `percent` chance in 100, drawn from the presentation's generator
// (the shared platform generator is the match's).
bool TASMOR_Chance(std::int32_t percent);
// The presentation's override target point; null without one.
const float* TASMOR_OverridePoint();
const PresentationCamera& TASMOR_State();
// The camera system's own natives write through this.
PresentationCamera& TASMOR_Writable();
// Stops a running engine and forgets everything (tests, the camera reset).
void TASMOR_Reset();
