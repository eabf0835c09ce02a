// The user's own players and teams: a created player lives in CPBT
// (biography) with CPAI or CGAI (skater or goalie ratings) under its created
// id and is reached through a player map row of source table 1 (PLAY, or
// LPLA in a season); a custom team lives in CTEA with a strategy row (ETST)
// under its team index, reached through the team map (TEAM). The writer
// keeps each player or team whole: what it cannot write completely it takes
// back.
#pragma once

#include "cmn/db_/dbsession.h"

#include <cstdint>

// The player the create-player page edits. Ratings are 0..49; the two
// sliders hold (50 - INJU) / 3 and (50 - PENA) / 3.
struct CCustomPlayerRecord {
    std::int32_t playerIndex = -1; // the created player's index (map row)
    char lastName[20] = {};
    char firstName[20] = {};
    char birthCity[20] = {};
    std::int16_t birthplace = 0; // country code (STAT)
    std::uint8_t birthDay = 0;   // day of the month from 0
    std::uint8_t birthMonth = 0; // 0..11
    std::int32_t birthYear = 1985;
    std::uint8_t position = 0; // 0..3 skater, 4 goalie
    std::uint8_t hand = 1;
    std::uint8_t jersey = 0;
    std::int16_t team = 0;       // team index; 0 for a free agent
    std::int16_t playByPlay = 0; // audio id: a prefab name index or a speech id
    std::uint8_t freeAgent = 0;
    std::int16_t head = 0; // head art id (ART_)
    std::int16_t skin = 0;
    std::uint8_t height = 72;  // inches
    std::int16_t weight = 190; // pounds
    std::uint8_t hbra = 0;     // skater equipment
    std::uint8_t visor = 0;
    std::uint8_t stick = 0; // STIC, a goalie's too
    std::uint8_t skates = 0;
    // Skater ratings.
    std::uint8_t puck = 0, speed = 0, passing = 0, shotPower = 0, accuracy = 0, deking = 0,
                 faceoffs = 0, agility = 0, toughness = 0, endurance = 0, acceleration = 0,
                 balance = 0, hero = 0, aggression = 0, fighting = 0, offenseDefense = 0,
                 potential = 0, checking = 0, passShoot = 0, passCarry = 0;
    std::uint8_t injurySlider = 0;  // INJU = 49 - 3 x slider
    std::uint8_t penaltySlider = 0; // PENA = 49 - 3 x slider
    // Goalie equipment and ratings.
    std::uint8_t maskVariant = 0;
    std::uint8_t neckGuard = 0;
    std::uint8_t gloveLow = 0, gloveHigh = 0, stickLow = 0, stickHigh = 0, fiveHole = 0,
                 goalieSpeed = 0, goaliePotential = 0, goalieAgility = 0, consistency = 0,
                 goalieEndurance = 0, breakaway = 0, reboundControl = 0;
};

// A custom team as its writer stores it.
struct CCustomTeamRecord {
    std::int32_t teamIndex = -1; // its team map index
    std::int32_t customId = -1;  // its CTEA row
    char name[30] = {};          // the short name is the same
    char abbreviation[4] = {};
    std::int32_t league = 0;
    std::int32_t artId = 100;
    std::int32_t audioId = 100;
    std::int32_t homeJersey = 100; // stored less 100
    std::int32_t awayJersey = 100;
    std::int32_t templateTeam = 0; // whose strategies the new team starts with
};

constexpr int CUSTOMDATA_GOALIE = 4;
// 49 - 3 x slider, the stored INJU or PENA of a slider 0..16.
std::int32_t CUSTOMDATA_StoredFromSlider(std::int32_t slider);
// (50 - stored) / 3, the slider a stored INJU or PENA shows.
std::int32_t CUSTOMDATA_SliderFromStored(std::int32_t stored);

class CLeagueCustomDataWriter : public dbQueryGuard {
public:
    // A new created player: false, with nothing written, when CPBT or the
    // ratings table of his position is full or a row cannot go in; the new
    // player index in *index.
    bool InsertCreatedPlayer(const CCustomPlayerRecord& player, std::int32_t* index);
    // False when the index is no created player or no row changed.
    bool UpdateCreatedPlayer(const CCustomPlayerRecord& player, std::int32_t playerIndex);
    // His map row, biography and ratings; false when the index is no created player.
    bool DeleteCreatedPlayer(const CCustomPlayerRecord& player);

    // A new custom team with the template team's strategies; its team index
    // (also in the record), or -1 with nothing written.
    std::int32_t InsertCustomTeam(CCustomTeamRecord* team);
    // False when the team index is no custom team or no row changed.
    bool UpdateCustomTeam(const CCustomTeamRecord& team);
    // The team's CTEA, map and strategy rows, all or none (false).
    bool DeleteCustomTeam(const CCustomTeamRecord& team);
};
