#include "cmn/league/league.h"

#include "cmn/db_/dbjob.h"
#include "cmn/gameinterface/gameexecutor.h"
#include "cmn/league/leaguearenareader.h"
#include "cmn/league/leaguedbimagestore.h"
#include "cmn/league/leagueerror.h"
#include "cmn/league/leaguerecords.h"
#include "cmn/league/leaguestandings.h"
#include "lib/platform/threads/timer.h"

#include <cstdio>
#include <cstring>

// Match set-up from a league game is built with the season's game set-up;
// until then these report that they cannot run.
bool CLeague::SetUpGame(CGameExecutor*, int) {
    LEAGUE_SetError("CLeague::SetUpGame - league match set-up is not built");
    return false;
}

void CLeague::SetGameRules(CGameExecutor* executor, int side, int /*level*/) {
    if (executor)
        executor->SetTeamValue(side, 3, 2);
}

bool CLeague::SetUpRosters(CGameExecutor*, int, int) {
    LEAGUE_SetError("CLeague::SetUpRosters - league match set-up is not built");
    return false;
}

bool CLeague::SetRulesAndTweaks(CGameExecutor*) {
    LEAGUE_SetError("CLeague::SetRulesAndTweaks - league match set-up is not built");
    return false;
}

bool CLeague::SetUpTeamsAndArena(CGameExecutor*, bool) {
    LEAGUE_SetError("CLeague::SetUpTeamsAndArena - league match set-up is not built");
    return false;
}

CLeagueExhibition::CLeagueExhibition() {
    // The database manager reloads the general managers' defaults.
    DB_postjob(DBJOB_GMDEFAULTS, nullptr, 0, true);
}

bool CLeagueExhibition::Create(const char*, const CLeagueCreateSettings*) {
    LEAGUE_SetError("CLeagueExhibition::Create - an exhibition league is loaded, not created");
    return false;
}

bool CLeagueExhibition::LoadFromFile(const char* path) {
    LEAGUE_SetPointValues(2, 1, 2, 1);
    if (!LEAGUE_CheckName("CLeagueExhibition::LoadFromFile", path))
        return false;
    CLeagueDbImageStore store;
    if (!store.LoadImage(kImageNumber, path))
        return false;
    std::snprintf(m_fileName, sizeof m_fileName, "%s", path);
    return true;
}

bool CLeagueExhibition::SaveToFile() {
    if (!LEAGUE_CheckName("CLeagueExhibition::SaveToFile", m_fileName))
        return false;
    CLeagueDbImageStore store;
    return store.SaveImage(kImageNumber, m_fileName, 0);
}

void CLeagueExhibition::GetGameSetup(int kind, LeagueGameSetup* out) {
    if (!out)
        return;
    out->home = 17;
    out->away = 0;
    out->teamValue10 = 1;
    out->gameValue2 = 1;
    switch (kind) {
    case 0:
        out->gameValue3 = 1;
        break;
    case 1:
        out->gameValue3 = 2;
        break;
    case 2:
        out->gameValue3 = 3;
        break;
    case 3:
        out->gameValue3 = 10;
        break;
    default:
        out->gameValue3 = 0;
        break;
    }
    if (kind == 0 || kind == 3)
        out->seed = TIMER_getcount();
    else if (kind == 1 || kind == 2)
        out->seed = 0;
}

void CLeagueExhibition::SetGameRules(CGameExecutor* executor, int side, int level) {
    if (!executor)
        return;
    executor->SetTeamValue(side, 11, level > 1 ? 1 : 0);
    executor->SetTeamValue(side, 3, level != 0 ? 2 : 0);
    executor->SetTeamValue(side, 12, 8);
    executor->SetTeamValue(side, 13, 8);
    executor->SetTeamValue(side, 14, 0);
}

void CLeagueExhibition::GetArenaSetup(CGameExecutor* executor, LeagueArenaSetup* out) {
    if (!executor || !out)
        return;
    out->arenaTeam = executor->GetTeamValue(0, 0);
    CLeagueArenaRecord arena{};
    CLeagueArenaReader reader;
    if (reader.ReadArena(out->arenaTeam, &arena)) {
        out->kind = arena.type;
        out->kind2 = arena.type;
    }
    out->tieBreak = executor->GetOption(10);
    out->value = 1.0f;
}

bool CLeagueExhibition::BuildGameContext(CGameExecutor*) {
    LEAGUE_SetError("CLeagueExhibition::BuildGameContext - the league game context is not built");
    return false;
}
