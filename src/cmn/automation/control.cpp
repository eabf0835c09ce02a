#include "cmn/automation/control.h"

#include "cmn/automation/executorserver.h"
#include "cmn/gameinterface/gameexecutor.h"

#include <new>

namespace {

// IZRVControl in interface order.
enum Member {
    kAudioInterface,
    kLeagueServerInterface,
    kExecutorServerInterface,
    kDeviceInterface,
    kUtilityInterface,
    kCommInterface,
    kSetGlobalEventTable,
    kRemoveGlobalEventTable,
    kSetLocalEventTable,
    kRemoveLocalEventTable,
    kBrowserState,
    kOnlinGameState,
    kLoadBrowserSkin,
    kSaveBrowserSkin,
    kActiveLanguage,
    kGetLocalizedText,
    kRestoreGameState,
    kQuit,
    kDebugPrint,
    kTitleComplete,
    kMainLoaded,
    kLoadScreenLoaded,
    kGetCreditsText,
    kGetVersionNum,
    kGetUserDirectory,
    kGetTextFile,
    kIsDebug,
    kIsMainLoaded,
    kIsZQSOInstalled,
    kMemberCount
};

constexpr sys::DispatchMember kMembers[] = {
    {"AudioInterface", kAudioInterface},
    {"LeagueServerInterface", kLeagueServerInterface},
    {"ExecutorServerInterface", kExecutorServerInterface},
    {"DeviceInterface", kDeviceInterface},
    {"UtilityInterface", kUtilityInterface},
    {"CommInterface", kCommInterface},
    {"SetGlobalEventTable", kSetGlobalEventTable},
    {"RemoveGlobalEventTable", kRemoveGlobalEventTable},
    {"SetLocalEventTable", kSetLocalEventTable},
    {"RemoveLocalEventTable", kRemoveLocalEventTable},
    {"BrowserState", kBrowserState},
    {"OnlinGameState", kOnlinGameState},
    {"LoadBrowserSkin", kLoadBrowserSkin},
    {"SaveBrowserSkin", kSaveBrowserSkin},
    {"ActiveLanguage", kActiveLanguage},
    {"GetLocalizedText", kGetLocalizedText},
    {"RestoreGameState", kRestoreGameState},
    {"Quit", kQuit},
    {"DebugPrint", kDebugPrint},
    {"TitleComplete", kTitleComplete},
    {"MainLoaded", kMainLoaded},
    {"LoadScreenLoaded", kLoadScreenLoaded},
    {"GetCreditsText", kGetCreditsText},
    {"GetVersionNum", kGetVersionNum},
    {"GetUserDirectory", kGetUserDirectory},
    {"GetTextFile", kGetTextFile},
    {"IsDebug", kIsDebug},
    {"IsMainLoaded", kIsMainLoaded},
    {"IsZQSOInstalled", kIsZQSOInstalled},
};
static_assert(sizeof kMembers / sizeof kMembers[0] == kMemberCount);

sys::HRESULT intResult(std::int32_t value, sys::Variant* result) {
    if (result == nullptr)
        return sys::E_POINTER;
    *result = sys::Variant::Int(value);
    return sys::S_OK;
}

// The page's table argument: an object, or nothing at all.
bool tableArgument(const sys::Variant* args, int count, sys::IDispatch** table) {
    if (count != 1 || args == nullptr)
        return false;
    if (args[0].type == sys::Variant::Dispatch) {
        *table = args[0].object;
        return true;
    }
    *table = nullptr;
    return args[0].type == sys::Variant::Empty;
}

} // namespace

IFrontEndControl* CZRVControlObject::Create() {
    auto* control = new (std::nothrow) CZRVControlObject;
    if (control == nullptr)
        return nullptr;
    control->executorServer_ = CZRVExecutorServerObject::Create();
    if (control->executorServer_ == nullptr) {
        control->Release();
        return nullptr;
    }
    return control;
}

CZRVControlObject::~CZRVControlObject() {
    if (executorServer_)
        executorServer_->Release();
    setTable(&globalTable_, nullptr, true);
    setTable(&localTable_, nullptr, true);
}

std::uint32_t CZRVControlObject::AddRef() {
    return std::uint32_t(++refs_);
}

std::uint32_t CZRVControlObject::Release() {
    std::int32_t left = --refs_;
    if (left == 0)
        delete this;
    return std::uint32_t(left);
}

