// What a league game's overlays and commentary know before the face-off:
// both teams' records and ranks this season and last, and the season and
// career statistics of every player of both line-ups with a mark on each
// side's top scorer, written into the executor's league context.
#pragma once

#include <cstdint>

class CGameExecutor;

class CLeagueContextCreator {
public:
    // tableOption: the playoffs choice of the standings tables (1 in the
    // playoffs); statsKind: 0 season, 1 playoff statistics.
    CLeagueContextCreator(CGameExecutor* executor, std::int32_t year, std::int32_t tableOption,
                          std::int32_t statsKind)
        : m_executor(executor), m_year(year), m_tableOption(tableOption), m_statsKind(statsKind) {}

    void WriteTeamContext();
    void WritePreviousSeasonContext();
    void WritePlayerStatsContext();
    void WriteCareerStatsContext();
    // Group 0: this year with its extra values; group 1: last year.
    void WriteStandingsContext(std::int32_t year, std::int32_t group);

private:
    void WritePlayers(bool career);

    CGameExecutor* m_executor;
    std::int32_t m_year;
    std::int32_t m_tableOption;
    std::int32_t m_statsKind;
};
