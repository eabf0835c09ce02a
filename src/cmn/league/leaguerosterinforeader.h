// Rosters with their line slots, the league's draft picks and the team of a
// player: the stock rosters (ROST) outside a season, the league rosters
// (LROS) and draft picks (LDP_) inside one.
#pragma once

#include "cmn/db_/dbsession.h"
#include "cmn/league/leaguelist.h"
#include "cmn/league/leaguerecords.h"

#include <cstdint>

// The line-slot byte of a roster record that each slot column of the roster
// statements fills, in the statements' column order: L1LW..32RD, X1__, X2__,
// G1__, G2__, S1__..S5__, H1__..H5__.
extern const std::uint8_t LEAGUE_rosterslotorder[LEAGUE_LINESLOTS];

class CLeagueRosterInfoReader : public dbQueryGuard {
public:
    ~CLeagueRosterInfoReader() override;

    // The rows of the team whose DRES passes the record's state filter, in
    // ascending player index, at most 40. False when there were none (the
    // count is then 0 and the arrays keep what they held).
    bool ReadTeamRoster(std::int32_t teamIndex, CLeagueRosterRecord* out);
    bool ReadStockTeamRoster(std::int32_t teamIndex, CLeagueRosterRecord* out);
    bool ReadLeagueTeamRoster(std::int32_t teamIndex, CLeagueRosterRecord* out);
    // -1 when the player has no roster row (outside a season on teams 0..92).
    std::int32_t GetPlayerTeam(std::int32_t playerIndex);
    void BuildPlayerTeamMap();
    // -1 without a map or for an index the map does not hold.
    std::int32_t GetTeamFromMap(std::int32_t playerIndex) const;

    void ReadDraftPicks();
    void ReadDraftPicksOfOwner(std::int32_t ownerTeam);
    std::int32_t DraftPickCount() const { return m_picks.Count(); }
    // Pick i of the last listing; past the end the pick is zeroed.
    void GetDraftPick(std::int32_t i, CLeagueDraftPick* out) const;
    // The issuing team's pick in a round; the statement's status.
    std::uint32_t ReadDraftPick(std::int32_t team, std::int32_t round, CLeagueDraftPick* out);

private:
    bool ReadRoster(const char* text, std::int32_t teamIndex, CLeagueRosterRecord* out);
    void ListPicks(const char* text, std::int32_t owner, bool withOwner);

    CLeagueList<CLeagueDraftPick> m_picks;
    std::int32_t* m_teamMap = nullptr;
    std::int32_t m_teamMapRows = 0;
};
