// The pause pages' layout preferences: positions, spacings, colours and
// scales read from "pauseprf.txt" of "ugi/prefs.viv" every time a pause page
// is built, so that a changed file shows on the next page. Every value is 0
// until a file sets it; a key the file leaves out keeps its value.
#pragma once

#include <cstdint>

constexpr const char* PAUSEPREFS_ARCHIVE = "ugi/prefs.viv";
constexpr const char* PAUSEPREFS_MEMBER = "pauseprf.txt";
constexpr int PAUSEPREFS_KEYS = 107;

enum PausePrefKind : std::uint8_t { PAUSEPREF_SHORT, PAUSEPREF_COLOUR, PAUSEPREF_FLOAT };

struct PausePrefKey {
    const char* name; // with its colon
    PausePrefKind kind;
    void* value; // std::int32_t (sign-extended short or colour) or float
};

// The keys in the order the reader tests them.
const PausePrefKey* PAUSEPREFS_Keys();
void PAUSEPREFS_Load();
// Every value back to 0 (a new program run; tests).
void PAUSEPREFS_Reset();

// The values the pages place elements by; the others are read and stored.
extern std::int32_t MainNavListX, MainNavListY;
extern std::int32_t DoneButtonHintX, DoneButtonHintY;
extern std::int32_t MainComparisonGroupX, MainComparisonGroupY, MainComparisonGroupW,
    MainComparisonGroupH;
extern std::int32_t MainComparisonTextYINC, MainComparisonTextCenterLine, MainComparisonTextSpread;
extern std::int32_t MainComparisonSideColor, MainComparisonMiddleColor;
extern std::int32_t HintTitleTextX, HintTitleTextY, HintTextX, HintTextY, HintTextLineYINC;
extern std::int32_t HintTitleTextColor, HintTextColor;
extern float HintTextScale, BackButtonTextScale;
// The value of a key by name (letter case ignored, colon optional); null for
// an unknown key. Integers are std::int32_t, the two scales float.
void* PAUSEPREFS_Find(const char* name);
