// The presentation director's cue scripts as far as they are built: a
// director cue (0..96) names the bank's directed category of that number,
// whose sequences are the script's steps. A script is loaded and started,
// each step is run in turn, and a step whose sequence is named "REPLAY" is
// where the storyteller shows its replay. The scenes of a step are not
// played yet: a step is done as soon as it runs.
#pragma once

#include <cstdint>

// The steps of a cue's script, 0 when the bank holds none.
std::int32_t DIR_GetCueSteps(std::int32_t cue);
// Loads the cue's script with its five variant words and side: its handle,
// or -1 when the bank has no script for the cue.
std::int32_t DIR_LoadCue(std::int32_t cue, const std::int32_t* words, std::int32_t side);
void DIR_StartCue(std::int32_t handle);
void DIR_RunStep(std::int32_t step);
bool DIR_IsStepDone();
bool DIR_IsReplayStep();
// The running cue script ends (the handle is released).
void DIR_ReleaseCue(std::int32_t handle);
// The running cue script, -1 none, and its current step.
std::int32_t DIR_CurrentCue();
std::int32_t DIR_CurrentStep();
