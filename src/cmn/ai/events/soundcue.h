// The simulation's sound cues: a sound id with up to four arguments, posted
// for presentation to play; the pan and volume come from the match's audio
// questions (presentation.h), whose default leaves them 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>

constexpr std::int32_t SOUNDCUE_PUCK77 = 77;

// Posts the sound with its first four arguments (missing ones -1).
void SOUNDCUE_Post(std::int32_t id, const std::int32_t* args, std::size_t count);
void SOUNDCUE_Pan(const float position[3], std::int32_t* pan, std::int32_t* volume);
// The sound at a position: pan (capped when pancap >= 0), volume, then extra.
void SOUNDCUE_At(std::int32_t id, const float position[3],
                 std::initializer_list<std::int32_t> extra = {}, std::int32_t pancap = -1);
// An impact's volume 0..1000 for a value and a sound letter.
std::int32_t SOUNDCUE_Impact(std::int32_t value, std::int32_t letter);
// The puck's position, the origin when no puck exists.
const float* SOUNDCUE_PuckPosition();

// The puck's speed in miles per hour, truncated.
std::int32_t EVREACT_PuckMph();
// Sound 77 at the puck; called by the puck code and the goalie's save.
void EVREACT_PlayPuckSound77();
