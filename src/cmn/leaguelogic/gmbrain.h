// A franchise general manager's brain. It keeps the GM rows' money,
// prestige, condition and ticket prices (the thirty rows made at franchise
// creation and reset each season, each day's effects, the money of each
// home game and the prestige points) and handles the team's contracts:
// yearly expiry, automatic signings of expired contracts and drafted
// rookies, and signing and releasing free agents.
//
// A brain lives for one call: Init, one operation, Shutdown. The roster,
// free-agent pool, contract model, standings and statistics table exist
// while the reference count (Acquire/Release) is above 0.
#pragma once

#include "cmn/league/leaguerecords.h"

#include <cstdint>
#include <memory>
#include <vector>

class CRoster;
class CFreeAgentPool;
class CRevenueModel;
class CStatsBrain;
struct CLeagueStandings;

constexpr int GMBRAIN_TEAMS = 30;
constexpr std::int32_t GMBRAIN_MAXEXPENSES = 2000000000;
constexpr int GMBRAIN_MAXTICKETPRICE = 150;

class CGMBrain {
public:
    CGMBrain();
    ~CGMBrain();
    CGMBrain(const CGMBrain&) = delete;
    CGMBrain& operator=(const CGMBrain&) = delete;

    // Reads the team's GM row and money category; false without a row.
    bool Init(std::int32_t team);
    // Writes the GM row back.
    bool Save();
    // Builds the members at the first reference; false (the reference
    // still taken) when the team has none.
    bool Acquire();
    // One reference less; the members go with the last one (or at none).
    void Release();
    // Frees every member whatever the count.
    void Shutdown();

    // Contracts at the year's end: the computer decides for a computer
    // team; a person's team loses its expired players to the pool.
    void RenewContractsCpu();
    void AdvanceContractYear();
    void AutoSignAllUnsignedContracts();
    void AutoSignUnsignedDraftPicks();
    void DropUnsignedDraftPicks();
    bool SignRookie(std::int32_t rookie, std::int32_t years, std::int32_t salary);
    bool SignFreeAgent(std::int32_t player, std::int32_t salary, std::int32_t years, bool userFlag);
    // GMBRAIN_RELEASED .. GMBRAIN_NOTONROSTER.
    int ReleaseToFreeAgent(std::int32_t player);

    // A computer GM's day: with a reason, offers to the best free agents
    // and at most two signings.
    void MakeMove();
    // TUNE_REASON_TEAM_SUCKS .. TUNE_REASON_COSTS_HIGH, or -1 for no move.
    int ChooseMoveReason();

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
    std::int32_t category = 0; // 0 lots of money, 1 average, 2 cheap

private:
    struct Survey;
    CRoster* Roster();
    // PROF = REVE - EXPE - upgrade expenses, at least 0.
    void UpdateProfit();
    void UpdateSalary();
    void TakeSurvey(Survey* out);
    float RenewalInterest(int i, const Survey& survey, const bool* pickAt);
    bool TryRenewContract(int i, float interest, bool forced);
    void WriteContract(int i, std::int32_t years, std::int32_t salary);
    bool Needed(int i, int fitSkaters, int fitGoalies);
    float GetFreeAgentInterest(int reason, const CLeaguePlayerRecord& agent, const Survey& survey);
    bool TryOfferFreeAgent(float interest, std::int32_t player, std::int32_t* salary,
                           std::int32_t* years);
    int FindReleasableAtPosition(const CLeaguePlayerRecord& agent);
    // A team-mate at the position rated above `rating` and younger than `age`.
    bool YoungerAndBetter(int position, std::int32_t rating, std::int32_t age, std::int32_t except);
    void RebuildLines();

    std::unique_ptr<CRoster> m_roster;
    std::unique_ptr<CFreeAgentPool> m_pool;
    std::unique_ptr<CRevenueModel> m_revenue;
    std::unique_ptr<CStatsBrain> m_stats;
    std::unique_ptr<CLeagueStandings> m_standings;
    std::int32_t m_references = 0;
};

enum GMBrainReleaseCode : int {
    GMBRAIN_RELEASED = 0,
    GMBRAIN_TOOFEWSKATERS = 1,
    GMBRAIN_TOOFEWGOALIES = 2,
    GMBRAIN_RELEASEFAILED = 3,
    GMBRAIN_KEPT = 4, // the pool refused him; he is back on the roster
    GMBRAIN_NOTONROSTER = 5,
};

// The playoff bonus of a PRUN value: 15, 35, 50 or 60.
std::int32_t GMBRAIN_PlayoffBonus(std::int32_t prun);
// Today's games (valid between LoadTodaysGames and FreeTodaysGames).
int GMBRAIN_TodaysGameCount();
