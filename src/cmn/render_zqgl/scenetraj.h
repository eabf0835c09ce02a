// The scene's script-driven colour records (the scripted lights, light
// effects and fireworks), the rink set-up the scripted cameras read, the
// placement report and the refresh counts. The puck, nets, actor transforms
// and player slots belong to the render-system state and the render actors;
// the frame loop's trajectory passes reach every one of them that a
// controller holds. Everything here is presentation.
#pragma once

#include "cmn/render_zqgl/rensys.h"
#include "lib/anim/trajectory.h"
#include "lib/platform/math/vector.h"

#include <cstdint>

constexpr int RENDER_SCRIPTED_LIGHTS = 5;

// A light's, light effect's or firework's record: a trajectory with the
// colour a script writes (red, green, blue, alpha in 0..1; alpha 1) and up
// to three scalars with their rates. Lights use no scalar, fireworks two,
// light effects three. Reset (a script letting go) drops the scripted byte.
class CSceneColourRecord : public CTrajectory {
public:
    void Reset() override;

    CFVector4 baseColour{0, 0, 0, 1}; // added to the script's colour while it runs
    CFVector4 colour{0, 0, 0, 1};     // written by the script
    CFVector4 rateColour{0, 0, 0, 1}; // per frame; alpha 1
    float values[3] = {};             // written scalars
    float rates[3] = {};
    std::uint8_t scripted = 0;        // lights: a script holds the record
    std::uint8_t mode = 0;            // light effects: 1 for subtype 1
    CFVector4 drawColour{0, 0, 0, 1}; // what the scene draws with
    float drawValues[3] = {};
};

// The scene's controller of a colour record: the display-time Update copies
// the written colour and scalars into the fields the scene draws with.
class CSceneColourController : public virtual CTrajectoryController {
public:
    void Update() override;
};

// The record of scripted light i (0-4), null outside.
CSceneColourRecord* RENDER_GetGroupTrajA(int i);
// Its hand-back object, null outside.
CTrajectory* RENDER_GetGroupTrajB(int i);
// Light effect i (0-3) and firework i (0-5); null outside.
CSceneColourRecord* RENDER_GetOfficialTraj(int i);
CSceneColourRecord* RENDER_GetExtraTraj(int i);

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

// Back to the start of a match: the colour records, hand-back objects,
// placement and refresh counts.
void RENDER_ResetSceneTrajs();

// The frame loop's trajectory pass (1 Commit, 2 StepKeys, 3 Step) over every
// scene trajectory that a controller holds: the colour records here, and the
// puck, nets, actor transforms and player slots of their owners. The
// simulation's own trajectories carry no controller, so only a script's hold
// steps them.
void RENDER_TrajectoryPass(int pass);
