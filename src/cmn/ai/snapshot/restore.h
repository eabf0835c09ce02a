// The gameplay AI's part of a snapshot restore and of a restart. Each step
// reports its name to the AI trace sink; the AI objects, the rules' restore
// block and the physics pairs are rebuilt from the restored records, and the
// steps with no AI state behind them have nothing to do.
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
