// The sound library's question to the output driver.
#pragma once

#include <cstdint>

// Writes 1 to available when output mode `mode` can be opened, 0 when there
// is no audio device; returns 0, or a negative driver error.
int SND_querymode(int mode, std::uint8_t* available);
