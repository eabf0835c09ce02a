// The current-league holder: the one place the current league is kept.
#pragma once

class CLeague;

class CLeagueHolder {
public:
    static CLeague* GetLeague(CLeagueHolder* holder);
    CLeague* m_league = nullptr; // none until a league is opened
};

// False when the holder exists already (the existing one is kept).
bool LEAGUE_CreateHolder();
// A league still held is not deleted.
void LEAGUE_DestroyHolder();
CLeagueHolder* LEAGUE_GetHolder();
