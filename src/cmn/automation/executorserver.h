// The executor server the pages start a match through. It carries no match
// data: the set-up was written into the active match executor beforehand, so
// executing the game only raises the front-end host's state.
#pragma once

#include "sys/automation.h"

#include <cstdint>

// IZRVExecutor: the match executor requests the match, the inert one refuses.
class CZRVExecutorObject final : public sys::IDispatch {
public:
    explicit CZRVExecutorObject(bool requestsMatch);

    std::uint32_t AddRef() override;
    std::uint32_t Release() override;
    sys::HRESULT GetIDsOfNames(const char* name, std::int32_t* id) override;
    sys::HRESULT Invoke(std::int32_t id, sys::InvokeKind kind, const sys::Variant* args, int count,
                        sys::Variant* result) override;

private:
    ~CZRVExecutorObject() = default;
    std::int32_t refs_ = 1;
    bool requestsMatch_;
};

// IZRVExecutorServer.
class CZRVExecutorServerObject final : public sys::IDispatch {
public:
    // Null when an executor cannot be made.
    static CZRVExecutorServerObject* Create();

    std::uint32_t AddRef() override;
    std::uint32_t Release() override;
    sys::HRESULT GetIDsOfNames(const char* name, std::int32_t* id) override;
    sys::HRESULT Invoke(std::int32_t id, sys::InvokeKind kind, const sys::Variant* args, int count,
                        sys::Variant* result) override;

    // Releases the current executor; 0 selects the match executor, 1 the
    // inert one, anything else leaves none.
    void LoadExecutorInternal(std::int32_t type);
    sys::IDispatch* Current() const { return current_; }

private:
    CZRVExecutorServerObject() = default;
    ~CZRVExecutorServerObject();
    std::int32_t refs_ = 1;
    CZRVExecutorObject* match_ = nullptr;
    CZRVExecutorObject* inert_ = nullptr;
    sys::IDispatch* current_ = nullptr;
};
