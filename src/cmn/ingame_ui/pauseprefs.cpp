/*
 * Fills the pause pages' layout values from a text member of an archive. One table ties each key
 * name to a value kind and to the variable's address, and loading, clearing and lookup by name all
 * walk that table. The variables are plain globals that the pages read directly, so they hold zero
 * until PAUSEPREFS_Load has run. Loading doesn't clear first: a key absent from the text keeps
 * what it had, and PAUSEPREFS_Reset is the way back to zero.
 */
#include "cmn/ingame_ui/pauseprefs.h"

#include "lib/platform/text/parser.h"

#include <cstring>
#include <strings.h>

// These are the values other code can reach by name. Zero is usable but not a sensible layout:
// with MainComparisonTextYINC at 0, for example, all statistics rows land on the same y. Colours
// are kept as signed 32-bit numbers and cast to unsigned where they are drawn.
std::int32_t MainComparisonGroupX = 0, MainComparisonGroupY = 0, MainComparisonGroupW = 0,
             MainComparisonGroupH = 0, MainComparisonTextYINC = 0, MainComparisonSideColor = 0,
             MainComparisonMiddleColor = 0, MainComparisonTextCenterLine = 0,
             MainComparisonTextSpread = 0, DoneButtonHintX = 0, DoneButtonHintY = 0,
             MainNavListX = 0, MainNavListY = 0, HintTextX = 0, HintTextY = 0, HintTextColor = 0,
             HintTitleTextX = 0, HintTitleTextY = 0, HintTitleTextColor = 0, HintTextLineYINC = 0;
// The two floats. Their table entries have to say PAUSEPREF_FLOAT, because the table keeps only an
// untyped address and the kind alone tells which type to write through it.
float BackButtonTextScale = 0, HintTextScale = 0;

