// Playoff brackets and the objects the season types share: the four-round
// bracket of two conferences (16 teams), the three-round bracket of the
// European leagues (8 teams, rounds 2 to 4), the season-common object that
// keeps the league's structure, builds its calendar and triggers computer
// trades, and the packing of a bracket into league settings (four team
// positions per setting, the first in the low byte) so it survives a save.
#pragma once

#include "cmn/league/leagueteamstructure.h"

#include <cstdint>
#include <memory>

std::int32_t LEAGUE_PackTeams(const std::int32_t* teams, int n);
void LEAGUE_UnpackTeams(std::int32_t value, std::int32_t* teams, int n);
// One node per child of the source with the first half of its teams.
void LEAGUE_BuildPlayoffTree(const CLeagueTeamStructure& source, CLeagueTeamStructure* dest);
void LEAGUE_SaveBracketLevel(const CLeagueTeamStructure& level, int firstKey);
// Missing settings read as team position 0.
void LEAGUE_LoadBracketLevel(const CLeagueTeamStructure& league, CLeagueTeamStructure* level,
                             int firstKey, int perConference);
// The home flags of a best-of-n series (n 1, 3, 5, 7); other n leave the
// flags untouched.
std::int32_t* LEAGUE_SeriesHomePattern(std::int32_t* flags, int n);

class CLeaguePlayoffBracket {
public:
    CLeaguePlayoffBracket();
    virtual ~CLeaguePlayoffBracket() = default;

    // Levels 1..4; null otherwise.
    CLeagueTeamStructure* GetLevel(int level);
    void Save() const;
    void Load(const CLeagueTeamStructure& league);
    // Round 1 from the seeded structure: series from the next day. False
    // (nothing scheduled) when a conference has fewer than eight teams.
    bool StartPlayoffs(std::uint16_t day, const CLeagueTeamStructure& seeded);
    bool AdvanceRound(std::uint16_t day, int round);
    bool UpdateSeries(int round, std::int32_t a, std::int32_t b);
    static int GetRoundGameValue(int round);
    std::int32_t Result() const { return m_result; }
    // Games of every series: 1, 3, 5 or 7 by league setting 25; 0 without it.
    static int SeriesLength();

private:
    CLeagueTeamStructure m_levels[4];
    std::int32_t m_result = 0;
};

class CEuroPlayoffBracket {
public:
    explicit CEuroPlayoffBracket(const char* name);
    virtual ~CEuroPlayoffBracket() = default;

    // Levels 1..3 (rounds 2, 3, 4); null otherwise.
    CLeagueTeamStructure* GetLevel(int level);
    void Save() const;
    void Load();
    // The best eight of the year's standings from the league structure.
    bool StartPlayoffs(std::uint16_t day, std::int32_t year, const CLeagueTeamStructure& league);
    bool AdvanceRound(std::uint16_t day, int round);
    bool UpdateSeries(int round, std::int32_t a, std::int32_t b);
    void SetSeriesLength(int index, int games);
    // The series length of a round: round 3 the second, 4 the third, else the first.
    int SeriesLength(int round) const;
    static int GetRoundGameValue(int round);
    std::int32_t Result() const { return m_result; }

private:
    CLeagueTeamStructure m_levels[3];
    int m_lengths[3] = {7, 7, 7};
    std::int32_t m_result = 0;
};

class CLeagueSeasonCommon {
public:
    CLeagueSeasonCommon();
    virtual ~CLeagueSeasonCommon() = default;
    // Keeps a deep copy of the node.
    void SetStructure(const CLeagueTeamStructure& node);
    CLeagueTeamStructure* Structure() { return m_structure.get(); }

private:
    std::unique_ptr<CLeagueTeamStructure> m_structure;
};

class CLeagueStructureHolder {
public:
    virtual ~CLeagueStructureHolder() = default;
    std::unique_ptr<CLeagueTeamStructure> structure;
};

// A new league's free agents from the global free-agent list, copied into
// the league: created players only or every player; with contracts, the
// shipped contract or 1 to 3 years at the player's salary value. A player
// that cannot be copied is left out.
void LEAGUE_FillFreeAgentsFromStockList(bool createdOnly, bool withContracts);
// The free agents of a league whose rosters a fantasy draft filled: the
// players the draft left in its pool, then every created player, with
// contracts as above.
void LEAGUE_BuildFreeAgentPool(bool withContracts);

void LEAGUE_RunCpuGMMoves();
// One computer trade when league setting 27 (computer trading) is on.
void LEAGUE_RunCpuTrades();
