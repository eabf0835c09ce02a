// Effect data: the rink's reverb description for the effect graph.
#pragma once

#include <cstdint>

// Installs effect data (null clears it); size -1 when the data says. 0.
int SND_seteffectdata(std::uint32_t mask, int level, int on, const void* data, int size);
const void* SND_effectdata();
// The level byte of the effect record serving a voice kind (0 software, 1 hardware).
int SND_effectlevel(int kind);
