// The contract side of a franchise team's business: what a player or a
// draft-class rookie asks for a number of years, whether he accepts an
// offer, and the signing; and the TV contract the GM screens negotiate.
#pragma once

#include <cstdint>
#include <memory>

class CTVContract;

constexpr std::int32_t REVENUE_MAXSALARY = 50000000;
constexpr std::int32_t REVENUE_ASKCEILING = 13000000;

// 1 or 2 (a contract length the pages show).
int REVENUE_RandomOneOrTwo();

class CRevenueModel {
public:
    CRevenueModel();
    ~CRevenueModel();
    CRevenueModel(const CRevenueModel&) = delete;
    CRevenueModel& operator=(const CRevenueModel&) = delete;

    // Reads the season year (setting 19; 2003 when missing).
    void Init();
    void Release();

    // The salary a rating 0..49 is worth between the league's minimum and
    // maximum salaries (settings 21 and 22).
    std::int32_t GetFairSalary(std::int32_t rating) const;
    // Asks for years 1..6 (clamped) of a league player or a draft-class rookie.
    std::int32_t GetAsk(std::int32_t player, std::int32_t years, std::int32_t team) const;
    std::int32_t GetRookieAsk(std::int32_t rookie, std::int32_t years, std::int32_t team) const;
    // The shown asks: the two-year ask times 13 / 10.
    std::int32_t GetContractAsk(std::int32_t player, std::int32_t team) const;
    std::int32_t GetPlayerAsk(std::int32_t rookie, std::int32_t team) const;
    // 2 accepted, 0 refused; one draw of the program-wide generator.
    int EvaluateOffer(std::int32_t player, std::int32_t salary, std::int32_t years,
                      std::int32_t team) const;
    int EvaluateRookieOffer(std::int32_t rookie, std::int32_t salary, std::int32_t years,
                            std::int32_t team) const;
    int EvaluateFreeAgentOffer(std::int32_t player, std::int32_t salary, std::int32_t years,
                               std::int32_t team) const;
    // Writes the player's contract.
    bool SignContract(std::int32_t player, std::int32_t salary, std::int32_t years) const;

    // The TV contract the GM manager keeps from Enter to Exit.
    void EnterTVContract(std::int32_t team);
    // The offer in millions; 0 without an entered contract.
    std::int32_t GetTVContract();
    // Signs the offer and ends the contract.
    bool ExitTVContract();

    std::int32_t seasonsSince2003 = 0;

private:
    // The ask from a base salary: growth (1.05 for a league player), years
    // and the team's legal upgrade, capped, then the ceiling.
    std::int32_t AskFrom(std::int64_t base, bool growth, std::int32_t years,
                         std::int32_t team) const;
    int Evaluate(std::int32_t salary, std::int32_t ask) const;

    std::unique_ptr<CTVContract> m_tv;
};
