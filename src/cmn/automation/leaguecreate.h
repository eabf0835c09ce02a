// The league-creation objects: one creation record the creation pages fill
// member by member, handed to the current-league holder by CreateLeague.
// One class per creation family over a shared base; they differ in the
// creation kind, how divisions and slots are numbered and a few lists.
#pragma once

#include "cmn/league/leaguecreatesettings.h"
#include "sys/automation.h"

#include <cstdint>
#include <string>
#include <vector>

class IPageGrid;
class CZRVGMCreateObject;
struct FantasySlots;

class CZRVLeagueCreateBase : public sys::IDispatch {
public:
    std::uint32_t AddRef() override;
    std::uint32_t Release() override;
    sys::HRESULT GetIDsOfNames(const char* name, std::int32_t* id) override;
    sys::HRESULT Invoke(std::int32_t id, sys::InvokeKind kind, const sys::Variant* args, int count,
                        sys::Variant* result) override;

    void EnterCreate(bool online);
    // Creates the league in the holder; the pages learn the outcome from the
    // league they then load.
    void CreateLeague();
    void ExitCreate();
    std::int32_t CreationKind() const { return kind_; }
    const CLeagueCreateSettings& Record() const { return record_; }

protected:
    // family: the local creation kind (3, 4, 5, 7, 8, 9, 10).
    explicit CZRVLeagueCreateBase(std::int32_t family);
    virtual ~CZRVLeagueCreateBase();

private:
    // The slot a division's slot number stands for; -1 when none.
    std::int32_t slotOf(std::int32_t div, std::int32_t slot) const;
    std::int32_t slotTeam(std::int32_t slot) const;
    std::int32_t structureType() const;
    void keepHumanTeam();
    sys::HRESULT list(std::int32_t id, sys::Variant* result) const;
    void teamsGrid(std::int32_t id, IPageGrid* grid, sys::IDispatch* page);
    std::int32_t teamSelector() const;
    // The general manager's team in a franchise (its creation object keeps it).
    std::int32_t humanTeam() const;
    void setHumanTeam(std::int32_t team);
    FantasySlots fantasySlots() const;
    void keepManagerProfile();

    std::int32_t refs_ = 1;
    const std::int32_t family_;
    CLeagueCreateSettings record_;
    std::vector<std::int32_t> custom_;
    std::int32_t replaced_ = -1;
    std::int32_t customIndex_ = -1;
    std::int32_t kind_;
    std::int32_t managerMode_ = 0;
    std::int32_t draftType_ = 0;
    std::int32_t simLevel_ = 0;
    std::int32_t hostNation_ = 0;
    bool inCreate_ = false;
    bool online_ = false;
    bool named_ = false;
    std::string name_;
    std::int32_t numTeams_ = 0;
    // The franchise's human team (the general manager's, until that object
    // exists: the favourite team).
    std::int32_t humanTeam_ = 0;
    CZRVGMCreateObject* gm_ = nullptr; // the franchise's
};

// The creation object of a league kind's family: creation kind 3, 4, 5, 7,
// 8, 9 or 10 (one reference for the caller; null when it cannot be made or
// for another number).
CZRVLeagueCreateBase* LEAGUECREATE_Make(std::int32_t family);