namespace {

// Read and stored, but no page places anything by them.
std::int32_t CameraMenuListX = 0, CameraMenuListY = 0, CameraListYINC = 0,
             CameraListDistanceToOption = 0, GoalieSecondTeamNameX = 0, GoalieSecondTeamNameY = 0,
             GoalieStatVisableRows = 0, GoalieStatVisableCols = 0, GoalieStatNameColWidth = 0,
             GoalieStatColWidth = 0, GoalieStatRowHeight = 0, GoalieStatX = 0, GoalieStatY = 0,
             SummaryYINC = 0, SummaryArrowX = 0, SummaryNumberLinesVisable = 0, SummaryGroupX = 0,
             SummaryGroupY = 0, TeamStatVisableRows = 0, TeamStatVisableCols = 0,
             TeamStatNameColWidth = 0, TeamStatColWidth = 0, TeamStatRowHeight = 0, TeamStatX = 0,
             TeamStatY = 0, TeamCompareXSpread = 0, TeamCompareTitleLineX = 0,
             TeamCompareTitleLineY = 0, TeamCompareGroupX = 0, TeamCompareGroupY = 0,
             TeamCompareNumberLinesVisable = 0, TeamCompareArrowX = 0, TeamCompareArrowUpY = 0,
             TeamCompareArrowDownY = 0, TeamSelectGroupX = 0, TeamSelectGroupY = 0,
             TeamSelectGroupLeft = 0, TeamSelectGroupRight = 0, TeamSelectGroupCenter = 0,
             TeamSelectNavButtonX = 0, TeamSelectNavButtonY = 0, TeamCompareMiddleColor = 0,
             TeamCompareSideColor = 0, TeamCompareYINC = 0, StatButtonX = 0, StatButtonY = 0,
             StatCenterListX = 0, StatCenterListY = 0, StatCenterListYINC = 0, SoundMenuListX = 0,
             SoundMenuListY = 0, SoundListYINC = 0, SoundListDistanceToOption = 0,
             OptionsMenuListX = 0, OptionsMenuListY = 0, OptionsListYINC = 0,
             OptionsListDistanceToOption = 0, RulesAndOptionsListX = 0, RulesAndOptionsListY = 0,
             RulesAndOptionsYINC = 0, RulesMenuListX = 0, RulesMenuListY = 0, RulesListYINC = 0,
             RulesListDistanceToOption = 0, MainButtonX = 0, MainButtonY = 0,
             MainButtonTextColor = 0, MainNaveListTextColor = 0, MainNaveListTextYINC = 0,
             MainNavListW = 0, MainNavListH = 0, MainTitleTextX = 0, MainTitleTextY = 0,
             MainTitleColor = 0, MainModeTitleTextX = 0, MainModeTitleTextY = 0,
             MainModeTitleColor = 0, StatFrameX = 0, StatFrameY = 0, HintFrameX = 0, HintFrameY = 0,
             MainFrameX = 0, MainFrameY = 0, OverlayFrameX = 0, OverlayFrameY = 0;

// Each entry holds the name with its colon, the kind and the address. The names are matched
// against the text as they are spelled here, so correcting "Visable" or "MainNave" would stop
// those keys from loading. The kind must suit the variable: FLOAT writes a float, SHORT and COLOUR
// a 32-bit integer. PAUSEPREFS_KEYS has to equal the number of entries: too small doesn't compile,
// and too large leaves entries with a null name that the string comparisons can't take.
const PausePrefKey kKeys[PAUSEPREFS_KEYS] = {
    {"CameraMenuListX:", PAUSEPREF_SHORT, &CameraMenuListX},
    {"CameraMenuListY:", PAUSEPREF_SHORT, &CameraMenuListY},
    {"CameraListYINC:", PAUSEPREF_SHORT, &CameraListYINC},
    {"CameraListDistanceToOption:", PAUSEPREF_SHORT, &CameraListDistanceToOption},
    {"GoalieSecondTeamNameX:", PAUSEPREF_SHORT, &GoalieSecondTeamNameX},
    {"GoalieSecondTeamNameY:", PAUSEPREF_SHORT, &GoalieSecondTeamNameY},
    {"GoalieStatVisableRows:", PAUSEPREF_SHORT, &GoalieStatVisableRows},
    {"GoalieStatVisableCols:", PAUSEPREF_SHORT, &GoalieStatVisableCols},
    {"GoalieStatNameColWidth:", PAUSEPREF_SHORT, &GoalieStatNameColWidth},
    {"GoalieStatColWidth:", PAUSEPREF_SHORT, &GoalieStatColWidth},
    {"GoalieStatRowHeight:", PAUSEPREF_SHORT, &GoalieStatRowHeight},
    {"GoalieStatX:", PAUSEPREF_SHORT, &GoalieStatX},
    {"GoalieStatY:", PAUSEPREF_SHORT, &GoalieStatY},
    {"SummaryYINC:", PAUSEPREF_SHORT, &SummaryYINC},
    {"SummaryArrowX:", PAUSEPREF_SHORT, &SummaryArrowX},
    {"SummaryNumberLinesVisable:", PAUSEPREF_SHORT, &SummaryNumberLinesVisable},
    {"SummaryGroupX:", PAUSEPREF_SHORT, &SummaryGroupX},
    {"SummaryGroupY:", PAUSEPREF_SHORT, &SummaryGroupY},
    {"TeamStatVisableRows:", PAUSEPREF_SHORT, &TeamStatVisableRows},
    {"TeamStatVisableCols:", PAUSEPREF_SHORT, &TeamStatVisableCols},
    {"TeamStatNameColWidth:", PAUSEPREF_SHORT, &TeamStatNameColWidth},
    {"TeamStatColWidth:", PAUSEPREF_SHORT, &TeamStatColWidth},
    {"TeamStatRowHeight:", PAUSEPREF_SHORT, &TeamStatRowHeight},
    {"TeamStatX:", PAUSEPREF_SHORT, &TeamStatX},
    {"TeamStatY:", PAUSEPREF_SHORT, &TeamStatY},
    {"TeamCompareXSpread:", PAUSEPREF_SHORT, &TeamCompareXSpread},
    {"TeamCompareTitleLineX:", PAUSEPREF_SHORT, &TeamCompareTitleLineX},
    {"TeamCompareTitleLineY:", PAUSEPREF_SHORT, &TeamCompareTitleLineY},
    {"TeamCompareGroupX:", PAUSEPREF_SHORT, &TeamCompareGroupX},
    {"TeamCompareGroupY:", PAUSEPREF_SHORT, &TeamCompareGroupY},
    {"TeamCompareNumberLinesVisable:", PAUSEPREF_SHORT, &TeamCompareNumberLinesVisable},
    {"TeamCompareArrowX:", PAUSEPREF_SHORT, &TeamCompareArrowX},
    {"TeamCompareArrowUpY:", PAUSEPREF_SHORT, &TeamCompareArrowUpY},
    {"TeamCompareArrowDownY:", PAUSEPREF_SHORT, &TeamCompareArrowDownY},
    {"TeamSelectGroupX:", PAUSEPREF_SHORT, &TeamSelectGroupX},
    {"TeamSelectGroupY:", PAUSEPREF_SHORT, &TeamSelectGroupY},
    {"TeamSelectGroupLeft:", PAUSEPREF_SHORT, &TeamSelectGroupLeft},
    {"TeamSelectGroupRight:", PAUSEPREF_SHORT, &TeamSelectGroupRight},
    {"TeamSelectGroupCenter:", PAUSEPREF_SHORT, &TeamSelectGroupCenter},
    {"TeamSelectNavButtonX:", PAUSEPREF_SHORT, &TeamSelectNavButtonX},
    {"TeamSelectNavButtonY:", PAUSEPREF_SHORT, &TeamSelectNavButtonY},
    {"TeamCompareMiddleColor:", PAUSEPREF_COLOUR, &TeamCompareMiddleColor},
    {"TeamCompareSideColor:", PAUSEPREF_COLOUR, &TeamCompareSideColor},
    {"TeamCompareYINC:", PAUSEPREF_SHORT, &TeamCompareYINC},
    {"StatButtonX:", PAUSEPREF_SHORT, &StatButtonX},
    {"StatButtonY:", PAUSEPREF_SHORT, &StatButtonY},
    {"StatCenterListX:", PAUSEPREF_SHORT, &StatCenterListX},
    {"StatCenterListY:", PAUSEPREF_SHORT, &StatCenterListY},
    {"StatCenterListYINC:", PAUSEPREF_SHORT, &StatCenterListYINC},
    {"SoundMenuListX:", PAUSEPREF_SHORT, &SoundMenuListX},
    {"SoundMenuListY:", PAUSEPREF_SHORT, &SoundMenuListY},
    {"SoundListYINC:", PAUSEPREF_SHORT, &SoundListYINC},
    {"SoundListDistanceToOption:", PAUSEPREF_SHORT, &SoundListDistanceToOption},
    {"OptionsMenuListX:", PAUSEPREF_SHORT, &OptionsMenuListX},
    {"OptionsMenuListY:", PAUSEPREF_SHORT, &OptionsMenuListY},
    {"OptionsListYINC:", PAUSEPREF_SHORT, &OptionsListYINC},
    {"OptionsListDistanceToOption:", PAUSEPREF_SHORT, &OptionsListDistanceToOption},
    {"RulesAndOptionsListX:", PAUSEPREF_SHORT, &RulesAndOptionsListX},
    {"RulesAndOptionsListY:", PAUSEPREF_SHORT, &RulesAndOptionsListY},
    {"RulesAndOptionsYINC:", PAUSEPREF_SHORT, &RulesAndOptionsYINC},
    {"RulesMenuListX:", PAUSEPREF_SHORT, &RulesMenuListX},
    {"RulesMenuListY:", PAUSEPREF_SHORT, &RulesMenuListY},
    {"RulesListYINC:", PAUSEPREF_SHORT, &RulesListYINC},
    {"RulesListDistanceToOption:", PAUSEPREF_SHORT, &RulesListDistanceToOption},
    {"MainComparisonGroupX:", PAUSEPREF_SHORT, &MainComparisonGroupX},
    {"MainComparisonGroupY:", PAUSEPREF_SHORT, &MainComparisonGroupY},
    {"MainComparisonGroupW:", PAUSEPREF_SHORT, &MainComparisonGroupW},
    {"MainComparisonGroupH:", PAUSEPREF_SHORT, &MainComparisonGroupH},
    {"MainComparisonTextYINC:", PAUSEPREF_SHORT, &MainComparisonTextYINC},
    {"MainComparisonSideColor:", PAUSEPREF_COLOUR, &MainComparisonSideColor},
    {"MainComparisonMiddleColor:", PAUSEPREF_COLOUR, &MainComparisonMiddleColor},
    {"MainComparisonTextCenterLine:", PAUSEPREF_SHORT, &MainComparisonTextCenterLine},
    {"MainComparisonTextSpread:", PAUSEPREF_SHORT, &MainComparisonTextSpread},
    {"MainButtonX:", PAUSEPREF_SHORT, &MainButtonX},
    {"MainButtonY:", PAUSEPREF_SHORT, &MainButtonY},
    {"MainButtonTextColor:", PAUSEPREF_COLOUR, &MainButtonTextColor},
    {"BackButtonTextScale:", PAUSEPREF_FLOAT, &BackButtonTextScale},
    {"DoneButtonHintX:", PAUSEPREF_SHORT, &DoneButtonHintX},
    {"DoneButtonHintY:", PAUSEPREF_SHORT, &DoneButtonHintY},
    {"MainNaveListTextColor:", PAUSEPREF_COLOUR, &MainNaveListTextColor},
    {"MainNaveListTextYINC:", PAUSEPREF_SHORT, &MainNaveListTextYINC},
    {"MainNavListW:", PAUSEPREF_SHORT, &MainNavListW},
    {"MainNavListH:", PAUSEPREF_SHORT, &MainNavListH},
    {"MainNavListX:", PAUSEPREF_SHORT, &MainNavListX},
    {"MainNavListY:", PAUSEPREF_SHORT, &MainNavListY},
    {"MainTitleTextX:", PAUSEPREF_SHORT, &MainTitleTextX},
    {"MainTitleTextY:", PAUSEPREF_SHORT, &MainTitleTextY},
    {"MainTitleColor:", PAUSEPREF_COLOUR, &MainTitleColor},
    {"MainModeTitleTextX:", PAUSEPREF_SHORT, &MainModeTitleTextX},
    {"MainModeTitleTextY:", PAUSEPREF_SHORT, &MainModeTitleTextY},
    {"MainModeTitleColor:", PAUSEPREF_COLOUR, &MainModeTitleColor},
    {"HintTextScale:", PAUSEPREF_FLOAT, &HintTextScale},
    {"HintTextX:", PAUSEPREF_SHORT, &HintTextX},
    {"HintTextY:", PAUSEPREF_SHORT, &HintTextY},
    {"HintTextColor:", PAUSEPREF_COLOUR, &HintTextColor},
    {"HintTitleTextX:", PAUSEPREF_SHORT, &HintTitleTextX},
    {"HintTitleTextY:", PAUSEPREF_SHORT, &HintTitleTextY},
    {"HintTitleTextColor:", PAUSEPREF_COLOUR, &HintTitleTextColor},
    {"HintTextLineYINC:", PAUSEPREF_SHORT, &HintTextLineYINC},
    {"StatFrameX:", PAUSEPREF_SHORT, &StatFrameX},
    {"StatFrameY:", PAUSEPREF_SHORT, &StatFrameY},
    {"HintFrameX:", PAUSEPREF_SHORT, &HintFrameX},
    {"HintFrameY:", PAUSEPREF_SHORT, &HintFrameY},
    {"MainFrameX:", PAUSEPREF_SHORT, &MainFrameX},
    {"MainFrameY:", PAUSEPREF_SHORT, &MainFrameY},
    {"OverlayFrameX:", PAUSEPREF_SHORT, &OverlayFrameX},
    {"OverlayFrameY:", PAUSEPREF_SHORT, &OverlayFrameY},
};

} // namespace

