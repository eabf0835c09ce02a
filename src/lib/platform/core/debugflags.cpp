/*
 * Keeps the flag words in one private array; an index outside it reads as false and a write to it
 * is dropped, so callers need no range check.
 */
#include "lib/platform/core/debugflags.h"

namespace {
std::int32_t gFlags[DEBUGFLAGS_COUNT] = {};
}

bool DEBUGFLAGS_IsSet(int index) {
    return index >= 0 && index < DEBUGFLAGS_COUNT && gFlags[index] != 0;
}

void DEBUGFLAGS_Set(int index, std::int32_t value) {
    if (index >= 0 && index < DEBUGFLAGS_COUNT)
        gFlags[index] = value;
}

void DEBUGFLAGS_Reset() {
    for (std::int32_t& word : gFlags)
        word = 0;
}
