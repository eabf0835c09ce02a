// Contracts and free agents: a league player's contract (LPLA), the
// process-wide cache of stock contracts (SZRV), and the free-agent lists
// (FREE outside a season, LFRE in one).
#pragma once

#include "cmn/db_/dbsession.h"
#include "cmn/league/leagueplayerinforeader.h"
#include "cmn/league/leaguerecords.h"

#include <cstdint>

class CLeaguePlayerContractReader : public dbQueryGuard {
public:
    // True when the player has an LPLA row; the salary is ten times MONE.
    bool ReadContract(std::int32_t playerIndex, CLeagueContract* out);
};

void LEAGUE_LoadStockContracts();
void LEAGUE_FreeStockContracts();
// The stock contract of a stock player of the global map; false for created
// players, players without one, and before the cache is loaded.
bool LEAGUE_GetStockContract(std::int32_t playerIndex, CLeagueContract* out);

class CLeagueFreeAgentsReader : public CLeaguePlayerListReader {
public:
    // LFRE read as league players in a season, else FREE.
    void ReadAll();
    // FREE through the global map whatever the season.
    void ReadStockFreeAgents();

private:
    void List(bool league);
};

class CLeagueFreeAgentWriter : public dbQueryGuard {
public:
    bool Add(std::int32_t playerIndex);
    bool Remove(std::int32_t playerIndex);
};
