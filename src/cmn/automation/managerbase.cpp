#include "cmn/automation/managerbase.h"

#include "cmn/db_/dbsession.h"
#include "cmn/gameinterface/gameexecutor.h"
#include "cmn/league/holder.h"
#include "cmn/league/league.h"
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
    if (CGameExecutor* executor = manager->GetActiveExecutor()) {
        if (CLeague* league = CurrentLeague()) {
            league->OnGameFinished(executor);
            FEHOST_FireEvent("NextGameChanged");
            FEHOST_FireEvent("LeagueStatsChanged");
        }
        manager->ReleaseExecutor();
    }
    return Save();
}

sys::HRESULT CZRVManagerBase::Save() {
    dbQueryGuard session;
    // A league that could not be written is not reported as saved.
    if (CLeague* league = CurrentLeague(); league && !league->Save())
        return sys::S_FALSE;
    return sys::S_OK;
}
