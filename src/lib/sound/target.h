// Sound targets: the state machine (stopped, playing, held) behind bank
// routine 27, which starts one of a list of candidate sounds (a program of
// the bank's first sample bank, or a one-shot or looping stream on the
// interface streamer) and keeps nine sound parameters applied to it.
#pragma once

#include "lib/sound/bankroutine.h"

#include <cstdint>

// Runs the target node at offset `node` once: 0 when nothing is active, else
// the state or the poll's result.
std::int32_t TARGET_run(SndRoutineContext* context, std::uint32_t node);
// Stops the target's sound, if any (an instance ends).
void TARGET_stop(SndRoutineContext* context, std::uint32_t node);
