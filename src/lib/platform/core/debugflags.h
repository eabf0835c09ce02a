// The debug feature flags: eleven words, all zero at start-up; a flag is set
// while its word is non-zero. Only developer tools set them.
#pragma once

#include <cstdint>

constexpr int DEBUGFLAGS_COUNT = 11;

bool DEBUGFLAGS_IsSet(int index); // false outside 0..10
void DEBUGFLAGS_Set(int index, std::int32_t value);
void DEBUGFLAGS_Reset();
