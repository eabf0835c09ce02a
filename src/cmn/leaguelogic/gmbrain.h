// A franchise general manager's brain. This part keeps the GM rows' money,
// prestige, condition and ticket prices: the thirty rows made at franchise
// creation and reset each season, each day's effects, the money of each
// home game and the prestige points.
#pragma once

#include "cmn/league/leaguerecords.h"

#include <cstdint>

class CRoster;

constexpr int GMBRAIN_TEAMS = 30;
constexpr std::int32_t GMBRAIN_MAXEXPENSES = 2000000000;
constexpr int GMBRAIN_MAXTICKETPRICE = 150;

class CGMBrain {
public:
    CGMBrain() = default;
    ~CGMBrain();
    CGMBrain(const CGMBrain&) = delete;
    CGMBrain& operator=(const CGMBrain&) = delete;

    // Loads the team's GM row and roster; false without a row.
    bool Init(std::int32_t team);
    // Writes the GM row back.
    bool Save();
    // Frees the roster.
    void Release();

    // Fills all thirty GM rows at franchise creation.
    static void CreateGMs();
    // Resets all thirty rows for a new season.
    static void ResetGMsForNewSeason();
    // Today's games and the league's practice string, around a per-team pass.
    static void LoadTodaysGames();
    static void FreeTodaysGames();

    // Day effects, the salary charge, WIN_ and the profit.
    void RunSeasonTeamUpdate(bool userTeam);
    // A home game's attendance (fraction 0..1 of the arena) and revenue.
    void AddGameRevenue(float attendance);
    // PPTS from the roster's best players and the last playoff result; saves.
    void UpdatePrestigePoints();
    // The roster's morale after a game.
    void UpdatePlayerMorale();
    // The sum of the current costs of the ten upgrades.
    std::int32_t GetUpgradeExpenses() const;
    // The total salary of the roster.
    std::int64_t GetTotalSalary();

    CLeagueGMRecord gm{};
    std::int32_t team = -1;

private:
    CRoster* Roster();
    // PROF = REVE - EXPE - upgrade expenses, at least 0.
    void UpdateProfit();

    CRoster* m_roster = nullptr;
};

// The playoff bonus of a PRUN value: 15, 35, 50 or 60.
std::int32_t GMBRAIN_PlayoffBonus(std::int32_t prun);
// Today's games (valid between LoadTodaysGames and FreeTodaysGames).
int GMBRAIN_TodaysGameCount();
