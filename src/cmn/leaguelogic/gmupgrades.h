// A franchise general manager's ten office upgrades (level 0..9 each), the
// points that buy them, and the trait each manager is dealt from a deck of
// thirty cards at franchise creation.
#pragma once

#include <cstdint>

constexpr int UPGRADE_COUNT = 10; // scouting .. locker room, GM record order
constexpr int UPGRADE_MAXLEVEL = 9;
constexpr int UPGRADE_DECKSIZE = 30;

class CGMUpgrades {
public:
    // Loads the team's levels, points and trait; deals a trait when it has none.
    void Init(std::int32_t team);
    // One level more when points remain and the level is below 9.
    void AddIntendedUpgrade(int upgrade);
    // Writes the levels, points and trait into the team's GM row.
    bool Execute();
    // Spends every point automatically, then Execute.
    void SpendPointsCpu();
    // The upgrade with the lowest level; ties drawn among them.
    int GetLowestUpgrade() const;

    std::int32_t levels[UPGRADE_COUNT] = {};
    std::int32_t points = 0;
    std::int32_t trait = 0;
    std::int32_t dealt = 0;
    std::int32_t team = -1;
};

// (level + 1) x 25000.
std::int32_t UPGRADE_GetCost(int level);
// A full deck (six each of 1..5), then Init for teams 0..29.
void UPGRADE_ResetTraitDeck();
// Cards left in the deck.
int UPGRADE_CardsLeft();
