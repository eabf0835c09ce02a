// The set-up routines that take their values from the current league: the
// league's default rules, the default or stored gameplay sliders of the
// record's level, and the hand-over of the agreed set-up to the match.
#include "cmn/gameinterface/gameexecutor.h"
#include "cmn/league/holder.h"
#include "cmn/league/league.h"
#include "cmn/league/leaguerules.h"
#include "cmn/online/gamesetup.h"
#include "lib/platform/core/lebytes.h"

namespace {

CLeague* CurrentLeague() {
    CLeagueHolder* holder = LEAGUE_GetHolder();
    return holder ? holder->GetLeague() : nullptr;
}

// Packs the 31 sliders into the four AI-option words; the last field of the
// fourth word keeps its value.
void PackSliders(std::uint8_t* record, bool defaults) {
    const int level = int(LE_load32(record + GAMESETUP_RULES) & 3);
    std::int32_t tweaks[LEAGUE_TWEAKWORDS] = {};
    CLeagueTweaksReader reader;
    if (!(defaults ? reader.ReadDefaultTweaks(level, tweaks) : reader.ReadTweaks(level, tweaks)))
        return;
    for (int i = 0; i < 31; ++i)
        GAMESETUP_SetAIOption(record, i, tweaks[1 + i] & 15);
}

} // namespace

void GAMESETUP_ResetRules(std::uint8_t* record) {
    if (!CurrentLeague())
        return;
    std::int32_t rules[LEAGUE_RULEWORDS] = {};
    CLeagueRulesReader reader;
    if (!reader.ReadDefaultRules(rules))
        return;
    // Stored order: level, then rules 0-10 of the word, then the hero rule (13).
    GAMESETUP_SetLevel(record, rules[LRULE_LEVEL] & 3);
    for (int rule = 0; rule <= 10; ++rule)
        GAMESETUP_SetRule(record, rule, rules[LRULE_CLOCKSPEED + rule]);
    GAMESETUP_SetRule(record, 13, rules[LRULE_USEHERO]);
}

void GAMESETUP_ResetAIOptions(std::uint8_t* record) {
    PackSliders(record, true);
}

void GAMESETUP_LoadAIOptions(std::uint8_t* record) {
    PackSliders(record, false);
}

void GAMESETUP_PackRules(std::uint8_t* record, int game) {
    CGameExecutorManager* manager = GAMEEXEC_GetManager();
    CGameExecutor* executor = manager->GetActiveExecutor();
    if (!executor)
        executor = manager->CreateExecutor(2);
    CLeague* league = CurrentLeague();
    if (league && executor && league->SetUpGame(executor, game))
        return;
    GAMESETUP_ResetAIOptions(record);
}

void GAMESETUP_ApplyTeamsToMatch(std::uint8_t*) {
    CLeague* league = CurrentLeague();
    CGameExecutor* executor = GAMEEXEC_GetManager()->GetActiveExecutor();
    if (!league || !executor)
        return;
    executor->SetReady();
    league->SetUpTeamsAndArena(executor, true);
}
