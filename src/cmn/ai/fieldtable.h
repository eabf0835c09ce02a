// Field tables live in the platform; the gameplay AI supplies the objects
// behind their handle kinds.
#pragma once

#include "lib/platform/core/fieldtable.h"

#include <cstdint>

struct Skater;
// 0..40 gives that skater, -1 null; any other value is reported and gives null.
Skater* HandleToSkaterPtr(std::int32_t handle);
