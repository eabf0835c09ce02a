// Season central: the manager of every scheduled league kind behind the
// central screen. It enters and leaves the screen, answers the calendar and
// the current team's games, simulates league days on the league's own day
// advance (one day queued on the frame job list at a time, the next step
// made when the job queue reports the day done), turns league events into
// page events, and fills the standings, statistics, schedule, news, trade
// and free-agent lists and grids. Four variants differ in a few members.
#pragma once

#include "cmn/automation/managerbase.h"

#include <cstdint>

struct EventNode;
class CLeagueSeason;
class CZRVGMManagerObject;

class CZRVSchedManager : public CZRVManagerObject {
public:
    static CZRVSchedManager* Create(); // one reference; null when it cannot be made

    sys::HRESULT GetIDsOfNames(const char* name, std::int32_t* id) override;
    sys::HRESULT Invoke(std::int32_t id, sys::InvokeKind kind, const sys::Variant* args, int count,
                        sys::Variant* result) override;
    std::int32_t IsInPlayoffs() const override;

    // The handler of league events on the application message queue; it
    // acts on the manager that entered central first.
    static void OnLeagueEvent(EventNode* node);
    // False when it fired a page event and stopped the simulation.
    bool CheckContracts(bool fireExpiry);
    bool CheckUnsignedDraftPicks(bool fire);

    void EnterCentral();
    void ExitCentral();
    // S_FALSE (nothing changes) while a simulation runs.
    sys::HRESULT SimToDate(std::int32_t year, std::int32_t month, std::int32_t day);
    sys::HRESULT SimRound();
    void SimStop();
    void SimContinue();
    bool Simulating() const { return simulating_; }
    virtual std::int32_t CurrentTeam() const { return currentTeam_; }

protected:
    CZRVSchedManager() = default;
    ~CZRVSchedManager() override;
    virtual bool IsZRV() const { return true; }
    // The conference test of the standings: a conference's subtree holds the team.
    virtual bool InConference(std::int32_t conference, std::int32_t team) const;
    virtual sys::HRESULT LeagueViewList(sys::Variant* result);
    virtual sys::HRESULT ConfDivList(std::int32_t view, sys::Variant* result);
    // GMManagerInterface: S_FALSE and no object but in the franchise.
    virtual sys::HRESULT GMManager(sys::Variant* result);
    virtual void OnEnterCentral() {}
    virtual void OnExitCentral() {}
    sys::HRESULT TeamList(TeamListKind which, std::int32_t originator,
                          sys::Variant* result) override;
    bool Trades() const override { return true; }
    bool CopiesSetupSettings() const override { return true; }
    bool AppliesSettings() const override { return true; }

private:
    sys::HRESULT InvokeCentral(int member, sys::InvokeKind kind, const sys::Variant* args,
                               int count, sys::Variant* result);
    sys::HRESULT InvokeViews(int member, const sys::Variant* args, int count, sys::Variant* result);
    sys::HRESULT InvokeTrades(int member, const sys::Variant* args, int count,
                              sys::Variant* result);
    void UpdateNextGame();
    // One step of the running simulation: a date or a round step.
    void Step();
    void DateStep();
    void RoundStep();
    void Finish();
    // Queues one league day unless one is still on the job list (its end
    // makes the next step); false when the league has no day left.
    bool QueueDay(CLeagueSeason* season);
    std::int32_t HasUserGame() const;
    // A joined league's team this machine plays; -1 elsewhere or when none.
    std::int32_t LocalTeam() const;

    bool inCentral_ = false;
    std::int32_t nextGame_ = -1;
    std::int32_t target_[3] = {0, 0, 0}; // year, month index 0-11, day index 0-30
    bool toPlayoffs_ = false;
    bool simulating_ = false;
    std::int32_t roundAtStart_ = 0;
    bool roundMode_ = false;
    std::int32_t currentTeam_ = -1;
};

// The tournament kinds': its own league view and conference lists.
class CZRVTournamentManager final : public CZRVSchedManager {
public:
    static CZRVTournamentManager* Create();

private:
    CZRVTournamentManager() = default;
    bool IsZRV() const override { return false; }
    sys::HRESULT LeagueViewList(sys::Variant* result) override;
    sys::HRESULT ConfDivList(std::int32_t view, sys::Variant* result) override;
};

// The European league kinds': no views, every team in every conference.
class CZRVOtherLeagueManager final : public CZRVSchedManager {
public:
    static CZRVOtherLeagueManager* Create();

private:
    CZRVOtherLeagueManager() = default;
    bool IsZRV() const override { return false; }
    bool InConference(std::int32_t, std::int32_t) const override { return true; }
    sys::HRESULT LeagueViewList(sys::Variant* result) override;
    sys::HRESULT ConfDivList(std::int32_t view, sys::Variant* result) override;
};

// The franchise's: its current team is the league's first person's team,
// and it hands out the general-manager object.
class CZRVFranchiseManager final : public CZRVSchedManager {
public:
    static CZRVFranchiseManager* Create();
    std::int32_t CurrentTeam() const override;

private:
    CZRVFranchiseManager() = default;
    ~CZRVFranchiseManager() override;
    // The general-manager object the pages reach, entered and left with
    // the central screen.
    sys::HRESULT GMManager(sys::Variant* result) override;
    void OnEnterCentral() override;
    void OnExitCentral() override;

    CZRVGMManagerObject* gm_ = nullptr;
    bool gmEntered_ = false;
};

// The manager a league kind 0-22 uses for its scheduled league; null for
// the kinds without one.
CZRVSchedManager* SCHEDMANAGER_CreateForKind(std::int32_t kind);