// Gives out the table itself, not a copy. It has no end marker, so a caller counts to
// PAUSEPREFS_KEYS, and it lives as long as the program, so nobody frees it.
const PausePrefKey* PAUSEPREFS_Keys() {
    return kKeys;
}

// Reads the commands in the order of the text and writes each matching value straight into its
// global. Pages built earlier may already have used the old values, so this belongs before the
// first page.
void PAUSEPREFS_Load() {
    CParser parser(PAUSEPREFS_ARCHIVE, PAUSEPREFS_MEMBER, 0, 0);
    // Runs until the parser has no further command. If the first call already gives null, every
    // variable stays as it was.
    while (const char* command = parser.FindCommand()) {
        // Every key is tested, so a repeated key keeps its last value.
        for (const PausePrefKey& key : kKeys) {
            // The whole name is compared without regard to case, colon included: "hinttextx:"
            // matches and "HintTextX" does not. A command that matches no entry changes nothing,
            // and the loop goes on to the next.
            if (strcasecmp(command, key.name) != 0)
                continue;
            // The value is taken from the parser only after a match, and the kind picks the
            // reader. Colours need the full 32 bits: one such as 0xFF004EFF wouldn't fit in a
            // short. Everything else is read as a short and widened on storing.
            if (key.kind == PAUSEPREF_FLOAT)
                *static_cast<float*>(key.value) = parser.GetFloat();
            else if (key.kind == PAUSEPREF_COLOUR)
                *static_cast<std::int32_t*>(key.value) = parser.GetInt();
            else
                *static_cast<std::int32_t*>(key.value) = parser.GetShort();
        }
    }
}