void CZRVControlObject::setTable(sys::IDispatch** slot, sys::IDispatch* table, bool clear) {
    if (clear) {
        sys::IDispatch* old = *slot;
        *slot = nullptr;
        if (old)
            old->Release();
        return;
    }
    if (*slot != nullptr || table == nullptr)
        return;
    table->AddRef();
    *slot = table;
}

void CZRVControlObject::FireEvent(const char* name) {
    if (closing_ || name == nullptr)
        return;
    sys::IDispatch* target = nullptr;
    std::int32_t id = 0;
    if (localTable_ && sys::succeeded(localTable_->GetIDsOfNames(name, &id)))
        target = localTable_;
    else if (globalTable_ && sys::succeeded(globalTable_->GetIDsOfNames(name, &id)))
        target = globalTable_;
    if (target == nullptr)
        return;
    // The handler may remove its own table: hold it across the call.
    target->AddRef();
    target->Invoke(id, sys::InvokeKind::Method, nullptr, 0, nullptr);
    target->Release();
}

void CZRVControlObject::SetExpectedLoadScreens(std::int32_t count) {
    expectedLoadScreens_ = count;
    loadedLoadScreens_ = 0;
}

void CZRVControlObject::RestoreGameState() {
    // No league objects exist yet to leave; the match executor does.
    CGameExecutorManager* manager = GAMEEXEC_GetManager();
    if (manager && manager->GetActiveExecutor())
        manager->ReleaseExecutor();
}

void CZRVControlObject::Quit() {
    closing_ = true;
    RestoreGameState();
    FEHOST_RaiseState(CFrontEndHost::Quit);
}

void CZRVControlObject::TitleComplete() {
    titleComplete_ = true;
    startSequence();
}

void CZRVControlObject::MainLoaded() {
    mainLoaded_ = true;
    startSequence();
}

void CZRVControlObject::startSequence() {
    if (!mainLoaded_)
        return;
    const CFrontEndHost* host = FEHOST_GetHost();
    if (titleComplete_) {
        // The menu music and sounds start here once the audio object exists.
        FEHOST_RaiseState(CFrontEndHost::Running);
        titleComplete_ = false;
        mainLoaded_ = false;
    } else if (host && host->m_state == CFrontEndHost::Running) {
        FireEvent("FrontEndLoaded");
        mainLoaded_ = false;
    }
}

void CZRVControlObject::LoadScreenLoaded() {
    if (loadedLoadScreens_ >= expectedLoadScreens_)
        return;
    if (++loadedLoadScreens_ == expectedLoadScreens_)
        FEHOST_RaiseState(CFrontEndHost::LoadingPagesLoaded);
}

sys::HRESULT CZRVControlObject::GetIDsOfNames(const char* name, std::int32_t* id) {
    return sys::dispatch_find(kMembers, kMemberCount, name, id);
}

sys::HRESULT CZRVControlObject::Invoke(std::int32_t id, sys::InvokeKind, const sys::Variant* args,
                                       int count, sys::Variant* result) {
    sys::IDispatch* table = nullptr;
    switch (id) {
    case kExecutorServerInterface:
        if (result == nullptr)
            return sys::E_POINTER;
        executorServer_->AddRef();
        *result = sys::Variant::Object(executorServer_);
        return sys::S_OK;
    case kSetGlobalEventTable:
    case kSetLocalEventTable:
        if (!tableArgument(args, count, &table))
            return sys::DISP_E_TYPEMISMATCH;
        setTable(id == kSetGlobalEventTable ? &globalTable_ : &localTable_, table);
        return sys::S_OK;
    case kRemoveGlobalEventTable:
        RemoveGlobalEventTable();
        return sys::S_OK;
    case kRemoveLocalEventTable:
        RemoveLocalEventTable();
        return sys::S_OK;
    case kRestoreGameState:
        RestoreGameState();
        return sys::S_OK;
    case kQuit:
        Quit();
        return sys::S_OK;
    case kTitleComplete:
        TitleComplete();
        return sys::S_OK;
    case kMainLoaded:
        MainLoaded();
        return sys::S_OK;
    case kLoadScreenLoaded:
        LoadScreenLoaded();
        return sys::S_OK;
    case kIsDebug:
        return intResult(0, result);
    case kIsMainLoaded:
        return intResult(mainLoaded_ ? 1 : 0, result);
    case kIsZQSOInstalled: {
        const CFrontEndHost* host = FEHOST_GetHost();
        return intResult(host && host->m_onlineServices ? 1 : 0, result);
    }
    default:
        if (id >= 0 && id < kMemberCount)
            return sys::E_NOTIMPL;
        return sys::DISP_E_MEMBERNOTFOUND;
    }
}
