// What scripts reach of the scene beyond its owners' trajectories: the
// script names of the colour records, the rink set-up the scripted cameras
// read, the placement report and the refresh counts. The lights, light
// effects, fireworks, puck, nets, actor transforms and player slots belong
// to the render-system state and the render actors; the frame loop's
// trajectory passes reach every one of them that a controller holds.
// Everything here is presentation.
#pragma once

#include "cmn/render_zqgl/rensys.h"
#include "lib/anim/trajectory.h"
#include "lib/platform/math/vector.h"

#include <cstdint>

constexpr int RENDER_SCRIPTED_LIGHTS = RENDER_LIGHTS;

// The records scripts write are the render-system state's own (lighttraj.h):
// scripted light i is light trajectory i of the light group, handed back to
// its mount when a script lets go; light effect i moves the scene's
// scriptable light i. All null without the state or outside the range.
CLightTrajectory* RENDER_GetGroupTrajA(int i);         // 0-4
CLightMountController* RENDER_GetGroupTrajB(int i);    // 0-4, the hand-back object
CLightEffectTrajectory* RENDER_GetOfficialTraj(int i); // 0-3
CFireworkTrajectory* RENDER_GetExtraTraj(int i);       // 0-5

// Places the render-system state's nets (the simulation's net trajectories
// while a match runs): net 0 at z = 4176 turned round, net 1 at z = -4176.
void RENDER_PlaceNets();

// The scene set-up's rink: wide (non-zero) or not, and the half-width limit
// past which a scripted camera's origin counts as beside the rink.
struct RenderRinkSetup {
    std::int32_t wide = 0;
    float halfWidthLimit = 2040.0f;
};
RenderRinkSetup& RENDER_RinkSetup();

// Where camera entity 0 placed the scene: code 0-3 and the mirror flag.
void RENDER_ReportScenePlacement(int code, int mirrored);
int RENDER_ScenePlacementCode();
int RENDER_ScenePlacementMirrored();

// Rebuilds an actor's model after its side bit changed: counted here.
void RENDER_RefreshActor(int handle);
int RENDER_RefreshCount(int handle);

// Back to the start of a match: the colour records (lights back on their
// mounts), placement and refresh counts.
void RENDER_ResetSceneTrajs();

// The frame loop's trajectory pass (1 Commit, 2 StepKeys, 3 Step) over every
// scene trajectory that a controller holds: the lights (their mounts or a
// script), light effects, fireworks, and the puck, nets, actor transforms
// and player slots of their owners. The simulation's own trajectories carry
// no controller, so only a script's hold steps them.
void RENDER_TrajectoryPass(int pass);
