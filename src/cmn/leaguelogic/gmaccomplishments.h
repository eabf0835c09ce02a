// A franchise general manager's accomplishment points: what his team
// achieves earns points (less the more career points he has), every hundred
// career points one upgrade point.
#pragma once

#include <cstdint>

// What the caller reports; fields it does not report stay 0.
struct CGMAccomplishmentData {
    std::uint16_t won = 0;           // the team won the game just played
    std::uint8_t tradeMoves = 0;     // trades or signings made
    std::uint8_t sellOut = 0;        // the game sold out
    std::int32_t attendanceRank = 0; // 0 = highest average attendance
    std::uint8_t draftPosition = 0;  // the team's draft slot, 0 = first
    std::int32_t profitRank = 0;     // 0 = highest profit
    std::uint8_t playoffResult = 0;
    std::uint8_t awards = 0; // awards won by the team's players
    std::uint8_t gmRank = 0; // rank of the season points, 0 = highest
};

class CGMAccomplishments {
public:
    // Reads the team's GM row; false (nothing loaded) without one.
    bool Init(std::int32_t team);
    // Adds the points of every accomplishment of the category (0..3) and
    // saves when any were earned; the points given.
    std::int32_t AddPoints(int category, const CGMAccomplishmentData& data);
    // Writes EPTS, YPTS, UPTS and TPTS back to the row.
    bool Save();

    std::int32_t careerAtLoad = 0;
    std::int32_t career = 0;        // EPTS
    std::int32_t season = 0;        // YPTS
    std::int32_t upgradePoints = 0; // UPTS
    std::int32_t tradePoints = 0;   // TPTS
    float multiplier = 100.0f;      // percent
    std::int32_t team = -1;
};
