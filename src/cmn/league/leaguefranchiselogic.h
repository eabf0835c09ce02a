// What the franchise season asks of the league logic above this layer: the
// general managers' brains, their money, moves, upgrades and accomplishments,
// retirements, the draft class and its draft. The league logic installs its
// implementation at start-up; the default does nothing, so a franchise
// without the logic plays its games and calendar and nothing else.
#pragma once

#include <cstdint>

class ILeagueFranchiseLogic {
public:
    // The thirty GM rows of a new franchise.
    virtual void CreateGMs() {}
    // The franchise's tuning files, read again after a load.
    virtual void ReloadTuning() {}
    // A computer GM's move of the day.
    virtual void MakeCpuMove(std::int32_t) {}
    // Contracts at the year's end: the computer renews for its teams, a
    // person's team only ages its contracts.
    virtual void RunContracts(std::int32_t, bool /*person*/) {}
    virtual void RunRetirements() {}
    // Every team's daily books (the computer teams spend their upgrade
    // points first); people's teams by the flags.
    virtual void RunSeasonTeamUpdates(const bool* /*person*/, int /*teams*/) {}
    // A computer team signs its drafted rookies; a person's team drops the
    // ones it did not sign.
    virtual void SignDraftPicks(std::int32_t, bool /*person*/) {}
    // The first computer team that owns a pick, or -1.
    virtual std::int32_t FirstComputerTeamWithPicks(const bool* /*person*/, int /*teams*/) {
        return -1;
    }
    virtual void ResetGMsForNewSeason() {}
    virtual void ReloadFranchiseData() {}
    virtual void GenerateRookieClass(int) {}
    // A year's draft nobody ran, every team by the computer rule (nothing
    // once a rookie of the class is drafted).
    virtual void AutoDraft() {}
    virtual void AddSeasonAccomplishments(std::int32_t /*year*/) {}
    virtual void AddPlayoffAccomplishments() {}
    virtual void AddRankAccomplishments() {}
    // After a recorded game: prestige, money, morale and the game's
    // accomplishments of both teams.
    virtual void AfterGame(std::int32_t, std::int32_t, std::int32_t, std::int32_t, float) {}
    // The share of the home arena a game fills, 0..1.
    virtual float AttendanceFraction(std::int32_t, std::int32_t) { return 1.0f; }

protected:
    ~ILeagueFranchiseLogic() = default;
};

// nullptr restores the default.
void LEAGUE_SetFranchiseLogic(ILeagueFranchiseLogic* logic);
ILeagueFranchiseLogic& LEAGUE_FranchiseLogic();
