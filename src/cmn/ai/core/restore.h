// The gameplay AI's part of a snapshot restore and of a restart. The AI is
// not built yet: each step does the least a restore needs (its records come
// back with the snapshot) and reports its name to the AI trace sink.
#pragma once

#include <cstdint>

void AI_PeriodBookkeeping(std::int32_t periodsplayed);
void AI_ReinitScene();
void AI_ReinitObjects(); // the 47 AI objects and both team objects
void AI_RulesPartialReset();
void AI_ReinitRulesActors(); // the rules' view of the 41 actors
void AI_ResetChoreography();
void AI_ClearScratch(); // the 20-byte per-match AI scratch
void AI_ReinitRules();
void AI_ClearPhysicsPairs();
void AI_SetPlayerAnimFrameFlag();
// A restart: every actor's behaviour state machine and movement order
// (statemachine.h, tactician.h).
void AI_ResetStateMachines();
void AI_ResetTacticians();
