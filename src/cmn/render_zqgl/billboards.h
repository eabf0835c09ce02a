// The billboard flares of the arena's light component, read from its
// "blb_%03d.pbb" file: a 32-bit count, then 24-byte records of two corner
// points. Each flare sits at the middle of its corners.
#pragma once

#include "lib/platform/math/vector.h"

#include <cstdint>

struct BillboardFlare {
    CFVector4 position{0, 0, 0, 1};
    float range = 0;     // half the corners' z distance
    float intensity = 1; // angle and size start at 0
    std::uint32_t colour = 0xffffffffu;
};

// The records the bytes hold, at most max of them: a count larger than the
// file's length builds only the whole records present. -1 for a file too
// short for its count word or a null image.
int PBB_Read(const void* data, std::uint32_t size, BillboardFlare* out, int max);
// The colour of "Render/Light/Billboards" (its colour rows x 255), as the
// flares take it.
std::uint32_t PBB_SwitchColour();
