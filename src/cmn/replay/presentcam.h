// The presentation camera system until its behaviours run: it is never
// active, so the gameplay rig works alone. It keeps what the camera rows
// hand it (the hold flag, the requested preset, the focus) for the day it
// drives the camera.
#pragma once

#include <cstdint>

struct PresentationCamera {
    std::uint8_t started = 0;                  // the init step ran
    std::uint8_t hold = 1;                     // 1 at start; set when a row goes off
    std::int32_t requested = 0, current = 0;   // presets 0..16
    float blend = 0;                           // seconds before a preset change
    std::int32_t focusMode = 0, focusSide = 0; // the match's presentation focus
    std::int32_t shotActors[2] = {-1, -1};     // the presentation block of a shot
    std::int32_t refreshes = 0;
    // Points the replay cuts read.
    float lastOutput[3] = {0, 0, 0};   // the camera's last output position
    float event22Point[3] = {0, 0, 0}; // the net nearer the puck at event 22
    float scriptTarget[3] = {0, 0, 0}; // the last script target point
    // Read by the camera natives.
    float t = 0;                  // the update time of the current run, update units
    std::uint8_t mirror = 0;      // presets 1..4 mirrored
    std::uint8_t playBreak = 0;   // play is stopped (events 0 and 25 on, 1 off)
    std::int32_t phase = 0;       // 2 play, 3 faceoff, 4 stoppage; 0 after a switch
    std::int32_t focusActor = -1; // the actor the presets follow
    std::int32_t blockWord = 0;   // the presentation block's first word (preset 6 sets it)
    std::int32_t focusType = 0;   // the carrier target's last type that was not the puck
    std::uint32_t entity = 0;     // the camera entity's handle, 0 none
};

// "TasmorCameraSystem": current preset 0 and a refresh.
void TasmorCameraSystem();
// One update of s seconds; true while a behaviour drives the camera (never).
bool TASMOR_Update(float s);
bool TASMOR_IsActive();
void TASMOR_SetHold(bool on);
void TASMOR_RefreshPreset();
void TASMOR_SelectPreset(std::int32_t preset, float blend);
void TASMOR_SetShot(std::int32_t a, std::int32_t b);
void TASMOR_SetFocus(std::int32_t mode, std::int32_t side);
// True with `percent` chance in 100, drawn from the presentation's generator
// (the shared platform generator is the match's).
bool TASMOR_Chance(std::int32_t percent);
// The presentation's override target point; null without one.
const float* TASMOR_OverridePoint();
const PresentationCamera& TASMOR_State();
// The camera system's own natives write through this.
PresentationCamera& TASMOR_Writable();
void TASMOR_Reset();
