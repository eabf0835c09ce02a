// The AI's trace sink: a named call and its argument (-1 when it has none)
// reported to whoever listens, off by default. It sits below every floor of
// the AI so that any of them can report.
#pragma once

#include <cstdint>

using AITraceSink = void (*)(const char* call, std::int32_t arg);
void AI_SetTraceSink(AITraceSink sink); // nullptr: off

// Reports a call to the AI trace sink, if any.
void AI_Trace(const char* call, std::int32_t arg = -1);
