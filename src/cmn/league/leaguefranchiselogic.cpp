/*
 * Keeps one pointer to the franchise logic, never null: it starts at, and falls back to, a
 * do-nothing object.
 */
#include "cmn/league/leaguefranchiselogic.h"

namespace {
class NoFranchiseLogic : public ILeagueFranchiseLogic {};
NoFranchiseLogic g_none;
ILeagueFranchiseLogic* g_logic = &g_none;
} // namespace

void LEAGUE_SetFranchiseLogic(ILeagueFranchiseLogic* logic) {
    g_logic = logic ? logic : &g_none;
}

ILeagueFranchiseLogic& LEAGUE_FranchiseLogic() {
    return *g_logic;
}
