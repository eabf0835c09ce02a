#include "cmn/automation/executorserver.h"

#include "cmn/shell/fehost.h"

#include <new>

namespace {

enum ExecutorMember { kExecuteGame, kGameStatInterface };
constexpr sys::DispatchMember kExecutorMembers[] = {
    {"ExecuteGame", kExecuteGame},
    {"GameStatInterface", kGameStatInterface},
};

enum ServerMember { kLoadExecutor, kLoadExecutorInternal, kExecutorDispatch };
constexpr sys::DispatchMember kServerMembers[] = {
    {"LoadExecutor", kLoadExecutor},
    {"LoadExecutorInternal", kLoadExecutorInternal},
    {"ExecutorDispatch", kExecutorDispatch},
};

sys::HRESULT objectResult(sys::IDispatch* object, sys::Variant* result) {
    if (result == nullptr)
        return sys::E_POINTER;
    if (object != nullptr)
        object->AddRef();
    *result = sys::Variant::Object(object);
    return sys::S_OK;
}

} // namespace

CZRVExecutorObject::CZRVExecutorObject(bool requestsMatch) : requestsMatch_(requestsMatch) {}

std::uint32_t CZRVExecutorObject::AddRef() {
    return std::uint32_t(++refs_);
}

std::uint32_t CZRVExecutorObject::Release() {
    std::int32_t left = --refs_;
    if (left == 0)
        delete this;
    return std::uint32_t(left);
}

sys::HRESULT CZRVExecutorObject::GetIDsOfNames(const char* name, std::int32_t* id) {
    return sys::dispatch_find(kExecutorMembers, 2, name, id);
}

sys::HRESULT CZRVExecutorObject::Invoke(std::int32_t id, sys::InvokeKind, const sys::Variant*, int,
                                        sys::Variant* result) {
    switch (id) {
    case kExecuteGame: // the game data and glean data arguments are not used
        if (!requestsMatch_)
            return sys::E_NOTIMPL;
        FEHOST_RaiseState(CFrontEndHost::MatchRequested);
        return sys::S_OK;
    case kGameStatInterface:
        return objectResult(nullptr, result);
    default:
        return sys::DISP_E_MEMBERNOTFOUND;
    }
}

CZRVExecutorServerObject* CZRVExecutorServerObject::Create() {
    auto* server = new (std::nothrow) CZRVExecutorServerObject;
    if (server == nullptr)
        return nullptr;
    server->match_ = new (std::nothrow) CZRVExecutorObject(true);
    server->inert_ = new (std::nothrow) CZRVExecutorObject(false);
    if (server->match_ == nullptr || server->inert_ == nullptr) {
        server->Release();
        return nullptr;
    }
    return server;
}

CZRVExecutorServerObject::~CZRVExecutorServerObject() {
    if (match_)
        match_->Release();
    if (inert_)
        inert_->Release();
}

std::uint32_t CZRVExecutorServerObject::AddRef() {
    return std::uint32_t(++refs_);
}

std::uint32_t CZRVExecutorServerObject::Release() {
    std::int32_t left = --refs_;
    if (left == 0)
        delete this;
    return std::uint32_t(left);
}

void CZRVExecutorServerObject::LoadExecutorInternal(std::int32_t type) {
    current_ = type == 0   ? static_cast<sys::IDispatch*>(match_)
               : type == 1 ? static_cast<sys::IDispatch*>(inert_)
                           : nullptr;
}

sys::HRESULT CZRVExecutorServerObject::GetIDsOfNames(const char* name, std::int32_t* id) {
    return sys::dispatch_find(kServerMembers, 3, name, id);
}

sys::HRESULT CZRVExecutorServerObject::Invoke(std::int32_t id, sys::InvokeKind,
                                              const sys::Variant* args, int count,
                                              sys::Variant* result) {
    switch (id) {
    case kLoadExecutor: // by name: not offered
        current_ = nullptr;
        return sys::E_NOTIMPL;
    case kLoadExecutorInternal:
        if (count != 1 || args == nullptr)
            return sys::DISP_E_BADPARAMCOUNT;
        if (args[0].type != sys::Variant::I4)
            return sys::DISP_E_TYPEMISMATCH;
        LoadExecutorInternal(args[0].value);
        return sys::S_OK;
    case kExecutorDispatch:
        return objectResult(current_, result);
    default:
        return sys::DISP_E_MEMBERNOTFOUND;
    }
}
