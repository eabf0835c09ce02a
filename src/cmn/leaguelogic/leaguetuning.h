// The process-wide tables that the franchise's tuning files in
// "db/tuning.viv" fill, and their readers. A reader changes only what its
// file mentions; a missing file leaves every value as it was. Reset puts the
// built-in defaults back (0 where a table has none).
#pragma once

#include <cstdint>

constexpr int TUNE_UPGRADELEVELS = 10;
constexpr int TUNE_UPGRADES = 10; // scouting .. locker room, GM record order

// tuneTrading.txt
struct TuneTrading {
    std::int32_t draftPickChances; // a trade item is a pick with chance 1 in 100 / value
    std::int32_t offerInfluence;   // slack of a pre-screened offer to a user team
    std::int32_t minimumGames;     // read; used by nothing
    std::int32_t bestValue;        // value of the best draft pick
    std::int32_t rounds[5][30];    // value reduction of a pick by round and slot
};

// gm_contract_logic.txt: categories 0 lots of money, 1 average, 2 cheap.
constexpr int TUNE_MONEYCATEGORIES = 3;
enum TuneInterestTable : int {
    TUNE_INTEREST_HIGH_PRICED_OLDER,
    TUNE_INTEREST_HIGH_PRESTIGE,
    TUNE_INTEREST_YOUNGER_BETTER,
    TUNE_INTEREST_CHEAP,
    TUNE_INTEREST_YOUNG,
    TUNE_INTEREST_TABLES
};
// Reason columns of the interest tables.
enum TuneInterestReason : int {
    TUNE_REASON_TEAM_SUCKS,
    TUNE_REASON_REVENUES_LOW,
    TUNE_REASON_COSTS_HIGH,
    TUNE_REASON_NEEDS_TOUGHER,
    TUNE_INTEREST_REASONS
};
struct TuneContractCategory {
    std::int16_t positionsWanted[3]; // top players wanted: forwards, defence, goalies
    float prestigeFillingInterest;
    float draftPickFillingInterest; // not used
    float highPricedWhenSalaryLow;  // not used
    float highPricedWhenSalaryHigh;
    float signingDraftPicksWhenSalaryHigh; // not used
    float moreExperiencedFreeAgents;       // not used
    float renewingNumberOnePlayer;
    float expensesTooMuch;      // a fraction of the average team expenses
    float revenuesTooLow;       // a fraction of the average team revenues
    float lastTenLost;          // not used
    std::int16_t evaluateEvery; // times out of 100
};
struct TuneContractLogic {
    TuneContractCategory category[TUNE_MONEYCATEGORIES];
    float interest[TUNE_INTEREST_TABLES][TUNE_MONEYCATEGORIES][TUNE_INTEREST_REASONS];
};

// tuneGMAccomplishments.txt; range rows are (lower bound, upper bound, points).
struct TuneAccomplishments {
    std::int16_t tradeMoves[2];   // points per move, season cap
    std::int16_t playerAwards[2]; // points per award, cap
    std::int16_t sellOut[2];      // points per sell-out; the second is not used
    std::int16_t draftPosition[3][3];
    std::int16_t attendance[5][3];
    std::int16_t profit[5][3];
    std::int16_t gmRankings[6][3];
    std::int16_t playoffs[5][2]; // (playoff result, points)
};

// tuneDayEffect.txt: per day type (game, short, medium, long practice, day
// off) the change of the team's ENDU, ATTR and MORA.
constexpr int TUNE_DAYTYPES = 5;
struct TuneDayEffect {
    std::int32_t change[TUNE_DAYTYPES][3];
};

// tuneUpgradeEffects.txt: effect by upgrade level 0..9.
struct TuneUpgradeEffects {
    std::int32_t scouting[TUNE_UPGRADELEVELS];
    std::int32_t medical[TUNE_UPGRADELEVELS];
    std::int32_t coaching[TUNE_UPGRADELEVELS];
    std::int32_t marketing[TUNE_UPGRADELEVELS];
    std::int32_t legal[TUNE_UPGRADELEVELS];
    std::int32_t equipment[TUNE_UPGRADELEVELS];
    std::int32_t travel[TUNE_UPGRADELEVELS];
    std::int32_t workout[TUNE_UPGRADELEVELS];
    std::int32_t practice[TUNE_UPGRADELEVELS];
    std::int32_t lockerRoom[TUNE_UPGRADELEVELS];
};

// tunePlayerMoralModel.txt; thresholds are taken first-reached in table order.
struct TuneMoraleModel {
    std::int32_t teamPointsThresholds[5];
    std::int32_t teamPointsModifiers[5];
    std::int32_t iceTimeOverallThresholds[4];
    std::int32_t iceTimeOverallTargets[4]; // minutes per game
    std::int32_t iceTimeThresholds[5];     // percent of the target
    std::int32_t iceTimeModifiers[5];
    std::int32_t lockerModifiers[TUNE_UPGRADELEVELS];
    std::int32_t moraleThresholds[6];
    std::int32_t moraleModifiers[6]; // rating effect of each morale threshold
};

// tuneAttendance.txt
struct TuneAttendance {
    std::int32_t lastSeason[6];
    std::int32_t prestige[7];
    std::int32_t marketingLevel[TUNE_UPGRADELEVELS];
    std::int32_t homeWin[8];
    std::int32_t visitWin[8];
    std::int32_t nightOfWeek[2];
    std::int32_t playoff[5];
    std::int32_t franchiseYear;
};

// tuneTVContract.txt
struct TuneTVContract {
    std::int32_t contractDollars[6]; // millions
    std::int32_t prestige[6];        // prestige thresholds
    std::int32_t franchiseYear;
};

extern TuneTrading TUNE_trading;
extern TuneContractLogic TUNE_contractLogic;
extern TuneAccomplishments TUNE_accomplishments;
extern TuneDayEffect TUNE_dayEffect;
extern TuneUpgradeEffects TUNE_upgradeEffects;
extern TuneMoraleModel TUNE_moraleModel;
extern TuneAttendance TUNE_attendance;
extern TuneTVContract TUNE_tvContract;

// Every table back to its built-in values (0 where there are none).
void TUNE_ResetTables();

// The readers, each of one file of "db/tuning.viv".
void TUNE_LoadTrading();           // tuneTrading.txt
void TUNE_LoadContractLogic();     // gm_contract_logic.txt
void TUNE_LoadGMAccomplishments(); // tuneGMAccomplishments.txt
void TUNE_LoadDayEffect();         // tuneDayEffect.txt
void TUNE_LoadUpgradeEffects();    // tuneUpgradeEffects.txt
void TUNE_LoadPlayerMoralModel();  // tunePlayerMoralModel.txt
void TUNE_LoadAttendance();        // tuneAttendance.txt
void TUNE_LoadTVContract();        // tuneTVContract.txt

// The effect table of an upgrade 0..9 (GM record order); null outside.
std::int32_t* TUNE_UpgradeTable(int upgrade);

// Whether a command word of a tuning file names the key: letters compared
// without case, and a trailing colon on either side ignored, since some files
// write keys such as "TeamPointsThresholds" or the name files' region words
// without the colon the readers' keys carry.
bool TUNE_KeyMatches(const char* word, const char* key);
// Whether the word begins with the prefix, letters compared without case.
bool TUNE_KeyBeginsWith(const char* word, const char* prefix);
