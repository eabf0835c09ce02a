// The checks a data-driven animation record passes, once, when its bank binds:
// everything the kind's sampler reads lies inside the object's image, and the
// counts, codes and layouts are ones the sampler handles.
#pragma once

#include "lib/platform/memory/arena.h"

#include <cstdint>

class DynamicLoader;

namespace ZQGLAnim {

// Null for a sound record of kinds 0-2, 10-14, 16-21; else what is wrong.
// Kinds 15, 22 and 23 are the bank binder's.
const char* CheckRecord(const DynamicLoader& loader, Addr32 record);

// What sampling a checked record writes: floats of the output buffer from
// its start (an SQT pose counts 12 per bone), and bones a mask selects.
struct RecordReach {
    std::uint32_t floats = 0;
    std::uint32_t bones = 0;
};
// The reach of a record that binding accepted (groups: of all their children).
RecordReach ReachOf(const void* record);

} // namespace ZQGLAnim
