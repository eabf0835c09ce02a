// The game audio's hooks on the event manager: animation sound marks
// (channel 15), presentation-script codes (12), scene-object sounds (10) and
// door sounds (1) become sound events with distance, pan and variant values.
// The marks only play sounds: no match state changes.
#pragma once

#include <cstdint>

constexpr std::int32_t AUDIO_HOOKOWNER = 3039;
constexpr std::int32_t AUDIO_HOOKCHANNEL_ANIM = 15;
constexpr std::int32_t AUDIO_HOOKCHANNEL_SCRIPT = 12;
constexpr std::int32_t AUDIO_HOOKCHANNEL_OBJECT = 10;
constexpr std::int32_t AUDIO_HOOKCHANNEL_DOOR = 1;

// Clears the intro-crowd slot and registers the four handlers; true.
bool AUDIO_InstallEventHooks();
void AUDIO_RemoveEventHooks();
bool AUDIO_EventHooksInstalled();

// An actor's sound mark at a position (x, y, z; null: none) with a sound
// number and a value whose high bits (value / 256) are a variant; heard
// only while the scene shows the live game (no replay view).
void AUDIO_OnAnimSoundEvent(std::int32_t actor, const float* position, std::int32_t number,
                            std::int32_t value);
// Whether an actor's marks are heard: while play is live, the teams'
// tracked players and anyone within 288 of the puck, and no one of a team
// that tracks none; while play is stopped, only the presentation scene's
// four actors (the camera's first four emphasised actors).
bool AUDIO_IsAudibleActor(std::int32_t actor);
void AUDIO_OnScriptSoundEvent(std::int32_t code, std::int32_t value);
void AUDIO_OnObjectSoundEvent(std::int32_t type);
void AUDIO_OnDoorEvent(std::int32_t code);
// The crowd's "oh" and high cheer once, after a goal's presentation.
std::int32_t AUDIO_DelayedGoalCheer();
