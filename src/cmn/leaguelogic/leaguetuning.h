// The process-wide tables that the franchise's tuning files fill and the
// roster's ratings and morale read. The file readers are not built yet:
// until they are, every value stays 0, so no table changes a rating.
#pragma once

#include <cstdint>

constexpr int TUNE_UPGRADELEVELS = 10;

// Effects of the general manager's upgrades, by upgrade level 0..9.
struct TuneUpgradeEffects {
    std::int32_t equipment[TUNE_UPGRADELEVELS];
    std::int32_t travel[TUNE_UPGRADELEVELS];
    std::int32_t workout[TUNE_UPGRADELEVELS];
    std::int32_t practice[TUNE_UPGRADELEVELS];
};

// The player morale model; thresholds are taken first-reached in table order.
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

extern TuneUpgradeEffects TUNE_upgradeEffects;
extern TuneMoraleModel TUNE_moraleModel;

// Every table back to 0.
void TUNE_ResetTables();

// Whether a command word of a tuning file names the key: letters compared
// without case, and a trailing colon on either side ignored, since some files
// write keys such as "TeamPointsThresholds" or the name files' region words
// without the colon the readers' keys carry.
bool TUNE_KeyMatches(const char* word, const char* key);
