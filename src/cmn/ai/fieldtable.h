// Field tables live in the platform; the gameplay AI supplies the objects
// behind their handle kinds.
#pragma once

#include "lib/platform/core/fieldtable.h"

#include <cstdint>

// Visitor values of the match's walks: 0 the whole state (every fact the
// match carries from one tick to the next), 1 the match snapshot (the
// face-off restores, the in-game save), 2 the objects' declared fields.
constexpr std::int32_t FIELDVALUE_WHOLE = 0;
// The mask of a field that the whole-state walk alone saves.
constexpr std::uint32_t FIELD_WHOLE_ONLY = 1u << FIELDVALUE_WHOLE;

struct Skater;
// 0..40 gives that skater, -1 null; any other value is reported and gives null.
Skater* HandleToSkaterPtr(std::int32_t handle);
