// Services of the library's other parts that lifecycle reaches: the random
// generator's seed, the speaker gain tables and the effect data.
#pragma once

#include <cstdint>

// Seeds the library's random generator.
void SND_seedrand(std::uint32_t seed);
std::uint32_t SND_randseed();
// Builds and frees the speaker gain tables of the current layout; 0 or -9.
int PAN_buildtables();
void PAN_freetables();
// Installs effect data (null data clears it); size -1 when the data says; 0.
int SND_seteffectdata(std::uint32_t mask, int level, int on, const void* data, int size);
const void* SND_effectdata();
