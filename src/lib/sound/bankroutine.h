// The bank routines: the fixed table of 40 operations that a bank's logic
// calls by number on small node records in its instance memory (input
// taps, arithmetic, time-based nodes advancing one service period per
// call, random choices, outputs to the interface registry). Nodes are
// little-endian 32-bit words unless marked, at the offsets the bank data
// fixes; every access is checked against the instance, and one that falls
// outside faults the call (the caller then ends that instance only).
#pragma once

#include "lib/sound/snd.h"

#include <cstdint>

constexpr int SND_ROUTINES = 40;

// What a call may touch: the instance memory and how to reach the bank.
struct SndRoutineContext {
    std::uint8_t* memory; // the instance
    std::uint32_t size;
    bool fault;   // set by an access outside the instance (or a bad table)
    bool end;     // routine 4 asked to end the instance
    float period; // P, the service period in ms
};

// Calls routine `routine` on the node at offset `node` of the instance; its
// result. Routines 27 (sound target) and 4 (end) act through the bank layer:
// here 4 only records the request and 27 faults.
std::int32_t SNDROUTINE_call(int routine, SndRoutineContext* context, std::uint32_t node);
// The service period of the running configuration (20 ms before one applies).
float SNDROUTINE_period();
