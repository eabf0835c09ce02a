// Writes the four reception data files as the game reads them: two header
// words, the record count, then the records of little-endian 32-bit words
// (one-timer data 7 words, pickup data 4, pickup assignments 3, one-timer
// assignments 3).
#pragma once

#include "bytewrite/bytewrite.h"

#include <array>
#include <cstdint>
#include <vector>

namespace solverwrite {

// animation, start frame, end frame, last frame + 1, filter id, contact frame, condition
using OneTimer = std::array<std::int32_t, 7>;
// animation, contact bone, contact frame, flags
using Pickup = std::array<std::int32_t, 4>;
// pickups: row 1..8, animation, moving; one-timers: octant, target index, animation
using Assignment = std::array<std::int32_t, 3>;

bytewrite::Bytes OneTimers(const std::vector<OneTimer>& rows);
bytewrite::Bytes Pickups(const std::vector<Pickup>& rows);
bytewrite::Bytes Assignments(const std::vector<Assignment>& rows);

} // namespace solverwrite
