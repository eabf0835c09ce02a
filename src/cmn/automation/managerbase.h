// The members every league kind's manager shares. Only the end of a played
// match is here so far: the league records the finished match the active
// executor carries, the pages hear of the new day and statistics, the
// executor goes and the league is saved.
#pragma once

#include "sys/automation.h"

class CZRVManagerBase {
public:
    virtual ~CZRVManagerBase() = default;

    // gameStat is not used (the executor's own result is). S_FALSE when the
    // active executor holds no result (nothing recorded) or the save fails.
    virtual sys::HRESULT ReportGame(sys::IDispatch* gameStat);
    // Saves the current league; S_OK also without one, S_FALSE when the
    // league cannot be written.
    virtual sys::HRESULT Save();
};
