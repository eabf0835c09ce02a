#include "cmn/league/holder.h"

namespace {
CLeagueHolder* gHolder = nullptr;
}

CLeague* CLeagueHolder::GetLeague(CLeagueHolder* holder) {
    return holder ? holder->m_league : nullptr;
}

bool LEAGUE_CreateHolder() {
    if (gHolder)
        return false;
    gHolder = new CLeagueHolder;
    return true;
}

void LEAGUE_DestroyHolder() {
    delete gHolder;
    gHolder = nullptr;
}

CLeagueHolder* LEAGUE_GetHolder() {
    return gHolder;
}
