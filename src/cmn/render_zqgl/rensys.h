// The render-system state of one match: the cut-scene switch, the puck's
// and nets' trajectories, the scripted lights with their mounts, the light
// effects and fireworks that cut-scenes drive, and the letterbox fader. The
// player render slots and the effects switch live with the render actors,
// whose events change them inside a tick.
#pragma once

#include "cmn/render_zqgl/lighttraj.h"
#include "cmn/render_zqgl/widescreen.h"

#include <cstdint>

class CTimeSource;

constexpr int RENDER_LIGHTS = 5;
constexpr int RENDER_LIGHT_EFFECTS = 4;
constexpr int RENDER_FIREWORKS = 6;
constexpr int RENDER_ACTOR_TRAJS = 4;

struct CLightGroup {
    CLightTrajectory* light[RENDER_LIGHTS] = {};
    CLightMountController* mount[RENDER_LIGHTS] = {};
};

class CHRSystemState {
public:
    std::uint8_t cutscene = 0;      // 0 live rendering, 1 cut-scene
    std::int32_t cutsceneStart = 0; // the simulation clock when it last went on
    std::int32_t ringGate[2] = {1, 0};
    std::uint8_t renderEnabled = 1; // the frame draws nothing while 0
    CTrajectory* puck = nullptr;    // not owned
    CTrajectory* net[2] = {};       // not owned
    CLightGroup* lights = nullptr;  // owned
    CLightEffectTrajectory* lightEffect[RENDER_LIGHT_EFFECTS] = {};
    CFireworkTrajectory* firework[RENDER_FIREWORKS] = {};
    CWideScreenFader* fader = nullptr; // null when its block failed
    CTimeSource* clock = nullptr;      // the simulation sub-timer

    // Makes the one state (every failed allocation leaves null in place);
    // null when the state itself cannot be made.
    static CHRSystemState* Create();
    static void Destroy();
    static CHRSystemState* Get();

    CHRSystemState();
    ~CHRSystemState();
    CHRSystemState(const CHRSystemState&) = delete;
    CHRSystemState& operator=(const CHRSystemState&) = delete;
};

// Accessors on the state; null without it or outside the range.
CTrajectory* RENDER_GetPuckTraj();
CTrajectory* RENDER_GetNetTraj(int i);
CTrajectory* RENDER_GetActorTraj(int i);
CLightTrajectory* RENDER_GetLightTraj(int i);
CLightMountController* RENDER_GetLightMount(int i);
CLightEffectTrajectory* RENDER_GetLightEffectTraj(int i);
CFireworkTrajectory* RENDER_GetFireworkTraj(int i);

CTrajectory* RENDER_SetPuckTraj(CTrajectory* trajectory);
int RENDER_SetNetTraj(CTrajectory* trajectory, int index);

// Every light mount takes the row (mirror off), or the row and the mirror.
void RENDER_SetLightMountRow(int row);
void RENDER_SetLightMounts(int row, int mirror);

void RENDER_SetWideScreen(float target, float rate);
float RENDER_GetWideScreenTarget();
// The replay system's mode change: 5 raises the bars, 1 lowers them.
void RENDER_WideScreenNotify(int mode);

// Nothing when the flag is the current one; else tells the cut-scene
// items, records the start time when turning on, and shows (on) or clears
// (off) the rings.
void RENDER_SetCutsceneMode(std::uint8_t flag);
void RENDER_ClearIndicators();
void RENDER_ShowCutsceneRings();
void RENDER_HideAllIndicatorLights();

// The puck model through the render interface (shown without one).
void RENDER_HidePuck();
void RENDER_ShowPuck();
bool RENDER_IsPuckShown();

// What an actor's indicator light shows.
struct RenderIndicatorRecord {
    std::int32_t light = -1; // indicator light 0..12, -1 none
    std::uint8_t flag = 0;
    std::int32_t bars = 0, barMode = 0;
    float bar1 = 0, bar2 = 0;
};
// Stores the light (-1 as 12, none) in the actor's draw flags and the
// record's flag in bit 0 of its flags, and sets the light up for the actor.
// An actor outside the list changes nothing.
void RENDER_SetActorIndicator(int actor, const RenderIndicatorRecord& record);

void RENDER_SetTextSlot(int index, const char* text);
const char* RENDER_GetTextSlot(int index);

// The four actor trajectories of RENDER_Init, and their release.
void RENDER_CreateActorTrajs();
void RENDER_ReleaseActorTrajs();
