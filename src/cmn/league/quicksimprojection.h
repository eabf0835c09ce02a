// What the quick simulation expects of the players of a set-up before it
// plays a game out: each skater's season figures over 82 games, weighted by
// the ice time his place in the line table gives him and scaled to the game's
// Level and ClockSpeed, and the starting goalie's goals against per game.
// These figures are the weights of every later draw; nothing here draws or
// changes the set-up.
#pragma once

#include <cstdint>

class CGameExecutor;

struct QuickSimProjection {
    std::int32_t shots;
    std::int32_t goals;
    std::int32_t assists;
    std::int32_t powerPlayGoals;
    std::int32_t shortHandedGoals;
    std::int32_t penaltyMinutes;
    std::int32_t extra1;
    std::int32_t extra2;
    std::int32_t extra3;
};

constexpr int QUICKSIM_SKATERS = 18; // players 0..17; 18 and 19 are the goalies

// The forward and the defence version of one skater's figures (the last four
// figures are the same in both).
void QUICKSIM_ProjectSkater(const CGameExecutor& executor, int team, int player,
                            QuickSimProjection* forward, QuickSimProjection* defence);
// The figures of the team's skaters 0..17 as their places in the lines weigh them.
void QUICKSIM_ProjectTeam(const CGameExecutor& executor, int team,
                          QuickSimProjection out[QUICKSIM_SKATERS]);
// Expected goals against per game in hundredths (80..1540).
std::int32_t QUICKSIM_GoalieAllowance(const CGameExecutor& executor, int team, int goalie);

// The index into the factor tables: Level + 4 x ((ClockSpeed - 5) / 5).
int QUICKSIM_FactorIndex(const CGameExecutor& executor);
float QUICKSIM_ScoringFactor(int index);
