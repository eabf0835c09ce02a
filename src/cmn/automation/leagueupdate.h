// A joined online league's update screens: the games the commissioner
// listed, the teams this machine holds, and the check-out and check-in of a
// team through the league client, whose answers reach the pages as its own
// events. The joined league is saved when the pages leave the screens.
#pragma once

#include "cmn/automation/managerbase.h"
#include "sys/automation.h"

#include <cstdint>

class CZRVLeagueUpdateObject final : public sys::IDispatch {
public:
    // One reference for the caller; null when it cannot be made.
    static CZRVLeagueUpdateObject* Create();

    std::uint32_t AddRef() override;
    std::uint32_t Release() override;
    sys::HRESULT GetIDsOfNames(const char* name, std::int32_t* id) override;
    sys::HRESULT Invoke(std::int32_t id, sys::InvokeKind kind, const sys::Variant* args, int count,
                        sys::Variant* result) override;

    // The client's game list into the page object's "Games" (only the games
    // of teams held here when held), with "NumGames" and "Date".
    void WriteGames(sys::IDispatch* page, bool held);
    // False, asking nothing, for a team the league does not have or without
    // a league client. The password goes whole (8 characters) and is never
    // logged.
    bool AcquireTeam(std::int32_t team, const char* password);
    bool ReleaseTeam(std::int32_t team);
    std::int32_t GameCount() const { return games_; }

private:
    CZRVLeagueUpdateObject() = default;
    ~CZRVLeagueUpdateObject() = default;

    CZRVManagerBase info_; // serves GetTeamInfo
    std::int32_t refs_ = 1;
    bool inUpdate_ = false;
    std::int32_t games_ = 0;
};
