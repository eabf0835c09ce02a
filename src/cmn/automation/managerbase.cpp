#include "cmn/automation/managerbase.h"

#include "cmn/automation/settingsobject.h"
#include "cmn/db_/dbsession.h"
#include "cmn/gameinterface/gameexecutor.h"
#include "cmn/league/holder.h"
#include "cmn/league/league.h"
#include "cmn/league/leaguegameresult.h"
#include "cmn/shell/fehost.h"

#include <iterator>
#include <new>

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

namespace {

enum SchedMember { kSave, kSettingsInterface, kReportGame, kIsInPlayoffs, kIsElite, kIsZQSO };
constexpr sys::DispatchMember kSchedMembers[] = {
    {"Save", kSave},
    {"SettingsInterface", kSettingsInterface},
    {"ReportGame", kReportGame},
    {"IsInPlayoffs", kIsInPlayoffs},
    {"IsElite", kIsElite},
    {"IsZQSO", kIsZQSO},
};

} // namespace

CZRVSchedManager* CZRVSchedManager::Create() {
    auto* manager = new (std::nothrow) CZRVSchedManager;
    if (manager == nullptr)
        return nullptr;
    manager->settings_ = CZRVSettingsObject::Create();
    if (manager->settings_ == nullptr) {
        manager->Release();
        return nullptr;
    }
    return manager;
}

CZRVSchedManager::~CZRVSchedManager() {
    if (settings_)
        settings_->Release();
}

std::uint32_t CZRVSchedManager::AddRef() {
    return std::uint32_t(++refs_);
}

std::uint32_t CZRVSchedManager::Release() {
    const std::int32_t left = --refs_;
    if (left == 0)
        delete this;
    return std::uint32_t(left);
}

sys::HRESULT CZRVSchedManager::GetIDsOfNames(const char* name, std::int32_t* id) {
    return sys::dispatch_find(kSchedMembers, int(std::size(kSchedMembers)), name, id);
}

sys::HRESULT CZRVSchedManager::Invoke(std::int32_t id, sys::InvokeKind, const sys::Variant*, int,
                                      sys::Variant* result) {
    switch (id) {
    case kSave:
        return Save();
    case kReportGame:
        return ReportGame(nullptr);
    case kSettingsInterface:
        if (result == nullptr)
            return sys::E_POINTER;
        settings_->AddRef();
        *result = sys::Variant::Object(settings_);
        return sys::S_OK;
    case kIsInPlayoffs:
    case kIsElite:
    case kIsZQSO:
        if (result == nullptr)
            return sys::E_POINTER;
        *result = sys::Variant::Int(0);
        return sys::S_OK;
    default:
        return sys::DISP_E_MEMBERNOTFOUND;
    }
}
