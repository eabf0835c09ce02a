// Animation choice for puck reception: the solver's chosen moves.
#pragma once

#include <cstdint>

class CAIObject;

// A reception animation chosen by the solver (the one-timer's planned move).
struct tISolverAnimData {
    std::int32_t kind = 0;      // 0 one-timer data, 1 pickup data
    std::int32_t animation = 0; // animation id
    float endframe = 0;         // one-timers: the frame on which the shot starts
    float lastframe = 0;        // one-timers: the shot's charge
    std::int32_t filterid = 0;  // one-timers: the shot's power class
};

// True while a reception runs (one-timer data already held) or one starts;
// no solver starts a reception yet, so each reports its name and the actor's
// handle to the AI trace sink.
bool AISOLVER_StartPuckReception(CAIObject* actor, std::int32_t kind, std::int32_t filter);
bool AISOLVER_StartPickup(CAIObject* actor);
