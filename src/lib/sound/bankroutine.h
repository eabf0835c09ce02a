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
    // The bank's: the slot of its sample bank A (-1 none), its stream file
    // and the offset its streams count from.
    int samples;
    const char* path;
    std::uint32_t base;
    // Bytes below floor are the library's: any access there faults.
    std::uint32_t floor;
    // Who owns the sub-event instances the routines start (0 none): slots
    // only ever release instances of their own owner.
    std::uint32_t owner;
};

// Calls routine `routine` on the node at offset `node` of the instance; its
// result. Routine 4 (end) only records the request: the bank layer ends the
// instance after the tick.
//
// A sound target (routine 27) node, in bytes from the node: u32 bank
// reference; u32 candidate count C; C records {u8 kind (0 program of sample
// bank A, 1 one-shot stream, 2 looping stream), u8 priority, 2 bytes, u32
// program number or stream offset, u32 loop-body offset}; then at h = 8 +
// 12 C: i32 playing handle, i8 state, i8 previous state, u8 parameter-entry
// count K, u8 report flag, i8 active kind and 3 bytes, candidate-index input,
// state input, K entries {u8 parameter number, 3 bytes, last applied, input},
// and with the report flag two words {remaining ms, elapsed ms}. A template
// starts a target stopped: state 0, active kind -1, handle -1.
std::int32_t SNDROUTINE_call(int routine, SndRoutineContext* context, std::uint32_t node);
// The service period of the running configuration (20 ms before one applies).
float SNDROUTINE_period();
