// The library's random generator (bank routines draw from it).
#pragma once

#include <cstdint>

void SND_seedrand(std::uint32_t seed);
std::uint32_t SND_randseed();
