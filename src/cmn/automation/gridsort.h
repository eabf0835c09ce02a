// The sort callbacks handed to the pages' grid control for single columns:
// each kind orders two cells' visible texts its own way.
#pragma once

#include "sys/automation.h"

#include <cstdint>

class CZRVGridSortComparator final : public sys::IDispatch {
public:
    enum Kind : int {
        Numeric,       // leading decimal numbers
        LastName,      // "F. Last": the last name, then the initial
        Position,      // goalie, defenceman, then the forward positions 1, 2, 0
        Height,        // feet and inches in English, bytes otherwise
        TradeName,     // player names after draft-pick labels
        BlankLast,     // the "none" text and empty cells after all others
        LeadingNumber, // a number, a blank and a unit
        Text,          // bytes
    };

    // One reference for the owner; null when it cannot be made.
    static CZRVGridSortComparator* Create(Kind kind);
    // Negative, 0 or positive as a sorts before, with or after b; either may
    // be null.
    static std::int32_t Compare(Kind kind, const char* a, const char* b);

    std::uint32_t AddRef() override;
    std::uint32_t Release() override;
    // "Compare" (text A, text B) -> integer.
    sys::HRESULT GetIDsOfNames(const char* name, std::int32_t* id) override;
    sys::HRESULT Invoke(std::int32_t id, sys::InvokeKind kind, const sys::Variant* args, int count,
                        sys::Variant* result) override;

private:
    explicit CZRVGridSortComparator(Kind kind) : kind_(kind) {}
    ~CZRVGridSortComparator() = default;
    std::int32_t refs_ = 1;
    Kind kind_;
};
