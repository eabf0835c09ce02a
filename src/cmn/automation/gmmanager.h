// The running franchise's office for the general-manager pages: the
// manager's profile and upgrades, the practice calendar, contracts and asks,
// free agents, the rookie draft, the team's finances and TV contract, team
// ratings, the managers' rankings, the players' progress and the next
// opponent. The franchise manager owns it, enters and
// leaves it with the central screen and hands it out to the pages.
#pragma once

#include "cmn/league/leaguegamereader.h"
#include "cmn/leaguelogic/gmupgrades.h"
#include "cmn/leaguelogic/revenuemodel.h"
#include "sys/automation.h"

#include <cstdint>
#include <memory>

class CZRVGMManagerObject final : public sys::IDispatch {
public:
    // One reference for the caller; null when it cannot be made.
    static CZRVGMManagerObject* Create();

    std::uint32_t AddRef() override;
    std::uint32_t Release() override;
    sys::HRESULT GetIDsOfNames(const char* name, std::int32_t* id) override;
    sys::HRESULT Invoke(std::int32_t id, sys::InvokeKind kind, const sys::Variant* args, int count,
                        sys::Variant* result) override;

    // With the central screen: the intended upgrades cleared, the practice
    // calendar read and the rookie draft brain made; leaving drops the brain.
    void EnterCentral();
    void LeaveCentral();

    // The league's first team a person controls; -1 without one.
    static std::int32_t UserTeam();
    // (sum of the ten levels - 5) / 4, within 0..19.
    static std::int32_t OfficeLevel(const std::int32_t (&levels)[UPGRADE_COUNT]);
    // The gift class of a career score: 0..4.
    static std::int32_t RetirementGift(std::int32_t score);
    // Stores the count unless the ten counts would need more points than
    // the GM team has; false (nothing changed) then or for a type outside
    // 0..9 or a negative count.
    bool SetIntendedUpgrade(std::int32_t type, std::int32_t count);
    std::int32_t IntendedUpgrade(std::int32_t type) const;
    // The intended steps applied to the GM team's upgrades and stored.
    bool ExecuteUpgrades();

private:
    CZRVGMManagerObject();
    ~CZRVGMManagerObject();
    sys::HRESULT Rookie(std::int32_t id, const sys::Variant* args, int count, sys::Variant* result);
    sys::HRESULT Money(std::int32_t id, const sys::Variant* args, int count, sys::Variant* result);
    sys::HRESULT Finances(std::int32_t team, sys::IDispatch* page);

    std::int32_t refs_ = 1;
    std::int32_t intended_[UPGRADE_COUNT] = {};
    char practice_[LEAGUE_PRACTICEDAYS] = {}; // one practice type a day of the year
    CRevenueModel revenue_;
    bool tv_ = false; // between EnterTVContract and ExitTVContract
};
