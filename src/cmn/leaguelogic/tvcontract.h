// A franchise team's TV contract: the offer its prestige earns from
// tuneTVContract.txt, signed when the manager accepts it. Amounts in millions.
#pragma once

#include <cstdint>

class CTVContract {
public:
    // Reads the GM's prestige and the table, each amount raised by the
    // franchise-year modifier for every year past 2003.
    explicit CTVContract(std::int32_t team);
    // The offer of the first prestige threshold the team reaches (the lowest
    // amount when it reaches none); the GM row shows the unsigned contract.
    std::int32_t GetOffer();
    // Signs the offer into the GM row (TVAM, TVSI).
    bool Sign();

    std::int32_t team;
    std::int32_t offer = 0;
    std::int32_t prestige = 0;
    std::int32_t signedAmount = 0;
    std::int32_t signedFlag = 0;

private:
    bool WriteRow();
    std::int32_t m_dollars[6] = {};
};
