// The match's start, its initialisation sequence and its teardown.
#pragma once

#include <cstdint>

bool ENGINE_InitLoop(); // false when a step failed; the later steps are not run
void ENGINE_Shutdown();
// Formats one step's log line (without printing it).
int ENGINE_FormatInitStep(char* out, int size, const char* name, std::int32_t used,
                          std::int32_t freeNow, std::int32_t blockNow, std::int32_t elapsed);
void ENGINE_LogInitStep(const char* name, std::int32_t timeBefore, std::int32_t freeBefore,
                        std::int32_t blockBefore);

constexpr int ENGINE_INITSTEPS = 71;
const char* ENGINE_InitStepName(int index); // 0-based
// The name the step reports to the step sink: its logged name, with a suffix
// where the sequence logs that name more than once.
const char* ENGINE_InitStepTraceName(int index);
// Runs one step of the sequence (0-based) without its log line.
bool ENGINE_RunInitStep(int index); // false when the step failed

// Where the step log goes; standard output unless replaced (tests).
using EngineLogFn = void (*)(const char* line);
void ENGINE_SetInitLogSink(EngineLogFn sink);

// Gameplay lifecycle. Restart is the match flow's after a snapshot restore;
// saving the user records is also the in-game load action's.
void ENGINE_InitGameplay();
void ENGINE_StartGameplay();
void ENGINE_ResetGameplay();
void ENGINE_RestartGameplay();
void ENGINE_StopGameplay();
void ENGINE_SaveUserRecords();

// Set while a saved highlight is being played back.
bool SHELL_IsResumeHighlight();
