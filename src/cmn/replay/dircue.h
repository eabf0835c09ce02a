// The director cue state: plays the director's scripts cue by cue (0..96),
// each through the script buffers, step after step, and starts the cue's
// script again once its last step is over. While it is entered the
// directed-script player runs and the DCAT box shows what plays. It draws
// no generator the match draws, but a scene it starts takes the figures from
// the match's animations while it plays (the same with or without a
// display), so a match it runs in is not the plain match.
#pragma once

#include <cstdint>

struct DirectorCueState {
    std::int32_t cue = 0;    // the director category, wrapped into 0..96 when used
    std::int32_t param = 0;  // the variant asked of every step, at least 0
    std::int32_t step = 0;   // the step last played; nothing resets it
    std::int32_t slot = -1;  // the script buffer slot of the request, -1 none
    std::uint8_t play = 0;   // the directed-script player runs
    std::uint8_t enable = 0; // the DCAT box shows
};

void DIRCUE_Enter();
// Always handled: the state stays until something else leaves it.
bool DIRCUE_Update();
void DIRCUE_Exit();
// The cue and variant the next request plays (the viewer's keys).
void DIRCUE_Select(std::int32_t cue, std::int32_t param);
const DirectorCueState& DIRCUE_State();
void DIRCUE_Reset();
