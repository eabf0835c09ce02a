// What the animation scripts need of the camera system until it is built:
// the two script cameras' objects and records, scripted mode per slot, the
// scripted camera number, the directed player's cue, the camera setting
// word, the scripted-actor marks and the lens override byte.
#pragma once

#include "lib/anim/trajectory.h"

#include <cstdint>

constexpr int CM_SCRIPT_SLOTS = 2;
constexpr int CM_MAX_SCRIPTED_ACTORS = 20;

// Lens value (base, value, rate) of a script camera's record.
struct CameraLens {
    float base = 0, value = 0, rate = 0;
};

// A script camera's record, written by the camera segment.
struct CameraScriptRecord {
    CameraLens lens[5];
    float interpolation = 0; // frame-interpolation fraction 0..1
    std::uint32_t setting = 0;
    std::int32_t mode = 0; // 4 scripted
    std::uint8_t active = 1;
};

// A script camera's lens at key time t: each channel is t x rate + value;
// the zoom (clamped to 0..1) gives the field of view, 0.8345 rad at 0 down to
// 0.013025 rad at 1; the far and near focus count only when positive and on
// their side of the focus.
struct CameraLensView {
    float fov = 0, focus = 0, farFocus = 0, nearFocus = 0, roll = 0;
    std::uint8_t farValid = 0, nearValid = 0;
};
CameraLensView CM_EvaluateLens(const CameraScriptRecord& record, float t);

// The trajectory object of camera slot 0 or 1 (null outside); its Reset is
// the restart operation.
CTrajectory* CM_GetCameraObject(int slot);
CameraScriptRecord* CM_GetScriptRecord(int slot);

void CM_SetScriptedCamera(int n);
int CM_GetScriptedCamera();
void CM_SetScriptedMode(int slot);
bool CM_IsSlot0Scripted();
void CM_BackToNormal(int slot);
void CM_SetCue(int n);
int CM_GetCue();
void CM_SetCameraSetting(int slot, std::uint32_t word);

// Sets the actor's script weight and appends it to the list (at most 20).
void CM_MarkScriptedActor(int handle, float weight);
void CM_ClearScriptedActors();
int CM_ScriptedActorCount();
int CM_ScriptedActor(int i); // -1 outside

std::uint8_t& CM_LensOverride();
// The behaviour id the entity-type table gives an unknown type.
std::int32_t& CM_DefaultBehaviourId();

// The frame loop's trajectory pass over the two camera objects.
void CM_TrajectoryPass(int pass);
void CM_ResetScriptCameras();
