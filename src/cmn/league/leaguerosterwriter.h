// Who plays where: team rosters (ROST outside a season, LROS in one), the
// league's draft picks, and the league's own player rows (LPLA, with LCPT,
// LPAI and LGAI for created players).
#pragma once

#include "cmn/db_/dbsession.h"
#include "cmn/league/leaguerecords.h"

#include <cstdint>

class CLeagueRosterWriter : public dbQueryGuard {
public:
    CLeagueRosterWriter();
    ~CLeagueRosterWriter() override;

    // Replaces the team's rows with the record's players. False, with the
    // team's rows as they were, when the record or the team is refused or a
    // statement fails.
    bool WriteTeamRoster(std::int32_t team, const CLeagueRosterRecord& roster);
    // The inserts alone.
    bool InsertTeamRoster(std::int32_t team, const CLeagueRosterRecord& roster);
    // The row of the player at a position of the record; true when deleted.
    bool DeleteRosterRow(std::int32_t team, std::int32_t position,
                         const CLeagueRosterRecord& roster);
    // ROST whatever the season.
    bool DeleteStockRoster(std::int32_t team);
    bool UpdateDraftPick(const CLeagueDraftPick& pick);
    bool DeleteDraftPicksOfPlayer(std::int32_t playerIndex);

private:
    bool Insert(bool season, std::int32_t team, const CLeagueRosterRecord& roster);
};

class CLeaguePlayerWriter : public dbQueryGuard {
public:
    CLeaguePlayerWriter();
    // Stores the next league player index (setting 32) when players were
    // copied.
    ~CLeaguePlayerWriter() override;

    // Copies a player of the global map into the league under the next
    // league index (set in the record). False with nothing written when the
    // player has no map row or a table is full.
    bool CopyPlayer(CLeaguePlayerRecord* player);
    // A brand-new created league player under the index of setting 32.
    bool AddNewPlayer(CLeaguePlayerRecord* player);
    // True when a row changed; raises the maximum salary (setting 22).
    bool WriteContract(const CLeagueContract& contract);
    bool SetInjury(std::int32_t playerIndex, std::int32_t type, std::int32_t length);
    // Modifiers, rookie flag and morale; outside a season nothing.
    bool WriteModifiers(const CLeaguePlayerRecord& player);
    // The status of the last statement (0 when the LPLA row went).
    std::uint32_t DeletePlayer(std::int32_t playerIndex);

    std::int32_t NextIndex() const { return m_next; }

private:
    bool Insert(std::int32_t index, std::int32_t sourceId, bool created,
                CLeaguePlayerRecord* player);

    std::int32_t m_next = 0;
    bool m_copied = false;
};
