// The cameras until their modes are built: the coverage the match flow asks
// for, the settings from the preferences, and the reader of the cues that
// the cameras, the director and the automatic replays own.
#pragma once

#include <cstdint>

class TickCues;

struct CameraState {
    std::int32_t coverage = 0; // 0 gameplay coverage, 1 the stoppage's
    std::int32_t cutdone = 0;  // a cut finished this frame: nothing cuts yet
    std::uint32_t camera = 0, reverse = 0, breakaway = 0, onplay = 0; // the settings
    std::int32_t systemstarted = 0; // the behaviour-script camera system
};

// The cameras' reader of each tick's cues (cameras, director, automatic
// replays, a restore's rewind).
void CM_TakeCues(const TickCues& cues);
void CM_GameplayCoverage(std::int32_t unused);
void CM_SetCamSettings();
void CM_Update();
void CM_SecondStep();
// The camera layer reports a finished cut.
bool CM_CutDone();
void TasmorCameraSystem();
const CameraState& CM_State();
void CM_Reset();
