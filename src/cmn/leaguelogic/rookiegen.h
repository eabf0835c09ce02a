// The yearly draft class of a franchise: invented rookies of fourteen player
// types, rated from tuneRookies.txt's base values plus a class quality that
// falls as the class fills up, written into the draft-class tables.
#pragma once

#include "cmn/leaguelogic/namegen.h"

#include <cstdint>

constexpr int ROOKIE_TYPES = 14; // 0..8 skater types, 9..13 goalie types
constexpr int ROOKIE_SKATERTYPES = 9;
constexpr int ROOKIE_TYPEVALUES = 15; // a skater type's base values; goalies use 14
constexpr int ROOKIE_MAXGOALIES = 40; // goalies in one class at most

// Process-wide: the tuning file's values survive the generator.
struct RookieTuning {
    std::int16_t base[ROOKIE_TYPES][ROOKIE_TYPEVALUES]; // 50..99 scale; 0 until tuned
    std::int8_t highMin, highRange, mediumMin, mediumRange, lowMin, lowRange;
    std::int32_t highThreshold, mediumThreshold, lowPercentage;
};
extern RookieTuning ROOKIEGEN_tuning;
// The class quality offset; set at each class start and falling during it.
extern std::int8_t ROOKIEGEN_classOffset;

// tuneRookies.txt of "db/tuning.viv"; keys it does not name keep their values.
void TUNE_LoadRookies();
// Built-in potential tiers and no base values.
void ROOKIEGEN_ResetTuning();

class CRookieGenerator {
public:
    CRookieGenerator();
    // Makes count rookies and writes each into the draft class; the number
    // written (fewer when a write fails or the names run out).
    int GenerateDraftClass(int count);

    std::int32_t typeCounts[ROOKIE_TYPES] = {};
    std::int32_t made = 0;
    std::int32_t classSize = 0;
    float threshold = 100.0f;

private:
    int ChooseType();
    bool MakeRookie(int type);

    CNameGenerator m_names;
};

// The class generator, made on first use; destroy clears it.
CRookieGenerator* ROOKIEGEN_GetGenerator();
void ROOKIEGEN_DestroyGenerator();
// ROOKIEGEN_GetGenerator()->GenerateDraftClass(count); nothing for count 0.
int ROOKIEGEN_GenerateDraftClass(int count);
