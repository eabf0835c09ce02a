// A finished league game as the recording reads it from the executor's
// set-up block: the result codes of the match's team, skater and goalie
// statistics, the stars and the overtime and shoot-out flags. Played and
// simulated games fill the block alike; a game has a result once the match or
// the quick simulation has handed one to the executor.
#pragma once

#include <cstdint>

class CGameExecutor;

// 1 until the executor holds a result.
std::int32_t LEAGUE_HasNoResult(const CGameExecutor& executor);
// Values 0..2 the stars (slots 0..39), 3 overtime played, 4 shoot-out.
std::int32_t LEAGUE_GetResultValue(const CGameExecutor& executor, int key);
// Team codes: 0 score, 5 power-play chances, 6 power-play goals, 7
// short-handed goals, 8 empty-net goals, 9 shots, 24 penalties, 25 penalty
// minutes; every other code reads 0.
std::int32_t LEAGUE_GetTeamStat(const CGameExecutor& executor, int side, int code);
// Skater codes 0..18 and goalie codes 0..6 of the match's result.
std::int32_t LEAGUE_GetSkaterStat(const CGameExecutor& executor, int side, int slot, int code);
std::int32_t LEAGUE_GetGoalieStat(const CGameExecutor& executor, int side, int slot, int code);

// Marks the executor's game as finished by the quick simulation.
void LEAGUE_SetSimulatedResult(CGameExecutor* executor);
