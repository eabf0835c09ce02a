#include "cmn/league/leagueseason.h"

#include "cmn/db_/dbmanager.h"
#include "cmn/league/leagueerror.h"

// Until the season base is built a season can be made and closed, but not
// created, loaded, saved or played: each says so instead of pretending.

bool CLeagueSeason::Create(const char*, const CLeagueCreateSettings*) {
    LEAGUE_SetError("CLeagueSeason::Create - season leagues of type %d are not built", m_type);
    return false;
}

bool CLeagueSeason::LoadFromFile(const char*) {
    LEAGUE_SetError("CLeagueSeason::LoadFromFile - season leagues of type %d are not built",
                    m_type);
    return false;
}

bool CLeagueSeason::SaveToFile() {
    LEAGUE_SetError("CLeagueSeason::SaveToFile - season leagues of type %d are not built", m_type);
    return false;
}

bool CLeagueSeason::CloseState() {
    if (dbManager* manager = dbManager::Get())
        manager->ResetLeagueMode();
    return true;
}

void CLeagueSeason::GetGameSetup(int, LeagueGameSetup*) {
    LEAGUE_SetError("CLeagueSeason::GetGameSetup - season leagues of type %d are not built",
                    m_type);
}

void CLeagueSeason::GetArenaSetup(CGameExecutor*, LeagueArenaSetup*) {
    LEAGUE_SetError("CLeagueSeason::GetArenaSetup - season leagues of type %d are not built",
                    m_type);
}

void CLeagueSeason::RecordGameResult(CGameExecutor*) {
    LEAGUE_SetError("CLeagueSeason::RecordGameResult - season leagues of type %d are not built",
                    m_type);
}

bool CLeagueSeason::BuildGameContext(CGameExecutor*) {
    LEAGUE_SetError("CLeagueSeason::BuildGameContext - season leagues of type %d are not built",
                    m_type);
    return false;
}

bool CLeagueSeason::SimulateGame(int game) {
    LEAGUE_SetError("CLeagueSeason::SimulateGame - the quick simulation is not built (game %d)",
                    game);
    return false;
}

bool CLeagueSeason::RunCalendarTask(int) {
    return false; // the season types' own tasks come with them
}
