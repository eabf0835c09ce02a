// The match's start, its initialisation sequence and its teardown.
#pragma once

#include <cstdint>

void ENGINE_InitLoop();
void ENGINE_Shutdown();
// Formats one step's log line (without printing it).
int ENGINE_FormatInitStep(char* out, int size, const char* name, std::int32_t used,
                          std::int32_t freeNow, std::int32_t blockNow, std::int32_t elapsed);
void ENGINE_LogInitStep(const char* name, std::int32_t timeBefore, std::int32_t freeBefore,
                        std::int32_t blockBefore);

constexpr int ENGINE_INITSTEPS = 71;
const char* ENGINE_InitStepName(int index); // 0-based

// Where the step log goes; standard output unless replaced (tests).
using EngineLogFn = void (*)(const char* line);
void ENGINE_SetInitLogSink(EngineLogFn sink);

// The set-up values the start and teardown read until the match set-up
// records exist: resume kind (0 new, 1 saved game, 2 highlight) and game type.
struct EngineSetup {
    std::int16_t resumeKind;
    std::uint8_t gameType;
};
EngineSetup& ENGINE_Setup();
