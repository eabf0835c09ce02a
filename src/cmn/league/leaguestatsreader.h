// A player's statistics for one year, or his career totals up to a year:
// from 2003 the league's own tables (LPSS season, LPPS playoffs); earlier
// years the stock history that only stock players have (SCSP, SCPP skaters,
// SCSG, SCPG goalies). Minutes are kept as seconds.
#pragma once

#include "cmn/db_/dbsession.h"
#include "cmn/league/leaguerecords.h"

#include <cstdint>

class CLeagueStatsReader : public dbQueryGuard {
public:
    // Group 1 skater, 0 goalie; kind 0 season, 1 playoffs. True when the row
    // was found; otherwise the totals stay as they were. The record's kind,
    // player and year are set whatever the outcome.
    bool ReadPlayerStats(std::int32_t player, std::int32_t year, CLeaguePlayerStats* stats,
                         std::int32_t group, std::int32_t kind);
    // Adds the stock totals of every stock season (they have no year bound)
    // and the league totals of the seasons up to the year into the record,
    // which the caller cleared first.
    void ReadCareerStats(std::int32_t player, std::int32_t year, CLeaguePlayerStats* stats,
                         std::int32_t group, std::int32_t kind);

    // Bracket long loops of reads: the database manager merges the stock
    // history on the first and drops it after the last. Destruction posts
    // nothing.
    void BeginBusy();
    void EndBusy();
    bool IsBusy() const { return m_busy; }

private:
    bool m_busy = false;
};
