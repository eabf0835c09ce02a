// The frame last drawn, read back from the graphics device: what a
// screenshot saves, whichever file it goes to.
#pragma once

#include <cstdint>
#include <vector>

// rgb gets width x height pixels, rows from the top, red, green, blue each.
// False when the device has no pixels to give (the null device, no device).
bool RENDER_ReadBackFrame(std::vector<std::uint8_t>* rgb, std::uint32_t* width,
                          std::uint32_t* height);
