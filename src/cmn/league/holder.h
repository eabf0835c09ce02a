// The current-league holder: the one place the current league is kept, from
// NewLeague or LoadLeague to CloseLeague. Main thread only.
#pragma once

#include <cstdint>

class CLeague;
class CLeagueSeason;
class CLeagueTeamStructure;
struct CLeagueCreateSettings;
struct CLeagueFranchiseData;
class CLeagueCommissionerData;
class CLeagueOnlineClientData;
struct LeagueTeamList;

class CLeagueHolder {
public:
    CLeagueHolder() = default;
    ~CLeagueHolder();
    CLeagueHolder(const CLeagueHolder&) = delete;
    CLeagueHolder& operator=(const CLeagueHolder&) = delete;

    CLeague* GetLeague() const { return m_league; }
    CLeagueSeason* GetSeason() const;
    CLeagueFranchiseData* GetFranchise() const;
    CLeagueCommissionerData* GetCommissionerData() const;
    CLeagueOnlineClientData* GetOnlineClientData() const;

    // Makes and holds the league object of a type (1..20). Null, holding what
    // it held, for another type or while a league is held (close it first).
    CLeague* CreateLeague(int type);
    // Make the type's league, then Create or Load it. On failure the new
    // league is dropped and nothing is held; the league error says why.
    bool NewLeague(int type, const char* name, const CLeagueCreateSettings* settings);
    bool LoadLeague(int type, const char* name);
    // False when no league is held; else Close, delete and hold nothing.
    bool CloseLeague();

    // The type's shipped teams and grouping, default rules and options.
    void BuildTeamStructure(int count, int type, CLeagueTeamStructure* node,
                            LeagueTeamList* teams) const;
    void GetDefaultRules(int type, std::int32_t* rules) const;
    void GetDefaultOptions(int type, std::int32_t* options) const;

private:
    CLeague* m_league = nullptr; // none until a league is opened
};

// False when the holder exists already (the existing one is kept).
bool LEAGUE_CreateHolder();
// A league still held is closed and deleted with it.
void LEAGUE_DestroyHolder();
CLeagueHolder* LEAGUE_GetHolder();
// The database save kind a league of the type is saved as; -1 for a type
// that has none.
int LEAGUE_SaveKindOfType(int type);
