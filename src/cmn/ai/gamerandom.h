// The gameplay generator: the match's own random sequence, its state a word
// of the match state (so snapshots carry it), seeded from the set-up.
#pragma once

#include <cstdint>

// Integer in [0, n) from the match's own generator (state in the match
// state); n is read as a signed 16-bit value.
// No simulation draw, from this generator or from RAND_Next, depends on an
// answer of presentation (audio, crowd, display) or a local setting: whether
// and how often the match draws is decided from match state alone, so peers
// with different audio or displays draw alike.
std::int32_t AIUTIL_Random(std::int32_t n);
// Copies the set-up's seed word into the match's generator.
void AIUTIL_SeedRandom();

// Calls of AIUTIL_Random since the counter was cleared; not saved with the
// match, for per-tick hashes.
std::uint32_t AIUTIL_GetRandomCalls();
void AIUTIL_ClearRandomCalls();
