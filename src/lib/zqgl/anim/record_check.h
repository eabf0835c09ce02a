// The checks a data-driven animation record passes, once, when its bank binds:
// everything the kind's sampler reads lies inside the object's image, and the
// counts, codes and layouts are ones the sampler handles.
#pragma once

#include "lib/platform/memory/arena.h"

class DynamicLoader;

namespace ZQGLAnim {

// Null for a sound record of kinds 0-2, 10-14, 16-21; else what is wrong.
// Kinds 15, 22 and 23 are the bank binder's.
const char* CheckRecord(const DynamicLoader& loader, Addr32 record);

} // namespace ZQGLAnim
