#include "cmn/automation/managerbase.h"

#include "cmn/db_/dbsession.h"
#include "cmn/gameinterface/gameexecutor.h"
#include "cmn/league/holder.h"
#include "cmn/league/league.h"
#include "cmn/league/leaguegameresult.h"
#include "cmn/shell/fehost.h"

namespace {

CLeague* CurrentLeague() {
    CLeagueHolder* holder = LEAGUE_GetHolder();
    return holder ? holder->GetLeague() : nullptr;
}

} // namespace

sys::HRESULT CZRVManagerBase::ReportGame(sys::IDispatch*) {
    // The recording and the save are one batch of queries.
    dbQueryGuard session;
    CGameExecutorManager* manager = GAMEEXEC_GetManager();
    bool unfinished = false;
    if (CGameExecutor* executor = manager->GetActiveExecutor()) {
        // A match that never handed over a result is not recorded: the page
        // hears of the failure and the league stays as it was.
        unfinished = LEAGUE_HasNoResult(*executor) != 0;
        if (CLeague* league = CurrentLeague(); league && !unfinished) {
            league->OnGameFinished(executor);
            FEHOST_FireEvent("NextGameChanged");
            FEHOST_FireEvent("LeagueStatsChanged");
        }
        manager->ReleaseExecutor();
    }
    const sys::HRESULT saved = Save();
    return unfinished ? sys::S_FALSE : saved;
}

sys::HRESULT CZRVManagerBase::Save() {
    dbQueryGuard session;
    // A league that could not be written is not reported as saved.
    if (CLeague* league = CurrentLeague(); league && !league->Save())
        return sys::S_FALSE;
    return sys::S_OK;
}
