// The set-up routines that take their values from the current league: the
// league's default rules, the default or stored gameplay sliders of the
// record's level, and the hand-over of the agreed set-up to the match.
#include "cmn/gameinterface/gamedata.h"
#include "cmn/gameinterface/gameexecutor.h"
#include "cmn/league/holder.h"
#include "cmn/league/league.h"
#include "cmn/league/leaguerules.h"
#include "cmn/league/leagueteaminforeader.h"
#include "cmn/online/gamesetup.h"
#include "lib/platform/core/lebytes.h"

namespace {

CLeague* CurrentLeague() {
    CLeagueHolder* holder = LEAGUE_GetHolder();
    return holder ? holder->GetLeague() : nullptr;
}

// The league a set-up on this machine takes its teams and arena from: the
// current one, else the exhibition's, whose teams are the master database's
// own (no saved exhibition is needed to play one).
CLeague* SetupLeague() {
    if (CLeague* league = CurrentLeague())
        return league;
    static CLeagueExhibition* stock = new CLeagueExhibition;
    return stock;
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
    // A team without stored strategies still plays (with none): the rules
    // and sliders the league set stay.
    if (executor && reinterpret_cast<std::uint8_t*>(executor->Data()) == record) {
        SetupLeague()->SetUpGame(executor, game);
        return;
    }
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

bool GAMESETUP_LoadTeam(std::uint8_t* record, int side, int team) {
    CLeague* league = SetupLeague();
    CGameExecutor* executor = GAMEEXEC_GetManager()->GetActiveExecutor();
    if (!league || !executor || (side != 0 && side != 1) || team < 0 || team >= 255 ||
        reinterpret_cast<std::uint8_t*>(executor->Data()) != record)
        return false;
    // Only a team the database lists (every stock and user-made one) is set
    // up; one without stored strategies still plays, with none.
    CLeagueTeamInfoReader reader;
    reader.ReadAllTeams(6, false);
    bool listed = false;
    for (std::int32_t i = 0; i < reader.Count() && !listed; ++i) {
        CLeagueTeamRecord t{};
        reader.GetTeam(i, &t);
        listed = t.teamIndex == team;
    }
    if (!listed)
        return false;
    league->SetUpRosters(executor, side, team);
    return true;
}

void GAMESETUP_HandOfflineSetupToMatch(std::uint8_t* record) {
    CGameExecutor* executor = GAMEEXEC_GetManager()->GetActiveExecutor();
    if (executor && reinterpret_cast<std::uint8_t*>(executor->Data()) == record) {
        executor->SetReady();
        SetupLeague()->SetUpTeamsAndArena(executor, true);
    }
    GAMESETUP_ControlsToMatch(record);
}