// Works from the table, so it also clears the values that are private to this code, and a new
// variable is covered as soon as it has an entry. One without an entry would keep its value here.
void PAUSEPREFS_Reset() {
    for (const PausePrefKey& key : kKeys) {
        // The kind is tested even though zero is written either way, because a float object has to
        // be written as a float and not through an integer pointer.
        if (key.kind == PAUSEPREF_FLOAT)
            *static_cast<float*>(key.value) = 0;
        else
            *static_cast<std::int32_t*>(key.value) = 0;
    }
}

// Gives the address of the variable behind a key, with or without the closing colon and in any
// case. The caller has to know whether a float or a 32-bit integer lies there, as the result
// doesn't say. Writing through it changes the live layout value.
void* PAUSEPREFS_Find(const char* name) {
    if (!name)
        return nullptr;
    std::size_t n = std::strlen(name);
    // Takes off one closing colon, so "HintTextX:" and "HintTextX" both go on with n = 9. The test
    // for n > 0 keeps an empty name from reading before its start.
    if (n > 0 && name[n - 1] == ':')
        --n;
    // The length test demands exactly the name and its colon. "HintTextX" has 9 characters and its
    // key 10, so it matches; "HintText" would need a key of 9 and isn't taken for a longer key
    // that begins the same way. An empty name, or a lone colon, would need a key of length 1 and
    // finds none.
    for (const PausePrefKey& key : kKeys)
        if (std::strlen(key.name) == n + 1 && strncasecmp(key.name, name, n) == 0)
            return key.value;
    // Unknown names end here, so the result has to be tested before use.
    return nullptr;
}
