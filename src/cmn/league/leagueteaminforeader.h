// Teams: one team by index, its abbreviation or playoff status, filtered
// lists for the team grids and the brains, and the writer of strategies,
// playoff status and new league teams. Outside a season the global map
// (TEAM) chooses between stock and custom teams; in a season the league map
// (LTEA) chooses between stock teams and the league copies.
#pragma once

#include "cmn/db_/dbsession.h"
#include "cmn/league/leaguelist.h"
#include "cmn/league/leaguerecords.h"

#include <cstdint>

class CLeagueTeamInfoReader : public dbQueryGuard {
public:
    // The status of the strategies statement (0 when the team has them);
    // names and numbers as far as the map row allows.
    std::uint32_t ReadTeam(std::int32_t teamIndex, CLeagueTeamRecord* out);
    // The global form (TEAM, the stock or custom tables) even while a season
    // is open: a new league reads the teams it is made from this way.
    std::uint32_t ReadStockOrCustomTeam(std::int32_t teamIndex, CLeagueTeamRecord* out);
    // False when the team has no abbreviation row.
    bool ReadAbbreviation(std::int32_t teamIndex, char* text, std::size_t size);
    std::int32_t GetTeamStatus(std::int32_t teamIndex);
    // League filter: 0 league 0 and custom teams, 1..4 that league, 5 custom
    // teams only, 6 and 7 every team, 8 and above none.
    void ReadAllTeams(std::int32_t leagueFilter, bool noCustom);
    std::int32_t Count() const { return m_teams.Count(); }
    // Copies entry i; past the end the record is zeroed.
    void GetTeam(std::int32_t i, CLeagueTeamRecord* out) const;

private:
    std::uint32_t ReadTeamAs(bool season, std::int32_t teamIndex, CLeagueTeamRecord* out);
    bool ReadNames(bool season, std::int32_t sourceTable, std::int32_t sourceId,
                   CLeagueTeamRecord* out);
    CLeagueList<CLeagueTeamRecord> m_teams;
};

class CLeagueTeamWriter : public dbQueryGuard {
public:
    // True when a row changed.
    bool UpdateStrategies(const CLeagueTeamRecord& team);
    // Only in a season; true when a row changed.
    bool SetTeamStatus(std::int32_t teamIndex, std::int32_t status);
    // The new league team index of the record's global team (copying a custom
    // team into LCTT first); -1 with nothing written when it cannot be added.
    std::int32_t AddTeamToLeague(const CLeagueTeamRecord& team);
    // Copies a custom team into LCTT unless it is there; the source id, or -1
    // when the insert failed.
    std::int32_t CopyCustomTeamToLeague(std::int32_t sourceId, const CLeagueTeamRecord& team);
};
