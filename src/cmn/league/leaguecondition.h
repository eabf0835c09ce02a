// A league player's condition (LPLA ITYP, until the day ILEN): what a game
// leaves a player with (an injury, a short absence, a hot or cold streak, a
// tired goalie's rest) and the daily update that ends conditions whose day
// has come.
#pragma once

#include <cstdint>

class CGameExecutor;
struct CLeaguePlayerStats;

enum LeagueCondition : std::int32_t {
    LCOND_NONE = 0,
    LCOND_ABSENCE = 1,
    LCOND_HOT = 2,
    LCOND_COLD = 3,
    LCOND_REST = 4,
    LCOND_DAYTODAY = 5,
    LCOND_SUSPENDED = 6,
    LCOND_INJURY = 7, // 7 and up: match injury kind + 6
};

struct LeaguePlayerCondition {
    std::int32_t kind = 0;
    std::int32_t endDay = 0;
};

// n days shortened by the medical upgrade level (0..9) of a franchise team.
std::int32_t LEAGUE_ConditionDays(std::int32_t days, std::int32_t medicalLevel);
// A goalie who played and whose season hours reach a multiple of his
// endurance's interval rests; true when a new condition was written to out.
bool LEAGUE_ApplyGoalieRest(const CGameExecutor& executor, int side, int slot,
                            const CLeaguePlayerStats& season, std::uint16_t day,
                            LeaguePlayerCondition* out);
// Injury, spare draw, streaks and short absence in this order; true when the
// kind changed (out holds the new condition).
bool LEAGUE_ApplySkaterConditions(const CGameExecutor& executor, int side, int slot,
                                  std::uint16_t day, LeaguePlayerCondition* out,
                                  bool moreThan20Skaters, std::int32_t medicalLevel);
// Calendar task 14: conditions whose end day has come end; injuries first
// turn into a few days of day-to-day status.
void LEAGUE_UpdateInjuries(std::uint16_t day);
