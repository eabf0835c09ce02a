// The pages' custom-team screen: a custom-data brain, owned while the editor
// is open, holds the team being made or edited; the page reads and writes its
// texts and numbered data fields, picks from the built-in lists, places
// players from league rosters and the free agents on the team (40 slots, -1
// free), reads the roster's make-up and saves or deletes the team.
//
// Data fields by number (the page value is the stored one unless said):
// 0 the city (by list index; both city words), 1 the nickname word, 5 the
// crowd chant, 19 the period horn and 20 the goal horn (by list index), 9-11
// colour codes, 12, 15 and 16 coded arena values, 24 and 25 the boards-ads
// and logo flags, the others as stored. The arena's values keep the brain's
// numbers (12 low ... 18 line); fields 21 and 22 hold its tron and roof.
// The colour codes stay with the editor: the team's jersey words take other
// values.
#pragma once

#include "sys/automation.h"

#include <cstdint>
#include <memory>

class CCustomDataBrain;
class CZRVGridSortComparator;

class CZRVCreateTeamObject final : public sys::IDispatch {
public:
    static constexpr int kSlots = 40;

    // One reference for the caller; null when it cannot be made.
    static CZRVCreateTeamObject* Create();

    std::uint32_t AddRef() override;
    std::uint32_t Release() override;
    sys::HRESULT GetIDsOfNames(const char* name, std::int32_t* id) override;
    sys::HRESULT Invoke(std::int32_t id, sys::InvokeKind kind, const sys::Variant* args, int count,
                        sys::Variant* result) override;

    bool IsOpen() const { return brain_ != nullptr; }

private:
    CZRVCreateTeamObject();
    ~CZRVCreateTeamObject();

    sys::HRESULT Call(int member, bool put, const sys::Variant* args, int count,
                      sys::Variant* result);
    sys::HRESULT List(int list, const sys::Variant* args, int count, sys::Variant* result);
    sys::HRESULT TeamData(bool put, std::int32_t field, std::int32_t value, sys::Variant* result);
    sys::HRESULT FillCreatedTeamsGrid(sys::IDispatch* object);
    sys::HRESULT FillRosterGrid(sys::IDispatch* object, std::int32_t team, std::int32_t filter,
                                std::int32_t rating, bool custom);
    void RosterStatus(sys::IDispatch* page);
    bool InSlots(std::int32_t player) const;

    std::int32_t refs_ = 1;
    std::int32_t editing_ = 0;
    std::int32_t slots_[kSlots];
    std::int32_t colours_[3] = {}; // fields 9-11 as stored
    std::unique_ptr<CCustomDataBrain> brain_;
    CZRVGridSortComparator* byPosition_ = nullptr;
    CZRVGridSortComparator* byLastName_ = nullptr;
};
