// The machinery of playoffs and knockout rounds: seeding a playoff structure
// from the standings, writing a round's series into the league schedule,
// bringing a series up to date after each game (wins, the teams' playoff
// status, which remaining games are still needed) and deciding a round once
// all its series are. The regular season's schedule comes from the schedule
// templates, not from here. It keeps no state: everything lives in the league
// tables and in the caller's structure nodes.
#pragma once

#include <cstdint>

class CLeagueTeamStructure;
class CStatsBrain;

// Application message of a decided series: winner, loser, final flag (i32 each).
constexpr std::uint32_t SCHEDULE_SERIESMESSAGE = 54;

void SCHEDULE_InitStandingsTable(CStatsBrain* brain, std::int32_t year, std::int32_t playoffs);
// The best n (at most 30) of each child of the source, by the standings.
void SCHEDULE_SeedFromStandings(CStatsBrain* standings, const CLeagueTeamStructure& source,
                                CLeagueTeamStructure* dest, int n);
// pattern holds `games` home flags: 1 puts the pair's earlier team at home.
void SCHEDULE_ScheduleGroup(std::uint16_t day, int games, const std::int32_t* pattern,
                            const CLeagueTeamStructure& node, int round,
                            const CLeagueTeamStructure* extra);
bool SCHEDULE_UpdatePlayoffSeries(std::int32_t a, std::int32_t b, int round, int games,
                                  std::int32_t* winner, std::int32_t* loser);
// 0 a series of the round is open, 1 the round is decided, 2 the last series
// is decided (league setting 28 holds the champion).
int SCHEDULE_AdvanceRound(const CLeagueTeamStructure& node, CLeagueTeamStructure* winners,
                          int games, int round, CLeagueTeamStructure* losers);
void SCHEDULE_SortBySeed(const CLeagueTeamStructure& reference, CLeagueTeamStructure* target);
