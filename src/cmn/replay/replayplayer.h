// The user's replay player, as the replay panel drives it: the main cursor
// over the whole recorded window, moved by seeks, steps and plays, at a
// speed in percent. Every position stays inside the recorded window; with
// nothing recorded every call does nothing. Presentation only: playing moves
// the display and the game timer's replay clock, never the simulation.
#pragma once

#include <cstdint>

// 1 live, 2 paused, 3 prepared, 4 playing (the replay object's modes).
void REPLAY_SetMode(std::int32_t mode);
// time -1: the newest recorded frame; else the last frame recorded at or
// before that simulation time (0 or any time before the window: the oldest).
void REPLAY_Seek(std::int32_t time);
// The frame n frames after the oldest (clamped to the newest).
void REPLAY_SeekFrames(std::int32_t frames);
void REPLAY_StepForward(std::int32_t frames);
void REPLAY_StepBack(std::int32_t frames);
// Shows the cursor's frame.
void REPLAY_Show();
// Frames from the oldest recorded frame to the one shown.
std::int32_t REPLAY_CountPlayed();
// Frames in the recorded window (0 when nothing is recorded).
std::int32_t REPLAY_GetLength();
// Playback speed in percent.
void REPLAY_SetSpeed(std::int32_t percent);
std::int32_t REPLAY_GetSpeed();
// Plays from the shown frame to the newest (mode 4).
void REPLAY_Play();
