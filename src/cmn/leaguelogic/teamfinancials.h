// The finance page of a franchise team's GM screens: its money from the GM
// row, the arena, the games left, and the projected attendance of its next
// home game.
#pragma once

#include "cmn/league/leaguerecords.h"

#include <cstdint>

class CTeamFinancials {
public:
    CTeamFinancials(std::int32_t team, bool playoff);
    ~CTeamFinancials();
    CTeamFinancials(const CTeamFinancials&) = delete;
    CTeamFinancials& operator=(const CTeamFinancials&) = delete;

    // Setting a price recomputes the projected attendance.
    void SetSeasonPrice(std::int32_t price);
    void SetPlayoffPrice(std::int32_t price);
    // Writes TPSE and TPPL to the GM row.
    bool SavePrices();

    // The page's values (whole currency units, attendance in seats).
    std::int32_t GetSeasonPrice() const { return m_gm.tpse; }
    std::int32_t GetPlayoffPrice() const { return m_gm.tppl; }
    std::int32_t GetAverageAttendance() const;
    std::int64_t GetConcessionRevenue() const;
    std::int32_t GetCurrentExpense() const { return m_gm.expe; }
    std::int32_t GetCurrentRevenue() const { return m_gm.reve; }
    std::int32_t GetFacilitiesExpense() const;
    std::int32_t GetStaffExpense() const;
    std::int64_t GetGameDayRevenue() const;
    std::int32_t GetNextGameAttendance() const { return m_projected; }
    std::int32_t GetOperationCost() const { return 7 * 1000000; }
    std::int64_t GetPlayerSalariesExpense() const;
    std::int64_t GetPlayoffTicketRevenue() const;
    std::int64_t GetSeasonRevenue() const;
    std::int64_t GetTVContractRevenue() const;
    std::int64_t GetYearlyExpense() const;
    std::int64_t GetYearlyRevenue() const;
    std::int64_t GetProjectedProfit() const;

    std::int32_t remainingGames = 0;
    std::int32_t remainingHomeGames = 0;
    std::int32_t capacity = 0;
    float fillRate = 0.0f;
    bool hasNextGame = false;
    CLeagueGameRecord nextGame{};

private:
    void Project();

    std::int32_t m_team;
    bool m_playoff;
    CLeagueGMRecord m_gm{};
    std::int32_t m_projected = 0;
};
