// The members every league kind's manager shares. Only the end of a played
// match is here so far: the league records the finished match the active
// executor carries, the pages hear of the new day and statistics, the
// executor goes and the league is saved.
#pragma once

#include "sys/automation.h"

#include <cstdint>

class CZRVManagerBase {
public:
    virtual ~CZRVManagerBase() = default;

    // The members every manager answers alike (strategies, option lists, the
    // kind flags), for a manager's own dispatch: their ids lie from
    // kSharedFirst on; DISP_E_UNKNOWNNAME for another name.
    static constexpr std::int32_t kSharedFirst = 1000;
    static sys::HRESULT FindShared(const char* name, std::int32_t* id);
    sys::HRESULT InvokeShared(std::int32_t id, sys::InvokeKind kind, const sys::Variant* args,
                              int count, sys::Variant* result);
    virtual std::int32_t IsInPlayoffs() const { return 0; }
    virtual std::int32_t IsElite() const { return 0; }
    virtual std::int32_t IsZQSO() const { return 0; }

    // gameStat is not used (the executor's own result is). S_FALSE when the
    // active executor holds no result (nothing recorded) or the save fails.
    virtual sys::HRESULT ReportGame(sys::IDispatch* gameStat);
    // Saves the current league; S_OK also without one, S_FALSE when the
    // league cannot be written.
    virtual sys::HRESULT Save();
};

class CZRVSettingsObject;

// IZRVManager of the scheduled kinds, so far with the members every manager
// shares: the league's settings object, the save and the report of a played
// game. The season's own members (teams, lines, statistics) come later.
class CZRVSchedManager final : public CZRVManagerBase, public sys::IDispatch {
public:
    static CZRVSchedManager* Create(); // one reference; null when it cannot be made

    std::uint32_t AddRef() override;
    std::uint32_t Release() override;
    sys::HRESULT GetIDsOfNames(const char* name, std::int32_t* id) override;
    sys::HRESULT Invoke(std::int32_t id, sys::InvokeKind kind, const sys::Variant* args, int count,
                        sys::Variant* result) override;

private:
    CZRVSchedManager() = default;
    ~CZRVSchedManager() override;
    std::int32_t refs_ = 1;
    CZRVSettingsObject* settings_ = nullptr;
};
