// Random generators. MATH_random is the platform's add-with-carry generator.
// RAND_Next is the one program-wide C-style linear congruential generator, for
// every draw that wants the classic rand() sequence; the C library's rand()
// itself is never called, its sequence differs between libraries. Neither
// generator is locked: one thread draws from each.
#pragma once

#include <cstdint>

void MATH_seedrandom(std::uint32_t seed);
std::uint32_t MATH_getseed();
std::uint32_t MATH_random(); // callers reduce it themselves

void RAND_Seed(std::uint32_t seed);
int RAND_Next(); // 0..32767
// The presentation's own generator, the same sequence on a state apart:
// cameras, replays, scripts, music, ditties, sounds, the crowd and the scene
// draw from it, so that nothing shown or heard (or how often it is drawn)
// moves the match's draws.
void RAND_SeedPresentation(std::uint32_t seed);
int RAND_NextPresentation(); // 0..32767
// The same sequence from a state of the caller's own (a generator that must
// be saved and restored with its owner's records).
int RAND_NextFrom(std::uint32_t* state); // 0..32767

// RAND_NextPresentation modulo the unsigned 16-bit count in the fourth
// 16-bit field of a category record (the animation-script engine's random
// callback); 0 for an empty category.
int MATH_randompick(const void* category);
